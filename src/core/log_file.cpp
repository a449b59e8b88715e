#include "core/log_file.h"

#include "core/file_error.h"
#include "core/file_io.h"

#include <filesystem>

namespace brivalo {

std::optional<std::filesystem::path> find_log_file(const std::filesystem::path& directory) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator it(directory, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code ignored; // an entry that vanished or cannot be examined is no log file
        if (it->is_regular_file(ignored))
            return it->path();
    }
    if (error)
        throw FileError(QString::fromStdString(error.message()));
    return std::nullopt;
}

std::optional<std::filesystem::path> find_log_file(const QString& directory) {
    return find_log_file(to_fs_path(directory));
}

} // namespace brivalo
