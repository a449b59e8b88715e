// The logo as the windows load it: its size in each box and at each display scaling, the
// fallback for other formats, and the Lanczos scaling that keeps its colours apart.

#include "look/logo.h"
#include "support/test_support.h"

#include <QPainter>
#include <QPixmap>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace brivalo;
using namespace brivalo::test;

namespace {

// A 32-bit RGBA image filled with one colour.
QImage solid(QSize size, QColor color) {
    QImage image(size, QImage::Format_RGBA8888);
    image.fill(color);
    return image;
}

} // namespace

class LookLogoTest : public QObject {
    Q_OBJECT

private slots:
    void init();

    void logo_sizes_data();
    void logo_sizes();
    void lanczos_keeps_colours_apart();

private:
    std::unique_ptr<brivalo::test::TemporaryDir> _work;
};

// init runs before each test function, so each gets a fresh directory.
void LookLogoTest::init() {
    _work = std::make_unique<brivalo::test::TemporaryDir>();
}

void LookLogoTest::logo_sizes_data() {
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("box");
    QTest::addColumn<qreal>("ratio"); // the display's device pixel ratio
    QTest::addColumn<QSize>("shown"); // device-independent pixels
    QTest::addColumn<QSize>("pixels");
    // Rows fit the image within a square box by its longer side, never enlarge it, and give it
    // ratio times as many pixels when the image has them.
    const QByteArray png("PNG");
    QTest::newRow("main window") << QSize(1000, 500) << png << 170 << 1.0 << QSize(170, 85)
                                 << QSize(170, 85);
    QTest::newRow("login window") << QSize(1000, 500) << png << 120 << 1.0 << QSize(120, 60)
                                  << QSize(120, 60);
    // 300 × 900 into 170 gives a width of 170 × 300 / 900 = 56.7, rounded to 57.
    QTest::newRow("tall") << QSize(300, 900) << png << 170 << 1.0 << QSize(57, 170)
                          << QSize(57, 170);
    QTest::newRow("smaller than the box")
        << QSize(100, 40) << png << 170 << 1.0 << QSize(100, 40) << QSize(100, 40);
    // 170 × 1.5 = 255 and 85 × 1.5 = 127.5, rounded to 128 pixels.
    QTest::newRow("150 %") << QSize(1000, 500) << png << 170 << 1.5 << QSize(170, 85)
                           << QSize(255, 128);
    QTest::newRow("200 %") << QSize(1000, 500) << png << 170 << 2.0 << QSize(170, 85)
                           << QSize(340, 170);
    // Twice 170 × 85 would be 340 × 170, but the image has only 300 × 150, and no more pixels are
    // made.
    QTest::newRow("200 %, no more pixels than the image has")
        << QSize(300, 150) << png << 170 << 2.0 << QSize(170, 85) << QSize(300, 150);
    QTest::newRow("200 %, smaller than the box")
        << QSize(100, 40) << png << 170 << 2.0 << QSize(100, 40) << QSize(100, 40);
    // A BMP saved under the .png name is expected at 200 × 100, not the 170 × 85 that the PNG rows
    // get.
    QTest::newRow("fallback subsamples") << QSize(1000, 500) << QByteArray("BMP") << 170 << 1.0
                                         << QSize(200, 100) << QSize(200, 100);
}

void LookLogoTest::logo_sizes() {
    QFETCH(QSize, image);
    QFETCH(QByteArray, format);
    QFETCH(int, box);
    QFETCH(qreal, ratio);
    // A file named like the logo that holds another format cannot be read as PNG.
    const QString path = _work->filePath(u"QIRO_Logo.png"_s);
    // Saves in the row's format whatever the file name says.
    QVERIFY(solid(image, Qt::darkCyan).save(path, format.constData()));
    const QPixmap logo = load_logo(path, box, ratio);
    // QTEST compares against the row's column of that name.
    QTEST(logo.deviceIndependentSize().toSize(), "shown");
    QTEST(logo.size(), "pixels");
    // A missing file and bytes that are no image both give a null pixmap.
    QVERIFY(load_logo(_work->filePath(u"missing.png"_s), box).isNull());
    write_bytes(_work->filePath(u"broken.png"_s), "not an image");
    QVERIFY(load_logo(_work->filePath(u"broken.png"_s), box).isNull());
}

// A flat colour stays flat, and transparent pixels lend no colour to their neighbours.
void LookLogoTest::lanczos_keeps_colours_apart() {
    // Scaling 300 × 200 to 90 × 60 must keep the exact colour at the centre and at the corner,
    // where the filter meets the edge.
    const QImage flat = lanczos_scale(solid({300, 200}, QColor(10, 120, 200)), {90, 60});
    QCOMPARE(flat.size(), QSize(90, 60));
    QCOMPARE(flat.pixelColor(45, 30), QColor(10, 120, 200));
    QCOMPARE(flat.pixelColor(0, 0), QColor(10, 120, 200));

    // The left half is fully transparent red and the right half opaque blue.
    QImage half = solid({200, 100}, QColor(0, 0, 255));
    QPainter painter(&half);
    // Source mode writes the transparent red as it is instead of blending it over the blue.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(0, 0, 100, 100, QColor(255, 0, 0, 0)); // transparent red
    painter.end();
    const QImage scaled = lanczos_scale(half, {50, 25});
    // x 25 to 49 is the scaled blue half, checked along its middle row.
    for (int x = 25; x < 50; ++x) {
        const QColor c = scaled.pixelColor(x, 12);
        // Pixels that are fully transparent are skipped, since their colour is never seen; any
        // other may take almost no red.
        if (c.alpha() > 0)
            QVERIFY2(c.red() <= 2, qPrintable(u"red %1 at %2"_s.arg(c.red()).arg(x)));
    }
}

QTEST_MAIN(LookLogoTest)
#include "logo_test.moc"
