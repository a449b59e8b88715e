#pragma once

#include <QString>

#include <filesystem>

namespace brivalo {

// The existing path that Qt shows as `path`. Qt decodes file names, and on Linux a name that is
// not valid UTF-8 decodes with U+FFFD in place of its bad bytes, so its encoded form no longer
// exists; each such component is looked up among its folder's entries by its decoded name.
// Where no single entry matches, the component stays as encoded.
std::filesystem::path native_path(const QString& path);

// Text that names `path` exactly, as Python's os.fsdecode has it: on Linux each byte of a name
// that is not valid UTF-8 becomes U+DC80..U+DCFF (the "surrogateescape" form,
// decode_surrogate_escaped), on Windows the UTF-16 name is taken as it is, with native
// separators. Not for display (see display_path).
QString exact_path_text(const std::filesystem::path& path);
// The path that exact text names: the inverse of exact_path_text, for text in its form from
// any source (the command line's arguments on Linux are bytes too).
std::filesystem::path path_from_exact_text(const QString& exact);

} // namespace brivalo
