#include "cli/arguments.h"

#include <QCoreApplication>

namespace brivalo {

// The command line is UTF-16, which Qt reads as it is; argv holds it in the ANSI code page,
// which loses what that cannot spell.
QStringList exact_arguments(int, char**) {
    return QCoreApplication::arguments();
}

} // namespace brivalo
