#include "core/log_records.h"

#include "core/file_error.h"
#include "core/text_file.h"

#include <QByteArray>

#include <cstring>

using namespace Qt::StringLiterals;

namespace brivalo {

namespace {

// A fast multiplicative hash. Someone who writes the logs could choose names that collide;
// that only slows the table down, and logs come from the test equipment, so it is accepted.
uint32_t hash_bytes(QByteArrayView bytes) {
    constexpr uint64_t K = 0xff51afd7ed558ccdULL;
    const char* p = bytes.data();
    size_t n = size_t(bytes.size());
    uint64_t h = 0x9E3779B97F4A7C15ULL ^ n;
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
        throw FileError(u"A record is longer than 4 GiB"_s);
    return uint32_t(bytes.size());
}

} // namespace

void LogRecords::expect_names(size_t names) {
    // Load at most 2/3 once `names` are in, so that probes stay short.
    const size_t capacity = names + names / 2 + 16;
    if (capacity > _slots.size())
        grow_slots(capacity);
    _entries.reserve(names);
}

void LogRecords::grow_slots(size_t capacity) {
    PlainArray<Slot> old = std::exchange(_slots, PlainArray<Slot>());
    _slots.resize_uninitialized(capacity);
    std::memset(_slots.data(), 0, capacity * sizeof(Slot));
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
    for (size_t s = (uint64_t(hash) * capacity) >> 32;; s = s + 1 == capacity ? 0 : s + 1) {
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

uint64_t LogRecords::store(QByteArrayView bytes) {
    const uint64_t offset = _arena.size();
    _arena.append(bytes.data(), size_t(bytes.size()));
    return offset;
}

size_t LogRecords::add_block(QByteArrayView raw_name) {
    QByteArray storage;
    const QByteArrayView name = well_formed(raw_name, storage);
    const uint32_t name_size = checked_size(name);
    if (3 * (_entries.size() + 1) > 2 * _slots.size())
        grow_slots(std::max<size_t>(64, 2 * _slots.size()));
    const uint32_t hash = hash_bytes(name);
    Slot& slot = _slots[slot_of(name, hash)];
    if (slot.position == 0) {
        if (_entries.size() >= UINT32_MAX - 1)
            throw FileError(u"More than 4 billion block names"_s);
        if (!_follows_names)
            _blocks.push_back(uint32_t(_entries.size()));
        _entries.push_back({store(name), name_size, ABSENT});
        slot = {hash, uint32_t(_entries.size())};
        return _entries.size() - 1;
    }
    const size_t position = slot.position - 1;
    Entry& entry = _entries[position];
    if (entry.limit_size != ABSENT &&
        entry.offset + entry.name_size + entry.limit_size == _arena.size())
        _arena.resize_uninitialized(entry.offset + entry.name_size); // its old limit goes
    entry.limit_size = ABSENT;
    if (_follows_names) {
        _follows_names = false;
        _blocks.reserve(_entries.size() + 1);
        for (size_t i = 0; i < _entries.size(); ++i)
            _blocks.push_back(uint32_t(i));
    }
    _blocks.push_back(uint32_t(position));
    return position;
}

void LogRecords::set_limit(size_t position, QByteArrayView raw_limit) {
    QByteArray storage;
    const QByteArrayView limit = well_formed(raw_limit, storage);
    const uint32_t limit_size = checked_size(limit);
    Entry& entry = _entries[position];
    Q_ASSERT(entry.limit_size == ABSENT);
    if (entry.offset + entry.name_size != _arena.size()) {
        // Something was stored after the name: move the name to the end, the limit after it.
        const uint64_t offset = _arena.size();
        _arena.reserve(offset + entry.name_size + limit_size);
        _arena.append(_arena.data() + entry.offset, entry.name_size);
        entry.offset = offset;
    }
    store(limit);
    entry.limit_size = limit_size;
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
