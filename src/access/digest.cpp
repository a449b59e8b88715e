#include "access/digest.h"

#include <QCryptographicHash>

namespace brivalo {

QString sha256_hex(const QString& text) {
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace brivalo
