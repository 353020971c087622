// sorvel-web-frames: one-frame streams for the web player's picture tests.
//   sorvel-web-frames random OUT   a frame of seeded random picture bytes (every colour of both
//                                  sets in use) with silent sound
//   sorvel-web-frames blank OUT    the frame that decodes to a blank picture and silence: what the
//                                  player shows and plays for an empty stream (its input buffer
//                                  before any read has delivered data)
//   sorvel-web-frames numbered N OUT
//                                  N frames, each a picture of its own (seeded random bytes) and
//                                  sound that names it: samples 0 and 1 are 1 + i % 250 and
//                                  1 + i / 250 for frame i, never silence (128), so that a test
//                                  can tell which frame each buffer it hears comes from
#include "format/frame_pack.h"
#include "format/stream.h"
#include "support/random_planes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int numbered(long frames, const char* name) {
    std::FILE* out = std::fopen(name, "wb");
    if (!out) return 1;
    static stream_planes planes;
    static stream_frame frame;
    bool ok = true;
    for (long i = 0; i < frames && ok; ++i) {
        random_planes(20261215 + static_cast<unsigned>(i), planes);
        for (std::size_t j = 0; j < planes.audio.size(); ++j)
            planes.audio[j] =
                static_cast<std::uint8_t>(64 + (j + static_cast<std::size_t>(i)) % 32);
        planes.audio[0] = static_cast<std::uint8_t>(1 + i % 250);
        planes.audio[1] = static_cast<std::uint8_t>(1 + i / 250);
        frame_pack(planes, frame);
        ok = std::fwrite(frame.data(), 1, frame.size(), out) == frame.size();
    }
    return std::fclose(out) == 0 && ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    static stream_frame frame;
    if (argc == 4 && std::strcmp(argv[1], "numbered") == 0) {
        const long frames = std::strtol(argv[2], nullptr, 10);
        if (frames <= 0 || frames > 250L * 250) return 2;
        return numbered(frames, argv[3]);
    }
    if (argc == 3 && std::strcmp(argv[1], "random") == 0) {
        static stream_planes planes;
        random_planes(20261215, planes);
        planes.audio.fill(128);
        frame_pack(planes, frame);
    } else if (argc == 3 && std::strcmp(argv[1], "blank") == 0) {
        stream_blank(frame);
    } else {
        std::fputs("usage: sorvel-web-frames random|blank OUT | numbered N OUT\n", stderr);
        return 2;
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out || std::fwrite(frame.data(), 1, frame.size(), out) != frame.size()) return 1;
    return std::fclose(out) == 0 ? 0 : 1;
}
