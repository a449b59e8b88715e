// The theme's own drawing: the bundled fonts, and the progress bar in the theme's colours.

#include "core/qstr.h"
#include "look/indeterminate_bar.h"
#include "look/theme.h"

#include <QFontInfo>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace brivalo;

class LookThemeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void bundled_fonts();
    void progress_bar_look();
};

void LookThemeTest::initTestCase() {
    apply_theme(*qApp);
}

// Montserrat comes with the program, whatever the machine has installed.
void LookThemeTest::bundled_fonts() {
    for (const FontSpec face : {H1_FONT, H2_FONT, LBL_FONT, BTN_FONT, FOOTER_FONT}) {
        const QFontInfo info(font(face));
        QCOMPARE(info.family(), u"Montserrat"_s);
        QCOMPARE(info.bold(), face.bold);
        QCOMPARE(info.italic(), face.italic);
    }
}

// A flat teal block moving in a trough whose border has the trough's colour; nothing else.
void LookThemeTest::progress_bar_look() {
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

QTEST_MAIN(LookThemeTest)
#include "theme_test.moc"
