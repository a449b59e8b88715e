#include "core/log_file.h"

#include "core/file_error.h"
#include "core/text_file.h"

#include <filesystem>

namespace brivalo {

std::optional<QString> find_log_file(const QString& directory) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator it(to_fs_path(directory), error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code ignored; // an entry that vanished or cannot be examined is no log file
        if (it->is_regular_file(ignored))
            return from_fs_path(it->path());
    }
    if (error)
        throw FileError(QString::fromStdString(error.message()));
    return std::nullopt;
}

} // namespace brivalo
