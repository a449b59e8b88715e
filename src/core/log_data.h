#pragma once

#include <QByteArrayView>
#include <QRegularExpression>
#include <QString>

#include "core/log_scanner.h"

#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

namespace brivalo {

using Limit = std::optional<QString>;

// The block list and the limit map of a log are views over its records (LogRecords), which
// hold the names and limits once, undecoded: reading an item decodes it, and nothing else is
// kept. Views share the records they read, so a copy costs a pointer. A view made without
// records reads as empty.

// Steps through a view by position: each item is read from the records when it is reached.
template <class View, class Value> class ViewIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Value;
    using difference_type = qsizetype;
    using reference = Value;
    using pointer = void;

    ViewIterator() = default;
    ViewIterator(const View* view, qsizetype at) : _view(view), _at(at) {}
    Value operator*() const { return (*_view)[_at]; }
    ViewIterator& operator++() {
        ++_at;
        return *this;
    }
    ViewIterator operator++(int) { return {_view, _at++}; }
    bool operator==(const ViewIterator& other) const { return _at == other._at; }

private:
    const View* _view = nullptr;
    qsizetype _at = 0;
};

// What a view holds: the records it reads, shared.
class RecordsView {
public:
    RecordsView() = default;
    explicit RecordsView(std::shared_ptr<const LogRecords> records)
        : _records(std::move(records)) {}
    const LogRecords& records() const;

private:
    std::shared_ptr<const LogRecords> _records;
};

// The block names in order of appearance, duplicates kept.
class BlockList : public RecordsView {
public:
    using RecordsView::RecordsView;
    qsizetype size() const;
    QString operator[](qsizetype i) const;
    ViewIterator<BlockList, QString> begin() const { return {this, 0}; }
    ViewIterator<BlockList, QString> end() const { return {this, size()}; }
};

// Block name to the text of its limit record, or absent; one entry for every name of the block
// list, in the order first seen. Looking a name up asks the records' own table.
class LimitMap : public RecordsView {
public:
    using Entry = std::pair<QString, Limit>;
    using RecordsView::RecordsView;
    qsizetype size() const;
    // The i-th entry, in the map's order.
    Entry operator[](qsizetype i) const;
    ViewIterator<LimitMap, Entry> begin() const { return {this, 0}; }
    ViewIterator<LimitMap, Entry> end() const { return {this, size()}; }
    bool contains(const QString& name) const;
    // The limit of `name`; absent both when the name is unknown and when it has no limit.
    Limit value(const QString& name) const;
};

// A log's block list and limit map, both read from the same records.
struct LogData {
    LogData() = default;
    explicit LogData(std::shared_ptr<const LogRecords> records)
        : blocks(records), limits(std::move(records)) {}

    BlockList blocks;
    LimitMap limits;
    // The same block list and the same limit map, in the same order.
    bool operator==(const LogData& other) const;
};

// A regular expression compiled when it is first used, and then shared: a program that never
// matches one never compiles it.
class SharedPattern {
public:
    constexpr explicit SharedPattern(const QRegularExpression& (*compiled)())
        : _compiled(compiled) {}
    const QRegularExpression& operator*() const { return _compiled(); }
    const QRegularExpression* operator->() const { return &_compiled(); }

private:
    const QRegularExpression& (*_compiled)();
};

namespace detail {
const QRegularExpression& block_pattern();
const QRegularExpression& lim_pattern();
} // namespace detail

// The extraction's rules as regular expressions over a trimmed line: a block record's name is
// BLOCK_PATTERN's group 1 at the line's start, a limit record LIM_PATTERN's leftmost match.
// The scanner applies them to bytes (log_scanner.h); the tests hold it against these.
inline constexpr SharedPattern BLOCK_PATTERN(&detail::block_pattern);
inline constexpr SharedPattern LIM_PATTERN(&detail::lim_pattern);

LogData extract_data_from_text(const QString& text);
// Reads the file as UTF-8 (with replacement characters); throws FileError, also for what is
// not a regular file, and DataLimitError as extract_records_from_file does.
LogData extract_data_from_file(const QString& path);
LogData extract_data_from_file(const std::filesystem::path& path);
// The extraction over UTF-8 bytes, which both of the above use.
LogData extract_data_from_utf8(QByteArrayView bytes);

} // namespace brivalo
