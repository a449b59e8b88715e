#include "core/verdict.h"

#include "core/file_io.h"
#include "core/qstr.h"
#include "core/storage.h"
#include "core/utf8.h"

#include <QDir>

#include <charconv>
#include <cstring>

using namespace Qt::StringLiterals;

namespace brivalo {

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

bool compare(const BlockList& gold_blocks, const LimitMap& gold_limits, const BlockList& tgt_blocks,
             const LimitMap& tgt_limits) {
    Q_ASSERT(&gold_blocks.records() == &gold_limits.records());
    Q_ASSERT(&tgt_blocks.records() == &tgt_limits.records());
    Q_UNUSED(gold_blocks);
    Q_UNUSED(tgt_blocks);
    return compare(gold_limits.records(), tgt_limits.records());
}

QString verdict_text(bool verdict) {
    return verdict ? u"True"_s : u"False"_s;
}

void write_result_file(const QString& directory, bool verdict) {
    write_file_atomically(QDir(directory).filePath(qstr(RESULT_FILENAME)),
                          verdict_text(verdict).toUtf8());
}

QList<Difference> find_differences(const LogRecords& golden, const LogRecords& target) {
    // Names are kept once each in the order first seen, so walking them lists each name once
    // in its log's order. As in compare, the same position is tried before the table.
    const auto position_in = [](const LogRecords& records, QByteArrayView name, size_t i) {
        return i < records.name_count() && records.name(i) == name ? i : records.find(name);
    };
    std::vector<size_t> in_target(golden.name_count());
    QList<Difference> differences;
    // Room for the most there can be, so that the list never moves: untouched room costs
    // nothing, while copying a long list costs its pages again.
    differences.reserve(qsizetype(golden.name_count() + target.name_count()));
    advise_filling(differences.data(), size_t(differences.capacity()) * sizeof(Difference));
    for (size_t i = 0; i < golden.name_count(); ++i) {
        in_target[i] = position_in(target, golden.name(i), i);
        if (in_target[i] == LogRecords::NONE)
            differences.append({Difference::Kind::OnlyInGolden,
                                golden.name(i),
                                golden.limit(i),
                                {},
                                golden.first_line(i),
                                0});
    }
    for (size_t i = 0; i < target.name_count(); ++i)
        if (position_in(golden, target.name(i), i) == LogRecords::NONE)
            differences.append({Difference::Kind::OnlyInTarget,
                                target.name(i),
                                {},
                                target.limit(i),
                                0,
                                target.first_line(i)});
    for (size_t i = 0; i < golden.name_count(); ++i) {
        const size_t other = in_target[i];
        if (other != LogRecords::NONE && golden.limit(i) != target.limit(other))
            differences.append({Difference::Kind::LimitDiffers, golden.name(i), golden.limit(i),
                                target.limit(other), golden.deciding_line(i),
                                target.deciding_line(other)});
    }
    return differences;
}

namespace {

QByteArray name_in_form(const QString& name, bool shown) {
    return shown ? shown_text(name).toUtf8() : name.toUtf8();
}

} // namespace

DifferenceWriter::DifferenceWriter(const LogNames& names, DescriptionForm form)
    : _golden(name_in_form(names.golden, form.shown)),
      _target(name_in_form(names.target, form.shown)), _form(form) {}

void DifferenceWriter::append(QByteArray& out, const Difference& difference) const {
    // Written in place into room for the longest the line can be: the words, three numbers
    // and each name once take less than the constant.
    const auto size_of = [](const std::optional<QByteArrayView>& limit) {
        return limit ? limit->size() : 0;
    };
    const qsizetype start = out.size();
    out.resize(start + 160 + _golden.size() + _target.size() +
               shown_size_bound(difference.block.size() + size_of(difference.golden_limit) +
                                size_of(difference.target_limit)));
    char* p = out.data() + start;
    const auto put = [&p](QByteArrayView bytes) {
        std::memcpy(p, bytes.data(), size_t(bytes.size()));
        p += bytes.size();
    };
    const auto text = [&](QByteArrayView value) {
        if (_form.shown)
            p = write_shown(p, value);
        else
            put(value);
    };
    const auto number = [&p](uint64_t line) { p = std::to_chars(p, p + 20, line).ptr; };
    const bool in_target = difference.kind != Difference::Kind::OnlyInGolden;
    const bool in_golden = difference.kind != Difference::Kind::OnlyInTarget;
    // The side whose position leads, when it does: 1 the target, 2 the golden log.
    int lead = 0;
    if (_form.position_first)
        lead = in_target && difference.target_line != 0   ? 1
               : in_golden && difference.golden_line != 0 ? 2
                                                          : 0;
    if (lead != 0) {
        put(lead == 1 ? _target : _golden);
        put(":");
        number(lead == 1 ? difference.target_line : difference.golden_line);
        put(": ");
    }
    const auto position = [&](const QByteArray& log, uint64_t line, bool target) {
        if (line == 0 || lead == (target ? 1 : 2))
            return;
        put(" (");
        put(log);
        put(":");
        number(line);
        put(")");
    };
    const auto limit = [&](const std::optional<QByteArrayView>& value) {
        if (value)
            text(*value);
        else
            put("no limit");
    };
    switch (difference.kind) {
    case Difference::Kind::OnlyInGolden:
        put("Block only in the golden log: ");
        text(difference.block);
        position(_golden, difference.golden_line, false);
        break;
    case Difference::Kind::OnlyInTarget:
        put("Block only in the target log: ");
        text(difference.block);
        position(_target, difference.target_line, true);
        break;
    case Difference::Kind::LimitDiffers:
        put("Limit differs for block ");
        text(difference.block);
        put(": golden ");
        limit(difference.golden_limit);
        position(_golden, difference.golden_line, false);
        put(", target ");
        limit(difference.target_limit);
        position(_target, difference.target_line, true);
        break;
    }
    out.truncate(p - out.constData());
}

QString describe(const Difference& difference, const LogNames& names, DescriptionForm form) {
    QByteArray text;
    DifferenceWriter(names, form).append(text, difference);
    return QString::fromUtf8(text);
}

QByteArray describe_all(const DifferenceList& list) {
    const DifferenceWriter writer(list.names);
    QByteArray text;
    for (const Difference& difference : list.items) {
        writer.append(text, difference);
        text += '\n';
    }
    return text;
}

} // namespace brivalo
