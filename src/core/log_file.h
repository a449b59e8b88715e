#pragma once

#include <QString>

#include <filesystem>
#include <optional>

namespace brivalo {

// The first regular file of `directory` in the order the operating system lists it (never
// sorted; a symbolic link counts as what it points to; hidden files included), or absent.
// Throws FileError when the directory cannot be listed. The path is the system's own, so a
// name that is not valid UTF-8 still opens; show it with display_path.
std::optional<std::filesystem::path> find_log_file(const std::filesystem::path& directory);
std::optional<std::filesystem::path> find_log_file(const QString& directory);

} // namespace brivalo
