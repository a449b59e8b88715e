#include "cli/file_identity.h"

#include "core/file_io.h"

#include <string>

#include <windows.h>

namespace brivalo {

namespace {

std::optional<BY_HANDLE_FILE_INFORMATION> information(const std::filesystem::path& path) {
    const std::wstring name = extended_length_path(path);
    BY_HANDLE_FILE_INFORMATION info{};
    if (name.starts_with(LR"(\\.\)")) { // a reserved name such as NUL or COM1: a device
        info.dwFileAttributes = FILE_ATTRIBUTE_DEVICE;
        return info;
    }
    const HANDLE handle = CreateFileW(name.c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const bool examined = GetFileInformationByHandle(handle, &info);
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    if (!examined) {
        if (type == FILE_TYPE_DISK)
            return std::nullopt;
        info = {}; // a device, such as NUL: no file at all
        info.dwFileAttributes = FILE_ATTRIBUTE_DEVICE;
    }
    return info;
}

} // namespace

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
    const auto info = information(path);
    if (!info || (info->dwFileAttributes & FILE_ATTRIBUTE_DEVICE))
        return std::nullopt;
    return FileIdentity{info->dwVolumeSerialNumber,
                        std::uint64_t(info->nFileIndexHigh) << 32 | info->nFileIndexLow};
}

bool is_other_than_a_file(const std::filesystem::path& path) {
    const auto info = information(path);
    return info && (info->dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

} // namespace brivalo
