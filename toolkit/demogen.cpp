// sorvel-demogen: writes a deterministic stream of about 20 seconds over a well-known nursery
// tune, so that a wrong sample order or a missing nibble exchange is heard at once. The demo shows
// a rendered scene put through the picture encoder (demo_scene.h); with --test the stream is the
// test stream instead: a plasma drawn straight into the planes with random cell colours in both
// colour sets, both background colours with junk in their ignored high nibbles and pixel value 3.
// Each pixel's set A and set B entries lie within 48 luma levels of each other, so the encoder
// gives these pictures back exactly.
#include "encoder/demo_scene.h"
#include "encoder/frame_delay.h"
#include "encoder/frame_encode.h"
#include "format/constants.h"
#include "format/frame_pack.h"
#include "format/palette.h"
#include "os/files.h"
#include "toolkit/program.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int demo_seconds = 20;
constexpr int note_samples = stream_sample_rate * 45 / 100; // 0.45 s per note

// "Twinkle, twinkle, little star" as semitones above middle C; -1 is a rest.
constexpr int tune[] = {0, 0, 7, 7, 9, 9, 7, -1, 5, 5, 4, 4, 2, 2, 0, -1, 7, 7, 5, 5, 4, 4, 2, -1,
                        7, 7, 5, 5, 4, 4, 2, -1, 0, 0, 7, 7, 9, 9, 7, -1, 5, 5, 4, 4, 2, 2, 0, -1};
constexpr int tune_notes = sizeof tune / sizeof tune[0];

std::uint8_t demo_sample(long n) {
    const long note = n / note_samples;
    if (note >= tune_notes || tune[note] < 0) return 128;
    const long in_note = n % note_samples;
    const double t = static_cast<double>(n) / stream_sample_rate;
    const double f = 261.63 * std::pow(2.0, tune[note] / 12.0);
    // A soft attack and a decay that leaves a short gap before the next note.
    const double env = std::min(1.0, in_note / 80.0) * std::max(0.0, 1.0 - in_note / 3400.0);
    const double tri = 2.0 / pi * std::asin(std::sin(2 * pi * f * t));
    const double sub = std::sin(2 * pi * f / 2 * t) * 0.35;
    const long v = std::lround(128 + env * 80 * (tri * 0.65 + sub));
    return static_cast<std::uint8_t>(std::min(255L, std::max(0L, v)));
}

void test_picture(int t, stream_planes& p) {
    for (int c = 0; c < stream_columns; ++c)
        for (int k = 0; k < stream_column_bytes; ++k) {
            const int y = k; // cell row * 4 + line is the pixel row
            std::uint8_t byte = 0;
            for (int px = 0; px < 4; ++px) {
                const int x = c * 4 + px;
                const double v = std::sin(x * 0.11 + t * 0.13) + std::sin(y * 0.17 - t * 0.09) +
                                 std::sin((x + y) * 0.07 + t * 0.05);
                int value = static_cast<int>((v + 3.0) / 6.0 * 4.0);
                value = std::min(3, std::max(0, value));
                // A ball bouncing across the picture, drawn with pixel value 3.
                const double bx = picture_width / 2.0 + 60 * std::sin(t * 0.07),
                             by = picture_height / 2.0 + 34 * std::sin(t * 0.11);
                if ((x - bx) * (x - bx) + (y - by) * (y - by) < 64) value = 3;
                byte = static_cast<std::uint8_t>(byte | value << (6 - 2 * px));
            }
            p.bitmap[static_cast<std::size_t>(c) * stream_column_bytes + k] = byte;
        }
    for (int r = 0; r < stream_cell_rows; ++r)
        for (int c = 0; c < stream_columns; ++c) {
            const int hue = (c + r + t / 3) % 15 + 1, other = (hue + 4) % 15 + 1;
            const int a = hue << 4 | other;
            const int b = calm_partner(hue, c + 2 * r) << 4 | calm_partner(other, 3 * c + r + 1);
            p.colour[static_cast<std::size_t>(r) * stream_columns + c] =
                static_cast<std::uint8_t>(a);
            p.colour[stream_colour_b + static_cast<std::size_t>(r) * stream_columns + c] =
                static_cast<std::uint8_t>(b);
        }
    // The background colours change every two seconds; the high nibbles carry noise that the
    // player must ignore.
    const int period = t / stream_frames_for_seconds(2);
    const int background = period * 3 % 16;
    p.colour[stream_bg_a] = static_cast<std::uint8_t>(0xA0 | background);
    p.colour[stream_bg_b] = static_cast<std::uint8_t>(0x50 | calm_partner(background, period));
}

// The output once it is made, removed again when the run fails; never a device, a pipe or a FIFO
// (a failed write to /dev/full must not remove /dev/full).
const char* made;

void remove_output() {
    if (made) std::remove(made);
}

// Writes 'frames' frames of the demo, or of the test stream, to 'name'. The exit status.
int demogen(const char* name, int frames, bool test) {
    std::FILE* out = files_open(name, "wb");
    if (!out) return program_fail(std::string("cannot write ") + name);
    if (files_regular(out)) made = name;
    static stream_planes planes;
    static stream_frame frame;
    static std::uint8_t rgb[picture_rgb_bytes];
    static frame_encode_state encoding;
    frame_encode_start(encoding);
    // The demo's pictures go through the same delay as an encoded video's, so the ball lands as
    // its note is heard. The stream keeps its length and its tune: the closing frames, which would
    // show the last two pictures over silence, are left out.
    frame_delay_open();
    long n = 0;
    int written = 0;
    for (int t = 0; t < frames; ++t, ++written) {
        const long first_sample = n;
        for (std::uint8_t& s : planes.audio)
            s = demo_sample(n++);
        if (test) {
            test_picture(t, planes);
            frame_pack(planes, frame);
        } else {
            // The ball lands as each note begins.
            const double beat = static_cast<double>(first_sample % note_samples) / note_samples;
            demo_scene_frame(t, beat, rgb);
            const frame_delay_frame shown = frame_delay_push(rgb, planes.audio.data());
            frame_encode(encoding, shown.rgb, shown.audio, {}, frame);
        }
        if (std::fwrite(frame.data(), 1, frame.size(), out) != frame.size()) break;
    }
    if (std::fclose(out) != 0 || written != frames)
        return program_fail(std::string("cannot write ") + name);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const int demo_frames = stream_frames_for_seconds(demo_seconds);
    program_open("sorvel-demogen",
                 program_text("usage: sorvel-demogen [--test] [--frames N] OUTPUT\n"
                              "  OUTPUT      the stream to write\n"
                              "  --test      the test stream instead of the demo\n"
                              "  --frames N  N frames (default %d, %d s)\n"
                              "  --version   the version\n",
                              demo_frames, demo_seconds),
                 remove_output);
    const char* out_name = nullptr;
    const char* frames_text = nullptr;
    bool test = false;
    const int status =
        program_args(argc, argv, {{"--frames", &frames_text, nullptr}, {"--test", nullptr, &test}},
                     &out_name, 1);
    if (status >= 0) return status;
    int frames = demo_frames;
    if (frames_text && !args_count(frames_text, frames))
        return program_refuse(std::string("--frames ") + frames_text +
                              ": give a whole number of frames from 1");
    if (!out_name) return program_missing("the output is missing");
    // "-" is no name for the stream: it is written to a file.
    if (std::string(out_name) == "-")
        return program_refuse("-: the stream is written to a file; give its name");
    return program_run([&] { return demogen(out_name, frames, test); });
}
