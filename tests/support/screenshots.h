#pragma once

// With BRIVALO_SCREENSHOTS=<folder> set, GUI tests save the windows they show as PNG files
// there (scripts/screenshots refreshes docs/ this way).

#include "look/prompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <QPixmap>
#include <QWidget>

namespace brivalo::test {

inline QString screenshot_folder() {
    return qEnvironmentVariable("BRIVALO_SCREENSHOTS");
}

inline void save_image(const QPixmap& image, const char* name) {
    const QString folder = screenshot_folder();
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    image.save(QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
}

inline void save_screenshot(QWidget& window, const char* name) {
    if (screenshot_folder().isEmpty())
        return;
    QCoreApplication::sendPostedEvents(); // pending layout changes
    save_image(window.grab(), name);
}

// Message boxes go through the test's prompts; this draws the box the engineer would see.
inline void save_message_screenshot(MessageKind kind, const QString& text,
                                    const DifferenceList& details, const char* name) {
    if (screenshot_folder().isEmpty())
        return;
    const auto box = make_message_box(nullptr, kind, QStringLiteral("Brivalo"), text, details);
    box->show();
    save_screenshot(*box, name);
}

} // namespace brivalo::test
