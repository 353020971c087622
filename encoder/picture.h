// Pictures as a viewer sees them: the 608 x 352 screen in RGB, and the 152 x 88 blend where each
// fat pixel is the mean of its set A and set B colours. Both come from the player's renderer.
#pragma once
#include "format/stream.h"

#include <cstddef>
#include <cstdint>

constexpr std::size_t picture_rgb_bytes =
    static_cast<std::size_t>(picture_width) * picture_height * 3;
constexpr std::size_t picture_screen_rgb_bytes =
    static_cast<std::size_t>(framebuffer_width) * framebuffer_height * 3;

// The blend of palette entries i and j, channel by channel, rounded half up.
void picture_blend_colour(int i, int j, std::uint8_t rgb[3]);

// Renders the planes with render_frame and writes the 608 x 352 screen as rgb24.
void picture_screen(const stream_planes& planes, std::uint8_t* rgb);

// Renders the planes with render_frame and writes the 152 x 88 blend as rgb24.
void picture_blend(const stream_planes& planes, std::uint8_t* rgb);
