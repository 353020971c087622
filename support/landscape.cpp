// Landscape clip: value noise in octaves shapes the ridges, the hill texture and the clouds.
#include "landscape.h"

#include <algorithm>
#include <cmath>

namespace {

double hash(int x, int y) {
    unsigned h = static_cast<unsigned>(x) * 374761393u + static_cast<unsigned>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return ((h ^ (h >> 16)) & 0xFFFFFF) / 16777215.0;
}

double noise(double x, double y) {
    const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
    const double fx = x - xi, fy = y - yi;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double a = hash(xi, yi), b = hash(xi + 1, yi), c = hash(xi, yi + 1),
                 d = hash(xi + 1, yi + 1);
    return a + (b - a) * sx + (c - a) * sy + (a - b - c + d) * sx * sy;
}

double fbm(double x, double y, int octaves) {
    double s = 0, amp = 0.5;
    for (int i = 0; i < octaves; ++i, x *= 2.03, y *= 2.03, amp *= 0.5)
        s += amp * noise(x, y);
    return s;
}

struct rgbf {
    double r, g, b;
};

rgbf mix(rgbf a, rgbf b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// u in 0..1 across, v in 0..1 down, in world units after the pan.
rgbf scene(double u, double v, double t) {
    const double horizon = 0.55;
    const double sun_u = 0.7 - t * 0.004, sun_v = 0.38;
    const double pan = u + t * 0.01;
    if (v < horizon) {
        rgbf sky = mix({0.18, 0.32, 0.65}, {0.98, 0.62, 0.35}, std::pow(v / horizon, 1.8));
        const double d = std::hypot((u - sun_u) * 1.7, v - sun_v);
        sky = mix(sky, {1.0, 0.85, 0.55}, 0.6 * std::exp(-d * 9));
        if (d < 0.045) sky = {1.0, 0.96, 0.8};
        const double cloud = fbm(pan * 4 + t * 0.02, v * 9, 5);
        sky = mix(sky, {0.95, 0.9, 0.92}, (cloud - 0.52) * 3 * (1 - v / horizon));
        const double ridge = 0.4 + 0.12 * fbm(pan * 3, 1.7, 5);
        if (v > ridge) sky = mix({0.35, 0.35, 0.55}, {0.45, 0.42, 0.6}, fbm(pan * 20, v * 20, 3));
        const double hill = 0.47 + 0.08 * fbm(pan * 5 + 7, 3.1, 4);
        if (v > hill) {
            const double tex = fbm(pan * 60, v * 60, 4);
            sky = mix({0.12, 0.35, 0.1}, {0.45, 0.55, 0.2}, tex * 1.2 - 0.1);
        }
        return sky;
    }
    // The lake mirrors the sky and hills with ripples, darker with distance.
    const double depth = (v - horizon) / (1 - horizon);
    const double ripple = 0.012 * std::sin(v * 140 - t * 0.6 + fbm(pan * 8, v * 30, 2) * 6) * depth;
    rgbf mirror = scene(u + ripple, horizon - (v - horizon) * 0.9, t);
    mirror = mix(mirror, {0.05, 0.12, 0.2}, 0.3 + 0.4 * depth);
    // Reeds at the near shore.
    if (depth > 0.8 && fbm(pan * 90, 0.5, 2) > 0.55 + (1 - depth) * 1.5) mirror = {0.25, 0.3, 0.08};
    return mirror;
}

// The scene at time t seen through a window: x across the picture maps to u0 + x * span_u,
// y down to v0 + y * span_v (x and y in 0..1); n x n samples per pixel.
struct view {
    double t, u0, v0, span_u, span_v;
};

void render(const view& w, int n, int width, int height, std::uint8_t* rgb) {
    const double count = n * n;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            rgbf sum{0, 0, 0};
            for (int sy = 0; sy < n; ++sy)
                for (int sx = 0; sx < n; ++sx) {
                    const double fx = (x + (sx + 0.5) / n) / width;
                    const double fy = (y + (sy + 0.5) / n) / height;
                    const rgbf c = scene(w.u0 + fx * w.span_u, w.v0 + fy * w.span_v, w.t);
                    sum.r += c.r, sum.g += c.g, sum.b += c.b;
                }
            std::uint8_t* p = rgb + (static_cast<std::size_t>(y) * width + x) * 3;
            p[0] = static_cast<std::uint8_t>(std::clamp(sum.r / count * 255 + 0.5, 0.0, 255.0));
            p[1] = static_cast<std::uint8_t>(std::clamp(sum.g / count * 255 + 0.5, 0.0, 255.0));
            p[2] = static_cast<std::uint8_t>(std::clamp(sum.b / count * 255 + 0.5, 0.0, 255.0));
        }
}

constexpr double still_time = 20; // the scene's time during the camera shots

} // namespace

void landscape_frame(int t, int width, int height, std::uint8_t* rgb) {
    render({static_cast<double>(t), 0, 0, 1, 1}, 4, width, height, rgb);
}

void landscape_zoom_frame(int t, int width, int height, std::uint8_t* rgb, int samples) {
    // The point (u, v) on the lake stays in place while the window shrinks to a quarter of its
    // size: the sky leaves the picture, the hills and their reflection fill it, then the water.
    const double scale = std::pow(0.25, t / (landscape_shot_frames - 1.0));
    const double u = 0.5, v = 0.7;
    render({still_time, u - u * scale, v - v * scale, scale, scale}, samples, width, height, rgb);
}

void landscape_pan_frame(int t, int width, int height, std::uint8_t* rgb, int samples) {
    // Half the scene's width across the picture, the upper 45 % of it down: sky, sun and ridges.
    const double span_u = 0.5;
    const double u0 = 0.25 + t * 0.4 / width * span_u;
    render({still_time, u0, 0, span_u, 0.45}, samples, width, height, rgb);
}
