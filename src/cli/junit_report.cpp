#include "cli/junit_report.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace brivalo {

namespace {

// `text` as XML character data, or as an attribute's value, where tab, LF and CR are written
// as references so that a reader's normalisation of attribute values keeps them.
QByteArray xml_text(QStringView text, bool attribute) {
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'&':
            out += u"&amp;"_s;
            break;
        case u'<':
            out += u"&lt;"_s;
            break;
        case u'>':
            out += u"&gt;"_s;
            break;
        case u'"':
            out += attribute ? u"&quot;"_s : u"\""_s;
            break;
        case u'\t':
        case u'\n':
            out += attribute ? u"&#%1;"_s.arg(int(u)) : QString(c);
            break;
        case u'\r':
            out += u"&#13;"_s;
            break;
        case 0xFFFE:
        case 0xFFFF:
            out += QChar(0xFFFD);
            break;
        default:
            out += u < 0x20 ? QChar(char16_t(0x2400 + u)) : c;
        }
    }
    return out.toUtf8();
}

} // namespace

JunitReport::JunitReport(const QString& golden)
    : _golden(golden), _golden_name(QFileInfo(golden).fileName()) {}

void JunitReport::add(const TargetResult& result) {
    ++_tests;
    _cases += "  <testcase name=\"" +
              xml_text(result.failed() ? result.target : result.log(), true) + "\" classname=\"" +
              xml_text(_golden_name, true) + '"';
    if (result.failed()) {
        ++_errors;
        _cases += ">\n    <error message=\"" + xml_text(result.error, true) + "\">" +
                  xml_text(result.error, false) + "</error>\n  </testcase>\n";
        return;
    }
    if (result.check.verdict) {
        _cases += "/>\n";
        return;
    }
    ++_failures;
    const DifferenceList list{result.check.differences, {_golden, result.log()}};
    const QString first =
        list.items.isEmpty() ? u"False"_s : describe(list.items.first(), list.names);
    _cases += ">\n    <failure message=\"" + xml_text(first, true) + "\" type=\"False\">" +
              xml_text(describe_all(list), false) + "</failure>\n  </testcase>\n";
}

QByteArray JunitReport::document() const {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuite name=\"brivalo-check\" "
           "tests=\"" +
           QByteArray::number(_tests) + "\" failures=\"" + QByteArray::number(_failures) +
           "\" errors=\"" + QByteArray::number(_errors) + "\" skipped=\"0\">\n" + _cases +
           "</testsuite>\n";
}

} // namespace brivalo
