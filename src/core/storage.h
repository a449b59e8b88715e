#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace brivalo {

// Raw storage for PlainArray, one implementation per platform. On Linux (storage_linux.cpp) a
// large block is mapped from the system and grows by remapping its pages: growing never
// copies and never holds the old and the new block at once, capacity never written costs no
// memory, and huge pages are asked for (a few page faults and TLB entries instead of one for
// every 4 KiB). Elsewhere (storage_heap.cpp) it is the C heap. Each throws std::bad_alloc.
void* grow_storage(void* data, size_t old_bytes, size_t new_bytes);
void* zeroed_storage(size_t bytes);
void release_storage(void* data, size_t bytes);
// Asks for huge pages for the whole pages of a large block from elsewhere (the C heap, a Qt
// container) that is about to be filled; advice only, and nothing where the platform's storage
// takes none.
void advise_filling(void* data, size_t bytes);

// The C heap, which every platform's storage uses for small blocks.
inline void* heap_reallocate(void* data, size_t bytes) {
    void* grown = std::realloc(data, bytes);
    if (!grown)
        throw std::bad_alloc();
    return grown;
}

inline void* heap_zeroed(size_t bytes) {
    void* data = std::calloc(std::max<size_t>(bytes, 1), 1);
    if (!data)
        throw std::bad_alloc();
    return data;
}

// A growable array of plain values on that storage.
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
    ~PlainArray() { release_storage(_data, _capacity * sizeof(T)); }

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
    // `size` values, all bytes zero; what was held goes.
    void assign_zeroed(size_t size);
    void resize_uninitialized(size_t size) {
        if (size > _capacity)
            reserve(std::max(size, _capacity + _capacity / 2));
        _size = size;
    }

private:
    T* _data = nullptr;
    size_t _size = 0;
    size_t _capacity = 0;
};

template <typename T> inline void PlainArray<T>::reserve(size_t capacity) {
    if (capacity <= _capacity)
        return;
    _data = static_cast<T*>(grow_storage(_data, _capacity * sizeof(T), capacity * sizeof(T)));
    _capacity = capacity;
}

template <typename T> inline void PlainArray<T>::assign_zeroed(size_t size) {
    release_storage(std::exchange(_data, nullptr), _capacity * sizeof(T));
    _size = _capacity = 0;
    // Fresh pages from the system are already zero: no page is touched here.
    _data = static_cast<T*>(zeroed_storage(size * sizeof(T)));
    _size = _capacity = size;
}

template <typename T> inline void PlainArray<T>::append(const T* values, size_t count) {
    if (_size + count > _capacity)
        reserve(std::max(_size + count, _capacity + _capacity / 2));
    if (count != 0)
        std::memcpy(_data + _size, values, count * sizeof(T));
    _size += count;
}

} // namespace brivalo
