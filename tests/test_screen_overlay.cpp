// The on-screen display's drawing through screen_frame_paint: nothing shown gives exactly the
// scaler's pixels; shown, only the lowest fifth changes, only to the display's colours, never past
// a row's width, and the glyphs keep whole font pixels at the scale of the size. The font: every
// printable character has a glyph of its own.
#include "screen/screen_font.h"
#include "screen/screen_frame.h"
#include "screen/screen_overlay.h"
#include "screen/screen_scale.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int src_w = 608, src_h = 352;
constexpr std::uint32_t guard = 0xDEADBEEF;

struct Painted {
    std::vector<std::uint32_t> scaled; // screen_scale_paint alone
    std::vector<std::uint32_t> framed; // screen_frame_paint with the display as set
    int pitch_words;
};

const std::uint32_t* test_lut() {
    static std::uint32_t lut[256];
    for (std::uint32_t i = 0; i < 256; ++i)
        lut[i] = 0xFF000000u | (i * 0x010203u);
    return lut;
}

// Paints a random picture both ways at w x h, each row followed by two guard words.
Painted paint(int w, int h, const screen_overlay* overlay) {
    std::mt19937 rng(static_cast<unsigned>(w * 31 + h));
    std::vector<std::uint8_t> src(static_cast<std::size_t>(src_w) * src_h);
    for (auto& p : src)
        p = static_cast<std::uint8_t>(rng() & 15);
    Painted r;
    r.pitch_words = w + 2;
    r.scaled.assign(static_cast<std::size_t>(r.pitch_words) * h, guard);
    r.framed = r.scaled;
    screen_scale_paint(src.data(), src_w, src_h, test_lut(),
                       reinterpret_cast<std::uint8_t*>(r.scaled.data()), w, h, r.pitch_words * 4);
    screen_set_overlay(overlay);
    screen_frame_paint(src.data(), src_w, src_h, test_lut(),
                       reinterpret_cast<std::uint8_t*>(r.framed.data()), w, h, r.pitch_words * 4,
                       false, 0);
    screen_set_overlay(nullptr);
    return r;
}

screen_overlay full_overlay() {
    screen_overlay o{};
    o.paused = true;
    o.bar = 500;
    std::snprintf(o.time, sizeof o.time, "%s", "12:34 / 56:07");
    std::snprintf(o.line, sizeof o.line, "%s",
                  "A long line of text that is cut at the right edge of a small window");
    return o;
}

struct Size {
    int w, h;
};

TEST(ScreenOverlay, NothingShownPaintsTheScalersPixels) {
    for (const Size s : {Size{608, 352}, Size{912, 528}, Size{1920, 1080}, Size{37, 5}}) {
        const Painted r = paint(s.w, s.h, nullptr);
        EXPECT_TRUE(r.scaled == r.framed) << s.w << "x" << s.h;
    }
}

// Shown at sizes from too small for it to tall and narrow: rows above the lowest fifth as the
// scaler paints them, the guards kept, every changed pixel a display colour, and at every size
// with room for it ink drawn.
TEST(ScreenOverlay, DrawsOnlyInTheLowestFifth) {
    const std::uint32_t* lut = test_lut();
    const std::set<std::uint32_t> colours = {lut[screen_overlay_panel], lut[screen_overlay_track],
                                             lut[screen_overlay_ink]};
    const struct {
        Size size;
        bool drawn; // the panel fits in the fifth
    } cases[] = {
        {{608, 352}, true},   {{609, 353}, true},   {{912, 528}, true},
        {{1920, 1080}, true}, {{3840, 2160}, true}, {{120, 900}, true},
        {{2000, 120}, true},  {{300, 64}, false},   {{1, 1}, false},
    };
    const screen_overlay o = full_overlay();
    for (const auto& c : cases) {
        const int w = c.size.w, h = c.size.h;
        const Painted r = paint(w, h, &o);
        const int top = h - h / 5;
        int changed = 0, ink = 0;
        for (int y = 0; y < h; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * r.pitch_words;
            for (int x = 0; x < w + 2; ++x) {
                const std::uint32_t want = r.scaled[row + x], got = r.framed[row + x];
                if (got == want) continue;
                ++changed;
                ink += got == lut[screen_overlay_ink];
                ASSERT_GE(y, top) << w << "x" << h << ": drawn above the lowest fifth at " << x;
                ASSERT_LT(x, w) << w << "x" << h << ": row " << y << " written past its width";
                ASSERT_TRUE(colours.count(got))
                    << w << "x" << h << ": pixel (" << x << ", " << y << ") not a display colour";
            }
        }
        EXPECT_EQ(changed > 0, c.drawn) << w << "x" << h;
        EXPECT_EQ(ink > 0, c.drawn) << w << "x" << h;
    }
}

// At 1920 x 1080 (a scale of 6) the text's ink comes in whole font pixels: every horizontal run
// of ink on the time line's rows, left of the bar, is a multiple of 6 long and starts on the grid.
TEST(ScreenOverlay, GlyphsKeepWholeFontPixels) {
    screen_overlay o{};
    o.paused = false;
    o.bar = screen_overlay_no_bar;
    std::snprintf(o.time, sizeof o.time, "%s", "0:12 / 3:45");
    const int w = 1920, h = 1080, scale = 6;
    const Painted r = paint(w, h, &o);
    const std::uint32_t ink = test_lut()[screen_overlay_ink];
    int runs = 0;
    for (int y = h - h / 5; y < h; ++y) {
        const std::uint32_t* row = r.framed.data() + static_cast<std::size_t>(y) * r.pitch_words;
        for (int x = 0; x < w;) {
            if (row[x] != ink) {
                ++x;
                continue;
            }
            int end = x;
            while (end < w && row[end] == ink)
                ++end;
            EXPECT_EQ(x % scale, 0) << "row " << y << " run at " << x;
            EXPECT_EQ((end - x) % scale, 0) << "row " << y << " run at " << x;
            ++runs;
            x = end;
        }
    }
    EXPECT_GT(runs, 50);
}

// Every printable character has a glyph, none two alike (a glyph copied to a second place shows
// the wrong character), and the rest share the box.
TEST(ScreenFont, EveryPrintableCharacterHasItsOwnGlyph) {
    std::set<std::string> seen;
    for (char c = ' '; c <= '~'; ++c) {
        EXPECT_TRUE(screen_font_has(c)) << c;
        const std::uint8_t* g = screen_font_glyph(c);
        EXPECT_TRUE(seen.insert(std::string(g, g + screen_font_rows)).second) << "'" << c << "'";
    }
    for (const char c : {'\t', '\x7f', '\xe9'}) {
        EXPECT_FALSE(screen_font_has(c));
        EXPECT_EQ(std::memcmp(screen_font_glyph(c), screen_font_glyph('\x01'), screen_font_rows),
                  0);
    }
}

} // namespace
