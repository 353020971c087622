// Volume on unsigned 8-bit samples: unchanged at 100 %, silence at 0 %, the distance from
// silence scaled in between.
#include "wave/wave_volume.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(WaveVolume, ScalesTheDistanceFromSilence) {
    std::vector<std::uint8_t> every(256);
    for (int i = 0; i < 256; ++i)
        every[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    struct Case {
        int percent;
        std::uint8_t from, want;
    } cases[] = {
        {50, 0, 64},    {50, 255, 191}, {50, 128, 128},  {50, 129, 128},
        {50, 127, 128}, {10, 0, 116},   {10, 255, 140},  {90, 0, 13},
        {0, 0, 128},    {0, 255, 128},  {-10, 255, 128}, // below 0: silence
    };
    for (const Case& c : cases) {
        std::uint8_t out = 0;
        wave_volume_copy(&out, &c.from, 1, c.percent);
        EXPECT_EQ(out, c.want) << c.percent << "% of " << int{c.from};
    }
    std::vector<std::uint8_t> out(256);
    wave_volume_copy(out.data(), every.data(), 256, 100);
    EXPECT_EQ(out, every); // bit for bit
}

} // namespace
