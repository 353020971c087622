// Nearest-neighbour scaling of an 8-bit indexed picture into 32-bit pixels through a 256-entry
// lookup table, with the rows of each fat pixel shared evenly between its two colour sets. No
// platform calls: the SDL and Win32 layers paint with it, tests and benchmarks drive it.
#pragma once
#include "format/constants.h"

#include <cstdint>

// The source coordinate shown at destination coordinate d when src_size pixels span dst_size:
// floor(d * src_size / dst_size), so the first and last pixels always show.
inline int screen_scale_source(int d, int src_size, int dst_size) {
    return static_cast<int>(static_cast<long long>(d) * src_size / dst_size);
}

// The first destination row of block b when blocks source blocks span dst_h rows: the first row
// whose nearest block (floor(y * blocks / dst_h)) is b.
inline int screen_scale_block_start(int b, int blocks, int dst_h) {
    return static_cast<int>((static_cast<long long>(b) * dst_h + blocks - 1) / blocks);
}

// The row (0-3) of a framebuffer block shown by row j of the destination rows [start, end) that
// show the block. Rows 0 and 2 are set A, 1 and 3 set B: set A gets the rows of even y, so the
// two sets differ by at most one row in a block and in the whole picture, and where the block
// has a multiple of 4 rows each of its rows gets a quarter in order, as plain nearest-neighbour.
inline int screen_scale_block_row(int j, int start, int end) {
    const int a = (end + 1) / 2 - (start + 1) / 2; // even rows in [start, end)
    const int b = end - start - a;
    const int rows0 = (a + 1) / 2, rows1 = (b + 1) / 2, rows2 = a / 2;
    if (j < rows0) return 0;
    if (j < rows0 + rows1) return 1;
    return j < rows0 + rows1 + rows2 ? 2 : 3;
}

// The source row shown at destination row y when src_h rows span dst_h. For a source of
// framebuffer blocks, each row shows a row of its nearest block, the block's rows picked by
// screen_scale_block_row; at whole multiples of src_h that is screen_scale_source's row. Other
// sources take screen_scale_source.
inline int screen_scale_row(int y, int src_h, int dst_h) {
    if (src_h % framebuffer_block != 0) return screen_scale_source(y, src_h, dst_h);
    const int blocks = src_h / framebuffer_block;
    const int b = screen_scale_source(y, blocks, dst_h);
    const int start = screen_scale_block_start(b, blocks, dst_h);
    const int end = screen_scale_block_start(b + 1, blocks, dst_h);
    return b * framebuffer_block + screen_scale_block_row(y - start, start, end);
}

// Paints the whole destination (dst_w x dst_h 32-bit pixels, dst_pitch bytes from one row to the
// next) from src (src_w x src_h indices, row stride src_w): destination pixel (x, y) gets
// lut[index] of source pixel (screen_scale_source(x, src_w, dst_w), screen_scale_row(y, src_h,
// dst_h)). Sizes must be positive; no allocation.
void screen_scale_paint(const std::uint8_t* src, int src_w, int src_h, const std::uint32_t* lut,
                        std::uint8_t* dst, int dst_w, int dst_h, int dst_pitch);
// The first `rows` rows (at most dst_h) of that paint, the rest left as they are: for a painter
// that covers the rows below.
void screen_scale_paint_rows(const std::uint8_t* src, int src_w, int src_h,
                             const std::uint32_t* lut, std::uint8_t* dst, int dst_w, int dst_h,
                             int dst_pitch, int rows);
