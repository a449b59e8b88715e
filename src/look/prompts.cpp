#include "look/prompts.h"

#include "core/native_path.h"
#include "look/differences_dialog.h"
#include "look/message_icon.h"
#include "look/screen_fit.h"
#include "look/theme.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace brivalo {

namespace {

// When a chooser has closed, the window that opened it is active again and the control that
// had the focus (the button that opened it) has it again. The window manager activates that
// window by itself, but with a screen reader's bus on, Qt now and then missed it (on X11 a
// focus change that it takes in late counts as leaving the application): no window of its own
// was active, no focus ring was drawn and readers heard nothing, while the window manager
// showed the window active. Then the window is made active in Qt as well, a moment later.
//
// A chooser of Qt's own may close (Return on a typed path) while the completer's list under its
// file name is still open. That list is a popup, which holds the X keyboard grab until it
// closes, and it closed only when Qt deleted the chooser, a while after the chooser had left the
// screen and the window manager had activated the window behind it: keys typed in that moment
// went to the list's window, which Qt no longer knew by then, and were lost. So the popups close
// as soon as the chooser hides, and the keys typed next reach the window that opened it.
constexpr int ACTIVATION_CHECK_MS = 300;

class ClosePopupsWithChooser final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide && qobject_cast<QFileDialog*>(watched))
            for (QWidget* popup; (popup = QApplication::activePopupWidget()) && popup->isVisible();)
                popup->hide();
        return false;
    }
};

class FocusBack {
public:
    explicit FocusBack(QWidget* parent)
        : _window(parent ? parent->window() : nullptr), _focus(QApplication::focusWidget()) {
        qApp->installEventFilter(&_popups);
    }
    ~FocusBack() {
        qApp->removeEventFilter(&_popups);
        if (!_window)
            return;
        _window->activateWindow();
        if (_focus && _focus->window() == _window)
            _focus->setFocus(Qt::ActiveWindowFocusReason);
        QTimer::singleShot(ACTIVATION_CHECK_MS, _window, [window = _window.data()] {
            if (!QApplication::activeWindow() && window->isVisible() && !window->isMinimized())
                QApplication::setActiveWindow(window);
        });
    }
    FocusBack(const FocusBack&) = delete;
    FocusBack& operator=(const FocusBack&) = delete;

private:
    QPointer<QWidget> _window;
    QPointer<QWidget> _focus;
    ClosePopupsWithChooser _popups;
};

class QtPrompts final : public Prompts {
public:
    std::optional<QString> open_file(QWidget* parent, const QString& title, const QString& filter,
                                     const QString& start_dir) override {
        const FocusBack back(parent);
        const QString path = QFileDialog::getOpenFileName(parent, title, start_dir, filter);
        return path.isEmpty() ? std::nullopt : std::optional(path);
    }

    std::optional<std::filesystem::path> choose_folder(QWidget* parent, const QString& title,
                                                       const QString& start_dir) override {
        const FocusBack back(parent);
        const QString path = QFileDialog::getExistingDirectory(parent, title, start_dir);
        return path.isEmpty() ? std::nullopt : std::optional(native_path(path));
    }

    std::optional<QString> save_file(QWidget* parent, const QString& title, const QString& filter,
                                     const QString& suggested) override {
        const FocusBack back(parent);
        const QString path = QFileDialog::getSaveFileName(parent, title, suggested, filter);
        return path.isEmpty() ? std::nullopt : std::optional(path);
    }

    void message(QWidget* parent, MessageKind kind, const QString& title, const QString& text,
                 const DifferenceList& details) override {
        make_message_box(parent, kind, title, text, details)->exec();
    }
};

Prompts* installed = nullptr;

// The rich text of a message whose leading lines are "label<spaces>: value" rows, or empty when
// it has none. Each row keeps its characters: the spaces before its colon are widened so that
// the colons line up in `font`, and the row never wraps, so that what is selected and copied,
// and what a screen reader reads, is the row as given.
QString with_aligned_labels(const QString& text, const QFont& font) {
    static const QRegularExpression padded(u"^(\\S.*?)( +): (.*)$"_s);
    const QStringList lines = text.split(u'\n');
    QList<QRegularExpressionMatch> rows;
    for (const QString& line : lines) {
        QRegularExpressionMatch match = padded.match(line);
        if (!match.hasMatch())
            break;
        rows.append(std::move(match));
    }
    if (rows.isEmpty())
        return {};
    const QFontMetricsF metrics(font);
    const qreal space = metrics.horizontalAdvance(u' ');
    qreal column = 0;
    for (const QRegularExpressionMatch& row : rows)
        column = std::max(column, metrics.horizontalAdvance(row.captured(1)) + space);
    QString html;
    for (const QRegularExpressionMatch& row : rows) {
        const qsizetype spaces = row.capturedLength(2);
        const qreal widen =
            (column - metrics.horizontalAdvance(row.captured(1))) / qreal(spaces) - space;
        html += u"<p style=\"white-space: pre; margin: 0\">%1<span style=\"letter-spacing: "
                u"%2px\">%3</span>: %4</p>"_s.arg(row.captured(1).toHtmlEscaped(),
                                                  QString::number(widen, 'f', 2), row.captured(2),
                                                  row.captured(3).toHtmlEscaped());
    }
    if (rows.size() < lines.size()) {
        QStringList rest;
        for (const QString& line : lines.mid(rows.size()))
            rest.append(line.toHtmlEscaped());
        html += u"<p style=\"white-space: pre-wrap; margin: 0\">%1</p>"_s.arg(rest.join(u"<br>"_s));
    }
    return html;
}

// True when a line of `text` laid out in `doc` ends inside a hyphenated word ("re-|launch"),
// where Qt's line breaking may break and Brivalo's messages must not.
bool breaks_a_hyphenated_word(QTextDocument& doc) {
    doc.size(); // lays it out
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        const QTextLayout* layout = block.layout();
        for (int i = 0; layout && i + 1 < layout->lineCount(); ++i) {
            const qsizetype end = layout->lineAt(i).textStart() + layout->lineAt(i).textLength();
            if (end >= 2 && end < text.size() && text[end - 1] == u'-' &&
                text[end - 2].isLetterOrNumber() && text[end].isLetterOrNumber())
                return true;
        }
    }
    return false;
}

// A box that copies (Ctrl+C) the plain text it was given, not the text it shows: that may be
// rich text, which Qt's own copy on Windows would hand over as markup. Its icon is drawn for the
// screen it shows on, and its text is laid out wide enough that no hyphenated word is broken
// across lines.
class PlainCopyBox final : public QMessageBox {
public:
    PlainCopyBox(MessageKind kind, const QString& title, const QString& plain, QWidget* parent)
        : QMessageBox(NoIcon, title, QString(), Ok, parent), _kind(kind), _plain(plain) {
        draw_icon();
        if (auto* icon = findChild<QLabel*>(u"qt_msgboxex_icon_label"_s)) // for screen readers
            icon->setAccessibleName(kind == MessageKind::Information ? u"Information"_s
                                    : kind == MessageKind::Warning   ? u"Warning"_s
                                                                     : u"Error"_s);
    }

protected:
    void showEvent(QShowEvent* event) override {
        draw_icon(); // the screen's ratio, known now
        QMessageBox::showEvent(event);
        keep_hyphenated_words_whole();
    }

    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::ScreenChangeInternal)
            draw_icon();
        QMessageBox::changeEvent(event);
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Copy)) {
            QGuiApplication::clipboard()->setText(_plain);
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

private:
    // Qt breaks lines after a hyphen ("re-" at a line's end, "launch" on the next); rather than
    // change the text, the label is widened a little until its lines break elsewhere. The label
    // lays out its text in a document of its own, which is measured here at wider widths.
    void keep_hyphenated_words_whole() {
        auto* label = findChild<QLabel*>(u"qt_msgbox_label"_s);
        auto* laid_out = label ? label->findChild<QTextDocument*>() : nullptr;
        if (!laid_out)
            return;
        // The label lays its text out again at the width it is given, which is known once the
        // box's layout has placed it: the document still holds the width it was measured at.
        layout()->activate();
        const std::unique_ptr<QTextDocument> doc(laid_out->clone());
        const qreal shown = label->contentsRect().width();
        doc->setTextWidth(shown);
        if (!breaks_a_hyphenated_word(*doc))
            return;
        const qreal widest = screen()->availableGeometry().width() * 0.9 - (width() - shown);
        for (qreal wider = shown + 4; wider <= std::min(shown * 1.5, widest); wider += 4) {
            doc->setTextWidth(wider);
            if (!breaks_a_hyphenated_word(*doc)) {
                label->setMinimumWidth(label->width() + int(std::ceil(wider - shown)));
                // The box takes its new width now, before it is mapped, and stays centred where
                // it was placed over its parent.
                const int before = width();
                QCoreApplication::sendPostedEvents(this, QEvent::LayoutRequest);
                if (parentWidget() && !testAttribute(Qt::WA_Moved))
                    move(x() - (width() - before) / 2, y());
                return;
            }
        }
    }

    void draw_icon() {
        if (iconPixmap().isNull() || iconPixmap().devicePixelRatio() != devicePixelRatioF())
            setIconPixmap(message_icon(_kind, devicePixelRatioF()));
    }

    MessageKind _kind;
    QString _plain;
};

} // namespace

std::unique_ptr<QMessageBox> make_message_box(QWidget* parent, MessageKind kind,
                                              const QString& title, const QString& text,
                                              const DifferenceList& details) {
    auto box = std::make_unique<PlainCopyBox>(kind, title, text, parent);
    keep_on_screen(box.get());
    auto* label = box->findChild<QLabel*>(u"qt_msgbox_label"_s);
    label->ensurePolished(); // its font
    if (const QString rich = with_aligned_labels(text, label->font()); !rich.isEmpty()) {
        box->setTextFormat(Qt::RichText);
        box->setText(rich);
    } else {
        box->setTextFormat(Qt::PlainText);
        box->setText(text);
    }
    if (!details.items.isEmpty()) {
        // The box's own details area wraps records and grows slow with many of them; this
        // button opens a list made for them instead, and leaves the box open.
        QPushButton* btn_details = box->addButton(u"Show Details..."_s, QMessageBox::ActionRole);
        btn_details->setObjectName(u"btn_details"_s);
        btn_details->disconnect();             // the box would close on it
        box->setEscapeButton(QMessageBox::Ok); // as when OK was its only button
        QObject::connect(
            btn_details, &QPushButton::clicked, box.get(),
            [parent = box.get(), details] { DifferencesDialog(parent, details).exec(); });
    }
    return box;
}

Prompts& prompts() {
    static QtPrompts standard;
    return installed ? *installed : standard;
}

void set_prompts(Prompts* p) {
    installed = p;
}

void show_message(QWidget* parent, MessageKind kind, const QString& text,
                  const DifferenceList& details) {
    prompts().message(parent, kind, qstr(APP_TITLE), text, details);
}

} // namespace brivalo
