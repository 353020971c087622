// Fuzz target: any bytes as a stream, read as the player and the exporter read it (one pass, a
// short last frame, and the frame after the rewind), each frame rendered and blended.
#include "encoder/picture.h"
#include "format/stream_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = size ? fmemopen(const_cast<std::uint8_t*>(data), size, "rb")
                        : std::fopen("/dev/null", "rb");
    if (!f) return 0;
    static stream_reader reader;
    static std::uint8_t rgb[picture_rgb_bytes];
    stream_reader_start(reader, f);
    const std::size_t reads = size / stream_frame_bytes + 2;
    for (std::size_t i = 0; i < reads; ++i) {
        stream_reader_next(reader);
        picture_blend(reader.planes, rgb);
    }
    stream_reader_close(reader);
    return 0;
}
