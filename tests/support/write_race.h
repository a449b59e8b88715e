#pragma once

// Processes writing one file at once while this one reads it all along. Each writer is a child
// process: the current test function and data row run again (write_in_child), or any other
// program that speaks the same few lines: it prints "ready", waits for a line on its standard
// input, writes, and ends by printing "failed N" (and the first error, if any).

#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brivalo::test {

inline constexpr char WRITER_DIR[] = "BRIVALO_TEST_WRITER_DIR";

// The folder to write in, in a writer child; empty in the test itself.
inline QString writer_dir() {
    return qEnvironmentVariable(WRITER_DIR);
}

// In a writer child: waits for the start, calls `write(i)` for i = 0 .. count - 1, reports the
// writes that threw, and ends the process.
template <typename Write> [[noreturn]] void write_in_child(int count, Write&& write) {
    std::puts("ready");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        std::_Exit(3);
    int failed = 0;
    QString first_error;
    for (int i = 0; i < count; ++i) {
        try {
            write(i);
        } catch (const std::exception& error) {
            if (failed++ == 0)
                first_error = QString::fromUtf8(error.what());
        }
    }
    std::printf("failed %d\n%s\n", failed, first_error.toUtf8().constData());
    std::fflush(stdout);
    std::_Exit(0);
}

// The whole content of `path`, or an empty text (and `error`) when it cannot be opened; nothing
// on Windows while a writer holds the file that it has just put in place, as every rename holds
// its file there for a moment. On Windows the file is opened as a reader that lets it be
// replaced meanwhile: one that shares no right to delete it makes a rename over it wait.
inline std::optional<QByteArray> read_while_written(const QString& path, QString& error) {
#ifdef Q_OS_WIN
    const HANDLE handle = CreateFileW(
        reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()), GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_SHARING_VIOLATION)
            return std::nullopt;
        error = qt_error_string(int(GetLastError()));
        return QByteArray();
    }
    QByteArray bytes;
    char piece[4096];
    DWORD got = 0;
    while (ReadFile(handle, piece, sizeof piece, &got, nullptr) && got > 0)
        bytes.append(piece, qsizetype(got));
    CloseHandle(handle);
    return bytes;
#else
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return QByteArray();
    }
    return file.readAll();
#endif
}

struct WriteRace {
    int failed_writes = 0;
    QStringList writer_reports; // what each writer said at its end
    int reads = 0;
    int bad_reads = 0;         // missing, empty or torn
    QByteArray first_bad_read; // shown when the test fails
};

// Starts the writers (each a program and its arguments) with WRITER_DIR = `dir`, lets them go
// at once, and reads `path` until all have ended. `whole` tells whether content read is what
// one write wrote.
inline WriteRace race_writers(const QList<QStringList>& writers, const QString& dir,
                              const QString& path,
                              const std::function<bool(const QByteArray&)>& whole) {
    WriteRace race;
    std::vector<std::unique_ptr<QProcess>> children;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(WRITER_DIR), dir);
    for (const QStringList& command : writers) {
        auto& child = children.emplace_back(std::make_unique<QProcess>());
        child->setProcessEnvironment(env);
        child->start(command.first(), command.mid(1));
    }
    for (auto& child : children) {
        QByteArray said; // QtTest's own lines come first
        while (!said.contains("ready") && child->waitForReadyRead(60'000))
            said += child->readAllStandardOutput();
        if (!said.contains("ready")) {
            race.writer_reports.append(QString::fromLocal8Bit(said + child->readAll()));
            ++race.failed_writes;
        }
    }
    for (auto& child : children) {
        child->write("go\n");
        child->waitForBytesWritten(10'000);
    }
    const auto running = [&] {
        bool any = false;
        for (auto& child : children)
            any |= child->state() != QProcess::NotRunning && !child->waitForFinished(0);
        return any;
    };
    while (running()) {
        QString error;
        const std::optional<QByteArray> read = read_while_written(path, error);
        if (!read)
            continue;
        const QByteArray& bytes = *read;
        ++race.reads;
        if (!whole(bytes) && race.bad_reads++ == 0)
            race.first_bad_read = bytes.isEmpty() ? error.toUtf8() + " (empty)" : bytes.left(80);
    }
    for (auto& child : children) {
        child->waitForFinished(-1);
        const QByteArray out = child->readAllStandardOutput();
        const qsizetype at = out.lastIndexOf("failed ");
        const QByteArray report = at < 0 ? out + child->readAllStandardError() : out.mid(at);
        bool counted = false;
        const int failed = at < 0 ? 0 : report.mid(7).split('\n').first().toInt(&counted);
        race.failed_writes += counted ? failed : 1;
        const bool ended = child->exitStatus() == QProcess::NormalExit && child->exitCode() == 0;
        race.failed_writes += ended ? 0 : 1;
        race.writer_reports.append(
            QString::fromUtf8(report).trimmed() +
            (ended ? QString() : QStringLiteral(" (ended with %1)").arg(child->exitCode())));
    }
    return race;
}

} // namespace brivalo::test
