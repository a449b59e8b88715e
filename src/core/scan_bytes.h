#pragma once

// What the scanner recognises of single bytes. Line boundaries and trimmed characters are
// recognised by their UTF-8 forms: their lead bytes can never be part of another sequence, so
// the byte forms stand exactly where the decoded characters do. The classes derive from the
// character sets in utf8.h, so both always hold the same characters.

#include "core/utf8.h"

#include <array>

namespace brivalo::scan {

namespace detail {

constexpr uchar utf8_lead(char32_t c) {
    if (c < 0x80)
        return uchar(c);
    if (c < 0x800)
        return uchar(0xC0 | (c >> 6));
    if (c < 0x10000)
        return uchar(0xE0 | (c >> 12));
    return uchar(0xF0 | (c >> 18));
}

enum : uchar { BOUNDARY = 1, BOUNDARY_LEAD = 2 };

constexpr std::array<uchar, 256> byte_classes() {
    std::array<uchar, 256> classes{};
    for (const char32_t c : LINE_BOUNDARIES)
        classes[utf8_lead(c)] |= c < 0x80 ? BOUNDARY | BOUNDARY_LEAD : BOUNDARY_LEAD;
    return classes;
}

inline constexpr std::array<uchar, 256> BYTE_CLASSES = byte_classes();

} // namespace detail

// A line boundary of one byte: LF, VT, FF, CR, U+001C..U+001E.
constexpr bool is_single_byte_boundary(uchar c) {
    return detail::BYTE_CLASSES[c] & detail::BOUNDARY;
}

// A byte that may begin a line boundary: the single-byte ones and the lead bytes of U+0085,
// U+2028 and U+2029.
constexpr bool is_boundary_lead(uchar c) {
    return detail::BYTE_CLASSES[c] & detail::BOUNDARY_LEAD;
}

// A line boundary starts at p. CR LF counts as two boundaries around an empty line, which is
// ignored like any other.
inline bool is_boundary_at(const uchar* p, const uchar* end) {
    if (is_single_byte_boundary(p[0]))
        return true;
    char32_t c = 0;
    return is_boundary_lead(p[0]) && read_code_point(p, end, c) != 0 && is_line_boundary(c);
}

// "{@B" or "{@L" starts at p: the only places where "{@BLOCK|" or "{@LIM" can begin. Logs
// carry many other "{@" records, so this skips far more than a search for "{".
inline bool is_candidate(const uchar* p, const uchar* end) {
    return end - p >= 3 && p[0] == '{' && p[1] == '@' && (p[2] == 'B' || p[2] == 'L');
}

} // namespace brivalo::scan
