// Scaler: every destination pixel against its column's nearest source column and the row map's
// row, at sizes where a rounding or remainder fault shows (odd ratios, one pixel, shrinking, padded
// rows); the row map's share of the two colour sets at sizes that are and are not whole multiples,
// and the blend of a painted picture.
#include "screen/screen_scale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

struct Size {
    int w, h;
};

// Paints a random source through a lookup that makes every index distinguishable, with two guard
// words after each destination row, and checks each pixel against
// src[screen_scale_row(y, sh, dh)][x*sw/dw].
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
            const long long sy = screen_scale_row(y, src.h, dst.h);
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
        {{608, 352}, {912, 528}},   // 1.5 times: the default view on a 150 % desktop
        {{608, 352}, {760, 440}},   // 5 rows a block, the odd one alternating between the sets
        {{608, 352}, {200, 50}},    // fewer rows than blocks
        {{8, 8}, {13, 11}},         // two blocks of a small source
        {{7, 3}, {5000, 2}},        // huge ratio across, shrinking down; not whole blocks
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

// The row map over a 352-row framebuffer: every destination row shows a row of its nearest block
// (floor(y * 88 / h)), rows never go back up, set A (even source rows) and set B differ by at most
// one row in each block of two rows or more and in the whole picture, and whole multiples show
// floor(y * 352 / h) as plain nearest-neighbour.
TEST(ScreenScale, RowMapSharesEachBlockBetweenTheSets) {
    const struct {
        int h;
        bool whole; // a whole multiple of 352
    } cases[] = {
        {528, false},  // 1.5 times: 6 rows a block, 4 of them set A before
        {440, false},  // 1.25 times: 5 rows a block
        {500, false},  // 5 or 6 rows a block
        {1080, false}, // 12 or 13 rows a block
        {353, false},  // one row more: one block of 5
        {351, false},  // one row less: one block of 3
        {352, true},   // 1 time: the framebuffer itself
        {704, true},   // 2 times
        {1056, true},  // 3 times
        {176, false},  // half: 2 rows a block, one of each set (before: both set A)
        {88, false},   // one row a block, the sets alternating from row to row
        {50, false},   // fewer rows than blocks: some blocks not shown
    };
    constexpr int src_h = framebuffer_height, blocks = picture_height;
    for (const auto& c : cases) {
        std::vector<int> a(blocks), b(blocks);
        int previous = -1, all_a = 0;
        for (int y = 0; y < c.h; ++y) {
            const int sy = screen_scale_row(y, src_h, c.h);
            ASSERT_GE(sy, 0) << c.h << ": row " << y;
            ASSERT_LT(sy, src_h) << c.h << ": row " << y;
            const int block = static_cast<int>(static_cast<long long>(y) * blocks / c.h);
            EXPECT_EQ(sy / 4, block) << c.h << ": row " << y << " shows source row " << sy;
            EXPECT_GE(sy, previous) << c.h << ": row " << y << " goes back up";
            previous = sy;
            (sy % 2 == 0 ? a : b)[static_cast<std::size_t>(block)]++;
            all_a += sy % 2 == 0;
            if (c.whole) {
                EXPECT_EQ(sy, static_cast<int>(static_cast<long long>(y) * src_h / c.h))
                    << c.h << ": row " << y;
            }
        }
        for (std::size_t k = 0; k < a.size(); ++k) {
            if (a[k] + b[k] >= 2) {
                EXPECT_LE(std::abs(a[k] - b[k]), 1) << c.h << ": block " << k << " has " << a[k]
                                                    << " rows of set A, " << b[k] << " of set B";
            }
        }
        EXPECT_LE(std::abs(2 * all_a - c.h), 1) << c.h << ": " << all_a << " rows of set A";
    }
}

// A framebuffer of set A in one colour and set B in another, painted at 912 x 528 (the size where
// set A took two thirds of the rows) and at 1000 x 500: each colour covers half of the window,
// within one row.
TEST(ScreenScale, PaintedBlendIsHalfOfEachSet) {
    constexpr int src_w = framebuffer_width, src_h = framebuffer_height;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(src_w) * src_h);
    for (int y = 0; y < src_h; ++y)
        std::memset(pixels.data() + static_cast<std::size_t>(y) * src_w, y % 2 == 0 ? 1 : 2, src_w);
    std::uint32_t lut[256] = {};
    lut[1] = 0xFF00FF00u;
    lut[2] = 0xFF0000FFu;
    const Size sizes[] = {{912, 528}, {1000, 500}};
    for (const Size dst : sizes) {
        std::vector<std::uint32_t> out(static_cast<std::size_t>(dst.w) * dst.h);
        screen_scale_paint(pixels.data(), src_w, src_h, lut,
                           reinterpret_cast<std::uint8_t*>(out.data()), dst.w, dst.h, dst.w * 4);
        long set_a = 0, set_b = 0;
        for (const std::uint32_t p : out) {
            set_a += p == lut[1];
            set_b += p == lut[2];
        }
        EXPECT_EQ(set_a + set_b, static_cast<long>(out.size())) << dst.w << "x" << dst.h;
        EXPECT_LE(std::abs(set_a - set_b), dst.w)
            << dst.w << "x" << dst.h << ": set A " << 100.0 * set_a / out.size() << " %";
    }
}

} // namespace
