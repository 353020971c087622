// Picture encoder quality and speed: PSNR of the blend a viewer sees against the source, plain and
// after a 3 x 3 blur, flicker on still pixels, background switches and stripes, for the naive
// encoder, this encoder (plain and dithered) and the bound without cell limits, on six clips; and
// the encoder's frames per second of CPU time on one core (the encoding alone).
// Usage: sorvel-encode-quality [--frames N] [TEST_STREAM]
#include "encoder/picture_encode.h"
#include "format/stream_reader.h"
#include "support/landscape.h"
#include "support/picture_quality.h"
#include "toolkit/media_in.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

using clip = std::vector<std::vector<std::uint8_t>>;

clip stream_clip(const char* path, int frames) {
    clip out;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return out;
    static stream_reader reader;
    stream_reader_start(reader, f);
    // Whole frames of one pass.
    while (static_cast<int>(out.size()) < frames &&
           stream_reader_next(reader) == stream_frame_bytes) {
        out.emplace_back(picture_rgb_bytes);
        picture_blend(reader.planes, out.back().data());
    }
    stream_reader_close(reader);
    return out;
}

// The pictures of an ffmpeg source; fewer or none with a message in error.
clip lavfi_clip(const std::string& source, int frames, std::string& error) {
    clip out;
    const std::string seconds = std::to_string(frames / 12.5);
    if (!media_open_ffmpeg({"-f", "lavfi", "-t", seconds, "-i", source}, false, error)) return out;
    std::uint8_t audio[stream_audio_bytes];
    std::vector<std::uint8_t> rgb(picture_rgb_bytes);
    while (static_cast<int>(out.size()) < frames && media_read(rgb.data(), audio, error) == 1)
        out.push_back(rgb);
    media_close();
    return out;
}

clip generated_clip(void (*frame)(int, int, int, std::uint8_t*), int frames) {
    clip out;
    for (int t = 0; t < frames; ++t) {
        out.emplace_back(picture_rgb_bytes);
        frame(t, picture_width, picture_height, out.back().data());
    }
    return out;
}

// CPU time of this thread: the figure stays honest when other programs share the machine.
double cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// One picture as an encoder shows it: the blend, each fat pixel's two rows as palette entries,
// and the background pair (-1 without one).
struct shown_picture {
    std::vector<std::uint8_t> blend = std::vector<std::uint8_t>(picture_rgb_bytes);
    std::vector<std::uint8_t> first = std::vector<std::uint8_t>(picture_width * picture_height);
    std::vector<std::uint8_t> second = std::vector<std::uint8_t>(picture_width * picture_height);
    int background = -1;
};

void show_planes(const stream_planes& p, shown_picture& out) {
    picture_blend(p, out.blend.data());
    quality_rows(p, out.first.data(), out.second.data());
    out.background = (p.colour[stream_bg_a] & 15) << 4 | (p.colour[stream_bg_b] & 15);
}

struct result {
    quality_sum sum;
    quality_flicker flicker;
    quality_stripes stripes;
    int switches = 0; // frames whose background pair differs from the frame before
    int frames = 0;
    double seconds = 0;
};

// encode(source, planes, shown) writes planes, or with from_planes false the shown picture itself;
// only the call is timed.
template <class Encode> result measure(const clip& pictures, bool from_planes, Encode encode) {
    result r;
    static stream_planes planes;
    shown_picture shown, before;
    const std::uint8_t* source_before = nullptr;
    for (const auto& source : pictures) {
        const double start = cpu_seconds();
        encode(source.data(), planes, shown);
        r.seconds += cpu_seconds() - start;
        if (from_planes) show_planes(planes, shown);
        quality_add(r.sum, source.data(), shown.blend.data());
        quality_add_stripes(r.stripes, shown.first.data(), shown.second.data());
        if (source_before) {
            quality_add_flicker(r.flicker, source_before, source.data(), before.blend.data(),
                                shown.blend.data());
            r.switches += shown.background != before.background;
        }
        source_before = source.data();
        std::swap(shown, before);
        ++r.frames;
    }
    return r;
}

double plain(const result& r) {
    return quality_psnr(r.sum.plain, r.sum.values);
}
double blurred(const result& r) {
    return quality_psnr(r.sum.blurred, r.sum.values);
}
double flicker_percent(const result& r) {
    return r.flicker.still ? 100.0 * r.flicker.flipped / r.flicker.still : 0;
}
double stripe_percent(const result& r) {
    return r.stripes.pixels ? 100.0 * r.stripes.striped / r.stripes.pixels : 0;
}
// Background switches per 6 s (75 frames).
double switches_per_6s(const result& r) {
    return r.frames > 1 ? r.switches * 75.0 / (r.frames - 1) : 0;
}

} // namespace

int main(int argc, char** argv) {
    int frames = 50;
    const char* test_stream = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
            frames = std::atoi(argv[++i]);
        else
            test_stream = argv[i];
    }
    struct named {
        const char* name;
        clip pictures;
        std::string missing; // why there are no pictures
    } clips[] = {
        {"test", test_stream ? stream_clip(test_stream, frames) : clip{},
         "give the test stream (sorvel-demogen --test)"},
        {"testsrc2", {}, ""},
        {"mandelbrot", {}, ""},
        {"landscape", generated_clip(landscape_frame, frames), ""},
        {"zoom",
         generated_clip(
             [](int t, int w, int h, std::uint8_t* p) { landscape_zoom_frame(t, w, h, p); },
             landscape_shot_frames),
         ""},
        {"pan",
         generated_clip(
             [](int t, int w, int h, std::uint8_t* p) { landscape_pan_frame(t, w, h, p); },
             landscape_shot_frames),
         ""},
    };
    clips[1].pictures = lavfi_clip("testsrc2=size=608x352:rate=12.5", frames, clips[1].missing);
    clips[2].pictures = lavfi_clip("mandelbrot=size=608x352:rate=12.5", frames, clips[2].missing);

    struct row {
        const named* c;
        result naive, alone, enc, dith, bound;
    };
    std::vector<row> rows;
    for (const named& c : clips) {
        row r{&c, {}, {}, {}, {}, {}};
        if (c.pictures.empty()) {
            rows.push_back(r);
            continue;
        }
        r.naive = measure(c.pictures, true,
                          [](const std::uint8_t* src, stream_planes& p, shown_picture&) {
                              quality_naive(src, p);
                          });
        picture_encode_start();
        r.alone = measure(c.pictures, true,
                          [](const std::uint8_t* src, stream_planes& p, shown_picture&) {
                              picture_encode(src, p, {false, false});
                          });
        picture_encode_start();
        r.enc = measure(c.pictures, true,
                        [](const std::uint8_t* src, stream_planes& p, shown_picture&) {
                            picture_encode(src, p, {});
                        });
        picture_encode_start();
        r.dith = measure(c.pictures, true,
                         [](const std::uint8_t* src, stream_planes& p, shown_picture&) {
                             picture_encode(src, p, {true});
                         });
        r.bound = measure(
            c.pictures, false, [](const std::uint8_t* src, stream_planes&, shown_picture& shown) {
                quality_bound(src, shown.blend.data(), shown.first.data(), shown.second.data());
            });
        rows.push_back(r);
    }

    std::printf("PSNR in dB (plain / after 3x3 blur), %d frames per clip (zoom and pan %d)\n",
                frames, landscape_shot_frames);
    std::printf("%-11s %13s %13s %13s %13s %13s %7s %8s\n", "clip", "naive", "per frame", "encoder",
                "dithered", "bound", "of gap", "enc fps");
    int failures = 0;
    for (const row& r : rows) {
        if (r.c->pictures.empty()) {
            std::printf("%-11s (no pictures: %s)\n", r.c->name, r.c->missing.c_str());
            continue;
        }
        const double gap = plain(r.bound) - plain(r.naive);
        const double share = gap > 0 ? (plain(r.enc) - plain(r.naive)) / gap : 1;
        std::printf("%-11s %6.2f/%6.2f %6.2f/%6.2f %6.2f/%6.2f %6.2f/%6.2f %6.2f/%6.2f %6.0f%% "
                    "%8.1f\n",
                    r.c->name, plain(r.naive), blurred(r.naive), plain(r.alone), blurred(r.alone),
                    plain(r.enc), blurred(r.enc), plain(r.dith), blurred(r.dith), plain(r.bound),
                    blurred(r.bound), share * 100, r.c->pictures.size() / r.enc.seconds);
        if (plain(r.enc) < plain(r.naive) || (gap >= 1 && share < 0.5)) {
            std::printf("%-11s MISSED: the encoder must beat naive and go half of the gap\n",
                        r.c->name);
            ++failures;
        }
    }
    std::printf("real time is 12.5 fps; 'per frame': the encoder choosing every frame on its own "
                "by the blend alone;\n'of gap': share of the way from naive to the bound (plain), "
                "target 50%%\n\n");

    std::printf("flicker: %% of the pixels whose source stays within 2 levels that change their "
                "blend;\nswitches: background changes per 6 s; stripes: %% of fat pixels whose "
                "rows are > 64 luma apart\n");
    std::printf("%-11s %-35s %-21s %s\n", "", "flicker %", "switches / 6 s", "stripes %");
    std::printf("%-11s %6s %6s %6s %6s %6s  %6s %6s %6s  %6s %6s %6s %6s\n", "clip", "naive",
                "frame", "enc", "dither", "bound", "naive", "frame", "enc", "frame", "enc",
                "dither", "bound");
    for (const row& r : rows) {
        if (r.c->pictures.empty()) continue;
        std::printf("%-11s %6.2f %6.2f %6.2f %6.2f %6.2f  %6.1f %6.1f %6.1f  %6.1f %6.1f %6.1f "
                    "%6.1f\n",
                    r.c->name, flicker_percent(r.naive), flicker_percent(r.alone),
                    flicker_percent(r.enc), flicker_percent(r.dith), flicker_percent(r.bound),
                    switches_per_6s(r.naive), switches_per_6s(r.alone), switches_per_6s(r.enc),
                    stripe_percent(r.alone), stripe_percent(r.enc), stripe_percent(r.dith),
                    stripe_percent(r.bound));
    }

    // The steady choices' targets, against the naive encoder and the encoder frame by frame.
    std::printf("\ntargets (value / limit):\n");
    const auto check = [&](const row& r, const char* what, double value, double limit,
                           bool at_most) {
        const bool ok = at_most ? value <= limit : value >= limit;
        std::printf("  %-11s %-44s %7.3f %s %7.3f  %s\n", r.c->name, what, value,
                    at_most ? "<=" : ">=", limit, ok ? "ok" : "MISSED");
        failures += !ok;
    };
    for (const row& r : rows) {
        if (r.c->pictures.empty()) continue;
        const std::string name = r.c->name;
        if (name == "test")
            check(r, "comes back exactly (PSNR, 99: equal)", plain(r.enc), 99, false);
        check(r, "PSNR at most 0.3 dB below frame by frame", plain(r.enc), plain(r.alone) - 0.3,
              false);
        if (name == "landscape" || name == "zoom" || name == "pan")
            check(r, "stripes % at most half of frame by frame", stripe_percent(r.enc),
                  stripe_percent(r.alone) / 2, true);
        if (name == "zoom" || name == "pan") {
            check(r, "background switches per 6 s", switches_per_6s(r.enc), 3, true);
            check(r, "flicker % at most 1.5 x naive", flicker_percent(r.enc),
                  1.5 * flicker_percent(r.naive), true);
            check(r, "flicker % at most 1.5 x naive, dithered", flicker_percent(r.dith),
                  1.5 * flicker_percent(r.naive), true);
        }
    }
    return failures ? 1 : 0;
}
