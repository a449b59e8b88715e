#include "core/verdict.h"

#include "core/file_io.h"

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
    write_file_atomically(QDir(directory).filePath(QString::fromLatin1(RESULT_FILENAME)),
                          verdict_text(verdict).toUtf8());
}

QList<Difference> find_differences(const LogData& golden, const LogData& target) {
    const QSet<QString> gold_names(golden.blocks.begin(), golden.blocks.end());
    const QSet<QString> target_names(target.blocks.begin(), target.blocks.end());
    QList<Difference> differences;
    QSet<QString> seen;
    const auto only_in = [&](const QStringList& blocks, const QSet<QString>& other,
                             Difference::Kind kind) {
        for (const QString& name : blocks) {
            if (!other.contains(name) && !seen.contains(name)) {
                seen.insert(name);
                differences.append({kind, name, {}, {}});
            }
        }
    };
    only_in(golden.blocks, target_names, Difference::Kind::OnlyInGolden);
    only_in(target.blocks, gold_names, Difference::Kind::OnlyInTarget);
    for (const QString& name : golden.blocks) {
        if (seen.contains(name) || !target_names.contains(name))
            continue;
        seen.insert(name);
        const Limit gold = golden.limits.value(name);
        const Limit other = target.limits.value(name);
        if (gold != other)
            differences.append({Difference::Kind::LimitDiffers, name, gold, other});
    }
    return differences;
}

QString describe(const Difference& difference) {
    const auto limit_text = [](const Limit& limit) { return limit ? *limit : u"no limit"_s; };
    switch (difference.kind) {
    case Difference::Kind::OnlyInGolden:
        return u"Block only in the golden log: "_s + difference.block;
    case Difference::Kind::OnlyInTarget:
        return u"Block only in the target log: "_s + difference.block;
    case Difference::Kind::LimitDiffers:
        break;
    }
    return u"Limit differs for block %1: golden %2, target %3"_s.arg(
        difference.block, limit_text(difference.golden_limit), limit_text(difference.target_limit));
}

} // namespace brivalo
