#include "cli/console.h"

#include <cerrno>
#include <system_error>

namespace brivalo {

Output::Output(FILE* stream) : _stream(stream), _wide(set_up_stream(stream)) {}

void Output::write(QByteArrayView utf8) {
    if (!_error.isEmpty() || utf8.isEmpty())
        return;
    if (_wide) {
        if (!write_to_console(_stream, QString::fromUtf8(utf8)))
            failed(EIO);
        return;
    }
    errno = 0;
    if (std::fwrite(utf8.data(), 1, size_t(utf8.size()), _stream) != size_t(utf8.size()))
        failed(errno);
}

void Output::write_line(const QString& text) {
    write((text + u'\n').toUtf8());
}

bool Output::flush() {
    errno = 0;
    if (_error.isEmpty() && (std::fflush(_stream) != 0 || std::ferror(_stream)))
        failed(errno);
    return _error.isEmpty();
}

void Output::failed(int error) {
#ifdef EPIPE
    _reader_gone = error == EPIPE;
#endif
    _error = QString::fromStdString(std::generic_category().message(error == 0 ? EIO : error));
}

Output& standard_output() {
    static Output output(stdout);
    return output;
}

Output& standard_error() {
    static Output output(stderr);
    return output;
}

} // namespace brivalo
