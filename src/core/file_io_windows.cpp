#include "core/file_io.h"

#include "core/file_error.h"

#include <QFileInfo>

#include <algorithm>
#include <string>
#include <vector>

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

std::wstring extended_length_path(const std::filesystem::path& path) {
    std::wstring native = path.native();
    std::replace(native.begin(), native.end(), L'/', L'\\');
    if (native.starts_with(LR"(\\?\)") || native.starts_with(LR"(\\.\)"))
        return native;
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size =
            GetFullPathNameW(native.c_str(), DWORD(full.size()), full.data(), nullptr);
        if (size == 0)
            return native; // what the system then says about it is the error to report
        if (size < full.size()) {
            full.resize(size);
            break;
        }
        full.resize(size); // the size needed, terminator included
    }
    if (full.starts_with(LR"(\\)"))
        return LR"(\\?\UNC\)" + full.substr(2);
    return LR"(\\?\)" + full;
}

void make_directories(const std::filesystem::path& path) {
    std::wstring folder = extended_length_path(path);
    // The root, \\?\C:\ or \\?\UNC\server\share\, is never created.
    std::size_t root = 4;
    if (folder.starts_with(LR"(\\?\UNC\)")) {
        const std::size_t server_end = folder.find(L'\\', 8);
        root = server_end == std::wstring::npos ? server_end : server_end + 1;
    }
    root = root == std::wstring::npos ? root : folder.find(L'\\', root);
    root = std::min(root, folder.size());
    while (folder.size() > root + 1 && folder.ends_with(L'\\'))
        folder.pop_back();
    // The missing folders, innermost first, up to the first that exists.
    std::vector<std::wstring> missing;
    while (folder.size() > root + 1) {
        const DWORD attributes = GetFileAttributesW(folder.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
                throw FileError(qt_error_string(ERROR_DIRECTORY));
            break;
        }
        missing.push_back(folder);
        folder.resize(folder.rfind(L'\\'));
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (!CreateDirectoryW(it->c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            throw FileError(qt_error_string(int(GetLastError())));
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
