#include "core/record_table.h"

#include "core/utf8.h"

#include <QByteArray>
#include <QHash>

#include <cstring>

#ifdef _MSC_VER
#include <xmmintrin.h>
#endif

using namespace Qt::StringLiterals;

namespace brivalo {

namespace {

// A fast multiplicative hash, started from the process's random seed (the one QHash uses):
// which names collide then depends on the seed, so a crafted log cannot be computed in
// advance to turn the table into a list. The order of the records never depends on it.
uint32_t hash_bytes(QByteArrayView bytes) {
    static const uint64_t seed = QHashSeed::globalSeed();
    constexpr uint64_t K = 0xff51afd7ed558ccdULL;
    const char* p = bytes.data();
    size_t n = size_t(bytes.size());
    uint64_t h = (seed ^ 0x9E3779B97F4A7C15ULL ^ n) * K;
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * K;
        h ^= h >> 32;
    }
    if (n != 0) {
        uint64_t word = 0;
        std::memcpy(&word, p, n);
        h = (h ^ word) * K;
    }
    h ^= h >> 29;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 32;
    return uint32_t(h);
}

// Asks for the cache line at `address` ahead of its use.
void prefetch(const void* address) {
#if defined(_MSC_VER)
    _mm_prefetch(static_cast<const char*>(address), _MM_HINT_T0);
#else
    __builtin_prefetch(address);
#endif
}

bool is_ascii(QByteArrayView bytes) {
    uchar any = 0;
    for (char c : bytes)
        any |= uchar(c);
    return any < 0x80;
}

// `bytes` as well-formed UTF-8: itself, or its decoded text encoded again into `storage`.
QByteArrayView well_formed(QByteArrayView bytes, QByteArray& storage) {
    if (is_ascii(bytes) || is_valid_utf8(bytes))
        return bytes;
    storage = decode_utf8(bytes).toUtf8();
    return storage;
}

uint32_t checked_size(QByteArrayView bytes) {
    if (uint64_t(bytes.size()) >= UINT32_MAX)
        throw DataLimitError(u"A record is longer than 4 GiB"_s);
    return uint32_t(bytes.size());
}

} // namespace

void LogRecords::expect_growth(double factor) {
    const size_t names = size_t(double(_entries.size() + _pending.size()) * factor);
    // Load 3/4 once the names are in: probes stay short (eight slots share a cache line), and
    // the table stays a small part of the memory per name.
    const size_t capacity = names + names / 3 + 16;
    if (capacity > _slots.size())
        grow_slots(capacity);
    _entries.reserve(names);
    _arena.reserve(size_t(double(_arena.size()) * factor));
}

void LogRecords::grow_slots(size_t capacity) {
    PlainArray<Slot> old = std::exchange(_slots, PlainArray<Slot>());
    _slots.assign_zeroed(capacity);
    for (size_t i = 0; i < old.size(); ++i) {
        if (old[i].position == 0)
            continue;
        size_t s = (uint64_t(old[i].hash) * capacity) >> 32;
        while (_slots[s].position != 0)
            s = s + 1 == capacity ? 0 : s + 1;
        _slots[s] = old[i];
    }
}

size_t LogRecords::slot_of(QByteArrayView name, uint32_t hash) const {
    const size_t capacity = _slots.size();
    for (size_t s = slot_index(hash);; s = s + 1 == capacity ? 0 : s + 1) {
        const Slot& slot = _slots[s];
        if (slot.position == 0)
            return s;
        if (slot.hash == hash) {
            const Entry& entry = _entries[slot.position - 1];
            if (entry.name_size == size_t(name.size()) &&
                std::memcmp(_arena.data() + entry.offset, name.data(), size_t(name.size())) == 0)
                return s;
        }
    }
}

uint32_t LogRecords::store(QByteArrayView raw) {
    QByteArray storage;
    const QByteArrayView bytes = well_formed(raw, storage);
    const uint32_t size = checked_size(bytes);
    _arena.append(bytes.data(), size);
    return size;
}

void LogRecords::add_block(QByteArrayView name, uint64_t line) {
    if (_pending.size() == BATCH)
        settle();
    const uint64_t offset = _arena.size();
    const uint32_t name_size = store(name);
    const uint32_t hash = hash_bytes(QByteArrayView(_arena.data() + offset, name_size));
    if (!_slots.size())
        grow_slots(64);
    prefetch(&_slots[slot_index(hash)]);
    _pending.push_back({{offset, name_size, ABSENT, line, line}, hash});
}

void LogRecords::set_limit(QByteArrayView limit, uint64_t line) {
    Q_ASSERT(_pending.size() != 0);
    Entry& record = _pending[_pending.size() - 1].record;
    Q_ASSERT(record.limit_size == ABSENT);
    // Nothing is stored between a block record and its limit, so the limit follows the name.
    record.limit_size = store(limit);
    record.deciding_line = line;
}

void LogRecords::settle() {
    for (size_t i = 0; i < _pending.size(); ++i) {
        const Pending& pending = _pending[i];
        const Entry& record = pending.record;
        if (5 * (_entries.size() + 1) > 4 * _slots.size()) // load over 4/5
            grow_slots(2 * _slots.size());
        const QByteArrayView name(_arena.data() + record.offset, record.name_size);
        Slot& slot = _slots[slot_of(name, pending.hash)];
        if (slot.position == 0) {
            if (_entries.size() >= UINT32_MAX - 1)
                throw DataLimitError(u"More than 4 billion block names"_s);
            if (!_follows_names)
                _blocks.push_back(uint32_t(_entries.size()));
            _entries.push_back(record);
            slot = {pending.hash, uint32_t(_entries.size())};
            continue;
        }
        // A name seen before: its place in the order and its first record stay, the new
        // record's limit counts.
        const uint32_t position = slot.position - 1;
        Entry& entry = _entries[position];
        _garbage += entry.name_size + (entry.limit_size == ABSENT ? 0 : entry.limit_size);
        entry = {record.offset, record.name_size, record.limit_size, entry.first_line,
                 record.deciding_line};
        if (_follows_names) {
            _follows_names = false;
            _blocks.reserve(_entries.size() + 1);
            for (size_t n = 0; n < _entries.size(); ++n)
                _blocks.push_back(uint32_t(n));
        }
        _blocks.push_back(position);
    }
    _pending.resize_uninitialized(0);
    if (_garbage > (1 << 20) && 2 * _garbage > _arena.size())
        compact_arena();
}

// Repeated names leave their older copies behind; once those are most of the arena, the
// live names and limits move into a fresh one, so memory follows what is kept.
void LogRecords::compact_arena() {
    PlainArray<char> arena;
    arena.reserve(_arena.size() - _garbage);
    for (size_t i = 0; i < _entries.size(); ++i) {
        Entry& entry = _entries[i];
        const uint64_t offset = arena.size();
        arena.append(_arena.data() + entry.offset,
                     entry.name_size + (entry.limit_size == ABSENT ? 0 : entry.limit_size));
        entry.offset = offset;
    }
    _arena = std::move(arena);
    _garbage = 0;
}

QByteArrayView LogRecords::name(size_t position) const {
    const Entry& entry = _entries[position];
    return QByteArrayView(_arena.data() + entry.offset, entry.name_size);
}

std::optional<QByteArrayView> LogRecords::limit(size_t position) const {
    const Entry& entry = _entries[position];
    if (entry.limit_size == ABSENT)
        return std::nullopt;
    return QByteArrayView(_arena.data() + entry.offset + entry.name_size, entry.limit_size);
}

size_t LogRecords::find(QByteArrayView name) const {
    if (_slots.size() == 0)
        return NONE;
    const Slot& slot = _slots[slot_of(name, hash_bytes(name))];
    return slot.position == 0 ? NONE : slot.position - 1;
}

} // namespace brivalo
