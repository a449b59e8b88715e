#include "core/log_data.h"

#include "core/file_io.h"
#include "core/utf8.h"

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace brivalo {

namespace {

// The pattern \{@LIM\d+\|[^}]+\}\}, with \d as the digits Brivalo lists (DECIMAL_DIGIT_ZEROS)
// rather than those of the regular expression library's tables.
QString lim_pattern() {
    QString digits;
    for (const char32_t zero : DECIMAL_DIGIT_ZEROS)
        digits += u"\\x{%1}-\\x{%2}"_s.arg(uint(zero), 0, 16).arg(uint(zero) + 9, 0, 16);
    return u"\\{@LIM["_s + digits + u"]+\\|[^}]+\\}\\}"_s;
}

uint32_t name_hash(const QString& name) {
    // Seeded per process, so that names chosen to collide cannot be computed in advance.
    static const size_t seed = QHashSeed::globalSeed();
    const size_t hash = qHash(name, seed);
    return uint32_t(hash ^ (uint64_t(hash) >> 32));
}

} // namespace

const QRegularExpression BLOCK_PATTERN(u"^\\{@BLOCK\\|(.+?)\\|"_s,
                                       QRegularExpression::UseUnicodePropertiesOption);
const QRegularExpression LIM_PATTERN(lim_pattern(), QRegularExpression::UseUnicodePropertiesOption);

size_t LimitMap::slot_of(const QString& name, uint32_t hash) const {
    const size_t mask = _slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = _slots[i];
        if (slot.position == 0 || (slot.hash == hash && _entries[slot.position - 1].first == name))
            return i;
    }
}

void LimitMap::grow() {
    const std::vector<Slot> old =
        std::exchange(_slots, std::vector<Slot>(std::max<size_t>(16, _slots.size() * 2)));
    const size_t mask = _slots.size() - 1;
    for (const Slot& slot : old) {
        if (slot.position == 0)
            continue;
        size_t i = slot.hash & mask;
        while (_slots[i].position != 0)
            i = (i + 1) & mask;
        _slots[i] = slot;
    }
}

void LimitMap::set(const QString& name, Limit limit) {
    if (2 * (_entries.size() + 1) > _slots.size())
        grow(); // at most half full, so probes stay short
    const uint32_t hash = name_hash(name);
    Slot& slot = _slots[slot_of(name, hash)];
    if (slot.position != 0) {
        _entries[slot.position - 1].second = std::move(limit);
        return;
    }
    _entries.emplace_back(name, std::move(limit));
    slot = {hash, uint32_t(_entries.size())};
}

Limit LimitMap::value(const QString& name) const {
    const Limit* limit = find(name);
    return limit ? *limit : std::nullopt;
}

const Limit* LimitMap::find(const QString& name) const {
    if (_slots.empty())
        return nullptr;
    const Slot& slot = _slots[slot_of(name, name_hash(name))];
    return slot.position == 0 ? nullptr : &_entries[slot.position - 1].second;
}

LogData to_log_data(const LogRecords& records) {
    LogData data;
    QStringList names;
    names.reserve(qsizetype(records.name_count()));
    for (size_t i = 0; i < records.name_count(); ++i) {
        names.append(decode_utf8(records.name(i)));
        const auto limit = records.limit(i);
        data.limits.set(names.back(), limit ? Limit(decode_utf8(*limit)) : std::nullopt);
    }
    data.blocks.reserve(qsizetype(records.block_count()));
    for (size_t i = 0; i < records.block_count(); ++i)
        data.blocks.append(names[qsizetype(records.block(i))]); // repeated names share one string
    return data;
}

LogData extract_data_from_utf8(QByteArrayView bytes) {
    return to_log_data(extract_records_from_utf8(bytes));
}

LogData extract_data_from_text(const QString& text) {
    return extract_data_from_utf8(text.toUtf8());
}

LogData extract_data_from_file(const std::filesystem::path& path) {
    return to_log_data(extract_records_from_file(path));
}

LogData extract_data_from_file(const QString& path) {
    return extract_data_from_file(to_fs_path(path));
}

} // namespace brivalo
