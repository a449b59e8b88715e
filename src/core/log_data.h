#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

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
    bool contains(const QString& name) const { return _index.contains(name); }
    // The limit of `name`; absent both when the name is unknown and when it has no limit.
    Limit value(const QString& name) const;

    const std::vector<Entry>& entries() const { return _entries; }
    qsizetype size() const { return qsizetype(_entries.size()); }
    bool operator==(const LimitMap& other) const { return _entries == other._entries; }

private:
    std::vector<Entry> _entries;
    QHash<QString, qsizetype> _index;
};

struct LogData {
    QStringList blocks; // in order of appearance, duplicates kept
    LimitMap limits;    // every name in `blocks` is a key
    bool operator==(const LogData&) const = default;
};

extern const QRegularExpression BLOCK_PATTERN;
extern const QRegularExpression LIM_PATTERN;
inline constexpr char LIM_TRIGGER[] = "{@LIM";

LogData extract_data_from_text(const QString& text);
// Reads the file as UTF-8 (with replacement characters); throws FileError.
LogData extract_data_from_file(const QString& path);
// The extraction over UTF-8 bytes, which both of the above use.
LogData extract_data_from_utf8(QByteArrayView bytes);

} // namespace brivalo
