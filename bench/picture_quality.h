// Measures of the picture encoder: PSNR of a 152 x 88 blend against its source, plain and after a
// 3 x 3 box blur (what a viewer sees from a little distance), and two references to compare the
// encoder with: a naive encoder and the bound without cell limits.
#pragma once
#include "toolkit/picture.h"

struct quality_sum {
    double plain = 0, blurred = 0; // sums of squared channel differences
    long values = 0;               // channels compared
};

// Adds one picture pair (152 x 88 rgb24 each) to the sums.
void quality_add(quality_sum& sum, const std::uint8_t* source, const std::uint8_t* shown);

// PSNR in dB of the sums; 99 when they are equal.
double quality_psnr(double squared_sum, long values);

// Nearest palette entry per pixel, the same entry in both sets, the frame's most frequent entry
// as background and each cell's two most frequent entries besides it and entry 0.
void quality_naive(const std::uint8_t* rgb, stream_planes& out);

// Every pixel the nearest (in RGB) of the 136 blends, as if cells had no limits.
void quality_bound(const std::uint8_t* rgb, std::uint8_t* shown);
