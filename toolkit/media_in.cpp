// Media input. ffmpeg and ffprobe are started with posix_spawnp and an argument vector, never
// through a shell, so a file name cannot change the command. ffmpeg writes the pictures to its
// standard output and the sound to descriptor 3; both pipes are drained together with poll so
// that ffmpeg never blocks on one while this side waits on the other.
#include "media_in.h"

#include "format/stream.h"
#include "picture.h"
#include "png_io.h"
#include "sound.h"
#include "wav_io.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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
    bool from_ffmpeg;
    pid_t child;
    pipe_buffer video, audio;
    bool audio_on;
    media_options options;
    long limit; // frames to give at most, -1: no limit
    long given; // frames given
    long clipped;
    std::vector<std::string> pictures; // folder source: file paths in order
    std::size_t next_picture, end_picture;
    bool wav_on;    // folder source: a WAV file is open
    bool wav_ended; // and has no more samples
    long expected;
} media;

constexpr std::size_t sound_bytes = stream_audio_bytes * sizeof(float); // one frame's f32le

// Frames that 'seconds' of source make (a picture for every started 80 ms).
long frames_of(double seconds) {
    return static_cast<long>(std::ceil(seconds * 12.5 - 1e-9));
}

// Makes a frame's samples 8-bit with the gain, counting what it clips.
void sound_out(const float* sound, std::uint8_t* audio) {
    media.clipped +=
        static_cast<long>(sound_to_u8(sound, audio, stream_audio_bytes, media.options.gain));
}

// A descriptor above the standard ones and 3, so that the child's dup2 onto them always copies.
int high_fd(int fd) {
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    close(fd);
    return moved;
}

int make_pipe(int& read_end, int& write_end) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return 0;
    read_end = high_fd(fds[0]);
    write_end = high_fd(fds[1]);
    return read_end >= 0 && write_end >= 0;
}

// Starts 'args' with its standard output on out_fd (if >= 0, else /dev/null) and, if fd3 >= 0,
// descriptor 3 on fd3; standard input is /dev/null. The child's pid, or -1 with a message in error.
pid_t spawn(const std::vector<std::string>& args, int out_fd, int fd3, std::string& error) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, fd3, 3);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        error = rc == ENOENT ? args[0] + " is not installed (not found on PATH)"
                             : args[0] + ": " + std::strerror(rc);
        return -1;
    }
    return pid;
}

int wait_status(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Digits compare as numbers, so that "frame9.png" comes before "frame10.png".
bool natural_less(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) &&
            std::isdigit(static_cast<unsigned char>(b[j]))) {
            std::size_t i2 = i, j2 = j;
            while (i2 < a.size() && std::isdigit(static_cast<unsigned char>(a[i2])))
                ++i2;
            while (j2 < b.size() && std::isdigit(static_cast<unsigned char>(b[j2])))
                ++j2;
            const std::string na = a.substr(i, i2 - i), nb = b.substr(j, j2 - j);
            const std::size_t za = na.find_first_not_of('0'), zb = nb.find_first_not_of('0');
            const std::string ta = za == std::string::npos ? "" : na.substr(za);
            const std::string tb = zb == std::string::npos ? "" : nb.substr(zb);
            if (ta.size() != tb.size()) return ta.size() < tb.size();
            if (ta != tb) return ta < tb;
            i = i2, j = j2;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i, ++j;
        }
    }
    return a.size() - i < b.size() - j;
}

bool ends_with_png(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& ch : tail)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return tail == ".png";
}

// Closes the pipes and waits for ffmpeg; 0 with a message in error when it failed.
int ffmpeg_finish(std::string& error) {
    for (pipe_buffer* b : {&media.video, &media.audio})
        if (b->fd >= 0) {
            close(b->fd);
            b->fd = -1;
        }
    if (media.child <= 0) return 1;
    const int status = wait_status(media.child);
    media.child = 0;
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
    for (pipe_buffer* b : {&media.video, &media.audio})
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

// Reads what the pipes offer until the next frame is complete or the pictures end.
int ffmpeg_read(std::uint8_t* rgb, std::uint8_t* audio, std::string& error) {
    if (media.limit >= 0 && media.given >= media.limit) {
        media_close(); // as long as asked: the rest of the input is not wanted
        return 0;
    }
    for (;;) {
        const bool picture = media.video.available() >= picture_rgb_bytes;
        const bool sound =
            !media.audio_on || media.audio.ended || media.audio.available() >= sound_bytes;
        if (picture && sound) {
            media.video.take(rgb, picture_rgb_bytes);
            float samples[stream_audio_bytes] = {}; // silence after the sound ends
            if (media.audio_on) {
                const std::size_t n = std::min(sound_bytes, media.audio.available());
                media.audio.take(reinterpret_cast<std::uint8_t*>(samples), n - n % sizeof(float));
            }
            sound_out(samples, audio);
            ++media.given;
            return 1;
        }
        if (!picture && media.video.ended) {
            // The rest of a longer sound is read and dropped, so that ffmpeg ends well.
            while (media.audio.fd >= 0 && !media.audio.ended) {
                media.audio.data.clear();
                media.audio.used = 0;
                if (!ffmpeg_pump(error)) return -1;
            }
            return ffmpeg_finish(error) ? 0 : -1;
        }
        if (!ffmpeg_pump(error)) return -1;
    }
}

// The next samples of the folder source's WAV file, silence after its end.
int pictures_sound(float* sound, std::size_t n, std::string& error) {
    std::size_t got = 0;
    if (media.wav_on && !media.wav_ended) {
        const long read = wav_read(sound, n, error);
        if (read < 0) return 0;
        got = static_cast<std::size_t>(read);
        media.wav_ended = got < n;
    }
    std::fill(sound + got, sound + n, 0.0f);
    return 1;
}

int pictures_read(std::uint8_t* rgb, std::uint8_t* audio, std::string& error) {
    if (media.next_picture >= media.end_picture) return 0;
    const std::string& path = media.pictures[media.next_picture++];
    if (!png_load_rgb(path.c_str(), picture_width, picture_height, rgb, error)) return -1;
    float sound[stream_audio_bytes];
    if (!pictures_sound(sound, stream_audio_bytes, error)) return -1;
    sound_out(sound, audio);
    ++media.given;
    return 1;
}

// Seconds as ffmpeg reads them.
std::string seconds_text(double s) {
    char text[40];
    std::snprintf(text, sizeof text, "%.6f", s);
    return text;
}

// The filter that makes a picture of any shape 152 x 88 (see media_fit). In ffmpeg's scale
// expressions dar is the displayed shape, the pixel aspect included.
std::string fit_filter(media_fit fit) {
    const std::string wide = "gt(dar,152/88)";
    // The size that fits inside 152 x 88, and the one that covers it, keeping the shape.
    const std::string inside_w = "if(" + wide + ",152,max(1,round(88*dar)))";
    const std::string inside_h = "if(" + wide + ",max(1,round(152/dar)),88)";
    const std::string cover_w = "if(" + wide + ",round(88*dar),152)";
    const std::string cover_h = "if(" + wide + ",88,round(152/dar))";
    const std::string near = "lte(abs(dar*88/152-1),0.02)";
    const std::string pad = ",setsar=1,format=rgb24,pad=152:88:(ow-iw)/2:(oh-ih)/2:black";
    switch (fit) {
    case media_fit::stretch:
        return "scale=152:88:flags=area";
    case media_fit::pad:
        return "scale=w='" + inside_w + "':h='" + inside_h + "':flags=area" + pad;
    case media_fit::crop:
        return "scale=w='" + cover_w + "':h='" + cover_h + "':flags=area,setsar=1,crop=152:88";
    case media_fit::keep:
    default:
        return "scale=w='if(" + near + ",152," + inside_w + ")':h='if(" + near + ",88," + inside_h +
               ")':flags=area" + pad;
    }
}

} // namespace

int media_probe(const char* input, media_probe_result& result, std::string& error) {
    int out_r, out_w;
    if (!make_pipe(out_r, out_w)) {
        error = std::string("pipe: ") + std::strerror(errno);
        return 0;
    }
    const std::vector<std::string> args = {"ffprobe",
                                           "-v",
                                           "error",
                                           "-show_entries",
                                           "stream=codec_type:format=duration",
                                           "-of",
                                           "default=noprint_wrappers=1",
                                           std::string("file:") + input};
    const pid_t pid = spawn(args, out_w, -1, error);
    close(out_w);
    std::string text;
    if (pid > 0) {
        char chunk[4096];
        ssize_t n;
        while ((n = read(out_r, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0) text.append(chunk, static_cast<std::size_t>(n));
    }
    close(out_r);
    if (pid < 0) {
        if (error.find("not installed") != std::string::npos)
            error = "ffmpeg is not installed (ffprobe was not found on PATH); without it, give a "
                    "folder of 152 x 88 PNG pictures and --wav FILE";
        return 0;
    }
    if (wait_status(pid) != 0) {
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
    if ((pictures && !make_pipe(video_r, video_w)) || (audio && !make_pipe(audio_r, audio_w))) {
        error = std::string("pipe: ") + std::strerror(errno);
        for (int fd : {video_r, video_w, audio_r, audio_w})
            if (fd >= 0) close(fd);
        return 0;
    }
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error"};
    // Seeking before the input makes the start the zero of both outputs' timelines.
    if (options.start > 0) args.insert(args.end(), {"-ss", seconds_text(options.start)});
    args.insert(args.end(), input_args.begin(), input_args.end());
    std::vector<std::string> length;
    if (options.duration >= 0) length = {"-t", seconds_text(options.duration)};
    // Both outputs keep the input's timeline, whose zero is the start of its earliest stream:
    // the pictures begin there (fps pads with the first picture, and fills gaps), and so does
    // the sound (aresample pads with silence before a late start and over gaps). The sound is
    // then mixed to mono and resampled by soxr behind its anti-alias filter.
    if (pictures) {
        args.insert(args.end(), {"-map", "0:v:0"});
        args.insert(args.end(), length.begin(), length.end());
        args.insert(args.end(), {"-vf", "fps=12.5:start_time=0," + fit_filter(options.fit),
                                 "-pix_fmt", "rgb24", "-f", "rawvideo", "pipe:1"});
    }
    if (audio) {
        args.insert(args.end(), {"-map", "0:a:" + std::to_string(options.audio_track)});
        args.insert(args.end(), length.begin(), length.end());
        const std::string sound = "aresample=async=1:first_pts=0,aformat=channel_layouts=mono,"
                                  "aresample=8000:resampler=soxr,aformat=sample_fmts=flt";
        args.insert(args.end(), {"-af", sound, "-f", "f32le", "pipe:3"});
    }
    media.child = spawn(args, video_w, audio_w, error);
    if (video_w >= 0) close(video_w);
    if (audio_w >= 0) close(audio_w);
    media.from_ffmpeg = true;
    media.video = {};
    media.audio = {};
    media.video.fd = video_r;
    media.video.ended = !pictures;
    media.audio.fd = audio_r;
    media.audio_on = audio;
    media.options = options;
    media.limit = options.duration >= 0 ? frames_of(options.duration) : -1;
    media.given = 0;
    media.clipped = 0;
    media.expected = 0;
    if (media.child < 0) {
        if (error.find("not installed") != std::string::npos)
            error = "ffmpeg is not installed (not found on PATH); without it, give a folder of "
                    "152 x 88 PNG pictures and --wav FILE";
        media_close();
        return 0;
    }
    return 1;
}

int media_open_ffmpeg(const std::vector<std::string>& input_args, bool audio, std::string& error) {
    media_options options;
    options.fit = media_fit::stretch;
    return media_open_ffmpeg(input_args, audio, options, error);
}

int media_open_pictures(const char* folder, const char* wav, const media_options& options,
                        std::string& error) {
    media_close();
    media.from_ffmpeg = false;
    media.options = options;
    media.given = 0;
    media.clipped = 0;
    DIR* dir = opendir(folder);
    if (!dir) {
        error = std::string(folder) + ": " + std::strerror(errno);
        return 0;
    }
    std::vector<std::string> names;
    while (const dirent* e = readdir(dir))
        if (ends_with_png(e->d_name)) names.push_back(e->d_name);
    closedir(dir);
    if (names.empty()) {
        error = std::string(folder) + ": no PNG pictures in this folder";
        return 0;
    }
    std::sort(names.begin(), names.end(), natural_less);
    media.pictures.clear();
    for (const std::string& n : names)
        media.pictures.push_back(std::string(folder) + "/" + n);
    const std::size_t count = media.pictures.size();
    media.next_picture = std::min<std::size_t>(count, std::lround(options.start * 12.5));
    media.end_picture = count;
    if (options.duration >= 0)
        media.end_picture = std::min<std::size_t>(
            count, media.next_picture + static_cast<std::size_t>(frames_of(options.duration)));
    media.limit = -1;
    media.wav_ended = false;
    if (wav && !wav_open(wav, error)) return 0;
    media.wav_on = wav != nullptr;
    // The sound of the pictures left out at the start is passed over.
    float skipped[stream_audio_bytes];
    for (std::size_t i = 0; i < media.next_picture; ++i)
        if (!pictures_sound(skipped, stream_audio_bytes, error)) return 0;
    media.expected = static_cast<long>(media.end_picture - media.next_picture);
    return 1;
}

int media_open_pictures(const char* folder, const char* wav, std::string& error) {
    return media_open_pictures(folder, wav, media_options(), error);
}

int media_read(std::uint8_t* rgb, std::uint8_t* audio, std::string& error) {
    return media.from_ffmpeg ? ffmpeg_read(rgb, audio, error) : pictures_read(rgb, audio, error);
}

int media_sound_peak(float& peak, std::string& error) {
    peak = 0;
    float sound[stream_audio_bytes];
    if (!media.from_ffmpeg) {
        for (std::size_t i = media.next_picture; i < media.end_picture; ++i) {
            if (!pictures_sound(sound, stream_audio_bytes, error)) return 0;
            peak = sound_peak(sound, stream_audio_bytes, peak);
        }
        return 1;
    }
    while (media.audio_on) {
        const std::size_t n = std::min(sizeof sound, media.audio.available());
        if (n >= sizeof(float)) {
            media.audio.take(reinterpret_cast<std::uint8_t*>(sound), n - n % sizeof(float));
            peak = sound_peak(sound, n / sizeof(float), peak);
        } else if (media.audio.ended) {
            break;
        } else if (!ffmpeg_pump(error)) {
            return 0;
        }
    }
    return ffmpeg_finish(error);
}

long media_clipped_samples() {
    return media.clipped;
}

const std::vector<std::string>& media_picture_files() {
    return media.pictures;
}

long media_expected_frames() {
    return media.expected;
}

void media_set_expected(long frames) {
    media.expected = frames;
}

void media_close() {
    if (media.child > 0) {
        // Abandoned half way: ended at once, so that it does not report the closed pipes.
        kill(media.child, SIGKILL);
        wait_status(media.child);
        media.child = 0;
    }
    for (pipe_buffer* b : {&media.video, &media.audio})
        if (b->fd >= 0) {
            close(b->fd);
            b->fd = -1;
        }
    if (media.wav_on) wav_close();
    media.wav_on = false;
}
