#pragma once

#include "look/theme.h"

#include <QString>

class QLabel;
class QWidget;

namespace brivalo {

// The status line of the login and the main window: a label `width` pixels wide, centred and
// wrapped, named lbl_status, whose every new text screen readers hear (make_status_line).
QLabel* make_status_label(FontSpec face, const char* color, int width, QWidget* parent);

// Shows `text` in `color` on the status line and tells readers of it (announce_status).
void show_status(QLabel* label, const QString& text, const char* color);

} // namespace brivalo
