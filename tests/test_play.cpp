// Play loop on the test platform: order of sound and picture, looping at the end of the stream,
// short last frames, keys, playing on without sound, and a pipe that stalls and ends.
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
#include <random>
#include <vector>
#ifndef _WIN32
#include <fcntl.h>
#endif

namespace {

struct Frame {
    stream_frame bytes;
    std::vector<std::uint8_t> audio;
    std::uint64_t picture; // hash of the framebuffer it renders to
};

std::uint64_t picture_of(const stream_frame& bytes) {
    static stream_planes p;
    stream_decode(bytes, p);
    render_frame(p.bitmap.data(), p.colour.data());
    return screen_test_hash(framebuffer.data(), framebuffer.size());
}

std::vector<std::uint8_t> audio_of(const stream_frame& bytes) {
    static stream_planes p;
    stream_decode(bytes, p);
    return {p.audio.begin(), p.audio.end()};
}

Frame make_frame(unsigned seed) {
    static stream_planes p;
    random_planes(seed, p);
    Frame f;
    frame_pack(p, f.bytes);
    f.audio = audio_of(f.bytes);
    f.picture = picture_of(f.bytes);
    return f;
}

std::FILE* stream_of(const std::vector<Frame>& frames, std::size_t tail_bytes = 0,
                     const stream_frame* tail = nullptr) {
    std::FILE* f = std::tmpfile();
    for (const Frame& fr : frames)
        std::fwrite(fr.bytes.data(), 1, fr.bytes.size(), f);
    if (tail) std::fwrite(tail->data(), 1, tail_bytes, f);
    std::rewind(f);
    return f;
}

const std::uint64_t blank_picture = [] {
    static stream_frame blank;
    stream_blank(blank);
    return picture_of(blank);
}();

// Press and release a key within the pump of update `at`.
void tap_at(int at, int vk) {
    screen_test().on_update = [at, vk](int n) {
        if (n == at) {
            screen_keys_down(vk);
            screen_keys_up();
        }
    };
}

class Play : public PlayFixture {
  protected:
    // Plays until the scripted Escape; returns what the device played.
    const std::vector<wave_test_buffer>& play(std::FILE* stream) {
        framebuffer.fill(0); // as at program start; the fixtures rendered into it
        std::uint8_t* audio = wave_open();
        EXPECT_NE(audio, nullptr);
        play_stream(stream, audio, true);
        return wave_test().played;
    }
    const std::vector<screen_test_paint>& paints() { return screen_test().paints; }
};

TEST_F(Play, PictureFollowsItsSoundByOneIteration) {
    const std::vector<Frame> frames = {make_frame(1), make_frame(2), make_frame(3)};
    tap_at(4, screen_vk_escape);
    const auto& played = play(stream_of(frames));
    ASSERT_EQ(played.size(), 4u); // escape seen in the 4th iteration
    ASSERT_EQ(paints().size(), 5u);
    // The empty framebuffer is painted twice before the first picture.
    EXPECT_EQ(
        paints()[0].hash,
        screen_test_hash(std::vector<std::uint8_t>(framebuffer_bytes).data(), framebuffer_bytes));
    EXPECT_EQ(paints()[1].hash, paints()[0].hash);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(played[i].bytes, frames[i].audio) << i;
        EXPECT_EQ(paints()[i + 2].hash, frames[i].picture) << i;
    }
}

TEST_F(Play, StreamLoopsWithItsLastFrameTwice) {
    struct Case {
        std::size_t frames;
    } cases[] = {{1}, {3}};
    for (const Case& c : cases) {
        SetUp();
        std::vector<Frame> frames;
        for (std::size_t i = 0; i < c.frames; ++i)
            frames.push_back(make_frame(10 + i));
        // Each pass is the frames and the last one again; play two passes and a bit.
        std::vector<const Frame*> want;
        for (int pass = 0; pass < 2; ++pass) {
            for (const Frame& f : frames)
                want.push_back(&f);
            want.push_back(&frames.back());
        }
        want.push_back(&frames[0]);
        tap_at(static_cast<int>(want.size()), screen_vk_escape);
        const auto& played = play(stream_of(frames));
        ASSERT_EQ(played.size(), want.size()) << c.frames;
        ASSERT_EQ(paints().size(), want.size() + 1) << c.frames;
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_EQ(played[i].bytes, want[i]->audio) << c.frames << " frames, buffer " << i;
        // The last frame played is rendered but not yet painted when Escape ends the loop.
        for (std::size_t i = 0; i + 1 < want.size(); ++i)
            EXPECT_EQ(paints()[i + 2].hash, want[i]->picture) << c.frames << " frames, paint " << i;
        TearDown();
    }
}

TEST_F(Play, ShortLastFrameMixesWithTheFrameBefore) {
    const std::vector<Frame> frames = {make_frame(20), make_frame(21)};
    const Frame tail = make_frame(22);
    const std::size_t tail_bytes = 1000;
    stream_frame mixed = frames[1].bytes;
    std::copy(tail.bytes.begin(), tail.bytes.begin() + tail_bytes, mixed.begin());
    tap_at(5, screen_vk_escape);
    const auto& played = play(stream_of(frames, tail_bytes, &tail.bytes));
    ASSERT_EQ(played.size(), 5u);
    EXPECT_EQ(played[0].bytes, frames[0].audio);
    EXPECT_EQ(played[1].bytes, frames[1].audio);
    EXPECT_EQ(played[2].bytes, audio_of(mixed));
    EXPECT_EQ(paints()[4].hash, picture_of(mixed));
    // No repeated frame after a short read: the next pass starts at once.
    EXPECT_EQ(played[3].bytes, frames[0].audio);
}

TEST_F(Play, EmptyStreamPlaysSilenceAndABlankPicture) {
    tap_at(3, screen_vk_escape);
    const auto& played = play(stream_of({}));
    ASSERT_EQ(played.size(), 3u);
    for (const auto& b : played)
        EXPECT_EQ(b.bytes, std::vector<std::uint8_t>(640, 128));
    EXPECT_EQ(paints()[2].hash, blank_picture);
}

TEST_F(Play, KeysWithoutAnActionChangeNothing) {
    const std::vector<Frame> frames = {make_frame(30), make_frame(31)};
    // Held keys, repeats and taps of keys the player does not act on are ignored; the Escape
    // pressed at update 6 ends playback after that iteration.
    screen_test().on_update = [](int n) {
        if (n == 1) screen_keys_down('A');
        if (n == 3) screen_keys_down('A', true);
        if (n == 4) screen_keys_up();
        if (n == 5) {
            screen_keys_down('B');
            screen_keys_up();
        }
        if (n == 6) screen_keys_down(screen_vk_escape); // held from here on
    };
    std::FILE* stream = stream_of(frames);
#ifndef _WIN32
    const int fd = fileno(stream);
#endif
    const auto& played = play(stream);
    ASSERT_EQ(played.size(), 6u);
    EXPECT_EQ(played[5].bytes, frames[1].audio); // 0 1 1 0 1 1
#ifndef _WIN32
    EXPECT_EQ(fcntl(fd, F_GETFD), -1); // the stream was closed
#endif
}

TEST_F(Play, EscapeFollowedByAnotherKeyInOnePumpEnds) {
    const std::vector<Frame> frames = {make_frame(35)};
    screen_test().on_update = [](int n) {
        if (n == 2) {
            screen_keys_down(screen_vk_escape);
            screen_keys_up();
            screen_keys_down('A');
            screen_keys_up();
        }
    };
    EXPECT_EQ(play(stream_of(frames)).size(), 2u);
}

TEST_F(Play, WithoutSoundPicturesGoOnAtEightyMilliseconds) {
    const std::vector<Frame> frames = {make_frame(40), make_frame(41), make_frame(42)};
    wave_test().fail_write = 4;
    tap_at(12, screen_vk_escape);
    testing::internal::CaptureStdout();
    const auto& played = play(stream_of(frames));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "MMSYSTEM ERROR: Error in waveOutWrite.");
    EXPECT_EQ(played.size(), 3u);
    ASSERT_EQ(paints().size(), 13u);
    // Once the ring has failed, every frame takes 80 ms of the clock and the pictures go on.
    for (std::size_t i = 5; i < paints().size(); ++i)
        EXPECT_EQ(paints()[i].clock_ms - paints()[i - 1].clock_ms, 80u) << i;
    EXPECT_EQ(paints()[12].hash, frames[2].picture); // frames 0 1 2 2 0 1 2 2 0 1 2
}

// A pipe that the test feeds from inside the updates: while no whole frame has come the loop
// goes on with the picture held and silence, Escape ends it as usual, a frame plays once it is
// whole; at the end of the pipe the last frame is heard once more, then silence.
TEST_F(Play, PipeStallsAndEnds) {
    const std::vector<Frame> frames = {make_frame(50), make_frame(51), make_frame(52)};
    constexpr int silent = -1, blank = -2;
    constexpr std::size_t part = 1000;
    struct Feed {
        int update; // fed inside this update (0 before the loop starts)
        int frame;  // bytes [from, to) of this frame, or -1 to close the pipe
        std::size_t from, to;
    };
    struct Case {
        const char* name;
        std::vector<Feed> feeds;
        int escape_at;           // the update in which Escape is tapped
        std::vector<int> sounds; // the frame each buffer played holds, or silent
        std::vector<int> paints; // the picture of each paint, or blank
    } cases[] = {
        {"stalls in the middle of a frame, then resumes",
         {{0, 0, 0, stream_frame_bytes},
          {0, 1, 0, part},
          {3, 1, part, stream_frame_bytes},
          {3, 2, 0, stream_frame_bytes}},
         7,
         {0, silent, silent, 1, 2, silent, silent},
         {blank, blank, 0, 0, 0, 1, 2, 2}},
        {"ends: the last frame once more, then silence",
         {{0, 0, 0, stream_frame_bytes}, {0, 1, 0, stream_frame_bytes}, {0, -1, 0, 0}},
         6,
         {0, 1, 1, silent, silent, silent},
         {blank, blank, 0, 1, 1, 1, 1}},
    };
    const std::vector<std::uint8_t> silence(stream_audio_bytes, 128);
    for (const Case& c : cases) {
        SetUp();
        test_pipe pipe = test_pipe_open();
        ASSERT_NE(pipe.read, nullptr);
        const auto feed = [&](int update) {
            for (const Feed& f : c.feeds) {
                if (f.update != update) continue;
                if (f.frame < 0)
                    test_pipe_close_writer(pipe);
                else
                    ASSERT_TRUE(test_pipe_write(pipe, frames[f.frame].bytes.data() + f.from,
                                                f.to - f.from));
            }
        };
        feed(0);
        screen_test().on_update = [&](int n) {
            if (n > 0) feed(n);
            if (n == c.escape_at) {
                screen_keys_down(screen_vk_escape);
                screen_keys_up();
            }
        };
        const auto& played = play(pipe.read);
        ASSERT_EQ(played.size(), c.sounds.size()) << c.name;
        for (std::size_t i = 0; i < played.size(); ++i)
            EXPECT_EQ(played[i].bytes, c.sounds[i] == silent ? silence : frames[c.sounds[i]].audio)
                << c.name << ", buffer " << i;
        ASSERT_EQ(paints().size(), c.paints.size()) << c.name;
        for (std::size_t i = 0; i < paints().size(); ++i)
            EXPECT_EQ(paints()[i].hash,
                      c.paints[i] == blank ? blank_picture : frames[c.paints[i]].picture)
                << c.name << ", paint " << i;
        test_pipe_close_writer(pipe);
        TearDown();
    }
}

// Input that cannot seek is looked at once its first bytes have come: a well-known format's
// signature ends the loop before any of its bytes is heard, however the bytes come; a near miss
// plays, and so does anything when the loop is not to look.
TEST_F(Play, SignatureThroughAPipeEndsTheLoopUnheard) {
    Frame png = make_frame(60);
    const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::copy(std::begin(signature), std::end(signature), png.bytes.begin());
    png.audio = audio_of(png.bytes); // byte 2 is a sample
    Frame near = png;
    near.bytes[7] ^= 1;
    struct Feed {
        int update; // fed inside this update (0 before the loop starts)
        std::size_t from, to;
        bool close; // then the writer goes
    };
    struct Case {
        const char* name;
        const Frame& frame;
        std::vector<Feed> feeds;
        const char* what;    // the kind play_stream returns, or nullptr (played until Escape)
        std::size_t buffers; // buffers played
        bool look;
    } cases[] = {
        {"in two parts, the first shorter than the signature",
         png,
         {{0, 0, 5, false}, {2, 5, stream_frame_bytes, false}},
         "a PNG picture",
         2,
         true},
        {"whole at once", png, {{0, 0, stream_frame_bytes, false}}, "a PNG picture", 0, true},
        {"the signature alone, then the end", png, {{0, 0, 8, true}}, "a PNG picture", 0, true},
        {"one byte off: plays", near, {{0, 0, stream_frame_bytes, false}}, nullptr, 4, true},
        // The web page's player: the page has asked.
        {"not looked at: plays", png, {{0, 0, stream_frame_bytes, false}}, nullptr, 4, false},
    };
    const std::vector<std::uint8_t> silence(stream_audio_bytes, 128);
    for (const Case& c : cases) {
        SetUp();
        test_pipe pipe = test_pipe_open();
        ASSERT_NE(pipe.read, nullptr);
        const auto feed = [&](int update) {
            for (const Feed& f : c.feeds) {
                if (f.update != update) continue;
                ASSERT_TRUE(test_pipe_write(pipe, c.frame.bytes.data() + f.from, f.to - f.from));
                if (f.close) test_pipe_close_writer(pipe);
            }
        };
        feed(0);
        screen_test().on_update = [&](int n) {
            if (n > 0) feed(n);
            if (n == 4) {
                screen_keys_down(screen_vk_escape);
                screen_keys_up();
            }
        };
        framebuffer.fill(0);
        std::uint8_t* audio = wave_open();
        ASSERT_NE(audio, nullptr);
        const signature_kind* kind = play_stream(pipe.read, audio, c.look);
        if (c.what) {
            ASSERT_NE(kind, nullptr) << c.name;
            EXPECT_STREQ(kind->what, c.what) << c.name;
        } else {
            EXPECT_EQ(kind, nullptr) << c.name;
        }
        const auto& played = wave_test().played;
        ASSERT_EQ(played.size(), c.buffers) << c.name;
        if (c.what)
            for (const wave_test_buffer& b : played)
                EXPECT_EQ(b.bytes, silence) << c.name;
        else
            EXPECT_EQ(played[0].bytes, c.frame.audio) << c.name;
        test_pipe_close_writer(pipe);
        TearDown();
    }
}

} // namespace
