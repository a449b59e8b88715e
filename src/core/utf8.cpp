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

constexpr bool is_escaped_byte(char16_t unit) {
    return unit >= ESCAPE_BASE + 0x80 && unit <= ESCAPE_BASE + 0xFF;
}

} // namespace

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

char* write_shown(char* out, QByteArrayView utf8) {
    const auto put = [&out](QByteArrayView bytes) {
        std::memcpy(out, bytes.data(), size_t(bytes.size()));
        out += bytes.size();
    };
    // A control character's UTF-8 begins with a byte below 0x20, DEL, or the lead of C1 (0xC2)
    // or of U+2028 and U+2029 (0xE2): text with none of them is shown as it is.
    const auto may_lead_control = [](char b) {
        return uchar(b) < 0x20 || uchar(b) == 0x7F || uchar(b) == 0xC2 || uchar(b) == 0xE2;
    };
    if (std::none_of(utf8.begin(), utf8.end(), may_lead_control) ||
        each_code_point(utf8, [](char32_t cp, bool ok) { return ok && !is_control(cp); })) {
        put(utf8);
        return out;
    }
    static constexpr char HEX[] = "0123456789abcdef";
    const auto* p = reinterpret_cast<const uchar*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        char32_t cp = 0;
        bool ok = false;
        const int length = decode_one(p, end, cp, ok);
        if (!ok) {
            put("\xEF\xBF\xBD");
        } else if (cp == u'\\') {
            put("\\\\");
        } else if (cp == 0x2028 || cp == 0x2029) {
            put(cp == 0x2028 ? "\\u2028" : "\\u2029");
        } else if (is_control(cp)) {
            const char escape[] = {'\\', 'x', HEX[cp >> 4], HEX[cp & 0xF]};
            put(QByteArrayView(escape, 4));
        } else {
            put(QByteArrayView(p, length));
        }
        p += length;
    }
    return out;
}

void append_shown(QByteArray& out, QByteArrayView utf8) {
    const qsizetype start = out.size();
    out.resize(start + shown_size_bound(utf8.size()));
    out.truncate(write_shown(out.data() + start, utf8) - out.constData());
}

void append_shown(QString& out, QStringView text) {
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return is_control(c.unicode()); })) {
        out += text;
        return;
    }
    QByteArray shown;
    append_shown(shown, text.toUtf8());
    out += QString::fromUtf8(shown);
}

QString shown_text(QStringView text) {
    QString out;
    append_shown(out, text);
    return out;
}

} // namespace brivalo
