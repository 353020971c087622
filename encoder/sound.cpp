// Sound samples to the stream's unsigned 8-bit form.
#include "encoder/sound.h"

#include <cmath>

float sound_gain(double db) {
    return static_cast<float>(std::pow(10.0, db / 20.0));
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
