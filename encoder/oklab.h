// OKLab colour space: a perceptual space where straight-line distance follows how different two
// colours look. The encoder compares colours here.
#pragma once
#include <cmath>
#include <cstdint>

struct oklab_colour {
    float l, a, b;
};

inline float oklab_linear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// r, g and b are already linear light in 0..1.
inline oklab_colour oklab_from_linear(float r, float g, float b) {
    const float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
    const float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
    const float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
    return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
            1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
            0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

inline oklab_colour oklab_from_srgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return oklab_from_linear(oklab_linear(r / 255.0f), oklab_linear(g / 255.0f),
                             oklab_linear(b / 255.0f));
}

inline float oklab_distance2(const oklab_colour& x, const oklab_colour& y) {
    const float dl = x.l - y.l, da = x.a - y.a, db = x.b - y.b;
    return dl * dl + da * da + db * db;
}
