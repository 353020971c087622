// Calls the wave output ring makes on the sound device and on memory, one platform layer per
// build: wave_win32.cpp (WINMM and KERNEL32) implements all of them; wave_sdl.cpp (SDL2),
// wave_web.cpp (the browser's Web Audio) and wave_test.cpp (the test platform) implement the
// device calls and take the header calls from wave_heap.cpp and, but for the test platform, the
// memory calls from wave_heap_memory.cpp.
#pragma once
#include <cstddef>
#include <cstdint>

// The sound format the ring asks for, as in a Windows WAVEFORMATEX.
struct wave_format {
    std::uint16_t format_tag; // 1 = PCM
    std::uint16_t channels;
    std::uint32_t samples_per_sec;
    std::uint32_t avg_bytes_per_sec;
    std::uint16_t block_align;
    std::uint16_t bits_per_sample;
    std::uint16_t extra_bytes;
};

using wave_device = void*; // an open device, nullptr for none
using wave_memory = void*; // a memory handle, nullptr for none

// Opens the default output device; leaves *device nullptr when it cannot.
void wave_platform_open(wave_device* device, const wave_format& format);
// 0 on success, non-zero on failure, like the WINMM calls.
unsigned wave_platform_prepare(wave_device device, void* header);
unsigned wave_platform_write(wave_device device, void* header);
unsigned wave_platform_unprepare(wave_device device, void* header);
// Stops output and marks every queued buffer done.
void wave_platform_reset(wave_device device);
// Holds output where it is, queued buffers kept, and goes on from there; a pause is not a stall.
void wave_platform_pause(wave_device device);
void wave_platform_resume(wave_device device);
// The level the device plays at from now on, 0 to 100 %; the device opens at 100 %.
void wave_platform_volume(wave_device device, int percent);
void wave_platform_close(wave_device device);

// Movable memory: allocate, lock to an address, unlock, free. nullptr on failure.
wave_memory wave_platform_alloc(std::size_t bytes);
void* wave_platform_lock(wave_memory memory);
void wave_platform_unlock(wave_memory memory);
void wave_platform_free(wave_memory memory);

// The wave header: the platform's record that describes one queued buffer.
std::size_t wave_platform_header_size();
// Zeroes the header and sets its data, length and the done flag.
void wave_platform_header_init(void* header, std::uint8_t* data, std::uint32_t length);
// Clears every flag (the buffer is about to be queued).
void wave_platform_header_clear(void* header);
// Reads the done flag afresh; the device sets it from its own context.
bool wave_platform_header_done(const void* header);

void wave_platform_sleep(std::uint32_t ms);
// The wall clock: milliseconds since an arbitrary start.
std::uint32_t wave_platform_now_ms();
