#pragma once

#include "core/text_error.h"

namespace brivalo {

// A failed operation of the file system, or of the operating system beneath a file or a child
// process (see "One way to fail" in docs/design.md). `description` is the operating system's
// own wording ("Permission denied", "No such file or directory"), which windows show after
// their lead-in.
class FileError : public TextError {
public:
    explicit FileError(QString description) : TextError(std::move(description)) {}
    const QString& description() const noexcept { return text(); }
};

} // namespace brivalo
