// Wave output ring: WAVE_BUFFERS buffers of one frame's sound each over the sound device. The
// caller owns one buffer at a time, fills it and trades it in with wave_write, which blocks while
// the ring is full; that wait paces the player.
#pragma once
#include "format/constants.h"

#include <cstdint>

constexpr int WAVE_BUFFERS = 5;
// One buffer holds one frame time of sound: 80 ms of 8-bit mono samples.
constexpr std::uint32_t wave_buffer_bytes =
    static_cast<std::uint32_t>(stream_sample_rate) * stream_frame_ms / 1000;
// When wave_write returns, the buffers queued are the one just written and the WAVE_BUFFERS - 2
// before it, the oldest of them now playing: the newest is that many frames ahead of the sound.
constexpr int wave_queued_ahead_frames = WAVE_BUFFERS - 2;

// Cleared state: nothing open, every handle none. Call before every wave_open.
void wave_clear();
// Opens the device and the buffers; the first buffer to fill (wave_buffer_bytes), or nullptr.
std::uint8_t* wave_open();
// Queues the buffer handed out last; the next buffer to fill, or nullptr.
std::uint8_t* wave_write();
// Stops the sound and releases everything, also after a failed wave_open.
void wave_close();

// Pauses the device where it is: what is queued stays queued and plays after wave_resume. A pause
// is no stall: the layers' watchdogs and audio clocks do not count it. Nothing without an open
// device.
void wave_pause();
void wave_resume();
// Drops every queued buffer unheard (the device plays on with nothing, or stays paused): every
// slot is free again and the buffer the caller holds stays its own, so that the next
// WAVE_BUFFERS - 1 writes return at once. 1, or 0 without an open device.
int wave_flush();
// The level the device plays at, 0 to 100 % (0 for muted), applied where the samples reach the
// device, so that it is heard after the device's own latency, queued sound included. At 100 %
// the device gets the stream's samples unchanged. Nothing without an open device.
constexpr int wave_volume_percent_full = 100;
void wave_set_volume(int percent);

// The wall clock of the wave output's platform (milliseconds since an arbitrary start) and a
// sleep: the player paces itself with them when there is no sound to do it.
std::uint32_t wave_now_ms();
void wave_sleep(std::uint32_t ms);
