#pragma once

#include <QString>

#include <optional>

namespace brivalo {

// The first regular file of `directory` in the order the operating system lists it (never
// sorted; a symbolic link counts as what it points to; hidden files included), or absent.
// Throws FileError when the directory cannot be listed.
std::optional<QString> find_log_file(const QString& directory);

} // namespace brivalo
