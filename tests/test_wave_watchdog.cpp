// Stalled-device watchdog in virtual time: four 640-byte buffers at 8000 bytes/s queued at once,
// a device that asks for sound every 64 ms as scripted, the watchdog looked at every millisecond
// when it wants a look, as the ring's polls do. Which buffers it completes, and when.
#include "wave/wave_watchdog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::uint32_t rate = 8000;
constexpr std::uint32_t buffer = 640; // 80 ms

struct stall_script {
    const char* name;
    std::uint32_t start;        // virtual time of the writes
    std::uint32_t head_left;    // bytes of the head buffer not played when the stall is seen
    std::uint32_t silent_from;  // the device stops asking (ms after start)
    std::uint32_t back_at;      // and asks again from then on; 0 = never
    std::uint32_t removed_at;   // reported removed; 0 = never
    std::uint32_t fifth_at;     // a fifth buffer written then; 0 = none
    std::vector<int> completed; // ms after start when each buffer completed, -1 = never
};

// Runs one script for 1.5 s; returns when each buffer completed (-1 = never).
std::vector<int> run(const stall_script& s) {
    wave_watchdog w;
    wave_watchdog_start(w, rate, s.start);
    const int buffers = s.fifth_at ? 5 : 4;
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(wave_watchdog_queued(w, buffer, s.start));
    std::vector<int> completed(static_cast<std::size_t>(buffers), -1);
    int next_done = 0;
    for (std::uint32_t t = 0; t <= 1500; ++t) {
        const std::uint32_t now = s.start + t;
        const bool asking = t < s.silent_from || (s.back_at && t >= s.back_at);
        if (t % 64 == 0 && asking) wave_watchdog_asked(w, now);
        if (s.removed_at && t == s.removed_at) wave_watchdog_remove(w);
        if (s.fifth_at && t == s.fifth_at) {
            EXPECT_TRUE(wave_watchdog_queued(w, buffer, now));
        }
        if (!wave_watchdog_look_due(w, now)) continue;
        const std::uint32_t left = next_done == 0 ? s.head_left : buffer;
        for (int n = wave_watchdog_look(w, now, left); n > 0; --n) {
            completed[static_cast<std::size_t>(next_done++)] = static_cast<int>(t);
            wave_watchdog_dequeued(w);
        }
    }
    return completed;
}

// Nothing completes while the device asks; once it has been silent 250 ms with buffers queued, or
// at the first look after it is reported removed, the buffers complete 80 ms apart, the head after
// what it had left to play and never before its own play time from its write; a buffer written
// meanwhile completes 80 ms after the one before. A device that asks again takes over, unless it
// was removed. Times that wrap around the 32-bit clock change nothing.
TEST(WaveWatchdog, CompletesTheBuffersOfAStalledDeviceInRealTime) {
    const stall_script scripts[] = {
        {"healthy", 1000, buffer, 2000, 0, 0, 0, {-1, -1, -1, -1}},
        {"silent from the start", 1000, buffer, 0, 0, 0, 0, {330, 410, 490, 570}},
        {"head half played", 1000, buffer / 2, 0, 0, 0, 0, {290, 370, 450, 530}},
        {"silent after 200 ms", 1000, buffer, 200, 0, 0, 0, {530, 610, 690, 770}},
        {"comes back", 1000, buffer, 0, 350, 0, 0, {330, -1, -1, -1}},
        {"removed, still asked", 1000, buffer, 2000, 0, 100, 0, {180, 260, 340, 420}},
        {"written while stalled", 1000, buffer, 0, 0, 0, 300, {330, 410, 490, 570, 650}},
        {"clock wraps", 0xFFFFFF00u, buffer, 0, 0, 0, 0, {330, 410, 490, 570}},
    };
    for (const stall_script& s : scripts)
        EXPECT_EQ(run(s), s.completed) << s.name;
}

// A buffer written to a stalled device long after the one before completes its play time after
// its write, not at once.
TEST(WaveWatchdog, LateWriteKeepsItsOwnPlayTime) {
    wave_watchdog w;
    wave_watchdog_start(w, rate, 0);
    ASSERT_TRUE(wave_watchdog_queued(w, buffer, 0));
    EXPECT_EQ(wave_watchdog_look(w, 250, buffer), 0); // stalled now: due at 330
    EXPECT_EQ(wave_watchdog_look(w, 330, buffer), 1);
    wave_watchdog_dequeued(w);
    ASSERT_TRUE(wave_watchdog_queued(w, buffer, 1000));
    EXPECT_EQ(wave_watchdog_look(w, 1079, buffer), 0);
    EXPECT_EQ(wave_watchdog_look(w, 1080, buffer), 1);
}

// Looks: every 10 ms at a healthy device, at every call while the watchdog keeps time.
TEST(WaveWatchdog, LooksEveryTenMillisecondsUntilStalled) {
    wave_watchdog w;
    wave_watchdog_start(w, rate, 0);
    ASSERT_TRUE(wave_watchdog_queued(w, buffer, 0));
    EXPECT_FALSE(wave_watchdog_look_due(w, 9));
    EXPECT_TRUE(wave_watchdog_look_due(w, 10));
    EXPECT_EQ(wave_watchdog_look(w, 10, buffer), 0);
    EXPECT_FALSE(wave_watchdog_look_due(w, 11));
    EXPECT_EQ(wave_watchdog_look(w, 260, buffer), 0); // stalled: keeps time from here
    EXPECT_TRUE(wave_watchdog_look_due(w, 261));
}

// The queue it follows holds eight buffers; the ninth is refused.
TEST(WaveWatchdog, RefusesANinthBuffer) {
    wave_watchdog w;
    wave_watchdog_start(w, rate, 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(wave_watchdog_queued(w, buffer, 0)) << i;
    EXPECT_FALSE(wave_watchdog_queued(w, buffer, 0));
    wave_watchdog_dequeued(w);
    EXPECT_TRUE(wave_watchdog_queued(w, buffer, 0));
}

// Dead, for closing: silent 250 ms whether or not buffers wait, or removed.
TEST(WaveWatchdog, DeadWhenSilentOrRemoved) {
    struct dead_case {
        const char* name;
        std::uint32_t asked_at;
        bool removed;
        std::uint32_t now;
        bool dead;
    } cases[] = {
        {"asked 249 ms ago", 1000, false, 1249, false},
        {"asked 250 ms ago", 1000, false, 1250, true},
        {"removed, asked just now", 1000, true, 1000, true},
        {"asked across the wrap", 0xFFFFFFF0u, false, 0xFFFFFFF0u + 100, false},
    };
    for (const dead_case& c : cases) {
        wave_watchdog w;
        wave_watchdog_start(w, rate, c.asked_at);
        if (c.removed) wave_watchdog_remove(w);
        EXPECT_EQ(wave_watchdog_dead(w, c.now), c.dead) << c.name;
    }
}

// A pause is no stall: four buffers queued, the device paused at 100 ms (it asks for nothing
// from then on) and resumed at 2000 ms. Nothing completes during the pause, however long; from the
// resume the device counts as having just asked, so a device that does not ask again is found
// stalled 250 ms after the resume and its buffers complete in real time from there.
TEST(WaveWatchdog, PauseIsNoStall) {
    struct Case {
        const char* name;
        bool asks_after_resume;
        std::vector<int> completed; // when each buffer completed, -1 never
    } cases[] = {
        {"asks again after the resume", true, {-1, -1, -1, -1}},
        {"silent after the resume", false, {2330, 2410, 2490, 2570}},
    };
    for (const Case& c : cases) {
        wave_watchdog w;
        wave_watchdog_start(w, rate, 0);
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(wave_watchdog_queued(w, buffer, 0));
        std::vector<int> completed(4, -1);
        int next_done = 0;
        for (std::uint32_t t = 0; t <= 3000; ++t) {
            if (t == 100) wave_watchdog_pause(w);
            if (t == 2000) wave_watchdog_resume(w, t);
            const bool asking = t < 100 || (c.asks_after_resume && t >= 2000);
            if (t % 64 == 0 && asking) wave_watchdog_asked(w, t);
            if (!wave_watchdog_look_due(w, t)) continue;
            for (int n = wave_watchdog_look(w, t, buffer); n > 0; --n) {
                completed[static_cast<std::size_t>(next_done++)] = static_cast<int>(t);
                wave_watchdog_dequeued(w);
            }
        }
        EXPECT_EQ(completed, c.completed) << c.name;
    }
}

} // namespace
