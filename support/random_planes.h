// Test fixtures: a frame's planes filled with seeded random bytes, and random planes whose rows
// are calm: every pixel's set A and set B entries lie within 48 luma levels of each other (the
// picture encoder prefers such rows, so it gives these pictures back exactly).
#pragma once
#include "format/palette.h"
#include "format/stream.h"

#include <random>

inline void random_planes(unsigned seed, stream_planes& p) {
    std::mt19937 rng(seed);
    for (auto& b : p.bitmap)
        b = static_cast<std::uint8_t>(rng());
    for (auto& b : p.colour)
        b = static_cast<std::uint8_t>(rng());
    for (auto& b : p.audio)
        b = static_cast<std::uint8_t>(rng());
}

inline void calm_random_planes(unsigned seed, stream_planes& p) {
    random_planes(seed, p);
    std::mt19937 rng(seed + 1);
    for (std::size_t i = 0; i < stream_colour_b; ++i) {
        const int a = p.colour[i];
        p.colour[stream_colour_b + i] = static_cast<std::uint8_t>(calm_partner(a >> 4, rng()) << 4 |
                                                                  calm_partner(a & 15, rng()));
    }
    p.colour[stream_bg_b] = static_cast<std::uint8_t>(
        (p.colour[stream_bg_b] & 0xF0) | calm_partner(p.colour[stream_bg_a] & 15, rng()));
}
