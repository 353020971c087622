// sorvel-shot-check: makes a one-frame test stream, and checks a screenshot of the player's window
// against that frame as the player draws it (render_frame, player_palette) stretched to the
// screenshot's size by the nearest source pixel, src = dst * src_size / dst_size.
//   sorvel-shot-check stream OUT         writes a one-frame stream of random pictures bytes
//   sorvel-shot-check compare STREAM PPM 0 when every pixel matches, else 1 with the first misses
#include "format/frame_pack.h"
#include "format/palette.h"
#include "format/render.h"

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

int make_stream(const char* out_name) {
    stream_planes planes{};
    std::mt19937 rng(20261215);
    for (auto& b : planes.bitmap)
        b = static_cast<std::uint8_t>(rng());
    for (auto& b : planes.colour)
        b = static_cast<std::uint8_t>(rng());
    for (auto& b : planes.audio)
        b = 128;
    stream_frame frame{};
    frame_pack(planes, frame);
    std::FILE* out = std::fopen(out_name, "wb");
    if (!out || std::fwrite(frame.data(), 1, frame.size(), out) != frame.size()) return 2;
    return std::fclose(out) == 0 ? 0 : 2;
}

// Next number of a PPM header, skipping white space and comments; -1 when there is none.
int ppm_number(std::FILE* in) {
    int c = std::fgetc(in);
    for (;;) {
        if (c == '#')
            while (c != '\n' && c != EOF)
                c = std::fgetc(in);
        else if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            c = std::fgetc(in);
        else
            break;
    }
    if (c < '0' || c > '9') return -1;
    int n = 0;
    for (; c >= '0' && c <= '9'; c = std::fgetc(in))
        n = n * 10 + (c - '0');
    return n; // the one white-space byte after the number is consumed
}

// Reads a binary PPM (P6, maxval 255) into RGB bytes.
bool read_ppm(const char* name, int& w, int& h, std::vector<std::uint8_t>& rgb) {
    std::FILE* in = std::fopen(name, "rb");
    if (!in) return false;
    bool ok = std::fgetc(in) == 'P' && std::fgetc(in) == '6';
    if (ok) {
        w = ppm_number(in);
        h = ppm_number(in);
        ok = w > 0 && h > 0 && ppm_number(in) == 255;
    }
    if (ok) {
        rgb.resize(static_cast<std::size_t>(w) * h * 3);
        ok = std::fread(rgb.data(), 1, rgb.size(), in) == rgb.size();
    }
    std::fclose(in);
    return ok;
}

int compare(const char* stream_name, const char* shot_name) {
    stream_frame frame{};
    std::FILE* in = std::fopen(stream_name, "rb");
    if (!in || std::fread(frame.data(), 1, frame.size(), in) != frame.size()) {
        std::printf("cannot read a frame from %s\n", stream_name);
        return 2;
    }
    std::fclose(in);
    static stream_planes planes;
    stream_decode(frame, planes);
    render_frame(planes.bitmap.data(), planes.colour.data());

    int w = 0, h = 0;
    std::vector<std::uint8_t> rgb;
    if (!read_ppm(shot_name, w, h, rgb)) {
        std::printf("cannot read %s as a binary PPM\n", shot_name);
        return 2;
    }
    long misses = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const long long sx = static_cast<long long>(x) * player_width / w;
            const long long sy = static_cast<long long>(y) * player_height / h;
            const std::uint32_t word =
                player_palette[framebuffer[static_cast<std::size_t>(sy * player_width + sx)]];
            const std::uint8_t want[3] = {static_cast<std::uint8_t>(word >> 16),
                                          static_cast<std::uint8_t>(word >> 8),
                                          static_cast<std::uint8_t>(word)};
            const std::uint8_t* got = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
            if (std::memcmp(got, want, 3) != 0 && misses++ < 5)
                std::printf(
                    "%dx%d: pixel (%d, %d) is %d,%d,%d, want %d,%d,%d (source %lld, %lld)\n", w, h,
                    x, y, got[0], got[1], got[2], want[0], want[1], want[2], sx, sy);
        }
    if (misses) std::printf("%dx%d: %ld of %d pixels differ\n", w, h, misses, w * h);
    return misses ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "stream") == 0) return make_stream(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "compare") == 0) return compare(argv[2], argv[3]);
    std::fprintf(stderr, "usage: sorvel-shot-check stream OUT | compare STREAM SHOT.ppm\n");
    return 2;
}
