#pragma once

#include <QString>

#include <cstdio>

namespace brivalo {

// Writes `text` and a line end to `stream` (stdout or stderr). A Windows console gets wide
// text, which shows every name whatever the console's code page; a file, a pipe and every
// terminal elsewhere get UTF-8.
void print_line(FILE* stream, const QString& text);

// Writes `text` to `stream` if that is a console that takes wide text, and answers whether it
// was. One implementation per platform (console_windows.cpp, console_posix.cpp).
bool write_to_console(FILE* stream, QStringView text);

} // namespace brivalo
