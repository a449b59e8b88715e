#pragma once

#include "core/storage.h"
#include "core/text_error.h"

#include <QByteArrayView>

#include <cstdint>
#include <optional>

namespace brivalo {

// A log that goes beyond what LogRecords can hold ("A record is longer than 4 GiB"), which no
// retry and no other machine changes (see "One way to fail" in docs/design.md). `message`
// says so to the engineer; a check shows it where it shows the system's errors.
class DataLimitError : public TextError {
public:
    explicit DataLimitError(QString message) : TextError(std::move(message)) {}
    const QString& message() const noexcept { return text(); }
};

// What the verdict needs of one log, as UTF-8 bytes held in one arena: each block name once,
// in the order first seen, with the text of its limit record or absent, and the block records
// in order as positions of their names. The editor lines where each name's records stand are
// kept beside them, counted in the same reading, so that a report's positions always belong
// to the bytes that decided.
//
// Every stored span is well-formed UTF-8: a span that is not is stored as it decodes (one
// U+FFFD for each ill-formed subsequence, as the runner decodes). Equal bytes then mean equal
// text, also for two different broken sequences that decode alike.
//
// Adding and settling throw DataLimitError for a log beyond what the records hold (a record
// of 4 GiB, 4 billion names), and std::bad_alloc.
class LogRecords {
public:
    static constexpr size_t NONE = size_t(-1);

    // What is stored so far is about 1/`factor` of the whole log: sizes the name table and
    // reserves the arrays for the whole, so that they need not grow on the way.
    void expect_growth(double factor);

    // A block record on editor line `line` of the log, its limit absent until set_limit.
    void add_block(QByteArrayView name, uint64_t line);
    // The limit of the block record added last, its record on editor line `line`; nothing else
    // is added in between.
    void set_limit(QByteArrayView limit, uint64_t line);
    // Settles the records added so far; the reading functions below see only settled ones.
    void finish() { settle(); }

    size_t name_count() const { return _entries.size(); }
    QByteArrayView name(size_t position) const;
    std::optional<QByteArrayView> limit(size_t position) const;
    // The position of `name` (well-formed UTF-8), or NONE.
    size_t find(QByteArrayView name) const;
    // Editor lines (1-based; LF, CR LF and a lone CR each end one, the other line boundaries of
    // the extraction do not). The line of the name's first block record:
    uint64_t first_line(size_t position) const { return _entries[position].first_line; }
    // The line of the record that decides the name's limit: its limit record that counts, or
    // without one its last block record.
    uint64_t deciding_line(size_t position) const { return _entries[position].deciding_line; }

    size_t block_count() const { return _follows_names ? _entries.size() : _blocks.size(); }
    // The position of the name of the i-th block record.
    size_t block(size_t i) const { return _follows_names ? i : _blocks[i]; }

private:
    static constexpr uint32_t ABSENT = UINT32_MAX;
    // A name in the arena with the limit that directly follows it, and the lines of its
    // records.
    struct Entry {
        uint64_t offset;
        uint32_t name_size;
        uint32_t limit_size; // ABSENT when the block has no limit
        uint64_t first_line;
        uint64_t deciding_line;
    };
    struct Slot {
        uint32_t hash;
        uint32_t position; // in _entries, + 1; 0 marks a free slot
    };
    // Block records wait in small batches before they meet the table: each one's slot is
    // fetched from memory when it is added, and is in the cache when the batch is settled.
    // Settling in order gives what setting each record at once would.
    struct Pending {
        Entry record;
        uint32_t hash;
    };
    static constexpr size_t BATCH = 32;

    size_t slot_index(uint32_t hash) const { return (uint64_t(hash) * _slots.size()) >> 32; }
    size_t slot_of(QByteArrayView name, uint32_t hash) const;
    void grow_slots(size_t capacity);
    void settle();
    void compact_arena();
    uint32_t store(QByteArrayView bytes); // its size

    PlainArray<char> _arena;
    size_t _garbage = 0; // arena bytes of names and limits replaced by later records
    PlainArray<Entry> _entries;
    PlainArray<Slot> _slots;
    PlainArray<Pending> _pending;
    // While every block record named a new block, the blocks are the entries themselves and
    // _blocks stays empty: a log of distinct blocks then costs nothing for its block list.
    bool _follows_names = true;
    PlainArray<uint32_t> _blocks;
};

} // namespace brivalo
