#pragma once

#include <QString>
#include <QStringList>

#include <filesystem>

namespace brivalo {

// The command line, program first, each argument as text that stands for exactly what was
// given and for nothing else: on Windows the UTF-16 arguments as they are; elsewhere the bytes
// as they decode, each byte that is not part of well-formed UTF-8 as U+DC80..U+DCFF (Python's
// "surrogateescape"), so that names which are not UTF-8 stay apart however alike they read.
// Call after QCoreApplication is made.
QStringList exact_arguments(int argc, char** argv);

// The path that an exact argument names, and the argument as the user reads it (a byte that is
// not UTF-8 shows as U+FFFD).
std::filesystem::path argument_path(const QString& exact);
QString argument_text(const QString& exact);

} // namespace brivalo
