#include "core/file_io.h"

#include "core/file_error.h"
#include "core/file_io_platform.h"

#include <QFileInfo>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

using namespace Qt::StringLiterals;

namespace brivalo {

namespace {

void mark_for_deletion(HANDLE handle) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
}

// Whether `path`, a link or junction, names nothing that can be opened.
bool points_nowhere(const std::wstring& path) {
    const HANDLE handle =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return false;
    }
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// An extended-length path in the form the user knows: C:\... or \\server\share\...
std::filesystem::path plain_form(const std::wstring& path) {
    if (path.starts_with(LR"(\\?\UNC\)"))
        return LR"(\\)" + path.substr(8);
    if (path.starts_with(LR"(\\?\)"))
        return path.substr(4);
    return path;
}

} // namespace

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
            if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && points_nowhere(folder))
                throw FileError(dangling_link_description(plain_form(folder)));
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

// Shared with nobody while it is open, a temporary can be opened, removed or renamed by no other
// process: that is its lock. Opened as a link, a link in its place makes the name taken. Its
// permissions are the folder's; the file it replaces is writable, so no attribute is lost.
bool create_locked_temporary(QFile& file, const std::filesystem::path& path,
                             const std::filesystem::path& replaced, NewFileAccess access) {
    Q_UNUSED(replaced);
    Q_UNUSED(access);
    const HANDLE handle =
        CreateFileW(extended_length_path(path).c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
            return false;
        throw FileError(qt_error_string(int(error)));
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        mark_for_deletion(handle);
        CloseHandle(handle);
        throw FileError(qt_error_string(ERROR_TOO_MANY_OPEN_FILES));
    }
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                   QFileDevice::AutoCloseHandle)) {
        mark_for_deletion(handle);
        _close(fd);
        throw FileError(file.errorString());
    }
    return true;
}

// Opened sharing nothing, it is held by no writer. A link is opened as itself and left alone.
void remove_if_abandoned(const std::filesystem::path& path) {
    const HANDLE handle =
        CreateFileW(extended_length_path(path).c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle, &info) &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
        mark_for_deletion(handle);
    CloseHandle(handle);
}

// Renamed through its own handle, the temporary is never closed, and so never unlocked, before
// it has its place. A rename over a file that is open fails with "Access denied": another
// write that has just put its own file in place holds it for a moment, and a reader may be
// reading it. So it is tried again for up to a second.
void rename_temporary(QFile& file, const std::filesystem::path& path,
                      const std::filesystem::path& target) {
    Q_UNUSED(path);
    const std::wstring name = extended_length_path(target);
    std::vector<std::byte> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = DWORD(name.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    const ULONGLONG deadline = GetTickCount64() + 1000;
    while (!SetFileInformationByHandle(handle, FileRenameInfo, info, DWORD(buffer.size()))) {
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
            GetTickCount64() > deadline)
            throw FileError(qt_error_string(int(error)));
        Sleep(1);
    }
    file.close();
}

// Symbolic links only, as Windows follows them: a shortcut (.lnk) is a file of its own, which a
// rename replaces. Qt reads a link's target in wide text, which loses nothing here, also for a
// link that points nowhere.
std::filesystem::path followed_links(const std::filesystem::path& path) {
    QFileInfo target(from_fs_path(path));
    for (int hops = 0; hops < 128 && target.isSymbolicLink(); ++hops)
        target.setFile(target.symLinkTarget());
    return target.isSymbolicLink() ? path : to_fs_path(target.filePath());
}

bool is_read_only(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(extended_length_path(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
           !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void sync_to_disk(QFileDevice& file) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    if (handle == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle))
        throw FileError(qt_error_string()); // GetLastError()
}

std::filesystem::path to_fs_path(const QString& path) {
    return std::filesystem::path(path.toStdWString());
}

QString from_fs_path(const std::filesystem::path& path) {
    return QString::fromStdWString(path.wstring());
}

} // namespace brivalo
