// X window dump reader: the 100-byte big-endian header, the window name, the colour entries, then
// rows of pixels in the dump's byte order, split into red, green and blue by the header's masks.
// A DirectColor dump looks each channel up in its colour entries (16-bit intensities, brought to
// the channel's width).
#include "e2e_xwd.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

std::uint32_t be32(const unsigned char* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::uint32_t be16(const unsigned char* p) {
    return std::uint32_t{p[0]} << 8 | p[1];
}

int mask_bits(std::uint32_t mask) {
    int bits = 0;
    for (; mask; mask >>= 1)
        bits += mask & 1;
    return bits;
}

// The channel that mask selects, at its own width.
std::uint32_t channel(std::uint32_t pixel, std::uint32_t mask) {
    if (!mask) return 0;
    int shift = 0;
    while (!(mask >> shift & 1))
        ++shift;
    return (pixel & mask) >> shift;
}

} // namespace

bool e2e_xwd_read(const std::string& path, e2e_image& out) {
    std::ifstream f(path, std::ios::binary);
    const std::vector<unsigned char> d((std::istreambuf_iterator<char>(f)),
                                       std::istreambuf_iterator<char>());
    if (d.size() < 100) {
        std::fprintf(stderr, "%s: not an xwd file\n", path.c_str());
        return false;
    }
    auto field = [&](int i) { return be32(&d[static_cast<std::size_t>(i) * 4]); };
    const std::uint32_t header_size = field(0), version = field(1), format = field(2);
    const std::uint32_t width = field(4), height = field(5), byte_order = field(7);
    const std::uint32_t bpp = field(11), bytes_per_line = field(12), visual = field(13);
    const std::uint32_t masks[3] = {field(14), field(15), field(16)};
    const std::uint32_t ncolours = field(19);
    // Depth 24 is stored as 3 or 4 bytes a pixel; the row length tells which.
    const std::uint32_t bytes = width ? bytes_per_line / width : 0;
    int bits[3];
    for (int c = 0; c < 3; ++c)
        bits[c] = mask_bits(masks[c]);
    if (version != 7 || format != 2 || (visual != 4 && visual != 5) || bpp < 15 || bytes < 2 ||
        bytes > 4 || bits[0] < 5 || bits[0] > 10 || bits[1] < 5 || bits[1] > 10 || bits[2] < 5 ||
        bits[2] > 10) {
        std::fprintf(stderr,
                     "%s: want a TrueColor or DirectColor ZPixmap dump of 5 to 10 bits a channel\n",
                     path.c_str());
        return false;
    }
    // DirectColor looks each channel up in the colour map; TrueColor uses it as it is.
    std::vector<std::uint32_t> lookup[3];
    for (int c = 0; c < 3; ++c) {
        lookup[c].resize(std::size_t{1} << bits[c]);
        for (std::uint32_t i = 0; i < lookup[c].size(); ++i)
            lookup[c][i] = i;
    }
    const std::size_t colours_at = header_size;
    const std::size_t start = colours_at + static_cast<std::size_t>(ncolours) * 12;
    if (visual == 5 && d.size() >= start)
        for (std::uint32_t k = 0; k < ncolours; ++k) {
            const unsigned char* e = &d[colours_at + k * 12];
            const std::uint32_t pixel = be32(e);
            for (int c = 0; c < 3; ++c) {
                const std::uint32_t top = (1u << bits[c]) - 1;
                const std::uint32_t intensity = be16(e + 4 + 2 * c);
                lookup[c][channel(pixel, masks[c])] = (intensity * top + 32767) / 65535;
            }
        }
    if (d.size() < start + static_cast<std::size_t>(bytes_per_line) * height) {
        std::fprintf(stderr, "%s: truncated\n", path.c_str());
        return false;
    }
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    for (int c = 0; c < 3; ++c)
        out.bits[c] = bits[c];
    out.rgb.assign(static_cast<std::size_t>(width) * height, 0);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const unsigned char* p = &d[start + y * bytes_per_line + x * bytes];
            std::uint32_t pixel = 0;
            for (std::uint32_t i = 0; i < bytes; ++i)
                pixel |= std::uint32_t{p[i]} << (byte_order == 0 ? 8 * i : 8 * (bytes - 1 - i));
            out.rgb[y * width + x] =
                e2e_pack(lookup[0][channel(pixel, masks[0])], lookup[1][channel(pixel, masks[1])],
                         lookup[2][channel(pixel, masks[2])]);
        }
    return true;
}
