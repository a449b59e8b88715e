#pragma once

#include <QString>

#include <exception>

namespace brivalo {

// A failed operation of the file system, or of the operating system beneath a file or a child
// process (see "One way to fail" in docs/design.md). `description` is the operating system's
// own wording ("Permission denied", "No such file or directory"), which windows show after
// their lead-in.
class FileError : public std::exception {
public:
    explicit FileError(QString description)
        : _description(std::move(description)), _what(_description.toUtf8()) {}

    const QString& description() const noexcept { return _description; }
    const char* what() const noexcept override { return _what.constData(); }

private:
    QString _description;
    QByteArray _what;
};

} // namespace brivalo
