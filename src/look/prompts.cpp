#include "look/prompts.h"

#include "core/native_path.h"
#include "look/differences_dialog.h"
#include "look/message_icon.h"
#include "look/screen_fit.h"
#include "look/theme.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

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

    std::optional<QString> save_file(QWidget* parent, const QString& title, const QString& filter,
                                     const QString& suggested) override {
        const QString path = QFileDialog::getSaveFileName(parent, title, suggested, filter);
        return path.isEmpty() ? std::nullopt : std::optional(path);
    }

    void message(QWidget* parent, MessageKind kind, const QString& title, const QString& text,
                 const DifferenceList& details) override {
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
        if (event->matches(QKeySequence::Copy)) {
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

} // namespace

std::unique_ptr<QMessageBox> make_message_box(QWidget* parent, MessageKind kind,
                                              const QString& title, const QString& text,
                                              const DifferenceList& details) {
    auto box = std::make_unique<PlainCopyBox>(kind, title, text, parent);
    keep_on_screen(box.get());
    const QString shown = keep_hyphenated_words_whole(text);
    if (const QString rich = with_aligned_labels(shown); !rich.isEmpty()) {
        box->setTextFormat(Qt::RichText);
        box->setText(rich);
    } else {
        box->setTextFormat(Qt::PlainText);
        box->setText(shown);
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
