// The configurator's windows end to end, offscreen: logo loading, the main window and its
// choosers, every stage of Save, the background build with the fake packager, Settings and
// the password change, and start-up.

#include "access/change_password_dialog.h"
#include "access/digest.h"
#include "access/login_dialog.h"
#include "app/brivalo_app.h"
#include "app/build_progress_dialog.h"
#include "app/settings_dialog.h"
#include "app/startup.h"
#include "config/config_store.h"
#include "config/default_password.h"
#include "config/locations.h"
#include "core/file_io.h"
#include "core/log_scanner.h"
#include "core/verdict.h"
#include "look/difference_list_model.h"
#include "look/differences_dialog.h"
#include "look/indeterminate_bar.h"
#include "look/logo.h"
#include "look/prompts.h"
#include "look/theme.h"
#include "runner/runner_build.h"
#include "runner/runner_source.h"
#include "support/fake_packager.h"
#include "support/gui_driver.h"
#include "support/limited_child.h"
#include "support/recording_prompts.h"
#include "support/screenshots.h"
#include "support/test_support.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextTable>
#include <QToolTip>
#include <QWindow>
#include <QtTest>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <cstdio>
#include <fstream>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;
using namespace brivalo;
using brivalo::test::read_bytes;
using brivalo::test::RecordingPrompts;
using brivalo::test::when_shown;
using brivalo::test::write_bytes;

namespace {

const QByteArray GOLDEN = "header\n{@BLOCK|VBAT|3.3V\n  {@LIM1|3.2|3.4}}\n{@BLOCK|IDD|\n"
                          "{@LIM2|0|15}}\nfooter\n";
// Same blocks and limits, other lines and line ends.
const QByteArray SAME = "serial 42\r\n{@BLOCK|IDD|other\r\nvalue 3\r\n{@LIM2|0|15}}\r\n"
                        "{@BLOCK|VBAT|x\r\n\t{@LIM1|3.2|3.4}} extra\r\n";
const QByteArray DIFFERENT = "{@BLOCK|VBAT|\n{@LIM1|3.2|3.5}}\n{@BLOCK|ICC|\n";

template <typename T> T* child(QWidget& window, const char* name) {
    return window.findChild<T*>(QString::fromLatin1(name));
}

QString result_path() {
    return QDir(app_root()).filePath(qstr(RESULT_FILENAME));
}
QString runner_path() {
    return QDir(app_root()).filePath(qstr(RUNNER_EXE));
}

void click(QWidget& window, const char* button) {
    QTest::mouseClick(child<QPushButton>(window, button), Qt::LeftButton);
}

// Presses Save and waits for the tool probes, which answer on the event loop: what follows is
// the message of the stage that failed, or the build.
bool save(BrivaloApp& app) {
    click(app, "btn_save");
    return QTest::qWaitFor([&app] { return !app.checking_tools(); }, 30000);
}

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

QImage solid(QSize size, QColor color) {
    QImage image(size, QImage::Format_RGBA8888);
    image.fill(color);
    return image;
}

} // namespace

class AppTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void logo_sizes_data();
    void logo_sizes();
    void lanczos_keeps_colours_apart();

    void bundled_fonts();
    void focus_rings();
    void progress_bar_look();
    void main_window_layout();
    void greeting_follows_the_name();
    void windows_without_media();
    void choosers();
    void settings_shortcut();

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
    void save_builds_the_runner();
    void save_reads_a_log_named_in_latin1();
    void save_beyond_max_path();
    void save_reports_a_failed_build();
    void report_labels_line_up();
    void show_details_lists_the_differences();
    void differences_copy_the_selected_rows();
    void save_reports_an_unexpected_build_error();
    void closing_during_a_build_stops_it();

    void settings_save_rewrites_the_config();
    void settings_password_change_data();
    void settings_password_change();
    void settings_two_changes_need_the_new_password();
    void settings_save_error_keeps_values();

    void focus_returns_after_a_build_data();
    void focus_returns_after_a_build();
    void tooltips_are_legible();
    void long_name_is_shortened();
    void window_fits_the_screen_data();
    void window_fits_the_screen();
    void report_with_details_fits_the_screen_data();
    void report_with_details_fits_the_screen();
    void return_activates_the_focused_button_data();
    void return_activates_the_focused_button();
    void closing_during_a_build_ends_the_packagers_children();
    void message_boxes_in_the_theme_data();
    void message_boxes_in_the_theme();
    void message_icons_are_drawn_for_the_screen_data();
    void message_icons_are_drawn_for_the_screen();
    void controls_have_accessible_names_data();
    void controls_have_accessible_names();
    void status_lines_are_announced();
    void secondary_buttons_have_an_edge();
    void unusable_config_is_reported_data();
    void unusable_config_is_reported();
    void save_with_a_folder_named_in_latin1();

    void startup_data();
    void startup();

private:
    BrivaloApp* open_main_window(ConfigRecord config = default_config());
    void choose_golden(BrivaloApp& app);
    void choose_target(BrivaloApp& app, const std::optional<QByteArray>& log);
    void choose_inputs(BrivaloApp& app, const QByteArray& target_log);
    void use_packager(const QByteArrayList& env = {});
    QString use_hanging_python();
    qint64 hanging_python_pid();
    BrivaloApp& open_with_old_results();
    // How a run of the whole program ended: its exit status, whether the close request closed
    // the main window, and how long the event loop took to end after it.
    struct ClosedRun {
        int status = -1;
        bool closed = false;
        qint64 took_ms = -1;
    };
    ClosedRun close_main_window_during(const std::function<void(BrivaloApp&)>& meanwhile);
    void save_stops(BrivaloApp& window, const SaveStop& expected);

    std::unique_ptr<brivalo::test::TemporaryDir> _work; // names that are not UTF-8, too
    std::unique_ptr<RecordingPrompts> _prompts;
    std::unique_ptr<BrivaloApp> _app;
    QByteArray _saved_path = qgetenv("PATH");
    QByteArray _saved_tmpdir = qgetenv("TMPDIR"); // null when unset
    QString _python_dir;
};

void AppTest::initTestCase() {
    apply_theme(*qApp);
#ifndef Q_OS_WIN // only Linux runs the runners that the stand-in packager builds
    // The interpreter itself, not a launcher that needs more of PATH.
    const auto python =
        brivalo::test::run_process(u"python3"_s, {u"-c"_s, u"import sys; print(sys.executable)"_s});
    _python_dir = QFileInfo(QString::fromUtf8(python.out.trimmed())).absolutePath();
    QVERIFY(QFileInfo(_python_dir).isDir());
#endif
}

void AppTest::init() {
    _work = std::make_unique<brivalo::test::TemporaryDir>();
    _prompts = std::make_unique<RecordingPrompts>();
    qputenv("APPDATA", QFile::encodeName(_work->filePath(u"appdata"_s)));
    QFile::remove(result_path());
    QFile::remove(runner_path());
}

void AppTest::cleanup() {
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
    for (const char* name :
         {"FAKE_PYI_RECORD", "FAKE_PYI_LINES", "FAKE_PYI_EXIT", "FAKE_PYI_SLEEP", "FAKE_PYI_CHILD"})
        qunsetenv(name);
}

BrivaloApp* AppTest::open_main_window(ConfigRecord config) {
    _app = std::make_unique<BrivaloApp>(std::move(config));
    _app->show();
    return _app.get();
}

void AppTest::choose_golden(BrivaloApp& app) {
    write_bytes(_work->filePath(u"golden.any"_s), GOLDEN);
    _prompts->next_files = {_work->filePath(u"golden.any"_s)};
    click(app, "btn_golden");
}

// The target folder, holding `log` as its only file, or empty.
void AppTest::choose_target(BrivaloApp& app, const std::optional<QByteArray>& log) {
    QDir().mkpath(_work->filePath(u"target"_s));
    if (log)
        write_bytes(_work->filePath(u"target/equipment.log"_s), *log);
    _prompts->next_folders = {_work->filePath(u"target"_s)};
    click(app, "btn_target");
}

void AppTest::choose_inputs(BrivaloApp& app, const QByteArray& target_log) {
    choose_golden(app);
    choose_target(app, target_log);
}

// The stand-in packager as the stand-alone `pyinstaller` on PATH, with python3 for the runners
// it builds.
void AppTest::use_packager(const QByteArrayList& env) {
    const QString bin = _work->filePath(u"bin"_s);
    QDir().mkpath(bin);
#ifdef Q_OS_WIN
    QFile::copy(brivalo::test::fake_packager(), QDir(bin).filePath(u"pyinstaller.exe"_s));
    qputenv("PATH", QFile::encodeName(QDir::toNativeSeparators(bin)));
#else
    QFile::link(brivalo::test::fake_packager(), QDir(bin).filePath(u"pyinstaller"_s));
    qputenv("PATH", QFile::encodeName(bin + u':' + _python_dir));
#endif
    qputenv("FAKE_PYI_RECORD", QFile::encodeName(_work->filePath(u"record.json"_s)));
    for (const QByteArray& pair : env)
        qputenv(pair.split('=')[0], pair.split('=')[1]);
}

// The whole program, logged in: `meanwhile` sets the main window to work, then the title-bar
// close ends it.
AppTest::ClosedRun
AppTest::close_main_window_during(const std::function<void(BrivaloApp&)>& meanwhile) {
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

void AppTest::logo_sizes_data() {
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("box");
    QTest::addColumn<qreal>("ratio"); // the display's device pixel ratio
    QTest::addColumn<QSize>("shown"); // device-independent pixels
    QTest::addColumn<QSize>("pixels");
    const QByteArray png("PNG");
    QTest::newRow("main window") << QSize(1000, 500) << png << 170 << 1.0 << QSize(170, 85)
                                 << QSize(170, 85);
    QTest::newRow("login window") << QSize(1000, 500) << png << 120 << 1.0 << QSize(120, 60)
                                  << QSize(120, 60);
    QTest::newRow("tall") << QSize(300, 900) << png << 170 << 1.0 << QSize(57, 170)
                          << QSize(57, 170);
    QTest::newRow("smaller than the box")
        << QSize(100, 40) << png << 170 << 1.0 << QSize(100, 40) << QSize(100, 40);
    QTest::newRow("150 %") << QSize(1000, 500) << png << 170 << 1.5 << QSize(170, 85)
                           << QSize(255, 128);
    QTest::newRow("200 %") << QSize(1000, 500) << png << 170 << 2.0 << QSize(170, 85)
                           << QSize(340, 170);
    QTest::newRow("200 %, no more pixels than the image has")
        << QSize(300, 150) << png << 170 << 2.0 << QSize(170, 85) << QSize(300, 150);
    QTest::newRow("200 %, smaller than the box")
        << QSize(100, 40) << png << 170 << 2.0 << QSize(100, 40) << QSize(100, 40);
    QTest::newRow("fallback subsamples") << QSize(1000, 500) << QByteArray("BMP") << 170 << 1.0
                                         << QSize(200, 100) << QSize(200, 100);
}

void AppTest::logo_sizes() {
    QFETCH(QSize, image);
    QFETCH(QByteArray, format);
    QFETCH(int, box);
    QFETCH(qreal, ratio);
    // A file named like the logo that holds another format cannot be read as PNG.
    const QString path = _work->filePath(u"QIRO_Logo.png"_s);
    QVERIFY(solid(image, Qt::darkCyan).save(path, format.constData()));
    const QPixmap logo = load_logo(path, box, ratio);
    QTEST(logo.deviceIndependentSize().toSize(), "shown");
    QTEST(logo.size(), "pixels");
    QVERIFY(load_logo(_work->filePath(u"missing.png"_s), box).isNull());
    write_bytes(_work->filePath(u"broken.png"_s), "not an image");
    QVERIFY(load_logo(_work->filePath(u"broken.png"_s), box).isNull());
}

// A flat colour stays flat, and transparent pixels lend no colour to their neighbours.
void AppTest::lanczos_keeps_colours_apart() {
    const QImage flat = lanczos_scale(solid({300, 200}, QColor(10, 120, 200)), {90, 60});
    QCOMPARE(flat.size(), QSize(90, 60));
    QCOMPARE(flat.pixelColor(45, 30), QColor(10, 120, 200));
    QCOMPARE(flat.pixelColor(0, 0), QColor(10, 120, 200));

    QImage half = solid({200, 100}, QColor(0, 0, 255));
    QPainter painter(&half);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(0, 0, 100, 100, QColor(255, 0, 0, 0)); // transparent red
    painter.end();
    const QImage scaled = lanczos_scale(half, {50, 25});
    for (int x = 25; x < 50; ++x) {
        const QColor c = scaled.pixelColor(x, 12);
        if (c.alpha() > 0)
            QVERIFY2(c.red() <= 2, qPrintable(u"red %1 at %2"_s.arg(c.red()).arg(x)));
    }
}

// Montserrat comes with the program, whatever the machine has installed.
void AppTest::bundled_fonts() {
    for (const FontSpec face : {H1_FONT, H2_FONT, LBL_FONT, BTN_FONT, FOOTER_FONT}) {
        const QFontInfo info(font(face));
        QCOMPARE(info.family(), u"Montserrat"_s);
        QCOMPARE(info.bold(), face.bold);
        QCOMPARE(info.italic(), face.italic);
    }
}

// Tab moves a ring in a theme colour over the main window's buttons; the entries show it too.
void AppTest::focus_rings() {
    BrivaloApp& app = *open_main_window();
    app.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&app));
    auto* target = child<QPushButton>(app, "btn_target");
    const auto ring = [](QWidget* widget) {
        return widget->grab().toImage().pixelColor(0, widget->height() / 2);
    };
    QCOMPARE(ring(target), QColor(qstr(QIRO_DEEP_BLUE))); // the button's own colour
    for (int i = 0; i < 4 && QApplication::focusWidget() != target; ++i)
        QTest::keyClick(app.windowHandle(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), target);
    QCOMPARE(ring(target), QColor(qstr(CIRCUIT_TEAL)));
    auto* save = child<QPushButton>(app, "btn_save");
    QCOMPARE(ring(save), QColor(qstr(CIRCUIT_TEAL)));
    save->setFocus();
    QCOMPARE(ring(save), QColor(qstr(QIRO_DEEP_BLUE)));
    brivalo::test::save_screenshot(app, "main-window-focus");

    SettingsDialog settings(&app, u"Ana"_s, qstr(DEFAULT_PASSWORD_HASH));
    settings.show();
    settings.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&settings));
    auto* name = child<QLineEdit>(settings, "name_var");
    QTRY_COMPARE(QApplication::focusWidget(), name);
    QCOMPARE(ring(name), QColor(qstr(CIRCUIT_TEAL)));
    QTest::keyClick(settings.windowHandle(), Qt::Key_Tab);
    QCOMPARE(ring(name), QColor(qstr(ICE_WHITE)));
}

// A flat teal block moving in a trough whose border has the trough's colour; nothing else.
void AppTest::progress_bar_look() {
    IndeterminateBar bar(320, nullptr);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    const int start = bar.block_rect().x();
    QTRY_VERIFY(bar.block_rect().x() != start);

    const QImage image = bar.grab().toImage();
    const QRect block = bar.block_rect();
    QCOMPARE(image.size(), QSize(320, 14));
    QCOMPARE(block.width(), 30);
    const QColor teal(qstr(CIRCUIT_TEAL)), ice(qstr(ICE_WHITE));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor expected = block.contains(x, y) ? teal : ice;
            QVERIFY2(image.pixelColor(x, y) == expected,
                     qPrintable(u"%1 at %2,%3"_s.arg(image.pixelColor(x, y).name()).arg(x).arg(y)));
        }
    QCOMPARE(block.top(), 1); // inside the border
    QCOMPARE(block.bottom(), 12);
}

void AppTest::main_window_layout() {
    BrivaloApp& app = *open_main_window();
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    QCOMPARE(app.size(), QSize(460, 600));
    QCOMPARE(app.minimumSize(), app.maximumSize()); // not resizable
    auto* gear = child<QPushButton>(app, "btn_gear");
    QCOMPARE(gear->text(), u"\u2699"_s);
    QCOMPARE(gear->geometry().right() + 1, 460 - 10);
    QCOMPARE(gear->geometry().top(), 6);
    QCOMPARE(gear->focusPolicy(), Qt::NoFocus);
    QCOMPARE(child<QLabel>(app, "lbl_golden")->text(), u"No file loaded"_s);
    QCOMPARE(child<QLabel>(app, "lbl_target")->text(), u"No folder selected"_s);
    QVERIFY(child<QLabel>(app, "lbl_logo")); // media/ lies beside the test
    // Top to bottom: logo, title, greeting, golden button and label, target button and
    // label, Save, status line.
    int last = -1;
    for (const char* name : {"lbl_logo", "lbl_greeting", "btn_golden", "lbl_golden", "btn_target",
                             "lbl_target", "btn_save", "lbl_status"}) {
        auto* widget = child<QWidget>(app, name);
        QVERIFY2(widget->y() > last, name);
        last = widget->y();
    }
    brivalo::test::save_screenshot(app, "main-window");
}

void AppTest::greeting_follows_the_name() {
    ConfigRecord config = default_config();
    set_text_member(config, "engineer_name", u"   "_s);
    BrivaloApp& app = *open_main_window(config);
    QCOMPARE(child<QLabel>(app, "lbl_greeting")->text(), u"Welcome, Engineer"_s);

    when_shown<SettingsDialog>([](SettingsDialog& settings) {
        child<QLineEdit>(settings, "name_var")->setText(u"  Mira Okafor "_s);
        click(settings, "btn_save");
    });
    click(app, "btn_gear");
    QCOMPARE(child<QLabel>(app, "lbl_greeting")->text(), u"Welcome, Mira Okafor"_s);
    QCOMPARE(text_member(load_config(), "engineer_name"), u"Mira Okafor"_s);
}

void AppTest::windows_without_media() {
    const QString media = QDir(app_root()).filePath(u"media"_s);
    const QString hidden = media + u".hidden"_s;
    QVERIFY(QDir().rename(media, hidden));
    QApplication::setWindowIcon(QIcon());
    {
        LoginDialog login(qstr(DEFAULT_PASSWORD_HASH));
        BrivaloApp app(default_config());
        QVERIFY(!child<QLabel>(login, "lbl_logo"));
        QVERIFY(!child<QLabel>(app, "lbl_logo"));
        QVERIFY(QApplication::windowIcon().isNull());
    }
    QVERIFY(QDir().rename(hidden, media));
    QVERIFY(_prompts->messages.isEmpty());
    BrivaloApp with_media(default_config());
    QVERIFY(child<QLabel>(with_media, "lbl_logo"));
    QVERIFY(!QApplication::windowIcon().isNull());
}

void AppTest::choosers() {
    BrivaloApp& app = *open_main_window();
    auto* golden = child<QLabel>(app, "lbl_golden");
    auto* target = child<QLabel>(app, "lbl_target");

    click(app, "btn_golden"); // cancelled
    click(app, "btn_target");
    QCOMPARE(_prompts->chooser_calls,
             (QStringList{u"file:Select Golden Log File|All Files (*)"_s,
                          u"folder:Select Target Equipment Log Folder"_s}));
    QCOMPARE(golden->text(), u"No file loaded"_s);
    QCOMPARE(target->text(), u"No folder selected"_s);

    choose_inputs(app, SAME);
    QCOMPARE(golden->text(), u"Loaded in memory: golden.any"_s);
    QCOMPARE(golden->toolTip(), QDir::toNativeSeparators(_work->filePath(u"golden.any"_s)));
    QVERIFY(golden->styleSheet().contains(qstr(QIRO_DEEP_BLUE)));
    const QString folder = QDir::toNativeSeparators(_work->filePath(u"target"_s));
    QCOMPARE(target->text(), u"Folder: "_s + folder);
    QCOMPARE(target->toolTip(), folder);
    // Each chooser opens where the last choice was; at first in the working directory.
    QCOMPARE(_prompts->start_dirs, (QStringList{QString(), QString(), QString(), QString()}));
    click(app, "btn_golden");
    click(app, "btn_target");
    QCOMPARE(_prompts->start_dirs.mid(4),
             (QStringList{_work->path(), _work->filePath(u"target"_s)}));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(golden->size(), golden->sizeHint()); // the label grows with its text
    brivalo::test::save_screenshot(app, "main-window-chosen");

    click(app, "btn_golden"); // cancelled again: the golden log stays
    QCOMPARE(golden->text(), u"Loaded in memory: golden.any"_s);

    _prompts->next_files = {_work->filePath(u"vanished.log"_s)};
    click(app, "btn_golden");
    QCOMPARE(golden->text(), u"No file loaded"_s);
    QVERIFY(golden->styleSheet().contains(qstr(TEXT_DIM)));
    QVERIFY(_prompts->last_text().startsWith(u"Failed to read file:\n"_s));
    QVERIFY(_prompts->last_text().size() > u"Failed to read file:\n"_s.size());

#ifndef Q_OS_WIN // Windows has no FIFOs in the file system
    // A FIFO would block the window until a writer came; it is refused at once.
    const QString fifo = _work->filePath(u"fifo"_s);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    _prompts->next_files = {fifo};
    click(app, "btn_golden");
    QCOMPARE(_prompts->last_text(), u"Failed to read file:\nNot a regular file"_s);
    QCOMPARE(golden->text(), u"No file loaded"_s);
#endif

    _prompts->messages.clear();
    QVERIFY(save(app)); // the earlier golden log was dropped
    QCOMPARE(_prompts->last_text(), u"Please upload a Golden Log first."_s);
    QVERIFY(golden->toolTip().isEmpty());

    // Long names and paths are shortened in the middle; the tooltip has them whole.
    const QString deep = _work->filePath(u"a-rather-long-folder-name/"_s.repeated(8) + u"logs"_s);
    QDir().mkpath(deep);
    const QString long_name = u"golden-"_s + u"x"_s.repeated(120) + u".log"_s;
    write_bytes(QDir(deep).filePath(long_name), GOLDEN);
    _prompts->next_files = {QDir(deep).filePath(long_name)};
    _prompts->next_folders = {deep};
    click(app, "btn_golden");
    click(app, "btn_target");
    for (QLabel* label : {golden, target}) {
        QVERIFY2(label->text().contains(u'\u2026'), qPrintable(label->text()));
        QVERIFY(label->sizeHint().width() <= 420);
    }
    QVERIFY(golden->text().startsWith(u"Loaded in memory: golden-"_s));
    QVERIFY(golden->text().endsWith(u".log"_s));
    QCOMPARE(golden->toolTip(), QDir::toNativeSeparators(QDir(deep).filePath(long_name)));
    QVERIFY(target->text().endsWith(u"logs"_s));
    QCOMPARE(target->toolTip(), QDir::toNativeSeparators(deep));
    brivalo::test::save_screenshot(app, "main-window-long-paths");
}

// Ctrl+, opens Settings, as the gear's tooltip says; not while a build runs (see
// save_builds_the_runner).
void AppTest::settings_shortcut() {
    BrivaloApp& app = *open_main_window();
    app.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&app));
    QCOMPARE(child<QPushButton>(app, "btn_gear")->toolTip(), u"Settings (Ctrl+,)"_s);
    bool opened = false;
    when_shown<SettingsDialog>([&opened](SettingsDialog& settings) {
        opened = true;
        QTest::keyClick(&settings, Qt::Key_Escape);
    });
    QTest::keyClick(app.windowHandle(), Qt::Key_Comma, Qt::ControlModifier);
    QTRY_VERIFY(opened);
}

// Each failing stage of Save shows its message, changes the status line only for missing
// tools, and leaves what earlier stages wrote: the configuration file, the old result file and
// runner. Every test opens the window on an old result file and runner, sets up its stage,
// and calls save_stops.
BrivaloApp& AppTest::open_with_old_results() {
    BrivaloApp& window = *open_main_window();
    write_bytes(result_path(), "False");
    write_bytes(runner_path(), "old runner");
    return window;
}

void AppTest::save_stops(BrivaloApp& window, const SaveStop& expected) {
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
void AppTest::save_needs_a_golden_log_first() {
    BrivaloApp& window = open_with_old_results();
    qputenv("PATH", QFile::encodeName(_work->filePath(u"empty-bin"_s)));
    save_stops(window, {.kind = MessageKind::Warning,
                        .message = u"Please upload a Golden Log first."_s,
                        .config_written = false});
}

void AppTest::save_needs_a_target_folder() {
    BrivaloApp& window = open_with_old_results();
    choose_golden(window);
    use_packager();
    save_stops(window, {.kind = MessageKind::Warning,
                        .message = u"Please select a valid target folder."_s,
                        .config_written = false});
}

void AppTest::save_needs_the_target_folder_to_exist() {
    BrivaloApp& window = open_with_old_results();
    choose_inputs(window, SAME);
    QDir(_work->filePath(u"target"_s)).removeRecursively();
    use_packager();
    save_stops(window, {.kind = MessageKind::Warning,
                        .message = u"Please select a valid target folder."_s,
                        .config_written = false});
}

void AppTest::save_needs_the_packaging_tools() {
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
QString AppTest::use_hanging_python() {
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
qint64 AppTest::hanging_python_pid() {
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
void AppTest::save_ends_a_probe_that_hangs() {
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
void AppTest::the_window_answers_while_the_tools_are_checked() {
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
void AppTest::closing_while_the_tools_are_checked_ends_them() {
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

void AppTest::save_reports_a_config_write_error() {
    BrivaloApp& window = open_with_old_results();
    choose_inputs(window, SAME);
    use_packager();
    QDir().mkpath(config_path() + u"/busy"_s);
    save_stops(window, {.kind = MessageKind::Error,
                        .message = u"Failed to save config:\n"_s,
                        .config_written = false});
}

void AppTest::save_reports_an_empty_target_folder() {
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
void AppTest::save_reports_an_unreadable_target_log() {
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

void AppTest::save_reports_a_result_write_error() {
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
void AppTest::not_enough_memory_to_read_a_log() {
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

void AppTest::save_builds_the_runner() {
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
void AppTest::save_reads_a_log_named_in_latin1() {
    BRIVALO_LINUX_ONLY("file names there are bytes, on Windows they are UTF-16");
    BrivaloApp& app = *open_main_window();
    choose_golden(app);
    QDir().mkpath(_work->filePath(u"target"_s));
    const QByteArray name = QFile::encodeName(_work->filePath(u"target"_s)) + "/Messung_\xE4.log";
    QFile file;
    QVERIFY(file.open(std::fopen(name.constData(), "w"), QIODevice::WriteOnly,
                      QFileDevice::AutoCloseHandle));
    file.write(SAME);
    file.close();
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
void AppTest::save_beyond_max_path() {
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

void AppTest::save_reports_a_failed_build() {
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

// "Show Details..." opens the list of differences over the report and leaves the report open:
// the count first, one unwrapped row a difference with its positions, and the whole list saved
// as a text file.
void AppTest::show_details_lists_the_differences() {
    const QByteArray golden = "{@BLOCK|A|\n{@LIM1|a}}\n{@BLOCK|G|\n";
    const QByteArray target = "{@BLOCK|A|\r\n{@LIM1|b}}\r\n{@BLOCK|T|\r\n";
    const LogRecords gold = extract_records_from_utf8(golden);
    const LogRecords other = extract_records_from_utf8(target);
    const DifferenceList list{find_differences(gold, other), {u"golden.log"_s, u"/logs/run.log"_s}};
    const auto box = make_message_box(nullptr, MessageKind::Information, u"Brivalo"_s,
                                      u"Comparison result : False"_s, list);
    box->show();
    auto* details = box->findChild<QPushButton*>(u"btn_details"_s);
    QVERIFY(details);
    QCOMPARE(details->text(), u"Show Details..."_s);

    const QString saved = _work->filePath(u"list.txt"_s);
    _prompts->next_save_files = {saved};
    bool seen = false;
    brivalo::test::when_shown<DifferencesDialog>([&](DifferencesDialog& dialog) {
        seen = true;
        QCOMPARE(child<QLabel>(dialog, "lbl_count")->text(), u"3 differences"_s);
        auto* rows = child<QListView>(dialog, "lst_differences");
        QCOMPARE(rows->model()->rowCount(), 3);
        QCOMPARE(rows->model()->index(2, 0).data().toString(),
                 u"Limit differs for block A: golden {@LIM1|a}} (golden.log:2), target "
                 u"{@LIM1|b}} (/logs/run.log:2)"_s);
        QCOMPARE(rows->wordWrap(), false);
        // Wide enough for its widest row.
        QVERIFY(rows->viewport()->width() >= rows->fontMetrics().horizontalAdvance(
                                                 rows->model()->index(2, 0).data().toString()));
        click(dialog, "btn_save_list");
        click(dialog, "btn_close");
    });
    details->click();
    QVERIFY(seen);
    QVERIFY(box->isVisible()); // the report stays open, and Escape still closes it
    QTest::keyClick(box.get(), Qt::Key_Escape);
    QVERIFY(!box->isVisible());
    QCOMPARE(read_bytes(saved),
             QByteArray("Block only in the golden log: G (golden.log:3)\n"
                        "Block only in the target log: T (/logs/run.log:3)\n"
                        "Limit differs for block A: golden {@LIM1|a}} "
                        "(golden.log:2), target {@LIM1|b}} (/logs/run.log:2)\n"));
    QVERIFY(_prompts->chooser_calls.last().startsWith(u"save:Save List|"_s));
}

// Copy in the list of differences takes every selected row as shown, in list order, one a
// line, from Ctrl+C and from the list's context menu; read back from the clipboard.
void AppTest::differences_copy_the_selected_rows() {
    QByteArray golden, target;
    for (int i = 0; i < 200; ++i) {
        const QByteArray block = "{@BLOCK|STEP_" + QByteArray::number(i) + "|\n{@LIM1|";
        golden += block + "a}}\n";
        target += block + (i == 5 ? "b \xc2\xb5" "A \xe2\x80\x94 \xf0\x9f\x94\xa5}}\n" : "b}}\n");
    }
    const LogRecords gold = extract_records_from_utf8(golden);
    const LogRecords other = extract_records_from_utf8(target);
    DifferencesDialog dialog(nullptr,
                             {find_differences(gold, other), {u"golden.log"_s, u"/logs/run.log"_s}});
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* rows = child<QListView>(dialog, "lst_differences");
    QCOMPARE(rows->model()->rowCount(), 200);
    const auto shown = [rows](std::initializer_list<int> numbers) {
        QStringList lines;
        for (const int row : numbers)
            lines.append(rows->model()->index(row, 0).data().toString());
        return lines.join(u'\n');
    };
    const auto click_row = [rows](int row, Qt::KeyboardModifiers keys) {
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, keys,
                          rows->visualRect(rows->model()->index(row, 0)).center());
    };
    const auto copied = [rows] {
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(rows, Qt::Key_C, Qt::ControlModifier);
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data && data->hasText() ? data->text() : u"(no text)"_s;
    };

    click_row(3, Qt::NoModifier);
    QCOMPARE(copied(), shown({3}));
    QTest::keyClick(rows, Qt::Key_A, Qt::ControlModifier);
    QStringList all;
    for (int row = 0; row < 200; ++row)
        all.append(shown({row}));
    QCOMPARE(copied(), all.join(u'\n'));
    // Picked out of order, with a range and a row taken out of it: list order.
    click_row(7, Qt::NoModifier);
    click_row(2, Qt::ControlModifier);
    click_row(5, Qt::ControlModifier | Qt::ShiftModifier);
    click_row(4, Qt::ControlModifier);
    QCOMPARE(copied(), shown({2, 3, 5, 7}));
    brivalo::test::save_screenshot(dialog, "differences-selected");
    // Ranges that overlap or lie within others, as a selection may hold them: each row once.
    const auto* model = dynamic_cast<const DifferenceListModel*>(rows->model());
    QVERIFY(model);
    QItemSelection nested;
    for (const auto& [top, bottom] : {std::pair{0, 10}, std::pair{2, 5}, std::pair{7, 8},
                                      std::pair{9, 12}, std::pair{198, 199}})
        nested.append(QItemSelectionRange(model->index(top, 0), model->index(bottom, 0)));
    QCOMPARE(QString::fromUtf8(model->selected_text(nested)),
             QStringList(all.mid(0, 13) + all.mid(198)).join(u'\n'));

    // The context menu, as a right click opens it.
    QGuiApplication::clipboard()->clear();
    bool offered = false;
    when_shown<QMenu>([&offered](QMenu& menu) {
        offered = menu.actions().size() == 1 && menu.actions()[0]->text() == u"Copy"_s;
        QTest::keyClick(&menu, Qt::Key_Down);
        QTest::keyClick(&menu, Qt::Key_Return);
    });
    const QPoint at = rows->visualRect(rows->model()->index(3, 0)).center();
    QContextMenuEvent right_click(QContextMenuEvent::Mouse, at, rows->viewport()->mapToGlobal(at));
    QApplication::sendEvent(rows->viewport(), &right_click);
    QVERIFY(offered);
    QCOMPARE(QGuiApplication::clipboard()->text(), shown({2, 3, 5, 7}));
}

// What a person copies from a message box's text: the whole text selected with the mouse in
// its label, then Ctrl+C there.
QString copy_selected_by_mouse(QMessageBox& box) {
    auto* label = box.findChild<QLabel*>(u"qt_msgbox_label"_s);
    QGuiApplication::clipboard()->clear();
    const QRect area = label->contentsRect();
    QTest::mousePress(label, Qt::LeftButton, {}, area.topLeft() + QPoint(1, 1));
    QTest::mouseMove(label, area.center());
    QTest::mouseMove(label, area.bottomRight());
    QTest::mouseRelease(label, Qt::LeftButton, {}, area.bottomRight());
    QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
    return QGuiApplication::clipboard()->text();
}

// The report's padded labels line up in any font, their colons at one place; the rows and the
// lines after them copy, and reach a screen reader, exactly as given; other texts stay plain.
void AppTest::report_labels_line_up() {
    const QString report =
        u"Comparison result : False\nResult file       : C:\\Brivalo-1\\Quenmark.file"
        u"\n\nRunner build FAILED:\n\n<exit 1> & more"_s;
    const auto box = make_message_box(nullptr, MessageKind::Warning, u"Brivalo"_s, report);
    QCOMPARE(box->textFormat(), Qt::RichText);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    auto* label = box->findChild<QLabel*>(u"qt_msgbox_label"_s);
    QTextDocument doc;
    doc.setDefaultFont(label->font());
    doc.setHtml(box->text());
    QCOMPARE(doc.toPlainText(), report);
    QList<qreal> colons;
    for (QTextBlock block = doc.begin(); colons.size() < 2; block = block.next()) {
        doc.size();
        colons.append(block.layout()->lineAt(0).cursorToX(int(block.text().indexOf(u':'))));
    }
    QVERIFY2(std::abs(colons[0] - colons[1]) < 1,
             qPrintable(u"%1 %2"_s.arg(colons[0]).arg(colons[1])));
    QCOMPARE(copy_selected_by_mouse(*box), report);
    QTest::keyClick(box.get(), Qt::Key_C, Qt::ControlModifier); // the box's own copy
    QCOMPARE(QGuiApplication::clipboard()->text(), report);
    QCOMPARE(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), report);

    const auto plain = make_message_box(nullptr, MessageKind::Error, u"Brivalo"_s,
                                        u"Failed to read file:\nNo such file or directory"_s);
    QCOMPARE(plain->text(), u"Failed to read file:\nNo such file or directory"_s);
    QVERIFY(plain->textFormat() != Qt::RichText);
}

void AppTest::save_reports_an_unexpected_build_error() {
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
void AppTest::closing_during_a_build_stops_it() {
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

void AppTest::settings_save_rewrites_the_config() {
    BrivaloApp& app = *open_main_window();
    QVERIFY(!QFile::exists(config_path()));
    when_shown<SettingsDialog>([](SettingsDialog& settings) {
        QCOMPARE(settings.windowTitle(), u"Settings"_s);
        brivalo::test::save_screenshot(settings, "settings");
        QTest::keyClick(&settings, Qt::Key_Return);
    });
    click(app, "btn_gear");
    QCOMPARE(load_config(), default_config());
    QVERIFY(QFile::exists(config_path()));
}

void AppTest::settings_password_change_data() {
    QTest::addColumn<QString>("ending"); // how the settings dialog is left
    QTest::addColumn<bool>("applied");
    QTest::newRow("save applies it") << u"save"_s << true;
    QTest::newRow("cancel drops it") << u"cancel"_s << false;
    QTest::newRow("escape drops it") << u"escape"_s << false;
    QTest::newRow("close control applies it, not the name") << u"close"_s << true;
}

void AppTest::settings_password_change() {
    QFETCH(QString, ending);
    QFETCH(bool, applied);
    const QString old_hash = qstr(DEFAULT_PASSWORD_HASH);
    BrivaloApp& app = *open_main_window();
    when_shown<SettingsDialog>([this, ending](SettingsDialog& settings) {
        child<QLineEdit>(settings, "name_var")->setText(u"Renamed"_s);
        when_shown<ChangePasswordDialog>([](ChangePasswordDialog& change) {
            child<QLineEdit>(change, "entry_cur")->setText(QStringLiteral(BRIVALO_TEST_PASSWORD));
            child<QLineEdit>(change, "entry_new")->setText(u"n3w-pass"_s);
            child<QLineEdit>(change, "entry_cnf")->setText(u"n3w-pass"_s);
            click(change, "btn_ok");
        });
        click(settings, "btn_change_password");
        QCOMPARE(_prompts->last_text(), u"Password updated."_s);
        if (ending == u"save"_s)
            click(settings, "btn_save");
        else if (ending == u"cancel"_s)
            click(settings, "btn_cancel");
        else if (ending == u"escape"_s)
            QTest::keyClick(&settings, Qt::Key_Escape);
        else
            settings.close();
    });
    click(app, "btn_gear");
    QVERIFY(!brivalo::test::visible_window<SettingsDialog>());

    const QString expected_hash = applied ? sha256_hex(u"n3w-pass"_s) : old_hash;
    QCOMPARE(text_member(app.config(), "password_hash"), expected_hash);
    QCOMPARE(QFile::exists(config_path()), applied || ending == u"save"_s);
    // What the next start reads.
    QCOMPARE(text_member(load_config(), "password_hash"), expected_hash);
    const bool renamed = ending == u"save"_s;
    QCOMPARE(child<QLabel>(app, "lbl_greeting")->text(),
             renamed ? u"Welcome, Renamed"_s : u"Welcome, Engineer"_s);
}

void AppTest::settings_two_changes_need_the_new_password() {
    BrivaloApp& app = *open_main_window();
    const auto change = [this](const QString& current, const QString& fresh) {
        when_shown<ChangePasswordDialog>([current, fresh](ChangePasswordDialog& dialog) {
            child<QLineEdit>(dialog, "entry_cur")->setText(current);
            child<QLineEdit>(dialog, "entry_new")->setText(fresh);
            child<QLineEdit>(dialog, "entry_cnf")->setText(fresh);
            click(dialog, "btn_ok");
            if (dialog.isVisible()) // refused: leave it
                click(dialog, "btn_cancel");
        });
    };
    when_shown<SettingsDialog>([&](SettingsDialog& settings) {
        change(QStringLiteral(BRIVALO_TEST_PASSWORD), u"first-1"_s);
        click(settings, "btn_change_password");
        change(QStringLiteral(BRIVALO_TEST_PASSWORD), u"second-2"_s);
        click(settings, "btn_change_password");
        QCOMPARE(_prompts->last_text(), u"Current password is incorrect."_s);
        change(u"first-1"_s, u"second-2"_s);
        click(settings, "btn_change_password");
        QCOMPARE(_prompts->last_text(), u"Password updated."_s);
        click(settings, "btn_save");
    });
    click(app, "btn_gear");
    QCOMPARE(text_member(load_config(), "password_hash"), sha256_hex(u"second-2"_s));
}

void AppTest::settings_save_error_keeps_values() {
    BrivaloApp& app = *open_main_window();
    QDir().mkpath(config_path() + u"/busy"_s);
    when_shown<SettingsDialog>([](SettingsDialog& settings) {
        child<QLineEdit>(settings, "name_var")->setText(u"Kept"_s);
        click(settings, "btn_save");
    });
    click(app, "btn_gear");
    QVERIFY(_prompts->last_text().startsWith(u"Failed to save config:\n"_s));
    QCOMPARE(text_member(app.config(), "engineer_name"), u"Kept"_s);
    QCOMPARE(child<QLabel>(app, "lbl_greeting")->text(), u"Welcome, Kept"_s);
}

namespace {

// The visible tooltip, or nullptr.
QLabel* shown_tooltip() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("QTipLabel") && widget->isVisible())
            return qobject_cast<QLabel*>(widget);
    return nullptr;
}

// Rests the mouse on `widget` until its tooltip shows; nullptr when none does.
QLabel* hover(QWidget& window, QWidget* widget) {
    QTest::mouseMove(window.windowHandle(), widget->mapTo(&window, widget->rect().center()));
    return QTest::qWaitFor([] { return shown_tooltip() != nullptr; }, 5000) ? shown_tooltip()
                                                                            : nullptr;
}

void tab_to(QWidget& window, QWidget* target) {
    for (int i = 0; i < 8 && window.focusWidget() != target; ++i)
        QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
    QCOMPARE(window.focusWidget(), target);
}

qint64 recorded_pid(const QString& path) {
    return read_bytes(path).toLongLong();
}

// Runs the current test function and row again in a child process whose offscreen screen has
// `pixels` and whose display scaling is `scale`, which only a new process can have. Returns
// true in the test process, which has nothing more to do; false in the child, which goes on.
bool rerun_on_screen(QSize pixels, double scale) {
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
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromUtf8(QTest::currentTestFunction()) + u':' +
                 QString::fromUtf8(QTest::currentDataTag())});
    if (!child.waitForFinished(60'000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0)
        QTest::qFail(
            qPrintable(u"the child test failed:\n"_s + QString::fromLocal8Bit(child.readAll())),
            __FILE__, __LINE__);
    return true;
}

} // namespace

void AppTest::focus_returns_after_a_build_data() {
    QTest::addColumn<bool>("click");
    QTest::newRow("Space on Save") << false;
    QTest::newRow("a click on Save, the focus on a chooser") << true;
}

// However Save was started, the focus is on Save when the build ends, so Space saves again.
// (A click leaves the focus where it was.)
void AppTest::focus_returns_after_a_build() {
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

// The tooltips of the path labels and of the gear: the theme's blue on its entry background,
// read back from the tooltip's palette and from what it draws.
void AppTest::tooltips_are_legible() {
    BrivaloApp& app = *open_main_window();
    choose_inputs(app, SAME);
    app.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&app));
    const QColor blue(qstr(QIRO_DEEP_BLUE)), ice(qstr(ICE_WHITE));
    for (const char* name : {"lbl_golden", "lbl_target", "btn_gear"}) {
        auto* widget = child<QWidget>(app, name);
        QLabel* tip = hover(app, widget);
        QVERIFY(tip);
        QCOMPARE(tip->text(), widget->toolTip());
        QCOMPARE(tip->palette().color(tip->foregroundRole()), blue);
        QCOMPARE(tip->palette().color(tip->backgroundRole()), ice);
        const QImage image = tip->grab().toImage();
        QCOMPARE(image.pixelColor(image.width() / 2, 2), ice); // inside the 1-pixel edge
        int dark = 0; // text pixels, which stand out from the background
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                QVERIFY2(c.lightness() > 20, qPrintable(c.name())); // nothing near black
                dark += c.lightness() < 160 && c.blue() >= c.red();
            }
        QVERIFY2(dark > 20, qPrintable(QString::number(dark)));
        if (qstrcmp(name, "lbl_target") == 0) {
            QPixmap shot = app.grab();
            QPainter painter(&shot);
            painter.drawPixmap(tip->mapToGlobal(QPoint()) - app.mapToGlobal(QPoint()), tip->grab());
            painter.end();
            brivalo::test::save_image(shot, "main-window-tooltip");
        }
        QToolTip::hideText();
        QTRY_VERIFY(!shown_tooltip());
        QTest::mouseMove(app.windowHandle(), QPoint(2, app.height() - 2));
    }
}

void AppTest::long_name_is_shortened() {
    const QString name = u"Maximilian Alexander Featherstonehaugh-Wolfeschlegel III"_s;
    ConfigRecord config = default_config();
    set_text_member(config, "engineer_name", name);
    BrivaloApp& app = *open_main_window(config);
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    auto* greeting = child<QLabel>(app, "lbl_greeting");
    QVERIFY2(greeting->text().contains(u'\u2026'), qPrintable(greeting->text()));
    QVERIFY(greeting->text().startsWith(u"Welcome, Maximilian"_s));
    QVERIFY(greeting->text().endsWith(u"III"_s));
    QVERIFY(greeting->sizeHint().width() <= 420);
    QVERIFY(greeting->geometry().left() >= 0 && greeting->geometry().right() < app.width());
    QCOMPARE(greeting->toolTip(), name);
    brivalo::test::save_screenshot(app, "main-window-long-name");

    when_shown<SettingsDialog>([](SettingsDialog& settings) {
        child<QLineEdit>(settings, "name_var")->setText(u"Ana"_s);
        click(settings, "btn_save");
    });
    click(app, "btn_gear");
    QCOMPARE(greeting->text(), u"Welcome, Ana"_s);
    QVERIFY(greeting->toolTip().isEmpty());
}

void AppTest::window_fits_the_screen_data() {
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<double>("scale");
    QTest::newRow("125 % on 1366x768") << QSize(1366, 768) << 1.25;
    QTest::newRow("150 % on 1280x900") << QSize(1280, 900) << 1.5;
    QTest::newRow("150 % on 1366x768") << QSize(1366, 768) << 1.5;
}

// Where the screen's available area cannot hold the window with its frame, the window takes
// the height there is: the stretch above the footer gives way, every control keeps its place
// and size and stays inside the window.
void AppTest::window_fits_the_screen() {
    QFETCH(QSize, pixels);
    QFETCH(double, scale);
    if (rerun_on_screen(pixels, scale))
        return;
    BrivaloApp& app = *open_main_window();
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    QCoreApplication::sendPostedEvents();
    const QRect area = app.screen()->availableGeometry();
    QCOMPARE(area.size(), (QSizeF(pixels) / scale).toSize());
    QVERIFY2(area.contains(app.frameGeometry()),
             qPrintable(u"%1 outside %2"_s.arg(QDebug::toString(app.frameGeometry()),
                                               QDebug::toString(area))));
    const QMargins frame = app.windowHandle()->frameMargins();
    const int room = area.height() - frame.top() - frame.bottom();
    QCOMPARE(app.height(), std::min(600, room));
    QCOMPARE(app.width(), 460);

    const char* const stack[] = {"lbl_logo",   "lbl_greeting", "btn_golden", "lbl_golden",
                                 "btn_target", "lbl_target",   "btn_save",   "lbl_status"};
    QList<QRect> fitted;
    for (const char* name : stack) {
        auto* widget = child<QWidget>(app, name);
        QVERIFY2(app.rect().contains(widget->geometry()), name);
        QVERIFY2(widget->height() >= widget->minimumSizeHint().height(), name);
        fitted.append(widget->geometry());
    }
    auto* footer = child<QLabel>(app, "lbl_footer");
    QCOMPARE(footer->geometry().bottom() + 1 + 12, app.height());
    QVERIFY(footer->geometry().top() > fitted.last().bottom());
    if (scale == 1.25)
        brivalo::test::save_screenshot(app, "main-window-125");
    else if (app.height() < 600)
        brivalo::test::save_screenshot(app, "main-window-150-short");

    app.setFixedSize(460, 600); // the full size: everything above the stretch stays put
    app.layout()->activate();
    for (qsizetype i = 0; i < fitted.size(); ++i)
        QCOMPARE(child<QWidget>(app, stack[i])->geometry(), fitted[i]);
}

void AppTest::report_with_details_fits_the_screen_data() {
    window_fits_the_screen_data();
}

// The longest report, a failed build, fits a small screen, and so does the list behind its
// "Show Details..." with many long differences: it scrolls instead of growing, and shows
// whole rows.
void AppTest::report_with_details_fits_the_screen() {
    QFETCH(QSize, pixels);
    QFETCH(double, scale);
    if (rerun_on_screen(pixels, scale))
        return;
    QStringList output;
    for (int i = 26; i <= 40; ++i)
        output.append(u"output line %1"_s.arg(i));
    QByteArray golden, target;
    for (int i = 0; i < 500; ++i) {
        const QByteArray block = "{@BLOCK|" + ("BLOCK_" + QByteArray::number(i) + '_').repeated(8);
        golden += block + "|\n{@LIM1|1|2}}\n";
        target += block + "|\n{@LIM1|1|3}}\n";
    }
    const auto gold = std::make_shared<const LogRecords>(extract_records_from_utf8(golden));
    const auto other = std::make_shared<const LogRecords>(extract_records_from_utf8(target));
    const DifferenceList list{
        find_differences(*gold, *other), {u"golden.log"_s, result_path()}, {gold, other}};
    const auto box = make_message_box(
        nullptr, MessageKind::Warning, u"Brivalo"_s,
        u"Comparison result : False\nResult file       : %1\n\nRunner build FAILED:\n\n"
        u"PyInstaller failed (exit 1).\n\n%2"_s.arg(result_path(), output.join(u'\n')),
        list);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    const QRect area = box->screen()->availableGeometry();
    const auto on_screen = [&area](const QWidget& window) {
        return u"%1 outside %2"_s.arg(QDebug::toString(window.frameGeometry()),
                                      QDebug::toString(area));
    };
    QTRY_VERIFY2(area.contains(box->frameGeometry()), qPrintable(on_screen(*box)));
    bool seen = false;
    brivalo::test::when_shown<DifferencesDialog>([&](DifferencesDialog& dialog) {
        seen = true;
        QTRY_VERIFY2(area.contains(dialog.frameGeometry()), qPrintable(on_screen(dialog)));
        auto* rows = child<QListView>(dialog, "lst_differences");
        QVERIFY(rows->viewport()->height() >= 3 * rows->fontMetrics().lineSpacing());
        const int row = rows->visualRect(rows->model()->index(0, 0)).height();
        QCOMPARE(rows->viewport()->height() % row, 0); // whole rows, none cut
        dialog.close();
    });
    box->findChild<QPushButton*>(u"btn_details"_s)->click();
    QVERIFY(seen);
}

void AppTest::return_activates_the_focused_button_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("effect"); // the chooser opened or the message shown
    for (const auto& [key, key_name] :
         {std::pair{int(Qt::Key_Return), "Return"}, std::pair{int(Qt::Key_Enter), "Enter"}}) {
        QTest::addRow("%s on golden", key_name)
            << u"btn_golden"_s << key << u"file:Select Golden Log File|All Files (*)"_s;
        QTest::addRow("%s on target", key_name)
            << u"btn_target"_s << key << u"folder:Select Target Equipment Log Folder"_s;
        QTest::addRow("%s on save", key_name)
            << u"btn_save"_s << key << u"Please upload a Golden Log first."_s;
    }
}

void AppTest::return_activates_the_focused_button() {
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(QString, effect);
    BrivaloApp& app = *open_main_window();
    app.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&app));
    tab_to(app, app.findChild<QPushButton*>(button));
    QTest::keyClick(app.windowHandle(), Qt::Key(key),
                    key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(_prompts->chooser_calls.value(0, _prompts->last_text()), effect);
}

// The title-bar close during a build ends the packager and the child it started.
void AppTest::closing_during_a_build_ends_the_packagers_children() {
    const QString child_record = _work->filePath(u"child.pid"_s);
    use_packager({"FAKE_PYI_SLEEP=60"});
    qputenv("FAKE_PYI_CHILD", QFile::encodeName(child_record));
    BrivaloApp& app = *open_main_window();
    choose_inputs(app, SAME);
    QVERIFY(save(app));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(_work->filePath(u"record.json"_s)), 10000);
    const qint64 packager = brivalo::test::recorded_call(_work->filePath(u"record.json"_s)).pid;
    const qint64 helper = recorded_pid(child_record);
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

// Message boxes and choosers in Montserrat; no hyphenated word broken across lines, in message
// A's "re-launch" as in a folder's path, at 100, 125 and 150 %; the text shown, selected
// and copied, and read by a screen reader is the text given, character for character.
void AppTest::message_boxes_in_the_theme_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("scale");
    const std::pair<const char*, QString> texts[] = {
        {"message A",
         u"Python is not installed on this machine (or not on PATH).\n\nPlease install Python from "
         u"https://www.python.org/downloads/\nMake sure to check \"Add Python to PATH\" during "
         u"installation, then re-launch this application."_s},
        {"a path", u"No log file found in:\n/home/test-engineer/line-7/equipment-logs/station-b-2/"
                   u"nightly-runs/test-bench-a/archive-2026-12-17"_s}};
    for (const auto& [name, text] : texts)
        for (const double scale : {1.0, 1.25, 1.5})
            QTest::addRow("%s, %d %%", name, int(scale * 100)) << text << scale;
}

void AppTest::message_boxes_in_the_theme() {
    QFETCH(QString, text);
    QFETCH(double, scale);
    if (rerun_on_screen(QSize(1366, 768), scale))
        return;
    const auto box = make_message_box(nullptr, MessageKind::Error, u"Brivalo"_s, text);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    auto* label = box->findChild<QLabel*>(u"qt_msgbox_label"_s);
    QVERIFY(label);
    QCOMPARE(QFontInfo(label->font()).family(), u"Montserrat"_s);
    if (qstrcmp(QTest::currentDataTag(), "message A, 100 %") == 0)
        brivalo::test::save_screenshot(*box, "message-box");
    QCOMPARE(label->text(), text);
    QCOMPARE(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), text);
    // The lines as the label lays them out at the width it is shown with, once it has painted.
    box->grab();
    const QTextDocument& doc = *label->findChild<QTextDocument*>();
    QCOMPARE(doc.textWidth(), qreal(label->contentsRect().width()));
    int lines = 0;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        lines += layout->lineCount();
        for (int i = 0; i + 1 < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const QString shown = block.text().mid(line.textStart(), line.textLength());
            QVERIFY2(!QRegularExpression(u"\\w-$"_s).match(shown).hasMatch(),
                     qPrintable(u"a line ends in %1"_s.arg(shown)));
        }
    }
    QVERIFY(lines > text.count(u'\n') + 1); // it does wrap
    QCOMPARE(copy_selected_by_mouse(*box), text);
    QTest::keyClick(box.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), text);

    QFileDialog chooser;
    QCOMPARE(QFontInfo(chooser.font()).family(), u"Montserrat"_s);
}

void AppTest::message_icons_are_drawn_for_the_screen_data() {
    QTest::addColumn<double>("scale");
    QTest::newRow("100 %") << 1.0;
    QTest::newRow("150 %") << 1.5;
    QTest::newRow("200 %") << 2.0;
}

// The icon beside a message has as many pixels as the screen shows it with, never a bitmap
// enlarged; screen readers name it by its kind.
void AppTest::message_icons_are_drawn_for_the_screen() {
    QFETCH(double, scale);
    if (rerun_on_screen(QSize(1366, 768), scale))
        return;
    for (const auto& [kind, name] :
         {std::pair{MessageKind::Information, "Information"},
          std::pair{MessageKind::Warning, "Warning"}, std::pair{MessageKind::Error, "Error"}}) {
        const auto box =
            make_message_box(nullptr, kind, u"Brivalo"_s, u"Please upload a Golden Log first."_s);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        QCOMPARE(box->devicePixelRatioF(), scale);
        auto* icon = box->findChild<QLabel*>(u"qt_msgboxex_icon_label"_s);
        QVERIFY(icon);
        const QPixmap pixmap = icon->pixmap();
        QCOMPARE(pixmap.deviceIndependentSize().toSize(), QSize(32, 32));
        QCOMPARE(pixmap.size(), QSize(32, 32) * scale);
        QCOMPARE(icon->accessibleName(), QString::fromLatin1(name));
        if (scale == 1.5 && kind == MessageKind::Warning)
            brivalo::test::save_screenshot(*box, "message-box-150");
    }
}

namespace {

// Every control a screen reader names, in the order it reads them: "role: name", and for an
// entry the label it is labelled by.
QStringList named_controls(QAccessibleInterface* iface) {
    static const QMap<QAccessible::Role, QString> roles = {
        {QAccessible::Window, u"window"_s},        {QAccessible::Dialog, u"dialog"_s},
        {QAccessible::EditableText, u"entry"_s},   {QAccessible::PushButton, u"button"_s},
        {QAccessible::Graphic, u"image"_s},        {QAccessible::ProgressBar, u"progress"_s},
        {QAccessible::StatusBar, u"status line"_s}};
    QStringList controls;
    if (roles.contains(iface->role())) {
        QString control = roles.value(iface->role()) + u": "_s + iface->text(QAccessible::Name);
        for (const auto& [label, relation] : iface->relations(QAccessible::Label))
            control += u", labelled by "_s + label->text(QAccessible::Name);
        controls.append(control);
    }
    for (int i = 0; i < iface->childCount(); ++i)
        controls += named_controls(iface->child(i));
    return controls;
}

QList<std::pair<QAccessible::Role, QString>> name_changes;

void record_name_change(QAccessibleEvent* event) {
    if (event->type() == QAccessible::NameChanged && event->accessibleInterface())
        name_changes.append({event->accessibleInterface()->role(),
                             event->accessibleInterface()->text(QAccessible::Name)});
}

} // namespace

void AppTest::controls_have_accessible_names_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("controls");
    const QString building = u"Building "_s + qstr(RUNNER_EXE);
    QTest::newRow("login") << u"login"_s
                           << QStringList{u"dialog: Brivalo"_s, u"image: Brivalo logo"_s,
                                          u"entry: Password, labelled by Password:"_s,
                                          u"button: Login"_s, u"status line: "_s};
    QTest::newRow("main") << u"main"_s
                          << QStringList{u"window: Brivalo"_s,
                                         u"image: Brivalo logo"_s,
                                         u"button: 1. Upload Golden Log"_s,
                                         u"button: 2. Select Target Folder"_s,
                                         u"button: Save"_s,
                                         u"status line: "_s,
                                         u"button: Settings"_s};
    QTest::newRow("settings") << u"settings"_s
                              << QStringList{u"dialog: Settings"_s,
                                             u"entry: Engineer name, labelled by Engineer name:"_s,
                                             u"button: Change Password..."_s, u"button: Save"_s,
                                             u"button: Cancel"_s};
    QTest::newRow("change password")
        << u"change password"_s
        << QStringList{u"dialog: Change Password"_s,
                       u"entry: Current password, labelled by Current password:"_s,
                       u"entry: New password, labelled by New password:"_s,
                       u"entry: Confirm new, labelled by Confirm new:"_s,
                       u"button: OK"_s,
                       u"button: Cancel"_s};
    QTest::newRow("progress") << u"progress"_s
                              << QStringList{u"dialog: "_s + building, u"progress: "_s + building};
}

// What a screen reader finds in each window, through Qt's accessibility tree (the desktop
// test reads the same through AT-SPI): a name for every entry, button and image, the label of
// every entry, the status lines as such.
void AppTest::controls_have_accessible_names() {
    QFETCH(QString, window);
    BrivaloApp& app = *open_main_window();
    const QString hash = qstr(DEFAULT_PASSWORD_HASH);
    std::unique_ptr<QWidget> dialog;
    if (window == u"login"_s)
        dialog = std::make_unique<LoginDialog>(hash);
    else if (window == u"settings"_s)
        dialog = std::make_unique<SettingsDialog>(&app, u"Ana"_s, hash);
    else if (window == u"change password"_s)
        dialog = std::make_unique<ChangePasswordDialog>(&app, hash);
    else if (window == u"progress"_s)
        dialog = std::make_unique<BuildProgressDialog>(&app);
    QWidget& shown = dialog ? *dialog : app;
    shown.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown));
    QTEST(named_controls(QAccessible::queryAccessibleInterface(&shown)), "controls");
    if (window == u"progress"_s)
        QCOMPARE(QAccessible::queryAccessibleInterface(&shown)->text(QAccessible::Description),
                 QString()); // its label says it, once
}

// A reader hears each new text of the status lines: the login's after a wrong password, the
// main window's after a Save that found no packaging tools.
void AppTest::status_lines_are_announced() {
    name_changes.clear();
    // As when a reader connects: Qt reports changes only then.
    QPlatformAccessibility* platform =
        QGuiApplicationPrivate::platformIntegration()->accessibility();
    QAccessible::installUpdateHandler(record_name_change);
    platform->setActive(true);
    const auto restore = qScopeGuard([platform] {
        platform->setActive(false);
        QAccessible::installUpdateHandler(nullptr);
    });
    {
        LoginDialog login(qstr(DEFAULT_PASSWORD_HASH));
        login.show();
        login.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&login));
        brivalo::test::type_into(login, u"wrong"_s);
        QTest::keyClick(login.windowHandle(), Qt::Key_Return);
        QVERIFY(name_changes.contains(
            std::pair{QAccessible::StatusBar, u"Incorrect password. 4 attempt(s) remaining."_s}));
    }
    BrivaloApp& app = *open_main_window();
    choose_inputs(app, SAME);
    qputenv("PATH", QFile::encodeName(_work->filePath(u"empty-bin"_s)));
    QVERIFY(save(app));
    QVERIFY(name_changes.contains(
        std::pair{QAccessible::StatusBar, u"Save aborted - missing dependencies."_s}));
}

// Cancel and "Change Password..." have an edge in the theme's blue on the white window, which
// the focus ring replaces.
void AppTest::secondary_buttons_have_an_edge() {
    BrivaloApp& app = *open_main_window();
    SettingsDialog settings(&app, u"Ana"_s, qstr(DEFAULT_PASSWORD_HASH));
    settings.show();
    settings.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&settings));
    for (const char* name : {"btn_change_password", "btn_cancel"}) {
        auto* button = child<QPushButton>(settings, name);
        const auto at = [button](int x) {
            return button->grab().toImage().pixelColor(x, button->height() / 2);
        };
        QCOMPARE(at(0), QColor(qstr(QIRO_DEEP_BLUE)));
        QCOMPARE(at(1), QColor(qstr(ICE_WHITE)));
        tab_to(settings, button);
        QCOMPARE(at(0), QColor(qstr(CIRCUIT_TEAL)));
        QCOMPARE(at(1), QColor(qstr(CIRCUIT_TEAL)));
    }
}

void AppTest::unusable_config_is_reported_data() {
    QTest::addColumn<QByteArray>("stored"); // config.json before the start, or empty
    QTest::addColumn<bool>("reported");
    QTest::newRow("not JSON") << QByteArray("{\"password_hash\": ") << true;
    QTest::newRow("no digest") << QByteArray("{\"engineer_name\": \"Kai\"}") << true;
    QTest::newRow("no file") << QByteArray() << false;
    QTest::newRow("usable")
        << u"{\"password_hash\": \"%1\"}"_s.arg(qstr(DEFAULT_PASSWORD_HASH)).toUtf8() << false;
}

// After a login with an unusable config.json, the main window says once that it could not be
// read and that the default password applies, naming the file.
void AppTest::unusable_config_is_reported() {
    QFETCH(QByteArray, stored);
    QFETCH(bool, reported);
    if (!stored.isEmpty())
        write_bytes(config_path(), stored);
    QString status;
    when_shown<LoginDialog>([](LoginDialog& login) {
        brivalo::test::type_into(login, QStringLiteral(BRIVALO_TEST_PASSWORD));
        QTest::keyClick(login.windowHandle(), Qt::Key_Return);
    });
    when_shown<BrivaloApp>([&status](BrivaloApp& app) {
        status = child<QLabel>(app, "lbl_status")->text();
        brivalo::test::close_through_window_system(app);
    });
    QCOMPARE(run_configurator(), 0);
    QCOMPARE(status, reported ? u"The configuration file %1 could not be read: the default "
                                u"password applies until it is changed."_s.arg(
                                    QDir::toNativeSeparators(config_path()))
                              : QString());
    QVERIFY(_prompts->messages.isEmpty());
}

// A target folder whose name is not UTF-8: Save reads its log, and the runner finds it.
void AppTest::save_with_a_folder_named_in_latin1() {
    BRIVALO_LINUX_ONLY("file names there are bytes, on Windows they are UTF-16");
    BrivaloApp& app = *open_main_window();
    choose_golden(app);
    const std::filesystem::path folder = to_fs_path(_work->path()) / std::string("Messwerte_\xE4");
    std::filesystem::create_directory(folder);
    std::ofstream(folder / "equipment.log", std::ios::binary) << SAME.toStdString();
    // QTemporaryDir cannot remove what it cannot name.
    const auto remove = qScopeGuard([&folder] { std::filesystem::remove_all(folder); });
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

void AppTest::startup_data() {
    QTest::addColumn<QString>("stored");    // config.json before the start, or empty
    QTest::addColumn<QStringList>("typed"); // passwords; "escape" cancels
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("main_window");
    QTest::addColumn<QString>("stored_after");
    const QString stored = u"{\n  \"password_hash\": \"%1\",\n  \"engineer_name\": \"Kai\",\n"
                           u"  \"site\": \"B7\"\n}"_s.arg(sha256_hex(u"line-7"_s));
    QString reset = stored;
    reset.replace(sha256_hex(u"line-7"_s), qstr(DEFAULT_PASSWORD_HASH));
    QTest::newRow("fresh install, default password")
        << QString() << QStringList{QStringLiteral(BRIVALO_TEST_PASSWORD)} << 0 << true
        << QString();
    QTest::newRow("normal login writes nothing")
        << stored << QStringList{u"line-7"_s} << 0 << true << stored;
    QTest::newRow("cancelled login") << stored << QStringList{u"escape"_s} << 0 << false << stored;
    QTest::newRow("recovery resets the digest")
        << stored << QStringList{u"a"_s,
                                 u"b"_s,
                                 u"c"_s,
                                 u"d"_s,
                                 u"e"_s,
                                 u"recover"_s,
                                 QStringLiteral(BRIVALO_TEST_PASSWORD)}
        << 0 << true << reset;
    // No password matches a digest that is not text; recovery replaces only the digest.
    QString not_text = stored;
    not_text.replace(u'"' + sha256_hex(u"line-7"_s) + u'"', u"[\n    1e400\n  ]"_s);
    QString not_text_reset = not_text;
    not_text_reset.replace(u"[\n    1e400\n  ]"_s, u'"' + qstr(DEFAULT_PASSWORD_HASH) + u'"');
    QTest::newRow("digest not text, recovery")
        << not_text << QStringList{QStringLiteral(BRIVALO_TEST_PASSWORD),
                                   u"c"_s,
                                   u"line-7"_s,
                                   u"d"_s,
                                   u"e"_s,
                                   u"recover"_s,
                                   QStringLiteral(BRIVALO_TEST_PASSWORD)}
        << 0 << true << not_text_reset;
    QTest::newRow("configuration folder cannot be created")
        << u"blocked"_s << QStringList{} << 1 << false << QString();
}

void AppTest::startup() {
    QFETCH(QString, stored);
    QFETCH(QStringList, typed);
    QFETCH(QString, stored_after);
    if (stored == u"blocked"_s) {
        write_bytes(_work->filePath(u"appdata"_s), "a file, not a folder");
    } else if (!stored.isEmpty()) {
        write_bytes(config_path(), stored.toUtf8());
    }
    bool saw_main_window = false;
    when_shown<LoginDialog>(
        [typed](LoginDialog& login) {
            QVERIFY(!brivalo::test::visible_window<BrivaloApp>());
            login.activateWindow();
            for (const QString& step : typed) {
                if (step == u"escape"_s) {
                    QTest::keyClick(&login, Qt::Key_Escape);
                } else if (step == u"recover"_s) {
                    QTest::keyClick(&login, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
                } else {
                    QTest::keyClicks(login.focusWidget(), step);
                    QTest::keyClick(&login, Qt::Key_Return);
                }
            }
        },
        3000);
    when_shown<BrivaloApp>(
        [&saw_main_window](BrivaloApp& app) {
            saw_main_window = true;
            QVERIFY(!brivalo::test::visible_window<LoginDialog>());
            brivalo::test::close_through_window_system(app);
        },
        3000);

    QTEST(run_configurator(), "status");
    QTest::qWait(50); // lets a poller that found nothing give up
    QTEST(saw_main_window, "main_window");
    if (stored == u"blocked"_s) {
        const QString lead = u"Cannot open the configuration folder:\n"_s +
                             QDir::toNativeSeparators(_work->filePath(u"appdata/Brivalo"_s)) +
                             u'\n';
        QVERIFY2(_prompts->last_text().startsWith(lead), qPrintable(_prompts->last_text()));
        QVERIFY(_prompts->last_text().size() > lead.size()); // the system's description
        return;
    }
    QCOMPARE(QString::fromUtf8(read_bytes(config_path())), stored_after);
}

QTEST_MAIN(AppTest)
#include "app_test.moc"
