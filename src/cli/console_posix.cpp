#include "cli/console.h"

namespace brivalo {

// Terminals here take UTF-8, the same bytes as a file or a pipe.
bool takes_wide_text(FILE*) {
    return false;
}

bool write_to_console(FILE*, QStringView) {
    return false;
}

} // namespace brivalo
