// Scaling an rgb24 picture with an area filter: each output pixel is the mean of the part of the
// source it covers, each source pixel weighted by how much of it lies inside (a box filter of the
// output pixel's size). For thumbnails, where the 608 x 352 screen is made small.
#pragma once
#include <cstdint>

// The size whose longer side is 'longer', the shape of width x height kept (the shorter side
// rounded to the nearest pixel, at least 1).
void picture_scale_fit(int width, int height, int longer, int& out_width, int& out_height);

// Writes the picture from (width x height) scaled to out (out_width x out_height), rounded.
void picture_scale_area(const std::uint8_t* rgb, int width, int height, std::uint8_t* out,
                        int out_width, int out_height);
