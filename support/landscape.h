// A natural-looking synthetic clip for tests and measurements: a slow pan over hills, a lake and
// a sunset sky with drifting clouds, with soft gradients, texture and fine detail. The same scene
// through a moving camera gives a zoom and a slow pan over the sky, with the scene held still.
#pragma once
#include <cstdint>

// Frame t (12.5 per second) as rgb24 of width x height; 4 x 4 samples per pixel.
void landscape_frame(int t, int width, int height, std::uint8_t* rgb);

// Six seconds (75 frames) of a camera over the still scene: frame t of a zoom to four times the
// size into the lake, or of a pan across the sky at 0.4 pixels a frame; samples x samples per
// pixel (fewer render faster, with more aliasing).
constexpr int landscape_shot_frames = 75;
void landscape_zoom_frame(int t, int width, int height, std::uint8_t* rgb, int samples = 4);
void landscape_pan_frame(int t, int width, int height, std::uint8_t* rgb, int samples = 4);
