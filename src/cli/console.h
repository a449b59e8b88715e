#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdio>

namespace brivalo {

// Long output goes out in pieces of this many bytes or characters, through one reused buffer.
inline constexpr qsizetype OUTPUT_PIECE = 1 << 16;

// Standard output or error. Whether it is a console that takes wide text is decided once, when
// it is made: a Windows console gets wide text, which shows every name whatever the console's
// code page; a file, a pipe and every terminal elsewhere get UTF-8.
class Output {
public:
    explicit Output(FILE* stream);

    void write(QByteArrayView utf8);
    void write_line(const QString& text); // `text` and a line end
    // Hands on what is still buffered; false once a write has failed.
    bool flush();

    // Once a write failed, nothing more is written, and this describes why.
    const QString& error() const { return _error; }
    // The reader of a pipe went away (brivalo-check ... | head -1).
    bool reader_gone() const { return _reader_gone; }

private:
    void failed(int error);

    FILE* _stream;
    bool _wide;
    bool _reader_gone = false;
    QString _error;
};

Output& standard_output();
Output& standard_error();

// Before anything is opened: a standard stream that is closed is opened on the null device, so
// that no file the program opens takes its place, and a write to a pipe whose reader went away
// fails instead of ending the program. Answers whether standard output was closed.
bool prepare_standard_streams();

// Ends the program as a write to a pipe without a reader ends one that does not catch it (by
// SIGPIPE); returns where there is no such signal.
void end_as_the_pipe_closed();

// One implementation per platform (console_windows.cpp, console_posix.cpp), as the above:
// whether `stream` is a console that takes wide text, decided once and the stream readied for
// what follows, and a write of `text` to one, which answers whether the console took it.
bool set_up_stream(FILE* stream);
bool write_to_console(FILE* stream, QStringView text);

} // namespace brivalo
