// Stalled-device watchdog: keeps time for a sound device that stopped playing, so that a lost
// sound server never freezes the player. A pure core on the caller's state and times: the layer
// tells it when the device asks for sound, which buffers it queues and takes off, and asks it at
// a given time how many buffers at the head of the queue are complete as if played.
//
// Rule: the device is stalled when it was reported removed, or when buffers wait and it has not
// asked for sound for wave_watchdog_stall_ms. From the look that first finds it stalled, the
// queued buffers complete in real time: each its play time after the later of its write and the
// completion of the one before, the head after what it had left to play, so that a late device
// that comes back meanwhile loses nothing. A device that asks for sound again takes over, unless
// it was removed. A device paused by the player asks for nothing and is not stalled: from its
// resume it counts as having just asked.
#pragma once
#include <cstdint>

constexpr std::uint32_t wave_watchdog_stall_ms = 250; // silent this long with buffers: hung
constexpr std::uint32_t wave_watchdog_every_ms = 10;  // how often a healthy device is looked at
constexpr int wave_watchdog_capacity = 8;             // queued buffers it can follow

struct wave_watchdog_buffer {
    std::uint32_t length;
    std::uint32_t written_ms; // when it was queued
    std::uint32_t due_ms;     // when it completes, once the device is stalled
};

struct wave_watchdog {
    std::uint32_t bytes_per_sec;
    std::uint32_t asked_ms;  // when the device last asked for sound
    std::uint32_t looked_ms; // when the watchdog last looked
    bool removed;            // reported gone; it stays gone
    bool clocked;            // the watchdog keeps time in place of the device
    bool paused;             // paused by the player: silent on purpose
    wave_watchdog_buffer queue[wave_watchdog_capacity]; // the device's queue, oldest at first
    int first;
    int count;
};

// Starts with an empty queue and the device as having asked at now_ms.
void wave_watchdog_start(wave_watchdog& w, std::uint32_t bytes_per_sec, std::uint32_t now_ms);
// The device asked for sound at now_ms.
void wave_watchdog_asked(wave_watchdog& w, std::uint32_t now_ms);
// The device was reported removed.
void wave_watchdog_remove(wave_watchdog& w);
// The player paused the device; it resumed it at now_ms.
void wave_watchdog_pause(wave_watchdog& w);
void wave_watchdog_resume(wave_watchdog& w, std::uint32_t now_ms);
// A buffer of length bytes joined the queue at now_ms; false when the queue is full.
bool wave_watchdog_queued(wave_watchdog& w, std::uint32_t length, std::uint32_t now_ms);
// The head buffer left the queue: played, or completed by a look.
void wave_watchdog_dequeued(wave_watchdog& w);
// Whether a look is due at now_ms: at every call while the watchdog keeps time (so that its
// buffers complete on time), else every wave_watchdog_every_ms.
bool wave_watchdog_look_due(const wave_watchdog& w, std::uint32_t now_ms);
// Looks at now_ms, head_left bytes of the head buffer not yet played: how many buffers at the
// head of the queue are complete. The caller takes them off, each with wave_watchdog_dequeued.
int wave_watchdog_look(wave_watchdog& w, std::uint32_t now_ms, std::uint32_t head_left);
// The device no longer answers: removed, or silent for wave_watchdog_stall_ms (a pause counted:
// a device that went on playing meanwhile is not known to answer).
bool wave_watchdog_dead(const wave_watchdog& w, std::uint32_t now_ms);
