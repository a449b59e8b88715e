// Draws Brivalo's logo (media/QIRO_Logo.png) and window icon (media/QIRO.ico).
// Build and run:  cmake --build build --target brivalo_make_media
//                 QT_QPA_PLATFORM=offscreen build/bin/brivalo_make_media media

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor DEEP_BLUE(0x00, 0x40, 0x60);
const QColor TEAL(0x00, 0x9A, 0xB5);

// A rounded square with a check mark run through a trace, the product's mark.
void draw_mark(QPainter& p, const QRectF& r) {
    p.setPen(Qt::NoPen);
    p.setBrush(DEEP_BLUE);
    p.drawRoundedRect(r, r.width() * 0.18, r.width() * 0.18);
    QPen trace(TEAL, r.width() * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(trace);
    QPainterPath check;
    check.moveTo(r.left() + r.width() * 0.22, r.top() + r.height() * 0.52);
    check.lineTo(r.left() + r.width() * 0.42, r.top() + r.height() * 0.72);
    check.lineTo(r.left() + r.width() * 0.78, r.top() + r.height() * 0.30);
    p.setBrush(Qt::NoBrush);
    p.drawPath(check);
    p.setBrush(TEAL);
    p.setPen(Qt::NoPen);
    const qreal dot = r.width() * 0.09;
    p.drawEllipse(QPointF(r.left() + r.width() * 0.78, r.top() + r.height() * 0.30), dot, dot);
}

// The mark and the name. The windows show the tagline as their footer: in a logo shrunk to
// 120 or 170 pixels it would be too small to read.
QImage logo() {
    QImage image(1200, 400, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw_mark(p, QRectF(40, 60, 280, 280));
    QFont font(QStringLiteral("DejaVu Sans"), 10, QFont::Bold);
    font.setPixelSize(190);
    p.setFont(font);
    p.setPen(DEEP_BLUE);
    p.drawText(QRectF(360, 60, 840, 280), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Brivalo"));
    return image;
}

QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// An .ico file whose entries hold PNG images, as Windows reads them since Vista.
QByteArray icon() {
    const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
    QList<QByteArray> images;
    for (int size : sizes) {
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        draw_mark(p, QRectF(0, 0, size, size));
        p.end();
        images.append(png(image));
    }
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    s << quint16(0) << quint16(1) << quint16(images.size());
    quint32 offset = 6 + 16 * quint32(images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        const quint8 dim = sizes[i] >= 256 ? 0 : quint8(sizes[i]);
        s << dim << dim << quint8(0) << quint8(0) << quint16(1) << quint16(32)
          << quint32(images[i].size()) << offset;
        offset += quint32(images[i].size());
    }
    for (const QByteArray& image : images)
        s.writeRawData(image.constData(), int(image.size()));
    return out;
}

bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("media"));
    const bool ok = write(dir.filePath(QStringLiteral("QIRO_Logo.png")), png(logo())) &&
                    write(dir.filePath(QStringLiteral("QIRO.ico")), icon());
    return ok ? 0 : 1;
}
