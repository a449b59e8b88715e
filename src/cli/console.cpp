#include "cli/console.h"

namespace brivalo {

void print_line(FILE* stream, const QString& text) {
    const QString line = text + u'\n';
    if (write_to_console(stream, line))
        return;
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

void print_utf8(FILE* stream, QByteArrayView bytes) {
    if (!takes_wide_text(stream) || !write_to_console(stream, QString::fromUtf8(bytes)))
        std::fwrite(bytes.data(), 1, size_t(bytes.size()), stream);
}

} // namespace brivalo
