#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace brivalo {

// `text` (UTF-8, or generalized UTF-8 when `ascii_only`) as a JSON string: `"`, `\` and
// control characters escaped as short escapes where JSON has them, else as \u00xx. When
// `ascii_only`, every character beyond U+007E is escaped too, with lowercase hexadecimal digits;
// otherwise UTF-8 stays as it is but for U+2028 and U+2029, which are escaped.
void append_json_string(QByteArray& out, QByteArrayView text, bool ascii_only);

// The code point at `p` in generalized UTF-8, where a surrogate has a three-byte form of its
// own: sets `cp` and returns the length, or returns 0 for bytes that are ill-formed. `p` < `end`.
int read_generalized(const uchar* p, const uchar* end, char32_t& cp);

} // namespace brivalo
