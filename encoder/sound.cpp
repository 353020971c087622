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
