#include "core/storage.h"

namespace brivalo {

void* grow_storage(void* data, size_t, size_t new_bytes) {
    return heap_reallocate(data, new_bytes);
}

void* zeroed_storage(size_t bytes) {
    return heap_zeroed(bytes);
}

void release_storage(void* data, size_t) {
    std::free(data);
}

void advise_filling(void*, size_t) {}

} // namespace brivalo
