// Log record extraction, decoding, the choice of the target log, the verdict and the result file.

#include "core/file_error.h"
#include "core/file_io.h"
#include "core/log_check.h"
#include "core/log_data.h"
#include "core/log_file.h"
#include "core/log_scanner.h"
#include "core/native_path.h"
#include "core/scan_kernels.h"
#include "core/utf8.h"
#include "core/verdict.h"
#include "support/limited_child.h"
#include "support/test_support.h"
#include "support/write_race.h"

#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <filesystem>

#include <sys/stat.h>
#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace Qt::StringLiterals;
using namespace brivalo;
using brivalo::test::file_error_of;
using brivalo::test::read_bytes;
using brivalo::test::write_bytes;

namespace {

// Limits written as "name=text" or "name" for an absent limit, in the map's order.
QStringList limit_rows(const LimitMap& limits) {
    QStringList rows;
    for (const auto& [name, limit] : limits)
        rows.append(limit ? name + u'=' + *limit : name);
    return rows;
}

QStringList names(const BlockList& blocks) {
    return QStringList(blocks.begin(), blocks.end());
}

// find_log_file's answer as text, for comparing with Qt's paths.
std::optional<QString> found_log(const QString& directory) {
    const auto path = find_log_file(directory);
    return path ? std::optional(from_fs_path(*path)) : std::nullopt;
}

// The records of block records named `blocks` in turn, the last of each name followed by the
// limit `limits` gives it.
LogData log_data(const QStringList& blocks, const QList<std::pair<QString, Limit>>& limits) {
    LogRecords records;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        records.add_block(blocks[i].toUtf8(), 0);
        if (blocks.lastIndexOf(blocks[i]) != i)
            continue;
        for (const auto& [name, limit] : limits)
            if (name == blocks[i] && limit)
                records.set_limit(limit->toUtf8(), 0);
    }
    records.finish();
    return LogData(std::make_shared<const LogRecords>(std::move(records)));
}

// A block list and a limit map in plain containers, for the rules written out plainly.
struct PlainLog {
    QStringList blocks;
    QList<std::pair<QString, Limit>> limits; // in the map's order
    QHash<QString, qsizetype> positions;     // of each name in `limits`

    // Sets a name's limit; a new name goes last, a known one keeps its place.
    void set(const QString& name, Limit limit) {
        if (const auto at = positions.constFind(name); at != positions.cend()) {
            limits[*at].second = std::move(limit);
            return;
        }
        positions.insert(name, limits.size());
        limits.append({name, std::move(limit)});
    }
    bool has(const QString& name) const { return positions.contains(name); }
    Limit limit(const QString& name) const {
        return has(name) ? limits[positions[name]].second : std::nullopt;
    }
    bool operator==(const PlainLog& other) const {
        return blocks == other.blocks && limits == other.limits;
    }
};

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
    if (QSet<QString>(golden.blocks.begin(), golden.blocks.end()) !=
        QSet<QString>(target.blocks.begin(), target.blocks.end()))
        return false;
    return std::all_of(golden.blocks.begin(), golden.blocks.end(), [&](const QString& name) {
        return golden.limit(name) == target.limit(name);
    });
}

// The extraction rules written out plainly over decoded text: split, trim, the two patterns.
// The scanner must agree with it on every input.
PlainLog reference_extract(const QString& text) {
    PlainLog data;
    std::optional<QString> open;
    for (const QString& raw : split_lines(text)) {
        qsizetype from = 0, to = raw.size();
        while (from < to && is_trimmed(raw[from].unicode()))
            ++from;
        while (to > from && is_trimmed(raw[to - 1].unicode()))
            --to;
        const QString line = raw.mid(from, to - from);
        if (const auto block = BLOCK_PATTERN->match(line); block.hasMatch()) {
            open = block.captured(1);
            data.blocks.append(*open);
            data.set(*open, std::nullopt);
        } else if (open && line.contains(QString::fromLatin1(LIM_TRIGGER))) {
            if (const auto limit = LIM_PATTERN->match(line); limit.hasMatch())
                data.set(*open, limit.captured(0));
            open.reset();
        }
    }
    return data;
}

// Where the plain rules put each name: its first block record, and the line that decides its
// limit (the limit record that counts, or its last block record), as editor lines, counted
// over the decoded text by LF, CR LF and lone CR alone.
struct ReferenceLines {
    QHash<QString, uint64_t> first;
    QHash<QString, uint64_t> deciding;
};

ReferenceLines reference_lines(const QString& text) {
    ReferenceLines lines;
    std::optional<QString> open;
    uint64_t editor_line = 1;
    qsizetype start = 0;
    uint64_t start_line = 1;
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
            lines.first.insert(*open, lines.first.value(*open, start_line));
            lines.deciding[*open] = start_line;
        } else if (open && line.contains(QString::fromLatin1(LIM_TRIGGER))) {
            if (LIM_PATTERN->match(line).hasMatch())
                lines.deciding[*open] = start_line;
            open.reset();
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\n' || (c == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n')))
            ++editor_line;
        if (is_line_boundary(c)) {
            take_line(i);
            start = i + 1;
            start_line = editor_line;
        }
    }
    take_line(text.size());
    return lines;
}

// A difference with its name and limits as text: what the plain rules below give.
struct TextDifference {
    Difference::Kind kind;
    QString block;
    Limit golden_limit;
    Limit target_limit;
    uint64_t golden_line;
    uint64_t target_line;
    bool operator==(const TextDifference&) const = default;
};

QList<TextDifference> as_text(const QList<Difference>& differences) {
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
    const PlainLog golden = reference_extract(golden_text);
    const PlainLog target = reference_extract(target_text);
    const ReferenceLines gold_lines = reference_lines(golden_text);
    const ReferenceLines target_lines = reference_lines(target_text);
    QList<TextDifference> differences;
    QSet<QString> seen;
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
    for (const QString& name : golden.blocks)
        if (!seen.contains(name) && target.has(name)) {
            seen.insert(name);
            if (golden.limit(name) != target.limit(name))
                differences.append({Difference::Kind::LimitDiffers, name, golden.limit(name),
                                    target.limit(name), gold_lines.deciding[name],
                                    target_lines.deciding[name]});
        }
    return differences;
}

QString differences_text(const QList<TextDifference>& differences) {
    QString text;
    for (const TextDifference& d : differences)
        text += u"%1 %2 %3 %4 %5 %6\n"_s.arg(int(d.kind))
                    .arg(d.block, d.golden_limit.value_or(u"-"_s), d.target_limit.value_or(u"-"_s))
                    .arg(d.golden_line)
                    .arg(d.target_line);
    return text;
}

// Random logs built from the pieces that matter: record prefixes, digits of several scripts,
// bars and braces, trimmed and splitting characters, invalid bytes.
QByteArray random_log(QRandomGenerator& random, int pieces) {
    static const char* const parts[] = {
        "{@BLOCK|", "{@BLOCK|", "{@LIM", "{@LIM", "{@LIM1|", "{@B", "{@L", "{@", "{", "|", "||",
        "}", "}}", "A", "vbat", "3", "\xD9\xA3", "\xEF\xBC\x93", "\xC2\xB2", " ", "\t", "\xC2\xA0",
        "\xE3\x80\x80", "\xE2\x80\x8B", "\x1F", "\n", "\r\n", "\r", "\x0C", "\x0B", "\x1C",
        "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xEF\xBB\xBF", "\xFF", "\xE2\x82",
        // Every multi-byte form the scanner knows, whole and
        // cut short at each position.
        "\xC2", "\xE1\x9A\x80", "\xE1", "\xE1\x9A", "\xE2\x80\x80", "\xE2\x80\x8A", "\xE2\x80\xAF",
        "\xE2", "\xE2\x80", "\xE2\x81\x9F", "\xE2\x81", "\xE3", "\xE3\x80", "\xF0\x9F\x98\x80",
        "x"};
    QByteArray log;
    for (int i = 0; i < pieces; ++i)
        log += parts[random.bounded(int(std::size(parts)))];
    return log;
}

} // namespace

class CoreTest : public QObject {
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
    void decoding_data();
    void decoding();
    void decoding_agrees_with_python();
    void read_errors_carry_the_system_description();
    void find_log_file_rules();
    void find_log_file_uses_the_listing_order();
    void find_log_file_listing_error();
#ifdef Q_OS_WIN
    void find_log_file_passes_over_hidden_system_files_data();
    void find_log_file_passes_over_hidden_system_files();
#endif
    void paths_beyond_max_path();
    void name_that_is_not_utf8();
    void native_path_of_a_decoded_name();
    void only_regular_files_are_read_data();
    void only_regular_files_are_read();
    void compare_data();
    void compare();
    void records_compare_as_decoded_text_data();
    void records_compare_as_decoded_text();
    void differences_are_described();
    void shown_form_data();
    void shown_form();
    void shown_form_reads_back_in_bash();
    void difference_positions_agree_with_the_plain_rules();
    void record_lines_of_a_long_log();
    void positions_are_those_of_the_bytes_that_decided_data();
    void positions_are_those_of_the_bytes_that_decided();
    void result_file_is_replaced_whole();
    void result_file_write_error();
    void failed_writes_keep_the_old_file_data();
    void failed_writes_keep_the_old_file();
    void stale_temporaries_are_removed();
    void two_writers_at_once();
    void not_enough_memory_to_read_data();
    void not_enough_memory_to_read();
    void result_file_on_a_full_disk();
    void replacement_writes_to_what_was_resolved();
};

void CoreTest::extraction_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("blocks");
    QTest::addColumn<QStringList>("limits");

    QTest::newRow("name up to the next bar")
        << u"{@BLOCK|VBAT|3.3|x}"_s << QStringList{u"VBAT"_s} << QStringList{u"VBAT"_s};
    QTest::newRow("indented block and limit")
        << u" \t {@BLOCK|A|x\n\t  {@LIM2|1.0|2.0}}  "_s << QStringList{u"A"_s}
        << QStringList{u"A={@LIM2|1.0|2.0}}"_s};
    QTest::newRow("no second bar is no record")
        << u"{@BLOCK|A|\n{@BLOCK|B\n{@LIM1|x}}"_s << QStringList{u"A"_s}
        << QStringList{u"A={@LIM1|x}}"_s};
    QTest::newRow("no second bar still triggers a limit search")
        << u"{@BLOCK|A|\n{@BLOCK|B {@LIM}\n{@LIM1|x}}"_s << QStringList{u"A"_s}
        << QStringList{u"A"_s};
    QTest::newRow("empty field makes a name with a bar")
        << u"{@BLOCK||X|rest"_s << QStringList{u"|X"_s} << QStringList{u"|X"_s};
    QTest::newRow("second block before any limit")
        << u"{@BLOCK|A|\nmeasure 1\n{@BLOCK|B|\n{@LIM1|b}}"_s << QStringList{u"A"_s, u"B"_s}
        << QStringList{u"A"_s, u"B={@LIM1|b}}"_s};
    QTest::newRow("empty limit body closes the block")
        << u"{@BLOCK|A|\n{@LIM1|}}\n{@LIM2|y}}"_s << QStringList{u"A"_s} << QStringList{u"A"_s};
    QTest::newRow("no digits closes the block")
        << u"{@BLOCK|A|\n{@LIM|a}}\n{@LIM2|y}}"_s << QStringList{u"A"_s} << QStringList{u"A"_s};
    QTest::newRow("brace in the body closes the block")
        << u"{@BLOCK|A|\n{@LIM1|a}b}}\n{@LIM2|y}}"_s << QStringList{u"A"_s} << QStringList{u"A"_s};
    QTest::newRow("limit before the first block")
        << u"{@LIM1|a}}\n{@BLOCK|A|"_s << QStringList{u"A"_s} << QStringList{u"A"_s};
    QTest::newRow("leftmost of two records")
        << u"{@BLOCK|A|\nx {@LIM1|a}} {@LIM2|b}}"_s << QStringList{u"A"_s}
        << QStringList{u"A={@LIM1|a}}"_s};
    QTest::newRow("only up to the first double brace")
        << u"{@BLOCK|A|\n{@LIM1|a}}}}}"_s << QStringList{u"A"_s} << QStringList{u"A={@LIM1|a}}"_s};
    QTest::newRow("limit on the block line is not used")
        << u"{@BLOCK|A|{@LIM1|a}}"_s << QStringList{u"A"_s} << QStringList{u"A"_s};
    QTest::newRow("repeated name keeps its place, last limit counts")
        << u"{@BLOCK|A|\n{@LIM1|a}}\n{@BLOCK|B|\n{@LIM1|b}}\n{@BLOCK|A|\nend"_s
        << QStringList{u"A"_s, u"B"_s, u"A"_s} << QStringList{u"A"_s, u"B={@LIM1|b}}"_s};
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
    QTest::newRow("byte-order mark hides the first record")
        << u"\uFEFF{@BLOCK|A|\n{@BLOCK|B|"_s << QStringList{u"B"_s} << QStringList{u"B"_s};
    QTest::newRow("form feed splits a limit line")
        << u"{@BLOCK|A|\n{@LIM1|a\fb}}"_s << QStringList{u"A"_s} << QStringList{u"A"_s};
    QTest::newRow("line separator splits a limit line")
        << u"{@BLOCK|A|\n{@LIM1|a\u2028b}}"_s << QStringList{u"A"_s} << QStringList{u"A"_s};
    QTest::newRow("next line splits")
        << u"{@BLOCK|A|\u0085{@LIM1|a}}"_s << QStringList{u"A"_s} << QStringList{u"A={@LIM1|a}}"_s};
    QTest::newRow("group separators split")
        << u"{@BLOCK|A|\x1c{@BLOCK|B|\x1d{@BLOCK|C|\x1e{@LIM1|c}}"_s
        << QStringList{u"A"_s, u"B"_s, u"C"_s} << QStringList{u"A"_s, u"B"_s, u"C={@LIM1|c}}"_s};
    QTest::newRow("unit separator is trimmed, not split")
        << u"\x1f{@BLOCK|A\x1f|\x1f"_s << QStringList{u"A\x1f"_s} << QStringList{u"A\x1f"_s};
    QTest::newRow("wide spaces are trimmed")
        << u"\u3000\u00A0\u1680\u2000\u200A\u202F\u205F{@BLOCK|A|"_s << QStringList{u"A"_s}
        << QStringList{u"A"_s};
    QTest::newRow("zero-width space is not trimmed")
        << u"\u200B{@BLOCK|A|"_s << QStringList{} << QStringList{};
    QTest::newRow("record after other text is none")
        << u"x {@BLOCK|A|"_s << QStringList{} << QStringList{};
    QTest::newRow("case matters") << u"{@block|A|\n{@BLOCK|B|\n{@lim1|a}}"_s << QStringList{u"B"_s}
                                  << QStringList{u"B"_s};
    QTest::newRow("crlf line ends")
        << u"{@BLOCK|A|\r\n\r\n{@LIM1|a}}\r\n{@BLOCK|B|\r{@LIM1|b}}\r"_s
        << QStringList{u"A"_s, u"B"_s} << QStringList{u"A={@LIM1|a}}"_s, u"B={@LIM1|b}}"_s};
    QTest::newRow("name beyond the basic plane")
        << u"{@BLOCK|\U0001F600 \u00e9|\n{@LIM1|\U0001F600}}"_s
        << QStringList{u"\U0001F600 \u00e9"_s}
        << QStringList{u"\U0001F600 \u00e9={@LIM1|\U0001F600}}"_s};
    QTest::newRow("empty text") << QString() << QStringList{} << QStringList{};
}

void CoreTest::extraction() {
    QFETCH(QString, text);
    const LogData data = extract_data_from_text(text);
    QTEST(names(data.blocks), "blocks");
    QTEST(limit_rows(data.limits), "limits");
}

void CoreTest::extraction_from_file_matches_text() {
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

void CoreTest::scanner_agrees_with_the_plain_rules() {
    QRandomGenerator random(1216);
    for (int round = 0; round < 6000; ++round) {
        const QByteArray log = random_log(random, random.bounded(1, 60));
        const PlainLog expected = reference_extract(decode_utf8(log));
        QVERIFY2(plain(extract_data_from_utf8(log)) == expected, log.toHex().constData());
        // The verdict over the undecoded records is the one over the decoded text.
        const QByteArray other = random.bounded(3) == 0 ? log : random_log(random, 30);
        const PlainLog decoded = reference_extract(decode_utf8(other));
        QVERIFY2(
            brivalo::compare(extract_records_from_utf8(log), extract_records_from_utf8(other)) ==
                plain_compare(expected, decoded),
            (log.toHex() + " / " + other.toHex()).constData());
    }
}

// Every SIMD kernel against its plain loop: random buffers of the bytes the kernels look for,
// their neighbours and their multi-byte forms, at every alignment and every start.
void CoreTest::simd_kernels_match_the_plain_loops() {
#ifndef BRIVALO_SCAN_SSE2
    QSKIP("built without SIMD kernels (BRIVALO_SIMD=OFF)");
#else
    using namespace brivalo::scan;
    static const uchar alphabet[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x1B, 0x1C, 0x1D,
                                     0x1E, 0x1F, 0x20, 0x7B, 0x40, 0x42, 0x4C, 0x7A, 0x7D,
                                     0x80, 0x84, 0x85, 0x86, 0xA7, 0xA8, 0xA9, 0xAA, 0xC1,
                                     0xC2, 0xC3, 0xE1, 0xE2, 0xE3, 0xFF, 0x00, 0x8A, 0x9F};
    QRandomGenerator random(2026);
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
        for (const uchar* p = begin; p <= end; ++p) {
            for (const bool after_cr : {false, true}) {
                uint64_t sse2_ends = 7, scalar_ends = 7;
                QVERIFY2(sse2::find_candidate(p, end, after_cr, sse2_ends) ==
                             scalar::find_candidate(p, end, after_cr, scalar_ends),
                         hex.constData());
                QVERIFY2(sse2_ends == scalar_ends, hex.constData());
            }
            QVERIFY2(sse2::line_end(p, end) == scalar::line_end(p, end), hex.constData());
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
void CoreTest::ill_formed_bytes_data() {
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

void CoreTest::ill_formed_bytes() {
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
void CoreTest::digits_are_brivalos() {
    QList<char32_t> listed;
    QList<char32_t> by_category;
    QString records;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        if (is_decimal_digit(cp))
            listed.append(cp);
        if (QChar::category(cp) == QChar::Number_DecimalDigit)
            by_category.append(cp);
        records += u"{@LIM"_s + QString::fromUcs4(&cp, 1) + u"|}}"_s;
    }
    QCOMPARE(listed.size(), 660);
    if (QChar::currentUnicodeVersion() == QChar::Unicode_14_0)
        QCOMPARE(by_category, listed);
    else
        for (const char32_t cp : listed)
            QVERIFY2(by_category.contains(cp), qPrintable(QString::number(uint(cp), 16)));

    static const QRegularExpression any_record(u"\\{@LIM(.)\\|\\}\\}"_s);
    QList<char32_t> by_pattern;
    for (const auto& record : any_record.globalMatch(records)) {
        const QString limit = record.captured(0).replace(u"|}}"_s, u"|x}}"_s);
        if (LIM_PATTERN->match(limit).hasMatch())
            by_pattern.append(record.captured(1).toUcs4().first());
    }
    QCOMPARE(by_pattern, listed);

    QList<char32_t> edges;
    for (const char32_t zero : DECIMAL_DIGIT_ZEROS)
        edges << zero - 1 << zero << zero + 9 << zero + 10;
    for (const char32_t cp : by_category)
        edges << cp - 1 << cp + 1;
    edges << 0x11F50 << 0x11F59 << 0x1E4F0 << 0x1E4F9; // Kawi, Nag Mundari: Unicode 15.0
    for (const char32_t cp : edges) {
        const QString log = u"{@BLOCK|A|\n{@LIM"_s + QString::fromUcs4(&cp, 1) + u"|x}}"_s;
        const LogData data = extract_data_from_text(log);
        QVERIFY2(data.limits.value(u"A"_s).has_value() == is_decimal_digit(cp),
                 qPrintable(QString::number(uint(cp), 16)));
    }
}

// A log read from a file in pieces gives what the whole text gives: records across piece
// borders, a line longer than a piece, and every kind of line end.
void CoreTest::file_pieces_join_at_line_boundaries() {
    QRandomGenerator random(99);
    QByteArray log = QByteArray(200'000, ' ') + "{@BLOCK|indented far|\n"; // over several pieces
    while (log.size() < 600'000) {
        log += random_log(random, 20) + "\r\n {@BLOCK|B" + QByteArray::number(random.bounded(500)) +
               "|x\r\n\t{@LIM2|" + QByteArray::number(random.bounded(9)) + "}}\n";
        if (random.bounded(500) == 0)
            log += QByteArray(200'000, 'x') + "{@LIM7|long}}\n"; // longer than a piece
    }
    QTemporaryDir dir;
    write_bytes(dir.filePath(u"big.log"_s), log);
    const LogData whole = extract_data_from_utf8(log);
    QVERIFY(whole.blocks.size() > 100);
    QCOMPARE(whole.blocks[0], u"indented far"_s);
    QCOMPARE(extract_data_from_file(dir.filePath(u"big.log"_s)), whole);
}

// Names repeated many thousand times with changing limits, among distinct ones: the records
// that replace older ones must keep the first order and the last limit.
void CoreTest::many_repeated_names() {
    QRandomGenerator random(7);
    QByteArray log;
    for (int i = 0; i < 120'000; ++i) {
        const int name = random.bounded(8) == 0 ? i : random.bounded(6);
        log += "{@BLOCK|N" + QByteArray::number(name) + "|\n";
        if (random.bounded(4) != 0)
            log += "{@LIM1|" + QByteArray::number(random.bounded(1000)) + "-limit-text}}\n";
    }
    const LogData data = extract_data_from_utf8(log);
    QVERIFY(plain(data) == reference_extract(decode_utf8(log)));
    QCOMPARE(data.blocks.size(), 120'000);
}

void CoreTest::decoding_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("truncated sequence before ascii") << QByteArray("\xE2\x82\x41") << u"\uFFFDA"_s;
    QTest::newRow("truncated at the end") << QByteArray("a\xF0\x9F\x98") << u"a\uFFFD"_s;
    QTest::newRow("overlong form") << QByteArray("\xC0\xAF") << u"\uFFFD\uFFFD"_s;
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << u"\uFFFD\uFFFD\uFFFD"_s;
    QTest::newRow("beyond U+10FFFF")
        << QByteArray("\xF4\x90\x80\x80") << u"\uFFFD\uFFFD\uFFFD\uFFFD"_s;
    QTest::newRow("stray continuation") << QByteArray("\x80x") << u"\uFFFDx"_s;
    QTest::newRow("four-byte character") << QByteArray("\xF0\x9F\x98\x80") << u"\U0001F600"_s;
    QTest::newRow("two-byte character") << QByteArray("\xC3\xA9") << u"\u00e9"_s;
}

void CoreTest::decoding() {
    QFETCH(QByteArray, bytes);
    QTEST(decode_utf8(bytes), "text");
}

// Random byte strings rich in UTF-8 lead and continuation bytes, decoded here and by the
// machine's python3 exactly as the runner decodes, and in the surrogate-escaped form in which
// the runner is handed its folder: the two must agree on every one, and the escaped form must
// give its bytes back.
void CoreTest::decoding_agrees_with_python() {
    BRIVALO_LINUX_ONLY("runs python3 as a program");
    static const uchar alphabet[] = {0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                     0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xEE,
                                     0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF, 0x0A};
    QRandomGenerator random(20261216);
    QList<QByteArray> samples;
    for (int i = 0; i < 3000; ++i) {
        QByteArray sample;
        const int length = random.bounded(1, 9);
        for (int j = 0; j < length; ++j)
            sample.append(char(alphabet[random.bounded(int(sizeof alphabet))]));
        samples.append(sample);
    }
    QByteArray input;
    for (const QByteArray& sample : samples)
        input += sample.toHex() + '\n';
    // Each line: the bytes decoded with replacement, and in the surrogate-escaped form of
    // exact paths (os.fsdecode), both as UTF-16.
    const auto python = brivalo::test::run_process(
        u"python3"_s,
        {u"-c"_s, u"import sys\n"
                  u"for line in sys.stdin:\n"
                  u"    data = bytes.fromhex(line.strip())\n"
                  u"    forms = (data.decode('utf-8', e) for e in ('replace', 'surrogateescape'))\n"
                  u"    print(*(f.encode('utf-16-be', 'surrogatepass').hex() for f in forms))\n"_s},
        input);
    QCOMPARE(python.exit_code, 0);
    const QList<QByteArray> expected = python.out.split('\n');
    const auto utf16_hex = [](const QString& text) {
        QByteArray utf16;
        for (QChar c : text)
            utf16 += char(c.unicode() >> 8), utf16 += char(c.unicode() & 0xFF);
        return utf16.toHex();
    };
    for (qsizetype i = 0; i < samples.size(); ++i) {
        const QList<QByteArray> forms = expected[i].split(' ');
        QCOMPARE(forms.size(), 2);
        QVERIFY2(utf16_hex(decode_utf8(samples[i])) == forms[0], samples[i].toHex().constData());
        const QString escaped = decode_surrogate_escaped(samples[i]);
        QVERIFY2(utf16_hex(escaped) == forms[1], samples[i].toHex().constData());
        QVERIFY2(encode_surrogate_escaped(escaped) == samples[i], samples[i].toHex().constData());
    }
}

void CoreTest::read_errors_carry_the_system_description() {
    QTemporaryDir dir;
    for (const QString& path : {dir.filePath(u"missing.txt"_s), dir.path()}) {
        const QString error = file_error_of([&] { extract_data_from_file(path); });
        QVERIFY2(error != u"no error"_s && !error.isEmpty(), qPrintable(path));
    }
}

void CoreTest::find_log_file_rules() {
    BRIVALO_LINUX_ONLY("QFile::link makes .lnk shortcuts on Windows, which are plain files");
    QTemporaryDir dir;
    const QDir root(dir.path());
    QCOMPARE(found_log(root.path()), std::nullopt); // empty
    root.mkdir(u"sub"_s);
    root.mkdir(u"sub2"_s);
    QCOMPARE(found_log(root.path()), std::nullopt); // only folders
    QFile::link(root.filePath(u"sub"_s), root.filePath(u"link-to-dir"_s));
    QFile::link(root.filePath(u"gone"_s), root.filePath(u"broken-link"_s));
    QCOMPARE(found_log(root.path()), std::nullopt); // links that are no files

    QTemporaryDir other;
    write_bytes(other.filePath(u"real.log"_s), "x");
    QFile::link(other.filePath(u"real.log"_s), root.filePath(u"link-to-file"_s));
    QCOMPARE(found_log(root.path()), root.filePath(u"link-to-file"_s));

    QTemporaryDir hidden;
    write_bytes(hidden.filePath(u".hidden"_s), "x");
    QCOMPARE(found_log(hidden.path()), hidden.filePath(u".hidden"_s));
}

// Several files: the first that the operating system lists wins, the same one the runner's
// os.scandir picks.
void CoreTest::find_log_file_uses_the_listing_order() {
    BRIVALO_LINUX_ONLY("runs python3 as a program");
    QTemporaryDir dir;
    for (const char* name : {"m.log", "a.log", "z.log", "b.txt", "0", "k.log"})
        write_bytes(dir.filePath(QString::fromLatin1(name)), "x");
    const auto python = brivalo::test::run_process(
        u"python3"_s, {u"-c"_s,
                       u"import os, sys\n"
                       u"print(next(e.path for e in os.scandir(sys.argv[1]) if e.is_file()))"_s,
                       dir.path()});
    QCOMPARE(found_log(dir.path()), QString::fromUtf8(python.out.trimmed()));
}

#ifdef Q_OS_WIN
// Explorer's desktop.ini and a share's Thumbs.db are hidden system files: no log file. Hidden
// alone or system alone is a log like any other.
void CoreTest::find_log_file_passes_over_hidden_system_files_data() {
    QTest::addColumn<uint>("attributes");
    QTest::addColumn<bool>("log");
    QTest::newRow("normal") << uint(FILE_ATTRIBUTE_NORMAL) << true;
    QTest::newRow("hidden") << uint(FILE_ATTRIBUTE_HIDDEN) << true;
    QTest::newRow("system") << uint(FILE_ATTRIBUTE_SYSTEM) << true;
    QTest::newRow("hidden and system")
        << uint(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM) << false;
    QTest::newRow("hidden, system, read-only, archive")
        << uint(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY |
                FILE_ATTRIBUTE_ARCHIVE)
        << false;
}

void CoreTest::find_log_file_passes_over_hidden_system_files() {
    QFETCH(uint, attributes);
    QFETCH(bool, log);
    QTemporaryDir dir;
    write_bytes(dir.filePath(u"desktop.ini"_s), "[.ShellClassInfo]\r\n");
    const std::wstring file =
        QDir::toNativeSeparators(dir.filePath(u"desktop.ini"_s)).toStdWString();
    QVERIFY(SetFileAttributesW(file.c_str(), attributes));
    const auto found = find_log_file(dir.path());
    QCOMPARE(found ? from_fs_path(found->filename()) : QString(),
             log ? u"desktop.ini"_s : QString());
    QVERIFY(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL)); // so that it can go
}
#endif

void CoreTest::find_log_file_listing_error() {
    QTemporaryDir dir;
    const QString file = dir.filePath(u"plain"_s);
    write_bytes(file, "x");
    for (const QString& path : {file, dir.filePath(u"missing"_s)}) {
        const QString error = file_error_of([&] { find_log_file(path); });
        QVERIFY2(error != u"no error"_s && !error.isEmpty(), qPrintable(path));
    }
}

// Deep folders of test stations: a 300-character folder and its log beyond MAX_PATH (260) on
// Windows, given whole and relative to the working folder. Created, found, examined, read and
// written.
void CoreTest::paths_beyond_max_path() {
    QTemporaryDir dir;
    QString deep = u"deep-folder-of-a-test-station"_s;
    while (deep.size() < 300)
        deep += u"/deep-folder-of-a-test-station"_s;
    const QString folder = dir.filePath(deep);
    const QString log = folder + u"/the-only-log-of-this-folder.log"_s;
    make_directories(to_fs_path(folder));
    make_directories(to_fs_path(folder)); // once it exists, too
    QVERIFY(QFileInfo(folder).isDir());
    write_bytes(log, "{@BLOCK|A|\n{@LIM1|a}}\n");
    QVERIFY(folder.size() > 300 && log.size() > 330);

    QVERIFY(is_folder(to_fs_path(folder)));
    QVERIFY(!is_folder(to_fs_path(log)));
    const auto found = find_log_file(folder);
    QVERIFY(found);
    QCOMPARE(QDir::fromNativeSeparators(from_fs_path(*found)), log);
    QCOMPARE(names(extract_data_from_file(to_fs_path(log)).blocks), QStringList{u"A"_s});

    const auto restore = qScopeGuard([saved = QDir::currentPath()] { QDir::setCurrent(saved); });
    QVERIFY(QDir::setCurrent(dir.path()));
    const auto relative = find_log_file(to_fs_path(deep));
    QVERIFY(relative);
    QCOMPARE(QDir(dir.path()).absoluteFilePath(QDir::fromNativeSeparators(from_fs_path(*relative))),
             log);

    // Last, as the folder then holds a second file.
    write_file_atomically(folder + u"/Quenmark.file"_s, "True");
    QCOMPARE(read_bytes(folder + u"/Quenmark.file"_s), QByteArray("True"));
}

// A first file named in Latin-1, as on many equipment shares: found and read by its own bytes.
void CoreTest::name_that_is_not_utf8() {
#ifdef Q_OS_WIN
    QSKIP("Linux only: file names there are bytes, on Windows they are UTF-16");
#else
    test::TemporaryDir dir;
    const std::filesystem::path name =
        std::filesystem::path(QFile::encodeName(dir.path()).toStdString()) / "Messung_\xE4.log";
    QFile file;
    QVERIFY(file.open(std::fopen(name.c_str(), "w"), QIODevice::WriteOnly,
                      QFileDevice::AutoCloseHandle));
    file.write("{@BLOCK|A|\n{@LIM1|a}}\n");
    file.close();
    const auto found = find_log_file(dir.path());
    QVERIFY(found);
    QCOMPARE(found->native(), name.native());
    QCOMPARE(names(extract_data_from_file(*found).blocks), QStringList{u"A"_s});
    QCOMPARE(display_path(*found), QDir::toNativeSeparators(dir.filePath(u"Messung_\uFFFD.log"_s)));
#endif
}

// Qt shows a name that is not UTF-8 with U+FFFD; the chooser's answer leads back to the
// folder as the system names it, and to its exact text in Python's form.
void CoreTest::native_path_of_a_decoded_name() {
    BRIVALO_LINUX_ONLY("file names there are bytes, on Windows they are UTF-16");
    QTemporaryDir dir;
    const std::filesystem::path base = to_fs_path(dir.path());
    const std::filesystem::path folder = base / std::string("Messwerte_\xE4") / "logs";
    std::filesystem::create_directories(folder);
    const auto remove = qScopeGuard([&base] { std::filesystem::remove_all(base); });
    const QString shown = from_fs_path(folder);
    QCOMPARE(shown, dir.path() + u"/Messwerte_\uFFFD/logs"_s);
    QCOMPARE(native_path(shown), folder);
    QCOMPARE(native_path(dir.path()), base); // names that are UTF-8 as they are
    const auto escaped = [](char16_t byte) { return QString(QChar(char16_t(0xDC00 + byte))); };
    QCOMPARE(exact_path_text(folder), dir.path() + u"/Messwerte_"_s + escaped(0xE4) + u"/logs"_s);
    QCOMPARE(exact_path_text(base / std::string("a\xE2\x82z\xC3\xA9")), // each bad byte alone
             dir.path() + u"/a"_s + escaped(0xE2) + escaped(0x82) + u"z\u00E9"_s);

    // Two names that read alike: neither is surely the one meant.
    std::filesystem::create_directory(base / std::string("Messwerte_\xFC"));
    QCOMPARE(native_path(shown), to_fs_path(shown));
}

// What is not a regular file is refused before it is opened: a FIFO would block, /dev/zero
// would never end.
void CoreTest::only_regular_files_are_read_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("error");
    static QTemporaryDir dir;
    // In the same words on Windows, which itself says only "Access denied.".
    QTest::newRow("folder") << dir.path() << u"Is a directory"_s;
#ifndef Q_OS_WIN // FIFOs, /dev/zero and the system's own words
    const QString fifo = dir.filePath(u"fifo"_s);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QFile::link(fifo, dir.filePath(u"link-to-fifo"_s));
    QTest::newRow("fifo") << fifo << u"Not a regular file"_s;
    QTest::newRow("link to a fifo") << dir.filePath(u"link-to-fifo"_s) << u"Not a regular file"_s;
    QTest::newRow("device") << u"/dev/zero"_s << u"Not a regular file"_s;
    QTest::newRow("missing") << dir.filePath(u"missing"_s) << u"No such file or directory"_s;
#endif
}

void CoreTest::only_regular_files_are_read() {
    QFETCH(QString, path);
    QFETCH(QString, error);
    QCOMPARE(file_error_of([&] { extract_data_from_file(path); }), error);
    QCOMPARE(file_error_of([&] { read_file_bytes(to_fs_path(path)); }), error);
}

void CoreTest::compare_data() {
    QTest::addColumn<LogData>("golden");
    QTest::addColumn<LogData>("target");
    QTest::addColumn<bool>("verdict");
    const Limit a = u"{@LIM1|a}}"_s;
    const Limit b = u"{@LIM1|b}}"_s;
    QTest::newRow("same names in another order")
        << log_data({u"X"_s, u"Y"_s}, {{u"X"_s, a}, {u"Y"_s, b}})
        << log_data({u"Y"_s, u"X"_s}, {{u"Y"_s, b}, {u"X"_s, a}}) << true;
    QTest::newRow("repeated golden block")
        << log_data({u"X"_s, u"X"_s}, {{u"X"_s, a}}) << log_data({u"X"_s}, {{u"X"_s, a}}) << true;
    QTest::newRow("both without blocks") << LogData{} << LogData{} << true;
    QTest::newRow("golden without blocks, target with one")
        << LogData{} << log_data({u"X"_s}, {{u"X"_s, a}}) << false;
    QTest::newRow("extra target block")
        << log_data({u"X"_s}, {{u"X"_s, a}})
        << log_data({u"X"_s, u"Y"_s}, {{u"X"_s, a}, {u"Y"_s, {}}}) << false;
    QTest::newRow("absent on both sides")
        << log_data({u"X"_s}, {{u"X"_s, {}}}) << log_data({u"X"_s}, {{u"X"_s, {}}}) << true;
    QTest::newRow("absent on one side")
        << log_data({u"X"_s}, {{u"X"_s, {}}}) << log_data({u"X"_s}, {{u"X"_s, a}}) << false;
    QTest::newRow("letter case") << log_data({u"X"_s}, {{u"X"_s, u"{@LIM1|v}}"_s}})
                                 << log_data({u"X"_s}, {{u"X"_s, u"{@LIM1|V}}"_s}}) << false;
    QTest::newRow("white space inside")
        << log_data({u"X"_s}, {{u"X"_s, u"{@LIM1|1|2}}"_s}})
        << log_data({u"X"_s}, {{u"X"_s, u"{@LIM1|1 |2}}"_s}}) << false;
}

void CoreTest::compare() {
    QFETCH(LogData, golden);
    QFETCH(LogData, target);
    QFETCH(bool, verdict);
    QCOMPARE(brivalo::compare(golden.blocks, golden.limits, target.blocks, target.limits), verdict);
}

// Names and limits compare as the text they decode to: two different broken sequences that
// decode alike are equal, a literal U+FFFD equals a replaced byte, one U+FFFD is not two.
void CoreTest::records_compare_as_decoded_text_data() {
    QTest::addColumn<QByteArray>("golden");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<bool>("verdict");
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
    QTest::newRow("repeated name, last limit counts")
        << QByteArray("{@BLOCK|A|\n{@LIM1|a}}\n{@BLOCK|B|\n{@BLOCK|A|\n{@LIM1|b}}")
        << QByteArray("{@BLOCK|B|\n{@BLOCK|A|\n{@LIM1|b}}") << true;
    QTest::newRow("same count, other names")
        << QByteArray("{@BLOCK|A|\n{@BLOCK|B|") << QByteArray("{@BLOCK|A|\n{@BLOCK|C|") << false;
}

void CoreTest::records_compare_as_decoded_text() {
    QFETCH(QByteArray, golden);
    QFETCH(QByteArray, target);
    QFETCH(bool, verdict);
    const LogRecords gold_records = extract_records_from_utf8(golden);
    const LogRecords target_records = extract_records_from_utf8(target);
    QCOMPARE(brivalo::compare(gold_records, target_records), verdict);
    QCOMPARE(find_differences(gold_records, target_records).isEmpty(), verdict);
    const LogData gold_data = extract_data_from_utf8(golden);
    const LogData target_data = extract_data_from_utf8(target);
    QCOMPARE(brivalo::compare(gold_data.blocks, gold_data.limits, target_data.blocks,
                              target_data.limits),
             verdict);
}

void CoreTest::differences_are_described() {
    const QByteArray golden =
        "{@BLOCK|A|\n{@LIM1|a}}\n{@BLOCK|B|\n{@LIM1|b}}\n{@BLOCK|C|\n{@BLOCK|G|";
    const QByteArray target =
        "{@BLOCK|T|\r\n{@BLOCK|C|\r{@LIM1|c}}\n{@BLOCK|B|\n{@LIM1|b}}\n{@BLOCK|A|\n\n{@LIM1|A}}";
    const LogRecords gold_records = extract_records_from_utf8(golden);
    const LogRecords target_records = extract_records_from_utf8(target);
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

// The shown form quotes exactly the texts with a control character, with bytes that are not
// UTF-8 or that begin as a quoted form does, also where a byte it looks for first (0xC2, 0xE2)
// leads an ordinary character, and takes at most four bytes for one and the quotes.
void CoreTest::shown_form_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("plain") << QByteArray("VBAT_1") << QByteArray("VBAT_1");
    QTest::newRow("a backslash alone stays") << QByteArray("a\\x1b") << QByteArray("a\\x1b");
    QTest::newRow("ESC") << QByteArray("x\x1b") << QByteArray("$'x\\E'");
    QTest::newRow("C0 escapes the backslash")
        << QByteArray("a\\\x01") << QByteArray("$'a\\\\\\001'");
    QTest::newRow("named escapes")
        << QByteArray("\a\b\t\n\v\f\r") << QByteArray("$'\\a\\b\\t\\n\\v\\f\\r'");
    QTest::newRow("a quote inside") << QByteArray("it's\x01") << QByteArray("$'it\\'s\\001'");
    QTest::newRow("DEL") << QByteArray("\x7f") << QByteArray("$'\\177'");
    QTest::newRow("C1") << QByteArray("x\xc2\x9b") << QByteArray("$'x\\302\\233'");
    QTest::newRow("no-break space shares the lead of C1")
        << QByteArray("\xc2\xa0V") << QByteArray("\xc2\xa0V");
    QTest::newRow("line separator")
        << QByteArray("A\xe2\x80\xa8") << QByteArray("$'A\\342\\200\\250'");
    QTest::newRow("paragraph separator")
        << QByteArray("\xe2\x80\xa9") << QByteArray("$'\\342\\200\\251'");
    QTest::newRow("em dash shares their lead")
        << QByteArray("\xe2\x80\x94") << QByteArray("\xe2\x80\x94");
    QTest::newRow("a byte that is not UTF-8")
        << QByteArray("a\xff.log") << QByteArray("$'a\\377.log'");
    QTest::newRow("U+FFFD itself stays")
        << QByteArray("a\xef\xbf\xbd.log") << QByteArray("a\xef\xbf\xbd.log");
    QTest::newRow("ill-formed byte beside a control")
        << QByteArray("\xff\x1b") << QByteArray("$'\\377\\E'");
    QTest::newRow("lone lead at the end") << QByteArray("\x01\xe2") << QByteArray("$'\\001\\342'");
    QTest::newRow("begins as a quoted form") << QByteArray("$'x'") << QByteArray("$'$\\'x\\''");
    QTest::newRow("a dollar alone stays") << QByteArray("$x'") << QByteArray("$x'");
    QTest::newRow("every byte a control")
        << QByteArray(64, '\x1f') << "$'" + QByteArray("\\037").repeated(64) + "'";
}

// Whatever the bytes, bash reads the shown form back to exactly them, and a form shown as it is
// never begins as a quoted one: no two texts are shown alike.
void CoreTest::shown_form_reads_back_in_bash() {
    BRIVALO_LINUX_ONLY("runs bash");
    const QByteArray alphabet(
        "ab$'\\ \"\x01\x07\x1b\x7f\x80\xc2\x9b\xa0\xe2\x80\xa8\xef\xbf\xbd\xff");
    QList<QByteArray> texts;
    QByteArray script;
    for (int i = 0; i < 400; ++i) {
        QByteArray text;
        const int size = QRandomGenerator::global()->bounded(1, 9);
        for (int j = 0; j < size; ++j)
            text += alphabet[QRandomGenerator::global()->bounded(int(alphabet.size()))];
        QByteArray shown;
        append_shown(shown, text);
        if (shown == text)
            QVERIFY2(!text.startsWith("$'") && is_valid_utf8(text), text.toHex().constData());
        else
            QVERIFY2(shown.startsWith("$'") && shown.endsWith('\''), shown.constData());
        // A plain form is one word to the shell only where it holds no space or quote.
        script += "printf '%s\\0' " +
                  (shown == text ? "'" + QByteArray(text).replace("'", "'\\''") + "'" : shown) +
                  '\n';
        texts.append(text);
    }
    const auto bash = test::run_process(u"/bin/bash"_s, {u"-c"_s, QString::fromUtf8(script)});
    QCOMPARE(bash.err, QByteArray());
    QList<QByteArray> read = bash.out.split('\0');
    read.removeLast();
    QCOMPARE(read, texts);
}

void CoreTest::shown_form() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, shown);
    QByteArray out = "<";
    append_shown(out, text);
    QCOMPARE(out, "<" + shown);
    QVERIFY(shown.size() <= shown_size_bound(text.size()));
    if (is_valid_utf8(text))
        QCOMPARE(shown_text(QString::fromUtf8(text)), QString::fromUtf8(shown));
#ifndef Q_OS_WIN
    QCOMPARE(shown_text(exact_path_text(std::filesystem::path(text.toStdString()))).toUtf8(),
             shown);
#endif
    // In a description, the name and each limit in its own shown form, where the text stays
    // well-formed and on one line of a log (records hold text as it decodes).
    const QString decoded = decode_utf8(text);
    if (!is_valid_utf8(text) || std::any_of(decoded.begin(), decoded.end(),
                                            [](QChar c) { return is_line_boundary(c.unicode()); }))
        return;
    const QByteArray block = "{@BLOCK|" + text + "|\n{@LIM1|" + text;
    const LogRecords golden = extract_records_from_utf8(block + "}}");
    const LogRecords target = extract_records_from_utf8(block + "!}}");
    const QList<Difference> differences = find_differences(golden, target);
    QCOMPARE(differences.size(), 1);
    QByteArray golden_limit;
    append_shown(golden_limit, "{@LIM1|" + text + "}}");
    QByteArray target_limit;
    append_shown(target_limit, "{@LIM1|" + text + "!}}");
    QCOMPARE(describe(differences.first(), {u"g"_s, u"t"_s}, {.shown = true}),
             QString::fromUtf8("Limit differs for block " + shown + ": golden " + golden_limit +
                               " (g:2), target " + target_limit + " (t:2)"));
}

// The positions of every difference against the plain rules, on random logs that mix every
// line boundary, CR LF, lone CR, repeated names and invalid UTF-8; from memory and from a file
// read in pieces.
void CoreTest::difference_positions_agree_with_the_plain_rules() {
    QRandomGenerator random(2312);
    QTemporaryDir dir;
    for (int round = 0; round < 3000; ++round) {
        const QByteArray golden = random_log(random, random.bounded(1, 80));
        const QByteArray target = random.bounded(4) == 0 ? golden : random_log(random, 80);
        const LogRecords gold_records = extract_records_from_utf8(golden);
        const LogRecords target_records = extract_records_from_utf8(target);
        const QList<TextDifference> found = as_text(find_differences(gold_records, target_records));
        const QList<TextDifference> expected =
            reference_differences(decode_utf8(golden), decode_utf8(target));
        QVERIFY2(found == expected,
                 qPrintable(QString::fromLatin1(golden.toHex() + " / " + target.toHex()) + u'\n' +
                            differences_text(found) + u"--\n"_s + differences_text(expected)));
    }
    // Logs of several pieces: the file reader's lines must count across the pieces.
    for (int round = 0; round < 12; ++round) {
        QByteArray log;
        while (log.size() < 200'000)
            log += random_log(random, 200) + "\r\n{@BLOCK|N" + QByteArray::number(log.size()) +
                   "|\r\n{@LIM1|x}}\r";
        const QString path = dir.filePath(u"log%1"_s.arg(round));
        write_bytes(path, log);
        const ReferenceLines expected = reference_lines(decode_utf8(log));
        for (const LogRecords& records :
             {extract_records_from_utf8(log), extract_records_from_file(to_fs_path(path))}) {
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
void CoreTest::record_lines_of_a_long_log() {
    constexpr qsizetype MIB = 1 << 20; // 64 of them
    QByteArray log;
    log.reserve(64 * MIB);
    uint64_t line = 1;
    QHash<QByteArray, std::pair<uint64_t, uint64_t>> expected; // first line, deciding line
    const auto add_line = [&](const QByteArray& text, const char* end) {
        log += text;
        log += end;
        ++line;
    };
    const auto add_block = [&](const QByteArray& name, bool repeated = false) {
        if (!repeated)
            expected[name].first = line;
        add_line("{@BLOCK|" + name + '|', "\r\n");
        expected[name].second = line;
        add_line("{@LIM1|" + QByteArray::number(line) + "}}", "\n");
    };
    const char* ends[] = {"\n", "\r\n", "\r"};
    const auto fill_to = [&](qsizetype offset) {
        for (int i = 0; offset - log.size() > 64; ++i)
            add_line("  measured 3.3 V", ends[i % 3]);
        if (offset > log.size())
            add_line(QByteArray(offset - log.size() - 1, ' '), "\n");
        QCOMPARE(log.size(), offset);
    };
    add_block("R");
    for (const qsizetype cut : {16 * MIB, 32 * MIB, 48 * MIB}) {
        for (int i = 0; i < 1000; ++i)
            add_block("B" + QByteArray::number(line));
        if (cut == 16 * MIB) { // CR | LF
            fill_to(cut - 1);
            add_line("", "\r\n");
        } else if (cut == 32 * MIB) { // | {@BLOCK
            fill_to(cut);
        } else { // lone CR |
            fill_to(cut - 1);
            add_line("", "\r");
        }
        add_block("C" + QByteArray::number(cut / MIB));
    }
    add_block("R", true);
    fill_to(64 * MIB);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"long.log"_s);
    write_bytes(path, log);
    for (const LogRecords& records :
         {extract_records_from_utf8(log), extract_records_from_file(to_fs_path(path))}) {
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
void CoreTest::positions_are_those_of_the_bytes_that_decided_data() {
    QTest::addColumn<QByteArray>("added"); // written before what the files held
    QTest::addColumn<qsizetype>("kept");   // of what they held, or -1 for all
    QTest::newRow("grown") << QByteArray("x\r\n").repeated(20) << qsizetype(-1);
    QTest::newRow("shortened") << QByteArray() << qsizetype(12);
    QTest::newRow("emptied") << QByteArray() << qsizetype(0);
}

void CoreTest::positions_are_those_of_the_bytes_that_decided() {
    QFETCH(QByteArray, added);
    QFETCH(qsizetype, kept);
    const QByteArray golden = "{@BLOCK|A|\n{@LIM1|a}}\n{@BLOCK|B|\n{@LIM1|b}}\n";
    const QByteArray target = "\r\n\n{@BLOCK|B|\n{@LIM1|b}}\n{@BLOCK|A|\n{@LIM1|x}}\r{@BLOCK|T|\n";
    QTemporaryDir dir;
    const QString golden_path = dir.filePath(u"golden.log"_s);
    const QString target_path = dir.filePath(u"target.log"_s);
    write_bytes(golden_path, golden);
    write_bytes(target_path, target);

    const Checked<Golden> gold = read_golden_log(to_fs_path(golden_path));
    QVERIFY(std::holds_alternative<Golden>(gold));
    TargetRecords read = read_target_log(to_fs_path(target_path));
    QVERIFY(read.records);
    for (const auto& [path, bytes] :
         {std::pair(golden_path, golden), std::pair(target_path, target)})
        write_bytes(path, added + (kept < 0 ? bytes : bytes.first(kept)));
    const CheckResult result = decide_target(std::get<Golden>(gold), std::move(read));

    QVERIFY(!result.verdict);
    QCOMPARE(QString::fromUtf8(describe_all({result.differences, {u"g"_s, u"t"_s}})),
             u"Block only in the target log: T (t:7)\n"
             u"Limit differs for block A: golden {@LIM1|a}} (g:2), target {@LIM1|x}} (t:6)\n"_s);
}

// The result file is replaced by a rename, never rewritten in place: a hard link made to the
// old file keeps the old content, and the new file holds exactly the verdict.
void CoreTest::result_file_is_replaced_whole() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(RESULT_FILENAME));
    write_result_file(dir.path(), false);
    QCOMPARE(read_bytes(path), QByteArray("False"));
    const QString old_link = dir.filePath(u"old"_s);
    std::filesystem::create_hard_link(to_fs_path(path), to_fs_path(old_link));
    write_result_file(dir.path(), true);
    QCOMPARE(read_bytes(path), QByteArray("True"));
    QCOMPARE(read_bytes(old_link), QByteArray("False"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void CoreTest::result_file_write_error() {
    QTemporaryDir dir;
    QVERIFY_THROWS_EXCEPTION(FileError, write_result_file(dir.filePath(u"missing/dir"_s), true));
}

void CoreTest::failed_writes_keep_the_old_file_data() {
    QTest::addColumn<qint64>("keep_free");       // on a 64 KiB tmpfs; < 0: no tmpfs
    QTest::addColumn<qint64>("size_limit");      // RLIMIT_FSIZE; < 0: none
    QTest::addColumn<bool>("refuses_new_files"); // the folder, as a plain user
    QTest::addColumn<QString>("description");
    QTest::newRow("full file system") << 0LL << -1LL << false << u"No space left on device"_s;
    // A write that stops short after 8 KiB reports no error itself.
    QTest::newRow("8 KiB free") << 8192LL << -1LL << false << u"No space left on device"_s;
    QTest::newRow("10-byte file-size limit") << -1LL << 10LL << false << u"File too large"_s;
    // Replacing a file needs a new file beside it; the old one is never written in place.
    QTest::newRow("folder that refuses new files")
        << -1LL << -1LL << true << u"Permission denied"_s;
    QTest::newRow("refuses new files, full file system")
        << 0LL << 0LL << true << u"Permission denied"_s;
}

// A 20 KB write that cannot complete throws the system's description, and the old file stays
// as it was, with nothing left beside it.
void CoreTest::failed_writes_keep_the_old_file() {
    QFETCH(qint64, keep_free);
    QFETCH(qint64, size_limit);
    QFETCH(bool, refuses_new_files);
    const QString dir = test::limited_child(
        {.tmpfs_bytes = keep_free >= 0 ? 65536 : 0, .unprivileged = refuses_new_files});
    if (dir.isEmpty())
        return;
    const QString path = QDir(dir).filePath(u"config.json"_s);
    write_bytes(path, "old content");
    if (keep_free >= 0)
        test::fill_file_system(dir, keep_free);
    if (size_limit >= 0)
        test::limit_file_size(size_limit);
    if (refuses_new_files)
        QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner));
    const QStringList before = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    QTEST(file_error_of([&] { write_file_atomically(path, QByteArray(20'000, 'n')); }),
          "description");
    QCOMPARE(read_bytes(path), QByteArray("old content"));
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), before);
    // Writable again, so that a test run without root can remove the folder.
    QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Each write removes what earlier writes of the same file left behind when they were killed,
// and nothing else: not a file of another name, not a name only close to a temporary's.
void CoreTest::stale_temporaries_are_removed() {
    QTemporaryDir dir;
    const QStringList kept = {u"Quenmark.file"_s,
                              u"Quenmark.file.backup"_s,
                              u"Quenmark.file.AbCdEf"_s,
                              u"Quenmark.file.brivalo-Ab12C"_s,
                              u"Quenmark.file.brivalo-Ab12Cde"_s,
                              u"Quenmark.file.brivalo-Ab-2Cd"_s,
                              u"config.json.brivalo-Ab12Cd"_s};
    for (const QString& name : kept)
        write_bytes(dir.filePath(name), "False");
    for (const QString& name :
         {u"Quenmark.file.brivalo-Ab12Cd"_s, u"Quenmark.file.brivalo-zz99ZZ"_s})
        write_bytes(dir.filePath(name), "Fal");
    write_result_file(dir.path(), true);
    QStringList expected = kept;
    expected.sort(Qt::CaseInsensitive);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), expected);
    QCOMPARE(read_bytes(dir.filePath(u"Quenmark.file"_s)), QByteArray("True"));
}

// Two processes writing the result file 1,000 times each at the same moment both succeed every
// time, a third reading all along sees "True" or "False" and nothing else, and nothing is left
// beside the file.
void CoreTest::two_writers_at_once() {
    if (const QString dir = test::writer_dir(); !dir.isEmpty())
        test::write_in_child(1000, [&](int i) { write_result_file(dir, i % 2 == 0); });
    QTemporaryDir dir;
    write_result_file(dir.path(), false);
    const QString path = dir.filePath(QString::fromLatin1(RESULT_FILENAME));
    const auto race = test::race_writers(
        {test::this_test_command(), test::this_test_command()}, dir.path(), path,
        [](const QByteArray& bytes) { return bytes == "True" || bytes == "False"; });
    QVERIFY2(race.failed_writes == 0, qPrintable(race.writer_reports.join(u'\n')));
    QVERIFY2(race.bad_reads == 0, race.first_bad_read.constData());
    QVERIFY(race.reads > 0);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QString::fromLatin1(RESULT_FILENAME)});
}

void CoreTest::not_enough_memory_to_read_data() {
    QTest::addColumn<QString>("read");
    QTest::newRow("golden log") << u"bytes"_s;   // read whole, as Save holds the golden log
    QTest::newRow("target log") << u"records"_s; // extracted from the file
    QTest::newRow("golden log in memory") << u"records in memory"_s;
}

// A log too large for the memory left says so and names the file, for the message boxes; one
// in memory already says so as the check's failure.
void CoreTest::not_enough_memory_to_read() {
#ifdef __SANITIZE_ADDRESS__
    QSKIP("AddressSanitizer needs more address space than the limit leaves");
#endif
    BRIVALO_LINUX_ONLY("an address-space limit");
    QFETCH(QString, read);
    const QString dir = test::limited_child({});
    if (dir.isEmpty())
        return;
    const std::filesystem::path path = to_fs_path(QDir(dir).filePath(u"huge.log"_s));
    if (read == u"records in memory"_s) {
        // A block name larger than the memory left beside the log that holds it.
        QByteArray log = "{@BLOCK|" + QByteArray(300 << 20, 'n') + "|\n";
        test::limit_address_space(256 << 20);
        const Checked<Golden> golden = read_golden_log(QByteArrayView(log));
        const auto* failure = std::get_if<CheckFailure>(&golden);
        QVERIFY(failure);
        QCOMPARE(describe(*failure), u"Failed to parse Golden Log:\nNot enough memory"_s);
        return;
    }
    test::write_sparse_file(from_fs_path(path), qint64(1) << 30); // held whole: no line ends
    test::limit_address_space(256 << 20);
    const QString expected = u"Not enough memory to read "_s + display_path(path);
    if (read == u"bytes"_s)
        QCOMPARE(file_error_of([&] { read_file_bytes(path); }), expected);
    else
        QCOMPARE(file_error_of([&] { extract_records_from_file(path); }), expected);
}

// A file resolved once is written as resolved: a link put in its place since is replaced, not
// followed, so the write cannot be sent elsewhere.
void CoreTest::replacement_writes_to_what_was_resolved() {
    BRIVALO_LINUX_ONLY("QFile::link makes .lnk shortcuts on Windows, which are plain files");
    QTemporaryDir dir;
    const QString report = dir.filePath(u"report.xml"_s);
    const QString victim = dir.filePath(u"golden.log"_s);
    write_bytes(report, "old");
    write_bytes(victim, "golden");
    QVERIFY(QFile::link(report, dir.filePath(u"link"_s)));
    const std::filesystem::path given = to_fs_path(dir.filePath(u"link"_s));
    const std::filesystem::path resolved = replaced_file(given);
    QCOMPARE(resolved, to_fs_path(report));
    QVERIFY(QFile::remove(report) && QFile::link(victim, report)); // swapped in meanwhile
    FileReplacement file(given, resolved);
    file.write("new");
    file.commit();
    QCOMPARE(read_bytes(victim), QByteArray("golden"));
    QVERIFY(!QFileInfo(report).isSymLink());
    QCOMPARE(read_bytes(report), QByteArray("new"));
    // A replacement by path follows the link, as the configurator's writes do.
    QVERIFY(QFile::remove(report) && QFile::link(victim, report));
    write_file_atomically(report, "followed");
    QCOMPARE(read_bytes(victim), QByteArray("followed"));
}

void CoreTest::result_file_on_a_full_disk() {
    const QString dir = test::limited_child({.tmpfs_bytes = 16384});
    if (dir.isEmpty())
        return;
    write_result_file(dir, false);
    test::fill_file_system(dir, 0);
    QCOMPARE(file_error_of([&] { write_result_file(dir, true); }), u"No space left on device"_s);
    QCOMPARE(read_bytes(QDir(dir).filePath(QString::fromLatin1(RESULT_FILENAME))),
             QByteArray("False"));
}

QTEST_GUILESS_MAIN(CoreTest)
#include "core_test.moc"
