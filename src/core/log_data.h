#pragma once

#include <QByteArrayView>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "core/log_scanner.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace brivalo {

using Limit = std::optional<QString>;

// Block name to the text of its limit record, or absent. Keys keep first-insertion order;
// setting an existing key changes its value and keeps its place.
class LimitMap {
public:
    using Entry = std::pair<QString, Limit>;

    void set(const QString& name, Limit limit);
    // The limit of `name`; absent both when the name is unknown and when it has no limit.
    Limit value(const QString& name) const;
    // The entry's limit, or nullptr when `name` is no key.
    const Limit* find(const QString& name) const;

    const std::vector<Entry>& entries() const { return _entries; }
    qsizetype size() const { return qsizetype(_entries.size()); }
    bool operator==(const LimitMap& other) const { return _entries == other._entries; }

private:
    std::vector<Entry> _entries;
    // Open addressing over positions in _entries: one probe usually finds a name, which
    // matters when a log holds tens of thousands of blocks. A QHash<QString, uint32_t> in its
    // place made Save on a 100 MB golden log of distinct blocks 1.3x slower in wall and 1.24x
    // in processor time, with 7 MiB more at its peak (bench/app_memory.sh, median of 7 runs).
    struct Slot {
        uint32_t hash = 0;
        uint32_t position = 0; // position in _entries + 1; 0 marks a free slot
    };
    // The slot that holds `name`, or the free slot where it belongs.
    size_t slot_of(const QString& name, uint32_t hash) const;
    void grow();
    std::vector<Slot> _slots;
};

struct LogData {
    QStringList blocks; // in order of appearance, duplicates kept
    LimitMap limits;    // every name in `blocks` is a key
    bool operator==(const LogData&) const = default;
};

extern const QRegularExpression BLOCK_PATTERN;
extern const QRegularExpression LIM_PATTERN;

LogData extract_data_from_text(const QString& text);
// Reads the file as UTF-8 (with replacement characters); throws FileError, also for what is
// not a regular file, and DataLimitError as extract_records_from_file does.
LogData extract_data_from_file(const QString& path);
LogData extract_data_from_file(const std::filesystem::path& path);
// The extraction over UTF-8 bytes, which both of the above use.
LogData extract_data_from_utf8(QByteArrayView bytes);

// The records as text, for the runner's source and for reports.
LogData to_log_data(const LogRecords& records);

} // namespace brivalo
