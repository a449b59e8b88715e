#include "core/log_scanner.h"

#include "core/file_error.h"
#include "core/file_io.h"
#include "core/scan_kernels.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>

using namespace Qt::StringLiterals;

namespace brivalo {

// The scan works on the UTF-8 bytes and keeps names and limits as byte spans, decoding none of
// them. Every record the extraction looks at begins with "{@BLOCK|" or "{@LIM", so the scan
// jumps between those (scan_kernels.h), and a line without either changes nothing.
namespace {

using namespace scan;
using kernels::after_last_boundary;
using kernels::find_candidate;
using kernels::line_end;

constexpr std::string_view BLOCK_PREFIX = "{@BLOCK|";
constexpr std::string_view LIM_PREFIX = LIM_TRIGGER;

// True when everything between the start of the line and `p` is trimmed white space. Walks
// back one character at a time: a lead byte never continues another sequence, so a
// well-formed sequence that ends at `p` is exactly what decoding the line gives there.
Q_ALWAYS_INLINE bool at_trimmed_line_start(const uchar* begin, const uchar* p) {
    while (p > begin) {
        const uchar* start = p - 1;
        while (start > begin && p - start < 4 && is_continuation(*start))
            --start;
        char32_t c = 0;
        if (read_code_point(start, p, c) != p - start)
            return false; // an ill-formed byte decodes to U+FFFD, which is no space
        if (is_line_boundary(c))
            return true;
        if (!is_trimmed(c))
            return false;
        p = start;
    }
    return true;
}

// The prefixes are constants, so the comparison compiles to a few loads.
template <const std::string_view& PREFIX> bool starts_with(const uchar* p, const uchar* end) {
    return size_t(end - p) >= PREFIX.size() && std::memcmp(p, PREFIX.data(), PREFIX.size()) == 0;
}

QByteArrayView span(const uchar* from, const uchar* to) {
    return QByteArrayView(reinterpret_cast<const char*>(from), to - from);
}

const uchar* find_byte(const uchar* from, const uchar* to, uchar byte) {
    const void* found = std::memchr(from, byte, size_t(to - from));
    return found ? static_cast<const uchar*>(found) : to;
}

// The block name of a record starting at p (at "{@BLOCK|"), or absent when the line holds no
// further bar. BLOCK_PATTERN's lazy group takes at least one character and stops at the
// first bar after it; a character's first byte is never a bar, so the search for the bar may
// start at the name's second byte.
std::optional<QByteArrayView> block_name(const uchar* p, const uchar* eol) {
    const uchar* name = p + BLOCK_PREFIX.size();
    if (name >= eol)
        return std::nullopt;
    const uchar* bar = find_byte(name + 1, eol, '|');
    if (bar == eol)
        return std::nullopt;
    return span(name, bar);
}

// The length of the decimal digit (DECIMAL_DIGIT_ZEROS, as in LIM_PATTERN) at p, or 0.
int digit_length(const uchar* p, const uchar* eol) {
    if (*p >= '0' && *p <= '9')
        return 1;
    if (*p < 0x80)
        return 0;
    char32_t cp = 0;
    const int length = read_code_point(p, eol, cp);
    return length != 0 && is_decimal_digit(cp) ? length : 0;
}

// The leftmost LIM_PATTERN match in [p, eol), where p is the line's first "{@LIM": digits, a
// bar, at least one character that is no "}", then "}}". A match can begin only at "{@LIM",
// and from each such start the pattern has a single way to match, so each start is tried
// once. Linear in the line: digit runs of different starts never overlap, and the first "}"
// after a body is remembered for the later starts, whose bodies begin further on.
Q_ALWAYS_INLINE std::optional<QByteArrayView> limit_record(const uchar* p, const uchar* eol) {
    const uchar* brace = nullptr; // the first "}" at or after some earlier body start
    for (const uchar* q = p; q < eol;) {
        const uchar* after = q + LIM_PREFIX.size();
        const uchar* digits = after;
        while (after < eol)
            if (const int length = digit_length(after, eol); length != 0)
                after += length;
            else
                break;
        if (after > digits && after < eol && *after == '|') {
            const uchar* body = after + 1;
            if (!brace || brace < body)
                brace = find_byte(body, eol, '}');
            if (brace > body && brace + 1 < eol && brace[1] == '}')
                return span(q, brace + 2);
        }
        // The next "{@LIM" of the line, if any.
        q = find_byte(std::max(q + 1, after), eol, '{');
        while (q < eol && !starts_with<LIM_PREFIX>(q, eol))
            q = find_byte(q + 1, eol, '{');
    }
    return std::nullopt;
}

// The records of a log, read piece by piece; each piece starts at a line start and follows the
// one before.
struct Extraction {
    LogRecords records;
    bool block_open = false; // the block record added last
    uint64_t base = 0;       // where the piece fed next starts in the log

    void feed(QByteArrayView piece) {
        const auto* begin = reinterpret_cast<const uchar*>(piece.data());
        const auto* end = begin + piece.size();
        const auto at = [this, begin](const uchar* p) { return base + uint64_t(p - begin); };
        for (const uchar* p = find_candidate(begin, end); p < end; p = find_candidate(p, end)) {
            if (starts_with<BLOCK_PREFIX>(p, end) && at_trimmed_line_start(begin, p)) {
                const uchar* eol = line_end(p, end);
                if (const auto name = block_name(p, eol)) {
                    records.add_block(*name, at(p));
                    block_open = true;
                    p = eol;
                    continue;
                }
            } else if (block_open && starts_with<LIM_PREFIX>(p, end)) {
                // The line's first "{@LIM" closes the block, with or without a limit record.
                const uchar* eol = line_end(p, end);
                if (const auto limit = limit_record(p, eol))
                    records.set_limit(*limit, at(p));
                block_open = false;
                p = eol;
                continue;
            }
            ++p;
        }
        base += uint64_t(piece.size());
    }

    // After the first piece of a log of `total` bytes: size the name table from what it held.
    void expect(qsizetype piece, qint64 total) {
        if (piece > 0 && total > piece)
            records.expect_growth(double(total) / double(piece) * 1.1);
    }

    LogRecords finish() {
        records.finish();
        return std::move(records);
    }
};

// The second pass over a log whose records are known, made only for a report: the line ends
// are counted up to each place where a record starts, the places taken in the order they
// stand in the log.
class LineCounter {
public:
    explicit LineCounter(const LogRecords& records) : _records(&records) {
        const size_t count = records.name_count();
        _lines.first.assign(count, 0);
        _lines.deciding.assign(count, 0);
        // First records stand in the order of their names; deciding records too, unless names
        // repeat.
        _deciding_order.resize(count);
        std::iota(_deciding_order.begin(), _deciding_order.end(), uint32_t(0));
        const auto earlier = [&records](uint32_t a, uint32_t b) {
            return records.deciding_at(a) < records.deciding_at(b);
        };
        if (!std::is_sorted(_deciding_order.begin(), _deciding_order.end(), earlier))
            std::sort(_deciding_order.begin(), _deciding_order.end(), earlier);
        _deciding_at = next_deciding_at();
    }

    // Looks at 64 bytes at a time: the line ends among them as a mask, and the line of each
    // record that starts there from the ends before it.
    void feed(QByteArrayView piece) {
        const auto* p = reinterpret_cast<const uchar*>(piece.data());
        for (qsizetype left = piece.size(); left > 0;) {
            const int n = int(std::min<qsizetype>(left, 64));
            const uint64_t mask = kernels::line_end_mask(p, n, _after_cr);
            while (std::min(_first_at, _deciding_at) < _base + uint64_t(n)) {
                const bool first = _first_at <= _deciding_at;
                const uint64_t before =
                    (uint64_t(1) << ((first ? _first_at : _deciding_at) - _base)) - 1;
                const uint64_t line = _line + count_bits(mask & before);
                if (first) {
                    _lines.first[_next_first++] = line;
                    _first_at = next_first_at();
                } else {
                    _lines.deciding[_deciding_order[_next_deciding++]] = line;
                    _deciding_at = next_deciding_at();
                }
            }
            _line += count_bits(mask);
            _after_cr = p[n - 1] == '\r';
            _base += uint64_t(n);
            p += n;
            left -= n;
        }
    }

    void expect(qsizetype, qint64) {}

    // Records beyond the end, of a log that has since become shorter, keep line 0.
    RecordLines finish() { return std::move(_lines); }

private:
    // Where the next first and the next deciding record start; UINT64_MAX once all are found.
    uint64_t next_first_at() const {
        return _next_first < _records->name_count() ? _records->first_at(_next_first) : UINT64_MAX;
    }
    uint64_t next_deciding_at() const {
        return _next_deciding < _records->name_count()
                   ? _records->deciding_at(_deciding_order[_next_deciding])
                   : UINT64_MAX;
    }

    const LogRecords* _records;
    RecordLines _lines;
    std::vector<uint32_t> _deciding_order; // name positions by where their deciding record starts
    size_t _next_first = 0;                // the next name whose first record is to be found
    size_t _next_deciding = 0;             // in _deciding_order
    uint64_t _first_at = next_first_at();
    uint64_t _deciding_at = UINT64_MAX; // set once _deciding_order is
    uint64_t _base = 0;                 // where the piece fed next starts
    uint64_t _line = 1;                 // at the end of the pieces fed so far
    bool _after_cr = false;
};

constexpr qsizetype READ_CHUNK = 1 << 16;

template <class Reader> auto scan_utf8(QByteArrayView bytes, Reader reader) {
    const qsizetype first = after_last_boundary(bytes.first(std::min(bytes.size(), READ_CHUNK)));
    reader.feed(bytes.first(first));
    reader.expect(first, bytes.size());
    reader.feed(bytes.sliced(first));
    return reader.finish();
}

// Read in pieces of whole lines through one reused buffer: a large log then costs neither its
// size in memory nor the page faults of a fresh buffer of that size.
template <class Reader> auto scan_pieces(const std::filesystem::path& path, Reader reader) {
    QFile file;
    open_regular_file(file, path);
    const qint64 total = file.size();
    PlainArray<char> buffer; // grows with the longest line, in place
    buffer.resize_uninitialized(READ_CHUNK);
    size_t held = 0; // bytes of an unfinished line kept at the front
    bool first = true;
    for (;;) {
        if (held == buffer.size()) // a line longer than the buffer: read on in pieces, each
            buffer.resize_uninitialized(buffer.size() + READ_CHUNK * 16); // looked at while hot
        const qint64 got = file.read(buffer.data() + held, qint64(buffer.size() - held));
        if (got < 0)
            throw FileError(file.errorString());
        if (got == 0)
            break;
        const QByteArrayView filled(buffer.data(), qsizetype(held) + got);
        const qsizetype cut = after_last_boundary(filled.sliced(qsizetype(held)));
        if (cut == 0) {
            held = size_t(filled.size());
            continue;
        }
        reader.feed(filled.first(qsizetype(held) + cut));
        if (std::exchange(first, false))
            reader.expect(qsizetype(held) + cut, total);
        held = size_t(filled.size()) - (held + size_t(cut));
        std::memmove(buffer.data(), filled.data() + filled.size() - held, held);
    }
    reader.feed(QByteArrayView(buffer.data(), qsizetype(held)));
    return reader.finish();
}

template <class Reader> auto scan_file(const std::filesystem::path& path, Reader reader) {
    try {
        return scan_pieces(path, std::move(reader));
    } catch (const std::bad_alloc&) { // a line too long, or records too many
        throw FileError(not_enough_memory(path));
    }
}

} // namespace

LogRecords extract_records_from_utf8(QByteArrayView bytes) {
    return scan_utf8(bytes, Extraction{});
}

LogRecords extract_records_from_file(const std::filesystem::path& path) {
    return scan_file(path, Extraction{});
}

RecordLines find_record_lines(QByteArrayView bytes, const LogRecords& records) {
    return scan_utf8(bytes, LineCounter(records));
}

RecordLines find_record_lines(const std::filesystem::path& path, const LogRecords& records) {
    return scan_file(path, LineCounter(records));
}

} // namespace brivalo
