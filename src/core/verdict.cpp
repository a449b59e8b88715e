#include "core/verdict.h"

#include "core/file_io.h"
#include "core/qstr.h"
#include "core/utf8.h"

#include <QDir>
#include <QSet>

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
    // in its log's order.
    const auto limit_of = [](const LogRecords& records, size_t i) -> Limit {
        const auto limit = records.limit(i);
        return limit ? Limit(decode_utf8(*limit)) : std::nullopt;
    };
    const auto line_of = [](const std::vector<uint64_t>& lines, size_t i) {
        return i < lines.size() ? lines[i] : 0;
    };
    QList<Difference> differences;
    for (size_t i = 0; i < golden.name_count(); ++i)
        if (target.find(golden.name(i)) == LogRecords::NONE)
            differences.append({Difference::Kind::OnlyInGolden,
                                decode_utf8(golden.name(i)),
                                limit_of(golden, i),
                                {},
                                line_of(golden_lines.first, i),
                                0});
    for (size_t i = 0; i < target.name_count(); ++i)
        if (golden.find(target.name(i)) == LogRecords::NONE)
            differences.append({Difference::Kind::OnlyInTarget,
                                decode_utf8(target.name(i)),
                                {},
                                limit_of(target, i),
                                0,
                                line_of(target_lines.first, i)});
    for (size_t i = 0; i < golden.name_count(); ++i) {
        const size_t other = target.find(golden.name(i));
        if (other != LogRecords::NONE && golden.limit(i) != target.limit(other))
            differences.append({Difference::Kind::LimitDiffers, decode_utf8(golden.name(i)),
                                limit_of(golden, i), limit_of(target, other),
                                line_of(golden_lines.deciding, i),
                                line_of(target_lines.deciding, other)});
    }
    return differences;
}

QString describe(const Difference& difference, const LogNames& names) {
    const auto at = [](const QString& log, uint64_t line) {
        return line == 0 ? QString() : u" ("_s + log + u':' + QString::number(line) + u')';
    };
    const QString golden_at = at(names.golden, difference.golden_line);
    const QString target_at = at(names.target, difference.target_line);
    const auto limit_text = [](const Limit& limit) { return limit ? *limit : u"no limit"_s; };
    switch (difference.kind) {
    case Difference::Kind::OnlyInGolden:
        return u"Block only in the golden log: "_s + difference.block + golden_at;
    case Difference::Kind::OnlyInTarget:
        return u"Block only in the target log: "_s + difference.block + target_at;
    case Difference::Kind::LimitDiffers:
        break;
    }
    return u"Limit differs for block "_s + difference.block + u": golden "_s +
           limit_text(difference.golden_limit) + golden_at + u", target "_s +
           limit_text(difference.target_limit) + target_at;
}

QString describe_all(const DifferenceList& list) {
    QString text;
    for (const Difference& difference : list.items)
        text += describe(difference, list.names) + u'\n';
    return text;
}

} // namespace brivalo
