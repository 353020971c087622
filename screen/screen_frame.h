// What every painter puts in the window's client area: the picture, scaled into 32-bit pixels of
// the painter's own format. The one place where the picture's place in the area and what is drawn
// over it are decided, so that the Xlib, wl_shm, SDL and Win32 painters show the same. No
// platform calls.
#pragma once
#include <cstdint>

// A rectangle of the client area, in its pixels.
struct screen_frame_rect {
    int x, y, w, h;
};

// Where the picture (src_w x src_h) stands in a client area of dst_w x dst_h. Windowed it is
// stretched over the whole area; in full screen (letterbox) it keeps its shape: the largest
// rectangle of that shape within the area, its sides rounded to the nearest pixel and at least
// one, centred (the spare pixel of an odd margin on the right or at the bottom).
screen_frame_rect screen_frame_place(int src_w, int src_h, int dst_w, int dst_h, bool letterbox);

// Paints the whole client area (dst_w x dst_h pixels, dst_pitch bytes from one row to the next)
// from the picture src (src_w x src_h indices) through lut, the picture's colours in the
// painter's pixel format: the picture in its place (screen_frame_place), the on-screen display
// (screen_overlay_current) over its lowest fifth, and `black`, the painter's pixel for #000000,
// around it. Sizes must be positive; no allocation.
void screen_frame_paint(const std::uint8_t* src, int src_w, int src_h, const std::uint32_t* lut,
                        std::uint8_t* dst, int dst_w, int dst_h, int dst_pitch, bool letterbox,
                        std::uint32_t black);
