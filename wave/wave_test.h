// Test platform of the wave output: a scripted device on a virtual clock. Every buffer plays for
// its length at the rate asked for at open (a frame's buffer 80 ms) of virtual time, back to back
// in queue order; time moves only when the ring sleeps. A paused device holds its queue and its
// head buffer's place in it until the resume.
#pragma once
#include "wave_platform.h"

#include <array>
#include <cstdint>
#include <vector>

struct wave_test_buffer {
    std::vector<std::uint8_t> bytes; // what was queued
    std::uint32_t queued_ms;         // virtual time of the write
    std::uint8_t* address;           // the data buffer it was queued from
    // When its first sample played (wave_test_never if it never did), and whether a reset cut it
    // off before its end.
    std::uint32_t started_ms;
    bool cut;
};

constexpr std::uint32_t wave_test_never = 0xFFFFFFFFu;

// The device calls that change what plays, in order, with the virtual time.
enum wave_test_call {
    wave_test_call_pause,
    wave_test_call_resume,
    wave_test_call_reset,
    wave_test_call_volume,
};
struct wave_test_event {
    wave_test_call call;
    std::uint32_t clock_ms;
    int volume = 0; // wave_test_call_volume: the level asked for
};

struct wave_test_state {
    // Scripted failures: the n-th call (counted from 1) of that kind fails; 0 = never.
    bool fail_open = false;
    int fail_alloc = 0;
    int fail_lock = 0;
    int fail_prepare = 0;
    int fail_write = 0;
    int fail_unprepare = 0;
    bool stalled = false; // the device never finishes a buffer

    // Counts of calls made so far.
    int allocs = 0, locks = 0, unlocks = 0, frees = 0;
    int prepares = 0, writes = 0, unprepares = 0, resets = 0, opens = 0, closes = 0;
    int sleeps = 0;
    std::uint32_t clock_ms = 0;           // the virtual clock
    wave_format format{};                 // as the last open asked for it
    std::vector<wave_test_buffer> played; // every buffer written, in order
    std::vector<wave_test_event> events;  // pauses, resumes and resets
    bool paused = false;
    int volume = 100; // the level last set, percent
};

wave_test_state& wave_test();
// Forgets the device, the counts and the script; the clock starts again at 0. Frees nothing
// the ring still holds: call wave_close first.
void wave_test_reset();
// Advances the virtual clock, finishing the buffers whose time is up.
void wave_test_advance(std::uint32_t ms);
