#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <filesystem>

namespace brivalo {

// Whole-file read; throws FileError with the system's description.
QByteArray read_file_bytes(const QString& path);

// Opens `path` for reading, unbuffered. What is not a regular file after following links (a
// FIFO would wait for a writer forever, a device never ends) is refused before it is opened.
// Throws FileError.
void open_regular_file(QFile& file, const std::filesystem::path& path);

// Whole-file read of a log, which must be a regular file; throws FileError.
QByteArray read_log_bytes(const std::filesystem::path& path);

// Replaces `path` (the file a link names, if it is one) with `bytes` through a temporary file
// beside it and a rename, so a reader or a crash sees either the old or the new content. A
// folder that refuses new files refuses the write. Temporaries left there by a write that was
// killed are removed first. Throws FileError.
void write_file_atomically(const QString& path, const QByteArray& bytes);

// Creates the folder `path` with any missing parents; one that exists already is fine.
// Throws FileError.
void make_directories(const std::filesystem::path& path);

// Makes what was written to `file` durable. Returns the system's description of a failure,
// or an empty text.
QString sync_to_disk(QFileDevice& file);

// Native paths: on Windows wide text, elsewhere the bytes the system uses, so that a name
// that is not valid UTF-8 still opens.
std::filesystem::path to_fs_path(const QString& path);
QString from_fs_path(const std::filesystem::path& path);

// The form of a native path shown to the user: decoded, with native separators.
QString display_path(const std::filesystem::path& path);

#ifdef Q_OS_WIN
// `path` made absolute in extended-length form, \\?\C:\... or \\?\UNC\server\share\...,
// which Windows takes beyond MAX_PATH (260 characters) whatever its long-path setting. The C
// runtime behind std::filesystem cuts longer paths short, so Windows code uses this instead.
std::wstring extended_length_path(const std::filesystem::path& path);
#endif

} // namespace brivalo
