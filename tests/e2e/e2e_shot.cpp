// sorvel-e2e-shot: checks that a region of a screenshot shows the first frame of a stream as the
// player draws it, scaled to the region by nearest neighbour.
//   sorvel-e2e-shot [--near] SHOT.xwd STREAM X Y W H
// Without --near every pixel must be the palette colour of source pixel (x * 608 / W, y * 352 / H).
// With --near a pixel may come from a source pixel one step away in either direction (scalers
// round positions differently), but must still be that exact colour: no blending, no smoothing.
// Exit 0 on a match, 1 on a mismatch, 2 on bad input.
#include "e2e_xwd.h"
#include "format/palette.h"
#include "format/render.h"
#include "format/stream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::uint32_t source_rgb(int x, int y) {
    const std::uint8_t index = framebuffer[static_cast<std::size_t>(y) * player_width + x];
    return player_palette[index] & 0xFFFFFF;
}

bool near_match(std::uint32_t got, int sx, int sy) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int x = sx + dx, y = sy + dy;
            if (x >= 0 && y >= 0 && x < player_width && y < player_height &&
                source_rgb(x, y) == got)
                return true;
        }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    bool near = false;
    if (argc > 1 && std::strcmp(argv[1], "--near") == 0) {
        near = true;
        --argc;
        ++argv;
    }
    if (argc != 7) {
        std::fputs("usage: sorvel-e2e-shot [--near] SHOT.xwd STREAM X Y W H\n", stderr);
        return 2;
    }
    e2e_image shot;
    if (!e2e_xwd_read(argv[1], shot)) return 2;
    static stream_frame frame;
    static stream_planes planes;
    std::FILE* in = std::fopen(argv[2], "rb");
    if (!in || std::fread(frame.data(), 1, frame.size(), in) != frame.size()) {
        std::fprintf(stderr, "%s: no whole frame\n", argv[2]);
        return 2;
    }
    std::fclose(in);
    stream_decode(frame, planes);
    render_frame(planes.bitmap.data(), planes.colour.data());

    const int ox = std::atoi(argv[3]), oy = std::atoi(argv[4]);
    const int w = std::atoi(argv[5]), h = std::atoi(argv[6]);
    if (ox < 0 || oy < 0 || w <= 0 || h <= 0 || ox + w > shot.width || oy + h > shot.height) {
        std::fprintf(stderr, "region %dx%d+%d+%d is outside the %dx%d screenshot\n", w, h, ox, oy,
                     shot.width, shot.height);
        return 2;
    }
    long exact_misses = 0, near_misses = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int sx = static_cast<int>(static_cast<long>(x) * player_width / w);
            const int sy = static_cast<int>(static_cast<long>(y) * player_height / h);
            const std::uint32_t got = shot.at(ox + x, oy + y);
            if (got == source_rgb(sx, sy)) continue;
            ++exact_misses;
            if (near_match(got, sx, sy)) continue;
            if (++near_misses <= 5)
                std::fprintf(stderr, "pixel (%d,%d): got %06X, want %06X from source (%d,%d)\n", x,
                             y, got, source_rgb(sx, sy), sx, sy);
        }
    std::printf("%dx%d: %ld pixels differ from exact nearest neighbour, %ld from any neighbour\n",
                w, h, exact_misses, near_misses);
    return (near ? near_misses : exact_misses) == 0 ? 0 : 1;
}
