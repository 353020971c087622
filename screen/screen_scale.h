// Nearest-neighbour scaling of an 8-bit indexed picture into 32-bit pixels through a 256-entry
// lookup table. No platform calls: the SDL layer paints with it, tests and benchmarks drive it.
#pragma once
#include <cstdint>

// The source coordinate shown at destination coordinate d when src_size pixels span dst_size:
// floor(d * src_size / dst_size), so the first and last pixels always show.
inline int screen_scale_source(int d, int src_size, int dst_size) {
    return static_cast<int>(static_cast<long long>(d) * src_size / dst_size);
}

// Paints the whole destination (dst_w x dst_h 32-bit pixels, dst_pitch bytes from one row to the
// next) from src (src_w x src_h indices, row stride src_w): every destination pixel gets
// lut[index] of its source pixel. Sizes must be positive; no allocation.
void screen_scale_paint(const std::uint8_t* src, int src_w, int src_h, const std::uint32_t* lut,
                        std::uint8_t* dst, int dst_w, int dst_h, int dst_pitch);
