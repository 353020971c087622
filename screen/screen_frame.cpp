// The client area as every painter fills it: today the picture over the whole area, and the
// on-screen display over it when one is shown.
#include "screen_frame.h"

#include "screen_overlay.h"
#include "screen_scale.h"

void screen_frame_paint(const std::uint8_t* src, int src_w, int src_h, const std::uint32_t* lut,
                        std::uint8_t* dst, int dst_w, int dst_h, int dst_pitch) {
    screen_scale_paint(src, src_w, src_h, lut, dst, dst_w, dst_h, dst_pitch);
    if (const screen_overlay* overlay = screen_overlay_current())
        screen_overlay_paint(*overlay, lut, dst, dst_w, dst_h, dst_pitch);
}
