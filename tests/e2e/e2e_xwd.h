// Reads an X window dump (xwd) of a 24-bit TrueColor or DirectColor screen into 0xRRGGBB pixels.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct e2e_image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb; // row-major, 0xRRGGBB
    std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

// False with a message on stderr when the file is not such a dump.
bool e2e_xwd_read(const std::string& path, e2e_image& out);
