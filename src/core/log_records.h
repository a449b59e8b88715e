#pragma once

#include <QByteArrayView>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

namespace brivalo {

// A growable array of plain values on malloc and realloc: a large array then grows in place
// (the pages are remapped, not copied), so it never needs twice its size, and capacity that
// was never written costs no memory.
template <typename T> class PlainArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    PlainArray() = default;
    PlainArray(const PlainArray&) = delete;
    PlainArray& operator=(const PlainArray&) = delete;
    PlainArray(PlainArray&& other) noexcept
        : _data(std::exchange(other._data, nullptr)), _size(std::exchange(other._size, 0)),
          _capacity(std::exchange(other._capacity, 0)) {}
    PlainArray& operator=(PlainArray&& other) noexcept {
        std::swap(_data, other._data);
        std::swap(_size, other._size);
        std::swap(_capacity, other._capacity);
        return *this;
    }
    ~PlainArray() { std::free(_data); }

    size_t size() const { return _size; }
    T* data() { return _data; }
    const T* data() const { return _data; }
    T& operator[](size_t i) { return _data[i]; }
    const T& operator[](size_t i) const { return _data[i]; }

    void reserve(size_t capacity);
    void push_back(const T& value) {
        if (_size == _capacity)
            reserve(_capacity < 16 ? 16 : _capacity + _capacity / 2);
        _data[_size++] = value;
    }
    void append(const T* values, size_t count);
    void resize_uninitialized(size_t size) {
        reserve(size);
        _size = size;
    }

private:
    T* _data = nullptr;
    size_t _size = 0;
    size_t _capacity = 0;
};

// What the verdict needs of one log, as UTF-8 bytes held in one arena: each block name once,
// in the order first seen, with the text of its limit record or absent, and the block records
// in order as positions of their names.
//
// Every stored span is well-formed UTF-8: a span that is not is stored as it decodes (one
// U+FFFD for each ill-formed subsequence, as the runner decodes). Equal bytes then mean equal
// text, also for two different broken sequences that decode alike.
template <typename T> inline void PlainArray<T>::reserve(size_t capacity) {
    if (capacity <= _capacity)
        return;
    void* grown = std::realloc(_data, capacity * sizeof(T));
    if (!grown)
        throw std::bad_alloc();
    _data = static_cast<T*>(grown);
    _capacity = capacity;
}

template <typename T> inline void PlainArray<T>::append(const T* values, size_t count) {
    if (_size + count > _capacity)
        reserve(std::max(_size + count, _capacity + _capacity / 2));
    if (count != 0)
        std::memcpy(_data + _size, values, count * sizeof(T));
    _size += count;
}

class LogRecords {
public:
    static constexpr size_t NONE = size_t(-1);

    // Sizes the name table for about `names` distinct names.
    void expect_names(size_t names);

    // A block record: the name's position, its limit reset to absent.
    size_t add_block(QByteArrayView name);
    void set_limit(size_t position, QByteArrayView limit);

    size_t name_count() const { return _entries.size(); }
    QByteArrayView name(size_t position) const;
    std::optional<QByteArrayView> limit(size_t position) const;
    // The position of `name` (well-formed UTF-8), or NONE.
    size_t find(QByteArrayView name) const;

    size_t block_count() const { return _follows_names ? _entries.size() : _blocks.size(); }
    // The position of the name of the i-th block record.
    size_t block(size_t i) const { return _follows_names ? i : _blocks[i]; }

private:
    struct Entry {
        uint64_t offset; // of the name in the arena; its limit follows it directly
        uint32_t name_size;
        uint32_t limit_size; // ABSENT when the block has no limit
    };
    static constexpr uint32_t ABSENT = UINT32_MAX;
    struct Slot {
        uint32_t hash;
        uint32_t position; // in _entries, + 1; 0 marks a free slot
    };

    size_t slot_of(QByteArrayView name, uint32_t hash) const;
    void grow_slots(size_t capacity);
    uint64_t store(QByteArrayView bytes);

    PlainArray<char> _arena;
    PlainArray<Entry> _entries;
    PlainArray<Slot> _slots;
    // While every block record named a new block, the blocks are the entries themselves and
    // _blocks stays empty: a log of distinct blocks then costs nothing for its block list.
    bool _follows_names = true;
    PlainArray<uint32_t> _blocks;
};

} // namespace brivalo
