#include "cli/junit_report.h"

#include "cli/console.h"
#include "core/file_error.h"
#include "core/utf8.h"
#include "core/verdict.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace brivalo {

namespace {

// UTF-8 text as XML character data, or as an attribute's value, where tab, LF and CR are
// written as references so that a reader's normalisation of attribute values keeps them;
// appended to `out`, runs of plain text at once.
void append_xml(QByteArray& out, QByteArrayView utf8, bool attribute) {
    const char* p = utf8.data();
    const char* const end = p + utf8.size();
    // 0xEF leads U+FFFE and U+FFFF, which XML has no form for.
    const auto plain = [attribute](uchar c) {
        return c >= 0x20 && c != '&' && c != '<' && c != '>' && c != 0xEF &&
               (c != '"' || !attribute);
    };
    while (p < end) {
        const char* run = p;
        while (p < end && plain(uchar(*p)))
            ++p;
        out.append(run, p - run);
        if (p == end)
            break;
        const uchar c = uchar(*p++);
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\t':
        case '\n':
            if (attribute)
                out += c == '\t' ? "&#9;" : "&#10;";
            else
                out += char(c);
            break;
        case '\r':
            out += "&#13;";
            break;
        case 0xEF:
            if (end - p >= 2 && uchar(p[0]) == 0xBF &&
                (uchar(p[1]) == 0xBE || uchar(p[1]) == 0xBF)) {
                out += "\xEF\xBF\xBD"; // U+FFFD
                p += 2;
            } else {
                out += char(c);
            }
            break;
        default: // the other control characters: their pictures, U+2400 onwards
            out += "\xE2\x90";
            out += char(0x80 + c);
        }
    }
}

QByteArray xml_text(QStringView text, bool attribute) {
    QByteArray out;
    append_xml(out, text.toUtf8(), attribute);
    return out;
}

// The start tag of the suite is written again at the end, with the counts, into room kept for
// it: padded with spaces before its `>`, which XML allows. The room takes the longest tag there
// can be: 96 bytes of its own, three counts of 19 digits, 23 for the time, 19 for the timestamp.
constexpr qsizetype SUITE_TAG_ROOM = 200;

QByteArray seconds_text(double seconds) {
    return QByteArray::number(seconds, 'f', 3); // a decimal point, whatever the locale
}

} // namespace

JunitReport::JunitReport(const ReportDestination& destination, const QString& golden, Form form)
    : _stream(destination.stream), _golden(golden),
      _golden_name(xml_text(shown_text(QFileInfo(golden).fileName()), true)), _form(form),
      _timestamp(QDateTime::currentDateTime()) {
    if (!_stream)
        _file.emplace(destination.given, destination.file);
    _clock.start();
    const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    if (_file)
        _file->write(declaration); // a failure here is the report's, before anything is decided
    else
        _held = declaration;
    _suite_tag_at = declaration.size();
    write(suite_tag() + '\n');
}

void JunitReport::write(QByteArrayView bytes) {
    if (_failure)
        return;
    if (!_file) {
        _held += bytes;
        return;
    }
    try {
        _file->write(bytes);
    } catch (const FileError& error) {
        _failure = error.description(); // the temporary is gone, the old report stays
    }
}

QByteArray JunitReport::suite_tag() const {
    QByteArray tag = "<testsuite name=\"brivalo-check\" tests=\"" + QByteArray::number(_tests) +
                     "\" failures=\"" + QByteArray::number(_failures) + "\" errors=\"" +
                     QByteArray::number(_errors) + "\" skipped=\"0\" time=\"" +
                     seconds_text(_clock.elapsed() / 1000.0) + "\" timestamp=\"" +
                     _timestamp.toString(u"yyyy-MM-dd'T'HH:mm:ss"_s).toLatin1() + '"';
    tag.append(SUITE_TAG_ROOM - 1 - tag.size(), ' ');
    return tag + '>';
}

void JunitReport::add(const TargetResult& result) {
    ++_tests;
    const QByteArray log = xml_text(shown_text(result.log()), true);
    QByteArray out = "  <testcase name=\"" + log + "\" classname=\"" + _golden_name + '"';
    if (_form == Form::WithFile)
        out += " file=\"" + log + '"';
    out += " time=\"" + seconds_text(result.seconds) + '"';
    if (result.failed()) {
        ++_errors;
        out += ">\n    <error message=\"" + xml_text(result.error->shown, true) + "\">" +
               xml_text(result.error->shown, false) + "</error>\n  </testcase>\n";
        write(out);
        return;
    }
    if (result.check.verdict) {
        write(out + "/>\n");
        return;
    }
    ++_failures;
    const DifferenceWriter writer({_golden, result.log()}, {.shown = true});
    const QList<Difference>& differences = result.check.differences;
    QByteArray text; // the first difference, for the message
    if (differences.isEmpty())
        text = "False";
    else
        writer.append(text, differences.first());
    out += ">\n    <failure message=\"";
    append_xml(out, text, true);
    out += "\" type=\"False\">";
    text.truncate(0);
    for (const Difference& difference : differences) {
        writer.append(text, difference);
        text += '\n';
        if (text.size() >= OUTPUT_PIECE) {
            append_xml(out, text, false);
            write(out);
            out.truncate(0);
            text.truncate(0);
        }
    }
    append_xml(out, text, false);
    out += "</failure>\n  </testcase>\n";
    write(out);
}

void JunitReport::finish() {
    write("</testsuite>\n");
    if (_failure)
        throw FileError(*_failure);
    const QByteArray tag = suite_tag();
    if (!_file) {
        _held.replace(_suite_tag_at, tag.size(), tag);
        write_stream();
        return;
    }
    _file->write_at(_suite_tag_at, tag);
    _file->commit();
}

// Standard output and error are written through their own Output, after what went there before.
void JunitReport::write_stream() {
    if (*_stream == 1 || *_stream == 2) {
        Output& out = *_stream == 1 ? standard_output() : standard_error();
        out.write(_held);
        if (!out.flush() && !out.reader_gone()) // a reader gone ends the program as it does
            throw FileError(out.error());
        return;
    }
    FILE* stream = fdopen(dup(*_stream), "wb");
    if (!stream)
        throw FileError(QString::fromStdString(std::generic_category().message(errno)));
    Output out(stream);
    out.write(_held);
    const bool written = out.flush();
    std::fclose(stream);
    if (!written)
        throw FileError(out.error());
}

} // namespace brivalo
