// The wave header of the layers that hand the buffers to the device themselves (SDL2, the
// browser, the test platform), written once in wave_heap.cpp: a record made in the ring's header
// memory whose done flag is an atomic word that the device's side sets. Each such layer defines
// wave_heap_heard, its own look at a buffer not yet marked done.
#pragma once
#include "wave_platform.h"

#include <atomic>
#include <cstdint>

constexpr std::uint32_t wave_heap_done = 1;

struct wave_heap_header {
    std::atomic<std::uint32_t> flags;
    std::uint8_t* data;
    std::uint32_t length;
    int id; // free for the layer: the web layer's number for the buffer while it is queued
};

inline wave_heap_header* wave_heap_of(void* header) {
    return static_cast<wave_heap_header*>(header);
}

inline void wave_heap_set_done(wave_heap_header* h) {
    h->flags.store(wave_heap_done);
}

// Defined by each layer: true when the buffer, whose done flag is not set, has been heard by now
// (and the layer has set the flag). Layers that set the flag from the device's side answer false.
bool wave_heap_heard(wave_heap_header* h);
