#include "core/native_path.h"

#include "core/file_io.h"
#include "core/utf8.h"

#include <QDir>

#include <optional>

namespace brivalo {

namespace {

bool present(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() !=
           std::filesystem::file_type::not_found;
}

// The one entry of `folder` whose decoded name is `name`.
std::optional<std::filesystem::path> entry_named(const std::filesystem::path& folder,
                                                 const QString& name) {
    std::optional<std::filesystem::path> found;
    std::error_code error;
    std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::filesystem::path entry = it->path().filename();
        if (from_fs_path(entry) != name)
            continue;
        if (found)
            return std::nullopt; // two names that read alike: neither is surely the one
        found = entry;
    }
    return found;
}

} // namespace

std::filesystem::path native_path(const QString& path) {
    const std::filesystem::path encoded = to_fs_path(path);
    if (present(encoded))
        return encoded;
    std::filesystem::path resolved;
    for (const std::filesystem::path& part : encoded) {
        const bool name =
            part.has_filename() && part != encoded.root_name() && part != "." && part != "..";
        if (!name || present(resolved / part)) {
            resolved /= part;
            continue;
        }
        resolved /= entry_named(resolved, from_fs_path(part)).value_or(part);
    }
    return resolved;
}

QString exact_path_text(const std::filesystem::path& path) {
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(QString::fromStdWString(path.native()));
#else
    // A byte that starts no well-formed sequence is escaped alone: the bytes after the first of
    // an ill-formed sequence are continuation bytes, which start none either, so this escapes
    // exactly the bytes that Python's decoder does.
    const std::string& bytes = path.native();
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    const auto* end = p + bytes.size();
    QString out;
    out.reserve(qsizetype(bytes.size()));
    while (p < end) {
        char32_t cp = 0;
        if (const int length = read_code_point(p, end, cp)) {
            out.append(QString::fromUcs4(&cp, 1));
            p += length;
        } else {
            out.append(QChar(char16_t(0xDC00 + *p++)));
        }
    }
    return out;
#endif
}

} // namespace brivalo
