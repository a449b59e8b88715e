// The login gate and the change-password dialog, driven with real key events offscreen.

#include "access/change_password_dialog.h"
#include "access/digest.h"
#include "access/login_dialog.h"
#include "look/theme.h"
#include "support/gui_driver.h"
#include "support/recording_prompts.h"
#include "support/screenshots.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace brivalo;
using namespace brivalo::test;

namespace {

const QString STORED = u"secret-1"_s;
const QString DEFAULT_PASSWORD = QStringLiteral(BRIVALO_TEST_PASSWORD);

// Plays one step on a shown window: "type:TEXT", "return", "escape", "recover" (Ctrl+Shift+R),
// "recover-lower" (Ctrl+Shift+r), "close" (the window's close control) or "wait:MS".
void play(QWidget& window, const QString& step) {
    if (step.startsWith(u"type:"_s)) {
        QTest::keyClicks(window.focusWidget(), step.mid(5));
    } else if (step == u"return"_s) {
        QTest::keyClick(&window, Qt::Key_Return);
    } else if (step == u"escape"_s) {
        QTest::keyClick(&window, Qt::Key_Escape);
    } else if (step == u"recover"_s) {
        QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    } else if (step == u"recover-lower"_s) {
        QTest::keyClick(&window, 'r', Qt::ControlModifier | Qt::ShiftModifier);
    } else if (step == u"close"_s) {
        window.close();
    } else if (step.startsWith(u"wait:"_s)) {
        QTest::qWait(step.mid(5).toInt());
    }
}

void show_active(QWidget& window) {
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

QStringList failures(int count) {
    QStringList steps;
    for (int i = 0; i < count; ++i)
        steps << u"type:wrong"_s << u"return"_s;
    return steps;
}

// Where the login window stands after the steps.
enum class Gate {
    Asking,        // open, the entry and Login take input
    Locked,        // open, the entry and Login disabled
    Granted,       // closed, access granted
    GrantedReset,  // closed, access granted and the stored digest reset to the default
    Refused,       // closed without access, the entry and Login still enabled
    RefusedLocked, // closed without access while they were disabled
};

struct GateState {
    bool open = false;
    bool granted = false;
    bool reset = false;
    bool input_enabled = false;
};

GateState state_of(Gate gate) {
    switch (gate) {
    case Gate::Asking:
        return {.open = true, .input_enabled = true};
    case Gate::Locked:
        return {.open = true};
    case Gate::Granted:
        return {.granted = true, .input_enabled = true};
    case Gate::GrantedReset:
        return {.granted = true, .reset = true, .input_enabled = true};
    case Gate::Refused:
        return {.input_enabled = true};
    case Gate::RefusedLocked:
        return {};
    }
    return {};
}

} // namespace

class AccessTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void login_data();
    void login();
    void login_window_layout();
    void login_keeps_the_focus_in_the_entry();
    void change_password_data();
    void change_password();
    void change_password_can_be_corrected();
    void change_password_keeps_the_focus_in_the_entries();
};

void AccessTest::initTestCase() {
    apply_theme(*qApp);
}

void AccessTest::login_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<Gate>("gate");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("color");

    const QString hash = sha256_hex(STORED);
    const QString hint = qstr(RECOVERY_SHORTCUT_HINT);
    const QString blue = qstr(QIRO_DEEP_BLUE), red = qstr(ERROR_RED);
    const QStringList locked = failures(5);
    QTest::newRow("right password") << hash << QStringList{u"type:"_s + STORED, u"return"_s}
                                    << Gate::Granted << QString() << red;
    QTest::newRow("right on the fifth try")
        << hash << failures(4) + QStringList{u"type:"_s + STORED, u"return"_s} << Gate::Granted
        << u"Incorrect password. 1 attempt(s) remaining."_s << red;
    QTest::newRow("first failure") << hash << failures(1) << Gate::Asking
                                   << u"Incorrect password. 4 attempt(s) remaining."_s << red;
    QTest::newRow("locked after five") << hash << locked << Gate::Locked << hint << blue;
    QTest::newRow("return while locked")
        << hash << locked + QStringList{u"return"_s} << Gate::Locked << hint << blue;
    QTest::newRow("shortcut before the lock")
        << hash << QStringList{u"recover"_s, u"type:"_s + DEFAULT_PASSWORD, u"return"_s}
        << Gate::Asking << u"Incorrect password. 4 attempt(s) remaining."_s << red;
    QTest::newRow("recovery mode")
        << hash << locked + QStringList{u"recover-lower"_s} << Gate::Asking
        << u"Recovery mode: enter the default password."_s << blue;
    QTest::newRow("recovery with the default password")
        << hash << locked + QStringList{u"recover"_s, u"type:"_s + DEFAULT_PASSWORD, u"return"_s}
        << Gate::GrantedReset << u"Recovery mode: enter the default password."_s << blue;
    QTest::newRow("recovery refuses the stored password")
        << hash << locked + QStringList{u"recover"_s, u"type:"_s + STORED, u"return"_s}
        << Gate::Locked << u"Recovery failed."_s << blue;
    QTest::newRow("failed recovery closes after 1.5 s")
        << hash << locked + QStringList{u"recover"_s,   u"type:x"_s, u"return"_s,
                                        u"wait:1000"_s, u"return"_s, u"wait:1200"_s}
        << Gate::RefusedLocked << u"Recovery failed."_s << blue;
    QTest::newRow("shortcut again in recovery keeps the entry")
        << hash << locked + QStringList{u"recover"_s, u"type:abc"_s, u"recover"_s} << Gate::Asking
        << u"Recovery mode: enter the default password."_s << blue;
    QTest::newRow("escape refuses") << hash << QStringList{u"type:"_s + STORED, u"escape"_s}
                                    << Gate::Refused << QString() << red;
    QTest::newRow("close control refuses")
        << hash << locked + QStringList{u"close"_s} << Gate::RefusedLocked << hint << blue;
    QTest::newRow("upper-case stored digest never matches")
        << hash.toUpper() << QStringList{u"type:"_s + STORED, u"return"_s} << Gate::Asking
        << u"Incorrect password. 4 attempt(s) remaining."_s << red;
}

void AccessTest::login() {
    QFETCH(QString, stored);
    QFETCH(QStringList, steps);
    QFETCH(Gate, gate);
    QFETCH(QString, color);
    LoginDialog dialog(stored);
    show_active(dialog);
    for (const QString& step : steps)
        play(dialog, step);
    const GateState expected = state_of(gate);
    QCOMPARE(dialog.isVisible(), expected.open);
    QCOMPARE(dialog.granted(), expected.granted);
    QCOMPARE(dialog.reset_to_default(), expected.reset);
    auto* status = child<QLabel>(dialog, "lbl_status");
    QTEST(status->text(), "status");
    QVERIFY2(status->styleSheet().contains(color), qPrintable(status->styleSheet()));
    QCOMPARE(child<QLineEdit>(dialog, "entry")->isEnabled(), expected.input_enabled);
    QCOMPARE(child<QPushButton>(dialog, "btn_login")->isEnabled(), expected.input_enabled);
}

void AccessTest::login_window_layout() {
    LoginDialog dialog(sha256_hex(STORED));
    show_active(dialog);
    QCOMPARE(dialog.size(), QSize(380, 420));
    QCOMPARE(dialog.windowTitle(), u"Brivalo"_s);
    auto* entry = child<QLineEdit>(dialog, "entry");
    QCOMPARE(dialog.focusWidget(), entry);
    QCOMPARE(entry->echoMode(), QLineEdit::Password);
    brivalo::test::save_screenshot(dialog, "login");
    play(dialog, u"type:wrong"_s);
    play(dialog, u"return"_s);
    brivalo::test::save_screenshot(dialog, "login-failed");
    for (const QString& step : failures(4))
        play(dialog, step);
    brivalo::test::save_screenshot(dialog, "login-locked");
}

// A click on Login leaves the focus in the entry, so what the engineer types next counts; a
// refusal after Tab and Space brings it back there.
void AccessTest::login_keeps_the_focus_in_the_entry() {
    LoginDialog dialog(sha256_hex(STORED));
    show_active(dialog);
    auto* entry = child<QLineEdit>(dialog, "entry");
    auto* login = child<QPushButton>(dialog, "btn_login");
    QTest::mouseClick(login, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), entry);
    QCOMPARE(child<QLabel>(dialog, "lbl_status")->text(),
             u"Incorrect password. 4 attempt(s) remaining."_s);

    brivalo::test::type_into(dialog, u"wrong"_s);
    QTest::keyClick(dialog.windowHandle(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), login);
    QTest::keyClick(dialog.windowHandle(), Qt::Key_Space);
    QCOMPARE(child<QLabel>(dialog, "lbl_status")->text(),
             u"Incorrect password. 3 attempt(s) remaining."_s);
    QCOMPARE(QApplication::focusWidget(), entry);

    brivalo::test::type_into(dialog, STORED);
    QTest::keyClick(dialog.windowHandle(), Qt::Key_Return);
    QVERIFY(dialog.granted());
}

void AccessTest::change_password_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("fresh");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("error"); // empty: accepted
    QTest::newRow("six characters") << STORED << u"abcdef"_s << u"abcdef"_s << QString();
    QTest::newRow("five characters")
        << STORED << u"abcde"_s << u"abcde"_s << u"New password must be at least 6 characters."_s;
    QTest::newRow("wrong current first")
        << u"nope"_s << u"abc"_s << u"xyz"_s << u"Current password is incorrect."_s;
    QTest::newRow("confirmation differs")
        << STORED << u"abcdef"_s << u"abcdeg"_s << u"New password and confirmation do not match."_s;
    QTest::newRow("six accented letters") << STORED << u"\u00e9\u00e8\u00ea\u00eb\u00e0\u00e2"_s
                                          << u"\u00e9\u00e8\u00ea\u00eb\u00e0\u00e2"_s << QString();
    QTest::newRow("three characters beyond the basic plane")
        << STORED << u"\U0001F600\U0001F601\U0001F602"_s << u"\U0001F600\U0001F601\U0001F602"_s
        << u"New password must be at least 6 characters."_s;
    QTest::newRow("spaces count and may equal the current")
        << STORED << STORED << STORED << QString();
}

void AccessTest::change_password() {
    QFETCH(QString, current);
    QFETCH(QString, fresh);
    QFETCH(QString, confirm);
    QFETCH(QString, error);
    RecordingPrompts prompts;
    ChangePasswordDialog dialog(nullptr, sha256_hex(STORED));
    show_active(dialog);
    QCOMPARE(dialog.focusWidget(), child<QLineEdit>(dialog, "entry_cur"));
    child<QLineEdit>(dialog, "entry_cur")->setText(current);
    child<QLineEdit>(dialog, "entry_new")->setText(fresh);
    child<QLineEdit>(dialog, "entry_cnf")->setText(confirm);
    QTest::keyClick(&dialog, Qt::Key_Return);
    if (error.isEmpty()) {
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.new_hash(), sha256_hex(fresh));
        QVERIFY(prompts.messages.isEmpty());
    } else {
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.new_hash(), std::nullopt);
        QCOMPARE(prompts.messages.size(), 1);
        QCOMPARE(prompts.messages[0].title, u"Brivalo"_s);
        QCOMPARE(prompts.messages[0].text, error);
        QCOMPARE(child<QLineEdit>(dialog, "entry_new")->text(), fresh); // kept as typed
    }
}

void AccessTest::change_password_can_be_corrected() {
    RecordingPrompts prompts;
    ChangePasswordDialog dialog(nullptr, sha256_hex(STORED));
    show_active(dialog);
    brivalo::test::save_screenshot(dialog, "change-password");
    child<QLineEdit>(dialog, "entry_cur")->setText(u"wrong"_s);
    QTest::mouseClick(child<QPushButton>(dialog, "btn_ok"), Qt::LeftButton);
    QVERIFY(dialog.isVisible());
    child<QLineEdit>(dialog, "entry_cur")->setText(STORED);
    child<QLineEdit>(dialog, "entry_new")->setText(u"better1"_s);
    child<QLineEdit>(dialog, "entry_cnf")->setText(u"better1"_s);
    QTest::mouseClick(child<QPushButton>(dialog, "btn_ok"), Qt::LeftButton);
    QCOMPARE(dialog.new_hash(), sha256_hex(u"better1"_s));

    ChangePasswordDialog cancelled(nullptr, sha256_hex(STORED));
    show_active(cancelled);
    QTest::keyClick(&cancelled, Qt::Key_Escape);
    QVERIFY(!cancelled.isVisible());
    QCOMPARE(cancelled.new_hash(), std::nullopt);
}

// A click on OK leaves the focus in the entries; after a refusal the entry at fault has it,
// its text selected, so typing replaces it.
void AccessTest::change_password_keeps_the_focus_in_the_entries() {
    ChangePasswordDialog dialog(nullptr, sha256_hex(STORED));
    show_active(dialog);
    auto* ok = child<QPushButton>(dialog, "btn_ok");
    const auto type = [&dialog](const QString& text) { brivalo::test::type_into(dialog, text); };
    type(u"wrong"_s);
    QString shown; // the first refusal in a real message box, closed with Return
    brivalo::test::when_shown<QMessageBox>([&shown](QMessageBox& box) {
        shown = box.text();
        QTest::keyClick(box.windowHandle(), Qt::Key_Return);
    });
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(shown, u"Current password is incorrect."_s);
    QCOMPARE(dialog.focusWidget(), child<QLineEdit>(dialog, "entry_cur"));
    show_active(dialog); // a window manager activates it again; offscreen needs telling

    RecordingPrompts prompts;

    type(STORED);
    QTest::keyClick(dialog.windowHandle(), Qt::Key_Tab);
    type(u"short"_s);
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(prompts.last_text(), u"New password must be at least 6 characters."_s);
    QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(dialog, "entry_new"));

    type(u"better1"_s);
    QTest::keyClick(dialog.windowHandle(), Qt::Key_Tab);
    type(u"better2"_s);
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(prompts.last_text(), u"New password and confirmation do not match."_s);
    QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(dialog, "entry_cnf"));

    type(u"better1"_s);
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(dialog.new_hash(), sha256_hex(u"better1"_s));
}

QTEST_MAIN(AccessTest)
#include "access_test.moc"
