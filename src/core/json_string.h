#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace brivalo {

// `text` (UTF-8, or generalized UTF-8 when `ascii_only`) as a JSON string: `"`, `\` and
// control characters escaped as short escapes where JSON has them, else as \u00xx. When
// `ascii_only`, every character beyond U+007E is escaped too, with lowercase hexadecimal digits;
// otherwise UTF-8 stays as it is but for U+2028 and U+2029, which are escaped. A byte that is
// ill-formed is written as U+FFFD, one for each byte: the reports and the configuration hand in
// text that was decoded already, and for them this is a guard, not a decoding; a log's bytes
// are decoded by decode_utf8 alone.
void append_json_string(QByteArray& out, QByteArrayView text, bool ascii_only);

} // namespace brivalo
