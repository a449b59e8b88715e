// The main window: its layout and greeting, its windows without media, the choosers and what
// they show, and its keys.

#include "access/login_dialog.h"
#include "app/brivalo_app.h"
#include "app/settings_dialog.h"
#include "config/default_password.h"
#include "support/app_fixture.h"
#include "support/screenshots.h"

#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;
using namespace brivalo;
using namespace brivalo::test;

// Qt Test runs each private slot as one test, and a slot ending in _data supplies the rows for the
// slot of the same name without that suffix.
class AppMainWindowTest : public AppFixture {
    Q_OBJECT

private slots:
    void main_window_layout();
    void greeting_follows_the_name();
    void windows_without_media();
    void choosers();
    void settings_shortcut();
    void long_name_is_shortened();
    void return_activates_the_focused_button_data();
    void return_activates_the_focused_button();
};

void AppMainWindowTest::main_window_layout() {
    BrivaloApp& app = *open_main_window();
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    QCOMPARE(app.size(), QSize(460, 600));
    QCOMPARE(app.minimumSize(), app.maximumSize()); // not resizable
    auto* gear = child<QPushButton>(app, "btn_gear");
    QCOMPARE(gear->text(), u"\u2699"_s);
    // right() is the gear's last pixel column, so right() + 1 is the first column past it; 450 =
    // 460 - 10 puts a 10-pixel margin between the gear and the window's right edge.
    QCOMPARE(gear->geometry().right() + 1, 460 - 10);
    QCOMPARE(gear->geometry().top(), 6);
    QCOMPARE(gear->focusPolicy(), Qt::NoFocus);
    QCOMPARE(child<QLabel>(app, "lbl_golden")->text(), u"No file loaded"_s);
    QCOMPARE(child<QLabel>(app, "lbl_target")->text(), u"No folder selected"_s);
    QVERIFY(child<QLabel>(app, "lbl_logo")); // media/ lies beside the test
    // Top to bottom: logo, title, greeting, golden button and label, target button and
    // label, Save, status line.
    int last = -1;
    // last starts at -1, so the logo only needs y >= 0, and each later widget must sit strictly
    // lower than the one before it; two widgets on the same row fail, and QVERIFY2 names the
    // widget that broke the order.
    for (const char* name : {"lbl_logo", "lbl_greeting", "btn_golden", "lbl_golden", "btn_target",
                             "lbl_target", "btn_save", "lbl_status"}) {
        auto* widget = child<QWidget>(app, name);
        QVERIFY2(widget->y() > last, name);
        last = widget->y();
    }
    brivalo::test::save_screenshot(app, "main-window");
}

void AppMainWindowTest::greeting_follows_the_name() {
    ConfigRecord config = default_config();
    // A name of only spaces counts as no name, so the greeting falls back to "Engineer".
    set_text_member(config, "engineer_name", u"   "_s);
    BrivaloApp& app = *open_main_window(config);
    QCOMPARE(child<QLabel>(app, "lbl_greeting")->text(), u"Welcome, Engineer"_s);

    // The handler is registered before the gear is clicked, so it is in place when that click
    // shows the dialog.
    when_shown<SettingsDialog>([](SettingsDialog& settings) {
        child<QLineEdit>(settings, "name_var")->setText(u"  Mira Okafor "_s);
        click(settings, "btn_save");
    });
    click(app, "btn_gear");
    // The typed name had spaces at both ends; both the greeting and the stored config hold the
    // trimmed name.
    QCOMPARE(child<QLabel>(app, "lbl_greeting")->text(), u"Welcome, Mira Okafor"_s);
    QCOMPARE(text_member(load_config(), "engineer_name"), u"Mira Okafor"_s);
}

void AppMainWindowTest::windows_without_media() {
    const QString media = QDir(app_root()).filePath(u"media"_s);
    const QString hidden = media + u".hidden"_s;
    // Hiding media/ under another name makes the logo and icon files unreadable for the windows
    // built below.
    QVERIFY(QDir().rename(media, hidden));
    // The window icon belongs to the whole application and may already be set, so it is cleared
    // here; otherwise the isNull check below would see a leftover icon.
    QApplication::setWindowIcon(QIcon());
    {
        LoginDialog login(qstr(DEFAULT_PASSWORD_HASH));
        BrivaloApp app(default_config());
        QVERIFY(!child<QLabel>(login, "lbl_logo"));
        QVERIFY(!child<QLabel>(app, "lbl_logo"));
        QVERIFY(QApplication::windowIcon().isNull());
    }
    QVERIFY(QDir().rename(hidden, media));
    // A missing media/ folder produces no message; the windows simply show no logo.
    QVERIFY(_prompts->messages.isEmpty());
    BrivaloApp with_media(default_config());
    QVERIFY(child<QLabel>(with_media, "lbl_logo"));
    QVERIFY(!QApplication::windowIcon().isNull());
}

void AppMainWindowTest::choosers() {
    BrivaloApp& app = *open_main_window();
    auto* golden = child<QLabel>(app, "lbl_golden");
    auto* target = child<QLabel>(app, "lbl_target");

    click(app, "btn_golden"); // cancelled
    click(app, "btn_target");
    // Each chooser call is recorded as kind:title, with the file filter after '|'.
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
    // mid(4) skips those four. The golden chooser now opens in the folder of golden.any, and the
    // target chooser in the chosen target folder itself.
    QCOMPARE(_prompts->start_dirs.mid(4),
             (QStringList{_work->path(), _work->filePath(u"target"_s)}));
    // Posted layout events are delivered first, so the label's size reflects its new text before
    // it is compared with sizeHint.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(golden->size(), golden->sizeHint()); // the label grows with its text
    brivalo::test::save_screenshot(app, "main-window-chosen");

    click(app, "btn_golden"); // cancelled again: the golden log stays
    QCOMPARE(golden->text(), u"Loaded in memory: golden.any"_s);

    // vanished.log is never written, so the read fails. The earlier golden log is dropped rather
    // than kept, and the label goes back to the dim style.
    _prompts->next_files = {_work->filePath(u"vanished.log"_s)};
    click(app, "btn_golden");
    QCOMPARE(golden->text(), u"No file loaded"_s);
    QVERIFY(golden->styleSheet().contains(qstr(TEXT_DIM)));
    QVERIFY(_prompts->last_text().startsWith(u"Failed to read file:\n"_s));
    // Besides the prefix, the message must also carry a reason.
    QVERIFY(_prompts->last_text().size() > u"Failed to read file:\n"_s.size());

#ifndef Q_OS_WIN // Windows has no FIFOs in the file system
    // A FIFO would block the window until a writer came; it is refused at once.
    const QString fifo = _work->filePath(u"fifo"_s);
    // mkfifo returns 0 on success; 0600 lets only the owner read and write the FIFO.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    _prompts->next_files = {fifo};
    click(app, "btn_golden");
    QCOMPARE(_prompts->last_text(), u"Failed to read file:\nNot a regular file"_s);
    QCOMPARE(golden->text(), u"No file loaded"_s);
#endif

    // Messages are cleared so that last_text shows only what Save reports.
    _prompts->messages.clear();
    QVERIFY(save(app)); // the earlier golden log was dropped
    QCOMPARE(_prompts->last_text(), u"Please upload a Golden Log first."_s);
    QVERIFY(golden->toolTip().isEmpty());

    // Long names and paths are shortened in the middle; the tooltip has them whole.
    const QString deep = _work->filePath(u"a-rather-long-folder-name/"_s.repeated(8) + u"logs"_s);
    QDir().mkpath(deep);
    // 7 + 120 + 4 = 131 characters, far wider than the label allows.
    const QString long_name = u"golden-"_s + u"x"_s.repeated(120) + u".log"_s;
    write_bytes(QDir(deep).filePath(long_name), GOLDEN);
    _prompts->next_files = {QDir(deep).filePath(long_name)};
    _prompts->next_folders = {deep};
    click(app, "btn_golden");
    click(app, "btn_target");
    for (QLabel* label : {golden, target}) {
        QVERIFY2(label->text().contains(u'\u2026'), qPrintable(label->text()));
        // Shortened text stays within 420 pixels, so it fits inside the 460-pixel window.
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
void AppMainWindowTest::settings_shortcut() {
    BrivaloApp& app = *open_main_window();
    app.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&app));
    QCOMPARE(child<QPushButton>(app, "btn_gear")->toolTip(), u"Settings (Ctrl+,)"_s);
    // The handler sets opened and closes the dialog with Escape, so the test does not stay stuck
    // in the dialog.
    bool opened = false;
    when_shown<SettingsDialog>([&opened](SettingsDialog& settings) {
        opened = true;
        QTest::keyClick(&settings, Qt::Key_Escape);
    });
    QTest::keyClick(app.windowHandle(), Qt::Key_Comma, Qt::ControlModifier);
    // QTRY_VERIFY polls while events are processed, because the dialog may open only after the key
    // event has been handled.
    QTRY_VERIFY(opened);
}

void AppMainWindowTest::long_name_is_shortened() {
    const QString name = u"Maximilian Alexander Featherstonehaugh-Wolfeschlegel III"_s;
    ConfigRecord config = default_config();
    set_text_member(config, "engineer_name", name);
    BrivaloApp& app = *open_main_window(config);
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    auto* greeting = child<QLabel>(app, "lbl_greeting");
    // The name is shortened in the middle: its first word and its last word stay visible.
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
    // The tooltip is set only while the text is shortened; a short name clears it.
    QVERIFY(greeting->toolTip().isEmpty());
}

void AppMainWindowTest::return_activates_the_focused_button_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("effect"); // the chooser opened or the message shown
    // Two keys times three buttons give six rows, named like "Return on golden".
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

void AppMainWindowTest::return_activates_the_focused_button() {
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(QString, effect);
    BrivaloApp& app = *open_main_window();
    app.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&app));
    tab_to(app, app.findChild<QPushButton*>(button));
    // Enter comes from the numeric keypad and so carries KeypadModifier; Return is sent without a
    // modifier.
    QTest::keyClick(app.windowHandle(), Qt::Key(key),
                    key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    // If a chooser opened, its first recorded call is compared; otherwise value() falls back to
    // the last message text. This lets a single effect column cover both the choosers and Save.
    QCOMPARE(_prompts->chooser_calls.value(0, _prompts->last_text()), effect);
}

// QTEST_MAIN creates the application and runs every slot. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(AppMainWindowTest)
#include "main_window_test.moc"
