// Log record extraction: the named rules, the scanner held to them written out plainly, its SIMD
// kernels held to its plain loops, and logs read from files in pieces.

#include "core/file_io.h"
#include "core/log_data.h"
#include "core/log_scanner.h"
#include "core/scan_kernels.h"
#include "core/utf8.h"
#include "core/verdict.h"
#include "support/plain_rules.h"
#include "support/test_support.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <iterator>

using namespace Qt::StringLiterals;
using namespace brivalo;
using namespace brivalo::test;

namespace {

// Limits written as "name=text" or "name" for an absent limit, in the map's order.
QStringList limit_rows(const LimitMap& limits) {
    // An absent limit gives the bare name, so a row without "=" means the block was seen but no
    // limit record was taken; for example, A with none and B with "{@LIM1|b}}" give ["A",
    // "B={@LIM1|b}}"].
    QStringList rows;
    for (const auto& [name, limit] : limits)
        rows.append(limit ? name + u'=' + *limit : name);
    return rows;
}

// Turns extracted data into the same PlainLog form that reference_extract yields, so the two can
// be compared with ==. Block names keep their order and repeats, and every entry of the limit map,
// absent ones too, is handed to PlainLog::set.
PlainLog plain(const LogData& data) {
    PlainLog log;
    log.blocks = names(data.blocks);
    for (const auto& [name, limit] : data.limits)
        log.set(name, limit);
    return log;
}

// The verdict by the rules written out plainly: the same set of names, and every golden name
// with the same limit in both.
bool plain_compare(const PlainLog& golden, const PlainLog& target) {
    // Names are compared as sets, so order and repeats do not count: golden ["A","B","A"] and
    // target ["B","A"] pass this step.
    if (QSet<QString>(golden.blocks.begin(), golden.blocks.end()) !=
        QSet<QString>(target.blocks.begin(), target.blocks.end()))
        return false;
    // Only golden's names are walked. The sets are equal here, so this also covers every name of
    // the target.
    return std::all_of(golden.blocks.begin(), golden.blocks.end(), [&](const QString& name) {
        return golden.limit(name) == target.limit(name);
    });
}

// The records of a reading without lines are those of one with them, every line 0.
bool same_records_without_lines(const LogRecords& counted, const LogRecords& uncounted) {
    // The counts must match first, or name(i) and the other calls on the uncounted records could
    // run past their end in the loop below.
    if (uncounted.name_count() != counted.name_count())
        return false;
    // At each index the name and the limit must be the same, and the uncounted reading must give 0
    // for both line numbers.
    for (size_t i = 0; i < counted.name_count(); ++i)
        if (uncounted.name(i) != counted.name(i) || uncounted.limit(i) != counted.limit(i) ||
            uncounted.first_line(i) != 0 || uncounted.deciding_line(i) != 0)
            return false;
    return true;
}

} // namespace

// Each slot checks one rule of extraction against fixed expectations, the plain reference rules,
// the scalar loops or a whole-text reading.
class CoreRecordsTest : public QObject {
    Q_OBJECT

private slots:
    void extraction_data();
    void extraction();
    void extraction_from_file_matches_text();
    void scanner_agrees_with_the_plain_rules();
    void simd_kernels_match_the_plain_loops();
    void ill_formed_bytes_data();
    void ill_formed_bytes();
    void digits_are_brivalos();
    void file_pieces_join_at_line_boundaries();
    void many_repeated_names();
};

// Each row gives a log text, the block names expected in order with their repeats, and the limits
// expected in the form written by limit_rows.
void CoreRecordsTest::extraction_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("blocks");
    QTest::addColumn<QStringList>("limits");

    QTest::newRow("name up to the next bar")
        << u"{@BLOCK|VBAT|3.3|x}"_s << QStringList{u"VBAT"_s} << QStringList{u"VBAT"_s};
    QTest::newRow("indented block and limit")
        << u" \t {@BLOCK|A|x\n\t  {@LIM2|1.0|2.0}}  "_s << QStringList{u"A"_s}
        << QStringList{u"A={@LIM2|1.0|2.0}}"_s};
    // "{@BLOCK|B" has no second bar, so it makes no record, and the "{@LIM1|x}}" after it still
    // goes to A.
    QTest::newRow("no second bar is no record")
        << u"{@BLOCK|A|\n{@BLOCK|B\n{@LIM1|x}}"_s << QStringList{u"A"_s}
        << QStringList{u"A={@LIM1|x}}"_s};
    // The line that fails as a block holds "{@LIM" with no digits. A ends up with no limit, even
    // though a valid "{@LIM1|x}}" follows.
    QTest::newRow("no second bar still triggers a limit search")
        << u"{@BLOCK|A|\n{@BLOCK|B {@LIM}\n{@LIM1|x}}"_s << QStringList{u"A"_s}
        << QStringList{u"A"_s};
    // With an empty first field, the name starts after the doubled bar and keeps that bar:
    // "{@BLOCK||X|rest" names "|X".
    QTest::newRow("empty field makes a name with a bar")
        << u"{@BLOCK||X|rest"_s << QStringList{u"|X"_s} << QStringList{u"|X"_s};
    QTest::newRow("second block before any limit")
        << u"{@BLOCK|A|\nmeasure 1\n{@BLOCK|B|\n{@LIM1|b}}"_s << QStringList{u"A"_s, u"B"_s}
        << QStringList{u"A"_s, u"B={@LIM1|b}}"_s};
    // Each of these three rows has a limit-like line that fails, and A keeps no limit. The valid
    // "{@LIM2|y}}" on the next line is never taken.
    QTest::newRow("empty limit body closes the block")
        << u"{@BLOCK|A|\n{@LIM1|}}\n{@LIM2|y}}"_s << QStringList{u"A"_s} << QStringList{u"A"_s};
    QTest::newRow("no digits closes the block")
        << u"{@BLOCK|A|\n{@LIM|a}}\n{@LIM2|y}}"_s << QStringList{u"A"_s} << QStringList{u"A"_s};
    QTest::newRow("brace in the body closes the block")
        << u"{@BLOCK|A|\n{@LIM1|a}b}}\n{@LIM2|y}}"_s << QStringList{u"A"_s} << QStringList{u"A"_s};
    // A limit line seen before any block belongs to no block and is dropped.
    QTest::newRow("limit before the first block")
        << u"{@LIM1|a}}\n{@BLOCK|A|"_s << QStringList{u"A"_s} << QStringList{u"A"_s};
    QTest::newRow("leftmost of two records")
        << u"{@BLOCK|A|\nx {@LIM1|a}} {@LIM2|b}}"_s << QStringList{u"A"_s}
        << QStringList{u"A={@LIM1|a}}"_s};
    QTest::newRow("only up to the first double brace")
        << u"{@BLOCK|A|\n{@LIM1|a}}}}}"_s << QStringList{u"A"_s} << QStringList{u"A={@LIM1|a}}"_s};
    QTest::newRow("limit on the block line is not used")
        << u"{@BLOCK|A|{@LIM1|a}}"_s << QStringList{u"A"_s} << QStringList{u"A"_s};
    // The block list keeps the repeated A, but the limit rows hold A once, in its first place. The
    // last A is followed only by "end", so A ends with no limit and the earlier "{@LIM1|a}}" is
    // replaced.
    QTest::newRow("repeated name keeps its place, last limit counts")
        << u"{@BLOCK|A|\n{@LIM1|a}}\n{@BLOCK|B|\n{@LIM1|b}}\n{@BLOCK|A|\nend"_s
        << QStringList{u"A"_s, u"B"_s, u"A"_s} << QStringList{u"A"_s, u"B={@LIM1|b}}"_s};
    // These rows test the digit after "{@LIM" by Unicode category, held to Unicode 14. A Tangsa
    // digit counts, while a Kawi or Nag Mundari digit, or a superscript, makes the line fail as a
    // limit.
    QTest::newRow("arabic-indic digit") << u"{@BLOCK|A|\n{@LIM\u0663|a}}"_s << QStringList{u"A"_s}
                                        << QStringList{u"A={@LIM\u0663|a}}"_s};
    QTest::newRow("superscript two is no digit")
        << u"{@BLOCK|A|\n{@LIM\u00B2|a}}"_s << QStringList{u"A"_s} << QStringList{u"A"_s};
    QTest::newRow("Tangsa digit, new in Unicode 14")
        << u"{@BLOCK|A|\n{@LIM\U00016AC3|a}}"_s << QStringList{u"A"_s}
        << QStringList{u"A={@LIM\U00016AC3|a}}"_s};
    QTest::newRow("Kawi digit, new in Unicode 15, is none")
        << u"{@BLOCK|A|\n{@LIM\U00011F53|a}}"_s << QStringList{u"A"_s} << QStringList{u"A"_s};
    QTest::newRow("Nag Mundari digit after a digit, is none")
        << u"{@BLOCK|A|\n{@LIM1\U0001E4F9|a}}"_s << QStringList{u"A"_s} << QStringList{u"A"_s};
    // The byte-order mark is neither trimmed nor skipped, so the first line does not start with a
    // record and only B is found.
    QTest::newRow("byte-order mark hides the first record")
        << u"\uFEFF{@BLOCK|A|\n{@BLOCK|B|"_s << QStringList{u"B"_s} << QStringList{u"B"_s};
    // Form feed, U+2028, U+0085 and the 0x1C to 0x1E separators all end a line. A limit split by
    // one of them is no limit, and a record after one of them starts a new line.
    QTest::newRow("form feed splits a limit line")
        << u"{@BLOCK|A|\n{@LIM1|a\fb}}"_s << QStringList{u"A"_s} << QStringList{u"A"_s};
    QTest::newRow("line separator splits a limit line")
        << u"{@BLOCK|A|\n{@LIM1|a\u2028b}}"_s << QStringList{u"A"_s} << QStringList{u"A"_s};
    QTest::newRow("next line splits")
        << u"{@BLOCK|A|\u0085{@LIM1|a}}"_s << QStringList{u"A"_s} << QStringList{u"A={@LIM1|a}}"_s};
    QTest::newRow("group separators split")
        << u"{@BLOCK|A|\x1c{@BLOCK|B|\x1d{@BLOCK|C|\x1e{@LIM1|c}}"_s
        << QStringList{u"A"_s, u"B"_s, u"C"_s} << QStringList{u"A"_s, u"B"_s, u"C={@LIM1|c}}"_s};
    // 0x1F is trimmed at the ends of a line, but inside the name it stays, giving "A\x1f".
    QTest::newRow("unit separator is trimmed, not split")
        << u"\x1f{@BLOCK|A\x1f|\x1f"_s << QStringList{u"A\x1f"_s} << QStringList{u"A\x1f"_s};
    QTest::newRow("wide spaces are trimmed")
        << u"\u3000\u00A0\u1680\u2000\u200A\u202F\u205F{@BLOCK|A|"_s << QStringList{u"A"_s}
        << QStringList{u"A"_s};
    // U+200B is not whitespace, so the line does not begin with the record and nothing is found.
    QTest::newRow("zero-width space is not trimmed")
        << u"\u200B{@BLOCK|A|"_s << QStringList{} << QStringList{};
    QTest::newRow("record after other text is none")
        << u"x {@BLOCK|A|"_s << QStringList{} << QStringList{};
    QTest::newRow("case matters") << u"{@block|A|\n{@BLOCK|B|\n{@lim1|a}}"_s << QStringList{u"B"_s}
                                  << QStringList{u"B"_s};
    // CR LF and a lone CR both end lines. The empty line between A and its limit does not end A's
    // search.
    QTest::newRow("crlf line ends")
        << u"{@BLOCK|A|\r\n\r\n{@LIM1|a}}\r\n{@BLOCK|B|\r{@LIM1|b}}\r"_s
        << QStringList{u"A"_s, u"B"_s} << QStringList{u"A={@LIM1|a}}"_s, u"B={@LIM1|b}}"_s};
    QTest::newRow("name beyond the basic plane")
        << u"{@BLOCK|\U0001F600 \u00e9|\n{@LIM1|\U0001F600}}"_s
        << QStringList{u"\U0001F600 \u00e9"_s}
        << QStringList{u"\U0001F600 \u00e9={@LIM1|\U0001F600}}"_s};
    // A null QString gives no blocks and no limits.
    QTest::newRow("empty text") << QString() << QStringList{} << QStringList{};
}

// QTEST compares each result with the row's column of the same name.
void CoreRecordsTest::extraction() {
    QFETCH(QString, text);
    const LogData data = extract_data_from_text(text);
    QTEST(names(data.blocks), "blocks");
    QTEST(limit_rows(data.limits), "limits");
}

void CoreRecordsTest::extraction_from_file_matches_text() {
    QTemporaryDir dir;
    // Invalid bytes inside a name and a limit, CR LF and lone CR line ends.
    const QByteArray bytes = "{@BLOCK|A\xE2\x82|\r\nx\r{@LIM1|\xF0\x9F\x98}}\r\n{@BLOCK|B|\n";
    const QString path = dir.filePath(u"log.txt"_s);
    write_bytes(path, bytes);
    const LogData from_file = extract_data_from_file(path);
    const QString text = decode_utf8(read_file_bytes(to_fs_path(path)));
    QCOMPARE(from_file, extract_data_from_text(normalize_newlines(text)));
    QCOMPARE(names(from_file.blocks), (QStringList{u"A\uFFFD"_s, u"B"_s}));
    QCOMPARE(limit_rows(from_file.limits), (QStringList{u"A\uFFFD={@LIM1|\uFFFD}}"_s, u"B"_s}));
}

void CoreRecordsTest::scanner_agrees_with_the_plain_rules() {
    // A fixed seed makes every round repeatable, and each failure prints the log in hex so it can
    // be replayed.
    QRandomGenerator random(1216);
    for (int round = 0; round < 6000; ++round) {
        // The size argument runs from 1 to 59.
        const QByteArray log = random_log(random, random.bounded(1, 60));
        const PlainLog expected = reference_extract(decode_utf8(log));
        QVERIFY2(plain(extract_data_from_utf8(log)) == expected, log.toHex().constData());
        // Reading with Lines::Uncounted must give the same names and limits as the counted
        // reading, with every line number 0.
        QVERIFY2(same_records_without_lines(extract_records_from_utf8(log),
                                            extract_records_from_utf8(log, Lines::Uncounted)),
                 log.toHex().constData());
        // The verdict over the undecoded records is the one over the decoded text.
        const QByteArray other = random.bounded(3) == 0 ? log : random_log(random, 30);
        // In about one round in three, other is the same log, so equal logs are checked often and
        // not only random pairs that mostly differ.
        const PlainLog decoded = reference_extract(decode_utf8(other));
        // The verdict is taken from the raw UTF-8 records of both logs, and it must match
        // plain_compare over the decoded reference logs.
        QVERIFY2(
            brivalo::compare(extract_records_from_utf8(log), extract_records_from_utf8(other)) ==
                plain_compare(expected, decoded),
            (log.toHex() + " / " + other.toHex()).constData());
    }
}

// Every SIMD kernel against its plain loop: random buffers of the bytes the kernels look for,
// their neighbours and their multi-byte forms, at every alignment and every start.
void CoreRecordsTest::simd_kernels_match_the_plain_loops() {
#ifndef BRIVALO_SCAN_SSE2
    // Without BRIVALO_SCAN_SSE2 there is only the scalar code, so there is nothing to hold it
    // against.
    QSKIP("built without SIMD kernels (BRIVALO_SIMD=OFF)");
#else
    using namespace brivalo::scan;
    // The buffers are filled from this table three times in four and with any byte value the rest
    // of the time.
    static const uchar alphabet[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x1B, 0x1C, 0x1D,
                                     0x1E, 0x1F, 0x20, 0x7B, 0x40, 0x42, 0x4C, 0x7A, 0x7D,
                                     0x80, 0x84, 0x85, 0x86, 0xA7, 0xA8, 0xA9, 0xAA, 0xC1,
                                     0xC2, 0xC3, 0xE1, 0xE2, 0xE3, 0xFF, 0x00, 0x8A, 0x9F};
    QRandomGenerator random(2026);
    // Aligned to 16 so that offset = round % 16 puts begin at each of the 16 alignments in turn.
    // Size is below 160 - offset, so begin + size stays inside storage.
    alignas(16) uchar storage[160];
    for (int round = 0; round < 3000; ++round) {
        const int offset = round % 16;
        const int size = int(random.bounded(int(sizeof storage) - offset));
        uchar* begin = storage + offset;
        for (int i = 0; i < size; ++i)
            begin[i] = random.bounded(4) == 0 ? uchar(random.bounded(256))
                                              : alphabet[random.bounded(int(std::size(alphabet)))];
        const uchar* end = begin + size;
        const QByteArray hex = QByteArray(reinterpret_cast<const char*>(begin), size).toHex();
        // p runs up to end itself, so empty ranges are checked too.
        for (const uchar* p = begin; p <= end; ++p) {
            for (const bool after_cr : {false, true}) {
                // Both counters start at the same nonzero value, so they must agree whether the
                // kernels add to the counter or overwrite it.
                uint64_t sse2_ends = 7, scalar_ends = 7;
                QVERIFY2(sse2::find_candidate(p, end, after_cr, sse2_ends) ==
                             scalar::find_candidate(p, end, after_cr, scalar_ends),
                         hex.constData());
                QVERIFY2(sse2_ends == scalar_ends, hex.constData());
            }
            QVERIFY2(sse2::find_candidate(p, end) == scalar::find_candidate(p, end),
                     hex.constData());
            QVERIFY2(sse2::line_end(p, end) == scalar::line_end(p, end), hex.constData());
            // The prefix runs from begin up to p, so after_last_boundary is checked over every
            // length from 0 to size.
            const QByteArrayView prefix(begin, p - begin);
            QVERIFY2(sse2::after_last_boundary(prefix) == scalar::after_last_boundary(prefix),
                     hex.constData());
        }
    }
    // Line ends counted past 127 steps of 32 bytes, where the lanes are summed, and a
    // candidate after them.
    const QByteArray ends = QByteArray("\n\r\r\nx").repeated(3000) + "{@L";
    const auto* first = reinterpret_cast<const uchar*>(ends.constData());
    for (const bool after_cr : {false, true}) {
        uint64_t sse2_ends = 0, scalar_ends = 0;
        QCOMPARE(sse2::find_candidate(first, first + ends.size(), after_cr, sse2_ends),
                 first + ends.size() - 3);
        scalar::find_candidate(first, first + ends.size(), after_cr, scalar_ends);
        // With after_cr set, the leading LF counts as the second half of a CR LF, giving 9000 - 1
        // = 8999.
        QCOMPARE(sse2_ends, uint64_t(3 * 3000 - after_cr));
        QCOMPARE(scalar_ends, uint64_t(3 * 3000 - after_cr));
    }
    // Each byte value in each lane of the 16-byte masks.
    for (int value = 0; value < 256; ++value) {
        for (int lane = 0; lane < 16; ++lane) {
            uchar block[16] = {};
            std::fill(std::begin(block), std::end(block), uchar('x'));
            block[lane] = uchar(value);
            const bool single = sse2::single_boundaries16(block) >> lane & 1;
            const bool lead = sse2::boundary_leads16(block) >> lane & 1;
            QCOMPARE(single, is_single_byte_boundary(uchar(value)));
            QCOMPARE(lead, is_boundary_lead(uchar(value)));
        }
    }
#endif
}

// Broken sequences where the scanner looks at bytes: the file and the in-memory paths both
// read them as the decoded text reads.
void CoreRecordsTest::ill_formed_bytes_data() {
    // Each row gives raw bytes and the block names that the decoded text yields.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("blocks");
    QTest::newRow("E2 80 before a letter is no space")
        << QByteArray("\xE2\x80x{@BLOCK|A|\n{@LIM1|a}}\n") << QStringList{};
    QTest::newRow("E2 80 before the record is no space")
        << QByteArray("\xE2\x80{@BLOCK|A|\n") << QStringList{};
    QTest::newRow("E1 9A before the record") << QByteArray("\xE1\x9A{@BLOCK|A|\n") << QStringList{};
    QTest::newRow("lone C2 before the record") << QByteArray("\xC2{@BLOCK|A|\n") << QStringList{};
    QTest::newRow("E3 80 after a space") << QByteArray(" \xE3\x80{@BLOCK|A|\n") << QStringList{};
    QTest::newRow("broken sequence in the name")
        << QByteArray("\xE2\x80\x80{@BLOCK|\xE2\x80|\n") << QStringList{u"\uFFFD"_s};
}

// The scanner on bytes in memory and the file reader must both give what the reference rules give
// for the decoded text.
void CoreRecordsTest::ill_formed_bytes() {
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    write_bytes(dir.filePath(u"log"_s), bytes);
    const PlainLog expected = reference_extract(decode_utf8(bytes));
    QTEST(expected.blocks, "blocks");
    QVERIFY(plain(extract_data_from_utf8(bytes)) == expected);
    QVERIFY(plain(extract_data_from_file(dir.filePath(u"log"_s))) == expected);
}

// The scanner tells digits after "{@LIM" by their Unicode category; the pattern's \d must
// agree on every code point.
// Brivalo's digits (DECIMAL_DIGIT_ZEROS) are the decimal digits of Unicode 14.0, Qt 6.4's: a
// Qt with a later Unicode knows each of them as one. LIM_PATTERN takes exactly those, and so
// does the scanner at both ends of every run of ten, of Qt's runs and of Unicode 15's new ones.
void CoreRecordsTest::digits_are_brivalos() {
    // These lists collect Brivalo's digits, Qt's Number_DecimalDigit code points, and one
    // "{@LIM<cp>|}}" record for each scalar value.
    QList<char32_t> listed;
    QList<char32_t> by_category;
    QString records;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        // Surrogates are not scalar values and cannot stand alone in a string.
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        if (is_decimal_digit(cp))
            listed.append(cp);
        if (QChar::category(cp) == QChar::Number_DecimalDigit)
            by_category.append(cp);
        records += u"{@LIM"_s + QString::fromUcs4(&cp, 1) + u"|}}"_s;
    }
    // The count is fixed by Brivalo's own list. It must not change with the Qt in use.
    QCOMPARE(listed.size(), 660);
    // Only a Qt on Unicode 14 gives the same list by category. A later Unicode may add digits, so
    // there only inclusion is checked.
    if (QChar::currentUnicodeVersion() == QChar::Unicode_14_0)
        QCOMPARE(by_category, listed);
    else
        for (const char32_t cp : listed)
            QVERIFY2(by_category.contains(cp), qPrintable(QString::number(uint(cp), 16)));

    static const QRegularExpression any_record(u"\\{@LIM(.)\\|\\}\\}"_s);
    QList<char32_t> by_pattern;
    for (const auto& record : any_record.globalMatch(records)) {
        // The empty body is filled with "x" so that LIM_PATTERN's verdict rests on the single code
        // point after "{@LIM".
        const QString limit = record.captured(0).replace(u"|}}"_s, u"|x}}"_s);
        if (LIM_PATTERN->match(limit).hasMatch())
            by_pattern.append(record.captured(1).toUcs4().first());
    }
    QCOMPARE(by_pattern, listed);

    // These are the edges of each run of ten from its zero, the neighbours of every digit known to
    // Qt, and the ends of the Unicode 15 runs.
    QList<char32_t> edges;
    for (const char32_t zero : DECIMAL_DIGIT_ZEROS)
        edges << zero - 1 << zero << zero + 9 << zero + 10;
    for (const char32_t cp : by_category)
        edges << cp - 1 << cp + 1;
    edges << 0x11F50 << 0x11F59 << 0x1E4F0 << 0x1E4F9; // Kawi, Nag Mundari: Unicode 15.0
    for (const char32_t cp : edges) {
        const QString log = u"{@BLOCK|A|\n{@LIM"_s + QString::fromUcs4(&cp, 1) + u"|x}}"_s;
        const LogData data = extract_data_from_text(log);
        // A can have a limit only when cp is one of Brivalo's digits.
        QVERIFY2(data.limits.value(u"A"_s).has_value() == is_decimal_digit(cp),
                 qPrintable(QString::number(uint(cp), 16)));
    }
}

// A log read from a file in pieces gives what the whole text gives: records across piece
// borders, a line longer than a piece, and every kind of line end.
void CoreRecordsTest::file_pieces_join_at_line_boundaries() {
    // 200 000 spaces push the first record deep into the file. The loop adds random logs and
    // indented B blocks with CR LF ends until the log reaches 600 000 bytes.
    QRandomGenerator random(99);
    QByteArray log = QByteArray(200'000, ' ') + "{@BLOCK|indented far|\n"; // over several pieces
    while (log.size() < 600'000) {
        log += random_log(random, 20) + "\r\n {@BLOCK|B" + QByteArray::number(random.bounded(500)) +
               "|x\r\n\t{@LIM2|" + QByteArray::number(random.bounded(9)) + "}}\n";
        // About once in 500 rounds, a 200 000-byte line with a limit at its end is added.
        if (random.bounded(500) == 0)
            log += QByteArray(200'000, 'x') + "{@LIM7|long}}\n"; // longer than a piece
    }
    QTemporaryDir dir;
    write_bytes(dir.filePath(u"big.log"_s), log);
    const LogData whole = extract_data_from_utf8(log);
    // More than 100 blocks shows the loop produced records. The first block proves that
    // indentation that long is trimmed.
    QVERIFY(whole.blocks.size() > 100);
    QCOMPARE(whole.blocks[0], u"indented far"_s);
    // The reading in pieces must equal the whole-buffer reading, names and limits alike.
    QCOMPARE(extract_data_from_file(dir.filePath(u"big.log"_s)), whole);
}

// Names repeated many thousand times with changing limits, among distinct ones: the records
// that replace older ones must keep the first order and the last limit.
void CoreRecordsTest::many_repeated_names() {
    QRandomGenerator random(7);
    QByteArray log;
    for (int i = 0; i < 120'000; ++i) {
        // One time in eight the name is N<i>, mostly distinct. Otherwise it is one of N0 to N5, so
        // those six repeat many thousand times.
        const int name = random.bounded(8) == 0 ? i : random.bounded(6);
        log += "{@BLOCK|N" + QByteArray::number(name) + "|\n";
        // Three blocks in four get a limit with a random number, so repeats change their limit and
        // sometimes have none.
        if (random.bounded(4) != 0)
            log += "{@LIM1|" + QByteArray::number(random.bounded(1000)) + "-limit-text}}\n";
    }
    const LogData data = extract_data_from_utf8(log);
    QVERIFY(plain(data) == reference_extract(decode_utf8(log)));
    // Each round writes exactly one block line, and blocks keeps repeats, so the count is the
    // round count.
    QCOMPARE(data.blocks.size(), 120'000);
}

// Runs the test class without a GUI application object.
QTEST_GUILESS_MAIN(CoreRecordsTest)
#include "records_test.moc"
