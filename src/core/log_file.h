#pragma once

#include <QString>

#include <filesystem>
#include <functional>
#include <optional>

namespace brivalo {

// Both work beyond MAX_PATH on Windows; one implementation per platform (log_file_windows.cpp,
// log_file_posix.cpp).

// The first regular file of `directory` in the order the operating system lists it (never
// sorted; a symbolic link counts as what it points to; hidden files included, but on Windows
// not a file that is both hidden and system, such as desktop.ini), or absent.
// Throws FileError when the directory cannot be listed. The path is the system's own, so a
// name that is not valid UTF-8 still opens; show it with display_path.
std::optional<std::filesystem::path> find_log_file(const std::filesystem::path& directory);
std::optional<std::filesystem::path> find_log_file(const QString& directory);

// Every file find_log_file chooses from, in the same order, handed to `visit` until it answers
// false. Throws FileError when the directory cannot be listed.
void for_each_log_file(const std::filesystem::path& directory,
                       const std::function<bool(std::filesystem::path)>& visit);

// True when `path` names a folder, links followed; false when it cannot be examined. (Not
// is_directory, which std::filesystem would shadow for a path argument.)
bool is_folder(const std::filesystem::path& path);

} // namespace brivalo
