/*
 * Answers questions about files and open descriptors with stat, fstat, fcntl and the links under
 * /proc. file_identity and is_other_than_a_file let stat follow links. stream_named walks a chain
 * of links one hop at a time and asks descriptor_entry at each hop whether the path is an entry of
 * this process's descriptor folder. stream_file reads a descriptor's access mode and, for a
 * regular file, recovers its path from /proc, keeping it only when that path still leads to the
 * same file.
 */
#include "cli/file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <system_error>

namespace brivalo {

namespace {

FileIdentity identity_of(const struct stat& status) {
    return FileIdentity{std::uint64_t(status.st_dev), std::uint64_t(status.st_ino)};
}

QString system_message(int error) {
    return QString::fromStdString(std::generic_category().message(error));
}

// The descriptor whose entry `path` is in this process's descriptor folder (/proc/self/fd,
// which /dev/fd links to), with `path`'s folder canonical.
std::optional<int> descriptor_entry(const std::filesystem::path& path) {
    const std::string name = path.filename().native();
    int fd = -1;
    // from_chars must consume the whole name: "12" gives 12, while "12a" stops short of the end
    // and "" is refused, so only an all-digit name is a candidate.
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), fd);
    if (name.empty() || error != std::errc() || end != name.data() + name.size())
        return std::nullopt;
    std::error_code unknown;
    // The folder is made canonical so that /dev/fd/1, whose folder links to /proc/self/fd,
    // compares equal to the entry itself. A folder that does not resolve gives nothing.
    const std::filesystem::path folder = std::filesystem::canonical(path.parent_path(), unknown);
    if (unknown)
        return std::nullopt;
    // Both sides are made canonical because /proc/self is itself a link to the process's own
    // numbered folder.
    for (const char* own : {"/proc/self/fd", "/proc/thread-self/fd"}) {
        std::error_code missing;
        if (folder == std::filesystem::canonical(own, missing) && !missing)
            return fd;
    }
    return std::nullopt;
}

} // namespace

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
    struct stat status {};
    // stat follows links, so a link gets the identity of what it leads to. Any failure, not only a
    // missing file, gives nothing.
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return identity_of(status);
}

bool is_other_than_a_file(const std::filesystem::path& path) {
    struct stat status {};
    // A path that cannot be examined gives false.
    return ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}

bool same_name(const std::filesystem::path& a, const std::filesystem::path& b) {
    return a.filename() == b.filename();
}

// Each link is checked before it is followed: a descriptor's entry is itself a link, to a
// file's path or to no path at all ("pipe:[1234]").
std::optional<int> stream_named(const std::filesystem::path& path) {
    std::filesystem::path at = std::filesystem::absolute(path);
    // 128 hops bound a cycle of links; a longer chain gives nothing.
    for (int hops = 0; hops < 128; ++hops) {
        if (const auto fd = descriptor_entry(at))
            return fd;
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(at, error)))
            return std::nullopt;
        const std::filesystem::path next = std::filesystem::read_symlink(at, error);
        if (error)
            return std::nullopt;
        // A relative target is read from the link's folder: a link /tmp/o to "../dev/stdout" goes
        // next to /tmp/../dev/stdout.
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return std::nullopt;
}

StreamFile stream_file(int fd) {
    StreamFile stream;
    // On a closed descriptor F_GETFL fails with EBADF, and that message becomes the reason.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        stream.unwritable = system_message(errno);
    else if ((flags & O_ACCMODE) == O_RDONLY)
        stream.unwritable = system_message(EBADF); // what the write would say
    struct stat status {};
    // Pipes, terminals and closed descriptors return here without identity or path, keeping any
    // reason set above.
    if (flags < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return stream;
    stream.identity = identity_of(status);
    std::error_code unknown;
    const std::filesystem::path named =
        std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), unknown);
    // The link text is kept only when it is absolute and stat finds the same identity there, so a
    // file removed or replaced since it was opened leaves the path empty.
    if (!unknown && named.is_absolute() && file_identity(named) == stream.identity)
        stream.path = named;
    return stream;
}

} // namespace brivalo
