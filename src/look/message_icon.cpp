#include "look/message_icon.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace brivalo {

namespace {

const QColor SHADOW(0x99, 0x99, 0x99);

// Each icon in a box of MESSAGE_ICON_SIZE units: its outline, which also casts the shadow, and
// the mark on it.
void draw_critical(QPainter& p) {
    QPainterPath disc;
    disc.addEllipse(QPointF(15, 15), 14.5, 14.5);
    p.fillPath(disc.translated(1.5, 1.5), SHADOW);
    p.fillPath(disc, QColor(0xff, 0x00, 0x00));
    p.setPen(QPen(Qt::white, 3.6, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(9.5, 9.5), QPointF(20.5, 20.5));
    p.drawLine(QPointF(20.5, 9.5), QPointF(9.5, 20.5));
}

void draw_warning(QPainter& p) {
    QPainterPath triangle;
    triangle.moveTo(14.5, 1);
    triangle.lineTo(28.5, 29);
    triangle.lineTo(0.5, 29);
    triangle.closeSubpath();
    p.fillPath(triangle.translated(2, 2), SHADOW);
    p.setPen(QPen(Qt::black, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(0xff, 0xff, 0x00));
    p.drawPath(triangle);
    QPainterPath mark;
    mark.moveTo(12.3, 10);
    mark.lineTo(16.7, 10);
    mark.lineTo(15.5, 20.5);
    mark.lineTo(13.5, 20.5);
    mark.closeSubpath();
    mark.addEllipse(QPointF(14.5, 24.4), 2.1, 2.1);
    p.fillPath(mark, Qt::black);
}

void draw_information(QPainter& p) {
    QPainterPath bubble;
    bubble.addEllipse(QPointF(14.5, 12.5), 14, 12);
    QPainterPath tail;
    tail.moveTo(13, 22);
    tail.lineTo(21, 21);
    tail.lineTo(17.5, 30.5);
    tail.closeSubpath();
    bubble = bubble.united(tail);
    p.fillPath(bubble.translated(1.5, 1.5), SHADOW);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawPath(bubble);
    QPainterPath letter;
    letter.addEllipse(QPointF(14.5, 5.8), 2.3, 2.3);
    letter.addRect(QRectF(11.5, 9.5, 5, 1.6));
    letter.addRect(QRectF(12.5, 9.5, 4, 10));
    letter.addRect(QRectF(10.5, 18, 8, 1.6));
    letter.setFillRule(Qt::WindingFill);
    p.fillPath(letter, QColor(0x00, 0x00, 0xff));
}

} // namespace

QPixmap message_icon(MessageKind kind, qreal device_pixel_ratio) {
    const qreal ratio = std::max<qreal>(1.0, device_pixel_ratio);
    const int pixels = int(std::ceil(MESSAGE_ICON_SIZE * ratio));
    QPixmap icon(pixels, pixels);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(qreal(pixels) / MESSAGE_ICON_SIZE, qreal(pixels) / MESSAGE_ICON_SIZE);
    switch (kind) {
    case MessageKind::Information:
        draw_information(painter);
        break;
    case MessageKind::Warning:
        draw_warning(painter);
        break;
    case MessageKind::Error:
        draw_critical(painter);
        break;
    }
    painter.end();
    icon.setDevicePixelRatio(qreal(pixels) / MESSAGE_ICON_SIZE);
    return icon;
}

} // namespace brivalo
