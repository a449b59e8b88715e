#include "cli/file_identity.h"

#include "core/file_io.h"

#include <QString>
#include <QStringList>

#include <string>

#include <io.h>
#include <windows.h>

namespace brivalo {

namespace {

// NUL, CON, COM1, ...: names that Windows gives its devices in every folder, also with an
// extension (NUL.xml) as Windows 10 has them, unless the path is in the extended-length form.
bool is_device_name(const std::filesystem::path& path) {
    const std::wstring native = path.native();
    if (native.starts_with(LR"(\\?\)"))
        return false;
    // Only the part before the first dot counts, without trailing spaces and in upper case: "nul
    // .xml" becomes "NUL".
    QString stem = QString::fromStdWString(path.filename().native()).section(u'.', 0, 0);
    while (stem.endsWith(u' '))
        stem.chop(1);
    stem = stem.toUpper();
    static const QStringList devices{QStringLiteral("CON"),    QStringLiteral("PRN"),
                                     QStringLiteral("AUX"),    QStringLiteral("NUL"),
                                     QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (devices.contains(stem))
        return true;
    // COM1 to COM9 and LPT1 to LPT9 only: "COM0" fails the digit test, and "COM10" has five
    // characters.
    return stem.size() == 4 &&
           (stem.startsWith(QStringLiteral("COM")) || stem.startsWith(QStringLiteral("LPT"))) &&
           stem[3] >= u'1' && stem[3] <= u'9';
}

std::optional<BY_HANDLE_FILE_INFORMATION> information(const std::filesystem::path& path) {
    const std::wstring name = extended_length_path(path);
    BY_HANDLE_FILE_INFORMATION info{};
    // Neither kind is opened; only the device attribute is set, and volume and index stay zero.
    if (name.starts_with(LR"(\\.\)") || is_device_name(path)) {
        info.dwFileAttributes = FILE_ATTRIBUTE_DEVICE;
        return info;
    }
    // An access of 0 asks no read or write rights, and FILE_FLAG_BACKUP_SEMANTICS lets a folder be
    // opened too.
    const HANDLE handle =
        CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const bool examined = GetFileInformationByHandle(handle, &info);
    // The type is read before the handle is closed, because it needs the open handle.
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    if (!examined) {
        // A disk file that cannot be examined is unknown; any other type that opened is taken for
        // a device.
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
    // The index is joined from two 32-bit halves: high 1 and low 2 give 0x100000002.
    return FileIdentity{info->dwVolumeSerialNumber,
                        std::uint64_t(info->nFileIndexHigh) << 32 | info->nFileIndexLow};
}

bool is_other_than_a_file(const std::filesystem::path& path) {
    const auto info = information(path);
    return info && (info->dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

bool same_name(const std::filesystem::path& a, const std::filesystem::path& b) {
    // Only the last components are compared, ignoring case in Qt's sense.
    return QString::fromStdWString(a.filename().native())
               .compare(QString::fromStdWString(b.filename().native()), Qt::CaseInsensitive) == 0;
}

std::optional<int> stream_named(const std::filesystem::path&) {
    return std::nullopt;
}

StreamFile stream_file(int fd) {
    StreamFile stream;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    // A closed or unattached descriptor gives one of these values, and either one stops here.
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) {
        stream.unwritable = qt_error_string(ERROR_INVALID_HANDLE);
        return stream;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // Only a disk file gets an identity. Pipes and consoles return with neither identity nor
    // reason.
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info))
        return stream;
    stream.identity = FileIdentity{info.dwVolumeSerialNumber,
                                   std::uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        // The call returns the length without the terminator when it fits, otherwise the size
        // needed with it. For a 300-character path, 260 gives 301; after resizing it returns 300 <
        // 301, and the buffer is cut to 300.
        const DWORD size = GetFinalPathNameByHandleW(handle, name.data(), DWORD(name.size()), 0);
        // On failure the identity stays set but the path stays empty.
        if (size == 0)
            return stream;
        if (size < name.size()) {
            name.resize(size);
            break;
        }
        name.resize(size);
    }
    stream.path = name;
    return stream;
}

} // namespace brivalo
