/*
 * Writes brivalo-check's JSON. JsonReport streams one document to an Output: the constructor opens
 * it with the golden name and "results": [, each add appends one object, and finish closes it, so
 * this order is what keeps the document valid. _first decides whether a comma comes before each
 * object. Long lists of differences go to the Output in pieces of about OUTPUT_PIECE bytes.
 * golden_error builds a whole document of its own, and dump_json renders records into a buffer
 * sized ahead.
 */
#include "cli/json_report.h"

#include "cli/arguments.h"
#include "cli/console.h"
#include "core/json_string.h"
#include "core/utf8.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace brivalo {

namespace {

void append_string(QByteArray& out, const QString& text) {
    // The text is written as UTF-8 and escaped by append_json_string.
    append_json_string(out, text.toUtf8(), false);
}

// `"key": name` for a name as exact_arguments gives it: its exact text where it is UTF-8; else
// as it decodes (U+FFFD for what is not UTF-8), and its shown form beside it as "key_shown",
// which tells it from every other name.
void append_name(QByteArray& out, const char* key, const QString& exact) {
    // The key goes out as it is, so it must be a literal that needs no escape.
    out += '"';
    out += key;
    out += "\": ";
    append_string(out, argument_text(exact));
    // "key_shown" is added only when a character of `exact` passes is_escaped_byte; otherwise
    // there is one key.
    if (std::any_of(exact.begin(), exact.end(),
                    [](QChar c) { return is_escaped_byte(c.unicode()); })) {
        out += ", \"";
        out += key;
        out += "_shown\": ";
        append_string(out, shown_text(exact));
    }
}

// {"line": N, "limit": "<text>" | null} for a log that has the block, else null.
void append_side(QByteArray& out, bool has_block, uint64_t line,
                 const std::optional<QByteArrayView>& limit) {
    if (!has_block) {
        out += "null";
        return;
    }
    out += "{\"line\": ";
    // 20 digits hold the largest uint64_t, 18446744073709551615. A line of 0 is written as null.
    char digits[20];
    out += line == 0 ? QByteArrayView("null")
                     : QByteArrayView(digits, std::to_chars(digits, digits + 20, line).ptr);
    out += ", \"limit\": ";
    if (limit)
        append_json_string(out, *limit, false);
    else
        out += "null";
    out += '}';
}

// LimitDiffers breaks to the return below, so any value not listed also gets "limit_differs".
const char* kind_name(Difference::Kind kind) {
    switch (kind) {
    case Difference::Kind::OnlyInGolden:
        return "only_in_golden";
    case Difference::Kind::OnlyInTarget:
        return "only_in_target";
    case Difference::Kind::LimitDiffers:
        break;
    }
    return "limit_differs";
}

} // namespace

// The opening goes out at once, so it comes before any result, even when none follows.
JsonReport::JsonReport(Output& out, const QString& golden) : _out(out) {
    QByteArray start = "{";
    append_name(start, "golden", golden);
    start += ", \"results\": [\n";
    _out.write(start);
}

void JsonReport::add(const TargetResult& result) {
    // exchange returns the old flag and clears it, so the first object opens with "{" and every
    // later one with ",\n{".
    QByteArray out = std::exchange(_first, false) ? "{" : ",\n{";
    append_name(out, "target", result.target);
    // A failed result whose target log is empty gets only "target" and "error", as for c.log in
    // the header's example.
    if (!result.check.target_log.empty() || !result.failed()) {
        out += ", ";
        append_name(out, "log", result.log());
    }
    if (result.failed()) {
        out += ", \"error\": ";
        append_string(out, result.error->exact);
        out += '}';
        _out.write(out);
        return;
    }
    out += result.check.verdict ? ", \"verdict\": true" : ", \"verdict\": false";
    out += ", \"differences\": [";
    for (qsizetype i = 0; i < result.check.differences.size(); ++i) {
        const Difference& difference = result.check.differences[i];
        out += i == 0 ? "\n  {\"kind\": \"" : ",\n  {\"kind\": \"";
        out += kind_name(difference.kind);
        out += "\", \"block\": ";
        append_json_string(out, difference.block, false);
        out += ", \"golden\": ";
        // The golden side is null for OnlyInTarget and the target side null for OnlyInGolden;
        // LimitDiffers has both.
        append_side(out, difference.kind != Difference::Kind::OnlyInTarget, difference.golden_line,
                    difference.golden_limit);
        out += ", \"target\": ";
        append_side(out, difference.kind != Difference::Kind::OnlyInGolden, difference.target_line,
                    difference.target_limit);
        out += '}';
        // The pieces keep their order, and i > 0 gives the next object its comma, so the document
        // reads the same as if it were written whole.
        if (out.size() >= OUTPUT_PIECE) {
            _out.write(out);
            out.truncate(0);
        }
    }
    out += "]}";
    _out.write(out);
}

void JsonReport::finish() {
    _out.write("\n]}\n");
}

// The document is returned, not written; the caller sends it in place of a report.
QByteArray JsonReport::golden_error(const QString& golden, const QString& error) {
    QByteArray out = "{";
    append_name(out, "golden", golden);
    out += ", \"error\": ";
    append_string(out, error);
    out += "}\n";
    return out;
}

// Written straight from the records, in one pass over them.
QByteArray dump_json(const LogRecords& records) {
    // Per block, 8 bytes cover quotes, comma, line end and indent; per limit, 12. One block "main"
    // with limit "10" gives 64 + 12 + 18 = 94. Escapes can still make the buffer grow.
    size_t size = 64; // the output's size without escapes, so that it is never copied to grow
    for (size_t i = 0; i < records.block_count(); ++i)
        size += size_t(records.name(records.block(i)).size()) + 8;
    for (size_t i = 0; i < records.name_count(); ++i)
        size += size_t(records.name(i).size() + records.limit(i).value_or("null").size()) + 12;
    QByteArray out;
    out.reserve(qsizetype(size));
    out += "{\n  \"blocks\": ";
    // An empty list is written as []. Otherwise the bracket opens with the first item and closes
    // after the last, so no comma trails.
    if (records.block_count() == 0)
        out += "[]";
    for (size_t i = 0; i < records.block_count(); ++i) {
        out += i == 0 ? "[\n    " : ",\n    ";
        append_json_string(out, records.name(records.block(i)), false);
        if (i + 1 == records.block_count())
            out += "\n  ]";
    }
    out += ",\n  \"limits\": ";
    if (records.name_count() == 0)
        out += "{}";
    for (size_t i = 0; i < records.name_count(); ++i) {
        out += i == 0 ? "{\n    " : ",\n    ";
        append_json_string(out, records.name(i), false);
        out += ": ";
        // A missing limit is written as null, the 4 bytes counted above.
        if (const auto limit = records.limit(i))
            append_json_string(out, *limit, false);
        else
            out += "null";
        if (i + 1 == records.name_count())
            out += "\n  }";
    }
    out += "\n}\n";
    return out;
}

} // namespace brivalo
