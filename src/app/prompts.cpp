#include "app/prompts.h"

#include "app/theme.h"

#include <QFileDialog>
#include <QMessageBox>

namespace brivalo {

namespace {

class QtPrompts final : public Prompts {
public:
    std::optional<QString> open_file(QWidget* parent, const QString& title,
                                     const QString& filter) override {
        const QString path = QFileDialog::getOpenFileName(parent, title, QString(), filter);
        return path.isEmpty() ? std::nullopt : std::optional(path);
    }

    std::optional<QString> choose_folder(QWidget* parent, const QString& title) override {
        const QString path = QFileDialog::getExistingDirectory(parent, title);
        return path.isEmpty() ? std::nullopt : std::optional(path);
    }

    void message(QWidget* parent, MessageKind kind, const QString& title, const QString& text,
                 const QString& details) override {
        make_message_box(parent, kind, title, text, details)->exec();
    }
};

Prompts* installed = nullptr;

} // namespace

std::unique_ptr<QMessageBox> make_message_box(QWidget* parent, MessageKind kind,
                                              const QString& title, const QString& text,
                                              const QString& details) {
    const QMessageBox::Icon icon = kind == MessageKind::Information ? QMessageBox::Information
                                   : kind == MessageKind::Warning   ? QMessageBox::Warning
                                                                    : QMessageBox::Critical;
    auto box = std::make_unique<QMessageBox>(icon, title, text, QMessageBox::Ok, parent);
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
