// Save through to the runner: the build with its progress dialog and report, logs and folders
// with names that are not UTF-8 or beyond MAX_PATH, a build that fails, closing the window
// during a build, and the focus after it.

#include "app/brivalo_app.h"
#include "app/build_progress_dialog.h"
#include "app/settings_dialog.h"
#include "config/config_store.h"
#include "core/file_io.h"
#include "runner/runner_source.h"
#include "support/packager_fixture.h"
#include "support/screenshots.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace Qt::StringLiterals;
using namespace brivalo;
using namespace brivalo::test;

class AppBuildTest : public PackagerFixture {
    Q_OBJECT

private slots:
    void save_builds_the_runner();
    void save_reads_a_log_named_in_latin1();
    void save_beyond_max_path();
    void save_reports_a_failed_build();
    void save_reports_an_unexpected_build_error();
    void closing_during_a_build_stops_it();
    void focus_returns_after_a_build_data();
    void focus_returns_after_a_build();
    void closing_during_a_build_ends_the_packagers_children();
    void save_with_a_folder_named_in_latin1();
};

void AppBuildTest::save_builds_the_runner() {
    ConfigRecord config = default_config();
    set_text_member(config, "engineer_name", u" Ana "_s);
    BrivaloApp& app = *open_main_window(config);
    choose_inputs(app, SAME);
    use_packager({"FAKE_PYI_SLEEP=0.5"});
    QVERIFY(save(app));

    // While the build runs: the progress dialog is up, Save and the gear are off.
    QVERIFY(app.building());
    auto* progress = brivalo::test::visible_window<BuildProgressDialog>();
    QVERIFY(progress);
    QCOMPARE(progress->windowTitle(), u"Building "_s + qstr(RUNNER_EXE));
    QCOMPARE(progress->size(), QSize(400, 130));
    QCOMPARE(progress->parentWidget(), &app); // transient for the main window
    for (const char* name : {"btn_golden", "btn_target", "btn_save", "btn_gear"})
        QVERIFY2(!child<QPushButton>(app, name)->isEnabled(), name);
    QCOMPARE(child<QLabel>(app, "lbl_status")->text(), u"Building runner..."_s);
    QVERIFY(!QApplication::overrideCursor()); // only while Save blocks the window
    brivalo::test::save_screenshot(*progress, "progress");
    QTest::keyClick(app.windowHandle(), Qt::Key_Comma, Qt::ControlModifier);
    QTest::qWait(100);
    QVERIFY(!brivalo::test::visible_window<SettingsDialog>());
    // Its close control and Escape do nothing.
    brivalo::test::close_through_window_system(*progress);
    QTest::keyClick(progress->windowHandle(), Qt::Key_Escape);
    QVERIFY(progress->isVisible());
    QCOMPARE(read_bytes(result_path()), QByteArray("True")); // written before the build

    QTRY_VERIFY_WITH_TIMEOUT(!app.building(), 20000);
    QVERIFY(!brivalo::test::visible_window<BuildProgressDialog>());
    for (const char* name : {"btn_golden", "btn_target", "btn_save", "btn_gear"})
        QVERIFY2(child<QPushButton>(app, name)->isEnabled(), name);
    QCOMPARE(child<QLabel>(app, "lbl_status")->text(),
             u"Saved. Result=True. %1 built."_s.arg(qstr(RUNNER_EXE)));
    QCOMPARE(_prompts->messages.size(), 1);
    QCOMPARE(int(_prompts->messages[0].kind), int(MessageKind::Information));
    QCOMPARE(_prompts->messages[0].text,
             u"Comparison result : True\nResult file       : %1\nRunner built      : %2"_s.arg(
                 QDir::toNativeSeparators(result_path()), QDir::toNativeSeparators(runner_path())));
    QCOMPARE(_prompts->messages[0].details, QString()); // nothing behind "Show Details..."
    brivalo::test::save_message_screenshot(MessageKind::Information, _prompts->messages[0].text, {},
                                           "report-built");
    QCOMPARE(text_member(load_config(), "engineer_name"), u"Ana"_s);

    // The packager's temporary folder is gone, and the runner repeats the comparison.
    QVERIFY(!QFileInfo::exists(
        brivalo::test::recorded_call(_work->filePath(u"record.json"_s)).temp_dir()));
#ifdef Q_OS_WIN // the stand-in leaves the source there, with no python3 to run it
    const QString folder = QDir::toNativeSeparators(_work->filePath(u"target"_s));
    QVERIFY(folder.contains(u'\\'));
    QVERIFY(QString::fromUtf8(read_bytes(runner_path()))
                .contains(u"\nTARGET_FOLDER = "_s + python_string_literal(folder) + u'\n'));
    return;
#endif
    QFile::remove(result_path());
    QCOMPARE(brivalo::test::run_process(runner_path(), {}).exit_code, 0);
    QCOMPARE(read_bytes(result_path()), QByteArray("True"));
    write_bytes(_work->filePath(u"target/equipment.log"_s), DIFFERENT);
    QCOMPARE(brivalo::test::run_process(runner_path(), {}).exit_code, 0);
    QCOMPARE(read_bytes(result_path()), QByteArray("False"));
}

// The folder's only file has a name that is not UTF-8: Save finds it and reads it.
void AppBuildTest::save_reads_a_log_named_in_latin1() {
    BRIVALO_LINUX_ONLY("file names there are bytes, on Windows they are UTF-16");
    BrivaloApp& app = *open_main_window();
    choose_golden(app);
    QDir().mkpath(_work->filePath(u"target"_s));
    write_native(QFile::encodeName(_work->filePath(u"target"_s)) + "/Messung_\xE4.log", SAME);
    _prompts->next_folders = {_work->filePath(u"target"_s)};
    click(app, "btn_target");
    use_packager();
    QVERIFY(save(app));
    QCOMPARE(read_bytes(result_path()), QByteArray("True"));
    QTRY_VERIFY_WITH_TIMEOUT(!app.building(), 20000);
    QCOMPARE(_prompts->messages.size(), 1);
    QCOMPARE(int(_prompts->messages[0].kind), int(MessageKind::Information));
}

// Deep folders of test stations: the golden log and the target folder with its log each
// beyond MAX_PATH (260) on Windows.
void AppBuildTest::save_beyond_max_path() {
    QString deep = _work->filePath(u"deep-folder-of-a-test-station"_s);
    while (deep.size() < 300)
        deep += u"/deep-folder-of-a-test-station"_s;
    const QString golden = deep + u"/the-golden-log-of-this-test-station.log"_s;
    const QString target = deep + u"/target-folder-of-this-test-station"_s;
    write_bytes(golden, GOLDEN);
    write_bytes(target + u"/the-only-log-of-this-folder.log"_s, SAME);
    BrivaloApp& app = *open_main_window();
    _prompts->next_files = {golden};
    click(app, "btn_golden");
    _prompts->next_folders = {target};
    click(app, "btn_target");
    use_packager();
    QVERIFY(save(app));
    QTRY_VERIFY_WITH_TIMEOUT(!app.building(), 20000);
    QCOMPARE(_prompts->messages.size(), 1);
    QVERIFY2(_prompts->messages[0].text.startsWith(u"Comparison result : True\n"_s),
             qPrintable(_prompts->messages[0].text));
    QCOMPARE(read_bytes(result_path()), QByteArray("True"));
}

void AppBuildTest::save_reports_a_failed_build() {
    BrivaloApp& app = *open_main_window();
    choose_inputs(app, DIFFERENT);
    use_packager({"FAKE_PYI_EXIT=1", "FAKE_PYI_LINES=40"});
    QVERIFY(save(app));
    QTRY_VERIFY_WITH_TIMEOUT(!app.building(), 20000);

    QStringList tail;
    for (int i = 26; i <= 40; ++i)
        tail.append(u"output line %1"_s.arg(i));
    QCOMPARE(_prompts->messages.size(), 1);
    const auto& shown = _prompts->messages[0];
    QCOMPARE(int(shown.kind), int(MessageKind::Warning));
    QCOMPARE(shown.text,
             u"Comparison result : False\nResult file       : %1\n\nRunner build FAILED:"
             u"\n\nPyInstaller failed (exit 1).\n\n%2"_s.arg(
                 QDir::toNativeSeparators(result_path()), tail.join(u'\n')));
    // The golden log lives in memory, so it is named by its file name; the target by its path.
    QCOMPARE(shown.details,
             u"Block only in the golden log: IDD (golden.any:4)\n"
             u"Block only in the target log: ICC (%1:3)\n"
             u"Limit differs for block VBAT: golden {@LIM1|3.2|3.4}} (golden.any:3), target "
             u"{@LIM1|3.2|3.5}} (%1:2)\n"_s.arg(
                 QDir::toNativeSeparators(_work->filePath(u"target/equipment.log"_s))));
    brivalo::test::save_message_screenshot(shown.kind, shown.text, _prompts->last_details,
                                           "report-failed");
    brivalo::test::save_screenshot(app, "main-window-failed");
    QCOMPARE(child<QLabel>(app, "lbl_status")->text(),
             u"Saved Quenmark.file, but %1 build failed."_s.arg(qstr(RUNNER_EXE)));
    QVERIFY(child<QLabel>(app, "lbl_status")->styleSheet().contains(qstr(ERROR_RED)));
    QCOMPARE(read_bytes(result_path()), QByteArray("False"));
    QVERIFY(!QFile::exists(runner_path()));
}

void AppBuildTest::save_reports_an_unexpected_build_error() {
    BRIVALO_LINUX_ONLY("QDir::tempPath() follows TMPDIR there");
    BrivaloApp& app = *open_main_window();
    choose_inputs(app, SAME);
    use_packager();
    write_bytes(_work->filePath(u"not-a-folder"_s), "x"); // no temporary folder can go there
    qputenv("TMPDIR", QFile::encodeName(_work->filePath(u"not-a-folder"_s)));
    QVERIFY(save(app));
    QTRY_VERIFY_WITH_TIMEOUT(!app.building(), 20000);
    QCOMPARE(_prompts->messages.size(), 1);
    QVERIFY2(_prompts->messages[0].text.contains(u"Runner build FAILED:\n\nUnexpected error: "_s),
             qPrintable(_prompts->messages[0].text));
    QCOMPARE(read_bytes(result_path()), QByteArray("True"));
}

// The whole program: the title-bar close of the main window during a build ends the packager,
// removes its folder, closes the progress dialog and ends the event loop.
void AppBuildTest::closing_during_a_build_stops_it() {
    use_packager({"FAKE_PYI_SLEEP=60"});
    brivalo::test::PackagerCall call;
    const ClosedRun run = close_main_window_during([&](BrivaloApp& app) {
        choose_inputs(app, SAME);
        QVERIFY(save(app));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(_work->filePath(u"record.json"_s)), 10000);
        call = brivalo::test::recorded_call(_work->filePath(u"record.json"_s));
        QVERIFY(QFileInfo::exists(call.temp_dir()));
    });
    QCOMPARE(run.status, 0);
    QVERIFY(run.closed);
    // Well before the packager's 60 seconds: the program did not wait for it.
    QVERIFY2(run.took_ms < 5000, qPrintable(QString::number(run.took_ms)));
    QVERIFY(!test::process_running(call.pid));
    QVERIFY(!QFileInfo::exists(call.temp_dir()));
    QVERIFY(!brivalo::test::visible_window<BuildProgressDialog>());
    QVERIFY(_prompts->messages.isEmpty()); // no report after the window has gone
}

void AppBuildTest::focus_returns_after_a_build_data() {
    QTest::addColumn<bool>("click");
    QTest::newRow("Space on Save") << false;
    QTest::newRow("a click on Save, the focus on a chooser") << true;
}

// However Save was started, the focus is on Save when the build ends, so Space saves again.
// (A click leaves the focus where it was.)
void AppBuildTest::focus_returns_after_a_build() {
    QFETCH(bool, click);
    BrivaloApp& app = *open_main_window();
    choose_inputs(app, SAME);
    use_packager();
    app.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&app));
    auto* save = child<QPushButton>(app, "btn_save");
    if (click) {
        tab_to(app, child<QPushButton>(app, "btn_target"));
        QTest::mouseClick(save, Qt::LeftButton);
    } else {
        tab_to(app, save);
        QTest::keyClick(app.windowHandle(), Qt::Key_Space);
    }
    for (int build = 1; build <= 2; ++build) {
        // The report, once the tools have answered and the build has ended.
        QTRY_COMPARE_WITH_TIMEOUT(_prompts->messages.size(), build, 30000);
        QVERIFY(!app.building());
        QCOMPARE(app.focusWidget(), save);
        if (build == 1)
            QTest::keyClick(app.windowHandle(), Qt::Key_Space);
    }
    QCOMPARE(_prompts->chooser_calls.size(), 2); // the two choices above, no chooser since
}

// The title-bar close during a build ends the packager and the child it started.
void AppBuildTest::closing_during_a_build_ends_the_packagers_children() {
    const QString child_record = _work->filePath(u"child.pid"_s);
    use_packager({"FAKE_PYI_SLEEP=60"});
    qputenv("FAKE_PYI_CHILD", QFile::encodeName(child_record));
    BrivaloApp& app = *open_main_window();
    choose_inputs(app, SAME);
    QVERIFY(save(app));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(_work->filePath(u"record.json"_s)), 10000);
    const qint64 packager = brivalo::test::recorded_call(_work->filePath(u"record.json"_s)).pid;
    const qint64 helper = recorded_child_pid(child_record);
    QVERIFY(helper > 0);
    QVERIFY(test::process_running(helper));
    QElapsedTimer timer;
    timer.start();
    brivalo::test::close_through_window_system(app);
    QVERIFY(timer.elapsed() < 5000); // not the packager's minute
    QVERIFY(!app.isVisible());
    QVERIFY(!app.building());
    QVERIFY(!test::process_running(packager));
    QTRY_VERIFY(!test::process_running(helper)); // it was ended, not left to sleep
}

// A target folder whose name is not UTF-8: Save reads its log, and the runner finds it.
void AppBuildTest::save_with_a_folder_named_in_latin1() {
    BRIVALO_LINUX_ONLY("file names there are bytes, on Windows they are UTF-16");
    BrivaloApp& app = *open_main_window();
    choose_golden(app);
    const std::filesystem::path folder = to_fs_path(_work->path()) / std::string("Messwerte_\xE4");
    std::filesystem::create_directory(folder);
    std::ofstream(folder / "equipment.log", std::ios::binary) << SAME.toStdString();
    _prompts->next_native_folder = folder;
    click(app, "btn_target");
    QCOMPARE(child<QLabel>(app, "lbl_target")->text(), u"Folder: "_s + display_path(folder));
    use_packager();
    QVERIFY(save(app));
    QCOMPARE(_prompts->last_text(), QString()); // no warning
    QCOMPARE(read_bytes(result_path()), QByteArray("True"));
    QTRY_VERIFY_WITH_TIMEOUT(!app.building(), 20000);
    QCOMPARE(_prompts->messages.size(), 1);
    QCOMPARE(int(_prompts->messages[0].kind), int(MessageKind::Information));
    QFile::remove(result_path());
    QCOMPARE(brivalo::test::run_process(runner_path(), {}).exit_code, 0);
    QCOMPARE(read_bytes(result_path()), QByteArray("True"));
}

QTEST_MAIN(AppBuildTest)
#include "build_test.moc"
