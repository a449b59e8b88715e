#include "core/log_file.h"

#include "core/file_error.h"
#include "core/file_io.h"

#include <string>

#include <windows.h>

namespace brivalo {

namespace fs = std::filesystem;

namespace {

// The attributes of what `path` names, links followed, or nothing when it cannot be examined.
std::optional<DWORD> target_attributes(const std::wstring& path) {
    const HANDLE handle =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool examined = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    return examined ? std::optional(info.dwFileAttributes) : std::nullopt;
}

// Whether a listed entry is a log file: a file (a link counts as what it points to) that is not
// both hidden and system, as Explorer's desktop.ini and a share's Thumbs.db are.
bool is_log_file(const std::wstring& path, DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        const auto target = target_attributes(path);
        if (!target)
            return false;
        attributes = *target;
    }
    constexpr DWORD hidden_system = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    return !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           (attributes & hidden_system) != hidden_system;
}

} // namespace

void for_each_log_file(const fs::path& directory, const std::function<bool(fs::path)>& visit) {
    std::wstring dir = extended_length_path(directory);
    if (!dir.ends_with(L'\\'))
        dir += L'\\';
    WIN32_FIND_DATAW entry;
    const HANDLE find = FindFirstFileExW((dir + L'*').c_str(), FindExInfoBasic, &entry,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) // a drive's root that holds nothing
            return;
        throw FileError(qt_error_string(int(error)));
    }
    bool more = true;
    do {
        const std::wstring_view name = entry.cFileName;
        if (name != L"." && name != L".." &&
            is_log_file(dir + entry.cFileName, entry.dwFileAttributes))
            more = visit(directory / entry.cFileName);
    } while (more && FindNextFileW(find, &entry));
    const DWORD error = more ? GetLastError() : ERROR_NO_MORE_FILES;
    FindClose(find);
    if (error != ERROR_NO_MORE_FILES)
        throw FileError(qt_error_string(int(error)));
}

bool is_folder(const fs::path& path) {
    const auto attributes = target_attributes(extended_length_path(path));
    return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace brivalo
