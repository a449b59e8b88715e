#pragma once

// Every message box and file or folder chooser a window opens goes through here, so tests can
// answer them.

#include "core/verdict.h"

#include <QString>

#include <filesystem>
#include <memory>
#include <optional>

class QMessageBox;
class QWidget;

namespace brivalo {

enum class MessageKind { Information, Warning, Error };

class Prompts {
public:
    virtual ~Prompts() = default;
    // The chosen file, or absent when the engineer cancels. The chooser opens in `start_dir`
    // (the working directory when empty).
    virtual std::optional<QString> open_file(QWidget* parent, const QString& title,
                                             const QString& filter, const QString& start_dir) = 0;
    // The chosen folder in the system's own form, so that a name that is not valid UTF-8
    // (Linux) still opens, or absent when the engineer cancels.
    virtual std::optional<std::filesystem::path>
    choose_folder(QWidget* parent, const QString& title, const QString& start_dir) = 0;
    // The file to write, or absent when the engineer cancels; the chooser proposes
    // `suggested` (a name, or a path).
    virtual std::optional<QString> save_file(QWidget* parent, const QString& title,
                                             const QString& filter, const QString& suggested) = 0;
    // `details` are shown behind the box's "Show Details..." button when there are any.
    virtual void message(QWidget* parent, MessageKind kind, const QString& title,
                         const QString& text, const DifferenceList& details = {}) = 0;
};

// The installed prompts: the standard Qt dialogs unless a test installed its own.
Prompts& prompts();
// nullptr restores the standard dialogs.
void set_prompts(Prompts* prompts);

// The standard message box, not yet shown. Leading lines whose labels are padded with spaces
// so that their colons line up ("Result file       : ...") are shown as a table, so that
// they line up in any font.
std::unique_ptr<QMessageBox> make_message_box(QWidget* parent, MessageKind kind,
                                              const QString& title, const QString& text,
                                              const DifferenceList& details = {});

// The standard box titled APP_TITLE.
void show_message(QWidget* parent, MessageKind kind, const QString& text,
                  const DifferenceList& details = {});

} // namespace brivalo
