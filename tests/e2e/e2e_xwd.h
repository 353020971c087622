// Reads an X window dump (xwd) of a TrueColor or DirectColor window of 15 bits or more into
// pixels that keep the channels at the dump's own width (8 bits at depth 24, 5 or 6 at depth 16,
// 10 at depth 30).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct e2e_image {
    int width = 0;
    int height = 0;
    int bits[3] = {8, 8, 8}; // bits of red, green and blue
    // Row-major; each pixel red << 20 | green << 10 | blue, every channel 0 to 2^bits - 1.
    std::vector<std::uint32_t> rgb;
    std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

// A pixel of e2e_image from its three channels.
inline std::uint32_t e2e_pack(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return red << 20 | green << 10 | blue;
}

// False with a message on stderr when the file is not such a dump.
bool e2e_xwd_read(const std::string& path, e2e_image& out);
