// Extraction from a file, which is read in 64 KiB pieces of whole lines, must give what the
// extraction of the same text in memory gives. The first three bytes choose a filler and how
// many of the remaining bytes come before the first piece boundary, so that the input crosses
// it wherever the fuzzer likes. A reading that counts no lines must keep the same records.

#include "core/log_data.h"
#include "core/log_scanner.h"
#include "core/utf8.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <iterator>

using namespace brivalo;

namespace {

constexpr qsizetype PIECE = 64 * 1024;

QByteArray filler(uint8_t kind, qsizetype size) {
    static const QByteArray units[] = {
        "noise line\n", "{@BLOCK|F|\n  {@LIM1|f}}\n", "x", "\r", "{@LIM1|", "\xE2\x82"};
    const QByteArray& unit = units[kind % std::size(units)];
    QByteArray out;
    while (out.size() < size)
        out += unit;
    out.truncate(size);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    const QByteArrayView input(data + 3, qsizetype(size) - 3);
    const qsizetype before = qMin<qsizetype>((data[0] | data[1] << 8) % 4096, input.size());
    const QByteArray bytes = filler(data[2], PIECE - before) + input.toByteArray();

    const LogRecords counted = extract_records_from_utf8(bytes);
    const LogRecords uncounted = extract_records_from_utf8(bytes, Lines::Uncounted);
    bool same = uncounted.name_count() == counted.name_count();
    for (size_t i = 0; same && i < counted.name_count(); ++i)
        same = uncounted.name(i) == counted.name(i) && uncounted.limit(i) == counted.limit(i) &&
               uncounted.first_line(i) == 0 && uncounted.deciding_line(i) == 0;
    if (!same) {
        std::fprintf(stderr, "the readings with and without lines disagree\n");
        std::abort();
    }

    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::abort();
    file.close();
    if (!(extract_data_from_file(path) == extract_data_from_text(decode_utf8(bytes)))) {
        std::fprintf(stderr, "extraction from the file and from memory disagree\n");
        std::abort();
    }
    return 0;
}
