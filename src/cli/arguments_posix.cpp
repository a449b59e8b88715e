#include "cli/arguments.h"

#include "core/native_path.h"

namespace brivalo {

// The arguments are bytes, as file names are.
QStringList exact_arguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(exact_path_text(std::filesystem::path(argv[i])));
    return arguments;
}

} // namespace brivalo
