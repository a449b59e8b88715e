#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringList>

#include <filesystem>

namespace brivalo {

// UTF-8 decoding with one U+FFFD for each maximal ill-formed subsequence, the way the
// runner's Python decoder does it, so both reach the same verdict on the same bytes.
QString decode_utf8(QByteArrayView bytes);

// True when `bytes` is well-formed UTF-8 (no surrogates, no overlong forms).
bool is_valid_utf8(QByteArrayView bytes);

// The well-formed UTF-8 sequence at `p`: sets `cp` and returns its length, or returns 0 when
// the bytes there are ill-formed.
int read_code_point(const uchar* p, const uchar* end, char32_t& cp);

// CR LF and lone CR become LF.
QString normalize_newlines(QString text);

// Splits at LF, CR, CR LF, VT, FF, U+001C..U+001E, U+0085, U+2028 and U+2029; a boundary at
// the very end yields no further empty line.
QStringList split_lines(QStringView text);

// Whole-file read; throws FileError with the system's description.
QByteArray read_file_bytes(const QString& path);

// Opens `path` for reading, unbuffered. What is not a regular file after following links (a
// FIFO would wait for a writer forever, a device never ends) is refused before it is opened.
// Throws FileError.
void open_regular_file(QFile& file, const std::filesystem::path& path);

// Whole-file read of a log, which must be a regular file; throws FileError.
QByteArray read_log_bytes(const std::filesystem::path& path);

// The form of a native path shown to the user: decoded, with native separators.
QString display_path(const std::filesystem::path& path);

// Whole-file read as UTF-8 with replacement and newline translation.
QString read_text_file(const QString& path);

// Replaces `path` (the file a link names, if it is one) with `bytes` through a temporary file
// beside it and a rename, so a reader or a crash sees either the old or the new content. A
// folder that refuses new files refuses the write. Temporaries left there by a write that was
// killed are removed first. Throws FileError.
void write_file_atomically(const QString& path, const QByteArray& bytes);

std::filesystem::path to_fs_path(const QString& path);
QString from_fs_path(const std::filesystem::path& path);

} // namespace brivalo
