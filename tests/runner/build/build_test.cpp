// Building the runner with the stand-in packager: what it is given, its failures, a build
// cancelled, the old runner replaced or kept; and with a real PyInstaller, when asked for.

#include "core/file_error.h"
#include "core/log_data.h"
#include "core/verdict.h"
#include "runner/build_env.h"
#include "runner/runner_build.h"
#include "runner/runner_source.h"
#include "support/fake_packager.h"
#include "support/limited_child.h"
#include "support/test_support.h"
#include "support/tools_on_path.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <optional>
#include <thread>

using namespace Qt::StringLiterals;
using namespace brivalo;
using namespace brivalo::test;

// Tests that share the process's environment: each sets PATH, TMP, TMPDIR or the packager's
// settings with qputenv as it needs, and cleanup puts them back, so no test runs with another
// test's PATH or temporary folder.
class RunnerBuildTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void build_succeeds();
    void build_hands_hostile_folder_names_over_whole();
    void build_icon_only_when_the_file_exists();
    void build_failures_data();
    void build_failures();
    void build_cannot_remove_the_old_runner();
#ifdef Q_OS_WIN
    void build_cannot_replace_a_runner_in_use();
#endif
    void build_output_folder_error_propagates();
    void build_source_on_a_full_disk();
    void build_is_cancelled();
    void cancel_ends_what_the_packager_started();
    void build_with_a_real_packager();
    void real_packager_asked_for_but_missing();

private:
    // PATH as it was when the test object was constructed, before any test function ran; cleanup
    // restores it after each one.
    QByteArray _saved_path = qgetenv("PATH");
    // Tells an unset variable from one set to an empty value, which qgetenv alone cannot, so
    // cleanup can unset a variable rather than leave it set but empty.
    static std::optional<QByteArray> saved(const char* name) {
        return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }
    // TMP and TMPDIR as first found, each with nullopt if it was unset; the tests that move the
    // build's temporary folder set both.
    const std::pair<const char*, std::optional<QByteArray>> _saved_temp[2] = {
        {"TMP", saved("TMP")}, {"TMPDIR", saved("TMPDIR")}};
};

// Runs after every test function, passed or failed: restores PATH, restores or unsets each
// temporary-folder variable, then calls unset_packager_env for the packager settings the tests
// set.
void RunnerBuildTest::cleanup() {
    qputenv("PATH", _saved_path);
    for (const auto& [name, value] : _saved_temp)
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    unset_packager_env();
}

// A full build from a golden log with one block; the icon path names a file that does not exist,
// so no --icon is expected among the arguments.
void RunnerBuildTest::build_succeeds() {
    QTemporaryDir dir;
    const QString out = dir.filePath(u"app"_s);
    const QString target = dir.filePath(u"target"_s);
    // The target folder does not exist yet; the log is written into it for the built runner to
    // compare.
    write_bytes(QDir(target).filePath(u"log"_s), "{@BLOCK|A|\n{@LIM1|a}}\n");
    // The golden data comes from the same text as the target log, so the built runner's comparison
    // is expected to come out True.
    const LogData golden = extract_data_from_text(u"{@BLOCK|A|\n{@LIM1|a}}"_s);
    qputenv("FAKE_PYI_RECORD", QFile::encodeName(dir.filePath(u"record.json"_s)));

    const BuildResult result =
        build_runner_exe(render_runner_source(golden.blocks, golden.limits, target), out,
                         dir.filePath(u"missing.ico"_s), {fake_packager()});
    const QString exe = QDir(out).filePath(QString::fromLatin1(RUNNER_EXE));
    QVERIFY2(result.ok, qPrintable(result.msg));
    // The success message names the executable with the platform's separators, e.g. backslashes on
    // Windows.
    QCOMPARE(result.msg, u"Built "_s + QDir::toNativeSeparators(exe));
    // Only the executable is left in the output folder, hidden entries included: no spec file and
    // no work folder.
    QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QString::fromLatin1(RUNNER_EXE)});

    const PackagerCall call = recorded_call(dir.filePath(u"record.json"_s));
    // The exact list pins the order of the arguments: the work and spec paths lie inside the
    // build's own temporary folder and the source file comes last.
    const QString temp = call.temp_dir();
    QCOMPARE(call.args,
             (QStringList{u"--onefile"_s, u"--noconsole"_s, u"--name"_s, u"Quenmark"_s,
                          u"--distpath"_s, out, u"--workpath"_s, temp + u"/build"_s,
                          u"--specpath"_s, temp, u"--clean"_s, u"-y"_s, temp + u"/Quenmark.py"_s}));
    QVERIFY(!QFileInfo::exists(temp)); // the source and the work files are gone

#ifdef Q_OS_WIN // the stand-in leaves the source there, with no python3 to run it
    QCOMPARE(QString::fromUtf8(read_bytes(exe)),
             render_runner_source(golden.blocks, golden.limits, target));
#else
    // The built runner rewrites the result file beside itself.
    QCOMPARE(run_process(exe, {}).exit_code, 0);
    // The result file holds exactly True, with no newline, because the target log matches the
    // golden data.
    QCOMPARE(read_bytes(QDir(out).filePath(QString::fromLatin1(RESULT_FILENAME))),
             QByteArray("True"));
#endif
}

// Folder names that cmd.exe would split, expand or run, in every path the packager is given
// and in the packager's own path: each arrives as one argument, as it was. A batch-file
// packager first on PATH is never run; the interpreter after it packages.
void RunnerBuildTest::build_hands_hostile_folder_names_over_whole() {
    // All the names are nested into one path, so every path below carries all of them at once,
    // e.g. dir/R&D/a^b/%PATH%/!x!/a b on Windows.
    QTemporaryDir dir;
    QStringList names{u"R&D"_s, u"a^b"_s, u"%PATH%"_s, u"!x!"_s, u"a b"_s};
#ifndef Q_OS_WIN
    names << u"a\"b"_s; // no valid name on Windows
#endif
    const QString hostile = dir.filePath(names.join(u'/'));
    const QString bin = hostile + u"/bin"_s;
    const QString temp = hostile + u"/temp"_s;
    const QString out = hostile + u"/app"_s;
    const QString icon = hostile + u"/QIRO.ico"_s;
    QVERIFY(QDir().mkpath(bin) && QDir().mkpath(temp));
    write_bytes(icon, "icon");
#ifdef Q_OS_WIN
    // A batch file placed first in bin; the final check shows by the absence of a calls file in
    // bin that it was never run.
    batch_tool(bin, u"pyinstaller.bat"_s);
#endif
    // The fake packager copied in under the interpreter's name, so the diagnosis finds it as
    // python and the build runs it with -m PyInstaller.
    const QString python = bin + u"/python"_s + QString::fromLatin1(EXE_SUFFIX);
    QVERIFY(QFile::copy(fake_packager(), python));
    // PATH holds only bin, so no tool installed on the machine can be picked instead.
    qputenv("PATH", QFile::encodeName(bin));
    // Both variables point at temp, so the build's temporary folder also lies under the hostile
    // names.
    qputenv("TMP", QFile::encodeName(QDir::toNativeSeparators(temp))); // Windows
    qputenv("TMPDIR", QFile::encodeName(temp));
    qputenv("FAKE_PYI_RECORD", QFile::encodeName(dir.filePath(u"record.json"_s)));

    const BuildEnvDiagnosis found = diagnose_build_env();
    // The command is the interpreter's full path followed by -m PyInstaller; the batch file found
    // first is not in it.
    QCOMPARE(found.pyi_cmd, (QStringList{python, u"-m"_s, u"PyInstaller"_s}));
    const BuildResult result = build_runner_exe(u"pass\n"_s, out, icon, found.pyi_cmd);
    QVERIFY2(result.ok, qPrintable(result.msg));

    const PackagerCall call = recorded_call(dir.filePath(u"record.json"_s));
    const QString build_temp = call.temp_dir();
    // The build made its own folder inside temp.
    QVERIFY2(build_temp.startsWith(temp + u'/'), qPrintable(build_temp));
    // Compared element for element: an argument split at a space, or expanded at %PATH% or !x!,
    // would change the list's length or content. With an icon file that exists, --icon and its
    // path come just before the source.
    QCOMPARE(call.args,
             (QStringList{u"-m"_s, u"PyInstaller"_s, u"--onefile"_s, u"--noconsole"_s, u"--name"_s,
                          u"Quenmark"_s, u"--distpath"_s, out, u"--workpath"_s,
                          build_temp + u"/build"_s, u"--specpath"_s, build_temp, u"--clean"_s,
                          u"-y"_s, u"--icon"_s, icon, build_temp + u"/Quenmark.py"_s}));
    QVERIFY(!QFile::exists(bin + u"/calls"_s)); // the batch file never ran
}

// Both builds record to the same record.json, and the second read is expected to show the second
// call.
void RunnerBuildTest::build_icon_only_when_the_file_exists() {
    QTemporaryDir dir;
    const QString icon = dir.filePath(u"QIRO.ico"_s);
    write_bytes(icon, "icon");
    qputenv("FAKE_PYI_RECORD", QFile::encodeName(dir.filePath(u"record.json"_s)));
    QVERIFY(build_runner_exe(u"pass\n"_s, dir.filePath(u"out"_s), icon, {fake_packager()}).ok);
    const QStringList args = recorded_call(dir.filePath(u"record.json"_s)).args;
    // mid(size - 3, 2) takes the two arguments before the source file, e.g. from [..., --icon,
    // icon, temp/Quenmark.py] it gives --icon and the icon path.
    QCOMPARE(args.mid(args.size() - 3, 2), (QStringList{u"--icon"_s, icon}));
    // An empty icon path leaves --icon out, as a missing icon file does in build_succeeds.
    QVERIFY(build_runner_exe(u"pass\n"_s, dir.filePath(u"out"_s), QString(), {fake_packager()}).ok);
    QVERIFY(!recorded_call(dir.filePath(u"record.json"_s)).args.contains(u"--icon"_s));
}

// Each row gives the packager's settings as NAME=value strings for set_packager_env, and the exact
// message the build must return.
void RunnerBuildTest::build_failures_data() {
    QTest::addColumn<QByteArrayList>("env");
    QTest::addColumn<QString>("message");
    QStringList last15;
    for (int i = 26; i <= 40; ++i)
        last15.append(u"output line %1"_s.arg(i));
    QTest::newRow("exit 1 after 40 lines")
        << QByteArrayList{"FAKE_PYI_EXIT=1", "FAKE_PYI_LINES=40"}
        << u"PyInstaller failed (exit 1).\n\n"_s + last15.join(u'\n');
    // Exit 0 is still a failure when no executable came out; with fewer than 15 lines, all of them
    // are shown.
    QTest::newRow("exit 0 without an executable")
        << QByteArrayList{"FAKE_PYI_NO_OUTPUT=1", "FAKE_PYI_LINES=2"}
        << u"PyInstaller failed (exit 0).\n\noutput line 1\noutput line 2"_s;
#ifdef Q_OS_WIN
    // A crash is reported by the code the platform gives for it, not as an exit code.
    const QString crash = u"PyInstaller crashed (exception 0xC0000005)."_s;
#else
    const QString crash = u"PyInstaller crashed (signal 11)."_s;
#endif
    QTest::newRow("crashed") << QByteArrayList{"FAKE_PYI_CRASH=1", "FAKE_PYI_LINES=2"}
                             << crash + u"\n\noutput line 1\noutput line 2"_s;
    // A packager that printed nothing still gets the blank line after the first sentence, with
    // nothing after it.
    QTest::newRow("silent failure")
        << QByteArrayList{"FAKE_PYI_EXIT=7"} << u"PyInstaller failed (exit 7).\n\n"_s;
#ifndef Q_OS_WIN // Windows' usual code pages (1252 among them) give every byte a character
    // Output that does not decode fails with its own message, which takes the place of the exit-0
    // report for the missing executable.
    QTest::newRow("output in another encoding")
        << QByteArrayList{"FAKE_PYI_BAD_BYTES=1", "FAKE_PYI_NO_OUTPUT=1"}
        << u"Failed to invoke PyInstaller: its output is not valid text in the system encoding"_s;
#endif
}

// An old runner is put in place first; the last check shows it was deleted before the packaging,
// so no runner is left after a failed build.
void RunnerBuildTest::build_failures() {
    QFETCH(QByteArrayList, env);
    set_packager_env(env);
    QTemporaryDir dir;
    write_bytes(dir.filePath(QString::fromLatin1(RUNNER_EXE)), "old runner");
    const BuildResult result =
        build_runner_exe(u"pass\n"_s, dir.path(), QString(), {fake_packager()});
    QVERIFY(!result.ok);
    // QTEST compares the message with the row's message column, character for character.
    QTEST(result.msg, "message");
    QVERIFY(!QFile::exists(dir.filePath(QString::fromLatin1(RUNNER_EXE)))); // deleted before
}

// The missing record.json shows that the old runner is removed before the packager starts, and
// that a failed removal stops the build there.
void RunnerBuildTest::build_cannot_remove_the_old_runner() {
    QTemporaryDir dir;
    // A folder in the runner's place cannot be deleted like a file, just as a running one.
    write_bytes(dir.filePath(QString::fromLatin1(RUNNER_EXE) + u"/busy"_s), "x");
    qputenv("FAKE_PYI_RECORD", QFile::encodeName(dir.filePath(u"record.json"_s)));
    const BuildResult result =
        build_runner_exe(u"pass\n"_s, dir.path(), QString(), {fake_packager()});
    QVERIFY(!result.ok);
    QVERIFY2(result.msg.startsWith(
                 u"Could not overwrite old %1: "_s.arg(QString::fromLatin1(RUNNER_EXE))),
             qPrintable(result.msg));
    QVERIFY(!QFile::exists(dir.filePath(u"record.json"_s))); // the packager never started

    // A packager path that does not exist, in a new output folder with no old runner, fails as a
    // BuildResult with the invoke message, not as an exception.
    const BuildResult missing = build_runner_exe(u"pass\n"_s, dir.filePath(u"new"_s), QString(),
                                                 {dir.filePath(u"no-such-packager"_s)});
    QVERIFY(!missing.ok);
    QVERIFY2(missing.msg.startsWith(u"Failed to invoke PyInstaller: "_s), qPrintable(missing.msg));
}

#ifdef Q_OS_WIN
// Windows keeps the file of a running program from being deleted.
void RunnerBuildTest::build_cannot_replace_a_runner_in_use() {
    // The runner stays running from its own path during the build; the packager path does not
    // exist, since the build must fail at the removal before the packager would be started.
    QTemporaryDir dir;
    const QString old_runner = dir.filePath(QString::fromLatin1(RUNNER_EXE));
    QVERIFY(QFile::copy(QStringLiteral(BRIVALO_BIN_DIR "/brivalo_test_sleeper.exe"), old_runner));
    QProcess running;
    running.start(old_runner, {});
    QVERIFY2(running.waitForStarted(-1), qPrintable(running.errorString()));
    const BuildResult result =
        build_runner_exe(u"pass\n"_s, dir.path(), QString(), {dir.filePath(u"no-packager"_s)});
    // The runner is killed only after the build has returned, so its file stays locked for the
    // whole attempt; waiting for it to end lets QTemporaryDir remove the folder afterwards.
    running.kill();
    running.waitForFinished(-1);
    QVERIFY(!result.ok);
    QVERIFY2(result.msg.startsWith(u"Could not overwrite old Quenmark.exe: "_s),
             qPrintable(result.msg));
    QVERIFY(QFile::exists(old_runner));
}
#endif

// An output path whose parent is a file: this error is thrown as FileError, not returned as a
// failed BuildResult.
void RunnerBuildTest::build_output_folder_error_propagates() {
    QTemporaryDir dir;
    write_bytes(dir.filePath(u"file"_s), "x");
    QVERIFY_THROWS_EXCEPTION(FileError, build_runner_exe(u"pass\n"_s, dir.filePath(u"file/out"_s),
                                                         QString(), {fake_packager()}));
}

// A source that cannot be written whole never reaches the packager, and the old runner stays.
void RunnerBuildTest::build_source_on_a_full_disk() {
    // limited_child gives a folder on a 16384-byte tmpfs; an empty string means none could be had,
    // and the test ends without checks.
    const QString full = test::limited_child({.tmpfs_bytes = 16384});
    if (full.isEmpty())
        return;
    QTemporaryDir out;
    write_bytes(out.filePath(QString::fromLatin1(RUNNER_EXE)), "old runner");
    qputenv("FAKE_PYI_RECORD", QFile::encodeName(out.filePath(u"record.json"_s)));
    // The disk is filled before TMPDIR points the build's temporary folder at it, so writing the
    // source there fails.
    test::fill_file_system(full, 0);
    qputenv("TMPDIR", QFile::encodeName(full));
    // file_error_of gives the text of the FileError the call throws; a full disk is thrown, not
    // reported in a BuildResult.
    QCOMPARE(file_error_of(
                 [&] { build_runner_exe(u"pass\n"_s, out.path(), QString(), {fake_packager()}); }),
             u"No space left on device"_s);
    QCOMPARE(read_bytes(out.filePath(QString::fromLatin1(RUNNER_EXE))), QByteArray("old runner"));
    QVERIFY(!QFile::exists(out.filePath(u"record.json"_s)));
    // Only the filler remains: the build's temporary folder was removed although writing into it
    // failed.
    QCOMPARE(QDir(full).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{u"filler"_s}); // the temporary folder is gone
}

// The packager sleeps 60 seconds; the build runs on a worker thread that shares result and cancel
// with the test, which sets the flag once record.json shows the packager has started.
void RunnerBuildTest::build_is_cancelled() {
    QTemporaryDir dir;
    qputenv("FAKE_PYI_SLEEP", "60");
    qputenv("FAKE_PYI_RECORD", QFile::encodeName(dir.filePath(u"record.json"_s)));
    std::atomic_bool cancel = false;
    BuildResult result;
    std::thread worker([&] {
        result = build_runner_exe(u"pass\n"_s, dir.path(), QString(), {fake_packager()}, &cancel);
    });
    // record.json appears only once the packager runs, so the cancel reaches a live process whose
    // pid is recorded.
    QTRY_VERIFY(QFile::exists(dir.filePath(u"record.json"_s)));
    const PackagerCall call = recorded_call(dir.filePath(u"record.json"_s));
    QElapsedTimer timer;
    timer.start();
    cancel = true;
    worker.join();
    // The build returns within 1.5 seconds of the flag, far inside the 60-second sleep, so it
    // watches the flag while the packager runs, not only after the packager exits.
    QVERIFY(timer.elapsed() < 1500);
    QVERIFY(!result.ok);
    QCOMPARE(result.msg, u"Build cancelled."_s);
    // The recorded pid is no longer running, and the temporary folder is gone as well.
    QVERIFY(!test::process_running(call.pid)); // the packager is gone
    QVERIFY(!QFileInfo::exists(call.temp_dir()));
}

// A packager that has started a child of its own: cancelling ends both, not just the packager.
void RunnerBuildTest::cancel_ends_what_the_packager_started() {
    // FAKE_PYI_CHILD has the packager start a child and write its pid to child.pid.
    QTemporaryDir dir;
    qputenv("FAKE_PYI_SLEEP", "60");
    qputenv("FAKE_PYI_RECORD", QFile::encodeName(dir.filePath(u"record.json"_s)));
    qputenv("FAKE_PYI_CHILD", QFile::encodeName(dir.filePath(u"child.pid"_s)));
    std::atomic_bool cancel = false;
    BuildResult result;
    std::thread worker([&] {
        result = build_runner_exe(u"pass\n"_s, dir.path(), QString(), {fake_packager()}, &cancel);
    });
    QTRY_VERIFY(QFile::exists(dir.filePath(u"record.json"_s)));
    const qint64 packager = recorded_call(dir.filePath(u"record.json"_s)).pid;
    const qint64 helper = recorded_child_pid(dir.filePath(u"child.pid"_s));
    // The child must be known and running before the cancel, or the final check would hold without
    // any cancel.
    QVERIFY(helper > 0);
    QVERIFY(test::process_running(helper));
    QElapsedTimer timer;
    timer.start();
    cancel = true;
    worker.join();
    QVERIFY(timer.elapsed() < 5000); // not the packager's minute
    QCOMPARE(result.msg, u"Build cancelled."_s);
    QVERIFY(!test::process_running(packager));
    // Polled rather than checked once, so the child's end is seen even if it comes a moment after
    // the packager's.
    QTRY_VERIFY(!test::process_running(helper));
}

// Opt-in: BRIVALO_REAL_PACKAGER=1 with a real PyInstaller on PATH. Once asked for, a missing
// packager fails the test: a skip would let the suite pass without packaging anything.
void RunnerBuildTest::build_with_a_real_packager() {
    // Without the opt-in the test is skipped, so a machine without PyInstaller still passes the
    // suite.
    if (qgetenv("BRIVALO_REAL_PACKAGER") != "1")
        QSKIP("set BRIVALO_REAL_PACKAGER=1 with a real PyInstaller on PATH to run this");
    const BuildEnvDiagnosis found = diagnose_build_env();
    // QFAIL, not QSKIP; real_packager_asked_for_but_missing checks for this exact wording.
    if (!found.ok())
        QFAIL(qPrintable(u"BRIVALO_REAL_PACKAGER=1 asks for a real PyInstaller, but none works on "
                         u"PATH:\n"_s +
                         found.message));
    QTemporaryDir dir;
    const QString target = dir.filePath(u"target"_s);
    write_bytes(QDir(target).filePath(u"log"_s), "{@BLOCK|A|\n{@LIM1|a}}\n");
    const LogData golden = extract_data_from_text(u"{@BLOCK|A|\n{@LIM1|a}}"_s);
    const BuildResult result =
        build_runner_exe(render_runner_source(golden.blocks, golden.limits, target),
                         dir.filePath(u"out"_s), QString(), found.pyi_cmd);
    QVERIFY2(result.ok, qPrintable(result.msg));
    // The runner from the real packager runs and, as in build_succeeds, writes True into
    // Quenmark.file beside itself.
    QCOMPARE(run_process(dir.filePath(u"out/"_s + QString::fromLatin1(RUNNER_EXE)), {}).exit_code,
             0);
    QCOMPARE(read_bytes(dir.filePath(u"out/Quenmark.file"_s)), QByteArray("True"));
}

// The opt-in above, asked for on a PATH without any packager, is a failure that says why.
void RunnerBuildTest::real_packager_asked_for_but_missing() {
    // Runs this test program again as a child process, with only build_with_a_real_packager
    // selected, the opt-in set and PATH pointing at an empty folder.
    QTemporaryDir no_tools;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"BRIVALO_REAL_PACKAGER"_s, u"1"_s);
    env.insert(u"PATH"_s, no_tools.path());
    QProcess self;
    self.setProcessEnvironment(env);
    QStringList args{u"build_with_a_real_packager"_s};
#ifdef Q_OS_WIN // Wine drops what a test program writes to a pipe: the report goes to a file
    const QString report = no_tools.filePath(u"report.txt"_s);
    // -o with file,txt writes the report to that file in QtTest's plain text format.
    args << u"-o"_s << report + u",txt"_s;
#endif
    self.start(QCoreApplication::applicationFilePath(), args);
    QVERIFY(self.waitForFinished(-1));
    QByteArray out = self.readAllStandardOutput();
#ifdef Q_OS_WIN
    // Line endings become \n, so the expected text matches.
    out = read_bytes(report).replace("\r\n", "\n");
#endif
    // QtTest's exit code counts the failed tests, so 1 means the single selected test failed.
    QCOMPARE(self.exitCode(), 1); // one failed test
    // With nothing on PATH the failure carries the diagnosis message, which starts with the
    // Python-missing text.
    QVERIFY2(out.contains("FAIL!  : RunnerBuildTest::build_with_a_real_packager() "
                          "BRIVALO_REAL_PACKAGER=1 asks for a real PyInstaller, but none works "
                          "on PATH:\nPython is not installed"),
             out.constData());
}

// A main without a GUI application, since these tests only run processes and write files.
QTEST_GUILESS_MAIN(RunnerBuildTest)
#include "build_test.moc"
