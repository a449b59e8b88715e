#include "core/file_io.h"

#include "core/file_error.h"

#include <QDir>
#include <QSaveFile>

namespace brivalo {

namespace {

QByteArray read_all(QFile& file) {
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError(file.errorString());
    return bytes;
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

} // namespace

QByteArray read_file_bytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(file.errorString());
    return read_all(file);
}

QByteArray read_log_bytes(const std::filesystem::path& path) {
    QFile file;
    open_regular_file(file, path);
    return read_all(file);
}

QString display_path(const std::filesystem::path& path) {
    return QDir::toNativeSeparators(from_fs_path(path));
}

void write_file_atomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // A folder that refuses new files but holds a writable file is written in place, as a
    // plain write would; everywhere else the old file stays whole until the rename.
    file.setDirectWriteFallback(true);
    // Unbuffered, so that every write error reaches us here and not a commit() that drops it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw FileError(file.errorString());
    QString error;
    if (!write_all(file, bytes))
        error = file.errorString();
    else
        error = sync_to_disk(
            file); // before the rename puts it in place: no empty file after a power cut
    if (!error.isEmpty()) {
        file.cancelWriting();
        throw FileError(error);
    }
    if (!file.commit())
        throw FileError(file.errorString());
}

} // namespace brivalo
