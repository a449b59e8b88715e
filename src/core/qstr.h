#pragma once

#include <QString>

namespace brivalo {

// A named text constant (`inline constexpr char NAME[]`) as QString. Literals in code are
// written u"..."_s; constants are kept as char arrays so that any folder can hold them.
inline QString qstr(const char* text) {
    return QString::fromUtf8(text);
}

} // namespace brivalo
