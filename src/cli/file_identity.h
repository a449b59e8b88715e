#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace brivalo {

// What tells one file from another whatever the path that names it (links followed): the
// device and inode on POSIX, the volume and file index on Windows. One implementation per
// platform (file_identity_posix.cpp, file_identity_windows.cpp).
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

// The identity of what `path` names, or nothing when it cannot be examined (it does not exist).
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

// Whether `path` names something that is not a regular file (a folder, a FIFO, a socket, a
// device), links followed: false when there is nothing there.
bool is_other_than_a_file(const std::filesystem::path& path);

} // namespace brivalo
