// Picture encoder quality and speed: PSNR of the blend a viewer sees against the source, plain and
// after a 3 x 3 blur, flicker on still pixels, background switches and stripes, for the naive
// encoder, this encoder (plain and dithered) and the bound without cell limits, on six clips; and
// the encoder's frames per second of CPU time on one core (the encoding alone).
// With --corpus LIST (made by bench/corpus.sh) it measures the corpus's clips instead, the tuning
// half, the validation half or all, as a table per clip and a summary per half.
// Usage: sorvel-encode-quality [--frames N] [TEST_STREAM]
//        sorvel-encode-quality --corpus LIST [--half tuning|validation|all] [--frames N]
#include "encoder/picture_encode.h"
#include "format/stream_reader.h"
#include "media/media_in.h"
#include "support/landscape.h"
#include "support/picture_quality.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using clip = std::vector<std::vector<std::uint8_t>>;

// Collects the stream's pictures as the blend of their planes. A file that cannot be opened gives
// an empty clip, which main reports as having no pictures; a read that returns anything but a
// whole frame ends the loop, so the clip can be shorter than asked.
clip stream_clip(const char* path, int frames) {
    clip out;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return out;
    static stream_reader reader;
    stream_reader_start(reader, f);
    // Whole frames of one pass.
    while (static_cast<int>(out.size()) < frames &&
           stream_reader_next(reader) == stream_frame_bytes) {
        // The picture is added first and blended in place, which spares a copy.
        out.emplace_back(picture_rgb_bytes);
        picture_blend(reader.planes, out.back().data());
    }
    stream_reader_close(reader);
    return out;
}

// Up to frames pictures from ffmpeg run with these input arguments, as sorvel-encode takes them
// (stretched to 152 x 88, 12.5 a second); fewer or none with a message in error.
clip ffmpeg_clip(const std::vector<std::string>& input, int frames, std::string& error) {
    // A failure to open gives an empty clip. A read that returns anything but 1 ends the loop and
    // keeps the pictures already read, so callers test for an empty clip and not for a message.
    clip out;
    if (!media_open_ffmpeg(input, false, error)) return out;
    // Sound is read along with each picture and dropped; only the pictures are measured.
    std::uint8_t audio[stream_audio_bytes];
    std::vector<std::uint8_t> rgb(picture_rgb_bytes);
    while (static_cast<int>(out.size()) < frames && media_read(rgb.data(), audio, error) == 1)
        out.push_back(rgb);
    media_close();
    return out;
}

// Calls frame with t from 0 to frames - 1. It has to fill a whole picture of picture_rgb_bytes at
// the pointer it gets.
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
    // The buffers have their full size from the start, so encoders and quality functions can write
    // through the bare pointers, and measure can swap two of these without allocating per frame.
    std::vector<std::uint8_t> blend = std::vector<std::uint8_t>(picture_rgb_bytes);
    std::vector<std::uint8_t> first = std::vector<std::uint8_t>(picture_width * picture_height);
    std::vector<std::uint8_t> second = std::vector<std::uint8_t>(picture_width * picture_height);
    int background = -1;
};

// Turns planes into what measure compares. The pair is packed into one byte, a in the high four
// bits: a = 3 and b = 10 give 58, while the same colours the other way round give 163 and count as
// a switch. The value is never negative, so it cannot be taken for the -1 of a picture without a
// pair.
void show_planes(const stream_planes& p, shown_picture& out) {
    picture_blend(p, out.blend.data());
    quality_rows(p, out.first.data(), out.second.data());
    out.background = (p.colour[stream_bg_a] & 15) << 4 | (p.colour[stream_bg_b] & 15);
}

// Raw totals over a clip, filled by measure. The small functions below turn them into percentages
// and rates, each with its own answer for an empty denominator.
struct result {
    quality_sum sum;
    quality_flicker flicker;
    quality_stripes stripes;
    quality_edges edges;
    long specks = 0;        // isolated dark fat pixels over all frames
    long smooth_specks = 0; // isolated specks where the source is smooth, over all frames
    int switches = 0;       // frames whose background pair differs from the frame before
    int frames = 0;
    double seconds = 0;
};

// encode(source, planes, shown) writes planes, or with from_planes false the shown picture itself;
// only the call is timed.
template <class Encode> result measure(const clip& pictures, bool from_planes, Encode encode) {
    // Runs one encoder over a clip in order, since flicker, switches and the encoder's own state
    // depend on the frame before. The caller restarts a stateful encoder first; nothing here does
    // it.
    result r;
    // One per encoder type, kept between calls, so it still holds the last clip's final planes
    // until encode writes it.
    static stream_planes planes;
    shown_picture shown, before;
    // Points into the clip, which outlives the loop. It is null on the first picture alone, which
    // has nothing to be compared with.
    const std::uint8_t* source_before = nullptr;
    for (const auto& source : pictures) {
        const double start = cpu_seconds();
        encode(source.data(), planes, shown);
        r.seconds += cpu_seconds() - start;
        // Decoding the planes comes after the clock has been read, so it does not count as
        // encoding time. With from_planes false, encode must have filled blend, first and second
        // completely, since shown still holds an older picture.
        if (from_planes) show_planes(planes, shown);
        quality_add(r.sum, source.data(), shown.blend.data());
        quality_add_stripes(r.stripes, shown.first.data(), shown.second.data());
        quality_add_edges(r.edges, shown.blend.data());
        r.specks += quality_dark_specks(shown.blend.data());
        r.smooth_specks += quality_smooth_specks(source.data(), shown.blend.data());
        if (source_before) {
            quality_add_flicker(r.flicker, source_before, source.data(), before.blend.data(),
                                shown.blend.data());
            // Adds 0 or 1. Where encode writes the shown picture itself and leaves background
            // alone, both sides stay -1 and no switch is counted.
            r.switches += shown.background != before.background;
        }
        source_before = source.data();
        // Exchanges the buffers: before now holds this picture for the next comparison, and shown
        // holds an older one, to be overwritten.
        std::swap(shown, before);
        ++r.frames;
    }
    return r;
}

// Taken from the error summed over the whole clip, which is not the mean of the frames' PSNR
// values: a few bad frames weigh more.
double plain(const result& r) {
    return quality_psnr(r.sum.plain, r.sum.values);
}
double blurred(const result& r) {
    return quality_psnr(r.sum.blurred, r.sum.values);
}
// Of the pixels whose source held still, the share whose blend changed: 3 of 200 give 1.5. A clip
// without still pixels gives 0, not a division by zero.
double flicker_percent(const result& r) {
    return r.flicker.still ? 100.0 * r.flicker.flipped / r.flicker.still : 0;
}
double stripe_percent(const result& r) {
    return r.stripes.pixels ? 100.0 * r.stripes.striped / r.stripes.pixels : 0;
}
// Background switches per 6 s (75 frames).
double switches_per_6s(const result& r) {
    // Divides by the pairs of neighbouring frames, one fewer than the frames: 4 switches in 51
    // frames give 4 * 75 / 50 = 6. A single frame has no pair and gives 0.
    return r.frames > 1 ? r.switches * 75.0 / (r.frames - 1) : 0;
}

// The pictures of an ffmpeg source.
clip lavfi_clip(const std::string& source, int frames, std::string& error) {
    // The duration makes ffmpeg stop on its own, as these sources have no end: 50 frames are 4
    // seconds.
    return ffmpeg_clip({"-f", "lavfi", "-t", std::to_string(frames / 12.5), "-i", source}, frames,
                       error);
}

// A video file's pictures.
clip file_clip(const std::string& path, int frames, std::string& error) {
    // The prefix names ffmpeg's file protocol, so that a colon in the path is not taken for the
    // end of another protocol's name.
    return ffmpeg_clip({"-i", "file:" + path}, frames, error);
}

// Share of pixels whose source stays within 2 levels from one frame to the next.
double still_share(const clip& pictures) {
    // The source stands in for the blend as well, because only the count of still pixels is used
    // here; the flipped count is ignored.
    quality_flicker f;
    for (std::size_t t = 1; t < pictures.size(); ++t)
        quality_add_flicker(f, pictures[t - 1].data(), pictures[t].data(), pictures[t - 1].data(),
                            pictures[t].data());
    const double pixels = static_cast<double>(picture_width) * picture_height;
    // The average over the pairs of frames. A single picture counts as wholly still, which keeps
    // it out of the moving clips in run_corpus unless its kind is gradient.
    return pictures.size() > 1 ? f.still / (pixels * (pictures.size() - 1)) : 1;
}

// The clip's source as a result, for its cell-edge ratio.
quality_edges source_edges(const clip& pictures) {
    quality_edges e;
    for (const auto& p : pictures)
        quality_add_edges(e, p.data());
    return e;
}

double specks_per_frame(const result& r) {
    return r.frames ? static_cast<double>(r.specks) / r.frames : 0;
}
double smooth_specks_per_frame(const result& r) {
    return r.frames ? static_cast<double>(r.smooth_specks) / r.frames : 0;
}

// The corpus's clips of one half (or all), a row per clip and a summary per half. A moving clip
// has less than 90 % still pixels; its flicker is given against the naive encoder's.
int run_corpus(const char* list_path, const std::string& half, int frames) {
    // One encoder state serves all clips. picture_encode_start comes before each pass, so that no
    // pass begins with what the one before it left.
    const picture_encode_owner state = picture_encode_create();
    std::ifstream list(list_path);
    if (!list) {
        std::fprintf(stderr, "sorvel-encode-quality: cannot read %s (bench/corpus.sh makes it)\n",
                     list_path);
        return 2;
    }
    // Files in the list are relative to the list's own directory: "a/b/list" gives "a/b", a bare
    // "list" gives ".", and "/list" gives an empty base, to which the slash is added below.
    std::string base = list_path;
    base = base.find('/') == std::string::npos ? "." : base.substr(0, base.rfind('/'));
    // Sums over clips, divided by clips only when printed, except the worst_ fields, which are
    // maxima. The arrays hold the edgeH figure at 0 and edgeV at 1.
    struct summary {
        int clips = 0, moving = 0;
        double psnr = 0, dith_psnr = 0, gap = 0, worst_flicker = 0, worst_flicker_dith = 0;
        double edge[2] = {0, 0}, worst_edge[2] = {0, 0}, specks = 0, dith_specks = 0;
        double stripes = 0, fps = 0;
    };
    // Sorted by key, so "all" is printed ahead of "tuning" and "validation". With one half chosen,
    // its row and the "all" row show the same figures.
    std::map<std::string, summary> halves;
    std::printf("%-10s %-9s %-14s %5s | %6s %6s %6s %6s %6s | %5s %5s %5s %5s | %5s %5s %5s "
                "%5s | %5s %5s | %5s %5s %5s | %5s %5s | %5s\n",
                "half", "kind", "clip", "still", "naive", "enc", "dith", "bound", "gap", "flN",
                "flE", "xE", "xD", "edgeH", "edgeV", "dH", "dV", "strE", "strD", "spkS", "spkE",
                "spkD", "smE", "smD", "fps");
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::string h, kind, name, file;
        // Takes four fields separated by white space, so no name or file may contain a space.
        // Blank and short lines are skipped; further fields are ignored.
        if (!(fields >> h >> kind >> name >> file)) continue;
        if (half != "all" && h != half) continue;
        std::string error;
        std::string path = base;
        path += '/';
        path += file;
        const clip pictures = file_clip(path, frames, error);
        // Such a clip gets a line in the table but stays out of the summary, and the divisions by
        // the number of pictures below are never reached with zero.
        if (pictures.empty()) {
            std::printf("%-10s %-9s %-14s (no pictures: %s)\n", h.c_str(), kind.c_str(),
                        name.c_str(), error.c_str());
            continue;
        }
        const result naive =
            measure(pictures, true, [](const std::uint8_t* src, stream_planes& p, shown_picture&) {
                quality_naive(src, p);
            });
        picture_encode_start(*state);
        const result enc =
            measure(pictures, true, [&](const std::uint8_t* src, stream_planes& p, shown_picture&) {
                picture_encode(*state, src, p, {});
            });
        picture_encode_start(*state);
        const result dith =
            measure(pictures, true, [&](const std::uint8_t* src, stream_planes& p, shown_picture&) {
                picture_encode(*state, src, p, {true});
            });
        // The bound has no planes, as it ignores the cell limits; it writes the shown picture
        // directly, hence the false.
        const result bound = measure(
            pictures, false, [](const std::uint8_t* src, stream_planes&, shown_picture& shown) {
                quality_bound(src, shown.blend.data(), shown.first.data(), shown.second.data());
            });
        const quality_edges src_edges = source_edges(pictures);
        double source_specks = 0; // the source's own, for comparison
        for (const auto& picture : pictures)
            source_specks += quality_dark_specks(picture.data());
        source_specks /= pictures.size();
        const double still = still_share(pictures);
        // The flicker target holds on moving clips and on the slowly moving gradients.
        const bool moving = still < 0.9 || kind == "gradient";
        const double fl_naive = flicker_percent(naive);
        // Flicker relative to the naive encoder's: 1.2 % against 0.8 % gives 1.5. Where the naive
        // encoder has none, the answer is 0, to avoid dividing by zero.
        const auto times = [&](const result& r) {
            return fl_naive > 0 ? flicker_percent(r) / fl_naive : 0;
        };
        // Dividing by the source's own ratio takes out edges that the picture itself has at cell
        // borders: 1 means the encoder adds none on balance.
        double edge[2], dedge[2];
        for (int d = 0; d < 2; ++d) {
            const double s = quality_edge_ratio(src_edges, d);
            edge[d] = quality_edge_ratio(enc.edges, d) / s;
            dedge[d] = quality_edge_ratio(dith.edges, d) / s;
        }
        // Speed of the plain pass alone; the dithered pass is not timed in the table.
        const double fps = pictures.size() / enc.seconds;
        // The two flicker ratios are cut to four characters, not rounded: 1.257 shows as 1.25.
        // Clips that do not count as moving show a dash.
        std::printf("%-10s %-9s %-14s %4.0f%% | %6.2f %6.2f %6.2f %6.2f %6.2f | %5.2f %5.2f %5s "
                    "%5s | %5.2f %5.2f %5.2f %5.2f | %5.1f %5.1f | %5.1f %5.1f %5.1f | %5.1f %5.1f "
                    "| %5.0f\n",
                    h.c_str(), kind.c_str(), name.c_str(), still * 100, plain(naive), plain(enc),
                    plain(dith), plain(bound), plain(bound) - plain(enc), fl_naive,
                    flicker_percent(enc),
                    moving ? std::to_string(times(enc)).substr(0, 4).c_str() : "-",
                    moving ? std::to_string(times(dith)).substr(0, 4).c_str() : "-", edge[0],
                    edge[1], dedge[0], dedge[1], stripe_percent(enc), stripe_percent(dith),
                    source_specks, specks_per_frame(enc), specks_per_frame(dith),
                    smooth_specks_per_frame(enc), smooth_specks_per_frame(dith), fps);
        // Adds the clip twice, to its own half and to the total. A key's entry is created here on
        // its first clip, so clips is at least 1 in any entry printed later.
        for (const std::string& key : {h, std::string("all")}) {
            summary& s = halves[key];
            ++s.clips;
            s.psnr += plain(enc);
            s.dith_psnr += plain(dith);
            s.gap += plain(bound) - plain(enc);
            // Flicker against naive is judged on moving clips only, so a still clip cannot set the
            // worst value.
            if (moving) {
                ++s.moving;
                s.worst_flicker = std::max(s.worst_flicker, times(enc));
                s.worst_flicker_dith = std::max(s.worst_flicker_dith, times(dith));
            }
            for (int d = 0; d < 2; ++d) {
                s.edge[d] += edge[d];
                // The maximum covers the plain and the dithered pass, while the sum above it takes
                // the plain one alone.
                s.worst_edge[d] = std::max({s.worst_edge[d], edge[d], dedge[d]});
            }
            s.specks += specks_per_frame(enc);
            s.dith_specks += specks_per_frame(dith);
            s.stripes += stripe_percent(enc);
            s.fps += fps;
        }
        // Shows the row as soon as its clip is done, even when the output goes to a file or a
        // pipe.
        std::fflush(stdout);
    }
    std::printf("\nstill: share of pixels within 2 levels of the frame before; PSNR of the blend "
                "in dB; gap: bound - enc;\nflN, flE: flicker %% of the naive encoder and the "
                "encoder; xE, xD: flicker against naive (moving clips),\nplain and dithered; "
                "edgeH/V, dH/V: cell-edge luma step ratio against the source's, plain and\n"
                "dithered; str: stripes %%; spk: isolated dark fat pixels per frame (S: in the "
                "source); sm: isolated specks where the source is smooth per frame; fps: encoder "
                "frames per CPU second\n\n");
    std::printf("%-10s %5s %7s %7s %6s %9s %9s %11s %11s %7s %7s %6s %5s\n", "half", "clips",
                "PSNR", "dith", "gap", "flick max", "dith max", "edge H/V", "worst H/V", "spkE",
                "spkD", "str%", "fps");
    // Each clip weighs the same in the means, whatever its length.
    for (const auto& [key, s] : halves) {
        const double n = s.clips;
        std::printf("%-10s %5d %7.2f %7.2f %6.2f %9.2f %9.2f %5.2f/%5.2f %5.2f/%5.2f %7.2f "
                    "%7.2f %6.1f %5.0f\n",
                    key.c_str(), s.clips, s.psnr / n, s.dith_psnr / n, s.gap / n, s.worst_flicker,
                    s.worst_flicker_dith, s.edge[0] / n, s.edge[1] / n, s.worst_edge[0],
                    s.worst_edge[1], s.specks / n, s.dith_specks / n, s.stripes / n, s.fps / n);
    }
    std::printf("(means over clips; flick max: the largest flicker against naive of a moving "
                "clip; worst: the largest edge ratio, plain or dithered)\n");
    // This table sets no limits, so the result is 0 once the list could be opened, even if some
    // clips had no pictures.
    return 0;
}

} // namespace

// Without a corpus, measures the six clips, prints the tables and checks the targets. Returns 0
// when all checks hold, 1 when one is missed, and 2 when the corpus list cannot be read.
int main(int argc, char** argv) {
    const picture_encode_owner state = picture_encode_create();
    int frames = 50;
    // Remembered apart from the number because the default differs: 50 frames (4 seconds) for the
    // built-in clips, whole files for a corpus.
    bool frames_given = false;
    const char* test_stream = nullptr;
    const char* corpus = nullptr;
    std::string half = "all";
    for (int i = 1; i < argc; ++i) {
        // An option counts only with a value after it. Any other argument is taken as the test
        // stream, the last one winning.
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
            frames = std::atoi(argv[++i]), frames_given = true;
        else if (std::strcmp(argv[i], "--corpus") == 0 && i + 1 < argc)
            corpus = argv[++i];
        else if (std::strcmp(argv[i], "--half") == 0 && i + 1 < argc)
            half = argv[++i];
        else
            test_stream = argv[i];
    }
    // 1 << 30 frames stands for no limit: reading then ends with the file.
    if (corpus) return run_corpus(corpus, half, frames_given ? frames : 1 << 30);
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
    // Filled in after the array is built, because ffmpeg's message goes into the same entry's
    // missing. The indexes 1 and 2 depend on the order of the entries above.
    clips[1].pictures = lavfi_clip("testsrc2=size=608x352:rate=12.5", frames, clips[1].missing);
    clips[2].pictures = lavfi_clip("mandelbrot=size=608x352:rate=12.5", frames, clips[2].missing);

    struct row {
        // Points into clips, which lives as long as main and must not be moved or resized while
        // rows are in use.
        const named* c;
        result naive, alone, enc, dith, bound;
    };
    std::vector<row> rows;
    for (const named& c : clips) {
        row r{&c, {}, {}, {}, {}, {}};
        // The row is kept so that the first table can say why the clip is missing; the later loops
        // skip it by the same test.
        if (c.pictures.empty()) {
            rows.push_back(r);
            continue;
        }
        r.naive = measure(c.pictures, true,
                          [](const std::uint8_t* src, stream_planes& p, shown_picture&) {
                              quality_naive(src, p);
                          });
        picture_encode_start(*state);
        // Switching the second option off gives the 'per frame' column, where frames are chosen by
        // the blend alone; the empty braces further down keep its default.
        r.alone = measure(c.pictures, true,
                          [&](const std::uint8_t* src, stream_planes& p, shown_picture&) {
                              picture_encode(*state, src, p, {false, false});
                          });
        picture_encode_start(*state);
        r.enc = measure(c.pictures, true,
                        [&](const std::uint8_t* src, stream_planes& p, shown_picture&) {
                            picture_encode(*state, src, p, {});
                        });
        picture_encode_start(*state);
        r.dith = measure(c.pictures, true,
                         [&](const std::uint8_t* src, stream_planes& p, shown_picture&) {
                             picture_encode(*state, src, p, {true});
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
        // With naive at 24 dB, the bound at 30 and the encoder at 27.6, the share is 3.6 / 6, or
        // 60 %. Without a positive gap there is nothing to win, and the share counts as full.
        const double share = gap > 0 ? (plain(r.enc) - plain(r.naive)) / gap : 1;
        std::printf("%-11s %6.2f/%6.2f %6.2f/%6.2f %6.2f/%6.2f %6.2f/%6.2f %6.2f/%6.2f %6.0f%% "
                    "%8.1f\n",
                    r.c->name, plain(r.naive), blurred(r.naive), plain(r.alone), blurred(r.alone),
                    plain(r.enc), blurred(r.enc), plain(r.dith), blurred(r.dith), plain(r.bound),
                    blurred(r.bound), share * 100, r.c->pictures.size() / r.enc.seconds);
        // Falling below naive fails at any gap. The half-way target applies only from a gap of 1
        // dB, since a share of a smaller one says little.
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
                "rows are > 64 luma apart;\nspecks: isolated specks where the source is smooth, "
                "per frame\n");
    std::printf("%-11s %-35s %-21s %-27s %s\n", "", "flicker %", "switches / 6 s", "stripes %",
                "specks");
    std::printf("%-11s %6s %6s %6s %6s %6s  %6s %6s %6s  %6s %6s %6s %6s  %6s %6s\n", "clip",
                "naive", "frame", "enc", "dither", "bound", "naive", "frame", "enc", "frame", "enc",
                "dither", "bound", "enc", "dither");
    for (const row& r : rows) {
        if (r.c->pictures.empty()) continue;
        std::printf("%-11s %6.2f %6.2f %6.2f %6.2f %6.2f  %6.1f %6.1f %6.1f  %6.1f %6.1f %6.1f "
                    "%6.1f  %6.1f %6.1f\n",
                    r.c->name, flicker_percent(r.naive), flicker_percent(r.alone),
                    flicker_percent(r.enc), flicker_percent(r.dith), flicker_percent(r.bound),
                    switches_per_6s(r.naive), switches_per_6s(r.alone), switches_per_6s(r.enc),
                    stripe_percent(r.alone), stripe_percent(r.enc), stripe_percent(r.dith),
                    stripe_percent(r.bound), smooth_specks_per_frame(r.enc),
                    smooth_specks_per_frame(r.dith));
    }

    // The steady choices' targets, against the naive encoder, the encoder frame by frame and the
    // starting point's figures on the generated zoom and pan (75 frames whatever --frames says):
    // the small form of bench/corpus_gate.sh's gate, on clips made here.
    struct start_figures {
        const char* name;
        double psnr, dithered, specks, dithered_specks; // plain PSNR, dB; specks per frame
    };
    // Measured by the picture encoder of commit ce062d9 with this program (--frames 6).
    const start_figures start[] = {{"zoom", 27.23, 26.35, 5.4, 453.6},
                                   {"pan", 27.05, 26.23, 2.9, 1376.9}};
    // Index 0 is plain and 1 dithered; both are means over zoom and pan, built up in the loop
    // below.
    double start_mean[2] = {0, 0}, mean[2] = {0, 0};
    std::printf("\ntargets (value / limit):\n");
    // Prints one target and adds a miss to failures, which decides the exit status. at_most picks
    // the direction; a value equal to the limit passes both ways.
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
        // These pictures were themselves blended from planes, so planes that show them exactly do
        // exist and anything less than equal is a miss.
        if (name == "test")
            check(r, "comes back exactly (PSNR, 99: equal)", plain(r.enc), 99, false);
        // Matched by name: renaming a clip without its entry in start would drop these checks
        // without a message.
        for (const start_figures& f : start) {
            if (name != f.name) continue;
            check(r, "PSNR at most 0.1 dB below the start", plain(r.enc), f.psnr - 0.1, false);
            check(r, "PSNR at most 0.3 dB below the start, dithered", plain(r.dith),
                  f.dithered - 0.3, false);
            check(r, "smooth specks at most 1 above the start", smooth_specks_per_frame(r.enc),
                  f.specks + 1, true);
            // Dithered, the ordered pattern itself counts as specks: reported, not gated.
            std::printf("  %-11s %-44s %7.3f (start %.3f)\n", r.c->name, "smooth specks, dithered",
                        smooth_specks_per_frame(r.dith), f.dithered_specks);
            // Half of each of the two clips adds up to their mean: (27.23 + 27.05) / 2 = 27.14
            // plain and (26.35 + 26.23) / 2 = 26.29 dithered.
            start_mean[0] += f.psnr / 2, start_mean[1] += f.dithered / 2;
            mean[0] += plain(r.enc) / 2, mean[1] += plain(r.dith) / 2;
        }
        if (name == "landscape" || name == "zoom" || name == "pan")
            check(r, "stripes % at most half of frame by frame", stripe_percent(r.enc),
                  stripe_percent(r.alone) / 2, true);
        if (name == "zoom" || name == "pan") {
            // With 75 frames there are 74 pairs, so 2 switches count as 2.03 and pass, while 3
            // count as 3.04 and miss.
            check(r, "background switches per 6 s", switches_per_6s(r.enc), 3, true);
            check(r, "flicker % at most 1.5 x naive", flicker_percent(r.enc),
                  1.5 * flicker_percent(r.naive), true);
            check(r, "flicker % at most 1.5 x naive, dithered", flicker_percent(r.dith),
                  1.5 * flicker_percent(r.naive), true);
        }
    }
    // Tighter than the limits per clip: plain, a clip may lose up to 0.1 dB, but the mean only
    // 0.05, so the other clip has to make up for it. The limits come to 27.09 and 26.19 dB.
    if (mean[0] > 0) {
        const auto mean_check = [&](const char* what, double value, double limit) {
            const bool ok = value >= limit;
            std::printf("  %-11s %-44s %7.3f >= %7.3f  %s\n", "zoom+pan", what, value, limit,
                        ok ? "ok" : "MISSED");
            failures += !ok;
        };
        mean_check("mean PSNR at most 0.05 dB below the start", mean[0], start_mean[0] - 0.05);
        mean_check("mean PSNR at most 0.1 dB below the start, dith", mean[1], start_mean[1] - 0.1);
    }
    return failures ? 1 : 0;
}
