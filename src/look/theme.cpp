#include "look/theme.h"

#include "config/locations.h"
#include "look/logo.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStyleFactory>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace brivalo {

namespace {

// Every focusable control shows the focus with a 2-pixel ring in a theme colour that stands
// out from its background; the ring is there unfocused too, in the background's colour, so
// nothing moves when the focus does. Secondary buttons, whose background is barely darker than
// the window's, keep a 1-pixel edge instead, which the ring replaces. Tooltips: the theme's
// text on its entry background.
QString style_sheet() {
    return uR"(
QPushButton[look] { border: 2px solid transparent; padding: 0; }
QPushButton[look="primary"] { background: %1; border-color: %1; color: %2; }
QPushButton[look="primary"]:hover, QPushButton[look="primary"]:pressed { background: %3; border-color: %3; }
QPushButton[look="primary"]:focus { border-color: %3; }
QPushButton[look="primary"]:focus:hover, QPushButton[look="primary"]:focus:pressed { border-color: %1; }
QPushButton[look="secondary"] { background: %2; border: 1px solid %3; padding: 1px; color: %3; }
QPushButton[look="secondary"]:pressed { background: %4; }
QPushButton[look="secondary"]:focus { border: 2px solid %1; padding: 0; }
QPushButton[look="action"] { background: %3; border-color: %3; color: %2; }
QPushButton[look="action"]:pressed { background: %1; border-color: %1; }
QPushButton[look="action"]:focus { border-color: %1; }
QPushButton[look="action"]:focus:pressed { border-color: %3; }
QPushButton[look="gear"] { background: %5; color: %3; border: 0; }
QPushButton[look="gear"]:hover { color: %1; }
QPushButton[look]:disabled { color: #B8C4CA; }
QLineEdit { background: %2; color: %6; border: 1px solid %2; lineedit-password-character: 42; }
QLineEdit:focus { border-color: %1; }
QLineEdit:disabled { color: #9A9A9A; }
QProgressBar[look="progress"] { background: %2; border: 1px solid %2; }
QToolTip { background: %2; color: %3; border: 1px solid %1; padding: 2px; }
)"_s.arg(qstr(CIRCUIT_TEAL), qstr(ICE_WHITE), qstr(QIRO_DEEP_BLUE), qstr(PRESSED_GREY), qstr(BG),
         qstr(QIRO_BLACK));
}

// Return and Enter activate the focused button, as they do on Windows; Qt leaves that to the
// default button of a dialog. Where a window binds Return itself (the dialogs), its shortcut
// comes first.
class ThemeButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const bool return_key = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (return_key && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (!event->isAutoRepeat())
                click();
            event->accept();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

const char* look_name(ButtonLook look) {
    switch (look) {
    case ButtonLook::Primary:
        return "primary";
    case ButtonLook::Secondary:
        return "secondary";
    case ButtonLook::Action:
        return "action";
    case ButtonLook::Gear:
        return "gear";
    }
    return "";
}

} // namespace

QFont font(FontSpec face) {
    QFont f(qstr(FONT_FAMILY), face.points);
    f.setBold(face.bold);
    f.setItalic(face.italic);
    return f;
}

void load_fonts() {
    for (const char* face : {"Regular", "Bold", "Italic"})
        QFontDatabase::addApplicationFont(u":/brivalo/fonts/Montserrat-%1.ttf"_s.arg(qstr(face)));
}

void apply_theme(QApplication& app) {
    load_fonts();
    if (QStyle* fusion = QStyleFactory::create(u"Fusion"_s))
        app.setStyle(fusion);
    QPalette palette = app.palette();
    palette.setColor(QPalette::Window, QColor(qstr(BG)));
    palette.setColor(QPalette::WindowText, QColor(qstr(QIRO_DEEP_BLUE)));
    palette.setColor(QPalette::Base, QColor(qstr(ICE_WHITE)));
    palette.setColor(QPalette::Text, QColor(qstr(QIRO_BLACK)));
    palette.setColor(QPalette::Highlight, QColor(qstr(CIRCUIT_TEAL)));
    palette.setColor(QPalette::ToolTipBase, QColor(qstr(ICE_WHITE)));
    palette.setColor(QPalette::ToolTipText, QColor(qstr(QIRO_DEEP_BLUE)));
    app.setPalette(palette);
    // Message boxes, choosers and tooltips, which set no font of their own.
    QApplication::setFont(font(LBL_FONT));
    app.setStyleSheet(style_sheet());
}

void apply_window_icon() {
    const QString icon = asset(qstr(ICON_FILE));
    if (QFile::exists(icon))
        QApplication::setWindowIcon(QIcon(icon));
}

int char_width(const QFont& f, int chars) {
    return QFontMetrics(f).horizontalAdvance(u'0') * chars;
}

QLabel* make_label(const QString& text, FontSpec face, const char* color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font(face));
    set_label_color(label, color);
    return label;
}

void set_label_color(QLabel* label, const char* color) {
    // ".QLabel" matches the label itself and not its tooltip, which is a QLabel subclass that
    // takes its style sheet from the widget it belongs to.
    label->setStyleSheet(u".QLabel { color: %1; background: transparent; }"_s.arg(qstr(color)));
}

QPushButton* make_button(const QString& text, ButtonLook look, int width_chars, int lines,
                         QWidget* parent) {
    auto* button = new ThemeButton(text, parent);
    const QFont f = font(look == ButtonLook::Gear ? GEAR_FONT : BTN_FONT);
    button->setFont(f);
    button->setProperty("look", qstr(look_name(look)));
    button->setCursor(Qt::PointingHandCursor);
    // A click does not take the focus from the entry the engineer is typing in; Tab reaches it.
    button->setFocusPolicy(Qt::TabFocus);
    button->setAutoDefault(false);
    button->setFlat(true);
    if (width_chars > 0)
        button->setFixedWidth(char_width(f, width_chars) + 16);
    if (lines > 0)
        button->setFixedHeight(QFontMetrics(f).lineSpacing() * lines + 10);
    return button;
}

QLineEdit* make_entry(int width_chars, int inner_pad_y, bool masked, QWidget* parent,
                      FontSpec face) {
    auto* entry = new QLineEdit(parent);
    const QFont f = font(face);
    entry->setFont(f);
    entry->setFixedWidth(char_width(f, width_chars) + 8);
    entry->setFixedHeight(QFontMetrics(f).height() + 2 * inner_pad_y + 4);
    if (masked)
        entry->setEchoMode(QLineEdit::Password);
    return entry;
}

QWidget* make_button_row(QWidget* dialog, const RowButton& primary, const RowButton& secondary) {
    auto* row = new QWidget(dialog);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 14);
    layout->setSpacing(12); // 6 pixels on each side of both buttons
    for (const auto& [button, look] :
         {std::pair{&primary, ButtonLook::Primary}, std::pair{&secondary, ButtonLook::Secondary}}) {
        QPushButton* made = make_button(button->text, look, 10, 0, row);
        made->setObjectName(qstr(button->name));
        QObject::connect(made, &QPushButton::clicked, dialog, button->clicked);
        layout->addWidget(made);
    }
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)})
        QObject::connect(new QShortcut(key, dialog), &QShortcut::activated, dialog,
                         primary.clicked);
    return row;
}

void set_elided_text(QLabel* label, const QString& lead, const QString& value, int width) {
    const QFontMetrics metrics(label->font());
    label->setText(
        lead + metrics.elidedText(value, Qt::ElideMiddle, width - metrics.horizontalAdvance(lead)));
}

void add_to_stack(QVBoxLayout* layout, QWidget* widget, int above, int below) {
    layout->addSpacing(above);
    layout->addWidget(widget, 0, Qt::AlignHCenter);
    layout->addSpacing(below);
}

QPixmap add_logo(QVBoxLayout* layout, QWidget* parent, int box, int above) {
    const QPixmap logo = load_logo(asset(qstr(LOGO_FILE)), box, parent->devicePixelRatioF());
    if (logo.isNull())
        return logo;
    auto* label = new QLabel(parent);
    label->setObjectName(u"lbl_logo"_s);
    label->setAccessibleName(qstr(APP_TITLE) + u" logo"_s);
    label->setPixmap(logo);
    label->setStyleSheet(u".QLabel { background: %1; border: 0; }"_s.arg(qstr(BG)));
    add_to_stack(layout, label, above, 4);
    return logo;
}

} // namespace brivalo
