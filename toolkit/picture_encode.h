// Picture encoder: chooses the two background nibbles, the colour bytes of both sets in every
// cell and the 2-bit value of every pixel so that the blend a viewer sees is close to an RGB
// source picture in OKLab.
#pragma once
#include "picture.h"

struct picture_options {
    bool dither = false; // error diffusion over the chosen cell colours
};

// rgb: 152 x 88 rgb24. Writes the bitmap and colour planes; the audio block is left alone.
void picture_encode(const std::uint8_t* rgb, stream_planes& out, const picture_options& options);
