#include "core/text_file.h"

#include "core/file_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <system_error>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace brivalo {

namespace {

constexpr char16_t REPLACEMENT = 0xFFFD;

// Length of the sequence a lead byte announces, or 0 when the byte cannot start one.
int sequence_length(uchar lead) {
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// The second byte's range depends on the lead, which is what rules out overlong forms,
// surrogates and code points beyond U+10FFFF.
bool valid_second(uchar lead, uchar b) {
    switch (lead) {
    case 0xE0:
        return b >= 0xA0 && b <= 0xBF;
    case 0xED:
        return b >= 0x80 && b <= 0x9F;
    case 0xF0:
        return b >= 0x90 && b <= 0xBF;
    case 0xF4:
        return b >= 0x80 && b <= 0x8F;
    default:
        return b >= 0x80 && b <= 0xBF;
    }
}

bool is_continuation(uchar b) {
    return b >= 0x80 && b <= 0xBF;
}

// Decodes one code point at `p`. Returns the number of bytes consumed and sets `cp`, or
// sets `cp` to -1 for an ill-formed subsequence of that many bytes.
int decode_one(const uchar* p, const uchar* end, char32_t& cp, bool& ok) {
    const uchar lead = *p;
    const int length = sequence_length(lead);
    ok = false;
    if (length == 1) {
        cp = lead;
        ok = true;
        return 1;
    }
    if (length == 0)
        return 1;
    char32_t value = lead & (0x7F >> length);
    int used = 1;
    for (; used < length; ++used) {
        if (p + used >= end)
            return used;
        const uchar b = p[used];
        if (used == 1 ? !valid_second(lead, b) : !is_continuation(b))
            return used;
        value = (value << 6) | (b & 0x3F);
    }
    cp = value;
    ok = true;
    return length;
}

#ifndef Q_OS_WIN // Windows reports through QFile, in Qt's words
QString system_message(int error) {
    return QString::fromStdString(std::generic_category().message(error));
}
#endif

bool all_ascii(QByteArrayView bytes) {
    for (char c : bytes)
        if (static_cast<uchar>(c) >= 0x80)
            return false;
    return true;
}

bool is_line_boundary(char16_t c) {
    switch (c) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

} // namespace

int read_code_point(const uchar* p, const uchar* end, char32_t& cp) {
    bool ok = false;
    const int length = decode_one(p, end, cp, ok);
    return ok ? length : 0;
}

QString decode_utf8(QByteArrayView bytes) {
    if (all_ascii(bytes))
        return QString::fromLatin1(bytes);
    QString out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        char32_t cp = 0;
        bool ok = false;
        p += decode_one(p, end, cp, ok);
        if (!ok)
            out.append(QChar(REPLACEMENT));
        else if (cp < 0x10000)
            out.append(QChar(static_cast<char16_t>(cp)));
        else
            out.append(QChar::fromUcs4(cp));
    }
    return out;
}

bool is_valid_utf8(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        char32_t cp = 0;
        bool ok = false;
        p += decode_one(p, end, cp, ok);
        if (!ok)
            return false;
    }
    return true;
}

QString normalize_newlines(QString text) {
    if (!text.contains(u'\r'))
        return text;
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    return text;
}

QStringList split_lines(QStringView text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (!is_line_boundary(text[i].unicode()))
            continue;
        lines.append(text.mid(start, i - start).toString());
        if (text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start).toString());
    return lines;
}

namespace {

QByteArray read_all(QFile& file) {
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError(file.errorString());
    return bytes;
}

} // namespace

QByteArray read_file_bytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(file.errorString());
    return read_all(file);
}

void open_regular_file(QFile& file, const std::filesystem::path& path) {
    const QString not_regular = u"Not a regular file"_s;
#ifdef Q_OS_WIN
    const QString name = from_fs_path(path);
    const QFileInfo info(name);
    if (info.exists() && !info.isFile() && !info.isDir())
        throw FileError(not_regular);
    file.setFileName(name);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw FileError(file.errorString());
#else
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
#endif
}

QByteArray read_log_bytes(const std::filesystem::path& path) {
    QFile file;
    open_regular_file(file, path);
    return read_all(file);
}

QString display_path(const std::filesystem::path& path) {
    return QDir::toNativeSeparators(from_fs_path(path));
}

QString read_text_file(const QString& path) {
    return normalize_newlines(decode_utf8(read_file_bytes(path)));
}

namespace {

// Makes what was written durable before the rename puts it in place, so that a power cut
// cannot leave a renamed but empty file. Returns the system's description of a failure.
QString sync_to_disk(QFileDevice& file) {
#ifdef Q_OS_WIN
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    if (handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle))
        return {};
#else
    if (::fsync(file.handle()) == 0)
        return {};
#endif
    return qt_error_string(); // errno, or GetLastError() on Windows
}

// Writes all of `bytes`. An unbuffered write that stops short reports no error of its own;
// writing the rest once more makes the system say why (no space, file too large).
bool write_all(QFileDevice& file, const QByteArray& bytes) {
    const char* data = bytes.constData();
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

// Temporaries are named <file>.brivalo-XXXXXX beside their file, so that those a killed save
// left behind can be told from anything else in the folder.
constexpr char TEMP_CHARS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr qsizetype TEMP_RANDOM_CHARS = 6;

QString temporary_prefix(const QString& name) {
    return name + u".brivalo-"_s;
}

bool is_temporary(const QString& entry, const QString& prefix) {
    if (entry.size() != prefix.size() + TEMP_RANDOM_CHARS || !entry.startsWith(prefix))
        return false;
    for (const QChar c : QStringView(entry).last(TEMP_RANDOM_CHARS))
        if (c.unicode() >= 0x80 || !std::strchr(TEMP_CHARS, char(c.unicode())))
            return false;
    return true;
}

// Each is a whole or partial copy of the file, perhaps with content the file no longer holds.
void remove_stale_temporaries(const QDir& dir, const QString& name) {
    const QString prefix = temporary_prefix(name);
    for (const QString& entry :
         dir.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Unsorted))
        if (is_temporary(entry, prefix))
            QFile::remove(dir.filePath(entry)); // a folder that refuses it keeps it, harmlessly
}

// Creates a new temporary file for `name` in `dir`, opened unbuffered so that every write
// error reaches the caller. Throws FileError, for example where the folder refuses new files.
void create_temporary(QFile& temp, const QDir& dir, const QString& name) {
    for (int attempt = 0;; ++attempt) {
        QString temp_name = temporary_prefix(name);
        for (qsizetype i = 0; i < TEMP_RANDOM_CHARS; ++i)
            temp_name += QLatin1Char(
                TEMP_CHARS[QRandomGenerator::global()->bounded(int(sizeof TEMP_CHARS - 1))]);
        temp.setFileName(dir.filePath(temp_name));
        if (temp.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            return;
        if (attempt == 100 || !temp.exists())
            throw FileError(temp.errorString());
    }
}

} // namespace

void write_file_atomically(const QString& path, const QByteArray& bytes) {
    // A link is followed, so that the file it names is replaced and the link stays.
    QFileInfo target(path);
    for (int hops = 0; hops < 128 && target.isSymLink(); ++hops)
        target.setFile(target.symLinkTarget());
    if (target.isSymLink())
        target.setFile(path);
    if (target.exists() && !target.isWritable())
        throw FileError(QString::fromStdString(std::generic_category().message(EACCES)));

    // The new content goes into a temporary file beside the old one and takes its place by a
    // rename: a reader, a crash or a full disk sees the old file or the new one, never a torn
    // one. A folder that refuses new files refuses the save; the file is never written in
    // place.
    const QDir dir = target.absoluteDir();
    remove_stale_temporaries(dir, target.fileName());
    QFile temp;
    create_temporary(temp, dir, target.fileName());
    const auto fail = [&temp](const QString& description) {
        temp.remove();
        throw FileError(description);
    };
    if (target.exists())
        temp.setPermissions(target.permissions());
    if (!write_all(temp, bytes))
        fail(temp.errorString());
    if (const QString error = sync_to_disk(temp); !error.isEmpty())
        fail(error);
    temp.close();
    std::error_code error;
    std::filesystem::rename(to_fs_path(temp.fileName()), to_fs_path(target.absoluteFilePath()),
                            error);
    if (error)
        fail(QString::fromStdString(error.message()));
}

std::filesystem::path to_fs_path(const QString& path) {
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

QString from_fs_path(const std::filesystem::path& path) {
#ifdef Q_OS_WIN
    return QString::fromStdWString(path.wstring());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
#endif
}

} // namespace brivalo
