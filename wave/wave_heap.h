// Movable memory and wave headers for the platform layers that hand the buffers to the device
// themselves (SDL2 and the test platform): memory from the C heap, whose lock is its own address,
// and a header record H, made in the ring's header memory, whose done flag is an atomic word that
// the device's side sets. H has the members 'flags', 'data' and 'length', and may have more.
#pragma once
#include "wave_platform.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

constexpr std::uint32_t wave_heap_done = 1;

// The header record of a layer that needs nothing more.
struct wave_heap_header {
    std::atomic<std::uint32_t> flags;
    std::uint8_t* data;
    std::uint32_t length;
};

inline wave_memory wave_heap_alloc(std::size_t bytes) {
    return std::malloc(bytes);
}

inline void* wave_heap_lock(wave_memory memory) {
    return memory;
}

inline void wave_heap_free(wave_memory memory) {
    std::free(memory);
}

// Zeroes the memory and makes an H there with the data, its length and the done flag set.
template <class H>
void wave_heap_header_init(void* header, std::uint8_t* data, std::uint32_t length) {
    std::memset(header, 0, sizeof(H));
    H* h = new (header) H{};
    h->data = data;
    h->length = length;
    h->flags.store(wave_heap_done);
}

template <class H> void wave_heap_header_clear(void* header) {
    static_cast<H*>(header)->flags.store(0);
}

// Reads the done flag afresh.
template <class H> bool wave_heap_header_done(const void* header) {
    return (static_cast<const H*>(header)->flags.load() & wave_heap_done) != 0;
}
