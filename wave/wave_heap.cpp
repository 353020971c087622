// The wave header calls for the layers whose headers are wave_heap_header (wave_heap.h).
#include "wave_heap.h"

#include <cstring>
#include <new>

std::size_t wave_platform_header_size() {
    return sizeof(wave_heap_header);
}

void wave_platform_header_init(void* header, std::uint8_t* data, std::uint32_t length) {
    std::memset(header, 0, sizeof(wave_heap_header));
    // The header memory arrives raw: placement new is what starts the atomic's lifetime there,
    // which zeroing the bytes does not do.
    auto* h = new (header) wave_heap_header{};
    h->data = data;
    h->length = length;
    wave_heap_set_done(h);
}

void wave_platform_header_clear(void* header) {
    wave_heap_of(header)->flags.store(0);
}

bool wave_platform_header_done(const void* header) {
    auto* h = wave_heap_of(const_cast<void*>(header));
    // The flag is read first because wave_heap_heard expects a buffer not yet marked done.
    return (h->flags.load() & wave_heap_done) != 0 || wave_heap_heard(h);
}
