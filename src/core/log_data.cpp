#include "core/log_data.h"

#include "core/text_file.h"

#include <array>
#include <cstring>

using namespace Qt::StringLiterals;

namespace brivalo {

const QRegularExpression BLOCK_PATTERN(u"^\\{@BLOCK\\|(.+?)\\|"_s,
                                       QRegularExpression::UseUnicodePropertiesOption);
const QRegularExpression LIM_PATTERN(u"\\{@LIM\\d+\\|[^}]+\\}\\}"_s,
                                     QRegularExpression::UseUnicodePropertiesOption);

void LimitMap::set(const QString& name, Limit limit) {
    const auto found = _index.constFind(name);
    if (found != _index.cend()) {
        _entries[size_t(*found)].second = std::move(limit);
        return;
    }
    _index.insert(name, size());
    _entries.emplace_back(name, std::move(limit));
}

Limit LimitMap::value(const QString& name) const {
    const auto found = _index.constFind(name);
    return found == _index.cend() ? std::nullopt : _entries[size_t(*found)].second;
}

// The scan works on the UTF-8 bytes and decodes only the lines that matter. Every record the
// extraction looks at begins with "{", so the scan jumps from one "{" to the next, and a line
// without "{@BLOCK|" at its trimmed start or "{@LIM" changes nothing. Line boundaries and the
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

} // namespace

LogData extract_data_from_utf8(QByteArrayView bytes) {
    LogData data;
    std::optional<QString> open_block;
    const auto* begin = reinterpret_cast<const uchar*>(bytes.data());
    const auto* end = begin + bytes.size();
    const uchar* p = begin;
    while (p < end) {
        p = static_cast<const uchar*>(std::memchr(p, '{', size_t(end - p)));
        if (!p)
            break;
        if (starts_with(p, end, BLOCK_PREFIX) && at_trimmed_line_start(begin, p)) {
            const uchar* eol = line_end(p, end);
            const auto match = BLOCK_PATTERN.match(decode(p, eol));
            if (match.hasMatch()) {
                const QString name = match.captured(1);
                data.blocks.append(name);
                data.limits.set(name, std::nullopt);
                open_block = name;
                p = eol;
                continue;
            }
        } else if (open_block && starts_with(p, end, LIM_PREFIX)) {
            // The first "{@LIM" of the line: a limit record can only begin at or after it.
            const uchar* eol = line_end(p, end);
            const auto match = LIM_PATTERN.match(decode(p, eol));
            if (match.hasMatch())
                data.limits.set(*open_block, match.captured(0));
            open_block.reset();
            p = eol;
            continue;
        }
        ++p;
    }
    return data;
}

LogData extract_data_from_text(const QString& text) { return extract_data_from_utf8(text.toUtf8()); }

LogData extract_data_from_file(const QString& path) {
    return extract_data_from_utf8(read_file_bytes(path));
}

} // namespace brivalo
