#include "cli/arguments.h"

#include "core/file_io.h"
#include "core/native_path.h"

namespace brivalo {

std::filesystem::path argument_path(const QString& exact) {
    return path_from_exact_text(exact);
}

QString argument_text(const QString& exact) {
    return from_fs_path(argument_path(exact));
}

} // namespace brivalo
