#include "core/file_io.h"

#include "core/file_error.h"
#include "core/file_io_platform.h"
#include "core/utf8.h"

#include <QDir>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>
#include <system_error>
#include <type_traits>

using namespace Qt::StringLiterals;

namespace brivalo {

namespace {

// Writes all of `bytes`. An unbuffered write that stops short reports no error of its own;
// writing the rest once more makes the system say why (no space, file too large).
bool write_all(QFileDevice& file, QByteArrayView bytes) {
    const char* data = bytes.data();
    qint64 left = bytes.size();
    while (left > 0) {
        const qint64 written = file.write(data, left);
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

// Temporaries are named <file>.brivalo-XXXXXX beside their file, so that those a killed write
// left behind can be told from anything else in the folder. The runner names its own the same
// way (src/runner/template/Quenmark.py), so each removes what the other's killed writes left.
constexpr char TEMP_CHARS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t TEMP_RANDOM_CHARS = 6;
constexpr char TEMP_INFIX[] = ".brivalo-";
// The longest name a folder takes (bytes on Linux, UTF-16 units on Windows).
constexpr size_t NAME_MAX_UNITS = 255;

using NativeName = std::filesystem::path::string_type;

// <name>.brivalo- for the temporaries of `name`. A name too long to take the infix and the
// random letters is cut short for them, at a whole character, so that every name the folder
// takes can be replaced; the runner's file is never that long. Windows counts UTF-16 units,
// but under Wine the folder beneath may count UTF-8 bytes, so the cut is by UTF-8 bytes on both.
[[maybe_unused]] size_t utf8_size(const std::string& name) {
    return name.size();
}

[[maybe_unused]] size_t utf8_size(const std::wstring& name) {
    return size_t(QString::fromStdWString(name).toUtf8().size());
}

NativeName temporary_prefix(NativeName name) {
    const size_t room = NAME_MAX_UNITS - (sizeof TEMP_INFIX - 1) - TEMP_RANDOM_CHARS;
    if (utf8_size(name) > room) {
        while (utf8_size(name) > room)
            name.pop_back();
        // No character cut in two: a UTF-8 sequence or a surrogate pair goes whole.
        const auto unit = [&name] {
            return char32_t(std::make_unsigned_t<NativeName::value_type>(name.back()));
        };
        if (sizeof(NativeName::value_type) == 1) {
            while (!name.empty() && is_continuation(uchar(unit())))
                name.pop_back();
            if (!name.empty() && unit() >= 0x80) // the lead byte of the sequence cut short
                name.pop_back();
        } else if (!name.empty() && is_high_surrogate(unit())) {
            name.pop_back();
        }
    }
    for (const char c : std::string_view(TEMP_INFIX))
        name += NativeName::value_type(c);
    return name;
}

bool is_temporary(const NativeName& entry, const NativeName& prefix) {
    if (entry.size() != prefix.size() + TEMP_RANDOM_CHARS || !entry.starts_with(prefix))
        return false;
    for (size_t i = prefix.size(); i < entry.size(); ++i) {
        const auto unit = std::make_unsigned_t<NativeName::value_type>(entry[i]);
        if (unit == 0 || unit >= 0x80 || !std::strchr(TEMP_CHARS, char(unit)))
            return false;
    }
    return true;
}

// Each is a whole or partial copy of the file, perhaps with content the file no longer holds.
// One that a live writer holds is that writer's to rename.
void remove_abandoned_temporaries(const std::filesystem::path& target) {
    const std::filesystem::path dir = target.parent_path();
    const NativeName prefix = temporary_prefix(target.filename().native());
    for (const QString& entry :
         QDir(from_fs_path(dir))
             .entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Unsorted)) {
        const std::filesystem::path name = to_fs_path(entry);
        if (is_temporary(name.native(), prefix))
            remove_if_abandoned(dir / name); // one the folder refuses stays, harmlessly
    }
}

// Creates a new locked temporary for `target` beside it and returns its path. It is opened
// unbuffered, so that every write error reaches the caller, under a name no other process can
// foresee. Throws FileError, for example where the folder refuses new files.
std::filesystem::path create_temporary(QFile& temp, const std::filesystem::path& target,
                                       NewFileAccess access) {
    const NativeName prefix = temporary_prefix(target.filename().native());
    for (int attempt = 0; attempt < 100; ++attempt) {
        NativeName name = prefix;
        for (size_t i = 0; i < TEMP_RANDOM_CHARS; ++i)
            name += NativeName::value_type(
                TEMP_CHARS[QRandomGenerator::global()->bounded(int(sizeof TEMP_CHARS - 1))]);
        const std::filesystem::path path = target.parent_path() / name;
        if (create_locked_temporary(temp, path, target, access))
            return path;
    }
    throw FileError(QString::fromStdString(std::generic_category().message(EEXIST)));
}

bool is_missing(const std::filesystem::path& path) {
    std::error_code unknown;
    return std::filesystem::status(path, unknown).type() == std::filesystem::file_type::not_found;
}

} // namespace

QByteArray read_file_bytes(const std::filesystem::path& path) {
    QFile file;
    open_regular_file(file, path);
    try {
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw FileError(file.errorString());
        return bytes;
    } catch (const std::bad_alloc&) {
        throw FileError(not_enough_memory(path));
    }
}

QString not_enough_memory(const std::filesystem::path& path) {
    return u"Not enough memory to read %1"_s.arg(display_path(path));
}

QString not_enough_memory() {
    return u"Not enough memory"_s;
}

QString dangling_link_description(const std::filesystem::path& link) {
    QString description = u"The link %1 points nowhere"_s.arg(display_path(link));
    std::error_code unreadable;
    const std::filesystem::path target = std::filesystem::read_symlink(link, unreadable);
    if (!unreadable)
        description += u": %1 does not exist"_s.arg(display_path(target));
    return description;
}

std::filesystem::path replaced_file(const std::filesystem::path& path) {
    return std::filesystem::absolute(followed_links(path));
}

bool is_temporary_name(const std::filesystem::path& entry, const std::filesystem::path& file) {
    return is_temporary(entry.filename().native(), temporary_prefix(file.filename().native()));
}

QString display_path(const std::filesystem::path& path) {
    return QDir::toNativeSeparators(from_fs_path(path));
}

void write_file_atomically(const QString& path, const QByteArray& bytes, NewFileAccess access) {
    FileReplacement file(to_fs_path(path), access);
    file.write(bytes);
    file.commit();
}

// The new content goes into a temporary file beside the old one and takes its place by a
// rename: a reader, a crash or a full disk sees the old file or the new one, never a torn one.
// A folder that refuses new files refuses the save; the file is never written in place. The
// temporary stays locked until it has its place, so that a write beside this one leaves it
// alone.
FileReplacement::FileReplacement(const std::filesystem::path& path, NewFileAccess access)
    : FileReplacement(path, replaced_file(path), access) {}

// A link is followed, so that the file it names is replaced and the link stays.
FileReplacement::FileReplacement(const std::filesystem::path& given,
                                 const std::filesystem::path& file, NewFileAccess access)
    : _final_path(file) {
    if (is_read_only(_final_path))
        throw FileError(QString::fromStdString(std::generic_category().message(EACCES)));
    remove_abandoned_temporaries(_final_path);
    try {
        _temp_path = create_temporary(_temp, _final_path, access);
    } catch (const FileError&) {
        // A link into a folder that is not there: the link is what the user named.
        if (_final_path != std::filesystem::absolute(given) &&
            is_missing(_final_path.parent_path()))
            throw FileError(dangling_link_description(given));
        throw;
    }
}

FileReplacement::~FileReplacement() {
    if (!_done) {
        _temp.close();
        std::error_code ignored;
        std::filesystem::remove(_temp_path, ignored);
    }
}

void FileReplacement::fail(const QString& description) {
    _done = true;
    _temp.close();
    std::error_code ignored;
    std::filesystem::remove(_temp_path, ignored);
    throw FileError(description);
}

void FileReplacement::write(QByteArrayView bytes) {
    if (!write_all(_temp, bytes))
        fail(_temp.errorString());
}

void FileReplacement::write_at(qint64 offset, QByteArrayView bytes) {
    const qint64 end = _temp.pos();
    if (!_temp.seek(offset) || !write_all(_temp, bytes) || !_temp.seek(end))
        fail(_temp.errorString());
}

void FileReplacement::commit() {
    try {
        sync_to_disk(_temp);
        rename_temporary(_temp, _temp_path, _final_path);
    } catch (const FileError& error) {
        fail(error.description());
    }
    _done = true;
}

} // namespace brivalo
