#pragma once

// Tests of how windows fit a screen or draw for its scaling, which only a new process can have.

#include "support/test_support.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>

namespace brivalo::test {

// Runs the current test function and row again in a child process whose offscreen screen has
// `pixels` and whose display scaling is `scale`, which only a new process can have. Returns
// true in the test process, which has nothing more to do; false in the child, which goes on.
inline bool rerun_on_screen(QSize pixels, double scale) {
    using namespace Qt::StringLiterals;
    if (qEnvironmentVariableIsSet("BRIVALO_TEST_SCREEN"))
        return false;
    QTemporaryDir dir;
    const QString config = dir.filePath(u"screen.json"_s);
    write_bytes(config, u"{\"screens\": [{\"name\": \"small\", \"x\": 0, \"y\": 0, \"width\": %1, "
                        u"\"height\": %2}]}"_s.arg(pixels.width())
                            .arg(pixels.height())
                            .toUtf8());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"BRIVALO_TEST_SCREEN"_s, u"1"_s);
    // Named relative to the child's folder: the platform's options are split at colons, which
    // a drive letter has.
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen:configfile=screen.json"_s);
    env.insert(u"QT_SCALE_FACTOR"_s, QString::number(scale));
    QProcess child;
    child.setWorkingDirectory(dir.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList command = this_test_command();
    child.start(command.first(), command.mid(1));
    if (!child.waitForFinished(60'000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0)
        QTest::qFail(
            qPrintable(u"the child test failed:\n"_s + QString::fromLocal8Bit(child.readAll())),
            __FILE__, __LINE__);
    return true;
}

} // namespace brivalo::test
