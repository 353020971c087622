// Volume, written once for the layers that hand the samples to the device themselves (SDL2): a
// level from 0 to 100 % applied to unsigned 8-bit samples as they go to the device, around the
// silence of 128. At 100 % the samples go unchanged, bit for bit.
#pragma once
#include "wave.h"

#include <cstdint>

// Copies count samples from `from` to `to` at `percent` (0 to wave_volume_percent_full).
void wave_volume_copy(std::uint8_t* to, const std::uint8_t* from, std::uint32_t count, int percent);
