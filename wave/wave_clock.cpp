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

void wave_clock_start(wave_clock& c, std::uint32_t bytes_per_sec, std::int64_t latency_us,
                      std::int64_t late_us) {
    c = wave_clock{};
    c.bytes_per_sec = bytes_per_sec ? bytes_per_sec : 1;
    c.latency_us = latency_us;
    c.late_us = std::max(latency_us, late_us);
}

std::uint64_t wave_clock_callback(wave_clock& c, std::int64_t now_us, std::uint32_t bytes) {
    const std::uint64_t first = c.handed;
    const std::int64_t zero =
        now_us - static_cast<std::int64_t>(first * us_per_sec / c.bytes_per_sec);
    // Later than the device could wait: it ran dry, and plays from here on a new line.
    if (c.zeros > 0 && zero > clock_zero(c) + c.late_us) c.zeros = 0, c.next_zero = 0;
    c.zero_us[c.next_zero] = zero;
    c.next_zero = (c.next_zero + 1) % wave_clock_window;
    c.zeros = std::min(c.zeros + 1, wave_clock_window);
    c.handed += bytes;
    return first;
}

void wave_clock_resume(wave_clock& c) {
    c.zeros = 0;
    c.next_zero = 0;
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

// Estimates, not reports: SDL 2.26 does not say how much the sound server holds. Measured with
// bench/sdl_latency.sh (SDL 2.26.5, PulseAudio 16.1, Debian 12): the device is opened as the
// player opens it, the first sample of every 25th callback is marked, the monitor of a private
// null sink at 8000 Hz is recorded and time-stamped on the monotonic clock, and each mark's
// arrival is compared with the time the device asked for it on the line of wave_clock.h. Four
// marks per run, several runs, with the monitor asking for 5 ms and for 1000 ms of latency:
//   pulseaudio  47.8 to 48.1 ms (SDL's own PulseAudio client)
//   alsa        187.7 to 191.9 ms (ALSA's default device, there the PulseAudio plugin)
//   pipewire    14 to 30 ms on PipeWire 0.3.65's default graph of 48000 Hz, 4 ms on a graph of
//               8000 Hz (bench/sdl_latency.sh --pipewire RATE). On the default graph the
//               callbacks come on the graph's cycles, every other one 21.3 ms behind the line
//               (wave_clock_late_estimate_us), and the sound is unbroken: what they hand over is
//               heard no sooner than 21.3 ms after the line, so 24 ms is kept (14 ms left the
//               clock waiting on late callbacks, and paints came unevenly on a busy machine).
//               bench/av_timing.sh: the picture leads 7 to 8 ms less than on PulseAudio on the
//               default graph, 12 to 15 ms less on a graph of 8000 Hz (docs/platforms.md)
//   disk, dummy 0: SDL writes or drops the sound when it asks for it
// A null sink has no buffer of its own; a sound card behind the server adds its own latency,
// which is left out. SDL's pulseaudio driver on PipeWire's PulseAudio server measured 56 to
// 61 ms, 8 to 13 ms more than the figure kept for it (SDL does not say which server answers).
// Every other driver gets the PulseAudio figure.
std::int64_t wave_clock_latency_estimate_us(const char* driver) {
    struct known {
        const char* name;
        std::int64_t latency_us;
    };
    static constexpr known drivers[] = {
        {"pulseaudio", 48000}, {"alsa", 192000}, {"pipewire", 24000}, {"disk", 0}, {"dummy", 0},
    };
    for (const known& k : drivers)
        if (driver && std::strcmp(driver, k.name) == 0) return k.latency_us;
    return drivers[0].latency_us;
}

// SDL's pipewire driver asks on the graph's cycles (2048 samples, 42.7 ms, on the default graph
// of 48000 Hz): its 512-sample callbacks come 42.7 and 85.3 ms apart, every other one 21.3 ms
// behind the line, with the sound unbroken. Restarting the line at any callback later than a
// 14 ms latency put half the paints 21 ms late; a cycle and some jitter are allowed instead. On a
// graph of 8000 Hz the callbacks come every 64 ms, at most 6 ms behind.
std::int64_t wave_clock_late_estimate_us(const char* driver) {
    return driver && std::strcmp(driver, "pipewire") == 0 ? 48000 : 0;
}
