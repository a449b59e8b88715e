#include "core/file_io.h"

#include "core/file_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

using namespace Qt::StringLiterals;

namespace brivalo {

namespace {

QString system_message(int error) {
    return QString::fromStdString(std::generic_category().message(error));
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

void make_directories(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error)
        throw FileError(QString::fromStdString(error.message()));
}

QString sync_to_disk(QFileDevice& file) {
    if (::fsync(file.handle()) == 0)
        return {};
    return qt_error_string(); // errno
}

std::filesystem::path to_fs_path(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString from_fs_path(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

} // namespace brivalo
