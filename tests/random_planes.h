// Test fixture: a frame's planes filled with seeded random bytes.
#pragma once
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
