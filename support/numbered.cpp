// The numbered stream's frames and the reading of their numbers from pictures (numbered.h).
#include "numbered.h"

#include "format/frame_pack.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr std::uint8_t silence = 128;
constexpr int stripe_columns = 4; // character columns per stripe; stripe 8 is always lit
constexpr int lit = 0x11, dark = 0x00;

using bytes = std::vector<std::uint8_t>;

std::uint8_t numbered_sample(long frame, long i) {
    // A different sequence in every frame, never 128.
    std::uint32_t x = static_cast<std::uint32_t>(frame * 7919 + i * 104729 + 12345);
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    const auto v = static_cast<std::uint8_t>(x);
    return v == silence ? 127 : v;
}

std::uint32_t be32(const bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

// Where the pixels lie in a picture file read whole: the offset of pixel (0, 0), the bytes from
// one pixel and one row to the next, and the green byte's place in a pixel.
struct numbered_pixels {
    std::uint32_t width, height;
    std::size_t first, step, line, green;
};

// A 24- or 32-bit ZPixmap window dump (xwd).
bool numbered_xwd(const bytes& x, numbered_pixels& p) {
    if (x.size() < 100) return false;
    const std::uint32_t header = be32(x, 0), format = be32(x, 8), byte_order = be32(x, 28),
                        bpp = be32(x, 44), ncolours = be32(x, 76);
    if (format != 2 || (bpp != 32 && bpp != 24)) return false;
    p.width = be32(x, 16);
    p.height = be32(x, 20);
    p.line = be32(x, 48);
    p.step = bpp / 8;
    // Green is the second byte of a pixel, or the third of a 32-bit one stored MSB first.
    p.first = header + ncolours * 12;
    p.green = bpp == 32 && byte_order == 1 ? 2 : 1;
    return true;
}

// A binary PPM of 8-bit channels, as grim writes it: "P6", width, height, 255, one white space.
bool numbered_ppm(const bytes& x, numbered_pixels& p) {
    if (x.size() < 16 || x[0] != 'P' || x[1] != '6') return false;
    const std::string head(x.begin(), x.begin() + 64 < x.end() ? x.begin() + 64 : x.end());
    unsigned width = 0, height = 0, max = 0;
    int used = 0;
    if (std::sscanf(head.c_str(), "P6 %u %u %u%n", &width, &height, &max, &used) != 3 || max != 255)
        return false;
    p.width = width;
    p.height = height;
    p.step = 3;
    p.line = static_cast<std::size_t>(width) * 3;
    p.first = static_cast<std::size_t>(used) + 1;
    p.green = 1;
    return true;
}

} // namespace

// The x of the middle of stripe s in a picture `width` pixels wide.
std::uint32_t numbered_stripe_x(int s, std::uint32_t width) {
    const double centre = (s * stripe_columns + stripe_columns / 2.0) * 16.0 / 608.0;
    return static_cast<std::uint32_t>(centre * width);
}

int numbered_make(const char* name, long frames, long extra) {
    std::FILE* out = std::fopen(name, "wb");
    if (!out) return 1;
    static stream_planes p;
    static stream_frame frame;
    for (long f = 0; f <= frames; ++f) {
        p.bitmap.fill(0x55); // every pixel takes the high nibble of its colour byte
        for (int r = 0; r < stream_cell_rows; ++r)
            for (int c = 0; c < stream_columns; ++c) {
                const int stripe = c / stripe_columns;
                bool on = stripe == numbered_bits;
                if (stripe < numbered_bits) on = (f >> stripe) & 1;
                const auto v = static_cast<std::uint8_t>(on ? lit : dark);
                p.colour[static_cast<std::size_t>(r) * stream_columns + c] = v;
                p.colour[stream_colour_b + static_cast<std::size_t>(r) * stream_columns + c] = v;
            }
        p.colour[stream_bg_a] = p.colour[stream_bg_b] = 0;
        for (std::size_t i = 0; i < p.audio.size(); ++i)
            p.audio[i] = numbered_sample(f, static_cast<long>(i));
        frame_pack(p, frame);
        const std::size_t n = f < frames ? frame.size() : static_cast<std::size_t>(extra);
        if (std::fwrite(frame.data(), 1, n, out) != n) return 1;
    }
    return std::fclose(out) == 0 ? 0 : 1;
}

// Reads the stripes at the middle row of a window dump or a PPM screenshot.
int numbered_read(const char* name) {
    std::ifstream in(name, std::ios::binary);
    const bytes x{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    numbered_pixels p{};
    if (!in.is_open() || !(numbered_xwd(x, p) || numbered_ppm(x, p))) return -2;
    if (p.width == 0 || p.height == 0 || x.size() < p.first + p.line * p.height) return -2;
    const std::uint32_t y = p.height / 2;
    int number = 0;
    for (int s = 0; s <= numbered_bits; ++s) {
        const std::uint32_t px = numbered_stripe_x(s, p.width);
        const int green = x[p.first + static_cast<std::size_t>(y) * p.line + px * p.step + p.green];
        const bool on = green > 0x80;
        if (green > 0x40 && green < 0xC0) return -1;
        if (s == numbered_bits) {
            if (!on) return -1;
        } else if (on) {
            number |= 1 << s;
        }
    }
    return number;
}
