// What every painter puts in the window's client area: the picture, scaled into 32-bit pixels of
// the painter's own format. The one place where the picture's place in the area and what is drawn
// over it are decided, so that the Xlib, wl_shm, SDL and Win32 painters show the same. No
// platform calls.
#pragma once
#include <cstdint>

// Paints the whole client area (dst_w x dst_h pixels, dst_pitch bytes from one row to the next)
// from the picture src (src_w x src_h indices) through lut, the picture's colours in the
// painter's pixel format. Sizes must be positive; no allocation.
void screen_frame_paint(const std::uint8_t* src, int src_w, int src_h, const std::uint32_t* lut,
                        std::uint8_t* dst, int dst_w, int dst_h, int dst_pitch);
