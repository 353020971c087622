// Sound samples as a stream carries them: from -1..1 to unsigned 8-bit with a gain, and levels.
#pragma once
#include <cstddef>
#include <cstdint>

// The largest level the 8-bit samples hold on both sides of silence: 127 steps of 128.
constexpr float sound_full_scale = 127.0f / 128.0f;

// A gain in decibels as a factor.
float sound_gain(double db);

// out[i] = 128 + in[i] x gain x 128, rounded and held within 0..255. The count of samples that
// had to be held (clipped).
std::size_t sound_to_u8(const float* in, std::uint8_t* out, std::size_t n, float gain);

// The largest magnitude among n samples, at least 'peak'.
float sound_peak(const float* in, std::size_t n, float peak);
