// The theme as the windows show it: focus rings, legible tooltips, and the edge of secondary
// buttons.

#include "app/brivalo_app.h"
#include "app/settings_dialog.h"
#include "config/default_password.h"
#include "support/app_fixture.h"
#include "support/screenshots.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolTip>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace brivalo;
using namespace brivalo::test;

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

} // namespace

class AppThemeTest : public AppFixture {
    Q_OBJECT

private slots:
    void focus_rings();
    void tooltips_are_legible();
    void secondary_buttons_have_an_edge();
};

// Tab moves a ring in a theme colour over the main window's buttons; the entries show it too.
void AppThemeTest::focus_rings() {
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

// The tooltips of the path labels and of the gear: the theme's blue on its entry background,
// read back from the tooltip's palette and from what it draws.
void AppThemeTest::tooltips_are_legible() {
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

// Cancel and "Change Password..." have an edge in the theme's blue on the white window, which
// the focus ring replaces.
void AppThemeTest::secondary_buttons_have_an_edge() {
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

QTEST_MAIN(AppThemeTest)
#include "theme_test.moc"
