// sorvel-e2e-shot: makes a one-frame test stream, and checks that a region of a screenshot shows
// the first frame of a stream as the player draws it (render_frame, player_palette), scaled to the
// region as the player's scaler maps it: source (x * 608 / W, screen_scale_row(y, 352, H)) at
// region pixel (x, y), the nearest column and a row of the nearest fat pixel.
//   sorvel-e2e-shot stream OUT                       writes a one-frame stream of random pictures
//   sorvel-e2e-shot [--near] SHOT STREAM [X Y W H]     SHOT an xwd dump or a binary PPM
//   sorvel-e2e-shot osd SHOT                          whether the on-screen display is shown
// The region defaults to the whole screenshot. With --near a pixel may come from a source pixel
// one step away in either direction (scalers round positions differently), but must still be that
// exact colour: no blending, no smoothing. Colours are compared at the screenshot's own channel
// width: each palette colour rounded to the nearest level that width holds (a 16-bit window
// cannot show them exactly, nor need a 30-bit one show more than the 8 bits given).
//   sorvel-e2e-shot --full-screen SHOT STREAM        the whole screenshot as full screen shows it:
//                                                    the frame in the rectangle of its own shape
//                                                    (screen_frame_place), #000000 around it
// Exit 0 on a match, 1 on a mismatch, 2 on bad input. osd: 0 when the display's panel colour
// fills the bottom row (the panel spans it), 1 when not.
#include "e2e_ppm.h"
#include "e2e_xwd.h"
#include "format/frame_pack.h"
#include "format/palette.h"
#include "format/render.h"
#include "format/stream_reader.h"
#include "screen/screen_frame.h"
#include "screen/screen_overlay.h"
#include "screen/screen_scale.h"
#include "support/random_planes.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int make_stream(const char* out_name) {
    static stream_planes planes;
    random_planes(20261215, planes);
    planes.audio.fill(128);
    static stream_frame frame;
    frame_pack(planes, frame);
    std::FILE* out = std::fopen(out_name, "wb");
    if (!out || std::fwrite(frame.data(), 1, frame.size(), out) != frame.size()) return 2;
    return std::fclose(out) == 0 ? 0 : 2;
}

// Renders the stream's first frame into the framebuffer; false when it has no whole frame.
bool render_first_frame(const char* name) {
    std::FILE* in = std::fopen(name, "rb");
    if (!in) return false;
    static stream_reader reader;
    stream_reader_start(reader, in);
    const bool whole = stream_reader_next(reader) == stream_frame_bytes;
    stream_reader_close(reader);
    if (whole) render_frame(reader.planes.bitmap.data(), reader.planes.colour.data());
    return whole;
}

int shot_bits[3] = {8, 8, 8}; // the screenshot's channel widths

// A palette channel at a channel width of bits: the nearest of its levels.
std::uint32_t level(std::uint32_t value, int bits) {
    const double top = (1 << bits) - 1;
    return static_cast<std::uint32_t>(std::lround(value * top / 255.0));
}

std::uint32_t source_rgb(int x, int y) {
    const std::uint8_t index = framebuffer[static_cast<std::size_t>(y) * framebuffer_width + x];
    const std::uint32_t c = player_palette[index];
    return e2e_pack(level(c >> 16 & 0xFF, shot_bits[0]), level(c >> 8 & 0xFF, shot_bits[1]),
                    level(c & 0xFF, shot_bits[2]));
}

// A pixel as text: #RRGGBB at 8 bits a channel, else its levels.
std::string text(std::uint32_t p) {
    char out[40];
    const unsigned r = p >> 20 & 0x3FF, g = p >> 10 & 0x3FF, b = p & 0x3FF;
    if (shot_bits[0] == 8 && shot_bits[1] == 8 && shot_bits[2] == 8)
        std::snprintf(out, sizeof out, "%02X%02X%02X", r, g, b);
    else
        std::snprintf(out, sizeof out, "(%u,%u,%u)", r, g, b);
    return out;
}

bool near_match(std::uint32_t got, int sx, int sy) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int x = sx + dx, y = sy + dy;
            if (x >= 0 && y >= 0 && x < framebuffer_width && y < framebuffer_height &&
                source_rgb(x, y) == got)
                return true;
        }
    return false;
}

// The pixels of the screenshot outside the rectangle that are not black; the first ones printed.
long count_not_black(const e2e_image& shot, const screen_frame_rect& r) {
    long wrong = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) continue;
            if (shot.at(x, y) == 0) continue;
            if (++wrong <= 5)
                std::fprintf(stderr, "pixel (%d,%d) around the picture: got %s, want black\n", x, y,
                             text(shot.at(x, y)).c_str());
        }
    return wrong;
}

bool read_shot(const char* shot_name, e2e_image& shot) {
    char magic[2] = {};
    if (std::FILE* f = std::fopen(shot_name, "rb")) {
        if (std::fread(magic, 1, 2, f) != 2) magic[0] = 0;
        std::fclose(f);
    }
    const bool ppm = magic[0] == 'P' && magic[1] == '6';
    if (!(ppm ? e2e_ppm_read(shot_name, shot) : e2e_xwd_read(shot_name, shot))) return false;
    for (int c = 0; c < 3; ++c)
        shot_bits[c] = shot.bits[c];
    return true;
}

int check_osd(const char* shot_name) {
    e2e_image shot;
    if (!read_shot(shot_name, shot)) return 2;
    screen_colour table[256] = {};
    screen_overlay_colours(table);
    const screen_colour& c = table[screen_overlay_panel];
    const std::uint32_t panel = e2e_pack(level(c.red, shot_bits[0]), level(c.green, shot_bits[1]),
                                         level(c.blue, shot_bits[2]));
    int count = 0;
    for (int x = 0; x < shot.width; ++x)
        count += shot.at(x, shot.height - 1) == panel;
    std::printf("%d of %d pixels of the bottom row in the display's panel colour\n", count,
                shot.width);
    return count == shot.width ? 0 : 1;
}

int check(bool near, bool full_screen, const char* shot_name, const char* stream_name,
          char** region) {
    e2e_image shot;
    if (!read_shot(shot_name, shot)) return 2;
    if (!render_first_frame(stream_name)) {
        std::fprintf(stderr, "%s: no whole frame\n", stream_name);
        return 2;
    }
    int ox = 0, oy = 0, w = shot.width, h = shot.height;
    long not_black = 0;
    if (full_screen) {
        const screen_frame_rect r =
            screen_frame_place(framebuffer_width, framebuffer_height, w, h, true);
        not_black = count_not_black(shot, r);
        std::printf("picture %dx%d+%d+%d, %ld pixels around it not black\n", r.w, r.h, r.x, r.y,
                    not_black);
        ox = r.x, oy = r.y, w = r.w, h = r.h;
    } else if (region) {
        ox = std::atoi(region[0]), oy = std::atoi(region[1]);
        w = std::atoi(region[2]), h = std::atoi(region[3]);
    }
    if (ox < 0 || oy < 0 || w <= 0 || h <= 0 || ox + w > shot.width || oy + h > shot.height) {
        std::fprintf(stderr, "region %dx%d+%d+%d is outside the %dx%d screenshot\n", w, h, ox, oy,
                     shot.width, shot.height);
        return 2;
    }
    long exact_misses = 0, near_misses = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int sx = static_cast<int>(static_cast<long>(x) * framebuffer_width / w);
            const int sy = screen_scale_row(y, framebuffer_height, h);
            const std::uint32_t got = shot.at(ox + x, oy + y);
            if (got == source_rgb(sx, sy)) continue;
            ++exact_misses;
            if (near_match(got, sx, sy)) continue;
            if (++near_misses <= 5)
                std::fprintf(stderr, "pixel (%d,%d): got %s, want %s from source (%d,%d)\n", x, y,
                             text(got).c_str(), text(source_rgb(sx, sy)).c_str(), sx, sy);
        }
    std::printf("%d:%d:%d bits, %dx%d: %ld pixels differ from exact nearest neighbour, %ld from "
                "any neighbour\n",
                shot_bits[0], shot_bits[1], shot_bits[2], w, h, exact_misses, near_misses);
    return (near ? near_misses : exact_misses) == 0 && not_black == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "stream") == 0) return make_stream(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "osd") == 0) return check_osd(argv[2]);
    const bool near = argc > 1 && std::strcmp(argv[1], "--near") == 0;
    const bool full_screen = argc > 1 && std::strcmp(argv[1], "--full-screen") == 0;
    const int first = near || full_screen ? 2 : 1; // SHOT
    if (argc == first + 2) return check(near, full_screen, argv[first], argv[first + 1], nullptr);
    if (argc == first + 6 && !full_screen)
        return check(near, false, argv[first], argv[first + 1], argv + first + 2);
    std::fputs("usage: sorvel-e2e-shot stream OUT | osd SHOT | [--near] SHOT STREAM [X Y W H] | "
               "--full-screen SHOT STREAM\n",
               stderr);
    return 2;
}
