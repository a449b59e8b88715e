/*
 * Builds the status label in the theme's label look, then changes its text and colour, handing
 * each change to the accessibility helpers for screen readers.
 */
#include "look/status_line.h"

#include "look/accessibility.h"

#include <QLabel>

using namespace Qt::StringLiterals;

namespace brivalo {

QLabel* make_status_label(FontSpec face, const char* color, int width, QWidget* parent) {
    QLabel* label = make_label(QString(), face, color, parent);
    label->setObjectName(u"lbl_status"_s);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    // With a fixed width and word wrap, long text breaks into lines instead of widening the
    // window.
    label->setFixedWidth(width);
    make_status_line(label);
    return label;
}

void show_status(QLabel* label, const QString& text, const char* color) {
    label->setText(text);
    set_label_color(label, color);
    announce_status(label);
}

} // namespace brivalo
