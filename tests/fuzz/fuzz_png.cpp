// Fuzz target: any bytes as a picture of a folder source, read as the encoder reads it. libpng
// refuses a chunk whose CRC does not match, so that most changes would end at the first chunk
// they touch: the bytes are read as they are, then again with every chunk's CRC made right.
#include "encoder/picture.h"
#include "media/png_io.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

void read_picture(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!f) return;
    static std::uint8_t rgb[picture_rgb_bytes];
    std::string error;
    png_read_rgb(f, "fuzz.png", picture_width, picture_height, rgb, error);
    std::fclose(f);
}

// After the 8-byte signature, chunks of a 4-byte big-endian length, a 4-byte type, the data and
// the CRC of type and data.
void mend_crcs(std::vector<std::uint8_t>& png) {
    for (std::size_t pos = 8; pos + 12 <= png.size();) {
        const std::uint32_t len = static_cast<std::uint32_t>(png[pos]) << 24 | png[pos + 1] << 16 |
                                  png[pos + 2] << 8 | png[pos + 3];
        if (len > png.size() - pos - 12) return;
        const std::uint32_t crc =
            static_cast<std::uint32_t>(crc32(0, png.data() + pos + 4, len + 4));
        for (int i = 0; i < 4; ++i)
            png[pos + 8 + len + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        pos += 12 + len;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0; // no buffer to open as a file
    read_picture(data, size);
    std::vector<std::uint8_t> mended(data, data + size);
    mend_crcs(mended);
    read_picture(mended.data(), mended.size());
    return 0;
}
