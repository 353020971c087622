// Nearest-neighbour scaler: every destination pixel against the plain formula, at sizes where a
// rounding or remainder fault shows (odd ratios, one pixel, shrinking, padded rows).
#include "screen/screen_scale.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

struct Size {
    int w, h;
};

// Paints a random source through a lookup that makes every index distinguishable, with two guard
// words after each destination row, and checks each pixel against src[y*sh/dh][x*sw/dw].
void check(Size src, Size dst) {
    std::mt19937 rng(static_cast<unsigned>(src.w * 7919 + dst.w * 31 + dst.h));
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(src.w) * src.h);
    for (auto& p : pixels)
        p = static_cast<std::uint8_t>(rng());
    std::uint32_t lut[256];
    for (std::uint32_t i = 0; i < 256; ++i)
        lut[i] = 0xFF000000u | (i * 0x010203u);
    const int pitch_words = dst.w + 2;
    const std::uint32_t guard = 0xDEADBEEF;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(pitch_words) * dst.h, guard);

    screen_scale_paint(pixels.data(), src.w, src.h, lut,
                       reinterpret_cast<std::uint8_t*>(out.data()), dst.w, dst.h, pitch_words * 4);

    int wrong = 0;
    for (int y = 0; y < dst.h; ++y) {
        for (int x = 0; x < dst.w; ++x) {
            const long long sx = static_cast<long long>(x) * src.w / dst.w;
            const long long sy = static_cast<long long>(y) * src.h / dst.h;
            const std::uint32_t want = lut[pixels[static_cast<std::size_t>(sy * src.w + sx)]];
            const std::uint32_t got = out[static_cast<std::size_t>(y) * pitch_words + x];
            if (got != want && wrong++ < 3)
                ADD_FAILURE() << src.w << "x" << src.h << " -> " << dst.w << "x" << dst.h
                              << ": pixel (" << x << ", " << y << ")";
        }
        for (int g = dst.w; g < pitch_words; ++g)
            ASSERT_EQ(out[static_cast<std::size_t>(y) * pitch_words + g], guard)
                << "row " << y << " written past its width";
    }
    EXPECT_EQ(wrong, 0) << src.w << "x" << src.h << " -> " << dst.w << "x" << dst.h;
}

TEST(ScreenScale, EveryPixelShowsItsNearestSource) {
    const Size cases[][2] = {
        {{608, 352}, {608, 352}},   // same size
        {{608, 352}, {1216, 704}},  // exact double
        {{608, 352}, {1000, 500}},  // odd ratios, wider and shorter
        {{608, 352}, {1920, 1080}}, // the common full-screen size
        {{608, 352}, {609, 353}},   // one pixel more: one repeated column and row
        {{608, 352}, {607, 351}},   // one pixel less: one dropped column and row
        {{608, 352}, {300, 173}},   // shrinking by more than half
        {{608, 352}, {1, 1}},       // a single pixel shows the top-left source
        {{608, 352}, {1, 1000}},    // one column, stretched rows
        {{7, 3}, {5000, 2}},        // huge ratio across, shrinking down
        {{1, 1}, {33, 17}},         // one source pixel fills everything
    };
    for (const auto& c : cases)
        check(c[0], c[1]);
}

TEST(ScreenScale, SourceCoordinateKeepsBothEnds) {
    EXPECT_EQ(screen_scale_source(0, 608, 1000), 0);
    EXPECT_EQ(screen_scale_source(999, 608, 1000), 607);
    EXPECT_EQ(screen_scale_source(2159, 352, 2160), 351);
    // Large sizes must not overflow the product.
    EXPECT_EQ(screen_scale_source(40000, 60000, 40001), 59998);
}

} // namespace
