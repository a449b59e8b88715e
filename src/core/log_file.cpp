#include "core/log_file.h"

#include "core/file_io.h"

namespace brivalo {

std::optional<std::filesystem::path> find_log_file(const QString& directory) {
    return find_log_file(to_fs_path(directory));
}

} // namespace brivalo
