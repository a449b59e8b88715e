#include "core/log_file.h"

#include "core/file_io.h"

namespace brivalo {

std::optional<std::filesystem::path> find_log_file(const std::filesystem::path& directory) {
    std::optional<std::filesystem::path> found;
    for_each_log_file(directory, [&found](std::filesystem::path path) {
        found = std::move(path);
        return false;
    });
    return found;
}

std::optional<std::filesystem::path> find_log_file(const QString& directory) {
    return find_log_file(to_fs_path(directory));
}

} // namespace brivalo
