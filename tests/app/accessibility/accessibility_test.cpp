// What a screen reader finds in each window, and hears of the status lines.

#include "access/change_password_dialog.h"
#include "access/login_dialog.h"
#include "app/brivalo_app.h"
#include "app/build_progress_dialog.h"
#include "app/settings_dialog.h"
#include "config/default_password.h"
#include "support/app_fixture.h"

#include <QAccessible>
#include <QMap>
#include <QScopeGuard>
#include <QtTest>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace brivalo;
using namespace brivalo::test;

namespace {

// Every control a screen reader names, in the order it reads them: "role: name", and for an
// entry the label it is labelled by.
QStringList named_controls(QAccessibleInterface* iface) {
    // The roles a reader announces. Any other role, such as a plain label, gets no line of its
    // own, but the walk still descends into its children.
    static const QMap<QAccessible::Role, QString> roles = {
        {QAccessible::Window, u"window"_s},        {QAccessible::Dialog, u"dialog"_s},
        {QAccessible::EditableText, u"entry"_s},   {QAccessible::PushButton, u"button"_s},
        {QAccessible::Graphic, u"image"_s},        {QAccessible::ProgressBar, u"progress"_s},
        {QAccessible::StatusBar, u"status line"_s}};
    QStringList controls;
    // A plain label shows up only through the entry it labels, as the "labelled by" part.
    if (roles.contains(iface->role())) {
        // An empty name still yields a line. A status line with no text yet gives "status line: ",
        // which the data rows expect.
        QString control = roles.value(iface->role()) + u": "_s + iface->text(QAccessible::Name);
        // Each label relation adds its own suffix, so an entry with two labels would carry both.
        for (const auto& [label, relation] : iface->relations(QAccessible::Label))
            control += u", labelled by "_s + label->text(QAccessible::Name);
        controls.append(control);
    }
    // The walk is depth-first, a control before its children, and children in index order. The
    // expected lists follow this order, not where controls sit on screen.
    for (int i = 0; i < iface->childCount(); ++i)
        controls += named_controls(iface->child(i));
    return controls;
}

// This lives at namespace scope because the update handler is a plain function pointer with no
// context to carry a list.
QList<std::pair<QAccessible::Role, QString>> name_changes;

// It keeps only NameChanged events that have an interface, and records the role and the name as it
// is at the moment of the event.
void record_name_change(QAccessibleEvent* event) {
    if (event->type() == QAccessible::NameChanged && event->accessibleInterface())
        name_changes.append({event->accessibleInterface()->role(),
                             event->accessibleInterface()->text(QAccessible::Name)});
}

} // namespace

class AppAccessibilityTest : public AppFixture {
    Q_OBJECT

private slots:
    void controls_have_accessible_names_data();
    void controls_have_accessible_names();
    void status_lines_are_announced();
};

void AppAccessibilityTest::controls_have_accessible_names_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("controls");
    // The same text is expected as the progress dialog's name and as its bar's name.
    const QString building = u"Building "_s + qstr(RUNNER_EXE);
    QTest::newRow("login") << u"login"_s
                           << QStringList{u"dialog: Brivalo"_s, u"image: Brivalo logo"_s,
                                          u"entry: Password, labelled by Password:"_s,
                                          u"button: Login"_s, u"status line: "_s};
    // The gear button comes last, after the status line, because the tree lists it last among the
    // window's children.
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
void AppAccessibilityTest::controls_have_accessible_names() {
    QFETCH(QString, window);
    BrivaloApp& app = *open_main_window();
    const QString hash = qstr(DEFAULT_PASSWORD_HASH);
    // This stays null for the "main" row, and then the main window itself is inspected.
    std::unique_ptr<QWidget> dialog;
    // Each dialog gets the default password's digest. Settings also gets "Ana" as the engineer
    // name and the main window as its parent.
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
    // QTEST compares the walk's result with the "controls" column of the current row.
    QTEST(named_controls(QAccessible::queryAccessibleInterface(&shown)), "controls");
    if (window == u"progress"_s)
        QCOMPARE(QAccessible::queryAccessibleInterface(&shown)->text(QAccessible::Description),
                 QString()); // its label says it, once
}

// A reader hears each new text of the status lines: the login's after a wrong password, the
// main window's after a Save that found no packaging tools.
void AppAccessibilityTest::status_lines_are_announced() {
    // The list is global, so it is cleared to let only this test's events count.
    name_changes.clear();
    // As when a reader connects: Qt reports changes only then.
    QPlatformAccessibility* platform =
        QGuiApplicationPrivate::platformIntegration()->accessibility();
    QAccessible::installUpdateHandler(record_name_change);
    platform->setActive(true);
    // The guard deactivates the platform and removes the handler on every exit, including the
    // early return of a failed QVERIFY. This keeps later tests from recording or being reported
    // to.
    const auto restore = qScopeGuard([platform] {
        platform->setActive(false);
        QAccessible::installUpdateHandler(nullptr);
    });
    {
        // The login dialog is scoped so that it is destroyed before the main window opens.
        LoginDialog login(qstr(DEFAULT_PASSWORD_HASH));
        login.show();
        login.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&login));
        brivalo::test::type_into(login, u"wrong"_s);
        // Return submits "wrong". The expected text, 4 attempts remaining, is what a fresh dialog
        // shows after its first failed try.
        QTest::keyClick(login.windowHandle(), Qt::Key_Return);
        // The check uses contains rather than equality, because other name changes may be recorded
        // around this one.
        QVERIFY(name_changes.contains(
            std::pair{QAccessible::StatusBar, u"Incorrect password. 4 attempt(s) remaining."_s}));
    }
    BrivaloApp& app = *open_main_window();
    choose_inputs(app, SAME);
    // With PATH holding only empty-bin, the tool probes find nothing and Save stops at the
    // missing-dependencies stage. That stage is the one that sets the status line.
    qputenv("PATH", QFile::encodeName(_work->filePath(u"empty-bin"_s)));
    // save waits until the probes have answered, so by then the status text has been set and its
    // name change recorded.
    QVERIFY(save(app));
    QVERIFY(name_changes.contains(
        std::pair{QAccessible::StatusBar, u"Save aborted - missing dependencies."_s}));
}

QTEST_MAIN(AppAccessibilityTest)
#include "accessibility_test.moc"
