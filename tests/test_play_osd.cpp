// The on-screen display: its text (m:ss, "live", the volume line), its timing against a 32-bit
// clock that wraps, and the play loop's display at each paint in virtual time after a key, while
// paused and on a pipe.
#include "format/frame_pack.h"
#include "format/stream.h"
#include "player/play.h"
#include "player/play_osd.h"
#include "screen/screen_keys.h"
#include "screen/screen_test.h"
#include "support/random_planes.h"
#include "support/test_pipe.h"
#include "tests/play_fixture.h"
#include "wave/wave.h"
#include "wave/wave_test.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

TEST(PlayOsdText, ClockIsMinutesAndWholeSeconds) {
    const struct {
        long frames;
        const char* want;
    } cases[] = {
        {0, "0:00"},
        {12, "0:00"}, // 960 ms: the seconds are cut, not rounded
        {13, "0:01"},
        {749, "0:59"}, // 59.92 s
        {750, "1:00"},
        {7499, "9:59"}, // the seconds keep two digits
        {7500, "10:00"},
        {45000, "60:00"},     // minutes as many as they are, no hours
        {4500000, "6000:00"}, // 100 hours: 360 million ms, past a 32-bit product of frames and ms
        {40000000, "53333:20"},
    };
    for (const auto& c : cases) {
        char out[24];
        play_osd_clock(out, sizeof out, c.frames);
        EXPECT_STREQ(out, c.want) << c.frames;
    }
}

TEST(PlayOsdText, VolumeLine) {
    const struct {
        int percent;
        bool muted;
        const char* want;
    } cases[] = {{100, false, "Volume 100%"}, {0, false, "Volume 0%"}, {70, true, "Muted"}};
    for (const auto& c : cases) {
        char out[screen_overlay_text_size];
        play_osd_volume_line(out, sizeof out, c.percent, c.muted);
        EXPECT_STREQ(out, c.want);
    }
}

// Position and length, with the bar; "live" and no bar on input that cannot seek; an empty file
// gives a bar at the start, not a division by zero.
TEST(PlayOsdText, ComposesTimeAndBar) {
    const struct {
        long position, length;
        const char* time;
        int bar;
    } cases[] = {
        {0, 250, "0:00 / 0:20", 0},     {125, 250, "0:10 / 0:20", 500},
        {249, 250, "0:19 / 0:20", 996}, {1000, 7500, "1:20 / 10:00", 133},
        {0, 0, "0:00 / 0:00", 0},       {0, -1, "live", screen_overlay_no_bar},
    };
    play_osd osd{};
    play_osd_touch(osd, 0, nullptr);
    for (const auto& c : cases) {
        screen_overlay out{};
        ASSERT_TRUE(play_osd_compose(osd, 0, false, c.position, c.length, out));
        EXPECT_STREQ(out.time, c.time);
        EXPECT_EQ(out.bar, c.bar) << c.time;
        EXPECT_STREQ(out.line, "");
        EXPECT_FALSE(out.paused);
    }
}

// Shown for play_osd_show_ms after a control with its line; paused, shown for as long as it
// lasts, its line gone with the time; nothing before the first control; the same across the
// clock's wrap.
TEST(PlayOsdTiming, ShowsAfterAControlAndWhilePaused) {
    for (const std::uint32_t at : {1000u, 0xFFFFFF00u}) {
        play_osd osd{};
        screen_overlay out{};
        EXPECT_FALSE(play_osd_shown(osd, at, false));
        EXPECT_FALSE(play_osd_compose(osd, at, false, 0, 10, out));
        play_osd_touch(osd, at, "Volume 50%");
        const struct {
            std::uint32_t after_ms;
            bool paused;
            bool shown;
            const char* line;
        } cases[] = {
            {0, false, true, "Volume 50%"},
            {play_osd_show_ms - 1, false, true, "Volume 50%"},
            {play_osd_show_ms, false, false, nullptr},
            {play_osd_show_ms - 1, true, true, "Volume 50%"},
            {play_osd_show_ms, true, true, ""},
            {3600000, true, true, ""},
        };
        for (const auto& c : cases) {
            const std::uint32_t now = at + c.after_ms;
            EXPECT_EQ(play_osd_shown(osd, now, c.paused), c.shown) << at << " + " << c.after_ms;
            out = {};
            ASSERT_EQ(play_osd_compose(osd, now, c.paused, 0, 10, out), c.shown);
            if (!c.shown) continue;
            EXPECT_STREQ(out.line, c.line) << at << " + " << c.after_ms;
            EXPECT_EQ(out.paused, c.paused);
        }
    }
}

// The play loop's display, as each paint shows it.
struct Shown {
    std::uint32_t at_ms;
    bool shown;
    bool paused;
    std::string time;
    std::string line;
};

class PlayOsd : public PlayFixture {
  protected:
    // Plays input with keys pressed at their times (each pressed and released in the first
    // update at or after it) until the last key, which should end playback.
    std::vector<Shown> play(std::FILE* input,
                            const std::vector<std::pair<std::uint32_t, int>>& keys,
                            const std::function<void(int)>& each_update = nullptr) {
        std::size_t next = 0;
        screen_test().on_update = [&](int n) {
            if (each_update) each_update(n);
            while (next < keys.size() && keys[next].first <= wave_test().clock_ms) {
                screen_keys_down(keys[next++].second, false);
                screen_keys_up();
            }
        };
        std::uint8_t* audio = wave_open();
        EXPECT_NE(audio, nullptr);
        play_stream(input, audio, false);
        EXPECT_EQ(screen_overlay_current(), nullptr) << "the display outlives the loop";
        std::vector<Shown> r;
        for (const screen_test_paint& p : screen_test().paints)
            r.push_back(
                {p.clock_ms, p.overlay_shown, p.overlay.paused, p.overlay.time, p.overlay.line});
        return r;
    }

    static std::vector<stream_frame> frames(int count) {
        std::vector<stream_frame> out(static_cast<std::size_t>(count));
        stream_planes p;
        for (int i = 0; i < count; ++i) {
            random_planes(77 + static_cast<unsigned>(i), p);
            frame_pack(p, out[static_cast<std::size_t>(i)]);
        }
        return out;
    }

    static std::FILE* file_of(const std::vector<stream_frame>& frames) {
        std::FILE* f = std::tmpfile();
        for (const stream_frame& fr : frames)
            std::fwrite(fr.data(), 1, fr.size(), f);
        std::rewind(f);
        return f;
    }
};

// The paints in [from_ms, to_ms).
std::vector<Shown> between(const std::vector<Shown>& r, std::uint32_t from_ms,
                           std::uint32_t to_ms) {
    std::vector<Shown> out;
    for (const Shown& s : r)
        if (s.at_ms >= from_ms && s.at_ms < to_ms) out.push_back(s);
    return out;
}

// O at 800 ms shows the position from the next paint for about 1.5 s, then nothing; a volume key
// adds its line; nothing before the first key.
TEST_F(PlayOsd, ShowsAfterAKeyAndGoes) {
    const std::vector<Shown> r = play(file_of(frames(300)), {{800, 'O'}, {4000, '9'}, {7000, 'Q'}});
    for (const Shown& s : between(r, 0, 800))
        EXPECT_FALSE(s.shown) << s.at_ms;
    const std::vector<Shown> shown = between(r, 801, 800 + play_osd_show_ms);
    ASSERT_GE(shown.size(), 15u);
    for (const Shown& s : shown) {
        EXPECT_TRUE(s.shown) << s.at_ms;
        EXPECT_FALSE(s.paused);
        EXPECT_EQ(s.line, "");
    }
    // Frame 12 is on screen at 800 ms (0:00 of a 300-frame stream, 24 s); by 2 s frame 27.
    EXPECT_EQ(shown.front().time, "0:00 / 0:24");
    EXPECT_EQ(shown.back().time, "0:02 / 0:24");
    // Gone within a frame of the 1.5 s, until the volume key.
    for (const Shown& s : between(r, 800 + play_osd_show_ms + stream_frame_ms, 4000))
        EXPECT_FALSE(s.shown) << s.at_ms;
    const std::vector<Shown> volume = between(r, 4001, 4000 + play_osd_show_ms);
    ASSERT_FALSE(volume.empty());
    for (const Shown& s : volume)
        EXPECT_EQ(s.line, "Volume 90%") << s.at_ms;
    for (const Shown& s : between(r, 4000 + play_osd_show_ms + stream_frame_ms, 7000))
        EXPECT_FALSE(s.shown) << s.at_ms;
}

// Paused for 4 s: shown with the pause mark at every paint of the pause, the time held; after
// the resume shown without the mark for about 1.5 s, then gone. M's line goes after 1.5 s while
// the pause keeps the display.
TEST_F(PlayOsd, KeptWhilePaused) {
    const std::vector<Shown> r =
        play(file_of(frames(300)),
             {{800, screen_vk_space}, {1000, 'M'}, {4800, screen_vk_space}, {8000, 'Q'}});
    const std::vector<Shown> paused = between(r, 801, 4800);
    ASSERT_GE(paused.size(), 100u); // a look every 20 ms
    for (const Shown& s : paused) {
        EXPECT_TRUE(s.shown && s.paused) << s.at_ms;
        EXPECT_EQ(s.time, paused.front().time) << s.at_ms;
        if (s.at_ms > 1000 && s.at_ms < 1000 + play_osd_show_ms) {
            EXPECT_EQ(s.line, "Muted") << s.at_ms;
        } else if (s.at_ms < 1000 || s.at_ms >= 1000 + play_osd_show_ms + stream_frame_ms) {
            EXPECT_EQ(s.line, "") << s.at_ms;
        }
    }
    const std::vector<Shown> resumed = between(r, 4801, 4800 + play_osd_show_ms);
    ASSERT_GE(resumed.size(), 15u);
    for (const Shown& s : resumed)
        EXPECT_TRUE(s.shown && !s.paused) << s.at_ms;
    for (const Shown& s : between(r, 4800 + play_osd_show_ms + stream_frame_ms, 8000))
        EXPECT_FALSE(s.shown) << s.at_ms;
}

#ifndef _WIN32
// On a pipe: "live", and an arrow says that the input cannot seek.
TEST_F(PlayOsd, PipeSaysItCannotSeek) {
    const std::vector<stream_frame> s = frames(60);
    test_pipe pipe = test_pipe_open();
    ASSERT_NE(pipe.read, nullptr);
    std::size_t written = 0;
    const auto feed = [&](int) {
        while (written < s.size() && written < wave_test().played.size() + 6 &&
               test_pipe_write(pipe, s[written].data(), stream_frame_bytes))
            ++written;
    };
    feed(0);
    const std::vector<Shown> r = play(pipe.read, {{800, screen_vk_right}, {3000, 'Q'}}, feed);
    const std::vector<Shown> shown = between(r, 801, 800 + play_osd_show_ms);
    ASSERT_GE(shown.size(), 15u);
    for (const Shown& x : shown) {
        EXPECT_TRUE(x.shown) << x.at_ms;
        EXPECT_EQ(x.time, "live");
        EXPECT_EQ(x.line, play_osd_cannot_seek);
    }
    test_pipe_close_writer(pipe);
}
#endif

} // namespace
