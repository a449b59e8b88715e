#include "core/log_data.h"

#include "core/file_error.h"
#include "core/text_file.h"

#include <QFile>

#include <array>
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
    const size_t hash = qHash(name); // unseeded: Qt then uses a much faster hash than SipHash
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

// The scan works on the UTF-8 bytes and decodes only the lines that matter. Every record the
// extraction looks at begins with "{@BLOCK|" or "{@LIM", so the scan jumps between those, and
// a line without either changes nothing. Line boundaries and the
// trimmed characters are recognised by their UTF-8 forms: their lead bytes can never be part
// of another sequence, so the byte forms stand exactly where the decoded characters do.
namespace {

constexpr std::string_view BLOCK_PREFIX = "{@BLOCK|";
constexpr std::string_view LIM_PREFIX = LIM_TRIGGER;

constexpr std::array<bool, 256> boundary_leads() {
    std::array<bool, 256> t{};
    for (uchar c : {0x0A, 0x0B, 0x0C, 0x0D, 0x1C, 0x1D, 0x1E, 0xC2, 0xE2})
        t[c] = true;
    return t;
}
constexpr auto BOUNDARY_LEAD = boundary_leads();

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

const uchar* line_end(const uchar* p, const uchar* end) {
    for (; p < end; ++p)
        if (BOUNDARY_LEAD[*p] && is_boundary_at(p, end))
            return p;
    return end;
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
        if (room >= 3) {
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

bool starts_with(const uchar* p, const uchar* end, std::string_view prefix) {
    return size_t(end - p) >= prefix.size() && std::memcmp(p, prefix.data(), prefix.size()) == 0;
}

QString decode(const uchar* from, const uchar* to) {
    return decode_utf8(QByteArrayView(reinterpret_cast<const char*>(from), to - from));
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
// first bar after it.
std::optional<QString> block_name(const uchar* p, const uchar* eol) {
    const uchar* name = p + BLOCK_PREFIX.size();
    if (name >= eol)
        return std::nullopt;
    const uchar* bar = find_byte(name + 1, eol, '|');
    if (bar == eol)
        return std::nullopt;
    return decode(name, bar);
}

// The leftmost LIM_PATTERN match in [p, eol), where p is the line's first "{@LIM". With ASCII
// digits the record is matched here: digits, a bar, at least one character that is no "}",
// then "}}". Other digits go to the pattern itself, which knows every Unicode digit.
Limit limit_record(const uchar* p, const uchar* eol) {
    for (const uchar* q = p; q < eol;) {
        const uchar* digit = q + LIM_PREFIX.size();
        const uchar* after = digit;
        while (after < eol && *after >= '0' && *after <= '9')
            ++after;
        if (digit == eol || *digit >= 0x80 || (after < eol && *after >= 0x80)) {
            const auto match = LIM_PATTERN.match(decode(q, eol));
            return match.hasMatch() ? Limit(match.captured(0)) : std::nullopt;
        }
        if (after > digit && after < eol && *after == '|') {
            const uchar* body = after + 1;
            const uchar* brace = find_byte(body, eol, '}');
            if (brace > body && brace + 1 < eol && brace[1] == '}')
                return decode(q, brace + 2);
        }
        // The next "{@LIM" of the line, if any.
        q = find_byte(q + 1, eol, '{');
        while (q < eol && !starts_with(q, eol, LIM_PREFIX))
            q = find_byte(q + 1, eol, '{');
    }
    return std::nullopt;
}

// The extraction's state between pieces of a log; each piece starts at a line start.
struct Extraction {
    LogData data;
    std::optional<size_t> open_block; // its position in data.limits

    void feed(QByteArrayView piece) {
        const auto* begin = reinterpret_cast<const uchar*>(piece.data());
        const auto* end = begin + piece.size();
        for (const uchar* p = find_candidate(begin, end); p < end; p = find_candidate(p, end)) {
            if (starts_with(p, end, BLOCK_PREFIX) && at_trimmed_line_start(begin, p)) {
                const uchar* eol = line_end(p, end);
                if (auto name = block_name(p, eol)) {
                    open_block = data.limits.set(*name, std::nullopt);
                    // The map's copy of the name, so that repeated names share one string.
                    data.blocks.append(data.limits.entries()[*open_block].first);
                    p = eol;
                    continue;
                }
            } else if (open_block && starts_with(p, end, LIM_PREFIX)) {
                // The line's first "{@LIM" closes the block, with or without a limit record.
                const uchar* eol = line_end(p, end);
                if (Limit limit = limit_record(p, eol))
                    data.limits.set_at(*open_block, std::move(limit));
                open_block.reset();
                p = eol;
                continue;
            }
            ++p;
        }
    }
};

// Just past the last single-byte line boundary in `bytes`, or 0. No multi-byte character
// spans such a cut, and what follows it starts a line.
qsizetype after_last_boundary(QByteArrayView bytes) {
    for (qsizetype i = bytes.size(); i > 0; --i)
        if (is_single_byte_boundary(uchar(bytes[i - 1])))
            return i;
    return 0;
}

constexpr qsizetype READ_CHUNK = 1 << 16;

} // namespace

LogData extract_data_from_utf8(QByteArrayView bytes) {
    Extraction extraction;
    extraction.feed(bytes);
    return std::move(extraction.data);
}

LogData extract_data_from_text(const QString& text) {
    return extract_data_from_utf8(text.toUtf8());
}

// Read in pieces of whole lines through one reused buffer: a large log then costs neither its
// size in memory nor the page faults of a fresh buffer of that size.
LogData extract_data_from_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw FileError(file.errorString());
    Extraction extraction;
    QByteArray buffer(READ_CHUNK, Qt::Uninitialized);
    qsizetype held = 0; // bytes of an unfinished line kept at the front
    for (;;) {
        if (held == buffer.size())
            buffer.resize(buffer.size() * 2); // a line longer than the buffer
        const qint64 got = file.read(buffer.data() + held, buffer.size() - held);
        if (got < 0)
            throw FileError(file.errorString());
        if (got == 0)
            break;
        const QByteArrayView filled(buffer.constData(), held + got);
        const qsizetype cut = after_last_boundary(filled.sliced(held));
        if (cut == 0) {
            held = filled.size();
            continue;
        }
        extraction.feed(filled.first(held + cut));
        held = filled.size() - (held + cut);
        std::memmove(buffer.data(), filled.data() + filled.size() - held, size_t(held));
    }
    extraction.feed(QByteArrayView(buffer.constData(), held));
    return std::move(extraction.data);
}

} // namespace brivalo
