#pragma once

// Prompts for the benchmarks that drive the main window: the choosers answer with the file and
// folder given, messages are kept, nothing is saved.

#include "core/file_io.h"
#include "look/prompts.h"

#include <QStringList>

namespace brivalo::bench {

class AnsweringPrompts final : public Prompts {
public:
    AnsweringPrompts(QString golden, QString folder)
        : file(std::move(golden)), folder(std::move(folder)) {
        set_prompts(this);
    }
    ~AnsweringPrompts() override { set_prompts(nullptr); }
    AnsweringPrompts(const AnsweringPrompts&) = delete;
    AnsweringPrompts& operator=(const AnsweringPrompts&) = delete;

    QString file, folder;
    QStringList messages;

    std::optional<QString> open_file(QWidget*, const QString&, const QString&,
                                     const QString&) override {
        return file;
    }
    std::optional<std::filesystem::path> choose_folder(QWidget*, const QString&,
                                                       const QString&) override {
        return to_fs_path(folder);
    }
    std::optional<QString> save_file(QWidget*, const QString&, const QString&,
                                     const QString&) override {
        return std::nullopt;
    }
    void message(QWidget*, MessageKind, const QString&, const QString& text,
                 const DifferenceList&) override {
        messages.append(text);
    }
};

} // namespace brivalo::bench
