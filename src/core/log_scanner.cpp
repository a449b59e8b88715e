#include "core/log_scanner.h"

#include "core/file_error.h"
#include "core/file_io.h"
#include "core/scan_kernels.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <future>
#include <new>
#include <numeric>
#include <optional>
#include <system_error>
#include <type_traits>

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
// stand in the log. A long log is cut into ranges counted at once, each from its own start;
// the ranges are then put end to end.

// The positions of the names by where their deciding records start. First records stand in
// the order of their names already; deciding records too, unless names repeat.
std::vector<uint32_t> deciding_order(const LogRecords& records) {
    std::vector<uint32_t> order(records.name_count());
    std::iota(order.begin(), order.end(), uint32_t(0));
    const auto earlier = [&records](uint32_t a, uint32_t b) {
        return records.deciding_at(a) < records.deciding_at(b);
    };
    if (!std::is_sorted(order.begin(), order.end(), earlier))
        std::sort(order.begin(), order.end(), earlier);
    return order;
}

// The first of the places 0 .. count - 1 whose record starts at `from` or later, where the
// starts grow with the place.
template <class Start> size_t first_from(size_t count, uint64_t from, const Start& start) {
    size_t low = 0;
    while (count > 0) {
        const size_t half = count / 2;
        if (start(low + half) < from) {
            low += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return low;
}

// What one range found: the records that start in it, as spans of name positions (first
// records) and of the deciding order, each with the line ends before it in the range; and the
// line ends of the whole range.
struct RangeLines {
    size_t first_begin, first_end;
    size_t deciding_begin, deciding_end;
    uint64_t line_ends = 0;
};

class LineCounter {
public:
    // Counts from byte `from` of the log on; `after_cr` says whether the byte before it is a CR.
    LineCounter(const LogRecords& records, const std::vector<uint32_t>& order, RecordLines& lines,
                uint64_t from, bool after_cr)
        : _records(&records), _order(&order), _lines(&lines), _base(from), _after_cr(after_cr) {
        _range.first_begin = _next_first = first_from(
            records.name_count(), from, [&records](size_t i) { return records.first_at(i); });
        _range.deciding_begin = _next_deciding =
            first_from(order.size(), from, [&](size_t k) { return records.deciding_at(order[k]); });
        _first_at = next_first_at();
        _deciding_at = next_deciding_at();
    }

    // The next bytes of the range. Looks at 64 bytes at a time: the line ends among them as a
    // mask, and the line of each record that starts there from the ends before it.
    void feed(QByteArrayView piece) {
        const auto* p = reinterpret_cast<const uchar*>(piece.data());
        for (qsizetype left = piece.size(); left > 0;) {
            const int n = int(std::min<qsizetype>(left, 64));
            const uint64_t mask = kernels::line_end_mask(p, n, _after_cr);
            while (std::min(_first_at, _deciding_at) < _base + uint64_t(n)) {
                const bool first = _first_at <= _deciding_at;
                const uint64_t before =
                    (uint64_t(1) << ((first ? _first_at : _deciding_at) - _base)) - 1;
                const uint64_t ends = _range.line_ends + count_bits(mask & before);
                if (first) {
                    _lines->first[_next_first++] = ends;
                    _first_at = next_first_at();
                } else {
                    _lines->deciding[(*_order)[_next_deciding++]] = ends;
                    _deciding_at = next_deciding_at();
                }
            }
            _range.line_ends += count_bits(mask);
            _after_cr = p[n - 1] == '\r';
            _base += uint64_t(n);
            p += n;
            left -= n;
        }
    }

    RangeLines finish() {
        _range.first_end = _next_first;
        _range.deciding_end = _next_deciding;
        return _range;
    }

private:
    // Where the next first and the next deciding record start; UINT64_MAX once all are found.
    uint64_t next_first_at() const {
        return _next_first < _records->name_count() ? _records->first_at(_next_first) : UINT64_MAX;
    }
    uint64_t next_deciding_at() const {
        return _next_deciding < _order->size() ? _records->deciding_at((*_order)[_next_deciding])
                                               : UINT64_MAX;
    }

    const LogRecords* _records;
    const std::vector<uint32_t>* _order;
    RecordLines* _lines; // each range sets the lines of its own records only
    uint64_t _base;      // where the piece fed next starts in the log
    bool _after_cr;
    RangeLines _range{};
    size_t _next_first = 0;    // the next name whose first record is to be found
    size_t _next_deciding = 0; // in the deciding order
    uint64_t _first_at = UINT64_MAX;
    uint64_t _deciding_at = UINT64_MAX;
};

// A range is worth a thread of its own from this size on, and a log is cut into at most this
// many: two logs are counted at once.
constexpr uint64_t RANGE_SIZE = 16 << 20;
constexpr uint64_t MOST_RANGES = 4;

// The lines of `records` in a log of `size` bytes; `count(from, to, counter)` makes the counter
// for a range and feeds it the bytes [from, to), then returns its finish(). Records the log no
// longer reaches (it became shorter since) keep line 0.
template <class Count>
RecordLines count_lines(const LogRecords& records, uint64_t size, const Count& count) {
    RecordLines lines;
    lines.first.assign(records.name_count(), 0);
    lines.deciding.assign(records.name_count(), 0);
    const std::vector<uint32_t> order = deciding_order(records);
    const uint64_t ranges = std::clamp<uint64_t>(size / RANGE_SIZE, 1, MOST_RANGES);
    std::vector<std::future<RangeLines>> counted;
    for (uint64_t k = 0; k < ranges; ++k)
        // The first range on this thread, when its result is asked for.
        counted.push_back(std::async(k == 0 ? std::launch::deferred : std::launch::async,
                                     [&, from = size * k / ranges, to = size * (k + 1) / ranges] {
                                         return count(order, lines, from, to);
                                     }));
    uint64_t line = 1; // at the start of the range
    for (std::future<RangeLines>& range_lines : counted) {
        const RangeLines range = range_lines.get();
        for (size_t i = range.first_begin; i < range.first_end; ++i)
            lines.first[i] += line;
        for (size_t i = range.deciding_begin; i < range.deciding_end; ++i)
            lines.deciding[order[i]] += line;
        line += range.line_ends;
    }
    return lines;
}

constexpr qsizetype READ_CHUNK = 1 << 16;

// Read in pieces of whole lines through one reused buffer: a large log then costs neither its
// size in memory nor the page faults of a fresh buffer of that size.
LogRecords scan_pieces(const std::filesystem::path& path) {
    Extraction extraction;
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
        extraction.feed(filled.first(qsizetype(held) + cut));
        if (std::exchange(first, false))
            extraction.expect(qsizetype(held) + cut, total);
        held = size_t(filled.size()) - (held + size_t(cut));
        std::memmove(buffer.data(), filled.data() + filled.size() - held, held);
    }
    extraction.feed(QByteArrayView(buffer.data(), qsizetype(held)));
    return extraction.finish();
}

LogRecords scan_whole(QByteArrayView bytes) {
    Extraction extraction;
    const qsizetype first = after_last_boundary(bytes.first(std::min(bytes.size(), READ_CHUNK)));
    extraction.feed(bytes.first(first));
    extraction.expect(first, bytes.size());
    extraction.feed(bytes.sliced(first));
    return extraction.finish();
}

RecordLines count_lines_in(QByteArrayView bytes, const LogRecords& records) {
    return count_lines(
        records, uint64_t(bytes.size()),
        [&](const std::vector<uint32_t>& order, RecordLines& lines, uint64_t from, uint64_t to) {
            LineCounter counter(records, order, lines, from,
                                from > 0 && bytes[qsizetype(from) - 1] == '\r');
            counter.feed(bytes.sliced(qsizetype(from), qsizetype(to - from)));
            return counter.finish();
        });
}

RecordLines count_lines_in(const std::filesystem::path& path, const LogRecords& records) {
    QFile file;
    open_regular_file(file, path);
    // Each range reads through a file of its own, from the byte before it.
    const auto count = [&](const std::vector<uint32_t>& order, RecordLines& lines, uint64_t from,
                           uint64_t to) {
        QFile range;
        open_regular_file(range, path);
        const uint64_t start = from > 0 ? from - 1 : 0;
        if (!range.seek(qint64(start)))
            throw FileError(range.errorString());
        PlainArray<char> buffer;
        buffer.resize_uninitialized(READ_CHUNK);
        std::optional<LineCounter> counter;
        for (uint64_t at = start; at < to;) {
            const qint64 got =
                range.read(buffer.data(), qint64(std::min<uint64_t>(READ_CHUNK, to - at)));
            if (got < 0)
                throw FileError(range.errorString());
            if (got == 0)
                break;
            QByteArrayView piece(buffer.data(), got);
            if (!counter) { // the byte before the range comes first
                counter.emplace(records, order, lines, from, at < from && piece[0] == '\r');
                piece = piece.sliced(qsizetype(from - at));
            }
            counter->feed(piece);
            at += uint64_t(got);
        }
        return counter ? counter->finish() : RangeLines{};
    };
    return count_lines(records, uint64_t(file.size()), count);
}

// `read(log)`, where what the system refuses on the way (memory for a long line or for many
// records, a thread) is one more of its errors of reading the log.
template <class Log, class Read> auto reading(const Log& log, const Read& read) {
    try {
        return read(log);
    } catch (const std::bad_alloc&) {
        if constexpr (std::is_same_v<Log, std::filesystem::path>)
            throw FileError(not_enough_memory(log));
        else
            throw FileError(not_enough_memory());
    } catch (const std::system_error& error) {
        throw FileError(QString::fromStdString(error.code().message()));
    }
}

} // namespace

LogRecords extract_records_from_utf8(QByteArrayView bytes) {
    return reading(bytes, scan_whole);
}

LogRecords extract_records_from_file(const std::filesystem::path& path) {
    return reading(path, scan_pieces);
}

RecordLines find_record_lines(QByteArrayView bytes, const LogRecords& records) {
    return reading(bytes, [&](auto log) { return count_lines_in(log, records); });
}

RecordLines find_record_lines(const std::filesystem::path& path, const LogRecords& records) {
    return reading(path, [&](const auto& log) { return count_lines_in(log, records); });
}

} // namespace brivalo
