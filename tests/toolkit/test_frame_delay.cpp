// The encoder's picture delay: source picture n in frame n + 2 (the first picture before it), the
// sound in place, and two closing frames with the last pictures over silence.
#include "encoder/frame_delay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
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

} // namespace
