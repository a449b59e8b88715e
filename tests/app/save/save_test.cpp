// Save up to the build: each stage that stops it, with its message and what it leaves, and the
// check of the packaging tools, during which the window goes on answering.

#include "app/brivalo_app.h"
#include "app/settings_dialog.h"
#include "config/config_store.h"
#include "config/locations.h"
#include "support/limited_child.h"
#include "support/packager_fixture.h"
#include "support/screenshots.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <qpa/qwindowsysteminterface.h>

#include <functional>

using namespace Qt::StringLiterals;
using namespace brivalo;
using namespace brivalo::test;

namespace {

// Calls `seen` with every event that the application delivers, and to what.
class EventSpy final : public QObject {
public:
    explicit EventSpy(std::function<void(QObject*, QEvent*)> seen) : _seen(std::move(seen)) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        _seen(watched, event);
        return false;
    }

private:
    std::function<void(QObject*, QEvent*)> _seen;
};

// What a Save that stops at a failing stage shows and leaves.
struct SaveStop {
    MessageKind kind = MessageKind::Error;
    QString message = {}; // how the message box's text starts
    QString status = {};  // the status line afterwards; empty: unchanged
    bool config_written = false;
    QByteArray result = "False"; // the result file afterwards; "False" before
};

} // namespace

class AppSaveTest : public PackagerFixture {
    Q_OBJECT

private slots:
    void save_needs_a_golden_log_first();
    void save_needs_a_target_folder();
    void save_needs_the_target_folder_to_exist();
    void save_needs_the_packaging_tools();
    void save_ends_a_probe_that_hangs();
    void the_window_answers_while_the_tools_are_checked();
    void closing_while_the_tools_are_checked_ends_them();
    void save_reports_a_config_write_error();
    void save_reports_an_empty_target_folder();
#ifndef Q_OS_WIN // Linux's /proc/self/mem
    void save_reports_an_unreadable_target_log();
#endif
    void save_reports_a_result_write_error();
    void not_enough_memory_to_read_a_log();

private:
    QString use_hanging_python();
    qint64 hanging_python_pid();
    BrivaloApp& open_with_old_results();
    void save_stops(BrivaloApp& window, const SaveStop& expected);
};

// Each failing stage of Save shows its message, changes the status line only for missing
// tools, and leaves what earlier stages wrote: the configuration file, the old result file and
// runner. Every test opens the window on an old result file and runner, sets up its stage,
// and calls save_stops.
BrivaloApp& AppSaveTest::open_with_old_results() {
    BrivaloApp& window = *open_main_window();
    write_bytes(result_path(), "False");
    write_bytes(runner_path(), "old runner");
    return window;
}

void AppSaveTest::save_stops(BrivaloApp& window, const SaveStop& expected) {
    child<QLabel>(window, "lbl_status")->setText(u"before"_s);
    QVERIFY(save(window));

    QCOMPARE(_prompts->messages.size(), 1);
    const auto& shown = _prompts->messages[0];
    QCOMPARE(_prompts->wait_cursor, QList<bool>{false}); // the box has the normal cursor
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(shown.title, u"Brivalo"_s);
    QCOMPARE(int(shown.kind), int(expected.kind));
    QVERIFY2(shown.text.startsWith(expected.message), qPrintable(shown.text));
    QCOMPARE(child<QLabel>(window, "lbl_status")->text(),
             expected.status.isEmpty() ? u"before"_s : expected.status);
    QCOMPARE(QFileInfo(config_path()).isFile(), expected.config_written);
    QCOMPARE(read_bytes(result_path()), expected.result);
    QCOMPARE(read_bytes(runner_path()), QByteArray("old runner"));
    QVERIFY(!window.building());
    QVERIFY(!QFile::exists(_work->filePath(u"record.json"_s))); // no build started
}

// Nothing chosen and no tools either: the golden log is asked for first.
void AppSaveTest::save_needs_a_golden_log_first() {
    BrivaloApp& window = open_with_old_results();
    qputenv("PATH", QFile::encodeName(_work->filePath(u"empty-bin"_s)));
    save_stops(window, {.kind = MessageKind::Warning,
                        .message = u"Please upload a Golden Log first."_s,
                        .config_written = false});
}

void AppSaveTest::save_needs_a_target_folder() {
    BrivaloApp& window = open_with_old_results();
    choose_golden(window);
    use_packager();
    save_stops(window, {.kind = MessageKind::Warning,
                        .message = u"Please select a valid target folder."_s,
                        .config_written = false});
}

void AppSaveTest::save_needs_the_target_folder_to_exist() {
    BrivaloApp& window = open_with_old_results();
    choose_inputs(window, SAME);
    QDir(_work->filePath(u"target"_s)).removeRecursively();
    use_packager();
    save_stops(window, {.kind = MessageKind::Warning,
                        .message = u"Please select a valid target folder."_s,
                        .config_written = false});
}

void AppSaveTest::save_needs_the_packaging_tools() {
    BrivaloApp& window = open_with_old_results();
    choose_inputs(window, SAME);
    qputenv("PATH", QFile::encodeName(_work->filePath(u"empty-bin"_s)));
    save_stops(window,
               {.kind = MessageKind::Error,
                .message = u"Python is not installed on this machine (or not on PATH).\n\nPlease "
                           u"install Python from https://www.python.org/downloads/\nMake sure to "
                           u"check \"Add Python to PATH\" during installation, then re-launch "
                           u"this application."_s,
                .status = u"Save aborted - missing dependencies."_s,
                .config_written = false});
}

// A `python` that never answers --version as the only tool on PATH; its path. On Linux it
// writes its process id into python.pid first.
QString AppSaveTest::use_hanging_python() {
    const QString bin = _work->filePath(u"hanging-bin"_s);
    QDir().mkpath(bin);
#ifdef Q_OS_WIN
    const QString python = QDir(bin).filePath(u"python.exe"_s);
    QFile::copy(QStringLiteral(BRIVALO_BIN_DIR "/brivalo_test_sleeper.exe"), python);
#else
    const QString python = QDir(bin).filePath(u"python"_s);
    write_bytes(python, "#!/bin/sh\necho $$ > '" +
                            QFile::encodeName(_work->filePath(u"python.pid"_s)) +
                            "'\nexec /bin/sleep 600\n");
    QFile::setPermissions(python, QFile::permissions(python) | QFile::ExeOwner);
#endif
    qputenv("PATH", QFile::encodeName(QDir::toNativeSeparators(bin)));
    return python;
}

// The hanging python's process id once it has started (Linux), or 0.
qint64 AppSaveTest::hanging_python_pid() {
#ifdef Q_OS_WIN
    return 0;
#else
    const QString pid_file = _work->filePath(u"python.pid"_s);
    if (!QTest::qWaitFor([&pid_file] { return read_bytes(pid_file).endsWith('\n'); }, 10000))
        return 0;
    return read_bytes(pid_file).trimmed().toLongLong();
#endif
}

// A `python` on PATH that never answers --version: the probe is ended after a few seconds
// with what it started, and counts as missing, and the message says so.
void AppSaveTest::save_ends_a_probe_that_hangs() {
    BrivaloApp& window = open_with_old_results();
    choose_inputs(window, SAME);
    const QString python = use_hanging_python();
    save_stops(window, {.kind = MessageKind::Error,
                        .message = u"Python is not installed on this machine (or not on PATH)."_s,
                        .status = u"Save aborted - missing dependencies."_s});
    QVERIFY2(_prompts->messages[0].text.endsWith(
                 u"\n\nThese did not answer within 10 seconds, so they were ended and count as "
                 u"missing:\n    "_s +
                 QDir::toNativeSeparators(python) + u" --version"_s),
             qPrintable(_prompts->messages[0].text));
#ifndef Q_OS_WIN
    QVERIFY(!test::process_running(hanging_python_pid()));
#endif
}

// While a probe hangs the window goes on answering: it repaints and takes keys, with Save, the
// choosers and Settings (the gear and its key) off, a busy cursor, and the status line as it
// was. The bound is loose, for a busy machine; bench/tools_check.sh measures the answer.
void AppSaveTest::the_window_answers_while_the_tools_are_checked() {
    BrivaloApp& app = *open_main_window();
    choose_inputs(app, SAME);
    use_hanging_python();
    app.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&app));
    child<QLabel>(app, "lbl_status")->setText(u"before"_s);

    // A repaint and a key asked for a moment after Save, as the window system asks for them.
    QElapsedTimer since_save;
    qint64 painted = -1, key_taken = -1;
    const EventSpy spy([&](QObject* watched, QEvent* event) {
        if (!since_save.isValid() || since_save.elapsed() < 200)
            return;
        if (event->type() == QEvent::Paint && watched == &app && painted < 0)
            painted = since_save.elapsed();
        else if (event->type() == QEvent::KeyPress && watched == app.windowHandle() &&
                 key_taken < 0)
            key_taken = since_save.elapsed();
    });
    QTimer::singleShot(200, &app, [&app] {
        app.update();
        QWindowSystemInterface::handleKeyEvent(app.windowHandle(), QEvent::KeyPress, Qt::Key_Shift,
                                               Qt::ShiftModifier);
        QWindowSystemInterface::handleKeyEvent(app.windowHandle(), QEvent::KeyRelease,
                                               Qt::Key_Shift, Qt::NoModifier);
    });
    since_save.start();
    click(app, "btn_save");
    QTRY_VERIFY_WITH_TIMEOUT(painted >= 0 && key_taken >= 0, 1000);
    QVERIFY2(painted < 1000 && key_taken < 1000,
             qPrintable(u"painted after %1 ms, key after %2 ms"_s.arg(painted).arg(key_taken)));

    QVERIFY(app.checking_tools());
    for (const char* name : {"btn_golden", "btn_target", "btn_save", "btn_gear"})
        QVERIFY2(!child<QPushButton>(app, name)->isEnabled(), name);
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    QTest::keyClick(app.windowHandle(), Qt::Key_Comma, Qt::ControlModifier);
    QTest::qWait(100);
    QVERIFY(!brivalo::test::visible_window<SettingsDialog>());
    QCOMPARE(child<QLabel>(app, "lbl_status")->text(), u"before"_s);
    QVERIFY(_prompts->messages.isEmpty());
    QVERIFY(_prompts->chooser_calls.size() == 2); // the two choices, none since
    child<QLabel>(app, "lbl_status")->clear();
    brivalo::test::save_screenshot(app, "main-window-checking");
}

// The whole program: the title-bar close of the main window while a probe hangs ends the probe
// and the event loop within a second, with no report and no child left.
void AppSaveTest::closing_while_the_tools_are_checked_ends_them() {
    use_hanging_python();
    qint64 python = 0;
    const ClosedRun run = close_main_window_during([&](BrivaloApp& app) {
        choose_inputs(app, SAME);
        click(app, "btn_save");
        python = hanging_python_pid();
        QTest::qWait(300);
    });
    QCOMPARE(run.status, 0);
    QVERIFY(run.closed);
    QVERIFY2(run.took_ms < 1000, qPrintable(QString::number(run.took_ms)));
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(_prompts->messages.isEmpty());
#ifndef Q_OS_WIN
    QVERIFY(python > 0);
    QVERIFY(!test::process_running(python));
#endif
}

void AppSaveTest::save_reports_a_config_write_error() {
    BrivaloApp& window = open_with_old_results();
    choose_inputs(window, SAME);
    use_packager();
    QDir().mkpath(config_path() + u"/busy"_s);
    save_stops(window, {.kind = MessageKind::Error,
                        .message = u"Failed to save config:\n"_s,
                        .config_written = false});
}

void AppSaveTest::save_reports_an_empty_target_folder() {
    BrivaloApp& window = open_with_old_results();
    choose_golden(window);
    choose_target(window, std::nullopt);
    use_packager();
    save_stops(window, {.kind = MessageKind::Error,
                        .message = u"No log file found in:\n"_s +
                                   QDir::toNativeSeparators(_work->filePath(u"target"_s)),
                        .config_written = true});
}

#ifndef Q_OS_WIN
void AppSaveTest::save_reports_an_unreadable_target_log() {
    BrivaloApp& window = open_with_old_results();
    choose_golden(window);
    choose_target(window, std::nullopt);
    // /proc/self/mem fails at offset 0, even for root.
    QFile::link(u"/proc/self/mem"_s, _work->filePath(u"target/equipment.log"_s));
    use_packager();
    save_stops(window, {.kind = MessageKind::Error,
                        .message = u"Failed to read target log:\n"_s,
                        .config_written = true});
}
#endif

void AppSaveTest::save_reports_a_result_write_error() {
    BrivaloApp& window = open_with_old_results();
    choose_inputs(window, SAME);
    use_packager();
    QFile::remove(result_path());
    QDir().mkpath(result_path() + u"/busy"_s);
    save_stops(window, {.kind = MessageKind::Error,
                        .message = u"Failed to write Quenmark.file:\n"_s,
                        .config_written = true,
                        .result = QByteArray()});
}

// A golden or target log too large for the memory left: the message box says so and names
// the file, instead of the configurator ending on an exception.
void AppSaveTest::not_enough_memory_to_read_a_log() {
#ifdef __SANITIZE_ADDRESS__
    QSKIP("AddressSanitizer needs more address space than the limit leaves");
#endif
    BRIVALO_LINUX_ONLY("an address-space limit");
    if (brivalo::test::limited_child({}).isEmpty())
        return;
    BrivaloApp& window = *open_main_window();
    const QString huge = _work->filePath(u"huge.log"_s);
    brivalo::test::write_sparse_file(huge, qint64(1) << 30); // held whole: no line ends
    choose_target(window, std::nullopt);
    const QString target_log = _work->filePath(u"target/equipment.log"_s);
    QVERIFY(QFile::link(huge, target_log));
    use_packager();
    brivalo::test::limit_address_space(256 << 20);

    _prompts->next_files = {huge};
    click(window, "btn_golden");
    QCOMPARE(_prompts->last_text(), u"Failed to read file:\nNot enough memory to read "_s +
                                        QDir::toNativeSeparators(huge));
    choose_golden(window);
    QVERIFY(save(window));
    QCOMPARE(_prompts->last_text(), u"Failed to read target log:\nNot enough memory to read "_s +
                                        QDir::toNativeSeparators(target_log));
}

QTEST_MAIN(AppSaveTest)
#include "save_test.moc"
