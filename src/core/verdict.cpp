#include "core/verdict.h"

#include "core/file_io.h"
#include "core/qstr.h"
#include "core/utf8.h"

#include <QDir>
#include <QSet>

#include <charconv>

using namespace Qt::StringLiterals;

namespace brivalo {

bool compare(const QStringList& gold_blocks, const LimitMap& gold_limits,
             const QStringList& tgt_blocks, const LimitMap& tgt_limits) {
    // Each limit map holds exactly the names of its block list, so the key sets stand for the
    // name sets, and checking each golden name once covers its repetitions.
    Q_ASSERT(QSet<QString>(gold_blocks.begin(), gold_blocks.end()).size() == gold_limits.size());
    Q_ASSERT(QSet<QString>(tgt_blocks.begin(), tgt_blocks.end()).size() == tgt_limits.size());
    Q_UNUSED(gold_blocks);
    Q_UNUSED(tgt_blocks);
    if (gold_limits.size() != tgt_limits.size())
        return false;
    for (const auto& [name, limit] : gold_limits.entries()) {
        const Limit* other = tgt_limits.find(name);
        if (!other || *other != limit)
            return false;
    }
    return true;
}

bool compare(const LogRecords& golden, const LogRecords& target) {
    // Every name is stored once, as well-formed UTF-8, so equal counts and every golden name
    // found in the target mean equal name sets, and equal bytes mean equal text.
    if (golden.name_count() != target.name_count())
        return false;
    for (size_t i = 0; i < golden.name_count(); ++i) {
        // Logs of one test usually list their blocks in one order: try the same position
        // first, which reads both logs in order instead of probing the table at random.
        const QByteArrayView name = golden.name(i);
        const size_t other = target.name(i) == name ? i : target.find(name);
        if (other == LogRecords::NONE || golden.limit(i) != target.limit(other))
            return false;
    }
    return true;
}

QString verdict_text(bool verdict) {
    return verdict ? u"True"_s : u"False"_s;
}

void write_result_file(const QString& directory, bool verdict) {
    write_file_atomically(QDir(directory).filePath(qstr(RESULT_FILENAME)),
                          verdict_text(verdict).toUtf8());
}

QList<Difference> find_differences(const LogRecords& golden, const LogRecords& target,
                                   const RecordLines& golden_lines,
                                   const RecordLines& target_lines) {
    // Names are kept once each in the order first seen, so walking them lists each name once
    // in its log's order. As in compare, the same position is tried before the table.
    const auto position_in = [](const LogRecords& records, QByteArrayView name, size_t i) {
        return i < records.name_count() && records.name(i) == name ? i : records.find(name);
    };
    const auto limit_of = [](const LogRecords& records, size_t i) -> Limit {
        const auto limit = records.limit(i);
        return limit ? Limit(decode_utf8(*limit)) : std::nullopt;
    };
    const auto line_of = [](const std::vector<uint64_t>& lines, size_t i) {
        return i < lines.size() ? lines[i] : 0;
    };
    std::vector<size_t> in_target(golden.name_count());
    QList<Difference> differences;
    // Room for the most there can be, so that the list never moves: untouched room costs
    // nothing, while copying a long list costs its pages again.
    differences.reserve(qsizetype(golden.name_count() + target.name_count()));
    for (size_t i = 0; i < golden.name_count(); ++i) {
        in_target[i] = position_in(target, golden.name(i), i);
        if (in_target[i] == LogRecords::NONE)
            differences.append({Difference::Kind::OnlyInGolden,
                                decode_utf8(golden.name(i)),
                                limit_of(golden, i),
                                {},
                                line_of(golden_lines.first, i),
                                0});
    }
    for (size_t i = 0; i < target.name_count(); ++i)
        if (position_in(golden, target.name(i), i) == LogRecords::NONE)
            differences.append({Difference::Kind::OnlyInTarget,
                                decode_utf8(target.name(i)),
                                {},
                                limit_of(target, i),
                                0,
                                line_of(target_lines.first, i)});
    for (size_t i = 0; i < golden.name_count(); ++i) {
        const size_t other = in_target[i];
        if (other != LogRecords::NONE && golden.limit(i) != target.limit(other))
            differences.append({Difference::Kind::LimitDiffers, decode_utf8(golden.name(i)),
                                limit_of(golden, i), limit_of(target, other),
                                line_of(golden_lines.deciding, i),
                                line_of(target_lines.deciding, other)});
    }
    return differences;
}

void append_description(QString& out, const Difference& difference, const LogNames& names,
                        DescriptionForm form) {
    const auto text = [&](QStringView value) {
        if (form.shown)
            append_shown(out, value);
        else
            out += value;
    };
    const auto number = [&out](uint64_t line) {
        char digits[20];
        const auto end = std::to_chars(digits, digits + sizeof digits, line).ptr;
        out += QLatin1String(digits, end - digits);
    };
    const bool in_target = difference.kind != Difference::Kind::OnlyInGolden;
    const bool in_golden = difference.kind != Difference::Kind::OnlyInTarget;
    // The side whose position leads, when it does: 1 the target, 2 the golden log.
    int lead = 0;
    if (form.position_first)
        lead = in_target && difference.target_line != 0   ? 1
               : in_golden && difference.golden_line != 0 ? 2
                                                          : 0;
    if (lead != 0) {
        text(lead == 1 ? names.target : names.golden);
        out += u':';
        number(lead == 1 ? difference.target_line : difference.golden_line);
        out += u": "_s;
    }
    const auto position = [&](const QString& log, uint64_t line, bool target) {
        if (line == 0 || lead == (target ? 1 : 2))
            return;
        out += u" ("_s;
        text(log);
        out += u':';
        number(line);
        out += u')';
    };
    const auto limit = [&](const Limit& value) {
        if (value)
            text(*value);
        else
            out += u"no limit"_s;
    };
    switch (difference.kind) {
    case Difference::Kind::OnlyInGolden:
        out += u"Block only in the golden log: "_s;
        text(difference.block);
        position(names.golden, difference.golden_line, false);
        return;
    case Difference::Kind::OnlyInTarget:
        out += u"Block only in the target log: "_s;
        text(difference.block);
        position(names.target, difference.target_line, true);
        return;
    case Difference::Kind::LimitDiffers:
        break;
    }
    out += u"Limit differs for block "_s;
    text(difference.block);
    out += u": golden "_s;
    limit(difference.golden_limit);
    position(names.golden, difference.golden_line, false);
    out += u", target "_s;
    limit(difference.target_limit);
    position(names.target, difference.target_line, true);
}

QString describe(const Difference& difference, const LogNames& names, DescriptionForm form) {
    QString text;
    append_description(text, difference, names, form);
    return text;
}

QString describe_all(const DifferenceList& list) {
    QString text;
    for (const Difference& difference : list.items) {
        append_description(text, difference, list.names);
        text += u'\n';
    }
    return text;
}

} // namespace brivalo
