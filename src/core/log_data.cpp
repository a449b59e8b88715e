#include "core/log_data.h"

#include "core/file_error.h"
#include "core/text_file.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

using namespace Qt::StringLiterals;

namespace brivalo {

const QRegularExpression BLOCK_PATTERN(u"^\\{@BLOCK\\|(.+?)\\|"_s,
                                       QRegularExpression::UseUnicodePropertiesOption);
const QRegularExpression LIM_PATTERN(u"\\{@LIM\\d+\\|[^}]+\\}\\}"_s,
                                     QRegularExpression::UseUnicodePropertiesOption);

namespace {
uint32_t name_hash(const QString& name) {
    // Seeded per process, so that names chosen to collide cannot be computed in advance.
    static const size_t seed = QHashSeed::globalSeed();
    const size_t hash = qHash(name, seed);
    return uint32_t(hash ^ (uint64_t(hash) >> 32));
}
} // namespace

size_t LimitMap::slot_of(const QString& name, uint32_t hash) const {
    const size_t mask = _slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = _slots[i];
        if (slot.position == 0 || (slot.hash == hash && _entries[slot.position - 1].first == name))
            return i;
    }
}

void LimitMap::grow() {
    const std::vector<Slot> old =
        std::exchange(_slots, std::vector<Slot>(std::max<size_t>(16, _slots.size() * 2)));
    const size_t mask = _slots.size() - 1;
    for (const Slot& slot : old) {
        if (slot.position == 0)
            continue;
        size_t i = slot.hash & mask;
        while (_slots[i].position != 0)
            i = (i + 1) & mask;
        _slots[i] = slot;
    }
}

size_t LimitMap::set(const QString& name, Limit limit) {
    if (2 * (_entries.size() + 1) > _slots.size())
        grow(); // at most half full, so probes stay short
    const uint32_t hash = name_hash(name);
    Slot& slot = _slots[slot_of(name, hash)];
    if (slot.position != 0) {
        _entries[slot.position - 1].second = std::move(limit);
        return slot.position - 1;
    }
    _entries.emplace_back(name, std::move(limit));
    slot = {hash, uint32_t(_entries.size())};
    return _entries.size() - 1;
}

Limit LimitMap::value(const QString& name) const {
    const Limit* limit = find(name);
    return limit ? *limit : std::nullopt;
}

const Limit* LimitMap::find(const QString& name) const {
    if (_slots.empty())
        return nullptr;
    const Slot& slot = _slots[slot_of(name, name_hash(name))];
    return slot.position == 0 ? nullptr : &_entries[slot.position - 1].second;
}

// The scan works on the UTF-8 bytes and keeps names and limits as byte spans, decoding none of
// them. Every record the extraction looks at begins with "{@BLOCK|" or "{@LIM", so the scan
// jumps between those, and a line without either changes nothing. Line boundaries and the
// trimmed characters are recognised by their UTF-8 forms: their lead bytes can never be part
// of another sequence, so the byte forms stand exactly where the decoded characters do.
namespace {

constexpr std::string_view BLOCK_PREFIX = "{@BLOCK|";
constexpr std::string_view LIM_PREFIX = LIM_TRIGGER;

bool is_single_byte_boundary(uchar c) {
    return (c >= 0x0A && c <= 0x0D) || (c >= 0x1C && c <= 0x1E);
}

// A line boundary starts at p: LF, CR, VT, FF, U+001C..U+001E, U+0085, U+2028 or U+2029.
// CR LF counts as two boundaries around an empty line, which is ignored like any other.
bool is_boundary_at(const uchar* p, const uchar* end) {
    if (is_single_byte_boundary(p[0]))
        return true;
    if (p[0] == 0xC2)
        return end - p >= 2 && p[1] == 0x85;
    if (p[0] == 0xE2)
        return end - p >= 3 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9);
    return false;
}

bool is_boundary_lead(uchar c) {
    return is_single_byte_boundary(c) || c == 0xC2 || c == 0xE2;
}

#if defined(__SSE2__) || defined(_M_X64)
// Bit i set when p[i] is 0x0A..0x0D or 0x1C..0x1E.
unsigned single_boundaries16(const uchar* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i from_lf = _mm_sub_epi8(v, _mm_set1_epi8(0x0A));
    const __m128i from_fs = _mm_sub_epi8(v, _mm_set1_epi8(0x1C));
    const __m128i in_lf = _mm_cmpeq_epi8(_mm_min_epu8(from_lf, _mm_set1_epi8(3)), from_lf);
    const __m128i in_fs = _mm_cmpeq_epi8(_mm_min_epu8(from_fs, _mm_set1_epi8(2)), from_fs);
    return unsigned(_mm_movemask_epi8(_mm_or_si128(in_lf, in_fs)));
}

// Also the lead bytes of U+0085, U+2028 and U+2029.
unsigned boundary_leads16(const uchar* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i leads = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(char(0xC2))),
                                       _mm_cmpeq_epi8(v, _mm_set1_epi8(char(0xE2))));
    return single_boundaries16(p) | unsigned(_mm_movemask_epi8(leads));
}
#endif

// The first line boundary at or after p, or end.
const uchar* line_end(const uchar* p, const uchar* end) {
#if defined(__SSE2__) || defined(_M_X64)
    for (; end - p >= 16; p += 16)
        for (unsigned mask = boundary_leads16(p); mask != 0; mask &= mask - 1)
            if (const uchar* q = p + std::countr_zero(mask); is_boundary_at(q, end))
                return q;
#endif
    for (; p < end; ++p)
        if (is_boundary_lead(*p) && is_boundary_at(p, end))
            return p;
    return end;
}

bool is_continuation(uchar c) {
    return c >= 0x80 && c <= 0xBF;
}

// True when everything between the start of the line and `p` is trimmed white space.
bool at_trimmed_line_start(const uchar* begin, const uchar* p) {
    while (p > begin) {
        const uchar c = p[-1];
        const qsizetype room = p - begin;
        if (is_single_byte_boundary(c))
            return true;
        if (c == 0x09 || c == 0x1F || c == 0x20) {
            --p;
            continue;
        }
        if (room >= 2 && p[-2] == 0xC2 && (c == 0x85 || c == 0xA0)) {
            if (c == 0x85) // NEL ends the previous line
                return true;
            p -= 2;
            continue;
        }
        // Every three-byte form ends in a continuation byte; "E2 80 41" is a broken sequence
        // and a letter, not a space.
        if (room >= 3 && is_continuation(c)) {
            const uchar a = p[-3], b = p[-2];
            if (a == 0xE2 && b == 0x80 && (c == 0xA8 || c == 0xA9))
                return true;
            const bool wide_space = (a == 0xE1 && b == 0x9A && c == 0x80) ||
                                    (a == 0xE2 && b == 0x80 && (c <= 0x8A || c == 0xAF)) ||
                                    (a == 0xE2 && b == 0x81 && c == 0x9F) ||
                                    (a == 0xE3 && b == 0x80 && c == 0x80);
            if (wide_space) {
                p -= 3;
                continue;
            }
        }
        return false;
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

bool is_candidate(const uchar* p, const uchar* end) {
    return end - p >= 3 && p[0] == '{' && p[1] == '@' && (p[2] == 'B' || p[2] == 'L');
}

// The first "{@B" or "{@L" at or after `p`: the only places where "{@BLOCK|" or "{@LIM" can
// begin. Logs carry many other "{@" records, so this skips far more than a search for "{".
const uchar* find_candidate(const uchar* p, const uchar* end) {
#if defined(__SSE2__) || defined(_M_X64)
    // "{" is rare enough that checking each one found in 32 bytes at a time is cheapest.
    const __m128i brace = _mm_set1_epi8('{');
    for (; end - p >= 32; p += 32) {
        const auto braces = [p, brace](int offset) {
            return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + offset)), brace)));
        };
        for (unsigned mask = braces(0) | braces(16) << 16; mask != 0; mask &= mask - 1)
            if (const uchar* q = p + std::countr_zero(mask); is_candidate(q, end))
                return q;
    }
#endif
    for (; p < end; ++p)
        if (is_candidate(p, end))
            return p;
    return end;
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

// The length of the decimal digit (any of Unicode category Nd, as `\d` in LIM_PATTERN) at p,
// or 0.
int digit_length(const uchar* p, const uchar* eol) {
    if (*p >= '0' && *p <= '9')
        return 1;
    if (*p < 0x80)
        return 0;
    char32_t cp = 0;
    const int length = read_code_point(p, eol, cp);
    return length != 0 && QChar::category(cp) == QChar::Number_DecimalDigit ? length : 0;
}

// The leftmost LIM_PATTERN match in [p, eol), where p is the line's first "{@LIM": digits, a
// bar, at least one character that is no "}", then "}}". A match can begin only at "{@LIM",
// and from each such start the pattern has a single way to match, so each start is tried
// once. Linear in the line: digit runs of different starts never overlap, and the first "}"
// after a body is remembered for the later starts, whose bodies begin further on.
std::optional<QByteArrayView> limit_record(const uchar* p, const uchar* eol) {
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

// The extraction's state between pieces of a log; each piece starts at a line start.
struct Extraction {
    LogRecords records;
    bool block_open = false; // the block record added last

    void feed(QByteArrayView piece) {
        const auto* begin = reinterpret_cast<const uchar*>(piece.data());
        const auto* end = begin + piece.size();
        for (const uchar* p = find_candidate(begin, end); p < end; p = find_candidate(p, end)) {
            if (starts_with<BLOCK_PREFIX>(p, end) && at_trimmed_line_start(begin, p)) {
                const uchar* eol = line_end(p, end);
                if (const auto name = block_name(p, eol)) {
                    records.add_block(*name);
                    block_open = true;
                    p = eol;
                    continue;
                }
            } else if (block_open && starts_with<LIM_PREFIX>(p, end)) {
                // The line's first "{@LIM" closes the block, with or without a limit record.
                const uchar* eol = line_end(p, end);
                if (const auto limit = limit_record(p, eol))
                    records.set_limit(*limit);
                block_open = false;
                p = eol;
                continue;
            }
            ++p;
        }
    }

    // After the first piece of a log of `total` bytes: size the name table from what it held.
    void expect(qsizetype piece, qint64 total) {
        if (piece > 0 && total > piece)
            records.expect_growth(double(total) / double(piece) * 1.1);
    }
};

// Just past the last single-byte line boundary in `bytes`, or 0. No multi-byte character
// spans such a cut, and what follows it starts a line.
qsizetype after_last_boundary(QByteArrayView bytes) {
    const auto* begin = reinterpret_cast<const uchar*>(bytes.data());
    const uchar* p = begin + bytes.size();
#if defined(__SSE2__) || defined(_M_X64)
    for (; p - begin >= 16; p -= 16)
        if (const unsigned mask = single_boundaries16(p - 16); mask != 0)
            return (p - 16 - begin) + (32 - std::countl_zero(mask));
#endif
    for (; p > begin; --p)
        if (is_single_byte_boundary(p[-1]))
            return p - begin;
    return 0;
}

constexpr qsizetype READ_CHUNK = 1 << 16;

} // namespace

LogRecords extract_records_from_utf8(QByteArrayView bytes) {
    Extraction extraction;
    const qsizetype first = after_last_boundary(bytes.first(std::min(bytes.size(), READ_CHUNK)));
    extraction.feed(bytes.first(first));
    extraction.expect(first, bytes.size());
    extraction.feed(bytes.sliced(first));
    extraction.records.finish();
    return std::move(extraction.records);
}

// Read in pieces of whole lines through one reused buffer: a large log then costs neither its
// size in memory nor the page faults of a fresh buffer of that size.
LogRecords extract_records_from_file(const std::filesystem::path& path) {
    QFile file;
    open_regular_file(file, path);
    const qint64 total = file.size();
    Extraction extraction;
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
    extraction.records.finish();
    return std::move(extraction.records);
}

LogData to_log_data(const LogRecords& records) {
    LogData data;
    QStringList names;
    names.reserve(qsizetype(records.name_count()));
    for (size_t i = 0; i < records.name_count(); ++i) {
        names.append(decode_utf8(records.name(i)));
        const auto limit = records.limit(i);
        data.limits.set(names.back(), limit ? Limit(decode_utf8(*limit)) : std::nullopt);
    }
    data.blocks.reserve(qsizetype(records.block_count()));
    for (size_t i = 0; i < records.block_count(); ++i)
        data.blocks.append(names[qsizetype(records.block(i))]); // repeated names share one string
    return data;
}

LogData extract_data_from_utf8(QByteArrayView bytes) {
    return to_log_data(extract_records_from_utf8(bytes));
}

LogData extract_data_from_text(const QString& text) {
    return extract_data_from_utf8(text.toUtf8());
}

LogData extract_data_from_file(const std::filesystem::path& path) {
    return to_log_data(extract_records_from_file(path));
}

LogData extract_data_from_file(const QString& path) {
    return extract_data_from_file(to_fs_path(path));
}

} // namespace brivalo
