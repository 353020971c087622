// Picture encoder quality and speed: PSNR of the blend a viewer sees against the source, plain and
// after a 3 x 3 blur, for the naive encoder, this encoder (plain and dithered) and the bound
// without cell limits, on four clips; and the encoder's frames per second of CPU time on one core
// (the encoding and the blend for the measure; reading the source is not counted).
// Usage: sorvel-encode-quality [--frames N] [DEMO_STREAM]
#include "bench/landscape.h"
#include "bench/picture_quality.h"
#include "format/stream_reader.h"
#include "toolkit/media_in.h"
#include "toolkit/picture_encode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

using clip = std::vector<std::vector<std::uint8_t>>;

clip demo_clip(const char* path, int frames) {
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

clip landscape_clip(int frames) {
    clip out;
    for (int t = 0; t < frames; ++t) {
        out.emplace_back(picture_rgb_bytes);
        landscape_frame(t, picture_width, picture_height, out.back().data());
    }
    return out;
}

// CPU time of this thread: the figure stays honest when other programs share the machine.
double cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

struct result {
    quality_sum sum;
    double seconds = 0;
};

template <class Encode> result measure(const clip& pictures, Encode encode) {
    result r;
    static stream_planes planes;
    std::vector<std::uint8_t> shown(picture_rgb_bytes);
    for (const auto& source : pictures) {
        const double start = cpu_seconds();
        encode(source.data(), planes, shown.data());
        r.seconds += cpu_seconds() - start;
        quality_add(r.sum, source.data(), shown.data());
    }
    return r;
}

double plain(const result& r) {
    return quality_psnr(r.sum.plain, r.sum.values);
}
double blurred(const result& r) {
    return quality_psnr(r.sum.blurred, r.sum.values);
}

} // namespace

int main(int argc, char** argv) {
    int frames = 50;
    const char* demo = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
            frames = std::atoi(argv[++i]);
        else
            demo = argv[i];
    }
    struct named {
        const char* name;
        clip pictures;
        std::string missing; // why there are no pictures
    } clips[] = {
        {"demo", demo ? demo_clip(demo, frames) : clip{}, "give the demo stream"},
        {"testsrc2", {}, ""},
        {"mandelbrot", {}, ""},
        {"landscape", landscape_clip(frames), ""},
    };
    clips[1].pictures = lavfi_clip("testsrc2=size=608x352:rate=12.5", frames, clips[1].missing);
    clips[2].pictures = lavfi_clip("mandelbrot=size=608x352:rate=12.5", frames, clips[2].missing);
    std::printf("PSNR in dB (plain / after 3x3 blur), %d frames per clip\n", frames);
    std::printf("%-11s %13s %13s %13s %13s %9s %11s\n", "clip", "naive", "encoder", "dithered",
                "bound", "of gap", "encoder fps");
    int failures = 0;
    for (const named& c : clips) {
        if (c.pictures.empty()) {
            std::printf("%-11s (no pictures: %s)\n", c.name, c.missing.c_str());
            continue;
        }
        const result naive =
            measure(c.pictures, [](const std::uint8_t* src, stream_planes& p, std::uint8_t* shown) {
                quality_naive(src, p);
                picture_blend(p, shown);
            });
        const result enc =
            measure(c.pictures, [](const std::uint8_t* src, stream_planes& p, std::uint8_t* shown) {
                picture_encode(src, p, {});
                picture_blend(p, shown);
            });
        const result dith =
            measure(c.pictures, [](const std::uint8_t* src, stream_planes& p, std::uint8_t* shown) {
                picture_encode(src, p, {true});
                picture_blend(p, shown);
            });
        const result bound =
            measure(c.pictures, [](const std::uint8_t* src, stream_planes&, std::uint8_t* shown) {
                quality_bound(src, shown);
            });
        const double gap = plain(bound) - plain(naive);
        const double share = gap > 0 ? (plain(enc) - plain(naive)) / gap : 1;
        std::printf("%-11s %6.2f/%6.2f %6.2f/%6.2f %6.2f/%6.2f %6.2f/%6.2f %8.0f%% %11.1f\n",
                    c.name, plain(naive), blurred(naive), plain(enc), blurred(enc), plain(dith),
                    blurred(dith), plain(bound), blurred(bound), share * 100,
                    c.pictures.size() / enc.seconds);
        if (plain(enc) < plain(naive) || (gap >= 1 && share < 0.5)) ++failures;
    }
    std::printf("real time is 12.5 fps; 'of gap': share of the way from naive to the bound "
                "(plain), target 50%%\n");
    return failures ? 1 : 0;
}
