// The main window and the longest report with its details on small screens at large display
// scaling: each fits the screen's available area and keeps its controls whole.

#include "app/brivalo_app.h"
#include "core/log_scanner.h"
#include "core/verdict.h"
#include "look/differences_dialog.h"
#include "look/prompts.h"
#include "support/app_fixture.h"
#include "support/rerun_on_screen.h"
#include "support/screenshots.h"

#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace brivalo;
using namespace brivalo::test;

class AppScreenFitTest : public AppFixture {
    Q_OBJECT

private slots:
    void window_fits_the_screen_data();
    void window_fits_the_screen();
    void report_with_details_fits_the_screen_data();
    void report_with_details_fits_the_screen();
};

void AppScreenFitTest::window_fits_the_screen_data() {
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<double>("scale");
    QTest::newRow("125 % on 1366x768") << QSize(1366, 768) << 1.25;
    QTest::newRow("150 % on 1280x900") << QSize(1280, 900) << 1.5;
    QTest::newRow("150 % on 1366x768") << QSize(1366, 768) << 1.5;
}

// Where the screen's available area cannot hold the window with its frame, the window takes
// the height there is: the stretch above the footer gives way, every control keeps its place
// and size and stays inside the window.
void AppScreenFitTest::window_fits_the_screen() {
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

void AppScreenFitTest::report_with_details_fits_the_screen_data() {
    window_fits_the_screen_data();
}

// The longest report, a failed build, fits a small screen, and so does the list behind its
// "Show Details..." with many long differences: it scrolls instead of growing, and shows
// whole rows.
void AppScreenFitTest::report_with_details_fits_the_screen() {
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

QTEST_MAIN(AppScreenFitTest)
#include "screen_fit_test.moc"
