// sorvel-encode: makes a stream from a video (read through ffmpeg) or from a folder of 152 x 88
// PNG pictures and a WAV file. Frame n carries sound samples 640n to 640n + 639; the sound is cut
// or padded with silence to the pictures' length.
#include "args.h"
#include "frame_encode.h"
#include "media_in.h"
#include "out_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const usage =
    "usage: sorvel-encode [options] INPUT OUTPUT\n"
    "  INPUT        a video (read through ffmpeg), or a folder of 152 x 88 PNG pictures\n"
    "  OUTPUT       the stream to write\n"
    "  --wav FILE   the sound for a folder of pictures (integer PCM WAV of any rate)\n"
    "  --dither     an ordered pattern of each cell's colours (smoother gradients, more grain)\n"
    "  --quiet      no progress bar and no summary\n";

struct {
    bool shown;
    std::chrono::steady_clock::time_point start, last;
} progress;

std::string clock_text(double seconds) {
    const long s = std::lround(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

// Frames done, frames per second and time left, redrawn at most five times a second.
void progress_show(long done, long expected, bool last) {
    const auto now = std::chrono::steady_clock::now();
    if (!last && progress.shown && now - progress.last < std::chrono::milliseconds(200)) return;
    progress.last = now;
    progress.shown = true;
    const double elapsed = std::chrono::duration<double>(now - progress.start).count();
    const double fps = elapsed > 0 ? done / elapsed : 0;
    char line[160];
    if (expected > 0) {
        const long shown_total = std::max(expected, done);
        const int width = 30;
        const int filled = static_cast<int>(width * done / shown_total);
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.resize(width, '.');
        const double left = fps > 0 ? (shown_total - done) / fps : 0;
        std::snprintf(line, sizeof line, "\r[%s] %ld/%ld frames  %.1f fps  %s left ", bar.c_str(),
                      done, shown_total, fps, clock_text(left).c_str());
    } else {
        std::snprintf(line, sizeof line, "\r%ld frames  %.1f fps  %s ", done, fps,
                      clock_text(elapsed).c_str());
    }
    std::fputs(line, stderr);
    if (last) std::fputc('\n', stderr);
}

int fail(const std::string& message) {
    std::fprintf(stderr, "sorvel-encode: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    const char* names[2] = {nullptr, nullptr};
    const char* wav = nullptr;
    picture_options options;
    bool quiet = false;
    const int status = args_read(argc, argv, "sorvel-encode", usage,
                                 {{"--wav", &wav, nullptr},
                                  {"--dither", nullptr, &options.dither},
                                  {"--quiet", nullptr, &quiet}},
                                 names, 2);
    if (status >= 0) return status;
    const char* input = names[0];
    const char* output = names[1];
    if (!input || !output) {
        std::fputs(usage, stderr);
        return 2;
    }
    out_install_signal_handlers();

    std::string error;
    struct stat st;
    if (stat(input, &st) != 0) return fail(std::string(input) + ": " + std::strerror(errno));
    if (S_ISDIR(st.st_mode)) {
        if (!media_open_pictures(input, wav, error)) return fail(error);
    } else {
        if (wav) return fail("--wav goes with a folder of pictures; a video brings its own sound");
        const int fd = open(input, O_RDONLY);
        if (fd < 0) return fail(std::string(input) + ": " + std::strerror(errno));
        close(fd);
        media_probe_result probe;
        if (!media_probe(input, probe, error)) return fail(error);
        if (!media_open_ffmpeg({"-i", std::string("file:") + input}, probe.audio, error))
            return fail(error);
        media_set_expected(static_cast<long>(std::ceil(probe.seconds * 12.5)));
    }

    out_file out;
    if (!out_open(out, output, error)) {
        media_close();
        return fail(error);
    }
    const bool show = !quiet && isatty(STDERR_FILENO);
    progress.start = std::chrono::steady_clock::now();
    static std::uint8_t rgb[picture_rgb_bytes], audio[stream_audio_bytes];
    static stream_frame frame;
    long frames = 0;
    int got;
    frame_encode_start();
    while ((got = media_read(rgb, audio, error)) == 1) {
        frame_encode(rgb, audio, options, frame);
        if (!out_write(out, frame.data(), frame.size(), error)) break;
        ++frames;
        if (show) progress_show(frames, media_expected_frames(), false);
    }
    media_close();
    if (got != 0 || !error.empty()) {
        out_discard(out);
        if (show && progress.shown) std::fputc('\n', stderr);
        return fail(error);
    }
    if (frames == 0) {
        out_discard(out);
        return fail(std::string(input) + ": no pictures");
    }
    if (!out_commit(out, error)) return fail(error);
    if (show) progress_show(frames, frames, true);
    if (!quiet)
        std::fprintf(stderr, "sorvel-encode: %ld frames (%.1f s) written to %s\n", frames,
                     frames / 12.5, output);
    return 0;
}
