#include "look/prompts.h"

#include "core/native_path.h"
#include "look/message_icon.h"
#include "look/screen_fit.h"
#include "look/theme.h"

#include <QAbstractScrollArea>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTextEdit>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace brivalo {

namespace {

class QtPrompts final : public Prompts {
public:
    std::optional<QString> open_file(QWidget* parent, const QString& title, const QString& filter,
                                     const QString& start_dir) override {
        const QString path = QFileDialog::getOpenFileName(parent, title, start_dir, filter);
        return path.isEmpty() ? std::nullopt : std::optional(path);
    }

    std::optional<std::filesystem::path> choose_folder(QWidget* parent, const QString& title,
                                                       const QString& start_dir) override {
        const QString path = QFileDialog::getExistingDirectory(parent, title, start_dir);
        return path.isEmpty() ? std::nullopt : std::optional(native_path(path));
    }

    void message(QWidget* parent, MessageKind kind, const QString& title, const QString& text,
                 const QString& details) override {
        make_message_box(parent, kind, title, text, details)->exec();
    }
};

Prompts* installed = nullptr;

// A word joiner after every hyphen inside a word ("re-launch"), so that lines never break
// there; the joiner is invisible and copying hands over the text as given.
QString keep_hyphenated_words_whole(QString text) {
    for (qsizetype i = text.size() - 2; i > 0; --i)
        if (text[i] == u'-' && text[i - 1].isLetterOrNumber() && text[i + 1].isLetterOrNumber())
            text.insert(i + 1, QChar(0x2060));
    return text;
}

// The text as rich text with its leading "label<spaces>: value" lines in a two-column table,
// or empty when it has no such lines.
QString with_aligned_labels(const QString& text) {
    static const QRegularExpression padded(u"^(\\S.*?) +: (.*)$"_s);
    const QStringList lines = text.split(u'\n');
    QString html = u"<table cellspacing=\"0\" cellpadding=\"0\">"_s;
    qsizetype rows = 0;
    for (; rows < lines.size(); ++rows) {
        const QRegularExpressionMatch match = padded.match(lines[rows]);
        if (!match.hasMatch())
            break;
        html += u"<tr><td style=\"white-space: nowrap\">%1</td>"
                "<td style=\"white-space: nowrap\">&nbsp;: %2</td></tr>"_s.arg(
                    match.captured(1).toHtmlEscaped(), match.captured(2).toHtmlEscaped());
    }
    if (rows == 0)
        return {};
    html += u"</table>"_s;
    if (rows < lines.size()) {
        QStringList rest;
        for (const QString& line : lines.mid(rows))
            rest.append(line.toHtmlEscaped());
        html += u"<p style=\"white-space: pre-wrap; margin: 0\">%1</p>"_s.arg(rest.join(u"<br>"_s));
    }
    return html;
}

// A box that copies (Ctrl+C) the plain text it was given, not the text it shows: that may be
// rich text, which Qt's own copy on Windows would hand over as markup, and holds word joiners.
// Its icon is drawn for the screen it shows on.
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
    }

    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::ScreenChangeInternal)
            draw_icon();
        QMessageBox::changeEvent(event);
    }

    void keyPressEvent(QKeyEvent* event) override {
        const auto* details = findChild<QTextEdit*>();
        if (event->matches(QKeySequence::Copy) &&
            !(details && details->isVisible() && details->textCursor().hasSelection())) {
            QGuiApplication::clipboard()->setText(_plain);
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

private:
    void draw_icon() {
        if (iconPixmap().isNull() || iconPixmap().devicePixelRatio() != devicePixelRatioF())
            setIconPixmap(message_icon(_kind, devicePixelRatioF()));
    }

    MessageKind _kind;
    QString _plain;
};

// With its details shown, a box can be taller than a small screen's room: the details, which
// scroll, give way down to three lines. Worked out from the heights asked for, not from those
// the window system reports back, which may differ by a pixel of rounding.
void fit_details(QMessageBox& box, int height) {
    auto* details = box.findChild<QAbstractScrollArea*>();
    if (!details || !details->isVisible())
        return;
    const char* const full_height = "brivalo_full_height"; // before they first gave way
    if (!details->property(full_height).isValid())
        details->setProperty(full_height, details->minimumHeight());
    const int full = details->property(full_height).toInt();
    const int rest = box.minimumHeight() - details->minimumHeight();
    const int least = std::min(full, details->fontMetrics().lineSpacing() * 3);
    const int fitted = std::clamp(height - rest, least, full);
    if (fitted == details->minimumHeight())
        return;
    details->setFixedHeight(fitted);
    box.setFixedHeight(rest + fitted);
}

} // namespace

std::unique_ptr<QMessageBox> make_message_box(QWidget* parent, MessageKind kind,
                                              const QString& title, const QString& text,
                                              const QString& details) {
    auto box = std::make_unique<PlainCopyBox>(kind, title, text, parent);
    keep_on_screen(box.get(), [box = box.get()](int height) { fit_details(*box, height); });
    const QString shown = keep_hyphenated_words_whole(text);
    if (const QString rich = with_aligned_labels(shown); !rich.isEmpty()) {
        box->setTextFormat(Qt::RichText);
        box->setText(rich);
    } else {
        box->setTextFormat(Qt::PlainText);
        box->setText(shown);
    }
    if (!details.isEmpty())
        box->setDetailedText(details);
    return box;
}

Prompts& prompts() {
    static QtPrompts standard;
    return installed ? *installed : standard;
}

void set_prompts(Prompts* p) {
    installed = p;
}

void show_message(QWidget* parent, MessageKind kind, const QString& text, const QString& details) {
    prompts().message(parent, kind, qstr(APP_TITLE), text, details);
}

} // namespace brivalo
