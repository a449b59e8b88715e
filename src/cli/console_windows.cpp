#include "cli/console.h"

#include <algorithm>

#include <io.h>
#include <windows.h>

namespace brivalo {

namespace {

// Older consoles refuse long writes; pieces of this many UTF-16 units always pass.
constexpr DWORD PIECE = 8192;

HANDLE handle_of(FILE* stream) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

} // namespace

// The C runtime takes every character device for a terminal and writes to it unbuffered, one
// system call a write: redirected to NUL, 2,000 results took 3.7 s against 1.4 s to a file.
// A device that is not a console gets a buffer as a file does.
bool set_up_stream(FILE* stream) {
    const HANDLE handle = handle_of(stream);
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_CHAR)
        return false;
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode))
        return true;
    std::setvbuf(stream, nullptr, _IOFBF, OUTPUT_PIECE);
    return false;
}

// A console shows bytes in its code page (850, 1252, ...), which garbles UTF-8 names; its
// wide interface shows them as they are. Files and pipes keep UTF-8.
bool write_to_console(FILE* stream, QStringView text) {
    const HANDLE handle = handle_of(stream);
    std::fflush(stream); // nothing goes through the C library's buffer, but keep the order
    const auto* data = reinterpret_cast<const wchar_t*>(text.utf16());
    qsizetype left = text.size();
    while (left > 0) {
        DWORD piece = DWORD(std::min<qsizetype>(left, PIECE));
        if (piece < left && QChar::isHighSurrogate(data[piece - 1]))
            --piece; // a pair stays in one piece
        DWORD written = 0;
        if (!WriteConsoleW(handle, data, piece, &written, nullptr) || written == 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

// Windows hands a program without standard output a handle that takes nothing; a pipe whose
// reader went away makes the write fail, which is reported.
bool prepare_standard_streams() {
    const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}

void end_as_the_pipe_closed() {}

} // namespace brivalo
