// Fuzz target: any bytes as a picture of a folder source, read as the encoder reads it.
#include "toolkit/picture.h"
#include "toolkit/png_io.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0; // no buffer to open as a file
    std::FILE* f = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!f) return 0;
    static std::uint8_t rgb[picture_rgb_bytes];
    std::string error;
    png_read_rgb(f, "fuzz.png", picture_width, picture_height, rgb, error);
    std::fclose(f);
    return 0;
}
