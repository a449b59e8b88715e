#pragma once

#include <QString>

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

// Whether two names in one folder name the same entry: byte for byte on POSIX, without regard
// to letter case on Windows.
bool same_name(const std::filesystem::path& a, const std::filesystem::path& b);

// The open descriptor that `path` names, links followed as a write follows them: on POSIX
// /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N and any link to one of them; nothing for
// every other path, and nothing on Windows, which has no such names.
std::optional<int> stream_named(const std::filesystem::path& path);

// What a write to the open descriptor `fd` meets: why it cannot be written (not open, or open
// for reading only), and the file it is open on where it has one (a regular file, with its
// path where the system knows it).
struct StreamFile {
    std::optional<QString> unwritable;
    std::optional<FileIdentity> identity;
    std::filesystem::path path; // empty where there is none (a pipe, a terminal)
};
StreamFile stream_file(int fd);

} // namespace brivalo
