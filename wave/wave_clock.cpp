// Audio clock: the device's play position from its callback times (rule in wave_clock.h), and
// the handed buffers that wait for it.
#include "wave_clock.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::int64_t us_per_sec = 1000000;

std::int64_t clock_zero(const wave_clock& c) {
    return *std::min_element(c.zero_us, c.zero_us + c.zeros);
}

} // namespace

void wave_clock_start(wave_clock& c, std::uint32_t bytes_per_sec, std::int64_t latency_us) {
    c = wave_clock{};
    c.bytes_per_sec = bytes_per_sec ? bytes_per_sec : 1;
    c.latency_us = latency_us;
}

std::uint64_t wave_clock_callback(wave_clock& c, std::int64_t now_us, std::uint32_t bytes) {
    const std::uint64_t first = c.handed;
    const std::int64_t zero =
        now_us - static_cast<std::int64_t>(first * us_per_sec / c.bytes_per_sec);
    // Later than the device could wait: it ran dry, and plays from here on a new line.
    if (c.zeros > 0 && zero > clock_zero(c) + c.latency_us) c.zeros = 0, c.next_zero = 0;
    c.zero_us[c.next_zero] = zero;
    c.next_zero = (c.next_zero + 1) % wave_clock_window;
    c.zeros = std::min(c.zeros + 1, wave_clock_window);
    c.handed += bytes;
    return first;
}

bool wave_clock_track(wave_clock& c, void* tag, std::uint64_t end) {
    if (c.buffer_count == wave_clock_buffers) return false;
    c.buffers[(c.first_buffer + c.buffer_count) % wave_clock_buffers] = {tag, end};
    ++c.buffer_count;
    return true;
}

std::uint64_t wave_clock_heard(wave_clock& c, std::int64_t now_us) {
    if (c.zeros == 0) return c.heard;
    const std::int64_t playing_us = now_us - clock_zero(c) - c.latency_us;
    if (playing_us <= 0) return c.heard;
    const auto at = static_cast<std::uint64_t>(playing_us) * c.bytes_per_sec / us_per_sec;
    c.heard = std::max(c.heard, std::min(at, c.handed));
    return c.heard;
}

void* wave_clock_next_heard(wave_clock& c, std::int64_t now_us) {
    if (c.buffer_count == 0 || c.buffers[c.first_buffer].end > wave_clock_heard(c, now_us))
        return nullptr;
    return wave_clock_next_tracked(c);
}

void* wave_clock_next_tracked(wave_clock& c) {
    if (c.buffer_count == 0) return nullptr;
    void* tag = c.buffers[c.first_buffer].tag;
    c.first_buffer = (c.first_buffer + 1) % wave_clock_buffers;
    --c.buffer_count;
    return tag;
}

// Estimates, measured with SDL 2.26 on Debian 12 against a private PulseAudio 16 whose default
// sink was a null sink at 8000 Hz: a program that opens the device as the player does marked the
// first sample of every 25th callback, the sink's monitor was recorded (parec, 5 ms and 1000 ms
// latency asked) and time-stamped on the monotonic clock, and each mark's arrival was compared
// with the line that the callback times give (wave_clock.h). The figures were the same to 1 ms
// over every mark and both monitor latencies. A null sink has no buffer of its own; a sound card
// behind the server adds its own (the sink's latency) to what is heard.
//   pulseaudio  48 ms (SDL's own PulseAudio client)
//   alsa        192 ms (ALSA's default device, which was the PulseAudio plugin)
//   disk, dummy 0: SDL writes or drops the sound when it asks for it
// PipeWire was not installed, so its figure is not known; it and every other driver get the
// PulseAudio figure, the sound server most systems run.
std::int64_t wave_clock_latency_estimate_us(const char* driver) {
    struct known {
        const char* name;
        std::int64_t latency_us;
    };
    static constexpr known drivers[] = {
        {"pulseaudio", 48000},
        {"alsa", 192000},
        {"disk", 0},
        {"dummy", 0},
    };
    for (const known& k : drivers)
        if (driver && std::strcmp(driver, k.name) == 0) return k.latency_us;
    return drivers[0].latency_us;
}
