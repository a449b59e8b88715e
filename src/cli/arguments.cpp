#include "cli/arguments.h"

#include "core/file_io.h"
#include "core/native_path.h"
#include "core/utf8.h"

#include <QCoreApplication>
#include <QFile>

namespace brivalo {

#ifdef Q_OS_WIN

QStringList exact_arguments(int, char**) {
    return QCoreApplication::arguments();
}

std::filesystem::path argument_path(const QString& exact) {
    return to_fs_path(exact);
}

QString argument_text(const QString& exact) {
    return exact;
}

#else

QStringList exact_arguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(exact_path_text(std::filesystem::path(argv[i])));
    return arguments;
}

// The inverse of exact_path_text: well-formed UTF-8 holds no surrogates, so an escaped byte
// can only stand for itself.
std::filesystem::path argument_path(const QString& exact) {
    return std::filesystem::path(exact_bytes(exact).toStdString());
}

QString argument_text(const QString& exact) {
    return QFile::decodeName(QByteArray::fromStdString(argument_path(exact).native()));
}

#endif

} // namespace brivalo
