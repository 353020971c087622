// The ffmpeg source: ffprobe says what an input holds; ffmpeg writes the pictures to its standard
// output and the sound to descriptor 3, made by its filters into the stream's picture size, frame
// rate and sample rate. Both pipes are drained together with poll so that ffmpeg never blocks on
// one while this side waits on the other.
#include "encoder/picture.h"
#include "encoder/sound.h"
#include "format/constants.h"
#include "toolkit/media_source.h"
#include "toolkit/process.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace {

struct pipe_buffer {
    int fd = -1;
    bool ended = false;
    std::vector<std::uint8_t> data;
    std::size_t used = 0; // bytes already handed out from the front

    std::size_t available() const { return data.size() - used; }
    void take(std::uint8_t* out, std::size_t n) {
        std::memcpy(out, data.data() + used, n);
        used += n;
        if (used > (1u << 20)) {
            data.erase(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(used));
            used = 0;
        }
    }
};

struct {
    pid_t child;
    pipe_buffer video, audio;
    bool audio_on;
    long limit; // frames to give at most, -1: no limit
    long given; // frames given
} ffmpeg;

constexpr std::size_t sound_bytes = stream_audio_bytes * sizeof(float); // one frame's f32le

// A number as ffmpeg reads it in an option or a filter.
std::string number_text(const char* format, double value) {
    char text[40];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Why 'program' could not be started (err: posix_spawn's error).
std::string start_error(const std::string& program, int err) {
    if (err != ENOENT) return program + ": " + std::strerror(err);
    return "ffmpeg is not installed (" + (program == "ffmpeg" ? "" : program + " was ") +
           "not found on PATH); without it, give a folder of " + std::to_string(picture_width) +
           " x " + std::to_string(picture_height) + " PNG pictures and --wav FILE";
}

// The filter that makes a picture of any shape the stream's (see media_fit). In ffmpeg's scale
// expressions dar is the displayed shape, the pixel aspect included.
std::string fit_filter(media_fit fit) {
    const std::string w = std::to_string(picture_width), h = std::to_string(picture_height);
    const std::string wide = "gt(dar," + w + "/" + h + ")";
    // The size that fits inside the picture, and the one that covers it, keeping the shape.
    const std::string inside_w = "if(" + wide + "," + w + ",max(1,round(" + h + "*dar)))";
    const std::string inside_h = "if(" + wide + ",max(1,round(" + w + "/dar))," + h + ")";
    const std::string cover_w = "if(" + wide + ",round(" + h + "*dar)," + w + ")";
    const std::string cover_h = "if(" + wide + "," + h + ",round(" + w + "/dar))";
    const std::string near =
        "lte(abs(dar*" + h + "/" + w + "-1)," + number_text("%g", media_fit_tolerance) + ")";
    const std::string size = w + ":" + h;
    const std::string pad = ",setsar=1,format=rgb24,pad=" + size + ":(ow-iw)/2:(oh-ih)/2:black";
    switch (fit) {
    case media_fit::stretch:
        return "scale=" + size + ":flags=area";
    case media_fit::pad:
        return "scale=w='" + inside_w + "':h='" + inside_h + "':flags=area" + pad;
    case media_fit::crop:
        return "scale=w='" + cover_w + "':h='" + cover_h + "':flags=area,setsar=1,crop=" + size;
    case media_fit::keep:
    default:
        return "scale=w='if(" + near + "," + w + "," + inside_w + ")':h='if(" + near + "," + h +
               "," + inside_h + ")':flags=area" + pad;
    }
}

void close_pipes() {
    for (pipe_buffer* b : {&ffmpeg.video, &ffmpeg.audio})
        if (b->fd >= 0) {
            close(b->fd);
            b->fd = -1;
        }
}

// Closes the pipes and waits for ffmpeg; 0 with a message in error when it failed.
int ffmpeg_finish(std::string& error) {
    close_pipes();
    if (ffmpeg.child <= 0) return 1;
    const int status = process_wait(ffmpeg.child);
    ffmpeg.child = 0;
    if (status != 0) {
        error = "ffmpeg ended with status " + std::to_string(status);
        return 0;
    }
    return 1;
}

// Waits for what the open pipes offer and takes it. 1, or 0 with a message in error.
int ffmpeg_pump(std::string& error) {
    pollfd fds[2];
    pipe_buffer* bufs[2];
    int n = 0;
    for (pipe_buffer* b : {&ffmpeg.video, &ffmpeg.audio})
        if (b->fd >= 0 && !b->ended) {
            fds[n] = {b->fd, POLLIN, 0};
            bufs[n++] = b;
        }
    if (poll(fds, static_cast<nfds_t>(n), -1) < 0) {
        if (errno == EINTR) return 1;
        error = std::string("poll: ") + std::strerror(errno);
        return 0;
    }
    for (int i = 0; i < n; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        std::uint8_t chunk[65536];
        const ssize_t got = read(bufs[i]->fd, chunk, sizeof chunk);
        if (got > 0)
            bufs[i]->data.insert(bufs[i]->data.end(), chunk, chunk + got);
        else if (got == 0 || errno != EINTR)
            bufs[i]->ended = true;
    }
    return 1;
}

} // namespace

int media_probe(const char* input, media_probe_result& result, std::string& error) {
    const std::vector<std::string> args = {"ffprobe",
                                           "-v",
                                           "error",
                                           "-show_entries",
                                           "stream=codec_type:format=duration",
                                           "-of",
                                           "default=noprint_wrappers=1",
                                           std::string("file:") + input};
    std::string text;
    int err = 0;
    const int status = process_run(args, text, err);
    if (status < 0) {
        error = start_error(args[0], err);
        return 0;
    }
    if (status != 0) {
        error = std::string(input) + ": cannot read this input";
        return 0;
    }
    result = {};
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        if (line == "codec_type=video") result.video = true;
        if (line == "codec_type=audio") ++result.audio_tracks;
        if (line.rfind("duration=", 0) == 0) result.seconds = std::atof(line.c_str() + 9);
        pos = end + 1;
    }
    if (!result.video) {
        error = std::string(input) + ": no video stream";
        return 0;
    }
    return 1;
}

int media_open_ffmpeg(const std::vector<std::string>& input_args, bool audio,
                      const media_options& options, std::string& error) {
    media_close();
    const bool pictures = !options.sound_only;
    int video_r = -1, video_w = -1, audio_r = -1, audio_w = -1;
    if ((pictures && !process_pipe(video_r, video_w)) ||
        (audio && !process_pipe(audio_r, audio_w))) {
        error = std::string("pipe: ") + std::strerror(errno);
        for (int fd : {video_r, video_w, audio_r, audio_w})
            if (fd >= 0) close(fd);
        return 0;
    }
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error"};
    // Seeking before the input makes the start the zero of both outputs' timelines.
    if (options.start > 0) args.insert(args.end(), {"-ss", number_text("%.6f", options.start)});
    args.insert(args.end(), input_args.begin(), input_args.end());
    std::vector<std::string> length;
    if (options.duration >= 0) length = {"-t", number_text("%.6f", options.duration)};
    // Both outputs keep the input's timeline, whose zero is the start of its earliest stream:
    // the pictures begin there (fps pads with the first picture, and fills gaps), and so does
    // the sound (aresample pads with silence before a late start and over gaps). The sound is
    // then mixed to mono and resampled by soxr behind its anti-alias filter.
    if (pictures) {
        args.insert(args.end(), {"-map", "0:v:0"});
        args.insert(args.end(), length.begin(), length.end());
        const std::string fps = "fps=" + number_text("%g", stream_frames_per_second);
        args.insert(args.end(), {"-vf", fps + ":start_time=0," + fit_filter(options.fit),
                                 "-pix_fmt", "rgb24", "-f", "rawvideo", "pipe:1"});
    }
    if (audio) {
        args.insert(args.end(), {"-map", "0:a:" + std::to_string(options.audio_track)});
        args.insert(args.end(), length.begin(), length.end());
        const std::string sound = "aresample=async=1:first_pts=0,aformat=channel_layouts=mono,"
                                  "aresample=" +
                                  std::to_string(stream_sample_rate) +
                                  ":resampler=soxr,aformat=sample_fmts=flt";
        args.insert(args.end(), {"-af", sound, "-f", "f32le", "pipe:3"});
    }
    int err = 0;
    ffmpeg.child = process_spawn(args, video_w, audio_w, err);
    if (video_w >= 0) close(video_w);
    if (audio_w >= 0) close(audio_w);
    ffmpeg.video = {};
    ffmpeg.audio = {};
    ffmpeg.video.fd = video_r;
    ffmpeg.video.ended = !pictures;
    ffmpeg.audio.fd = audio_r;
    ffmpeg.audio_on = audio;
    ffmpeg.limit = options.duration >= 0 ? stream_frames_for_seconds(options.duration) : -1;
    ffmpeg.given = 0;
    if (ffmpeg.child < 0) {
        error = start_error(args[0], err);
        media_ffmpeg_close();
        return 0;
    }
    media_begin(media_source::ffmpeg, options.gain, 0);
    return 1;
}

int media_open_ffmpeg(const std::vector<std::string>& input_args, bool audio, std::string& error) {
    media_options options;
    options.fit = media_fit::stretch;
    return media_open_ffmpeg(input_args, audio, options, error);
}

// Reads what the pipes offer until the next frame is complete or the pictures end.
int media_ffmpeg_read(std::uint8_t* rgb, std::uint8_t* audio, std::string& error) {
    if (ffmpeg.limit >= 0 && ffmpeg.given >= ffmpeg.limit) {
        media_ffmpeg_close(); // as long as asked: the rest of the input is not wanted
        return 0;
    }
    for (;;) {
        const bool picture = ffmpeg.video.available() >= picture_rgb_bytes;
        const bool sound =
            !ffmpeg.audio_on || ffmpeg.audio.ended || ffmpeg.audio.available() >= sound_bytes;
        if (picture && sound) {
            ffmpeg.video.take(rgb, picture_rgb_bytes);
            float samples[stream_audio_bytes] = {}; // silence after the sound ends
            if (ffmpeg.audio_on) {
                const std::size_t n = std::min(sound_bytes, ffmpeg.audio.available());
                ffmpeg.audio.take(reinterpret_cast<std::uint8_t*>(samples), n - n % sizeof(float));
            }
            media_sound_out(samples, audio);
            ++ffmpeg.given;
            return 1;
        }
        if (!picture && ffmpeg.video.ended) {
            // The rest of a longer sound is read and dropped, so that ffmpeg ends well.
            while (ffmpeg.audio.fd >= 0 && !ffmpeg.audio.ended) {
                ffmpeg.audio.data.clear();
                ffmpeg.audio.used = 0;
                if (!ffmpeg_pump(error)) return -1;
            }
            return ffmpeg_finish(error) ? 0 : -1;
        }
        if (!ffmpeg_pump(error)) return -1;
    }
}

int media_ffmpeg_sound_peak(float& peak, std::string& error) {
    float sound[stream_audio_bytes];
    while (ffmpeg.audio_on) {
        const std::size_t n = std::min(sizeof sound, ffmpeg.audio.available());
        if (n >= sizeof(float)) {
            ffmpeg.audio.take(reinterpret_cast<std::uint8_t*>(sound), n - n % sizeof(float));
            peak = sound_peak(sound, n / sizeof(float), peak);
        } else if (ffmpeg.audio.ended) {
            break;
        } else if (!ffmpeg_pump(error)) {
            return 0;
        }
    }
    return ffmpeg_finish(error);
}

void media_ffmpeg_close() {
    if (ffmpeg.child > 0) {
        // Abandoned half way: ended at once, so that it does not report the closed pipes.
        process_stop(ffmpeg.child);
        ffmpeg.child = 0;
    }
    close_pipes();
}
