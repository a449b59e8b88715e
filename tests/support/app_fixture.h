#pragma once

// The configurator's main window in a test, offscreen: each test has its own temporary folder
// and APPDATA, the prompts recorded and answered, and the result file and runner beside the
// program removed before and after it. Choosers are answered as a person chooses, and the whole
// program can be run to its title-bar close.

#include "access/login_dialog.h"
#include "app/brivalo_app.h"
#include "app/startup.h"
#include "config/config_store.h"
#include "config/locations.h"
#include "core/qstr.h"
#include "core/verdict.h"
#include "look/theme.h"
#include "runner/runner_build.h"
#include "support/gui_driver.h"
#include "support/recording_prompts.h"
#include "support/test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

namespace brivalo::test {

inline const QByteArray GOLDEN = "header\n{@BLOCK|VBAT|3.3V\n  {@LIM1|3.2|3.4}}\n{@BLOCK|IDD|\n"
                                 "{@LIM2|0|15}}\nfooter\n";
// Same blocks and limits, other lines and line ends.
inline const QByteArray SAME = "serial 42\r\n{@BLOCK|IDD|other\r\nvalue 3\r\n{@LIM2|0|15}}\r\n"
                               "{@BLOCK|VBAT|x\r\n\t{@LIM1|3.2|3.4}} extra\r\n";
inline const QByteArray DIFFERENT = "{@BLOCK|VBAT|\n{@LIM1|3.2|3.5}}\n{@BLOCK|ICC|\n";

inline QString result_path() {
    return QDir(app_root()).filePath(qstr(RESULT_FILENAME));
}
inline QString runner_path() {
    return QDir(app_root()).filePath(qstr(RUNNER_EXE));
}

// Presses Save and waits for the tool probes, which answer on the event loop: what follows is
// the message of the stage that failed, or the build.
inline bool save(BrivaloApp& app) {
    click(app, "btn_save");
    return QTest::qWaitFor([&app] { return !app.checking_tools(); }, 30000);
}

// The base of the window tests' classes. QtTest runs its initTestCase(), init() and cleanup()
// around the tests of the class that derives from it; each program lists this header among its
// sources, for moc.
class AppFixture : public QObject {
    Q_OBJECT

protected slots:
    void initTestCase();
    void init();
    void cleanup();

protected:
    BrivaloApp* open_main_window(ConfigRecord config = default_config());
    void choose_golden(BrivaloApp& app);
    void choose_target(BrivaloApp& app, const std::optional<QByteArray>& log);
    void choose_inputs(BrivaloApp& app, const QByteArray& target_log);
    // How a run of the whole program ended: its exit status, whether the close request closed
    // the main window, and how long the event loop took to end after it.
    struct ClosedRun {
        int status = -1;
        bool closed = false;
        qint64 took_ms = -1;
    };
    ClosedRun close_main_window_during(const std::function<void(BrivaloApp&)>& meanwhile);

    std::unique_ptr<brivalo::test::TemporaryDir> _work; // names that are not UTF-8, too
    std::unique_ptr<RecordingPrompts> _prompts;
    std::unique_ptr<BrivaloApp> _app;
    QByteArray _saved_path = qgetenv("PATH");
    QByteArray _saved_tmpdir = qgetenv("TMPDIR"); // null when unset
};

inline void AppFixture::initTestCase() {
    apply_theme(*qApp);
}

inline void AppFixture::init() {
    using namespace Qt::StringLiterals;
    _work = std::make_unique<brivalo::test::TemporaryDir>();
    _prompts = std::make_unique<RecordingPrompts>();
    qputenv("APPDATA", QFile::encodeName(_work->filePath(u"appdata"_s)));
    QFile::remove(result_path());
    QFile::remove(runner_path());
}

inline void AppFixture::cleanup() {
    _app.reset();
    _prompts.reset();
    QDir(result_path()).removeRecursively();
    QFile::remove(result_path());
    QFile::remove(runner_path());
    qputenv("PATH", _saved_path);
    if (_saved_tmpdir.isNull()) // the temporary folders of the next tests go where they went
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", _saved_tmpdir);
}

inline BrivaloApp* AppFixture::open_main_window(ConfigRecord config) {
    _app = std::make_unique<BrivaloApp>(std::move(config));
    _app->show();
    return _app.get();
}

inline void AppFixture::choose_golden(BrivaloApp& app) {
    using namespace Qt::StringLiterals;
    write_bytes(_work->filePath(u"golden.any"_s), GOLDEN);
    _prompts->next_files = {_work->filePath(u"golden.any"_s)};
    click(app, "btn_golden");
}

// The target folder, holding `log` as its only file, or empty.
inline void AppFixture::choose_target(BrivaloApp& app, const std::optional<QByteArray>& log) {
    using namespace Qt::StringLiterals;
    QDir().mkpath(_work->filePath(u"target"_s));
    if (log)
        write_bytes(_work->filePath(u"target/equipment.log"_s), *log);
    _prompts->next_folders = {_work->filePath(u"target"_s)};
    click(app, "btn_target");
}

inline void AppFixture::choose_inputs(BrivaloApp& app, const QByteArray& target_log) {
    choose_golden(app);
    choose_target(app, target_log);
}

// The whole program, logged in: `meanwhile` sets the main window to work, then the title-bar
// close ends it.
inline AppFixture::ClosedRun
AppFixture::close_main_window_during(const std::function<void(BrivaloApp&)>& meanwhile) {
    ClosedRun run;
    QElapsedTimer timer;
    when_shown<LoginDialog>([](LoginDialog& login) {
        brivalo::test::type_into(login, QStringLiteral(BRIVALO_TEST_PASSWORD));
        QTest::keyClick(login.windowHandle(), Qt::Key_Return);
    });
    when_shown<BrivaloApp>([&](BrivaloApp& app) {
        meanwhile(app);
        timer.start();
        brivalo::test::close_through_window_system(app);
        run.closed = !app.isVisible();
        if (!run.closed)
            app.close(); // ends the run so that the test fails instead of hanging
    });
    run.status = run_configurator();
    run.took_ms = timer.isValid() ? timer.elapsed() : -1;
    return run;
}

} // namespace brivalo::test
