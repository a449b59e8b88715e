// The list of differences behind a report's "Show Details...": what it shows, saving it as a
// text file, and copying the selected rows.

#include "core/log_scanner.h"
#include "core/verdict.h"
#include "look/difference_list_model.h"
#include "look/differences_dialog.h"
#include "look/prompts.h"
#include "look/theme.h"
#include "support/gui_driver.h"
#include "support/recording_prompts.h"
#include "support/screenshots.h"
#include "support/test_support.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace brivalo;
using namespace brivalo::test;

class LookDifferencesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void show_details_lists_the_differences();
    void differences_copy_the_selected_rows();

private:
    std::unique_ptr<brivalo::test::TemporaryDir> _work;
    std::unique_ptr<RecordingPrompts> _prompts;
};

void LookDifferencesTest::initTestCase() {
    apply_theme(*qApp);
}

void LookDifferencesTest::init() {
    _work = std::make_unique<brivalo::test::TemporaryDir>();
    _prompts = std::make_unique<RecordingPrompts>();
}

void LookDifferencesTest::cleanup() {
    _prompts.reset();
}

// "Show Details..." opens the list of differences over the report and leaves the report open:
// the count first, one unwrapped row a difference with its positions, and the whole list saved
// as a text file.
void LookDifferencesTest::show_details_lists_the_differences() {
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
void LookDifferencesTest::differences_copy_the_selected_rows() {
    QByteArray golden, target;
    for (int i = 0; i < 200; ++i) {
        const QByteArray block = "{@BLOCK|STEP_" + QByteArray::number(i) + "|\n{@LIM1|";
        golden += block + "a}}\n";
        target += block + (i == 5 ? "b \xc2\xb5"
                                    "A \xe2\x80\x94 \xf0\x9f\x94\xa5}}\n"
                                  : "b}}\n");
    }
    const LogRecords gold = extract_records_from_utf8(golden);
    const LogRecords other = extract_records_from_utf8(target);
    DifferencesDialog dialog(
        nullptr, {find_differences(gold, other), {u"golden.log"_s, u"/logs/run.log"_s}});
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

QTEST_MAIN(LookDifferencesTest)
#include "differences_test.moc"
