// sorvel-e2e-samples: writes the sound a stream should play, one pass through it: every frame's
// 640 samples in order, as raw unsigned 8-bit mono at 8000 Hz.
//   sorvel-e2e-samples STREAM OUT
#include "../../player/stream.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: sorvel-e2e-samples STREAM OUT\n", stderr);
        return 1;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!in || !out) {
        std::perror("sorvel-e2e-samples");
        return 1;
    }
    static stream_frame frame;
    static stream_planes planes;
    while (std::fread(frame.data(), 1, frame.size(), in) == frame.size()) {
        stream_decode(frame, planes);
        std::fwrite(planes.audio.data(), 1, planes.audio.size(), out);
    }
    std::fclose(in);
    return std::fclose(out) == 0 ? 0 : 1;
}
