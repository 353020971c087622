// Movable memory on the C heap for the layers that hand the buffers to the device themselves
// (SDL2, the browser): an allocation is its own lock, so locking and unlocking do nothing.
#include "wave_heap.h"

wave_memory wave_platform_alloc(std::size_t bytes) {
    return wave_heap_alloc(bytes);
}

void* wave_platform_lock(wave_memory memory) {
    return wave_heap_lock(memory);
}

void wave_platform_unlock(wave_memory) {}

void wave_platform_free(wave_memory memory) {
    wave_heap_free(memory);
}
