#pragma once

// Answers the windows' message boxes and choosers in tests, and remembers what they showed.

#include "core/file_io.h"
#include "look/prompts.h"

#include <QApplication>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <utility>

namespace brivalo::test {

struct ShownMessage {
    MessageKind kind;
    QString title;
    QString text;
    QString details; // the differences behind "Show Details...", one a line
};

class RecordingPrompts final : public Prompts {
public:
    RecordingPrompts() { set_prompts(this); }
    ~RecordingPrompts() override { set_prompts(nullptr); }

    // Answers for the next choosers, in order; an empty list answers "cancel".
    QList<std::optional<QString>> next_files;
    QList<std::optional<QString>> next_folders;
    QList<std::optional<QString>> next_save_files;
    // Answers the next folder chooser in the system's own form, before next_folders.
    std::optional<std::filesystem::path> next_native_folder;
    QList<ShownMessage> messages;
    DifferenceList last_details; // behind the last message's "Show Details..."
    QStringList chooser_calls;   // "file:<title>|<filter>", "folder:<title>", "save:<title>|..."
    QStringList start_dirs;      // where each chooser opened
    QList<bool> wait_cursor;     // whether a wait cursor was on when each message was shown

    std::optional<QString> open_file(QWidget*, const QString& title, const QString& filter,
                                     const QString& start_dir) override {
        chooser_calls.append(QStringLiteral("file:") + title + u'|' + filter);
        start_dirs.append(start_dir);
        return next_files.isEmpty() ? std::nullopt : next_files.takeFirst();
    }
    std::optional<std::filesystem::path> choose_folder(QWidget*, const QString& title,
                                                       const QString& start_dir) override {
        chooser_calls.append(QStringLiteral("folder:") + title);
        start_dirs.append(start_dir);
        if (next_native_folder)
            return std::exchange(next_native_folder, std::nullopt);
        const std::optional<QString> answer =
            next_folders.isEmpty() ? std::nullopt : next_folders.takeFirst();
        return answer ? std::optional(to_fs_path(*answer)) : std::nullopt;
    }
    std::optional<QString> save_file(QWidget*, const QString& title, const QString& filter,
                                     const QString& suggested) override {
        chooser_calls.append(QStringLiteral("save:") + title + u'|' + filter + u'|' + suggested);
        return next_save_files.isEmpty() ? std::nullopt : next_save_files.takeFirst();
    }
    void message(QWidget*, MessageKind kind, const QString& title, const QString& text,
                 const DifferenceList& details) override {
        messages.append({kind, title, text, QString::fromUtf8(describe_all(details))});
        last_details = details;
        wait_cursor.append(QApplication::overrideCursor() != nullptr);
    }

    QString last_text() const { return messages.isEmpty() ? QString() : messages.last().text; }
};

} // namespace brivalo::test
