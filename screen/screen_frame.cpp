// The client area as every painter fills it: today the picture over the whole area, and the
// on-screen display over it when one is shown. The picture's rows that the display's panel covers
// are not painted, so that showing it costs little more than the panel.
#include "screen_frame.h"

#include "screen_overlay.h"
#include "screen_scale.h"

void screen_frame_paint(const std::uint8_t* src, int src_w, int src_h, const std::uint32_t* lut,
                        std::uint8_t* dst, int dst_w, int dst_h, int dst_pitch) {
    const screen_overlay* overlay = screen_overlay_current();
    const int rows = overlay ? screen_overlay_top(*overlay, dst_w, dst_h) : dst_h;
    screen_scale_paint_rows(src, src_w, src_h, lut, dst, dst_w, dst_h, dst_pitch, rows);
    if (overlay) screen_overlay_paint(*overlay, lut, dst, dst_w, dst_h, dst_pitch);
}
