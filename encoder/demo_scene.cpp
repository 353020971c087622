// The demo scene, a small ray tracer: every pixel is the mean of 3 x 3 rays from a camera that
// glides forward over a floor and sways from side to side. A ray meets the ball (a mirror with a
// faint tint and a highlight from the sun), the floor (glowing grid lines on dark ground, fading
// into haze, with the ball's shadow) or the sky (a sunset gradient with stars, the striped sun,
// its glow and a mountain ridge in front of it). Colours are red, green and blue in 0..1.
#include "encoder/demo_scene.h"

#include "format/constants.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int rays = 3; // per pixel, across and down
constexpr double pi = 3.14159265358979323846;
constexpr double focal = 1.1;         // screen distance, in picture heights
constexpr double horizon_row = 50;    // where a level ray meets the picture
constexpr double camera_height = 1;   // above the floor
constexpr double camera_speed = 0.22; // floor units a frame
constexpr double ball_radius = 0.55;
constexpr double ball_jump = 1.2; // height of a bounce
constexpr double sun_radius = 0.2;

struct vec {
    double x, y, z;
};
vec operator+(vec a, vec b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
vec operator-(vec a, vec b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
vec operator*(vec a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
double dot(vec a, vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
vec normalize(vec a) {
    return a * (1 / std::sqrt(dot(a, a)));
}
vec mix(vec a, vec b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return a + (b - a) * t;
}
double smoothstep(double from, double to, double x) {
    const double t = std::clamp((x - from) / (to - from), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

double hash(int x, int y) {
    unsigned h = static_cast<unsigned>(x) * 374761393u + static_cast<unsigned>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return ((h ^ (h >> 16)) & 0xFFFFFF) / 16777215.0;
}

// Smooth value noise along one axis, in octaves: the mountain ridge.
double ridge_noise(double x) {
    double sum = 0, amplitude = 0.5;
    for (int octave = 0; octave < 5; ++octave, x *= 2.1, amplitude *= 0.5) {
        const int i = static_cast<int>(std::floor(x));
        const double f = x - i, s = f * f * (3 - 2 * f);
        sum += amplitude * (hash(i, octave) + (hash(i + 1, octave) - hash(i, octave)) * s);
    }
    return sum;
}

// What one frame needs to know: the camera, the ball, the sun's stripes.
struct frame_state {
    vec camera;
    double yaw;
    vec ball;
    double ball_height; // of its lowest point above the floor
    double stripe_shift;
};

const vec horizon_colour = {1.0, 0.62, 0.42};
const vec sun_direction = normalize({0, 0.2, 1});

vec sky(const frame_state& f, vec d) {
    const double elevation = std::asin(std::clamp(d.y, -1.0, 1.0));
    const double azimuth = std::atan2(d.x, d.z);
    vec c = elevation < 0.18 ? mix(horizon_colour, {0.62, 0.3, 0.62}, elevation / 0.18)
                             : mix({0.62, 0.3, 0.62}, {0.06, 0.06, 0.28}, (elevation - 0.18) / 0.4);
    // Stars, thinning towards the horizon.
    const double star = hash(static_cast<int>(std::floor(azimuth * 90)),
                             static_cast<int>(std::floor(elevation * 90)));
    if (star > 0.988) c = mix(c, {1, 1, 0.9}, smoothstep(0.2, 0.45, elevation));
    // The sun: yellow at the top, pink at the bottom, with gaps in its lower half that widen
    // downwards and drift down slowly.
    const double sun_elevation = std::asin(sun_direction.y);
    const double dx = azimuth, dy = elevation - sun_elevation;
    const double r = std::hypot(dx, dy);
    c = c + vec{0.5, 0.25, 0.15} * (0.5 * std::exp(-r * 5));
    if (r < sun_radius) {
        const double up = (dy + sun_radius) / (2 * sun_radius); // 0 at the bottom, 1 at the top
        const double band = dy * 28 + f.stripe_shift;
        const bool gap = up < 0.55 && band - std::floor(band) < (0.55 - up) * 1.3;
        if (!gap) c = mix({1.0, 0.35, 0.45}, {1.0, 0.95, 0.45}, up);
    }
    // The mountains, with a lit rim.
    const double ridge = 0.02 + 0.09 * ridge_noise(azimuth * 5 + 20);
    if (elevation < ridge) {
        c = mix({0.12, 0.05, 0.22}, {0.36, 0.16, 0.42}, elevation / ridge);
        c = mix(c, {0.95, 0.5, 0.6}, smoothstep(ridge - 0.012, ridge, elevation) * 0.8);
    }
    return {std::min(c.x, 1.0), std::min(c.y, 1.0), std::min(c.z, 1.0)};
}

// The floor where the ray from o in direction d (d.y < 0) meets it; 'lines' scales the grid's
// brightness (the ball's mirror shows it dimmed, so that its many small lines do not crawl).
vec floor_colour(const frame_state& f, vec o, vec d, double lines) {
    const double distance = o.y / -d.y;
    const vec p = o + d * distance;
    const double fx = std::fabs(p.x - std::round(p.x)), fz = std::fabs(p.z - std::round(p.z));
    // Lines 0.08 wide, fading with distance before they get thinner than a pixel.
    const double line = std::max(smoothstep(0.06, 0.03, fx), smoothstep(0.06, 0.03, fz)) *
                        std::exp(-distance / 9) * lines;
    vec c = mix({0.1, 0.03, 0.2}, {0.35, 0.95, 0.95}, line);
    // The ball's shadow, smaller and fainter the higher the ball.
    const double reach = ball_radius * (1 - 0.25 * f.ball_height / ball_jump);
    const double from_ball = std::hypot(p.x - f.ball.x, p.z - f.ball.z);
    c = c * (1 - 0.7 * smoothstep(reach, reach * 0.5, from_ball) *
                     (1 - 0.4 * f.ball_height / ball_jump));
    return mix(c, horizon_colour * 0.8, 1 - std::exp(-distance / 16));
}

vec trace(const frame_state& f, vec o, vec d) {
    // The ball first: the nearer root of |o + s d - centre| = radius.
    const vec oc = o - f.ball;
    const double b = dot(oc, d), q = dot(oc, oc) - ball_radius * ball_radius;
    const double disc = b * b - q;
    if (disc > 0 && -b - std::sqrt(disc) > 0) {
        const vec hit = o + d * (-b - std::sqrt(disc));
        const vec n = (hit - f.ball) * (1 / ball_radius);
        const vec r = d - n * (2 * dot(d, n));
        const vec seen = r.y < 0 ? floor_colour(f, hit, r, 0.25) : sky(f, r);
        const double highlight = std::pow(std::max(0.0, dot(r, sun_direction)), 60);
        const vec c = seen * 0.8 + vec{0.1, 0.08, 0.16} + vec{1, 0.95, 0.8} * highlight;
        return {std::min(c.x, 1.0), std::min(c.y, 1.0), std::min(c.z, 1.0)};
    }
    return d.y < 0 ? floor_colour(f, o, d, 1) : sky(f, d);
}

} // namespace

void demo_scene_frame(int t, double beat, std::uint8_t* rgb) {
    frame_state f;
    f.camera = {0, camera_height, t * camera_speed};
    f.yaw = 0.12 * std::sin(2 * pi * t / 250);
    f.ball_height = ball_jump * 4 * beat * (1 - beat);
    f.ball = {1.4 * std::sin(2 * pi * t / 100), ball_radius + f.ball_height, f.camera.z + 4};
    f.stripe_shift = -t * 0.04;
    const double c = std::cos(f.yaw), s = std::sin(f.yaw);
    for (int y = 0; y < picture_height; ++y)
        for (int x = 0; x < picture_width; ++x) {
            vec sum{0, 0, 0};
            for (int sy = 0; sy < rays; ++sy)
                for (int sx = 0; sx < rays; ++sx) {
                    const double u = (x + (sx + 0.5) / rays - picture_width / 2.0) / picture_height;
                    const double v = (horizon_row - y - (sy + 0.5) / rays) / picture_height;
                    const vec d = normalize({u * c + focal * s, v, -u * s + focal * c});
                    sum = sum + trace(f, f.camera, d);
                }
            std::uint8_t* p = rgb + (static_cast<std::size_t>(y) * picture_width + x) * 3;
            p[0] = static_cast<std::uint8_t>(std::lround(sum.x / (rays * rays) * 255));
            p[1] = static_cast<std::uint8_t>(std::lround(sum.y / (rays * rays) * 255));
            p[2] = static_cast<std::uint8_t>(std::lround(sum.z / (rays * rays) * 255));
        }
}
