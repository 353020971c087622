// sorvel-e2e-samples: writes the sound of one pass of the player's loop through a stream, as raw
// unsigned 8-bit mono at 8000 Hz: every frame's 640 samples in order, read the way the player
// reads them. A stream of whole frames ends each pass with its last frame once more (the read that
// meets the end delivers nothing and the buffer still holds it); a short last frame is completed
// with the bytes of the frame before it. The player plays this pass over and over.
//   sorvel-e2e-samples STREAM OUT
#include "format/stream_reader.h"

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
    static stream_reader reader;
    stream_reader_start(reader, in);
    // The pass ends with the first read that is not a whole frame: an empty read after a whole
    // last frame plays the buffer unchanged, a short one completes it with older bytes.
    bool whole = true;
    while (whole) {
        whole = stream_reader_next(reader) == stream_frame_bytes;
        std::fwrite(reader.planes.audio.data(), 1, reader.planes.audio.size(), out);
    }
    stream_reader_close(reader);
    return std::fclose(out) == 0 ? 0 : 1;
}
