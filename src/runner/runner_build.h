#pragma once

#include <QString>
#include <QStringList>

#include <atomic>

namespace brivalo {

inline constexpr char RUNNER_BASENAME[] = "Quenmark";
// The packager names its output after the platform's executables.
#ifdef Q_OS_WIN
inline constexpr char RUNNER_EXE[] = "Quenmark.exe";
#else
inline constexpr char RUNNER_EXE[] = "Quenmark";
#endif

struct BuildResult {
    bool ok = false;
    QString msg; // shown to the engineer
};

// Packages `runner_source` into output_dir/RUNNER_EXE with the packaging command `pyi_cmd`.
// The source lives only in a temporary folder that is removed on every way out. Setting
// `cancel` ends a running packager and the build within about a second. Throws FileError
// when the output folder cannot be created or the source cannot be written.
BuildResult build_runner_exe(const QString& runner_source, const QString& output_dir,
                             const QString& icon_path, const QStringList& pyi_cmd,
                             const std::atomic_bool* cancel = nullptr);

} // namespace brivalo
