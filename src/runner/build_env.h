#pragma once

#include <QString>
#include <QStringList>

#include <atomic>

class QProcess;

namespace brivalo {

// Process-creation flag that starts a child without a console window (Windows only).
#ifdef Q_OS_WIN
inline constexpr unsigned long NO_WINDOW = 0x08000000; // CREATE_NO_WINDOW
#else
inline constexpr unsigned long NO_WINDOW = 0;
#endif

// Makes `process` start with NO_WINDOW.
void apply_no_window(QProcess& process);

// How long a probe may take to answer "--version": a working tool answers within a second.
inline constexpr int PROBE_TIMEOUT_MS = 10000;
// How often a wait for a child looks at its cancel flag.
inline constexpr int CANCEL_POLL_MS = 100;

inline bool cancelled(const std::atomic_bool* cancel) {
    return cancel && cancel->load();
}

// Starts cmd (no shell) with its output discarded and waits for it: true exactly when it
// started and exited with status 0. One that has not ended within PROBE_TIMEOUT_MS is ended,
// with what it started, and added to `unanswered` as the engineer would type it. Setting
// `cancel` ends a running probe within about CANCEL_POLL_MS and answers false.
bool _runs(const QStringList& cmd, QStringList& unanswered,
           const std::atomic_bool* cancel = nullptr);

// Either the packaging command prefix or a message telling the engineer what to install.
struct BuildEnvDiagnosis {
    QStringList pyi_cmd; // [pyinstaller] or [python, "-m", "PyInstaller"]; empty on failure
    QString message;     // empty on success
    bool ok() const { return message.isEmpty(); }
};

// The probes of the packaging tools on PATH. Batch files among them are passed over, so that no
// path ever reaches one, and so are tools that do not answer; a failure's message names both.
// It touches no widget, so it may run on any thread; setting `cancel` ends it within about
// CANCEL_POLL_MS, with a failure that nobody is meant to see.
BuildEnvDiagnosis diagnose_build_env(const std::atomic_bool* cancel = nullptr);

} // namespace brivalo
