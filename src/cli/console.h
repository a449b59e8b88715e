#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdio>

namespace brivalo {

// Long output goes out in pieces of this many bytes or characters, through one reused buffer.
inline constexpr qsizetype OUTPUT_PIECE = 1 << 16;

// Writes `text` and a line end to `stream` (stdout or stderr). A Windows console gets wide
// text, which shows every name whatever the console's code page; a file, a pipe and every
// terminal elsewhere get UTF-8.
void print_line(FILE* stream, const QString& text);

// The same for a line that is already UTF-8, its line end included: only a console that takes
// wide text costs a decoding.
void print_utf8(FILE* stream, QByteArrayView bytes);

// Whether `stream` is a console that takes wide text. One implementation per platform
// (console_windows.cpp, console_posix.cpp), as the next.
bool takes_wide_text(FILE* stream);
// Writes `text` to `stream` if that is a console that takes wide text, and answers whether it
// was.
bool write_to_console(FILE* stream, QStringView text);

} // namespace brivalo
