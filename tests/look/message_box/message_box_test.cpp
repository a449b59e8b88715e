// The message boxes in the theme: the report's labels lined up, the text shown, wrapped, copied
// and read exactly as given at each display scaling, and icons drawn for the screen.

#include "look/prompts.h"
#include "look/theme.h"
#include "support/rerun_on_screen.h"
#include "support/screenshots.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace brivalo;
using namespace brivalo::test;

namespace {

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

} // namespace

class LookMessageBoxTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void report_labels_line_up();
    void message_boxes_in_the_theme_data();
    void message_boxes_in_the_theme();
    void message_icons_are_drawn_for_the_screen_data();
    void message_icons_are_drawn_for_the_screen();
};

void LookMessageBoxTest::initTestCase() {
    apply_theme(*qApp);
}

// The report's padded labels line up in any font, their colons at one place; the rows and the
// lines after them copy, and reach a screen reader, exactly as given; other texts stay plain.
void LookMessageBoxTest::report_labels_line_up() {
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

// Message boxes and choosers in Montserrat; no hyphenated word broken across lines, in message
// A's "re-launch" as in a folder's path, at 100, 125 and 150 %; the text shown, selected
// and copied, and read by a screen reader is the text given, character for character.
void LookMessageBoxTest::message_boxes_in_the_theme_data() {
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

void LookMessageBoxTest::message_boxes_in_the_theme() {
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

void LookMessageBoxTest::message_icons_are_drawn_for_the_screen_data() {
    QTest::addColumn<double>("scale");
    QTest::newRow("100 %") << 1.0;
    QTest::newRow("150 %") << 1.5;
    QTest::newRow("200 %") << 2.0;
}

// The icon beside a message has as many pixels as the screen shows it with, never a bitmap
// enlarged; screen readers name it by its kind.
void LookMessageBoxTest::message_icons_are_drawn_for_the_screen() {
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

QTEST_MAIN(LookMessageBoxTest)
#include "message_box_test.moc"
