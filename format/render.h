// Frame renderer: turns decoded planes into the 608 x 352 framebuffer of palette indices.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "format/constants.h"

constexpr std::size_t framebuffer_bytes =
    static_cast<std::size_t>(framebuffer_width) * framebuffer_height;

// One palette index (0-15) per pixel, row-major, top row first.
extern std::array<std::uint8_t, framebuffer_bytes> framebuffer;

// Rewrites the whole framebuffer from one frame's bitmap plane (3344 bytes) and colour plane
// (1674 bytes). Even screen rows come from colour set A, odd rows from set B.
void render_frame(const std::uint8_t* bitmap, const std::uint8_t* colour);
