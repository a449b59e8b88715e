// Settings from the main window: Save rewrites the configuration, the password change and how
// leaving the dialog keeps or drops it, and a configuration that cannot be written.

#include "access/change_password_dialog.h"
#include "access/digest.h"
#include "app/brivalo_app.h"
#include "app/settings_dialog.h"
#include "config/config_store.h"
#include "config/default_password.h"
#include "support/app_fixture.h"
#include "support/screenshots.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace brivalo;
using namespace brivalo::test;

class AppSettingsTest : public AppFixture {
    Q_OBJECT

private slots:
    void settings_save_rewrites_the_config();
    void settings_password_change_data();
    void settings_password_change();
    void settings_two_changes_need_the_new_password();
    void settings_save_error_keeps_values();
};

// Return in the Settings dialog acts as Save. The configuration file, absent before, afterwards
// holds exactly what default_config gives.
void AppSettingsTest::settings_save_rewrites_the_config() {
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

// The applied column says whether the new password's digest replaces the default one. Each ending
// also decides the rename: only Save applies it, so the close control keeps the password change
// but leaves the greeting with the old name.
void AppSettingsTest::settings_password_change_data() {
    QTest::addColumn<QString>("ending"); // how the settings dialog is left
    QTest::addColumn<bool>("applied");
    QTest::newRow("save applies it") << u"save"_s << true;
    QTest::newRow("cancel drops it") << u"cancel"_s << false;
    QTest::newRow("escape drops it") << u"escape"_s << false;
    QTest::newRow("close control applies it, not the name") << u"close"_s << true;
}

void AppSettingsTest::settings_password_change() {
    QFETCH(QString, ending);
    QFETCH(bool, applied);
    // With no configuration file, the digest in use is the default one; the cancel and escape rows
    // expect it back.
    const QString old_hash = qstr(DEFAULT_PASSWORD_HASH);
    BrivaloApp& app = *open_main_window();
    // The handler for the password dialog is queued inside the Settings handler, before the click
    // that opens it, so it runs once that dialog shows.
    when_shown<SettingsDialog>([this, ending](SettingsDialog& settings) {
        child<QLineEdit>(settings, "name_var")->setText(u"Renamed"_s);
        when_shown<ChangePasswordDialog>([](ChangePasswordDialog& change) {
            child<QLineEdit>(change, "entry_cur")->setText(QStringLiteral(BRIVALO_TEST_PASSWORD));
            child<QLineEdit>(change, "entry_new")->setText(u"n3w-pass"_s);
            child<QLineEdit>(change, "entry_cnf")->setText(u"n3w-pass"_s);
            click(change, "btn_ok");
        });
        click(settings, "btn_change_password");
        // The confirmation arrives while Settings is still open, before any ending is chosen.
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
    // The file appears for Save, and for the close control because it applies the password. Cancel
    // and escape write nothing, and the fixture starts with no file, as the first test checks.
    QCOMPARE(QFile::exists(config_path()), applied || ending == u"save"_s);
    // What the next start reads.
    QCOMPARE(text_member(load_config(), "password_hash"), expected_hash);
    const bool renamed = ending == u"save"_s;
    QCOMPARE(child<QLabel>(app, "lbl_greeting")->text(),
             renamed ? u"Welcome, Renamed"_s : u"Welcome, Engineer"_s);
}

void AppSettingsTest::settings_two_changes_need_the_new_password() {
    BrivaloApp& app = *open_main_window();
    // Each call queues one handler for the next password dialog. A refused change leaves that
    // dialog visible after OK, so Cancel closes it and the following click on Settings is not
    // blocked.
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
        // The second change still gives the old password, but the first change already took effect
        // within the same Settings session, so it is refused.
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

void AppSettingsTest::settings_save_error_keeps_values() {
    BrivaloApp& app = *open_main_window();
    // A folder with something inside, standing at the configuration file's path, makes writing the
    // file fail.
    QDir().mkpath(config_path() + u"/busy"_s);
    when_shown<SettingsDialog>([](SettingsDialog& settings) {
        child<QLineEdit>(settings, "name_var")->setText(u"Kept"_s);
        click(settings, "btn_save");
    });
    click(app, "btn_gear");
    QVERIFY(_prompts->last_text().startsWith(u"Failed to save config:\n"_s));
    // After the failed write, the typed name is still in the window's configuration and greeting.
    QCOMPARE(text_member(app.config(), "engineer_name"), u"Kept"_s);
    QCOMPARE(child<QLabel>(app, "lbl_greeting")->text(), u"Welcome, Kept"_s);
}

QTEST_MAIN(AppSettingsTest)
#include "settings_test.moc"
