#include "core/file_io.h"

#include "core/file_error.h"

#include <QFileInfo>

#include <io.h>
#include <windows.h>

using namespace Qt::StringLiterals;

namespace brivalo {

// Windows reports through QFile, in Qt's words; a folder, which Windows would only call
// "Access denied.", in the words Linux has for it.
void open_regular_file(QFile& file, const std::filesystem::path& path) {
    const QString name = from_fs_path(path);
    const QFileInfo info(name);
    if (info.isDir())
        throw FileError(u"Is a directory"_s);
    if (info.exists() && !info.isFile())
        throw FileError(u"Not a regular file"_s);
    file.setFileName(name);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw FileError(file.errorString());
}

QString sync_to_disk(QFileDevice& file) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    if (handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle))
        return {};
    return qt_error_string(); // GetLastError()
}

std::filesystem::path to_fs_path(const QString& path) {
    return std::filesystem::path(path.toStdWString());
}

QString from_fs_path(const std::filesystem::path& path) {
    return QString::fromStdWString(path.wstring());
}

} // namespace brivalo
