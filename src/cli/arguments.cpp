#include "cli/arguments.h"

#include "core/file_io.h"
#include "core/native_path.h"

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

namespace {

bool is_escaped_byte(char16_t unit) {
    return unit >= 0xDC80 && unit <= 0xDCFF;
}

} // namespace

QStringList exact_arguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(exact_path_text(std::filesystem::path(argv[i])));
    return arguments;
}

// The inverse of exact_path_text: well-formed UTF-8 holds no surrogates, so an escaped byte
// can only stand for itself.
std::filesystem::path argument_path(const QString& exact) {
    std::string bytes;
    bytes.reserve(size_t(exact.size()));
    for (qsizetype i = 0; i < exact.size(); ++i) {
        const char16_t unit = exact[i].unicode();
        if (is_escaped_byte(unit)) {
            bytes += char(unit - 0xDC00);
            continue;
        }
        const qsizetype length = QChar::isHighSurrogate(unit) && i + 1 < exact.size() ? 2 : 1;
        bytes += QStringView(exact).mid(i, length).toUtf8().toStdString();
        i += length - 1;
    }
    return std::filesystem::path(bytes);
}

QString argument_text(const QString& exact) {
    return QFile::decodeName(QByteArray::fromStdString(argument_path(exact).native()));
}

#endif

} // namespace brivalo
