#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include "core/json_string.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace brivalo {

// JSON text read and written for the configuration record, so that whatever a valid file holds
// is written back as it was read:
// - strings are held as generalized UTF-8, in which a lone surrogate escape ("\ud800") keeps
//   its code point;
// - a number that is not an integer of 64 bits (1.5, 1e400, 2^64, -0) is held as its text, in
//   a binary value of subtype NUMBER_TEXT, which JSON text never yields otherwise;
// - a repeated key keeps its first place and takes the last value.
using JsonValue = nlohmann::ordered_json;

inline constexpr std::uint64_t NUMBER_TEXT = 0x6e756d; // "num"

// Nesting makes the saved form longer than the file: each line is indented by its depth, so a
// file of n brackets inside each other needs about n * n bytes. A text whose saved form would
// need more indentation than this is refused (a million levels would need 2 TB).
inline constexpr qint64 MAX_SAVED_INDENT = qint64(256) << 20;

// Any JSON text (RFC 8259, UTF-8, nothing before or after the value), or nothing: for what is
// not JSON and for what MAX_SAVED_INDENT refuses. Works without recursion at any depth; throws
// only std::bad_alloc.
std::optional<JsonValue> parse_json(QByteArrayView text);

// The saved form: indentation of 2 spaces, one member or element a line, `{}` and `[]` for
// empty values, ASCII only (every other character as a \u escape with lowercase hexadecimal
// digits, beyond U+FFFF as a surrogate pair), no trailing newline. No recursion.
QByteArray write_json(const JsonValue& value);

// A string value as text, lone surrogates and a leading U+FEFF included, and text as a string
// value.
QString json_string_text(const std::string& value);
std::string json_string_value(QStringView text);

} // namespace brivalo
