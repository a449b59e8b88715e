#include "core/storage.h"

#include <cstdint>

#include <sys/mman.h>

namespace brivalo {

namespace {

constexpr size_t MAPPED = 1 << 20; // blocks from this size on are mapped
constexpr size_t PAGE = 4096;

size_t mapped_size(size_t bytes) {
    return (bytes + PAGE - 1) & ~(PAGE - 1);
}

// The whole mapping, so that it stays one region that mremap can grow.
void advise_huge_pages(void* data, size_t bytes) {
    ::madvise(data, mapped_size(bytes), MADV_HUGEPAGE); // only advice
}

void* map_fresh(size_t bytes) {
    void* data = ::mmap(nullptr, mapped_size(bytes), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED)
        throw std::bad_alloc();
    advise_huge_pages(data, mapped_size(bytes));
    return data;
}

} // namespace

void* grow_storage(void* data, size_t old_bytes, size_t new_bytes) {
    if (new_bytes < MAPPED)
        return heap_reallocate(data, new_bytes);
    if (old_bytes < MAPPED) {
        void* mapped = map_fresh(new_bytes);
        if (old_bytes != 0)
            std::memcpy(mapped, data, old_bytes);
        std::free(data);
        return mapped;
    }
    void* grown = ::mremap(data, mapped_size(old_bytes), mapped_size(new_bytes), MREMAP_MAYMOVE);
    if (grown == MAP_FAILED)
        throw std::bad_alloc();
    advise_huge_pages(grown, mapped_size(new_bytes));
    return grown;
}

void* zeroed_storage(size_t bytes) {
    return bytes >= MAPPED ? map_fresh(bytes) : heap_zeroed(bytes);
}

void advise_filling(void* data, size_t bytes) {
    if (bytes < MAPPED)
        return;
    const auto from = (reinterpret_cast<uintptr_t>(data) + PAGE - 1) & ~uintptr_t(PAGE - 1);
    const auto to = (reinterpret_cast<uintptr_t>(data) + bytes) & ~uintptr_t(PAGE - 1);
    ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

void release_storage(void* data, size_t bytes) {
    if (bytes >= MAPPED)
        ::munmap(data, mapped_size(bytes));
    else
        std::free(data);
}

} // namespace brivalo
