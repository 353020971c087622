// The play loop's keys on the test platform, in virtual time: pause, seek, step and quit on a
// file and on a pipe, with the pictures painted, the sound queued, the device's pauses, resumes
// and resets, and the timing of every picture against its own sound after each of them.
#include "format/frame_pack.h"
#include "format/render.h"
#include "format/stream.h"
#include "player/display.h"
#include "player/play.h"
#include "screen/screen_keys.h"
#include "screen/screen_test.h"
#include "support/random_planes.h"
#include "support/test_pipe.h"
#include "tests/play_fixture.h"
#include "wave/wave.h"
#include "wave/wave_test.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int silent = -1;  // a buffer of silence
constexpr int unknown = -2; // a picture or a sound of no frame of the stream
constexpr std::uint32_t lead_ms = stream_picture_lead_frames * stream_frame_ms;

// A stream of distinct frames, with each frame's picture and sound known by its index.
struct Stream {
    std::vector<stream_frame> frames;
    std::map<std::uint64_t, int> picture;           // picture hash -> frame
    std::map<std::vector<std::uint8_t>, int> sound; // samples -> frame
};

const Stream& stream_of_frames(int count) {
    static std::map<int, Stream> made;
    Stream& s = made[count];
    if (!s.frames.empty()) return s;
    static stream_planes p;
    for (int i = 0; i < count; ++i) {
        random_planes(1000 + static_cast<unsigned>(i), p);
        stream_frame f;
        frame_pack(p, f);
        s.frames.push_back(f);
        stream_decode(f, p);
        render_frame(p.bitmap.data(), p.colour.data());
        s.picture[screen_test_hash(framebuffer.data(), framebuffer.size())] = i;
        s.sound[{p.audio.begin(), p.audio.end()}] = i;
    }
    return s;
}

std::FILE* file_of(const Stream& s) {
    std::FILE* f = std::tmpfile();
    for (const stream_frame& fr : s.frames)
        std::fwrite(fr.data(), 1, fr.size(), f);
    std::rewind(f);
    return f;
}

// One key of the script: pressed and released in the first update at or after at_ms of the
// virtual clock; repeat marks an auto-repeat. The wheel's codes turn it by a notch,
// screen_vk_full_screen comes as the layers send Alt+Enter and a double-click.
struct Key {
    std::uint32_t at_ms;
    int vk;
    bool repeat;
};

struct Paint {
    int frame; // the picture's frame, or unknown
    std::uint32_t at_ms;
};

struct Sound {
    int frame; // the buffer's frame, silent or unknown
    std::uint32_t started_ms;
    bool cut;
};

struct Seen {
    std::vector<Paint> paints;
    std::vector<Sound> sounds;
    std::vector<wave_test_event> events;
};

class PlayKeys : public PlayFixture {
  protected:
    // Plays with the script until it ends playback (its last key should); what was seen.
    Seen play(const Stream& s, std::FILE* input, std::vector<Key> keys,
              const std::function<void(int)>& each_update = nullptr) {
        framebuffer.fill(0);
        std::size_t next = 0;
        screen_test().on_update = [&](int n) {
            if (each_update) each_update(n);
            while (next < keys.size() && keys[next].at_ms <= wave_test().clock_ms) {
                const Key& k = keys[next++];
                if (k.vk == screen_vk_wheel_up || k.vk == screen_vk_wheel_down) {
                    screen_keys_wheel(k.vk == screen_vk_wheel_up ? 1 : -1);
                    continue;
                }
                if (k.vk == screen_vk_full_screen) { // Alt+Enter or a double-click
                    screen_keys_full_screen();
                    continue;
                }
                screen_keys_down(k.vk, k.repeat);
                screen_keys_up();
            }
        };
        std::uint8_t* audio = wave_open();
        EXPECT_NE(audio, nullptr);
        play_stream(input, audio, false);
        Seen r;
        for (const screen_test_paint& p : screen_test().paints) {
            const auto it = s.picture.find(p.hash);
            r.paints.push_back({it == s.picture.end() ? unknown : it->second, p.clock_ms});
        }
        const std::vector<std::uint8_t> silence(stream_audio_bytes, stream_silence);
        for (const wave_test_buffer& b : wave_test().played) {
            const auto it = s.sound.find(b.bytes);
            const int frame = b.bytes == silence    ? silent
                              : it == s.sound.end() ? unknown
                                                    : it->second;
            r.sounds.push_back({frame, b.started_ms, b.cut});
        }
        r.events = wave_test().events;
        return r;
    }
};

// The frames of the paints from `from_ms` on, a run of one picture painted again and again
// (while paused) counted once.
std::vector<int> pictures_from(const Seen& r, std::uint32_t from_ms) {
    std::vector<int> seen;
    for (const Paint& p : r.paints)
        if (p.at_ms >= from_ms && (seen.empty() || seen.back() != p.frame)) seen.push_back(p.frame);
    return seen;
}

// Every picture painted while playing in [from_ms, to_ms), but the first, comes at least 60 ms
// after the paint before it; each one's own sound starts lead_ms after the paint, unheard sounds
// (after to_ms, or cut by a reset) aside. Returns how many pictures were checked with their sound.
int check_timing(const Seen& r, std::uint32_t from_ms, std::uint32_t to_ms, const char* what) {
    int checked = 0;
    bool first = true;
    for (std::size_t i = 0; i < r.paints.size(); ++i) {
        const Paint& p = r.paints[i];
        if (p.at_ms < from_ms || p.at_ms >= to_ms) continue;
        if (!first) {
            EXPECT_GE(p.at_ms - r.paints[i - 1].at_ms, 60u) << what << ", paint " << i;
        }
        first = false;
        // The first uncut buffer of this frame that starts at or after the paint.
        for (const Sound& s : r.sounds) {
            if (s.frame != p.frame || s.cut || s.started_ms == wave_test_never ||
                s.started_ms < p.at_ms)
                continue;
            if (s.started_ms >= to_ms) break;
            EXPECT_EQ(s.started_ms - p.at_ms, lead_ms)
                << what << ": picture of frame " << p.frame << " painted at " << p.at_ms;
            ++checked;
            break;
        }
    }
    return checked;
}

std::vector<wave_test_call> calls_of(const Seen& r) {
    std::vector<wave_test_call> calls;
    for (const wave_test_event& e : r.events)
        calls.push_back(e.call);
    return calls;
}

// The paint at or after `at_ms`.
const Paint& paint_at(const Seen& r, std::uint32_t at_ms) {
    for (const Paint& p : r.paints)
        if (p.at_ms >= at_ms) return p;
    return r.paints.back();
}

constexpr wave_test_call pause = wave_test_call_pause, resume = wave_test_call_resume,
                         reset = wave_test_call_reset;

// Playing, a tap of Right at 800 ms: the pictures jump by 63 frames from the one on screen, and
// go on from there; the ring is flushed once. Without a key the pictures would go on 13, 14, ...
TEST_F(PlayKeys, SeekWhilePlayingKeepsEachPictureWithItsSound) {
    const Stream& s = stream_of_frames(100);
    const Seen r = play(s, file_of(s), {{800, screen_vk_right, false}, {2400, 'Q', false}});
    // The ring's first four writes return at once, so frames 0 to 2 are painted at 0 ms with
    // the blank start; from frame 3 on, frame k is painted at 80 * (k - 2): 12 at 800 ms.
    EXPECT_EQ(paint_at(r, 800).frame, 12);
    const std::vector<int> after = pictures_from(r, 801);
    ASSERT_GE(after.size(), 3u);
    EXPECT_EQ(after[0], 75);
    EXPECT_EQ(after[1], 76);
    EXPECT_EQ(calls_of(r), std::vector<wave_test_call>{reset});
    EXPECT_GE(check_timing(r, 80, 2400, "seek"), 15);
    // Between the seek and frame 75's sound: three buffers of silence, nothing of frame 13.
    std::vector<int> sounds;
    for (const Sound& x : r.sounds)
        if (!x.cut && x.started_ms != wave_test_never && x.started_ms >= 800 && x.started_ms < 1100)
            sounds.push_back(x.frame);
    EXPECT_EQ(sounds, (std::vector<int>{silent, silent, silent, 75}));
}

// The seeks of every arrow, across the end (forward wraps) and the start (back stops at 0), each
// from the picture on screen.
TEST_F(PlayKeys, SeekTargetsAcrossTheEndAndTheStart) {
    struct Case {
        const char* name;
        int vk;
        int frames;
        int want; // the first new picture after the seek at 800 ms (frame 12 on screen)
    } cases[] = {
        {"Right: 63 frames on", screen_vk_right, 100, 75},
        {"Right past the end goes on from the start", screen_vk_right, 60, 15},
        {"Left stops at the start", screen_vk_left, 100, 0},
        {"Up: 750 frames, modulo the stream", screen_vk_up, 100, 62},
        {"Down stops at the start", screen_vk_down, 100, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        const Stream& s = stream_of_frames(c.frames);
        const Seen r = play(s, file_of(s), {{800, c.vk, false}, {1600, 'Q', false}});
        const std::vector<int> after = pictures_from(r, 801);
        ASSERT_GE(after.size(), 2u) << c.name;
        EXPECT_EQ(after[0], c.want) << c.name;
        EXPECT_EQ(after[1], (c.want + 1) % c.frames) << c.name;
        EXPECT_GE(check_timing(r, 80, 1600, c.name), 5) << c.name;
        TearDown();
    }
}

// Two taps in one frame add up; a held arrow's repeats seek once a frame time at most.
TEST_F(PlayKeys, TapsAddUpAndRepeatsSeekOnceAFrame) {
    const Stream& s = stream_of_frames(300);
    // Two taps of Right in one pump: 12 + 126.
    Seen r =
        play(s, file_of(s),
             {{800, screen_vk_right, false}, {800, screen_vk_right, false}, {1600, 'Q', false}});
    EXPECT_EQ(pictures_from(r, 801).front(), 138);
    TearDown();
    SetUp();
    // Held from 800 ms: a press, then repeats every 20 ms (four a frame) until 1200 ms.
    std::vector<Key> keys = {{800, screen_vk_right, false}};
    for (std::uint32_t t = 820; t < 1200; t += 20)
        keys.push_back({t, screen_vk_right, true});
    keys.push_back({2000, 'Q', false});
    r = play(s, file_of(s), keys);
    // Each seek restarts the ring: one seek a frame time at most, the pictures 80 ms apart.
    int resets = 0;
    for (const wave_test_event& e : r.events)
        resets += e.call == reset;
    EXPECT_EQ(resets, 6);
    EXPECT_GE(check_timing(r, 80, 2000, "held arrow"), 5);
    // Seeks at 800 ms (the press) and at 880, 960, 1040, 1120 and 1200 ms (the repeats that
    // came in each frame), 63 frames each, modulo 300; then on from the last.
    const std::vector<int> after = pictures_from(r, 801);
    ASSERT_GE(after.size(), 8u);
    EXPECT_EQ(std::vector<int>(after.begin(), after.begin() + 8),
              (std::vector<int>{75, 138, 201, 264, 27, 90, 91, 92}));
}

// Pause holds the picture and the device, queued sound and all, while the loop looks at the
// window every 20 ms; after the resume the sound queued before the pause plays, then the frames
// after it, each picture with its own sound as before.
TEST_F(PlayKeys, PauseHoldsPictureAndSound) {
    const Stream& s = stream_of_frames(100);
    const Seen r = play(s, file_of(s), {{800, ' ', false}, {3000, 'P', false}, {4000, 'Q', false}});
    EXPECT_EQ(calls_of(r), (std::vector<wave_test_call>{pause, resume}));
    ASSERT_EQ(r.events.size(), 2u);
    const std::uint32_t paused_at = r.events[0].clock_ms, resumed_at = r.events[1].clock_ms;
    EXPECT_EQ(paused_at, 800u);
    EXPECT_EQ(resumed_at, 3000u);
    // While paused: frame 12 held, painted every 20 ms; nothing queued.
    int looks = 0;
    for (const Paint& p : r.paints) {
        if (p.at_ms <= paused_at || p.at_ms >= resumed_at) continue;
        EXPECT_EQ(p.frame, 12) << p.at_ms;
        ++looks;
    }
    EXPECT_GE(looks, 100);
    for (const wave_test_buffer& b : wave_test().played)
        EXPECT_TRUE(b.queued_ms <= paused_at || b.queued_ms >= resumed_at) << b.queued_ms;
    // No sound starts during the pause; the frames go on after it without a gap or a repeat.
    for (const Sound& x : r.sounds) {
        EXPECT_TRUE(x.started_ms <= paused_at || x.started_ms >= resumed_at) << x.started_ms;
        EXPECT_FALSE(x.cut);
    }
    std::vector<int> heard;
    for (const Sound& x : r.sounds)
        if (x.started_ms != wave_test_never) heard.push_back(x.frame);
    for (std::size_t i = 1; i < heard.size(); ++i)
        EXPECT_EQ(heard[i], heard[i - 1] + 1) << i;
    // Frame 13 comes when the buffer that was playing at the pause has played its rest.
    EXPECT_EQ(paint_at(r, resumed_at + 1).at_ms, resumed_at + 80);
    EXPECT_EQ(pictures_from(r, paused_at),
              (std::vector<int>{12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}));
    EXPECT_GE(check_timing(r, resumed_at + 1, 4000, "after the resume"), 8);
}

// Stepping pauses first, shows the next and the previous pictures without sound, stops at frame 0
// going back, wraps going forward; seeking while paused shows the target at once. After the
// resume the ring starts again from the picture on screen, each picture with its own sound.
TEST_F(PlayKeys, StepAndSeekWhilePaused) {
    const Stream& s = stream_of_frames(20);
    const Seen r = play(s, file_of(s),
                        {{800, screen_vk_period, false}, // pauses: 12 on screen, steps to 13
                         {1000, screen_vk_comma, false},
                         {1100, screen_vk_comma, false},
                         {1200, screen_vk_left, false},  // 11 back 63: stops at 0
                         {1300, screen_vk_comma, false}, // stays at 0
                         {1400, screen_vk_up, false},    // 750 on: 750 % 20 = 10
                         {1500, screen_vk_right, true},  // a repeat: seeks too (63 on: 13)
                         {1600, screen_vk_period, true}, // a repeat of a step: ignored
                         {1700, screen_vk_right, false}, // 13 + 63 = 76 % 20 = 16
                         {1800, screen_vk_period, false},
                         {1900, screen_vk_period, false},
                         {2000, screen_vk_period, false},
                         {2100, screen_vk_period, false}, // 19 wraps to 0
                         {2500, screen_vk_space, false},
                         {3500, 'Q', false}});
    const std::vector<int> seen = pictures_from(r, 800);
    const std::vector<int> want = {12, 13, 12, 11, 0, 10, 13, 16, 17, 18, 19, 0, 1, 2, 3, 4};
    ASSERT_GE(seen.size(), want.size());
    EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + want.size()), want);
    ASSERT_EQ(calls_of(r), (std::vector<wave_test_call>{pause, reset, resume}));
    const std::uint32_t resumed_at = r.events[2].clock_ms;
    // Nothing was queued while paused but the silence that primes the ring at the resume.
    for (const wave_test_buffer& b : wave_test().played)
        if (b.queued_ms > 800 && b.queued_ms < resumed_at) ADD_FAILURE() << b.queued_ms;
    std::vector<int> after;
    for (const Sound& x : r.sounds)
        if (!x.cut && x.started_ms >= resumed_at && after.size() < 5) after.push_back(x.frame);
    EXPECT_EQ(after, (std::vector<int>{silent, silent, silent, 1, 2}));
    EXPECT_GE(check_timing(r, resumed_at + 1, 3500, "after the resume"), 8);
}

// M mutes and unmutes; 9, / and the keypad's / step the volume down by 10 %, 0, * (the keypad's)
// and the wheel up, within 0 to 100 %; a volume key unmutes; repeats do nothing. Each change goes
// to the device as it is made.
TEST_F(PlayKeys, MuteAndVolume) {
    const Stream& s = stream_of_frames(10);
    std::vector<Key> keys = {{400, 'M', false},
                             {480, 'M', false},
                             {560, '0', false},
                             {640, '9', false},
                             {720, '9', true},
                             {800, screen_vk_slash, false},
                             {880, screen_vk_divide, false}};
    // Down to 0 and one more.
    for (std::uint32_t t = 960; t < 960 + 8 * 80; t += 80)
        keys.push_back({t, '9', false});
    keys.push_back({1600, 'M', false});
    keys.push_back({1680, screen_vk_multiply, false}); // unmutes: 10
    keys.push_back({1760, '0', false});
    for (int i = 0; i < 3; ++i)
        keys.push_back({1840, screen_vk_wheel_up, false});
    keys.push_back({1920, screen_vk_wheel_down, false});
    keys.push_back({2000, 'Q', false});
    const Seen r = play(s, file_of(s), keys);
    std::vector<int> levels;
    for (const wave_test_event& e : r.events)
        if (e.call == wave_test_call_volume) levels.push_back(e.volume);
    EXPECT_EQ(levels, (std::vector<int>{0,  100, 100, 90, 80, 70, 60, 50, 40, 30, 20,
                                        10, 0,   0,   0,  10, 20, 30, 40, 50, 40}));
    // The queued samples are the stream's: the level is the device's to apply.
    for (const Sound& x : r.sounds)
        EXPECT_NE(x.frame, unknown);
}

// Escape and Q end playback while paused too.
TEST_F(PlayKeys, QuitWhilePaused) {
    const Stream& s = stream_of_frames(10);
    for (int vk : {int{'Q'}, screen_vk_escape}) {
        SetUp();
        const Seen r = play(s, file_of(s), {{400, ' ', false}, {1000, vk, false}});
        EXPECT_EQ(calls_of(r), std::vector<wave_test_call>{pause}) << vk;
        EXPECT_GE(r.paints.back().at_ms, 1000u) << vk;
        EXPECT_LT(r.paints.back().at_ms, 1020u) << vk;
        TearDown();
    }
}

#ifndef _WIN32
// On a pipe the seek keys change nothing and stepping goes forward only; pause and the
// media Play/Pause key work as on a file.
TEST_F(PlayKeys, PipeSeeksNothingAndStepsForward) {
    const Stream& s = stream_of_frames(40);
    test_pipe pipe = test_pipe_open();
    ASSERT_NE(pipe.read, nullptr);
    // Fed a few frames ahead of what was played, well within what the pipe holds (64 KiB).
    std::size_t written = 0;
    const auto feed = [&](int) {
        while (written < s.frames.size() && written < wave_test().played.size() + 6 &&
               test_pipe_write(pipe, s.frames[written].data(), stream_frame_bytes))
            ++written;
    };
    feed(0);
    const Seen r = play(s, pipe.read,
                        {{800, screen_vk_right, false},
                         {900, screen_vk_down, false},
                         {1000, screen_vk_media_play_pause, false}, // at 1040: 15 on screen
                         {1100, screen_vk_period, false},           // 16: read before the pause
                         {1200, screen_vk_period, false},           // 17: read now
                         {1300, screen_vk_comma, false},            // nothing
                         {1400, screen_vk_left, false},             // nothing
                         {1500, screen_vk_media_play_pause, false},
                         {2300, 'Q', false}},
                        feed);
    // One picture after the other, none skipped, the seeks and the step back doing nothing.
    const std::vector<int> seen = pictures_from(r, 0);
    ASSERT_GE(seen.size(), 25u);
    EXPECT_EQ(seen[0], unknown);
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], static_cast<int>(i) - 1) << i;
    EXPECT_EQ(paint_at(r, 1080).frame, 15);
    EXPECT_EQ(paint_at(r, 1120).frame, 16);
    EXPECT_EQ(paint_at(r, 1220).frame, 17);
    EXPECT_EQ(paint_at(r, 1480).frame, 17);
    EXPECT_EQ(calls_of(r), (std::vector<wave_test_call>{pause, reset, resume}));
    EXPECT_GE(check_timing(r, 1500, 2300, "pipe after the resume"), 5);
    test_pipe_close_writer(pipe);
}
#endif

// F, F11, Alt+Enter and a double-click turn full screen over, playing and paused, a repeat of F
// does nothing; Escape ends playback in full screen. The pictures go on as without it.
TEST_F(PlayKeys, FullScreenToggles) {
    const Stream& s = stream_of_frames(40);
    std::vector<std::pair<std::uint32_t, bool>> changes; // when full screen changed, and to what
    bool was = false;
    const Seen r = play(s, file_of(s),
                        {{400, 'F', false},
                         {480, 'F', true}, // held: nothing
                         {560, screen_vk_f11, false},
                         {640, screen_vk_full_screen, false},
                         {720, ' ', false},
                         {800, 'F', false}, // paused
                         {900, screen_vk_full_screen, false},
                         {1000, ' ', false},
                         {1200, screen_vk_escape, false}},
                        [&](int) {
                            if (screen_test().full_screen == was) return;
                            was = screen_test().full_screen;
                            changes.emplace_back(wave_test().clock_ms, was);
                        });
    EXPECT_EQ(changes, (std::vector<std::pair<std::uint32_t, bool>>{
                           {480, true}, {640, false}, {720, true}, {820, false}, {920, true}}));
    EXPECT_TRUE(screen_test().full_screen); // Escape ended it in full screen
    EXPECT_EQ(calls_of(r), (std::vector<wave_test_call>{pause, resume}));
    EXPECT_GE(check_timing(r, 80, 720, "toggling"), 5);
}

// A file dropped on the window: a stream plays from its first frame in place of the one playing,
// each picture with its own sound from the first; a file that cannot be opened or plainly is not
// a stream is refused with the line that says why, the stream playing on as if nothing came.
TEST_F(PlayKeys, DroppedFile) {
    const Stream& s = stream_of_frames(100);
    const Stream& other = stream_of_frames(30); // frame k of it is frame k of s
    const std::string dir = testing::TempDir();
    const std::string stream_name = dir + "sorvel-dropped.sorvel";
    const std::string png_name = dir + "sorvel-dropped.png";
    {
        std::FILE* f = std::fopen(stream_name.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (int i = 0; i < 30; ++i)
            std::fwrite(other.frames[static_cast<std::size_t>(i)].data(), 1, stream_frame_bytes, f);
        std::fclose(f);
        f = std::fopen(png_name.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        static const std::uint8_t png[] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I'};
        std::fwrite(png, 1, sizeof png, f);
        std::fclose(f);
    }
    const std::string missing = dir + "sorvel-no-such-file.sorvel";
    struct Case {
        const char* name;
        std::string file;
        bool paused; // dropped while paused
        std::string refused;
    } cases[] = {
        {"a stream plays from its first frame", stream_name, false, ""},
        {"paused, it plays too", stream_name, true, ""},
        {"a file that is not there", missing, false, "File open error: " + missing + "\n"},
        {"a folder", dir, false, "File open error: " + dir + "\n"},
        {"a PNG picture", png_name, false,
         png_name + ": this looks like a PNG picture, not a stream; sorvel-encode makes streams "
                    "from pictures and videos\n"},
    };
    for (const Case& c : cases) {
        SetUp();
        bool dropped = false;
        std::vector<Key> keys;
        if (c.paused) keys.push_back({400, ' ', false});
        keys.push_back({2400, 'Q', false});
        const Seen r = play(s, file_of(s), keys, [&](int) {
            if (dropped || wave_test().clock_ms < 800) return;
            screen_test().drop = c.file;
            dropped = true;
        });
        EXPECT_EQ(play_refused(), c.refused) << c.name;
        const std::vector<int> after = pictures_from(r, 801);
        ASSERT_GE(after.size(), 3u) << c.name;
        if (c.refused.empty()) {
            EXPECT_EQ(std::vector<int>(after.begin(), after.begin() + 3),
                      (std::vector<int>{0, 1, 2}))
                << c.name;
            EXPECT_GE(check_timing(r, 801, 2400, c.name), 10) << c.name;
        } else {
            // Frame 12 was on screen: on from it, the ring untouched.
            EXPECT_EQ(std::vector<int>(after.begin(), after.begin() + 3),
                      (std::vector<int>{13, 14, 15}))
                << c.name;
            EXPECT_TRUE(calls_of(r).empty()) << c.name;
        }
        TearDown();
    }
}

} // namespace
