#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace brivalo {

// What Brivalo's own exceptions share: a text for people, and what() as its UTF-8 for code
// that knows only std::exception. Each kind is caught by its own name, never as a TextError.
class TextError : public std::exception {
public:
    const char* what() const noexcept override { return _utf8.constData(); }

protected:
    explicit TextError(QString text) : _text(std::move(text)), _utf8(_text.toUtf8()) {}
    const QString& text() const noexcept { return _text; }

private:
    QString _text;
    QByteArray _utf8;
};

} // namespace brivalo
