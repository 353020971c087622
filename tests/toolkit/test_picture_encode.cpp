// Picture encoder: pictures the format can show exactly come back exactly (this catches a wrong
// nibble, set or value mapping, since the check goes through the player's renderer), and on a
// natural picture the encoder beats the naive encoder and goes at least half of the way to the
// bound without cell limits.
#include "landscape.h"
#include "picture_encode.h"
#include "picture_quality.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

std::vector<std::uint8_t> blend_of(const stream_planes& p) {
    std::vector<std::uint8_t> rgb(picture_rgb_bytes);
    picture_blend(p, rgb.data());
    return rgb;
}

struct exact_case {
    const char* name;
    unsigned seed;
    int background_a, background_b; // -1: random
    bool dither;
};

class PictureEncodeExact : public ::testing::TestWithParam<exact_case> {};

TEST_P(PictureEncodeExact, ShowablePictureComesBackExactly) {
    const exact_case& tc = GetParam();
    std::mt19937 rng(tc.seed);
    static stream_planes source, encoded;
    for (auto& b : source.bitmap)
        b = static_cast<std::uint8_t>(rng());
    for (std::size_t i = 0; i < stream_bg_a; ++i)
        source.colour[i] = static_cast<std::uint8_t>(rng());
    source.colour[stream_bg_a] =
        static_cast<std::uint8_t>(tc.background_a < 0 ? rng() & 15 : tc.background_a);
    source.colour[stream_bg_b] =
        static_cast<std::uint8_t>(tc.background_b < 0 ? rng() & 15 : tc.background_b);
    const std::vector<std::uint8_t> want = blend_of(source);
    encoded = {};
    picture_encode(want.data(), encoded, {tc.dither});
    EXPECT_EQ(blend_of(encoded), want);
}

INSTANTIATE_TEST_SUITE_P(Cases, PictureEncodeExact,
                         ::testing::Values(exact_case{"random", 1, -1, -1, false},
                                           exact_case{"background_differs_between_sets", 2, 3, 12,
                                                      false},
                                           exact_case{"background_is_entry_0", 3, 0, 0, false},
                                           exact_case{"background_is_white", 4, 1, 1, false},
                                           exact_case{"dithered", 5, 7, 9, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PictureEncode, ValueThreeIsEntryZeroInBothSets) {
    // A dark grey picture (entry 0) must be drawn with value 3 or with colours that are entry 0.
    std::vector<std::uint8_t> grey(picture_rgb_bytes, 31);
    static stream_planes p;
    picture_encode(grey.data(), p, {});
    EXPECT_EQ(blend_of(p), grey);
}

TEST(PictureEncode, NaturalPictureBeatsNaiveAndGoesHalfwayToTheBound) {
    quality_sum naive, encoder, bound;
    std::vector<std::uint8_t> source(picture_rgb_bytes), shown(picture_rgb_bytes);
    static stream_planes p;
    for (int t = 0; t < 40; t += 8) {
        landscape_frame(t, picture_width, picture_height, source.data());
        quality_naive(source.data(), p);
        quality_add(naive, source.data(), blend_of(p).data());
        picture_encode(source.data(), p, {});
        quality_add(encoder, source.data(), blend_of(p).data());
        quality_bound(source.data(), shown.data());
        quality_add(bound, source.data(), shown.data());
    }
    const double n = quality_psnr(naive.plain, naive.values);
    const double e = quality_psnr(encoder.plain, encoder.values);
    const double b = quality_psnr(bound.plain, bound.values);
    EXPECT_GT(b - n, 1.0) << "the clip no longer separates the references";
    EXPECT_GE(e, n + (b - n) / 2) << "naive " << n << " encoder " << e << " bound " << b;
    EXPECT_GE(quality_psnr(encoder.blurred, encoder.values),
              quality_psnr(naive.blurred, naive.values));
}

} // namespace
