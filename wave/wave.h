// Wave output ring: five 640-byte buffers over the sound device. The caller owns one buffer at a
// time, fills it and trades it in with wave_write, which blocks while the ring is full; that wait
// paces the player.
#pragma once
#include <cstdint>

constexpr int WAVE_BUFFERS = 5;
constexpr int wave_rate = 8000;

// Cleared state: nothing open, every handle none. Call before every wave_open.
void wave_clear();
// Opens the device and the buffers; the first buffer to fill, or nullptr.
std::uint8_t* wave_open();
// Queues the buffer handed out last; the next buffer to fill, or nullptr.
std::uint8_t* wave_write();
// Stops the sound and releases everything, also after a failed wave_open.
void wave_close();

// The clock that the wave output's platform keeps: milliseconds since an arbitrary start, and a
// sleep. The player paces itself with them when there is no sound to do it.
std::uint32_t wave_clock_ms();
void wave_sleep(std::uint32_t ms);
