#pragma once

// What file_io.cpp asks of its platform half (file_io_posix.cpp, file_io_windows.cpp), and
// what the two halves share. Not for use outside src/core.

#include "core/file_io.h"

#include <QFile>
#include <QString>

#include <filesystem>

namespace brivalo {

// Temporaries of write_file_atomically are held locked by their writer from creation to
// rename (flock on POSIX, a handle that shares nothing on Windows); the lock goes with the
// writer's process, so one that nobody holds is the leftover of a killed write.

// Creates `path` as a new file, never through a link (a link in its place makes the name
// taken), opens it into `file` for writing, unbuffered (`file` then has no name of its own),
// and locks it until `file` is closed.
// Its permissions are those of the existing file `replaced`, or for a new file as `access`
// says. Returns false when the name is taken; throws FileError.
bool create_locked_temporary(QFile& file, const std::filesystem::path& path,
                             const std::filesystem::path& replaced, NewFileAccess access);

// Removes the temporary `path` unless it is a link, not a regular file, or held by a writer.
void remove_if_abandoned(const std::filesystem::path& path);

// Renames the locked temporary `file`, at `path`, to `target`, replacing it, and closes it.
// Throws FileError; the temporary then stays open.
void rename_temporary(QFile& file, const std::filesystem::path& path,
                      const std::filesystem::path& target);

// What `path` names once every link in its place is followed (the file a write replaces), or
// `path` itself where the links loop.
std::filesystem::path followed_links(const std::filesystem::path& path);

// Whether `path` is an existing file that its owner's rights do not let this process write.
bool is_read_only(const std::filesystem::path& path);

// "The link LINK points nowhere: TARGET does not exist" (the target where it can be read), for
// a folder that cannot be created because a link that points nowhere stands in its place.
QString dangling_link_description(const std::filesystem::path& link);

} // namespace brivalo
