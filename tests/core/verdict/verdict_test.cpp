// The verdict and its differences: names and limits compared as decoded text, the differences
// described, and their positions, those of the bytes that decided.

#include "core/file_io.h"
#include "core/log_check.h"
#include "core/log_data.h"
#include "core/log_scanner.h"
#include "core/utf8.h"
#include "core/verdict.h"
#include "support/plain_rules.h"
#include "support/test_support.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace brivalo;
using namespace brivalo::test;

namespace {

// The records of block records named `blocks` in turn, the last of each name followed by the
// limit `limits` gives it.
LogData log_data(const QStringList& blocks, const QList<std::pair<QString, Limit>>& limits) {
    LogRecords records;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        records.add_block(blocks[i].toUtf8(), 0);
        // Only the last occurrence of a name takes its limit, so earlier repeats stay without one:
        // for {"X", "X"}, index 0 finds X again at index 1 and is skipped, and index 1 gets the
        // limit.
        if (blocks.lastIndexOf(blocks[i]) != i)
            continue;
        // An entry whose limit is std::nullopt sets nothing, which leaves the block without a
        // limit.
        for (const auto& [name, limit] : limits)
            if (name == blocks[i] && limit)
                records.set_limit(limit->toUtf8(), 0);
    }
    // The records are finished before they are shared behind a pointer to const, which allows no
    // later changes.
    records.finish();
    return LogData(std::make_shared<const LogRecords>(std::move(records)));
}

// Where the plain rules put each name: its first block record, and the line that decides its
// limit (the limit record that counts, or its last block record), as editor lines, counted
// over the decoded text by LF, CR LF and lone CR alone.
struct ReferenceLines {
    QHash<QString, uint64_t> first;
    QHash<QString, uint64_t> deciding;
};

// Two counters run side by side: editor_line counts only LF, CR LF (once) and lone CR, while
// is_line_boundary decides where a record line ends. start_line keeps the editor line on which the
// current record line began.
ReferenceLines reference_lines(const QString& text) {
    ReferenceLines lines;
    std::optional<QString> open;
    uint64_t editor_line = 1;
    qsizetype start = 0;
    uint64_t start_line = 1;
    // Trims the characters is_trimmed accepts from both ends of the record line, then classifies
    // it as a block record or a limit record.
    const auto take_line = [&](qsizetype end) {
        QString line = text.mid(start, end - start);
        qsizetype from = 0, to = line.size();
        while (from < to && is_trimmed(line[from].unicode()))
            ++from;
        while (to > from && is_trimmed(line[to - 1].unicode()))
            --to;
        line = line.mid(from, to - from);
        if (const auto block = BLOCK_PATTERN->match(line); block.hasMatch()) {
            open = block.captured(1);
            // insert keeps a value that is already there, so the first block record of a name
            // wins, while deciding is overwritten each time and so ends at the name's last block
            // record.
            lines.first.insert(*open, lines.first.value(*open, start_line));
            lines.deciding[*open] = start_line;
        } else if (open && line.contains(QString::fromLatin1(LIM_TRIGGER))) {
            // Any line holding the trigger closes the open block, but only a full pattern match
            // moves the deciding line. A line that fails the pattern leaves deciding at the block
            // record.
            if (LIM_PATTERN->match(line).hasMatch())
                lines.deciding[*open] = start_line;
            // Once the block is closed, later limit lines belong to no name until the next block
            // record. Lines that are neither kind, such as blank ones, leave the block open.
            open.reset();
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\n' || (c == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n')))
            ++editor_line;
        // editor_line has already been advanced for this character, so the next record line starts
        // on the line after the boundary. The empty piece between the CR and LF of a CR LF, if
        // both are boundaries, matches nothing.
        if (is_line_boundary(c)) {
            take_line(i);
            start = i + 1;
            start_line = editor_line;
        }
    }
    // The text after the last boundary is a line too, even without a terminator.
    take_line(text.size());
    return lines;
}

// A difference with its name and limits as text: what the plain rules below give.
struct TextDifference {
    Difference::Kind kind;
    QString block;
    Limit golden_limit;
    Limit target_limit;
    // A line of 0 stands for no position on that side, as the only-in-one-log entries below use
    // it.
    uint64_t golden_line;
    uint64_t target_line;
    // Equality compares all six fields, kind and positions included.
    bool operator==(const TextDifference&) const = default;
};

QList<TextDifference> as_text(const QList<Difference>& differences) {
    // Limits are decoded like names, so found and expected differences compare as decoded text; an
    // absent limit stays std::nullopt.
    const auto limit = [](const std::optional<QByteArrayView>& value) -> Limit {
        return value ? Limit(decode_utf8(*value)) : std::nullopt;
    };
    QList<TextDifference> text;
    for (const Difference& d : differences)
        text.append({d.kind, decode_utf8(d.block), limit(d.golden_limit), limit(d.target_limit),
                     d.golden_line, d.target_line});
    return text;
}

// The differences by the plain rules: sets of names, each name once, in the order given.
QList<TextDifference> reference_differences(const QString& golden_text,
                                            const QString& target_text) {
    // The expected result comes from the plain rules on decoded text, independent of the scanner
    // under test.
    const PlainLog golden = reference_extract(golden_text);
    const PlainLog target = reference_extract(target_text);
    const ReferenceLines gold_lines = reference_lines(golden_text);
    const ReferenceLines target_lines = reference_lines(target_text);
    QList<TextDifference> differences;
    // A name repeated in a log is reported once: seen holds every name already handled.
    QSet<QString> seen;
    // Order: first the names only in golden (golden order), then those only in target (target
    // order), then the limit differences (golden order), as describe_all lists them.
    for (const QString& name : golden.blocks)
        if (!target.has(name) && !seen.contains(name)) {
            seen.insert(name);
            differences.append({Difference::Kind::OnlyInGolden,
                                name,
                                golden.limit(name),
                                {},
                                gold_lines.first[name],
                                0});
        }
    for (const QString& name : target.blocks)
        if (!golden.has(name) && !seen.contains(name)) {
            seen.insert(name);
            differences.append({Difference::Kind::OnlyInTarget,
                                name,
                                {},
                                target.limit(name),
                                0,
                                target_lines.first[name]});
        }
    // Any name not yet seen here is in both logs, because the first two loops mark only names
    // missing from the other side.
    for (const QString& name : golden.blocks)
        if (!seen.contains(name) && target.has(name)) {
            seen.insert(name);
            // Names in both logs with equal limits give no difference. A differing pair is placed
            // at each side's deciding line, not its first block record.
            if (golden.limit(name) != target.limit(name))
                differences.append({Difference::Kind::LimitDiffers, name, golden.limit(name),
                                    target.limit(name), gold_lines.deciding[name],
                                    target_lines.deciding[name]});
        }
    return differences;
}

// One line per difference for the failure message: the kind as a number, then the name, both
// limits ("-" when absent) and both lines.
QString differences_text(const QList<TextDifference>& differences) {
    QString text;
    for (const TextDifference& d : differences)
        text += u"%1 %2 %3 %4 %5 %6\n"_s.arg(int(d.kind))
                    .arg(d.block, d.golden_limit.value_or(u"-"_s), d.target_limit.value_or(u"-"_s))
                    .arg(d.golden_line)
                    .arg(d.target_line);
    return text;
}
} // namespace

// Each *_data slot fills the table that QtTest feeds, row by row, to the slot of the same name
// without the suffix.
class CoreVerdictTest : public QObject {
    Q_OBJECT

private slots:
    void compare_data();
    void compare();
    void records_compare_as_decoded_text_data();
    void records_compare_as_decoded_text();
    void differences_are_described();
    void difference_positions_agree_with_the_plain_rules();
    void record_lines_of_a_long_log();
    void positions_are_those_of_the_bytes_that_decided_data();
    void positions_are_those_of_the_bytes_that_decided();
};

void CoreVerdictTest::compare_data() {
    QTest::addColumn<LogData>("golden");
    QTest::addColumn<LogData>("target");
    QTest::addColumn<bool>("verdict");
    // Two limits that differ only in their value, used across the rows.
    const Limit a = u"{@LIM1|a}}"_s;
    const Limit b = u"{@LIM1|b}}"_s;
    // Names compare as sets with their limits, so their order does not matter.
    QTest::newRow("same names in another order")
        << log_data({u"X"_s, u"Y"_s}, {{u"X"_s, a}, {u"Y"_s, b}})
        << log_data({u"Y"_s, u"X"_s}, {{u"Y"_s, b}, {u"X"_s, a}}) << true;
    // The first golden X has no limit and the second has a, so the golden log reduces to one X
    // with limit a.
    QTest::newRow("repeated golden block")
        << log_data({u"X"_s, u"X"_s}, {{u"X"_s, a}}) << log_data({u"X"_s}, {{u"X"_s, a}}) << true;
    // Two logs with no blocks at all are equal.
    QTest::newRow("both without blocks") << LogData{} << LogData{} << true;
    QTest::newRow("golden without blocks, target with one")
        << LogData{} << log_data({u"X"_s}, {{u"X"_s, a}}) << false;
    // Target Y has no limit, yet the extra name alone makes the logs differ.
    QTest::newRow("extra target block")
        << log_data({u"X"_s}, {{u"X"_s, a}})
        << log_data({u"X"_s, u"Y"_s}, {{u"X"_s, a}, {u"Y"_s, {}}}) << false;
    // No limit on either side counts as equal limits.
    QTest::newRow("absent on both sides")
        << log_data({u"X"_s}, {{u"X"_s, {}}}) << log_data({u"X"_s}, {{u"X"_s, {}}}) << true;
    QTest::newRow("absent on one side")
        << log_data({u"X"_s}, {{u"X"_s, {}}}) << log_data({u"X"_s}, {{u"X"_s, a}}) << false;
    // Limits compare case-sensitively.
    QTest::newRow("letter case") << log_data({u"X"_s}, {{u"X"_s, u"{@LIM1|v}}"_s}})
                                 << log_data({u"X"_s}, {{u"X"_s, u"{@LIM1|V}}"_s}}) << false;
    // White space inside a limit is part of it.
    QTest::newRow("white space inside")
        << log_data({u"X"_s}, {{u"X"_s, u"{@LIM1|1|2}}"_s}})
        << log_data({u"X"_s}, {{u"X"_s, u"{@LIM1|1 |2}}"_s}}) << false;
}

void CoreVerdictTest::compare() {
    QFETCH(LogData, golden);
    QFETCH(LogData, target);
    QFETCH(bool, verdict);
    // The overload that takes blocks and limits separately, as LogData holds them.
    QCOMPARE(brivalo::compare(golden.blocks, golden.limits, target.blocks, target.limits), verdict);
}

// Names and limits compare as the text they decode to: two different broken sequences that
// decode alike are equal, a literal U+FFFD equals a replaced byte, one U+FFFD is not two.
void CoreVerdictTest::records_compare_as_decoded_text_data() {
    QTest::addColumn<QByteArray>("golden");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<bool>("verdict");
    // Each row is raw bytes, so the scanner does the decoding; true means the logs are equal.
    QTest::newRow("same bytes") << QByteArray("{@BLOCK|A|\n{@LIM1|a}}")
                                << QByteArray("{@BLOCK|A|\n{@LIM1|a}}") << true;
    QTest::newRow("different broken names")
        << QByteArray("{@BLOCK|A\xFF|") << QByteArray("{@BLOCK|A\xE2\x82|") << true;
    QTest::newRow("broken against U+FFFD")
        << QByteArray("{@BLOCK|A\xC0|") << QByteArray("{@BLOCK|A\xEF\xBF\xBD|") << true;
    QTest::newRow("one replacement against two")
        << QByteArray("{@BLOCK|A\xE2\x82|") << QByteArray("{@BLOCK|A\xFF\xFF|") << false;
    QTest::newRow("different broken limits") << QByteArray("{@BLOCK|A|\n{@LIM1|\xF0\x9F\x98}}")
                                             << QByteArray("{@BLOCK|A|\n{@LIM1|\x80}}") << true;
    QTest::newRow("limit absent on one side")
        << QByteArray("{@BLOCK|A|\n{@LIM1|a}}") << QByteArray("{@BLOCK|A|") << false;
    // Golden A's limit a is replaced by its later b, and B then A against A, B, A still compares
    // as a set.
    QTest::newRow("repeated name, last limit counts")
        << QByteArray("{@BLOCK|A|\n{@LIM1|a}}\n{@BLOCK|B|\n{@BLOCK|A|\n{@LIM1|b}}")
        << QByteArray("{@BLOCK|B|\n{@BLOCK|A|\n{@LIM1|b}}") << true;
    // Equal counts are not enough; the names themselves must match.
    QTest::newRow("same count, other names")
        << QByteArray("{@BLOCK|A|\n{@BLOCK|B|") << QByteArray("{@BLOCK|A|\n{@BLOCK|C|") << false;
}

void CoreVerdictTest::records_compare_as_decoded_text() {
    QFETCH(QByteArray, golden);
    QFETCH(QByteArray, target);
    QFETCH(bool, verdict);
    // Every row is checked three ways that must agree: compare on records, an empty difference
    // list, and compare on the extracted LogData.
    const LogRecords gold_records = extract_records_from_utf8(golden);
    const LogRecords target_records = extract_records_from_utf8(target);
    QCOMPARE(brivalo::compare(gold_records, target_records), verdict);
    // The difference list is empty exactly when compare reports the logs equal.
    QCOMPARE(find_differences(gold_records, target_records).isEmpty(), verdict);
    const LogData gold_data = extract_data_from_utf8(golden);
    const LogData target_data = extract_data_from_utf8(target);
    QCOMPARE(brivalo::compare(gold_data.blocks, gold_data.limits, target_data.blocks,
                              target_data.limits),
             verdict);
}

void CoreVerdictTest::differences_are_described() {
    // Golden lines: A 1, its limit 2, B 3, its limit 4, C 5 (no limit), G 6.
    const QByteArray golden =
        "{@BLOCK|A|\n{@LIM1|a}}\n{@BLOCK|B|\n{@LIM1|b}}\n{@BLOCK|C|\n{@BLOCK|G|";
    const QByteArray target =
        "{@BLOCK|T|\r\n{@BLOCK|C|\r{@LIM1|c}}\n{@BLOCK|B|\n{@LIM1|b}}\n{@BLOCK|A|\n\n{@LIM1|A}}";
    const LogRecords gold_records = extract_records_from_utf8(golden);
    const LogRecords target_records = extract_records_from_utf8(target);
    // The target name contains "%1" to check that it is printed as it stands and not taken as a
    // placeholder.
    const DifferenceList list{find_differences(gold_records, target_records),
                              {u"golden.log"_s, u"C:\\logs\\run %1.log"_s}};
    QCOMPARE(QString::fromUtf8(describe_all(list)),
             u"Block only in the golden log: G (golden.log:6)\n"
             u"Block only in the target log: T (C:\\logs\\run %1.log:1)\n"
             u"Limit differs for block A: golden {@LIM1|a}} (golden.log:2), target {@LIM1|A}} "
             u"(C:\\logs\\run %1.log:8)\n"
             u"Limit differs for block C: golden no limit (golden.log:5), target {@LIM1|c}} "
             u"(C:\\logs\\run %1.log:3)\n"_s);
    // Without a line, no position.
    Difference unplaced = list.items.first();
    unplaced.golden_line = 0;
    QCOMPARE(describe(unplaced, list.names), u"Block only in the golden log: G"_s);
}

// The positions of every difference against the plain rules, on random logs that mix every
// line boundary, CR LF, lone CR, repeated names and invalid UTF-8; from memory and from a file
// read in pieces.
void CoreVerdictTest::difference_positions_agree_with_the_plain_rules() {
    // A fixed seed makes any failing round repeat.
    QRandomGenerator random(2312);
    QTemporaryDir dir;
    for (int round = 0; round < 3000; ++round) {
        const QByteArray golden = random_log(random, random.bounded(1, 80));
        // In about one round in four the target equals the golden log, so an empty difference list
        // is checked too.
        const QByteArray target = random.bounded(4) == 0 ? golden : random_log(random, 80);
        const LogRecords gold_records = extract_records_from_utf8(golden);
        const LogRecords target_records = extract_records_from_utf8(target);
        const QList<TextDifference> found = as_text(find_differences(gold_records, target_records));
        const QList<TextDifference> expected =
            reference_differences(decode_utf8(golden), decode_utf8(target));
        // On failure the message shows both logs as hex and both lists, found first, then expected
        // after "--".
        QVERIFY2(found == expected,
                 qPrintable(QString::fromLatin1(golden.toHex() + " / " + target.toHex()) + u'\n' +
                            differences_text(found) + u"--\n"_s + differences_text(expected)));
    }
    // Logs of several pieces: the file reader's lines must count across the pieces.
    for (int round = 0; round < 12; ++round) {
        QByteArray log;
        // Each piece ends with a block named by the current size, which grows every time and so
        // keeps the names apart; its CR LF, limit and trailing lone CR keep every line ending kind
        // near the piece joins.
        while (log.size() < 200'000)
            log += random_log(random, 200) + "\r\n{@BLOCK|N" + QByteArray::number(log.size()) +
                   "|\r\n{@LIM1|x}}\r";
        const QString path = dir.filePath(u"log%1"_s.arg(round));
        write_bytes(path, log);
        // The expected lines are taken from the whole decoded text at once.
        const ReferenceLines expected = reference_lines(decode_utf8(log));
        for (const LogRecords& records :
             {extract_records_from_utf8(log), extract_records_from_file(to_fs_path(path))}) {
            // Every distinct name the scanner found must have the first and deciding lines the
            // plain rules give it.
            for (size_t i = 0; i < records.name_count(); ++i) {
                const QString name = decode_utf8(records.name(i));
                QCOMPARE(records.first_line(i), expected.first[name]);
                QCOMPARE(records.deciding_line(i), expected.deciding[name]);
            }
        }
    }
}

// A long log, from memory and from its file read in pieces: its lines run on across a thousand
// pieces, past places where a line end's CR and LF stand 16 MiB apart from a record, right
// before one, or after a lone CR, and for a name whose deciding record stands far after its
// first.
void CoreVerdictTest::record_lines_of_a_long_log() {
    // 1 << 20 is 1,048,576 bytes.
    constexpr qsizetype MIB = 1 << 20; // 64 of them
    QByteArray log;
    // The log ends at exactly 64 MiB, so one reservation holds it.
    log.reserve(64 * MIB);
    // The editor line the next add_line writes.
    uint64_t line = 1;
    QHash<QByteArray, std::pair<uint64_t, uint64_t>> expected; // first line, deciding line
    // Every line counts as one whether it ends in LF, CR LF or lone CR.
    const auto add_line = [&](const QByteArray& text, const char* end) {
        log += text;
        log += end;
        ++line;
    };
    // A block record on line L followed by a limit record on L + 1 that holds its own line number.
    // The limit line is the deciding one, and a repeat keeps the first line from its first time.
    const auto add_block = [&](const QByteArray& name, bool repeated = false) {
        if (!repeated)
            expected[name].first = line;
        add_line("{@BLOCK|" + name + '|', "\r\n");
        expected[name].second = line;
        add_line("{@LIM1|" + QByteArray::number(line) + "}}", "\n");
    };
    const char* ends[] = {"\n", "\r\n", "\r"};
    const auto fill_to = [&](qsizetype offset) {
        // Filler lines of 17 or 18 bytes go in while more than 64 bytes remain, then one line of
        // spaces closes the gap exactly: a gap of 30 takes 29 spaces and a LF.
        for (int i = 0; offset - log.size() > 64; ++i)
            add_line("  measured 3.3 V", ends[i % 3]);
        if (offset > log.size())
            add_line(QByteArray(offset - log.size() - 1, ' '), "\n");
        // The cut must land on exactly the byte offset asked for, or the cases below would not
        // test the joins they name.
        QCOMPARE(log.size(), offset);
    };
    add_block("R");
    // Before each of the three cuts come 1000 blocks named B<line>, unique because line only
    // grows.
    for (const qsizetype cut : {16 * MIB, 32 * MIB, 48 * MIB}) {
        for (int i = 0; i < 1000; ++i)
            add_block("B" + QByteArray::number(line));
        if (cut == 16 * MIB) { // CR | LF
            // The CR is the last byte before the cut and its LF the first byte after it.
            fill_to(cut - 1);
            add_line("", "\r\n");
        } else if (cut == 32 * MIB) { // | {@BLOCK
            // The next block record starts exactly at the cut.
            fill_to(cut);
        } else { // lone CR |
            // A lone CR is the last byte before the cut, right before the C block.
            fill_to(cut - 1);
            add_line("", "\r");
        }
        // C16, C32 and C48 follow right after their cuts.
        add_block("C" + QByteArray::number(cut / MIB));
    }
    add_block("R", true);
    fill_to(64 * MIB);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"long.log"_s);
    write_bytes(path, log);
    for (const LogRecords& records :
         {extract_records_from_utf8(log), extract_records_from_file(to_fs_path(path))}) {
        // R, the 3000 B names and the three C names: 3004 in all.
        QCOMPARE(records.name_count(), size_t(expected.size()));
        for (size_t i = 0; i < records.name_count(); ++i) {
            const QByteArray name = records.name(i).toByteArray();
            QCOMPARE(std::pair(records.first_line(i), records.deciding_line(i)),
                     expected.value(name));
        }
    }
}

// Logs that the equipment changes after they were read, before their differences are listed:
// the positions are those of the bytes that decided the verdict, not of what the files hold by
// then.
void CoreVerdictTest::positions_are_those_of_the_bytes_that_decided_data() {
    QTest::addColumn<QByteArray>("added"); // written before what the files held
    // -1 keeps all of what the files held; 12 keeps the first 12 bytes; 0 empties them.
    QTest::addColumn<qsizetype>("kept");   // of what they held, or -1 for all
    QTest::newRow("grown") << QByteArray("x\r\n").repeated(20) << qsizetype(-1);
    QTest::newRow("shortened") << QByteArray() << qsizetype(12);
    QTest::newRow("emptied") << QByteArray() << qsizetype(0);
}

void CoreVerdictTest::positions_are_those_of_the_bytes_that_decided() {
    QFETCH(QByteArray, added);
    QFETCH(qsizetype, kept);
    const QByteArray golden = "{@BLOCK|A|\n{@LIM1|a}}\n{@BLOCK|B|\n{@LIM1|b}}\n";
    const QByteArray target = "\r\n\n{@BLOCK|B|\n{@LIM1|b}}\n{@BLOCK|A|\n{@LIM1|x}}\r{@BLOCK|T|\n";
    QTemporaryDir dir;
    const QString golden_path = dir.filePath(u"golden.log"_s);
    const QString target_path = dir.filePath(u"target.log"_s);
    write_bytes(golden_path, golden);
    write_bytes(target_path, target);

    // Both logs are read and scanned before the files are changed.
    const Checked<Golden> gold = read_golden_log(to_fs_path(golden_path));
    QVERIFY(std::holds_alternative<Golden>(gold));
    TargetRecords read = read_target_log(to_fs_path(target_path));
    QVERIFY(read.records);
    for (const auto& [path, bytes] :
         {std::pair(golden_path, golden), std::pair(target_path, target)})
        write_bytes(path, added + (kept < 0 ? bytes : bytes.first(kept)));
    // The verdict is decided only now, after the rewrite, from the records read before it.
    const CheckResult result = decide_target(std::get<Golden>(gold), std::move(read));

    QVERIFY(!result.verdict);
    QCOMPARE(QString::fromUtf8(describe_all({result.differences, {u"g"_s, u"t"_s}})),
             u"Block only in the target log: T (t:7)\n"
             u"Limit differs for block A: golden {@LIM1|a}} (g:2), target {@LIM1|x}} (t:6)\n"_s);
}

QTEST_GUILESS_MAIN(CoreVerdictTest)
#include "verdict_test.moc"
