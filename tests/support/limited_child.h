#pragma once

// Writes under a full file system, a file-size limit or without root's rights. None of these
// may reach the test program itself, so the test function runs once more in a child process:
// the same test program, started for that one function and data row. For a full file system
// the child runs in a private mount namespace (`unshare -m`) with a small tmpfs over the
// test's folder; a file-size limit or a plain user is set up by the child itself.

#include "core/file_size_signal.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace brivalo::test {

struct ChildLimits {
    qint64 tmpfs_bytes = 0;    // > 0: the folder is a tmpfs of this size
    bool unprivileged = false; // the child gives up root before the test goes on
};

namespace detail {

inline constexpr char CHILD_DIR[] = "BRIVALO_TEST_CHILD_DIR";
inline constexpr char CHILD_UNPRIVILEGED[] = "BRIVALO_TEST_CHILD_UNPRIVILEGED";

#ifndef Q_OS_WIN
inline QStringList unshare_command() {
    // Root makes a mount namespace directly; anyone else needs a user namespace for it.
    if (::geteuid() == 0)
        return {QStringLiteral("unshare"), QStringLiteral("-m")};
    return {QStringLiteral("unshare"), QStringLiteral("-rm")};
}

inline QStringList mount_tmpfs_then(qint64 bytes, const QString& dir, const QStringList& command) {
    QStringList args = unshare_command();
    args << QStringLiteral("sh") << QStringLiteral("-c")
         << QStringLiteral("mount -t tmpfs -o size=\"$1\" brivalo-test \"$2\" && shift 2 && "
                           "exec \"$@\"")
         << QStringLiteral("sh") << QString::number(bytes) << dir << command;
    return args;
}
#endif

inline void run_child(const ChildLimits& limits) {
#ifdef Q_OS_WIN
    Q_UNUSED(limits);
    QSKIP("Linux only: a tmpfs, a file-size limit or a plain user for one test");
#else
    TemporaryDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    // The child's own temporary folders go here, removed with it whatever becomes of the child
    // (a child that became a plain user cannot remove what it made as root, names that are
    // not UTF-8 among them).
    TemporaryDir child_temp;
    QVERIFY2(child_temp.isValid(), qPrintable(child_temp.errorString()));
    QStringList command = this_test_command();

    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(CHILD_DIR), dir.path());
    set_temp_dir(env, child_temp.path());
    if (limits.unprivileged)
        env.insert(QString::fromLatin1(CHILD_UNPRIVILEGED), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    if (limits.tmpfs_bytes > 0) {
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        const QStringList args = mount_tmpfs_then(4096, dir.path(), {QStringLiteral("true")});
        probe.start(args.first(), args.mid(1));
        if (!probe.waitForFinished(-1) || probe.exitStatus() != QProcess::NormalExit ||
            probe.exitCode() != 0)
            QSKIP(qPrintable(
                QStringLiteral("needs a tmpfs in a private mount namespace (unshare -m as root, "
                               "or user namespaces), which this machine refused: ") +
                (probe.error() == QProcess::FailedToStart
                     ? probe.errorString()
                     : QString::fromLocal8Bit(probe.readAll()).trimmed())));
        command = mount_tmpfs_then(limits.tmpfs_bytes, dir.path(), command);
    }
    child.start(command.first(), command.mid(1));
    QVERIFY2(child.waitForFinished(120'000), "the child test did not finish");
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(QStringLiteral("the child test failed:\n") +
                        QString::fromLocal8Bit(child.readAll())));
#endif
}

inline void enter_child(const QString& dir) {
#ifdef Q_OS_WIN
    Q_UNUSED(dir);
#else
    if (!qEnvironmentVariableIsSet(CHILD_UNPRIVILEGED) || ::geteuid() != 0)
        return;
    constexpr uid_t NOBODY = 65534;
    for (const QString& owned : {dir, QDir::tempPath()})
        QVERIFY(::chown(QFile::encodeName(owned).constData(), NOBODY, NOBODY) == 0);
    QVERIFY(::setgroups(0, nullptr) == 0);
    QVERIFY(::setgid(NOBODY) == 0);
    QVERIFY(::setuid(NOBODY) == 0);
#endif
}

} // namespace detail

// In the test process: runs the current test function and data row again in a child with
// `limits`, fails with the child's output when it fails, and returns an empty string. In the
// child: returns the folder to work in (the tmpfs, when asked for one).
inline QString limited_child(const ChildLimits& limits) {
    const QString dir = qEnvironmentVariable(detail::CHILD_DIR);
    if (dir.isEmpty()) {
        detail::run_child(limits);
        return {};
    }
    detail::enter_child(dir);
    return QTest::currentTestFailed() ? QString() : dir;
}

// Limits the size of every file this process writes from now on (< 0: lifts the limit); a
// write beyond it fails with EFBIG, as it does in the programs, which ignore SIGXFSZ from the
// start. For children of limited_child only.
inline void limit_file_size(qint64 bytes) {
#ifdef Q_OS_WIN
    Q_UNUSED(bytes);
    QFAIL("no file-size limits on Windows");
#else
    ignore_file_size_signal();
    rlimit limit{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &limit) == 0);
    limit.rlim_cur = bytes < 0 ? RLIM_INFINITY : rlim_t(bytes);
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
#endif
}

// Limits the address space of this process to what it maps now and `more` bytes beyond, as
// `ulimit -v` would: a larger allocation then fails. For children of limited_child only, and
// not under AddressSanitizer, which needs far more.
inline void limit_address_space(qint64 more) {
#ifdef Q_OS_WIN
    Q_UNUSED(more);
    QFAIL("no address-space limits on Windows");
#else
    qint64 mapped_kib = -1;
    for (const QByteArray& line : read_bytes(QStringLiteral("/proc/self/status")).split('\n'))
        if (line.startsWith("VmSize:"))
            mapped_kib = line.mid(7).trimmed().split(' ').first().toLongLong();
    QVERIFY(mapped_kib > 0);
    rlimit limit{};
    QVERIFY(::getrlimit(RLIMIT_AS, &limit) == 0);
    limit.rlim_cur = rlim_t(mapped_kib * 1024 + more);
    QVERIFY(::setrlimit(RLIMIT_AS, &limit) == 0);
#endif
}

// A file of `bytes` zeros, one line that never ends, that takes no room on disk.
inline void write_sparse_file(const QString& path, qint64 bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly) && file.resize(bytes), qPrintable(file.errorString()));
}

// Fills the file system that holds `dir` until about `keep_free` bytes are left.
inline void fill_file_system(const QString& dir, qint64 keep_free) {
    QFile filler(QDir(dir).filePath(QStringLiteral("filler")));
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray page(4096, 'x');
    while (filler.write(page) == page.size()) {
    }
    QVERIFY(filler.resize(qMax<qint64>(0, filler.size() - keep_free)));
}

} // namespace brivalo::test
