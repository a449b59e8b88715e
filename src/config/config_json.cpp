/*
 * Reads and writes JSON text without recursion, so depth is bounded only by memory and
 * MAX_SAVED_INDENT. Parser walks the bytes once with an explicit stack of OpenContainer, each
 * gathering its values until its closing bracket turns it into a JsonValue. Integers that fit 64
 * bits become numbers, and every other number keeps its text as a NUMBER_TEXT binary. write_json
 * walks the finished value with its own stack of positions and writes leaves through write_scalar.
 * The two string converters move between the generalized UTF-8 held in values and QString, joining
 * only surrogates that form a pair.
 */
#include "config/config_json.h"

#include "core/json_string.h"
#include "core/utf8.h"

#include <QHash>

#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

namespace brivalo {

namespace {

// An object or array whose closing bracket has not been read yet. Its values are gathered
// here and become the container when it closes, so that nothing already built is copied.
struct OpenContainer {
    explicit OpenContainer(bool is_object) : object(is_object) {}

    // The positions hash finds a repeated key at once; its value is overwritten in place, so the
    // member keeps its first position.
    void add(JsonValue&& value) {
        if (!object) {
            items.push_back(std::move(value));
            return;
        }
        // The key is copied for the hash before it is moved into members below.
        const QByteArray name(key.data(), qsizetype(key.size()));
        if (const auto found = positions.constFind(name); found != positions.constEnd()) {
            members[*found].second = std::move(value);
            return;
        }
        positions.insert(name, members.size());
        // key is left moved-from here; the parser fills it again through key() before the next
        // value is added.
        members.emplace_back(std::move(key), std::move(value));
    }

    // Moves the gathered values into a new container; the OpenContainer is emptied by this and is
    // popped right after.
    JsonValue take() {
        if (!object) {
            JsonValue array(JsonValue::value_t::array);
            array.get_ref<JsonValue::array_t&>() = std::move(items);
            return array;
        }
        JsonValue result(JsonValue::value_t::object);
        auto& map = result.get_ref<JsonValue::object_t&>();
        map.reserve(members.size());
        for (auto& [name, value] : members)
            map.emplace_back(std::move(name), std::move(value));
        return result;
    }

    bool object;
    std::string key; // the member whose value comes next
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;
    QHash<QByteArray, size_t> positions; // of the members, by key
};

class Parser {
public:
    // Only pointers into the text are kept, so the text must outlive the parser unchanged.
    explicit Parser(QByteArrayView text)
        : _p(reinterpret_cast<const uchar*>(text.data())), _end(_p + text.size()) {}

    std::optional<JsonValue> parse();

private:
    // Only the four JSON whitespace bytes are skipped; anything else, a byte-order mark included,
    // is left for a later check to reject.
    void skip_space() {
        while (_p < _end && (*_p == ' ' || *_p == '\t' || *_p == '\n' || *_p == '\r'))
            ++_p;
    }
    bool take(char c) {
        if (_p == _end || *_p != uchar(c))
            return false;
        ++_p;
        return true;
    }
    // True when at least one digit was taken.
    bool take_digits() {
        const uchar* start = _p;
        while (_p < _end && *_p >= '0' && *_p <= '9')
            ++_p;
        return _p != start;
    }
    // Counts the indentation of one more line of the saved form at `depth`.
    bool indent(size_t depth) {
        // A value at depth 3 adds 6, the spaces write_json will put before its line; the running
        // total over the whole text is what MAX_SAVED_INDENT bounds.
        _indent += 2 * qint64(depth);
        return _indent <= MAX_SAVED_INDENT;
    }
    // Reads a member's name into the object's pending key and then the colon; the value itself is
    // read by the main loop.
    bool key(OpenContainer& object) {
        skip_space();
        if (!string(object.key))
            return false;
        skip_space();
        return take(':');
    }
    bool scalar(JsonValue& out);
    bool literal(std::string_view word);
    bool number(JsonValue& out);
    bool string(std::string& out);
    bool hex_unit(char32_t& unit);

    const uchar* _p;
    const uchar* _end;
    qint64 _indent = 0;
};

std::optional<JsonValue> Parser::parse() {
    // The stack of containers still open; its size is the current depth, which is why no recursion
    // is needed.
    std::vector<OpenContainer> open;
    JsonValue value;
    for (;;) {
        // A value begins.
        skip_space();
        // Each value inside a container will be its own indented line when saved, so its
        // indentation is counted before it is read.
        if (!open.empty() && !indent(open.size()))
            return std::nullopt;
        if (_p < _end && (*_p == '{' || *_p == '[')) {
            const bool object = *_p++ == '{';
            skip_space();
            // An empty {} or [] is complete at once and never goes on the stack, just as
            // write_json writes it on one line.
            if (!take(object ? '}' : ']')) {
                open.emplace_back(object);
                if (object && !key(open.back()))
                    return std::nullopt;
                // The new container's first value starts the outer loop again.
                continue;
            }
            value = object ? JsonValue::object() : JsonValue::array();
        } else if (!scalar(value)) {
            return std::nullopt;
        }
        // The value is complete: it goes into its container, which may be complete then too.
        for (;;) {
            // Only the outermost value may end the text; any byte after it other than whitespace
            // makes the whole text invalid.
            if (open.empty()) {
                skip_space();
                if (_p != _end)
                    return std::nullopt;
                return value;
            }
            OpenContainer& container = open.back();
            container.add(std::move(value));
            skip_space();
            // A comma means another value follows; an object's key is read now, so "{"a":1,}"
            // fails in key(), while "[1,]" fails when ']' is tried as a number.
            if (take(',')) {
                if (container.object && !key(container))
                    return std::nullopt;
                break;
            }
            // Otherwise the container must close here; its closing bracket is counted at its own
            // line's depth, one less than its members.
            if (!take(container.object ? '}' : ']') || !indent(open.size() - 1))
                return std::nullopt;
            // The closed container becomes the completed value and the inner loop adds it to its
            // parent, so brackets closing in a row need no return.
            value = container.take();
            open.pop_back();
        }
    }
}

bool Parser::scalar(JsonValue& out) {
    if (_p == _end)
        return false;
    switch (*_p) {
    case '"': {
        std::string text;
        if (!string(text))
            return false;
        out = std::move(text);
        return true;
    }
    // The value is set before the word is checked; on failure the caller returns nothing, so the
    // early assignment is never seen.
    case 't':
        out = true;
        return literal("true");
    case 'f':
        out = false;
        return literal("false");
    case 'n':
        out = nullptr;
        return literal("null");
    // Any other byte is tried as a number, which fails unless it starts with '-' or a digit.
    default:
        return number(out);
    }
}

bool Parser::literal(std::string_view word) {
    if (size_t(_end - _p) < word.size() || std::memcmp(_p, word.data(), word.size()) != 0)
        return false;
    _p += word.size();
    return true;
}

bool Parser::number(JsonValue& out) {
    const uchar* start = _p;
    take('-');
    // A leading 0 is taken alone, so in "01" the 1 is left over and fails the check for what may
    // follow a value.
    if (!take('0') && !take_digits())
        return false;
    bool integer = true;
    if (take('.')) {
        integer = false;
        if (!take_digits())
            return false;
    }
    if (take('e') || take('E')) {
        integer = false;
        // The exponent's sign is optional: '+', or else '-'.
        if (!take('+'))
            take('-');
        if (!take_digits())
            return false;
    }
    const auto* first = reinterpret_cast<const char*>(start);
    const auto* last = reinterpret_cast<const char*>(_p);
    // An integer would write "-0" back as 0, so it stays text; "-0.0" and "1e2" are not integers
    // and never reach this branch.
    if (integer && std::string_view(first, size_t(last - first)) != "-0") {
        // Held as a number when a 64-bit integer writes it back exactly.
        if (*first == '-') {
            std::int64_t v = 0;
            // from_chars fails when the value does not fit, as with -9223372036854775809, and the
            // text form below takes over.
            if (std::from_chars(first, last, v).ec == std::errc()) {
                out = v;
                return true;
            }
        } else {
            // Values without a sign use the unsigned type, so everything up to 2^64 - 1 stays a
            // number, while 18446744073709551616 becomes text.
            std::uint64_t v = 0;
            if (std::from_chars(first, last, v).ec == std::errc()) {
                out = v;
                return true;
            }
        }
    }
    // The exact bytes read, from the sign to the last digit, are kept, and write_scalar copies
    // them back unchanged.
    out = JsonValue::binary(std::vector<std::uint8_t>(start, _p), NUMBER_TEXT);
    return true;
}

bool Parser::hex_unit(char32_t& unit) {
    // An escape needs exactly four hexadecimal digits of either case; fewer bytes left means an
    // invalid escape.
    if (_end - _p < 4)
        return false;
    unit = 0;
    for (int i = 0; i < 4; ++i) {
        const uchar c = *_p++;
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        // Each digit shifts the earlier ones up four bits: "00e9" gives 0xE9.
        unit = unit << 4 | char32_t(digit);
    }
    return true;
}

bool Parser::string(std::string& out) {
    if (!take('"'))
        return false;
    out.clear();
    for (;;) {
        const uchar* run = _p;
        // Plain bytes are copied in runs up to a quote, a backslash or a control byte; multi-byte
        // UTF-8 passes through, since parse_json checked the whole text beforehand.
        while (_p < _end && *_p != '"' && *_p != '\\' && *_p >= 0x20)
            ++_p;
        out.append(reinterpret_cast<const char*>(run), size_t(_p - run));
        // A raw byte below 0x20 is not allowed inside a JSON string, and neither is a string left
        // unclosed at the end.
        if (_p == _end || *_p < 0x20)
            return false;
        if (*_p++ == '"')
            return true;
        if (_p == _end)
            return false;
        switch (*_p++) {
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case '/':
            out += '/';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            char32_t unit = 0;
            if (!hex_unit(unit))
                return false;
            // A high surrogate and a low one right after it are one character; any other
            // surrogate stays a code point of its own.
            if (is_high_surrogate(unit) && _end - _p >= 6 && _p[0] == '\\' && _p[1] == 'u') {
                // If the next escape is not a low surrogate, the parser steps back here so that
                // escape is read on its own in the next turn.
                const uchar* after_high = _p;
                _p += 2;
                char32_t low = 0;
                if (hex_unit(low) && is_low_surrogate(low))
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                else
                    _p = after_high;
            }
            append_utf8(out, unit);
            break;
        }
        default:
            return false;
        }
    }
}

void write_scalar(QByteArray& out, const JsonValue& value) {
    switch (value.type()) {
    case JsonValue::value_t::string:
        append_json_string(out, value.get_ref<const std::string&>(), true);
        return;
    case JsonValue::value_t::binary:
        // Only a binary of subtype NUMBER_TEXT is written as raw text; any other binary falls
        // through to dump().
        if (value.get_binary().has_subtype() && value.get_binary().subtype() == NUMBER_TEXT) {
            const auto& text = value.get_binary();
            out.append(reinterpret_cast<const char*>(text.data()), qsizetype(text.size()));
            return;
        }
        break;
    case JsonValue::value_t::object:
        out += "{}"; // empty: a container with members is written by write_json
        return;
    case JsonValue::value_t::array:
        out += "[]";
        return;
    default:
        break;
    }
    // Everything else, booleans, null and integers among them, is written by the library's dump().
    out += QByteArray::fromStdString(value.dump());
}

} // namespace

// Invalid UTF-8 is refused before parsing, so the parser can copy the bytes of strings without
// checking them.
std::optional<JsonValue> parse_json(QByteArrayView text) {
    if (!is_valid_utf8(text))
        return std::nullopt;
    return Parser(text).parse();
}

QByteArray write_json(const JsonValue& root) {
    struct Open {
        const JsonValue* container;
        size_t next; // the member or element to write next
    };
    QByteArray out;
    std::vector<Open> open;
    // A non-empty container writes only its opening bracket here and is pushed; later turns of the
    // loop write its contents.
    const auto begin_value = [&](const JsonValue& value) {
        if (!value.is_structured() || value.empty()) {
            write_scalar(out, value);
            return;
        }
        out += value.is_object() ? "{\n" : "[\n";
        open.push_back({&value, 0});
    };
    begin_value(root);
    while (!open.empty()) {
        const JsonValue& container = *open.back().container;
        // next is advanced before it is used, so a container resumes at its following member once
        // a child has closed.
        const size_t i = open.back().next++;
        const size_t depth = open.size();
        // Past the last member, the closing bracket goes on its own line, indented one level less
        // than the members.
        if (i == container.size()) {
            out += '\n';
            out.append(qsizetype(2 * (depth - 1)), ' ');
            out += container.is_object() ? '}' : ']';
            open.pop_back();
            continue;
        }
        if (i > 0)
            out += ",\n";
        out.append(qsizetype(2 * depth), ' ');
        if (container.is_object()) {
            // Members are reached by position in the ordered map, which keeps the order in which
            // they were read.
            const auto& member = *(container.get_ref<const JsonValue::object_t&>().begin() + i);
            append_json_string(out, member.first, true);
            out += ": ";
            begin_value(member.second);
        } else {
            begin_value(container[i]);
        }
    }
    return out;
}

QString json_string_text(const std::string& value) {
    QString text;
    text.reserve(qsizetype(value.size()));
    const auto* p = reinterpret_cast<const uchar*>(value.data());
    const auto* end = p + value.size();
    while (p < end) {
        char32_t cp = 0;
        int length = read_generalized(p, end, cp);
        if (length == 0) {
            // Never met for a value that parse_json or json_string_value made, which are
            // generalized UTF-8 throughout: a guard, one U+FFFD for each byte, as
            // append_json_string writes such a byte.
            cp = 0xFFFD;
            length = 1;
        }
        p += length;
        // Code points below 0x10000, a lone surrogate included, become one UTF-16 unit; those
        // above become a surrogate pair.
        if (cp < 0x10000)
            text.append(QChar(char16_t(cp)));
        else
            text.append(QChar::fromUcs4(cp));
    }
    return text;
}

std::string json_string_value(QStringView text) {
    std::string value;
    value.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t cp = text[i].unicode();
        // Only a high surrogate followed by a low one is joined into a single code point; a lone
        // surrogate is encoded on its own.
        if (is_high_surrogate(cp) && i + 1 < text.size() &&
            is_low_surrogate(text[i + 1].unicode())) {
            cp = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        append_utf8(value, cp);
    }
    return value;
}

} // namespace brivalo
