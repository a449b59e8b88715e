#include "core/utf8.h"

#include <cstring>

using namespace Qt::StringLiterals;

namespace brivalo {

namespace {

constexpr char16_t REPLACEMENT = 0xFFFD;

// Length of the sequence a lead byte announces, or 0 when the byte cannot start one.
int sequence_length(uchar lead) {
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// The second byte's range depends on the lead, which is what rules out overlong forms,
// surrogates and code points beyond U+10FFFF.
bool valid_second(uchar lead, uchar b) {
    switch (lead) {
    case 0xE0:
        return b >= 0xA0 && b <= 0xBF;
    case 0xED:
        return b >= 0x80 && b <= 0x9F;
    case 0xF0:
        return b >= 0x90 && b <= 0xBF;
    case 0xF4:
        return b >= 0x80 && b <= 0x8F;
    default:
        return is_continuation(b);
    }
}

// Decodes one code point at `p`. Returns the number of bytes consumed and sets `cp` and `ok`,
// or clears `ok` for an ill-formed subsequence of that many bytes.
int decode_one(const uchar* p, const uchar* end, char32_t& cp, bool& ok) {
    const uchar lead = *p;
    const int length = sequence_length(lead);
    ok = false;
    if (length == 1) {
        cp = lead;
        ok = true;
        return 1;
    }
    if (length == 0)
        return 1;
    char32_t value = lead & (0x7F >> length);
    int used = 1;
    for (; used < length; ++used) {
        if (p + used >= end)
            return used;
        const uchar b = p[used];
        if (used == 1 ? !valid_second(lead, b) : !is_continuation(b))
            return used;
        value = (value << 6) | (b & 0x3F);
    }
    cp = value;
    ok = true;
    return length;
}

bool all_ascii(QByteArrayView bytes) {
    for (char c : bytes)
        if (static_cast<uchar>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

int read_code_point(const uchar* p, const uchar* end, char32_t& cp) {
    bool ok = false;
    const int length = decode_one(p, end, cp, ok);
    return ok ? length : 0;
}

int read_generalized(const uchar* p, const uchar* end, char32_t& cp) {
    if (p[0] == 0xED && end - p >= 3 && p[1] >= 0xA0 && p[1] <= 0xBF && (p[2] & 0xC0) == 0x80) {
        cp = 0xD000 | char32_t(p[1] & 0x3F) << 6 | char32_t(p[2] & 0x3F);
        return 3;
    }
    return read_code_point(p, end, cp);
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) { // surrogates too: the generalized form
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

namespace {

// Calls `take(cp, ok)` for each code point of `bytes` in turn (`ok` false for an ill-formed
// subsequence) until it returns false; returns whether every call returned true.
template <typename Take> bool each_code_point(QByteArrayView bytes, Take take) {
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        char32_t cp = 0;
        bool ok = false;
        p += decode_one(p, end, cp, ok);
        if (!take(cp, ok))
            return false;
    }
    return true;
}

} // namespace

QString decode_utf8(QByteArrayView bytes) {
    if (all_ascii(bytes))
        return QString::fromLatin1(bytes);
    QString out;
    out.reserve(bytes.size());
    each_code_point(bytes, [&out](char32_t cp, bool ok) {
        if (!ok)
            out.append(QChar(REPLACEMENT));
        else if (cp < 0x10000)
            out.append(QChar(static_cast<char16_t>(cp)));
        else
            out.append(QChar::fromUcs4(cp));
        return true;
    });
    return out;
}

bool is_valid_utf8(QByteArrayView bytes) {
    return each_code_point(bytes, [](char32_t, bool ok) { return ok; });
}

namespace {

constexpr char16_t ESCAPE_BASE = 0xDC00; // + the byte, for bytes 0x80..0xFF

} // namespace

bool is_escaped_byte(char16_t unit) {
    return unit >= ESCAPE_BASE + 0x80 && unit <= ESCAPE_BASE + 0xFF;
}

// A byte that starts no well-formed sequence is escaped alone: the bytes after the first of an
// ill-formed sequence are continuation bytes, which start none either, so this escapes exactly
// the bytes that Python's decoder does.
QString decode_surrogate_escaped(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    const auto* end = p + bytes.size();
    QString out;
    out.reserve(bytes.size());
    while (p < end) {
        char32_t cp = 0;
        if (const int length = read_code_point(p, end, cp)) {
            out.append(QString::fromUcs4(&cp, 1));
            p += length;
        } else {
            out.append(QChar(char16_t(ESCAPE_BASE + *p++)));
        }
    }
    return out;
}

QByteArray encode_surrogate_escaped(QStringView text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (is_escaped_byte(unit)) {
            bytes += char(unit - ESCAPE_BASE);
            continue;
        }
        const qsizetype length = is_high_surrogate(unit) && i + 1 < text.size() ? 2 : 1;
        bytes += text.mid(i, length).toUtf8();
        i += length - 1;
    }
    return bytes;
}

QString normalize_newlines(QString text) {
    if (!text.contains(u'\r'))
        return text;
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    return text;
}

QStringList split_lines(QStringView text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (!is_line_boundary(text[i].unicode()))
            continue;
        lines.append(text.mid(start, i - start).toString());
        if (text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start).toString());
    return lines;
}

namespace {

// Whether `bytes` is shown as it is: well-formed, without a control character, and not
// beginning as a quoted form does.
bool shown_as_it_is(QByteArrayView bytes) {
    if (bytes.startsWith("$'"))
        return false;
    const auto printable_ascii = [](char b) { return uchar(b) >= 0x20 && uchar(b) < 0x7F; };
    return std::all_of(bytes.begin(), bytes.end(), printable_ascii) ||
           each_code_point(bytes, [](char32_t cp, bool ok) { return ok && !is_control(cp); });
}

// The escapes of bash's $'...' for the characters that have one of their own.
char named_escape(uchar c) {
    switch (c) {
    case '\a':
        return 'a';
    case '\b':
        return 'b';
    case '\t':
        return 't';
    case '\n':
        return 'n';
    case '\v':
        return 'v';
    case '\f':
        return 'f';
    case '\r':
        return 'r';
    case 0x1B:
        return 'E';
    case '\\':
    case '\'':
        return char(c);
    }
    return 0;
}

} // namespace

// As bash's printf %q quotes what it cannot show: every byte of a control character or of an
// ill-formed sequence as \ooo (or its named escape), a backslash and a quote escaped, every other
// character as it is.
char* write_shown(char* out, QByteArrayView bytes) {
    const auto put = [&out](QByteArrayView part) {
        std::memcpy(out, part.data(), size_t(part.size()));
        out += part.size();
    };
    if (shown_as_it_is(bytes)) {
        put(bytes);
        return out;
    }
    put("$'");
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        char32_t cp = 0;
        bool ok = false;
        const int length = decode_one(p, end, cp, ok);
        if (ok && !is_control(cp) && cp != u'\\' && cp != u'\'') {
            put(QByteArrayView(p, length));
        } else if (const char escape = ok ? named_escape(uchar(cp)) : 0) {
            const char named[] = {'\\', escape};
            put(QByteArrayView(named, 2));
        } else {
            for (int i = 0; i < length; ++i) {
                const char octal[] = {'\\', char('0' + (p[i] >> 6)), char('0' + ((p[i] >> 3) & 7)),
                                      char('0' + (p[i] & 7))};
                put(QByteArrayView(octal, 4));
            }
        }
        p += length;
    }
    put("'");
    return out;
}

void append_shown(QByteArray& out, QByteArrayView bytes) {
    const qsizetype start = out.size();
    out.resize(start + shown_size_bound(bytes.size()));
    out.truncate(write_shown(out.data() + start, bytes) - out.constData());
}

void append_shown(QString& out, QStringView text) {
    const auto plain = [](QChar c) { return !is_control(c.unicode()) && !c.isSurrogate(); };
    if (!text.startsWith(u"$'") && std::all_of(text.begin(), text.end(), plain)) {
        out += text;
        return;
    }
    QByteArray shown;
    append_shown(shown, encode_surrogate_escaped(text));
    out += QString::fromUtf8(shown);
}

QString shown_text(QStringView text) {
    QString out;
    append_shown(out, text);
    return out;
}

} // namespace brivalo
