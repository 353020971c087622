// Picture encoder: chooses the two background nibbles, the colour bytes of both sets in every
// cell and the 2-bit value of every pixel so that the blend a viewer sees is close to an RGB
// source picture in OKLab, with rows of like brightness and steady from one picture to the next.
#pragma once
#include "encoder/picture.h"

#include <memory>

struct picture_options {
    bool dither = false; // an ordered pattern of two of each cell's colours per pixel
    // Prefer the previous frame's choices and rows of like brightness; false chooses every frame
    // on its own by the blend alone (a reference for the quality table).
    bool steady = true;
    // The threads a picture's work runs on, 0: every core. The bytes are the same for any.
    int threads = 1;
};

// The encoder's state: its tables and what it keeps of the picture before (some 8 MB), owned by
// the caller, one for each sequence of pictures encoded at once.
struct picture_encode_state;
void picture_encode_free(picture_encode_state* s);
using picture_encode_owner = std::unique_ptr<picture_encode_state, void (*)(picture_encode_state*)>;

// A new state, ready for a sequence's first picture.
picture_encode_owner picture_encode_create();

// Starts a new sequence of pictures: the next picture is chosen without regard to any before.
void picture_encode_start(picture_encode_state& s);

// rgb: 152 x 88 rgb24, the next picture of the sequence. Writes the bitmap and colour planes;
// the audio block is left alone.
void picture_encode(picture_encode_state& s, const std::uint8_t* rgb, stream_planes& out,
                    const picture_options& options);
