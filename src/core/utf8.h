#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <iterator>
#include <string>

namespace brivalo {

// The characters that end a line: LF, VT, FF, CR, U+001C..U+001E, U+0085, U+2028 and U+2029.
// CR LF is one line end. The scanner, the decoder and the runner all split lines at exactly
// these.
inline constexpr char32_t LINE_BOUNDARIES[] = {0x0A, 0x0B, 0x0C, 0x0D,   0x1C,
                                               0x1D, 0x1E, 0x85, 0x2028, 0x2029};
// The white space trimmed from both ends of a line besides the line boundaries (Python's
// str.strip() set, which holds U+001F but not the zero-width space).
inline constexpr char32_t LINE_SPACES[] = {0x09,   0x1F,   0x20,   0xA0,   0x1680, 0x2000, 0x2001,
                                           0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                                           0x2009, 0x200A, 0x202F, 0x205F, 0x3000};

// The decimal digits of "{@LIM<digits>|": Unicode 14.0's category Nd, the Unicode of Brivalo's
// Qt 6.4, by the first code point of each run of ten (Unicode encodes every decimal digit in
// such a run, 0 to 9). A fixed list, so that no Python or Qt with other tables can change
// what a log says: the runner template's DIGIT_ZEROS is held against it by a test.
inline constexpr char32_t DECIMAL_DIGIT_ZEROS[] = {
    0x30,    0x660,   0x6F0,   0x7C0,   0x966,   0x9E6,   0xA66,   0xAE6,   0xB66,   0xBE6,
    0xC66,   0xCE6,   0xD66,   0xDE6,   0xE50,   0xED0,   0xF20,   0x1040,  0x1090,  0x17E0,
    0x1810,  0x1946,  0x19D0,  0x1A80,  0x1A90,  0x1B50,  0x1BB0,  0x1C40,  0x1C50,  0xA620,
    0xA8D0,  0xA900,  0xA9D0,  0xA9F0,  0xAA50,  0xABF0,  0xFF10,  0x104A0, 0x10D30, 0x11066,
    0x110F0, 0x11136, 0x111D0, 0x112F0, 0x11450, 0x114D0, 0x11650, 0x116C0, 0x11730, 0x118E0,
    0x11950, 0x11C50, 0x11D50, 0x11DA0, 0x16A60, 0x16AC0, 0x16B50, 0x1D7CE, 0x1D7D8, 0x1D7E2,
    0x1D7EC, 0x1D7F6, 0x1E140, 0x1E2F0, 0x1E950, 0x1FBF0};
static_assert(std::is_sorted(std::begin(DECIMAL_DIGIT_ZEROS), std::end(DECIMAL_DIGIT_ZEROS)));

constexpr bool is_decimal_digit(char32_t c) {
    // The last zero at or below c, in the sorted list.
    const auto* after =
        std::upper_bound(std::begin(DECIMAL_DIGIT_ZEROS), std::end(DECIMAL_DIGIT_ZEROS), c);
    return after != std::begin(DECIMAL_DIGIT_ZEROS) && c - after[-1] < 10;
}

constexpr bool is_line_boundary(char32_t c) {
    return std::find(std::begin(LINE_BOUNDARIES), std::end(LINE_BOUNDARIES), c) !=
           std::end(LINE_BOUNDARIES);
}

// True for every character trimmed from a line's ends, line boundaries included.
constexpr bool is_trimmed(char32_t c) {
    return is_line_boundary(c) ||
           std::find(std::begin(LINE_SPACES), std::end(LINE_SPACES), c) != std::end(LINE_SPACES);
}

constexpr bool is_continuation(uchar b) {
    return b >= 0x80 && b <= 0xBF;
}

// The well-formed UTF-8 sequence at `p`: sets `cp` and returns its length, or returns 0 when
// the bytes there are ill-formed. `p` < `end`.
int read_code_point(const uchar* p, const uchar* end, char32_t& cp);

// UTF-16 surrogates. Generalized UTF-8, the form the configuration's strings are kept in, has a
// three-byte form for each, so that a lone "\ud800" in the file is written back as it was read.
constexpr bool is_high_surrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool is_low_surrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The code point at `p` in generalized UTF-8 (read_code_point, and a surrogate's three-byte
// form): sets `cp` and returns the length, or returns 0 for bytes that are ill-formed.
int read_generalized(const uchar* p, const uchar* end, char32_t& cp);

// Appends `cp` in UTF-8; a surrogate gets its generalized three-byte form.
void append_utf8(std::string& out, char32_t cp);

// UTF-8 decoding with one U+FFFD for each maximal ill-formed subsequence, the way the
// runner's Python decoder does it, so both reach the same verdict on the same bytes.
QString decode_utf8(QByteArrayView bytes);

// True when `bytes` is well-formed UTF-8 (no surrogates, no overlong forms).
bool is_valid_utf8(QByteArrayView bytes);

// Python's "surrogateescape": `bytes` as they decode, each byte that starts no well-formed
// sequence as U+DC80..U+DCFF, so that the text stands for exactly these bytes and bytes that
// read alike stay apart. Well-formed UTF-8 holds no surrogates, so an escaped byte can only
// stand for itself, and encode_surrogate_escaped gives the bytes back.
QString decode_surrogate_escaped(QByteArrayView bytes);
QByteArray encode_surrogate_escaped(QStringView text);
// Whether `unit` stands for such a byte.
bool is_escaped_byte(char16_t unit);

// CR LF and lone CR become LF.
QString normalize_newlines(QString text);

// Splits at the line boundaries; a boundary at the very end yields no further empty line.
QStringList split_lines(QStringView text);

// Whether `c` is a control character that a terminal may act on or that ends a line in an
// editor: C0, DEL, C1, U+2028 and U+2029.
constexpr bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// `bytes` in the one form every report shows a name, a limit or a path in: as it is, unless it
// holds a control character or bytes that are not UTF-8, or begins with $' ; then quoted as
// bash's printf %q quotes it, $'x\E' or $'a\377.log', which the shell reads back to exactly
// these bytes. So each stays on one line, nothing reaches a terminal but text, no raw name reads
// as a quoted one and no two names are shown alike.
void append_shown(QByteArray& out, QByteArrayView bytes);
// The same written at `out`, which has room for shown_size_bound bytes; returns its end.
char* write_shown(char* out, QByteArrayView bytes);
// The most that the shown form of `size` bytes takes: each byte at most four, and the quotes.
constexpr qsizetype shown_size_bound(qsizetype size) {
    return 4 * size + 3;
}
// The same for text that stands for bytes, as exact_path_text gives a path: each of
// U+DC80..U+DCFF for the byte that is not UTF-8 (on Windows a name's UTF-16 as it is).
void append_shown(QString& out, QStringView text);
QString shown_text(QStringView text);

} // namespace brivalo
