#include "core/file_io.h"

#include "core/file_error.h"
#include "core/file_io_platform.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

using namespace Qt::StringLiterals;

namespace brivalo {

namespace {

QString system_message(int error) {
    return QString::fromStdString(std::generic_category().message(error));
}

// Whether the open `fd` is what `path` names now, a link not followed.
bool is_named(int fd, const char* path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path, &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

} // namespace

void open_regular_file(QFile& file, const std::filesystem::path& path) {
    const QString not_regular = u"Not a regular file"_s;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        throw FileError(system_message(errno));
    if (S_ISDIR(status.st_mode))
        throw FileError(system_message(EISDIR));
    if (!S_ISREG(status.st_mode))
        throw FileError(not_regular);
    // Non-blocking, in case a FIFO took the file's place since the check; checked again below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw FileError(system_message(errno));
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        throw FileError(not_regular);
    }
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw FileError(file.errorString());
    }
}

bool create_locked_temporary(QFile& file, const std::filesystem::path& path,
                             const std::filesystem::path& replaced, NewFileAccess access) {
    const char* native = path.c_str();
    const int fd = ::open(native, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          access == NewFileAccess::OwnerOnly ? 0600 : 0666);
    if (fd < 0) {
        if (errno == EEXIST)
            return false;
        throw FileError(system_message(errno));
    }
    // Where the file system has no locks, the write goes on unlocked: the other writes then
    // cannot lock it either, and leave it alone.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    // Another write may have taken the new file for a leftover in the moment before it was
    // locked, and removed it: then this name is given up.
    if (!is_named(fd, native)) {
        ::close(fd);
        return false;
    }
    struct stat old {};
    if (::stat(replaced.c_str(), &old) == 0)
        static_cast<void>(::fchmod(fd, old.st_mode & 07777)); // as far as the system lets
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                   QFileDevice::AutoCloseHandle)) {
        ::unlink(native);
        ::close(fd);
        throw FileError(file.errorString());
    }
    return true;
}

void remove_if_abandoned(const std::filesystem::path& path) {
    const char* native = path.c_str();
    const int fd = ::open(native, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat status {};
    // Locked here, it is held by no writer; named so still, it was not renamed meanwhile.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && is_named(fd, native))
        ::unlink(native);
    ::close(fd);
}

void rename_temporary(QFile& file, const std::filesystem::path& path,
                      const std::filesystem::path& target) {
    if (::rename(path.c_str(), target.c_str()) != 0)
        throw FileError(system_message(errno));
    file.close();
}

std::filesystem::path followed_links(const std::filesystem::path& path) {
    std::filesystem::path target = path;
    for (int hops = 0; hops < 128; ++hops) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(target, error)))
            return target;
        const std::filesystem::path next = std::filesystem::read_symlink(target, error);
        if (error)
            return target;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return path; // a loop: the write then meets it as the system does
}

bool is_read_only(const std::filesystem::path& path) {
    return ::access(path.c_str(), W_OK) != 0 && errno == EACCES;
}

void make_directories(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (!error)
        return;
    // A link that points nowhere only makes the system say "File exists".
    for (std::filesystem::path folder = path; folder.has_relative_path();
         folder = folder.parent_path()) {
        std::error_code ignored;
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(folder, ignored)) &&
            std::filesystem::status(folder, ignored).type() ==
                std::filesystem::file_type::not_found)
            throw FileError(dangling_link_description(folder));
    }
    throw FileError(QString::fromStdString(error.message()));
}

void sync_to_disk(QFileDevice& file) {
    if (::fsync(file.handle()) != 0)
        throw FileError(qt_error_string()); // errno
}

std::filesystem::path to_fs_path(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString from_fs_path(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

} // namespace brivalo
