// The build environment's diagnosis: which packager or interpreter on PATH packages the runner,
// probed with stand-in tools, and what the engineer is told when none does.

#include "runner/build_env.h"
#include "support/test_support.h"
#include "support/tools_on_path.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace brivalo;
using namespace brivalo::test;
#ifdef Q_OS_WIN
#endif

namespace {

// A program in `dir` named `name` that records its call and exits with `status`; asked for a
// module ("-m ...") it succeeds only `with_module`. A shell script; on Windows a copy of
// support/fake_tool.cpp, or with a .bat or .cmd name a batch file.
void fake_tool(const QString& dir, const QString& name, int status, bool with_module = false) {
#ifdef Q_OS_WIN
    // Batch files are made by batch_tool and take no status; only executables get the .status
    // file.
    if (name.endsWith(u".bat"_s) || name.endsWith(u".cmd"_s))
        return batch_tool(dir, name);
    // A copy of the test executable that reads name.status beside it: the status for any call,
    // then 0 or 1 for a call with -m.
    QVERIFY(QFile::copy(QStringLiteral(BRIVALO_BIN_DIR "/brivalo_test_tool.exe"),
                        QDir(dir).filePath(name + u".exe"_s)));
    write_bytes(QDir(dir).filePath(name + u".status"_s),
                QByteArray::number(status) + (with_module ? " 0" : " 1"));
#else
    // The script appends its path and arguments to dir/calls, one line per call, then exits with
    // the module status when the first argument is -m and with status otherwise: python:0:module
    // gives 0 for both, python3:0 gives 0 for --version and 1 for -m PyInstaller.
    const QString body =
        u"#!/bin/sh\n"
        u"echo \"$0 $*\" >> \"%1/calls\"\n"
        u"[ \"$1\" = \"-m\" ] && exit %2\n"
        u"exit %3\n"_s.arg(dir, with_module ? u"0"_s : u"1"_s, QString::number(status));
    const QString path = QDir(dir).filePath(name);
    write_bytes(path, body.toUtf8());
    // The execute bits let PATH lookup find and run the script.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeGroup);
#endif
}

} // namespace

class RunnerBuildEnvTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void diagnosis_data();
    void diagnosis();

private:
    // PATH before any row; every row replaces it with a folder of its own tools, and cleanup puts
    // it back.
    QByteArray _saved_path = qgetenv("PATH");
};

void RunnerBuildEnvTest::cleanup() {
    qputenv("PATH", _saved_path);
}

void RunnerBuildEnvTest::diagnosis_data() {
    // e.g. python:0:module is a tool named python, status 0, with the module available.
    QTest::addColumn<QStringList>("tools"); // name:status[:module]
    QTest::addColumn<QStringList>("pyi_cmd");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("calls"); // tools that were probed, in order
    const QString message_a =
        u"Python is not installed on this machine (or not on PATH).\n\n"
        u"Please install Python from https://www.python.org/downloads/\n"
        u"Make sure to check \"Add Python to PATH\" during installation, then re-launch this "
        u"application."_s;
    const auto message_b = [](const char* name) {
        return u"PyInstaller is not installed on this machine.\n\n"
               u"Open a terminal (Command Prompt or PowerShell) and run:\n\n"
               u"    %1 -m pip install pyinstaller\n\nThen re-launch this application."_s.arg(
                   QString::fromLatin1(name) + QString::fromLatin1(EXE_SUFFIX));
    };
    // A pyinstaller answering --version is used alone; python is never probed.
    QTest::newRow("stand-alone packager wins")
        << QStringList{u"pyinstaller:0"_s, u"python:0:module"_s} << QStringList{u"pyinstaller"_s}
        << QString() << QStringList{u"pyinstaller --version"_s};
    // A pyinstaller failing --version is passed over; python is then probed for --version, then
    // for -m PyInstaller.
    QTest::newRow("failing packager falls through")
        << QStringList{u"pyinstaller:1"_s, u"python:0:module"_s}
        << QStringList{u"python"_s, u"-m"_s, u"PyInstaller"_s} << QString()
        << QStringList{u"pyinstaller --version"_s, u"python --version"_s,
                       u"python -m PyInstaller --version"_s};
    // py is probed after python fails, and python3 never is once py works.
    QTest::newRow("failing python, working py")
        << QStringList{u"python:2"_s, u"py:0:module"_s, u"python3:0:module"_s}
        << QStringList{u"py"_s, u"-m"_s, u"PyInstaller"_s} << QString()
        << QStringList{u"python --version"_s, u"py --version"_s, u"py -m PyInstaller --version"_s};
    // The pip command in message B names the interpreter with EXE_SUFFIX, e.g. python3.exe on
    // Windows.
    QTest::newRow("interpreter without the module")
        << QStringList{u"python3:0"_s} << QStringList{} << message_b("python3")
        << QStringList{u"python3 --version"_s, u"python3 -m PyInstaller --version"_s};
    // Nothing on PATH: nothing is probed and no calls file is written.
    QTest::newRow("nothing at all") << QStringList{} << QStringList{} << message_a << QStringList{};
    QTest::newRow("only failing interpreters")
        << QStringList{u"python:1"_s, u"python3:9"_s} << QStringList{} << message_a
        << QStringList{u"python --version"_s, u"python3 --version"_s};
#ifdef Q_OS_WIN // what PATHEXT finds: batch files are passed over, and named when nothing works
    // Batch files are never probed, so they do not appear in calls.
    QTest::newRow("batch packager passed over")
        << QStringList{u"pyinstaller.bat:0"_s, u"python:0:module"_s}
        << QStringList{u"python"_s, u"-m"_s, u"PyInstaller"_s} << QString()
        << QStringList{u"python --version"_s, u"python -m PyInstaller --version"_s};
    const QString batch_note = u"\n\nBatch files are not used, because cmd.exe would read "
                               u"characters such as & and % in folder names as commands:"_s;
    // When nothing works, each batch file passed over is listed with its full path after the note;
    // {bin} becomes the folder's native path in diagnosis.
    QTest::newRow("only batch files")
        << QStringList{u"pyinstaller.cmd:0"_s, u"python.bat:0"_s} << QStringList{}
        << message_a + batch_note + u"\n    {bin}\\pyinstaller.cmd\n    {bin}\\python.bat"_s
        << QStringList{};
    QTest::newRow("batch packager, interpreter without the module")
        << QStringList{u"pyinstaller.bat:0"_s, u"py:0"_s} << QStringList{}
        << message_b("py") + batch_note + u"\n    {bin}\\pyinstaller.bat"_s
        << QStringList{u"py --version"_s, u"py -m PyInstaller --version"_s};
#endif
}

void RunnerBuildEnvTest::diagnosis() {
    QFETCH(QStringList, tools);
    QFETCH(QStringList, pyi_cmd);
    QFETCH(QStringList, calls);
    QTemporaryDir bin;
    for (const QString& tool : tools) {
        // e.g. py:0:module gives py, status 0, and a third part that makes the module available.
        const QStringList parts = tool.split(u':');
        fake_tool(bin.path(), parts[0], parts[1].toInt(), parts.size() > 2);
    }
    qputenv("PATH", QFile::encodeName(bin.path()));
    const BuildEnvDiagnosis found = diagnose_build_env();
    QStringList expected_cmd = pyi_cmd;
    // Only the first element becomes a full path with EXE_SUFFIX; -m and PyInstaller stay as
    // given.
    if (!expected_cmd.isEmpty())
        expected_cmd[0] = bin.filePath(expected_cmd[0] + QString::fromLatin1(EXE_SUFFIX));
    QCOMPARE(found.pyi_cmd, expected_cmd);
    QFETCH(QString, message);
    QCOMPARE(found.message, message.replace(u"{bin}"_s, QDir::toNativeSeparators(bin.path())));
    // ok() is true exactly when a command was found.
    QCOMPARE(found.ok(), !pyi_cmd.isEmpty());
    QString probed = QString::fromUtf8(read_bytes(bin.filePath(u"calls"_s)));
    // Stripping the folder leaves each recorded call as the tool's name and its arguments, e.g.
    // python --version.
    probed.replace(bin.path() + u'/', QString());
    QCOMPARE(probed.split(u'\n', Qt::SkipEmptyParts), calls);
}

QTEST_GUILESS_MAIN(RunnerBuildEnvTest)
#include "build_env_test.moc"
