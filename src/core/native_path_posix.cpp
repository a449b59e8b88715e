#include "core/native_path.h"

#include "core/utf8.h"

namespace brivalo {

// File names are bytes here.

QString exact_path_text(const std::filesystem::path& path) {
    return decode_surrogate_escaped(QByteArrayView(path.native()));
}

std::filesystem::path path_from_exact_text(const QString& exact) {
    return std::filesystem::path(encode_surrogate_escaped(exact).toStdString());
}

} // namespace brivalo
