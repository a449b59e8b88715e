#pragma once

// Small helpers shared by the Brivalo tests: real files in temporary folders.

#include "core/file_error.h"
#include "core/file_io.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#endif

// Skips a test that only holds on Linux, where the whole suite runs, and says why on Windows.
#ifdef Q_OS_WIN
#define BRIVALO_LINUX_ONLY(reason) QSKIP("Linux only: " reason)
#else
#define BRIVALO_LINUX_ONLY(reason) static_cast<void>(0)
#endif

namespace brivalo::test {

// The description of the FileError that `action` throws, or "no error".
template <typename Action> QString file_error_of(Action&& action) {
    try {
        action();
    } catch (const FileError& error) {
        return error.description();
    }
    return QStringLiteral("no error");
}

// A QTemporaryDir that also removes names which are not UTF-8 (a Latin-1 "\xE4", as equipment
// shares write them). Qt's listing skips such names, so QTemporaryDir alone leaves the file and
// then cannot remove its folder; this removes the tree by its native bytes first.
class TemporaryDir : public QTemporaryDir {
public:
    ~TemporaryDir() {
        if (!isValid() || !autoRemove())
            return;
#ifdef Q_OS_WIN
        const std::filesystem::path native(path().toStdWString());
#else
        const std::filesystem::path native(QFile::encodeName(path()).toStdString());
#endif
        std::error_code ignored; // what is left, QTemporaryDir reports
        std::filesystem::remove_all(native, ignored);
    }
};

// brivalo-check as this build made it.
inline QString check_program() {
    return QStringLiteral(BRIVALO_BIN_DIR "/brivalo-check");
}

// The command that runs the current test function and data row again.
inline QStringList this_test_command() {
    QString function = QString::fromUtf8(QTest::currentTestFunction());
    if (const char* tag = QTest::currentDataTag(); tag && *tag)
        function += u':' + QString::fromUtf8(tag);
    return {QCoreApplication::applicationFilePath(), function};
}

// Points the temporary folder of a child process (QDir::tempPath() and what it starts) at
// `dir`, a folder this process owns: a child that is killed cannot remove what it made there,
// but the folder goes with this process's own.
inline void set_temp_dir(QProcessEnvironment& env, const QString& dir) {
#ifdef Q_OS_WIN
    env.insert(QStringLiteral("TMP"), QDir::toNativeSeparators(dir));
    env.insert(QStringLiteral("TEMP"), QDir::toNativeSeparators(dir));
#else
    env.insert(QStringLiteral("TMPDIR"), dir);
#endif
}

inline void write_bytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    file.write(bytes);
}

// The whole content of a regular file, read as Brivalo reads it, or nothing when it cannot be
// read.
// Writes `bytes` to the file named by the bytes `native`, a name that QString may not spell (a
// Latin-1 "\xE4", as equipment shares write them).
inline void write_native(const QByteArray& native, const QByteArray& bytes) {
    QFile file;
    QVERIFY(file.open(std::fopen(native.constData(), "w"), QIODevice::WriteOnly,
                      QFileDevice::AutoCloseHandle));
    file.write(bytes);
}

inline QByteArray read_bytes(const QString& path) {
    try {
        return read_file_bytes(to_fs_path(path));
    } catch (const FileError&) {
        return {};
    }
}

// Runs a program to its end and returns its standard output; fails the test on a bad start.
struct ProcessResult {
    int exit_code = -1;
    QByteArray out;
    QByteArray err;
};

inline ProcessResult run_process(const QString& program, const QStringList& args,
                                 const QByteArray& input = {}) {
    QProcess process;
    process.start(program, args);
    ProcessResult result;
    if (!process.waitForStarted(-1))
        return result;
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(-1);
    result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// True while the process with this id runs. A process that has ended but was not yet reaped
// (its parent is gone, and no init reaps in this container) has ended too.
inline bool process_running(qint64 pid) {
#ifdef Q_OS_WIN
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return false;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
#else
    if (::kill(pid_t(pid), 0) != 0)
        return false;
    const QByteArray stat = read_bytes(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype after_name = stat.lastIndexOf(')'); // the name may hold spaces
    return after_name < 0 || stat.mid(after_name + 2, 1) != "Z";
#endif
}

} // namespace brivalo::test
