#include "core/native_path.h"

#include "core/file_io.h"

#include <optional>

namespace brivalo {

namespace {

bool present(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() !=
           std::filesystem::file_type::not_found;
}

// The one entry of `folder` whose decoded name is `name`.
std::optional<std::filesystem::path> entry_named(const std::filesystem::path& folder,
                                                 const QString& name) {
    std::optional<std::filesystem::path> found;
    std::error_code error;
    std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::filesystem::path entry = it->path().filename();
        if (from_fs_path(entry) != name)
            continue;
        if (found)
            return std::nullopt; // two names that read alike: neither is surely the one
        found = entry;
    }
    return found;
}

} // namespace

std::filesystem::path native_path(const QString& path) {
    const std::filesystem::path encoded = to_fs_path(path);
    if (present(encoded))
        return encoded;
    std::filesystem::path resolved;
    for (const std::filesystem::path& part : encoded) {
        const bool name =
            part.has_filename() && part != encoded.root_name() && part != "." && part != "..";
        if (!name || present(resolved / part)) {
            resolved /= part;
            continue;
        }
        resolved /= entry_named(resolved, from_fs_path(part)).value_or(part);
    }
    return resolved;
}

} // namespace brivalo
