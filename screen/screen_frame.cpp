// The client area as every painter fills it: the picture over the whole area in a window, in
// full screen centred in its own shape with black bars around it, and the on-screen display over
// the picture when one is shown. The picture's rows that the display's panel covers are not
// painted, so that showing it costs little more than the panel.
#include "screen_frame.h"

#include "screen_overlay.h"
#include "screen_scale.h"

#include <algorithm>

namespace {

// Fills w pixels from p with one pixel value.
void screen_frame_fill(std::uint8_t* p, int w, std::uint32_t pixel) {
    auto* row = reinterpret_cast<std::uint32_t*>(p);
    std::fill(row, row + w, pixel);
}

} // namespace

screen_frame_rect screen_frame_place(int src_w, int src_h, int dst_w, int dst_h, bool letterbox) {
    if (!letterbox) return {0, 0, dst_w, dst_h};
    const long long wide = static_cast<long long>(dst_w) * src_h;
    const long long tall = static_cast<long long>(dst_h) * src_w;
    int w = dst_w, h = dst_h;
    if (wide > tall) // the area is wider than the picture: full height, bars left and right
        w = static_cast<int>((2 * tall + src_h) / (2LL * src_h));
    else if (wide < tall) // taller: full width, bars above and below
        h = static_cast<int>((2 * wide + src_w) / (2LL * src_w));
    w = std::clamp(w, 1, dst_w);
    h = std::clamp(h, 1, dst_h);
    return {(dst_w - w) / 2, (dst_h - h) / 2, w, h};
}

void screen_frame_paint(const std::uint8_t* src, int src_w, int src_h, const std::uint32_t* lut,
                        std::uint8_t* dst, int dst_w, int dst_h, int dst_pitch, bool letterbox,
                        std::uint32_t black) {
    const screen_frame_rect r = screen_frame_place(src_w, src_h, dst_w, dst_h, letterbox);
    std::uint8_t* picture = dst + static_cast<std::ptrdiff_t>(r.y) * dst_pitch + r.x * 4;
    const screen_overlay* overlay = screen_overlay_current();
    const int rows = overlay ? screen_overlay_top(*overlay, r.w, r.h) : r.h;
    screen_scale_paint_rows(src, src_w, src_h, lut, picture, r.w, r.h, dst_pitch, rows);
    if (overlay) screen_overlay_paint(*overlay, lut, picture, r.w, r.h, dst_pitch);
    if (r.w == dst_w && r.h == dst_h) return;
    for (int y = 0; y < dst_h; ++y) {
        std::uint8_t* row = dst + static_cast<std::ptrdiff_t>(y) * dst_pitch;
        if (y < r.y || y >= r.y + r.h) {
            screen_frame_fill(row, dst_w, black);
            continue;
        }
        screen_frame_fill(row, r.x, black);
        screen_frame_fill(row + (r.x + r.w) * 4, dst_w - r.x - r.w, black);
    }
}
