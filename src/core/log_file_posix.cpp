#include "core/log_file.h"

#include "core/file_error.h"

namespace brivalo {

namespace fs = std::filesystem;

void for_each_log_file(const fs::path& directory, const std::function<bool(fs::path)>& visit) {
    std::error_code error;
    fs::directory_iterator it(directory, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code ignored; // an entry that vanished or cannot be examined is no log file
        if (it->is_regular_file(ignored) && !visit(it->path()))
            return;
    }
    if (error)
        throw FileError(QString::fromStdString(error.message()));
}

bool is_folder(const fs::path& path) {
    std::error_code ignored;
    return fs::is_directory(path, ignored);
}

} // namespace brivalo
