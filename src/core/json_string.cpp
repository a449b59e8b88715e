#include "core/json_string.h"

#include "core/utf8.h"

namespace brivalo {

namespace {

void append_escape(QByteArray& out, char32_t unit) {
    static constexpr char HEX[] = "0123456789abcdef";
    const char escape[] = {'\\',
                           'u',
                           HEX[(unit >> 12) & 0xF],
                           HEX[(unit >> 8) & 0xF],
                           HEX[(unit >> 4) & 0xF],
                           HEX[unit & 0xF]};
    out.append(escape, sizeof escape);
}

} // namespace

void append_json_string(QByteArray& out, QByteArrayView text, bool ascii_only) {
    // 0xE2 leads U+2028 and U+2029, which JSON allows as they are but JavaScript did not.
    const auto plain = [ascii_only](uchar c) {
        return c >= 0x20 && c != '"' && c != '\\' && (ascii_only ? c < 0x7F : c != 0xE2);
    };
    out += '"';
    const auto* p = reinterpret_cast<const uchar*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const auto* run = p;
        while (p < end && plain(*p))
            ++p;
        out.append(reinterpret_cast<const char*>(run), p - run);
        if (p == end)
            break;
        const uchar c = *p;
        if (c < 0x80) {
            ++p;
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                append_escape(out, c);
            }
            continue;
        }
        char32_t cp = 0;
        int length = read_generalized(p, end, cp);
        if (length == 0) { // bytes that no parse gives; written as they decode
            cp = 0xFFFD;
            length = 1;
        }
        if (!ascii_only && cp != 0x2028 && cp != 0x2029 && cp != 0xFFFD) {
            out.append(reinterpret_cast<const char*>(p), length);
            p += length;
            continue;
        }
        p += length;
        if (cp >= 0x10000) {
            append_escape(out, 0xD800 + ((cp - 0x10000) >> 10));
            append_escape(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            append_escape(out, cp);
        }
    }
    out += '"';
}

} // namespace brivalo
