#pragma once

#include <QString>

namespace brivalo {

// SHA-256 of the UTF-8 bytes of `text`, as 64 lowercase hexadecimal characters.
QString sha256_hex(const QString& text);

} // namespace brivalo
