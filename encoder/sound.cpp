// Sound samples to the stream's unsigned 8-bit form.
#include "encoder/sound.h"

#include <cmath>

// 10 to the power db / 20 as e^x, by the series on x less a multiple of ln 2: the same bits on
// every platform, unlike the C library's pow (the encoder's rule, see oklab.h). |db| <= 60.
float sound_gain(double db) {
    constexpr double ln2 = 0.69314718055994530942, ln10 = 2.30258509299404568402;
    const double x = db / 20 * ln10;
    const int k = static_cast<int>(std::lround(x / ln2));
    const double r = x - k * ln2; // |r| <= ln 2 / 2
    double term = 1, sum = 1;
    for (int n = 1; n <= 20; ++n) {
        term *= r / n;
        sum += term;
    }
    return static_cast<float>(std::ldexp(sum, k));
}

std::size_t sound_to_u8(const float* in, std::uint8_t* out, std::size_t n, float gain) {
    std::size_t clipped = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = 128.0 + static_cast<double>(in[i]) * gain * 128.0;
        if (v > -0.5 && v < 255.5) {
            out[i] = static_cast<std::uint8_t>(std::lround(v));
        } else {
            out[i] = v > 0 ? 255 : 0;
            ++clipped;
        }
    }
    return clipped;
}

float sound_peak(const float* in, std::size_t n, float peak) {
    for (std::size_t i = 0; i < n; ++i)
        peak = std::fmax(peak, std::fabs(in[i]));
    return peak;
}

void sound_mix_weights(unsigned channels, std::uint32_t mask, float* weight) {
    constexpr float minus_3db = 0.70710678f;
    const unsigned n = channels < sound_mix_channels ? channels : sound_mix_channels;
    // The usual layouts: mono, stereo, 3.0, quad, 5.0, 5.1, 6.1, 7.1.
    static const std::uint32_t usual[] = {0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x13F, 0x63F};
    if (channels == 1) {
        weight[0] = 1;
        return;
    }
    if (static_cast<unsigned>(__builtin_popcount(mask)) < channels)
        mask = channels <= 8 ? usual[channels - 1] : 0;
    for (unsigned ch = 0; ch < n; ++ch) {
        if (mask == 0) { // no layout
            weight[ch] = 1.0f / static_cast<float>(channels);
            continue;
        }
        const std::uint32_t speaker = mask & (~mask + 1); // the lowest bit left
        mask &= mask - 1;
        switch (speaker) {
        case 0x1:  // front left
        case 0x2:  // front right
        case 0x40: // front left of centre
        case 0x80: // front right of centre
            weight[ch] = sound_mix_side;
            break;
        case 0x4: // front centre: -3 dB into both sides
            weight[ch] = minus_3db;
            break;
        case 0x100: // back centre: -3 dB into both sides, as a surround
            weight[ch] = minus_3db * minus_3db;
            break;
        case 0x10:  // back left
        case 0x20:  // back right
        case 0x200: // side left
        case 0x400: // side right
            weight[ch] = minus_3db * sound_mix_side;
            break;
        default: // the low-frequency channel, the top speakers, channels after the mask's
            weight[ch] = 0;
        }
    }
}
