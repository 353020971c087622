// Renderer: the four values of one cell's colour sets on even and odd rows, where the last cell
// lands, and random frames against a reference renderer written here pixel by pixel.
#include "format/render.h"
#include "format/stream.h"
#include "support/random_planes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::uint8_t fb(int x, int y) {
    return framebuffer[static_cast<std::size_t>(y) * 608 + x];
}

// The reference: every screen pixel on its own, from its fat pixel (px, py) of the 152 x 88
// picture, with set A on even screen rows and set B on odd ones.
std::vector<std::uint8_t> reference(const stream_planes& p) {
    std::vector<std::uint8_t> out(608 * 352);
    for (int y = 0; y < 352; ++y)
        for (int x = 0; x < 608; ++x) {
            const int px = x / 4, py = y / 4, c = px / 4, r = py / 4;
            const int v = (p.bitmap[c * 88 + py] >> (6 - 2 * (px % 4))) & 3;
            const bool odd = y % 2 == 1;
            const int cb = p.colour[(odd ? 836 : 0) + r * 38 + c];
            const int set[4] = {p.colour[odd ? 1673 : 1672] & 15, cb >> 4, cb & 15, 0};
            out[static_cast<std::size_t>(y) * 608 + x] = static_cast<std::uint8_t>(set[v]);
        }
    return out;
}

TEST(Render, ColourSetsOfOneCell) {
    static stream_planes p{};
    const int c = 5, r = 9;
    p.bitmap[c * 88 + r * 4 + 2] = 0xE4; // values 3, 2, 1, 0
    p.colour[r * 38 + c] = 0x12;
    p.colour[836 + r * 38 + c] = 0x34;
    p.colour[1672] = 0xA5;
    p.colour[1673] = 0x07;
    render_frame(p.bitmap.data(), p.colour.data());
    const int even[4] = {0, 2, 1, 5}, odd[4] = {0, 4, 3, 7};
    const int y0 = r * 16 + 2 * 4;
    for (int block = 0; block < 4; ++block)
        for (int dx = 0; dx < 4; ++dx) {
            const int x = c * 16 + block * 4 + dx;
            EXPECT_EQ(fb(x, y0), even[block]);
            EXPECT_EQ(fb(x, y0 + 2), even[block]);
            EXPECT_EQ(fb(x, y0 + 1), odd[block]);
            EXPECT_EQ(fb(x, y0 + 3), odd[block]);
        }
}

TEST(Render, LastCellCoversTheBottomRightCorner) {
    static stream_planes p{};
    for (int i = 3340; i < 3344; ++i)
        p.bitmap[i] = 0x55; // every pixel value 1
    p.colour[835] = 0x90;
    p.colour[1671] = 0xD0;
    render_frame(p.bitmap.data(), p.colour.data());
    for (int y = 0; y < 352; ++y)
        for (int x = 0; x < 608; ++x) {
            const bool inside = x >= 592 && y >= 336;
            const int want = inside ? (y % 2 ? 13 : 9) : 0;
            ASSERT_EQ(fb(x, y), want) << x << "," << y;
        }
}

TEST(Render, MatchesReference) {
    struct Case {
        const char* name;
        unsigned seed;
        bool zero_colours;
    } cases[] = {{"random", 1, false}, {"random", 2, false}, {"zero colour plane", 3, true}};
    for (const Case& k : cases) {
        static stream_planes p;
        random_planes(k.seed, p);
        if (k.zero_colours) p.colour.fill(0);
        framebuffer.fill(0xEE); // every byte must be rewritten
        render_frame(p.bitmap.data(), p.colour.data());
        const std::vector<std::uint8_t> want = reference(p);
        ASSERT_TRUE(std::equal(want.begin(), want.end(), framebuffer.begin())) << k.name;
        if (k.zero_colours) {
            for (auto b : framebuffer)
                ASSERT_EQ(b, 0);
        }
    }
}

} // namespace
