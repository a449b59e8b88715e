#include "core/log_scanner.h"

#include "core/file_error.h"
#include "core/file_io.h"
#include "core/scan_kernels.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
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
// one before. Counted, the editor lines are counted on the way, by the search that looks at
// every byte between the records.
template <Lines LINES> struct Extraction {
    LogRecords records;
    bool block_open = false;                 // the block record added last
    uint64_t line = LINES == Lines::Counted; // the editor line of the byte looked at next, or 0
    bool after_cr = false;                   // the byte before the piece fed next is a CR

    const uchar* next_candidate(const uchar* p, const uchar* end, bool after_cr_at_p) {
        if constexpr (LINES == Lines::Counted)
            return find_candidate(p, end, after_cr_at_p, line);
        else
            return find_candidate(p, end);
    }

    void feed(QByteArrayView piece) {
        const auto* begin = reinterpret_cast<const uchar*>(piece.data());
        const auto* end = begin + piece.size();
        // The search counts the line ends it passes. What it skips after a candidate holds none:
        // the rest of a record's line before its end, or the candidate's "{", so the search
        // goes on after no CR.
        for (const uchar* p = next_candidate(begin, end, after_cr); p < end;
             p = next_candidate(p, end, false)) {
            if (starts_with<BLOCK_PREFIX>(p, end) && at_trimmed_line_start(begin, p)) {
                const uchar* eol = line_end(p, end);
                if (const auto name = block_name(p, eol)) {
                    records.add_block(*name, line);
                    block_open = true;
                    p = eol;
                    continue;
                }
            } else if (block_open && starts_with<LIM_PREFIX>(p, end)) {
                // The line's first "{@LIM" closes the block, with or without a limit record.
                const uchar* eol = line_end(p, end);
                if (const auto limit = limit_record(p, eol))
                    records.set_limit(*limit, line);
                block_open = false;
                p = eol;
                continue;
            }
            ++p;
        }
        after_cr = end > begin ? end[-1] == '\r' : after_cr;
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

constexpr qsizetype READ_CHUNK = 1 << 16;

// Read in pieces of whole lines through one reused buffer: a large log then costs neither its
// size in memory nor the page faults of a fresh buffer of that size.
template <Lines LINES> LogRecords scan_pieces(const std::filesystem::path& path) {
    Extraction<LINES> extraction;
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

template <Lines LINES> LogRecords scan_whole(QByteArrayView bytes) {
    Extraction<LINES> extraction;
    const qsizetype first = after_last_boundary(bytes.first(std::min(bytes.size(), READ_CHUNK)));
    extraction.feed(bytes.first(first));
    extraction.expect(first, bytes.size());
    extraction.feed(bytes.sliced(first));
    return extraction.finish();
}

// `read(log)`, where running out of memory on the way (for a long line or for many records) is
// one more of the system's errors of reading the log.
template <class Log, class Read> auto reading(const Log& log, const Read& read) {
    try {
        return read(log);
    } catch (const std::bad_alloc&) {
        if constexpr (std::is_same_v<Log, std::filesystem::path>)
            throw FileError(not_enough_memory(log));
        else
            throw FileError(not_enough_memory());
    }
}

} // namespace

LogRecords extract_records_from_utf8(QByteArrayView bytes, Lines lines) {
    return lines == Lines::Counted ? reading(bytes, scan_whole<Lines::Counted>)
                                   : reading(bytes, scan_whole<Lines::Uncounted>);
}

LogRecords extract_records_from_file(const std::filesystem::path& path, Lines lines) {
    return lines == Lines::Counted ? reading(path, scan_pieces<Lines::Counted>)
                                   : reading(path, scan_pieces<Lines::Uncounted>);
}

} // namespace brivalo
