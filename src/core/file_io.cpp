#include "core/file_io.h"

#include "core/file_error.h"
#include "core/file_io_platform.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

using namespace Qt::StringLiterals;

namespace brivalo {

namespace {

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

// Temporaries are named <file>.brivalo-XXXXXX beside their file, so that those a killed write
// left behind can be told from anything else in the folder. The runner names its own the same
// way (src/runner/template/Quenmark.py), so each removes what the other's killed writes left.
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
// One that a live writer holds is that writer's to rename.
void remove_abandoned_temporaries(const QDir& dir, const QString& name) {
    const QString prefix = temporary_prefix(name);
    for (const QString& entry :
         dir.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Unsorted))
        if (is_temporary(entry, prefix))
            remove_if_abandoned(dir.filePath(entry)); // one the folder refuses stays, harmlessly
}

// Creates a new locked temporary for `name` in `dir` and returns its path. It is opened
// unbuffered, so that every write error reaches the caller, under a name no other process can
// foresee. Throws FileError, for example where the folder refuses new files.
QString create_temporary(QFile& temp, const QDir& dir, const QString& name, const QString& replaced,
                         NewFileAccess access) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString temp_name = temporary_prefix(name);
        for (qsizetype i = 0; i < TEMP_RANDOM_CHARS; ++i)
            temp_name += QLatin1Char(
                TEMP_CHARS[QRandomGenerator::global()->bounded(int(sizeof TEMP_CHARS - 1))]);
        const QString path = dir.filePath(temp_name);
        if (create_locked_temporary(temp, path, replaced, access))
            return path;
    }
    throw FileError(QString::fromStdString(std::generic_category().message(EEXIST)));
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

QString dangling_link_description(const std::filesystem::path& link) {
    QString description = u"The link %1 points nowhere"_s.arg(display_path(link));
    std::error_code unreadable;
    const std::filesystem::path target = std::filesystem::read_symlink(link, unreadable);
    if (!unreadable)
        description += u": %1 does not exist"_s.arg(display_path(target));
    return description;
}

QString display_path(const std::filesystem::path& path) {
    return QDir::toNativeSeparators(from_fs_path(path));
}

void write_file_atomically(const QString& path, const QByteArray& bytes, NewFileAccess access) {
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
    // place. The temporary stays locked until it has its place, so that a write beside this
    // one leaves it alone.
    const QDir dir = target.absoluteDir();
    const QString final_path = target.absoluteFilePath();
    remove_abandoned_temporaries(dir, target.fileName());
    QFile temp;
    const QString temp_path = create_temporary(temp, dir, target.fileName(), final_path, access);
    const auto fail = [&](const QString& description) {
        temp.close();
        QFile::remove(temp_path);
        throw FileError(description);
    };
    if (!write_all(temp, bytes))
        fail(temp.errorString());
    if (const QString error = sync_to_disk(temp); !error.isEmpty())
        fail(error);
    if (const QString error = rename_temporary(temp, temp_path, final_path); !error.isEmpty())
        fail(error);
}

} // namespace brivalo
