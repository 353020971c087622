// The encoder's picture delay (source picture n in frame n + 2, the sound in place, two closing
// frames) and the values its options take.
#include "toolkit/args.h"
#include "toolkit/frame_delay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Pushes 'pictures' source instants (picture k filled with k + 1, sound with 100 + k) and returns
// the stream's frames as (picture value, sound value) pairs.
std::vector<std::pair<int, int>> delayed(int pictures) {
    std::vector<std::pair<int, int>> frames;
    std::vector<std::uint8_t> rgb(picture_rgb_bytes);
    std::uint8_t audio[stream_audio_bytes];
    auto keep = [&](const frame_delay_frame& f) {
        // Every byte of the picture and of the sound says which one it is.
        for (std::size_t i = 1; i < picture_rgb_bytes; ++i)
            EXPECT_EQ(f.rgb[i], f.rgb[0]);
        for (std::size_t i = 1; i < stream_audio_bytes; ++i)
            EXPECT_EQ(f.audio[i], f.audio[0]);
        frames.emplace_back(f.rgb[0], f.audio[0]);
    };
    frame_delay_open();
    for (int k = 0; k < pictures; ++k) {
        std::fill(rgb.begin(), rgb.end(), static_cast<std::uint8_t>(k + 1));
        std::fill(audio, audio + stream_audio_bytes, static_cast<std::uint8_t>(100 + k));
        keep(frame_delay_push(rgb.data(), audio));
    }
    for (frame_delay_frame f; frame_delay_drain(f);)
        keep(f);
    return frames;
}

TEST(FrameDelay, SourcePictureNLandsInFrameNPlus2WithTheSoundInPlace) {
    struct delay_case {
        int pictures;
        std::vector<std::pair<int, int>> want; // per frame: picture k + 1, sound 100 + k or 128
    };
    const delay_case cases[] = {
        {0, {}},
        {1, {{1, 100}, {1, 128}, {1, 128}}},
        {2, {{1, 100}, {1, 101}, {1, 128}, {2, 128}}},
        {5, {{1, 100}, {1, 101}, {1, 102}, {2, 103}, {3, 104}, {4, 128}, {5, 128}}},
    };
    for (const delay_case& c : cases) {
        EXPECT_EQ(delayed(c.pictures), c.want) << c.pictures << " pictures";
        EXPECT_EQ(frame_delay_stream_frames(c.pictures), static_cast<long>(c.want.size()));
    }
    // A long run goes round the ring many times.
    const auto frames = delayed(100);
    ASSERT_EQ(frames.size(), 102u);
    for (int n = 2; n < 102; ++n)
        EXPECT_EQ(frames[n].first, n - 1) << "frame " << n;
}

TEST(OptionValues, TimesNumbersAndTracks) {
    struct time_case {
        const char* text;
        bool ok;
        double seconds;
    };
    const time_case times[] = {
        {"0", true, 0},          {"90", true, 90},      {"1.5", true, 1.5},
        {".5", true, 0.5},       {"1:30", true, 90},    {"0:01:30.25", true, 90.25},
        {"2:00:00", true, 7200}, {"90:00", true, 5400}, {"", false, 0},
        {"-1", false, 0},        {"1:60", false, 0},    {"1:2:3:4", false, 0},
        {"1.5:00", false, 0},    {"1..5", false, 0},    {"1e3", false, 0},
        {"inf", false, 0},       {"1:", false, 0},      {":30", false, 0},
        {"1,5", false, 0},       {"0x10", false, 0},
    };
    for (const time_case& c : times) {
        double s = -1;
        EXPECT_EQ(args_seconds(c.text, s), c.ok ? 1 : 0) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(s, c.seconds) << c.text;
        }
    }
    struct decimal_case {
        const char* text;
        bool ok;
        double value;
    };
    const decimal_case decimals[] = {
        {"-6", true, -6}, {"+1.5", true, 1.5}, {"3", true, 3},    {"-", false, 0},
        {"", false, 0},   {"6dB", false, 0},   {"--6", false, 0}, {"nan", false, 0},
    };
    for (const decimal_case& c : decimals) {
        double v = 0;
        EXPECT_EQ(args_decimal(c.text, v), c.ok ? 1 : 0) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    int track = -1;
    EXPECT_TRUE(args_index("0", track) && track == 0);
    EXPECT_TRUE(args_index("12", track) && track == 12);
    for (const char* bad : {"", "-1", "1.0", "a", "10000", "+1"})
        EXPECT_FALSE(args_index(bad, track)) << bad;
}

} // namespace
