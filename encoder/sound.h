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

// Mixing to mono: a stereo source is the average of its two sides; a source of more channels is
// first mixed to two by the usual downmix (the centre and the surrounds into each side at -3 dB,
// the low-frequency channel left out) and then averaged. A side's share of the mono mix:
constexpr float sound_mix_side = 0.5f;

// The channels that sound_mix_weights weighs; any after them are left out.
constexpr unsigned sound_mix_channels = 32;

// Each of 'channels' channels' share of the mono mix into weight (sound_mix_channels of them at
// most), the speakers as a WAV channel mask names them (bit 0 front left, 1 front right, 2 front
// centre, 3 low frequency, 4 and 5 back, 8 back centre, 9 and 10 side, ...) in the order of its
// bits; mask 0 (none given) or one of fewer bits than channels: the usual layout for the count.
// Without a layout (more than 8 channels and no mask) each channel counts the same.
void sound_mix_weights(unsigned channels, std::uint32_t mask, float* weight);
