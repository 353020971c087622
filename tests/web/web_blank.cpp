// sorvel-web-blank: writes one frame that decodes to a blank picture and silence: what the player
// shows and plays for an empty stream (its input buffer before any read has delivered data).
//   sorvel-web-blank OUT
#include "../../player/stream.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: sorvel-web-blank OUT\n", stderr);
        return 2;
    }
    static stream_frame frame;
    stream_blank(frame);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(frame.data(), 1, frame.size(), out) != frame.size()) return 1;
    return std::fclose(out) == 0 ? 0 : 1;
}
