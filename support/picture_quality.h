// Measures of the picture encoder: PSNR of a 152 x 88 blend against its source, plain and after a
// 3 x 3 box blur (what a viewer sees from a little distance); flicker, the share of pixels whose
// blend changes while their source stays within 2 levels; stripes, the share of fat pixels whose
// set A and set B rows lie more than 64 luma levels apart; and two references to compare the
// encoder with: a naive encoder and the bound without cell limits.
#pragma once
#include "encoder/picture.h"

struct quality_sum {
    double plain = 0, blurred = 0; // sums of squared channel differences
    long values = 0;               // channels compared
};

// Adds one picture pair (152 x 88 rgb24 each) to the sums.
void quality_add(quality_sum& sum, const std::uint8_t* source, const std::uint8_t* shown);

// PSNR in dB of the sums; 99 when they are equal.
double quality_psnr(double squared_sum, long values);

struct quality_flicker {
    long still = 0;   // pixels whose source changed by at most 2 levels in every channel
    long flipped = 0; // of those, pixels whose blend changed
};

// Adds one pair of consecutive frames (sources and blends, 152 x 88 rgb24 each).
void quality_add_flicker(quality_flicker& sum, const std::uint8_t* source_before,
                         const std::uint8_t* source, const std::uint8_t* shown_before,
                         const std::uint8_t* shown);

struct quality_stripes {
    long pixels = 0;
    long striped = 0; // rows more than 64 luma levels apart
};

// Adds the fat pixels of one picture, given as the palette entries of each one's set A and set B
// rows (152 x 88 each).
void quality_add_stripes(quality_stripes& sum, const std::uint8_t* first,
                         const std::uint8_t* second);

// Isolated dark fat pixels: blend luma below 50 with all four neighbours brighter by more than 40
// (the picture's edge pixels are not counted). Returns the count in one 152 x 88 blend.
int quality_dark_specks(const std::uint8_t* shown);

// Isolated specks where the source is smooth: fat pixels whose blend luma differs by more than
// 12 from all four neighbours' where the source's luma varies by less than 6 over the pixel's
// 3 x 3 neighbourhood (the picture's edge pixels are not counted). The count in one blend.
int quality_smooth_specks(const std::uint8_t* source, const std::uint8_t* shown);

// Luma steps between neighbouring pixels, summed apart for pairs across a cell border and pairs
// inside a cell, horizontally ([0]) and vertically ([1]).
struct quality_edges {
    double across[2] = {0, 0}, inside[2] = {0, 0};
    long across_pairs[2] = {0, 0}, inside_pairs[2] = {0, 0};
};

// Adds one picture (152 x 88 rgb24).
void quality_add_edges(quality_edges& sum, const std::uint8_t* picture);

// The mean step across cell borders divided by the mean step inside cells, in direction d.
double quality_edge_ratio(const quality_edges& sum, int d);

// The palette entries of each fat pixel's set A and set B rows, through the player's renderer.
void quality_rows(const stream_planes& planes, std::uint8_t* first, std::uint8_t* second);

// Nearest palette entry per pixel, the same entry in both sets, the frame's most frequent entry
// as background and each cell's two most frequent entries besides it and entry 0.
void quality_naive(const std::uint8_t* rgb, stream_planes& out);

// Every pixel the nearest (in RGB) of the 136 blends, as if cells had no limits; first and second,
// when given, receive each pixel's two palette entries (the lower one in first).
void quality_bound(const std::uint8_t* rgb, std::uint8_t* shown, std::uint8_t* first = nullptr,
                   std::uint8_t* second = nullptr);
