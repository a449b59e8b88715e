#include "core/native_path.h"

#include "core/file_io.h"

#include <QDir>

namespace brivalo {

// File names are UTF-16 here, which QString holds as they are, lone surrogates included.

QString exact_path_text(const std::filesystem::path& path) {
    return QDir::toNativeSeparators(QString::fromStdWString(path.native()));
}

std::filesystem::path path_from_exact_text(const QString& exact) {
    return to_fs_path(exact);
}

} // namespace brivalo
