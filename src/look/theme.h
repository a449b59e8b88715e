#pragma once

#include "core/qstr.h"

// Brivalo's look: colours, fonts, texts, file names and the widget looks every window uses.

#include <QFont>
#include <QPixmap>
#include <QString>

#include <functional>

class QApplication;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace brivalo {

inline constexpr char QIRO_DEEP_BLUE[] = "#004060";
inline constexpr char QIRO_BLACK[] = "#0A0A0A";
inline constexpr char CIRCUIT_TEAL[] = "#009AB5";
inline constexpr char ICE_WHITE[] = "#F5F5F5";
inline constexpr char BG[] = "#FFFFFF";
inline constexpr char TEXT_DIM[] = "#7A7A7A";
inline constexpr char ERROR_RED[] = "#b00020";
inline constexpr char PRESSED_GREY[] = "#dcdcdc";

inline constexpr char FONT_FAMILY[] = "Montserrat";

struct FontSpec {
    int points;
    bool bold = false;
    bool italic = false;
};
inline constexpr FontSpec H1_FONT{18, true};
inline constexpr FontSpec H2_FONT{12};
inline constexpr FontSpec LBL_FONT{9};
inline constexpr FontSpec BTN_FONT{10, true};
inline constexpr FontSpec FOOTER_FONT{9, false, true};
inline constexpr FontSpec GEAR_FONT{16};
inline constexpr FontSpec LOGIN_ENTRY_FONT{11};

inline constexpr char APP_TITLE[] = "Brivalo";
inline constexpr char FOOTER_TEXT[] = "Every test log, held to its golden reference";
inline constexpr char LOGO_FILE[] = "QIRO_Logo.png";
inline constexpr char ICON_FILE[] = "QIRO.ico";
inline constexpr char PROGRESS_STYLE[] = "Qiro.Horizontal.TProgressbar";

// Montserrat, which the configurator brings with it (see load_fonts).
QFont font(FontSpec face);

// Makes the Montserrat faces compiled into the program (regular, bold, italic) available, so
// that every machine shows the same look whether or not the font is installed.
void load_fonts();

// The fonts, Fusion style, the colours and the style sheet of all windows.
void apply_theme(QApplication& app);

// The default icon of every window from now on, when the icon file exists.
void apply_window_icon();

// A width of `chars` characters: that many times the width of "0" in `font`, so that a field
// sized for N characters fits N digits whatever the font and the scaling.
int char_width(const QFont& font, int chars);

enum class ButtonLook { Primary, Secondary, Action, Gear };

QLabel* make_label(const QString& text, FontSpec face, const char* color, QWidget* parent);
void set_label_color(QLabel* label, const char* color);
// `lead` followed by `value`, shortened in the middle of `value` to fit into `width` pixels.
void set_elided_text(QLabel* label, const QString& lead, const QString& value, int width);
// A flat button with the hand cursor; `lines` > 0 fixes its height in text lines.
QPushButton* make_button(const QString& text, ButtonLook look, int width_chars, int lines,
                         QWidget* parent);
// The entry look; `masked` shows "*" for every character.
QLineEdit* make_entry(int width_chars, int inner_pad_y, bool masked, QWidget* parent,
                      FontSpec face = LBL_FONT);
// One button of a dialog's closing row: its text, its object name and what a click does.
struct RowButton {
    QString text;
    const char* name;
    std::function<void()> clicked;
};
// A dialog's closing row: a primary and a secondary button side by side, 10 characters wide,
// 8 pixels below what is above it and 14 above the dialog's edge. Return and Enter anywhere
// in `dialog` do what the primary button does.
QWidget* make_button_row(QWidget* dialog, const RowButton& primary, const RowButton& secondary);

// Adds `widget` centred to a top-to-bottom stack with `above` and `below` pixels around it.
void add_to_stack(QVBoxLayout* layout, QWidget* widget, int above, int below);
// The logo fitted into `box` as the stack's next item, or nothing when it does not load.
// Returns the image, which the window keeps while it lives.
QPixmap add_logo(QVBoxLayout* layout, QWidget* parent, int box, int above);

} // namespace brivalo
