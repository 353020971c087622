// Audio clock: how far the sound device has played the bytes handed to it, from the times its
// callback asks for more. The platform layer reports every callback and the end of every buffer
// it hands over; the clock says which buffers have been heard.
//
// Rule: callback k asks at time t(k) with h(k) bytes handed before it. A device that plays at its
// rate asks for byte h at zero + h / rate and plays it latency later; a callback that comes late
// only shows a later zero, so zero is the earliest t(k) - h(k) / rate of the last
// wave_clock_window callbacks. A callback later than the latency past that line means the device
// ran dry and started again: the line starts again from it. Between callbacks the position runs
// on with the time, never past what was handed and never backwards. A device resumed after a
// pause starts a new line at its next callback, as one that ran dry, however short the pause.
#pragma once
#include <cstdint>

constexpr int wave_clock_window = 16;  // callbacks that place the line (1 s of 512-sample calls)
constexpr int wave_clock_buffers = 16; // handed buffers waiting to be heard

struct wave_clock_buffer {
    void* tag;         // the platform's buffer
    std::uint64_t end; // position just past its last byte
};

struct wave_clock {
    std::uint32_t bytes_per_sec;
    std::int64_t latency_us; // what the device still holds when it asks for more
    std::int64_t late_us;    // how far behind the line a callback may come without having run dry
    std::uint64_t handed;    // bytes handed to the device so far
    std::uint64_t heard;     // the position last reported; it never moves back
    std::int64_t zero_us[wave_clock_window]; // per recent callback: t(k) - h(k) / rate
    int zeros;                               // how many of zero_us hold a callback
    int next_zero;
    wave_clock_buffer buffers[wave_clock_buffers]; // oldest first from first_buffer
    int first_buffer;
    int buffer_count;
};

// Starts the clock at position 0 for a device of that rate and estimated latency. A callback up to
// late_us behind the line (never less than the latency) is taken as on time: a device that asks
// on cycles of its own, not when it runs low, comes that late without running dry.
void wave_clock_start(wave_clock& c, std::uint32_t bytes_per_sec, std::int64_t latency_us,
                      std::int64_t late_us = 0);
// The device asks for `bytes` at now_us; returns the position of the first of them.
std::uint64_t wave_clock_callback(wave_clock& c, std::int64_t now_us, std::uint32_t bytes);
// A buffer whose last byte was handed at position end - 1; false when too many are waiting.
bool wave_clock_track(wave_clock& c, void* tag, std::uint64_t end);
// The device was resumed after a pause: the next callback places a new line; until then the
// position stands where it is (what was handed before the pause was heard during it).
void wave_clock_resume(wave_clock& c);
// The position played by now_us: every byte before it has been heard.
std::uint64_t wave_clock_heard(wave_clock& c, std::int64_t now_us);
// The oldest tracked buffer whose last byte has been heard by now_us, taken off the list; nullptr
// when there is none.
void* wave_clock_next_heard(wave_clock& c, std::int64_t now_us);
// The oldest tracked buffer whatever the clock says, taken off the list; nullptr when none.
void* wave_clock_next_tracked(wave_clock& c);

// The latency of a sound driver (SDL's driver names) with 512-sample callbacks at 8000 Hz, in
// microseconds: an estimate, see wave_clock.cpp for how it was measured.
std::int64_t wave_clock_latency_estimate_us(const char* driver);
// How late behind the line a driver's callbacks come without the device having run dry, in
// microseconds; 0 where that is the latency.
std::int64_t wave_clock_late_estimate_us(const char* driver);
