// A natural-looking synthetic clip for tests and measurements: a slow pan over hills, a lake and
// a sunset sky with drifting clouds, with soft gradients, texture and fine detail.
#pragma once
#include <cstdint>

// Frame t (12.5 per second) as rgb24 of width x height; 4 x 4 samples per pixel.
void landscape_frame(int t, int width, int height, std::uint8_t* rgb);
