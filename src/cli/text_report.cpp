/*
 * Writes each result as a line of UTF-8 on the output, optionally followed by its differences, and
 * sends the reason a target failed to the error output.
 */
#include "cli/text_report.h"

#include "core/utf8.h"
#include "core/verdict.h"

using namespace Qt::StringLiterals;

namespace brivalo {

TextReport::TextReport(Output& out, Output& err, const QString& golden, bool listing, bool explain)
    : _out(out), _err(err), _golden(golden), _listing(listing), _explain(explain) {}

void TextReport::add(const TargetResult& result) {
    // A failed target still gets its listing line, so the listing keeps one line per target; its
    // message goes to the error output.
    if (result.failed()) {
        if (_listing)
            _out.write_line(u"Error\t"_s + shown_text(result.log()));
        _err.write_line(u"brivalo-check: "_s + result.error->shown);
        return;
    }
    QByteArray text = verdict_text(result.check.verdict).toUtf8();
    if (_listing) {
        text += '\t';
        text += shown_text(result.log()).toUtf8();
    }
    text += '\n';
    if (_explain) {
        const DifferenceWriter writer({_golden, result.log()},
                                      {.position_first = true, .shown = true});
        for (const Difference& difference : result.check.differences) {
            writer.append(text, difference);
            text += '\n';
            // Long explanations are written in pieces, so the buffer stays bounded however many
            // differences there are; a piece may pass OUTPUT_PIECE by one difference.
            if (text.size() >= OUTPUT_PIECE) {
                _out.write(text);
                text.truncate(0);
            }
        }
    }
    _out.write(text);
}

} // namespace brivalo
