// Binary PPM reader: the header's three numbers (comments skipped), then 8-bit RGB rows.
#include "e2e_ppm.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

// The next number of the header, skipping white space and comments; -1 when there is none.
long header_number(std::istream& in) {
    for (int c = in.peek(); c != EOF; c = in.peek()) {
        if (c == '#')
            while (in.get() != '\n' && in)
                ;
        else if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            in.get();
        else
            break;
    }
    long value = -1;
    return in >> value ? value : -1;
}

} // namespace

bool e2e_ppm_read(const std::string& path, e2e_image& out) {
    std::ifstream in(path, std::ios::binary);
    char magic[2] = {};
    if (!in.read(magic, 2) || magic[0] != 'P' || magic[1] != '6') {
        std::fprintf(stderr, "%s: not a binary PPM\n", path.c_str());
        return false;
    }
    const long width = header_number(in), height = header_number(in), max = header_number(in);
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || max != 255) {
        std::fprintf(stderr, "%s: a PPM of %ldx%ld, maximum %ld\n", path.c_str(), width, height,
                     max);
        return false;
    }
    in.get(); // the one white space character before the pixels
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::string data(count * 3, '\0');
    if (!in.read(&data[0], static_cast<std::streamsize>(data.size()))) {
        std::fprintf(stderr, "%s: short of pixels\n", path.c_str());
        return false;
    }
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.bits[0] = out.bits[1] = out.bits[2] = 8;
    out.rgb.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        out.rgb[i] = e2e_pack(static_cast<std::uint8_t>(data[3 * i]),
                              static_cast<std::uint8_t>(data[3 * i + 1]),
                              static_cast<std::uint8_t>(data[3 * i + 2]));
    return true;
}
