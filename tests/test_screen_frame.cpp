// The client area as the painters fill it: where the picture stands windowed and in full screen
// (its shape kept, centred, at sizes where rounding or a margin of one shows), and a letterboxed
// paint: the picture in its rectangle as the scaler makes it, the on-screen display over the
// picture's own lowest fifth when shown, black exactly around it, nothing written past a row's end.
#include "screen/screen_frame.h"
#include "screen/screen_overlay.h"
#include "screen/screen_scale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

// Beside the type, where the test's comparison looks for them.
static bool operator==(const screen_frame_rect& a, const screen_frame_rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

static std::ostream& operator<<(std::ostream& out, const screen_frame_rect& r) {
    return out << r.w << "x" << r.h << "+" << r.x << "+" << r.y;
}

namespace {

TEST(ScreenFrame, PictureRectangle) {
    struct Case {
        int w, h;
        bool letterbox;
        screen_frame_rect want;
    } cases[] = {
        {912, 528, false, {0, 0, 912, 528}},   // windowed: stretched over the whole area
        {1000, 300, false, {0, 0, 1000, 300}}, // in any shape
        {608, 352, true, {0, 0, 608, 352}},    // the picture's own shape: no bars
        {1216, 704, true, {0, 0, 1216, 704}},
        {1920, 1080, true, {27, 0, 1865, 1080}}, // 1865.45 wide: bars left and right
        {3840, 2160, true, {54, 0, 3731, 2160}}, // 3730.9
        {1280, 1024, true, {0, 141, 1280, 741}}, // 741.05 high: bars above and below
        {800, 1280, true, {0, 408, 800, 463}},   // a screen turned upright
        {609, 352, true, {0, 0, 608, 352}},      // a margin of one: on the right
        {608, 353, true, {0, 0, 608, 352}},      // at the bottom
        {1, 1, true, {0, 0, 1, 1}},              // never below one pixel
        {1000, 1, true, {499, 0, 2, 1}},
        {1, 1000, true, {0, 499, 1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screen_frame_place(608, 352, c.w, c.h, c.letterbox), c.want)
            << c.w << "x" << c.h << (c.letterbox ? " full screen" : "");
}

// Paints a small picture letterboxed into areas with guard words after each row and checks every
// pixel: black outside the picture's rectangle, the scaler's own picture inside it, with the
// display drawn over that picture (not over the area) when one is shown.
TEST(ScreenFrame, LetterboxPaint) {
    constexpr int sw = 8, sh = 4; // a framebuffer block high: the row map's own rule applies
    std::uint8_t src[sw * sh];
    for (int i = 0; i < sw * sh; ++i)
        src[i] = static_cast<std::uint8_t>(i + 1);
    std::uint32_t lut[256];
    for (std::uint32_t i = 0; i < 256; ++i)
        lut[i] = 0xFF000000u | (i * 0x010101u);
    const std::uint32_t black = 0xFF000000u, guard = 0xDEADBEEFu;
    struct Size {
        int w, h;
    } sizes[] = {{40, 12}, {13, 40}, {17, 9}, {16, 8}, {3, 50}, {700, 352}, {608, 500}};
    screen_overlay overlay{};
    overlay.paused = true;
    overlay.bar = screen_overlay_bar_full / 2;
    std::snprintf(overlay.time, sizeof overlay.time, "%s", "0:02 / 0:20");
    for (const Size& d : sizes)
        for (const bool shown : {false, true}) {
            screen_set_overlay(shown ? &overlay : nullptr);
            const int pitch = d.w + 2;
            std::vector<std::uint32_t> out(static_cast<std::size_t>(pitch) * d.h, guard);
            screen_frame_paint(src, sw, sh, lut, reinterpret_cast<std::uint8_t*>(out.data()), d.w,
                               d.h, pitch * 4, true, black);
            const screen_frame_rect r = screen_frame_place(sw, sh, d.w, d.h, true);
            std::vector<std::uint32_t> picture(static_cast<std::size_t>(r.w) * r.h);
            screen_scale_paint(src, sw, sh, lut, reinterpret_cast<std::uint8_t*>(picture.data()),
                               r.w, r.h, r.w * 4);
            if (shown)
                screen_overlay_paint(overlay, lut, reinterpret_cast<std::uint8_t*>(picture.data()),
                                     r.w, r.h, r.w * 4);
            screen_set_overlay(nullptr);
            int wrong = 0;
            for (int y = 0; y < d.h; ++y) {
                for (int x = 0; x < pitch; ++x) {
                    const bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
                    const std::uint32_t want =
                        x >= d.w ? guard
                        : inside ? picture[static_cast<std::size_t>(y - r.y) * r.w + (x - r.x)]
                                 : black;
                    if (out[static_cast<std::size_t>(y) * pitch + x] != want && ++wrong < 4)
                        ADD_FAILURE() << d.w << "x" << d.h << " at " << x << "," << y;
                }
            }
            EXPECT_EQ(wrong, 0) << d.w << "x" << d.h << (shown ? " with the display" : "");
        }
}

} // namespace
