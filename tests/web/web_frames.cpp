// sorvel-web-frames: one-frame streams for the web player's picture tests.
//   sorvel-web-frames random OUT   a frame of seeded random picture bytes (every colour of both
//                                  sets in use) with silent sound
//   sorvel-web-frames blank OUT    the frame that decodes to a blank picture and silence: what the
//                                  player shows and plays for an empty stream (its input buffer
//                                  before any read has delivered data)
#include "format/frame_pack.h"
#include "format/stream.h"
#include "support/random_planes.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    static stream_frame frame;
    if (argc == 3 && std::strcmp(argv[1], "random") == 0) {
        static stream_planes planes;
        random_planes(20261215, planes);
        planes.audio.fill(128);
        frame_pack(planes, frame);
    } else if (argc == 3 && std::strcmp(argv[1], "blank") == 0) {
        stream_blank(frame);
    } else {
        std::fputs("usage: sorvel-web-frames random|blank OUT\n", stderr);
        return 2;
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out || std::fwrite(frame.data(), 1, frame.size(), out) != frame.size()) return 1;
    return std::fclose(out) == 0 ? 0 : 1;
}
