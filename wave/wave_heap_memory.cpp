// Movable memory on the C heap for the layers that hand the buffers to the device themselves
// (SDL2, the browser): an allocation is its own lock, so locking and unlocking do nothing.
#include "wave_platform.h"

#include <cstdlib>

wave_memory wave_platform_alloc(std::size_t bytes) {
    return std::malloc(bytes);
}

void* wave_platform_lock(wave_memory memory) {
    return memory;
}

void wave_platform_unlock(wave_memory) {}

void wave_platform_free(wave_memory memory) {
    std::free(memory);
}
