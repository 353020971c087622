// Audio clock on a virtual device: 640-byte buffers handed back to back through callbacks of 512
// bytes at 8000 bytes/s, the clock polled every millisecond as the ring polls it; its position
// must be the device's at every poll. The device plays a byte its latency after it would have
// asked for it on time; a callback that comes later than that finds it run dry, and it starts
// again holding its latency from that callback on.
#include "wave/wave_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace {

constexpr std::int64_t rate = 8000;
constexpr std::uint32_t chunk = 512;
constexpr std::uint64_t buffer_bytes = 640;
constexpr std::int64_t ms = 1000;

std::int64_t bytes_us(std::uint64_t bytes) {
    return static_cast<std::int64_t>(bytes) * 1000000 / rate;
}

struct device_script {
    const char* name;
    std::int64_t latency_us;
    std::vector<std::int64_t> late_us; // how late each callback comes, repeated
    int stop_after;                    // callbacks before the device stops asking; 0 = never
    std::int64_t late_allowed_us = 0;  // how late a callback may come without running dry
};

struct heard_times {
    std::vector<std::int64_t> truth;     // when each buffer's last byte is heard
    std::vector<std::int64_t> done;      // when the clock reported it heard
    std::int64_t position_wrong_at = -1; // first poll where the clock's position was not the
                                         // device's
    std::array<char, 100> tags;          // a buffer's tag is the address of its element
};

// Plays 4 s on the scripted device, starting at 1 s of virtual time.
void play(const device_script& d, heard_times& out) {
    wave_clock c;
    wave_clock_start(c, rate, d.latency_us, d.late_allowed_us);
    const std::int64_t dry_after = std::max(d.latency_us, d.late_allowed_us);
    const std::int64_t start = 1000 * ms, end = 5000 * ms;
    std::int64_t line = start; // when the device would ask for byte 0, on time
    std::uint64_t handed = 0, played = 0;
    int k = 0;
    std::int64_t next_call = start + d.late_us[0];
    for (std::int64_t now = start; now <= end; now += ms) {
        // Every callback up to now, then the poll.
        while (next_call <= now && (d.stop_after == 0 || k < d.stop_after)) {
            if (next_call > line + bytes_us(handed) + dry_after)
                line = next_call - bytes_us(handed);
            const std::uint64_t first = wave_clock_callback(c, next_call, chunk);
            EXPECT_EQ(first, handed);
            handed += chunk;
            // The buffers whose last byte is in this callback.
            for (std::uint64_t e = (first / buffer_bytes + 1) * buffer_bytes; e <= handed;
                 e += buffer_bytes) {
                ASSERT_LT(out.done.size(), out.tags.size());
                EXPECT_TRUE(wave_clock_track(c, &out.tags[out.done.size()], e));
                // Never heard before it was handed.
                out.truth.push_back(std::max(line + bytes_us(e) + d.latency_us, next_call));
                out.done.push_back(-1);
            }
            ++k;
            next_call =
                line + bytes_us(handed) + d.late_us[static_cast<std::size_t>(k) % d.late_us.size()];
        }
        // What the device has played: it never plays what it was not handed, nor backwards.
        const std::int64_t due = (now - line - d.latency_us) * rate / 1000000;
        played = std::max(
            played, std::min(handed, static_cast<std::uint64_t>(std::max<std::int64_t>(due, 0))));
        if (wave_clock_heard(c, now) != played && out.position_wrong_at < 0)
            out.position_wrong_at = now;
        while (void* tag = wave_clock_next_heard(c, now)) {
            const auto i = static_cast<std::size_t>(static_cast<char*>(tag) - out.tags.data());
            EXPECT_EQ(out.done[i], -1) << "buffer " << i << " reported twice";
            out.done[i] = now;
        }
    }
}

// A steady device, and one whose callbacks come late by up to 19 ms in the pattern measured on
// PulseAudio (never later than its latency): each buffer is done when its last sample is heard,
// at exact 80 ms steps.
TEST(WaveClock, DoneWhenHeardAtEightyMillisecondSteps) {
    const device_script scripts[] = {
        {"steady, 48 ms", 48 * ms, {0}, 0},
        {"steady, 192 ms", 192 * ms, {0}, 0},
        {"no latency", 0, {0}, 0},
        {"late callbacks", 48 * ms, {0, 11 * ms, 19 * ms, 4 * ms, 10 * ms, 7 * ms, 16 * ms}, 0},
    };
    for (const device_script& d : scripts) {
        heard_times h;
        play(d, h);
        ASSERT_GT(h.done.size(), 40u) << d.name;
        EXPECT_EQ(h.position_wrong_at, -1) << d.name;
        std::size_t reported = 0;
        for (std::size_t i = 0; i < h.done.size(); ++i) {
            if (h.truth[i] > 4900 * ms) break; // the last ones are not heard yet
            EXPECT_EQ(h.done[i], h.truth[i]) << d.name << ", buffer " << i;
            if (i > 0) {
                EXPECT_EQ(h.done[i] - h.done[i - 1], 80 * ms) << d.name << ", buffer " << i;
            }
            ++reported;
        }
        EXPECT_GT(reported, 40u) << d.name;
    }
}

// Callbacks on a sound server's own cycles (PipeWire's graph at 48000 Hz: every other one 21 ms
// behind the line, later than the 14 ms latency, the sound unbroken): the line holds, and each
// buffer is done when heard, none of them 21 ms late.
TEST(WaveClock, CallbacksOnTheServersCycles) {
    const device_script d = {"graph cycles", 14 * ms, {0, 21 * ms}, 0, 48 * ms};
    heard_times h;
    play(d, h);
    EXPECT_EQ(h.position_wrong_at, -1);
    std::size_t reported = 0;
    for (std::size_t i = 0; i < h.done.size(); ++i) {
        if (h.truth[i] > 4900 * ms) break;
        EXPECT_EQ(h.done[i], h.truth[i]) << "buffer " << i;
        if (i > 0) {
            EXPECT_NEAR(h.done[i] - h.done[i - 1], 80 * ms, 8 * ms) << "buffer " << i;
        }
        ++reported;
    }
    EXPECT_GT(reported, 40u);
}

// A callback later than the latency: the device ran dry and plays on from that callback. No
// buffer is reported before it is heard, and from the late callback on the clock is exact again.
// A device that stops asking still plays out what it holds.
TEST(WaveClock, RunDryAndStopped) {
    std::vector<std::int64_t> once_late(40, 0);
    once_late[20] = 150 * ms;
    const device_script scripts[] = {
        {"ran dry", 48 * ms, once_late, 0},
        {"stopped", 48 * ms, {0}, 30},
    };
    for (const device_script& d : scripts) {
        heard_times h;
        play(d, h);
        EXPECT_EQ(h.position_wrong_at, -1) << d.name;
        for (std::size_t i = 0; i < h.done.size(); ++i) {
            if (h.truth[i] > 4900 * ms) break;
            EXPECT_EQ(h.done[i], h.truth[i]) << d.name << ", buffer " << i;
        }
    }
}

// A pause on a device of 192 ms latency (SDL's alsa driver): ten callbacks on time, then none
// for two callback times while paused (SDL plays silence meanwhile), then on time again on the
// device's new line. Without the resume the callbacks after it would come less late than the
// latency and keep the old line: the clock would say the new bytes were heard 128 ms before they
// were. With it, each position is the device's, never ahead.
TEST(WaveClock, ResumeStartsANewLine) {
    const std::int64_t latency = 192 * ms, period = bytes_us(chunk);
    wave_clock c;
    wave_clock_start(c, rate, latency);
    std::int64_t t = 1000 * ms;
    for (int k = 0; k < 10; ++k, t += period)
        wave_clock_callback(c, t, chunk);
    const std::uint64_t before = 10 * chunk;
    // Paused for two callback times; the old bytes are heard meanwhile.
    t += 2 * period;
    wave_clock_resume(c);
    const std::uint64_t at_resume = wave_clock_heard(c, t);
    EXPECT_LE(at_resume, before);
    EXPECT_EQ(wave_clock_heard(c, t + 5 * ms), at_resume); // stands until the next callback
    const std::int64_t line = t - bytes_us(before);        // the device asks for byte `before` at t
    for (int k = 0; k < 10; ++k, t += period)
        wave_clock_callback(c, t, chunk);
    for (std::int64_t now = line + bytes_us(before) + latency; now < t; now += 7 * ms) {
        const auto device = static_cast<std::uint64_t>((now - line - latency) * rate / 1000000);
        EXPECT_EQ(wave_clock_heard(c, now), std::max(device, at_resume)) << now;
    }
}

} // namespace
