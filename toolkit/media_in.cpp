// Media input. ffmpeg and ffprobe are started with posix_spawnp and an argument vector, never
// through a shell, so a file name cannot change the command. ffmpeg writes the pictures to its
// standard output and the sound to descriptor 3; both pipes are drained together with poll so
// that ffmpeg never blocks on one while this side waits on the other.
#include "media_in.h"

#include "format/stream.h"
#include "picture.h"
#include "png_io.h"
#include "wav_io.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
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
    std::vector<std::string> pictures; // folder source: file paths in order
    std::size_t next_picture;
    std::vector<std::uint8_t> sound; // folder source: all samples
    std::size_t next_sample;
    long expected;
} media;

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

// Starts 'args' with its standard output on out_fd and, if fd3 >= 0, descriptor 3 on fd3;
// standard input is /dev/null. The child's pid, or -1 with a message in error.
pid_t spawn(const std::vector<std::string>& args, int out_fd, int fd3, std::string& error) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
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

// Reads what the pipes offer until the next frame is complete or the pictures end.
int ffmpeg_read(std::uint8_t* rgb, std::uint8_t* audio, std::string& error) {
    for (;;) {
        const bool picture = media.video.available() >= picture_rgb_bytes;
        const bool sound =
            !media.audio_on || media.audio.ended || media.audio.available() >= stream_audio_bytes;
        if (picture && sound) {
            media.video.take(rgb, picture_rgb_bytes);
            const std::size_t n = std::min(stream_audio_bytes, media.audio.available());
            if (media.audio_on) media.audio.take(audio, n);
            std::fill(audio + (media.audio_on ? n : 0), audio + stream_audio_bytes, 128);
            return 1;
        }
        if (!picture && media.video.ended) return ffmpeg_finish(error) ? 0 : -1;
        pollfd fds[2];
        pipe_buffer* bufs[2];
        int n = 0;
        for (pipe_buffer* b : {&media.video, &media.audio})
            if (b->fd >= 0 && !b->ended) {
                fds[n] = {b->fd, POLLIN, 0};
                bufs[n++] = b;
            }
        if (poll(fds, static_cast<nfds_t>(n), -1) < 0) {
            if (errno == EINTR) continue;
            error = std::string("poll: ") + std::strerror(errno);
            return -1;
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
    }
}

int pictures_read(std::uint8_t* rgb, std::uint8_t* audio, std::string& error) {
    if (media.next_picture >= media.pictures.size()) return 0;
    const std::string& path = media.pictures[media.next_picture++];
    if (!png_load_rgb(path.c_str(), picture_width, picture_height, rgb, error)) return -1;
    for (std::size_t i = 0; i < stream_audio_bytes; ++i, ++media.next_sample)
        audio[i] = media.next_sample < media.sound.size() ? media.sound[media.next_sample] : 128;
    return 1;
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
        if (line == "codec_type=audio") result.audio = true;
        if (line.rfind("duration=", 0) == 0) result.seconds = std::atof(line.c_str() + 9);
        pos = end + 1;
    }
    if (!result.video) {
        error = std::string(input) + ": no video stream";
        return 0;
    }
    return 1;
}

int media_open_ffmpeg(const std::vector<std::string>& input_args, bool audio, std::string& error) {
    media_close();
    int video_r, video_w, audio_r = -1, audio_w = -1;
    if (!make_pipe(video_r, video_w) || (audio && !make_pipe(audio_r, audio_w))) {
        error = std::string("pipe: ") + std::strerror(errno);
        return 0;
    }
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error"};
    args.insert(args.end(), input_args.begin(), input_args.end());
    const std::vector<std::string> picture = {
        "-map", "0:v:0",    "-vf",   "fps=12.5,scale=152:88:flags=area", "-pix_fmt", "rgb24",
        "-f",   "rawvideo", "pipe:1"};
    args.insert(args.end(), picture.begin(), picture.end());
    if (audio) {
        const std::vector<std::string> sound = {"-map", "0:a:0", "-ac", "1",     "-ar",
                                                "8000", "-f",    "u8",  "pipe:3"};
        args.insert(args.end(), sound.begin(), sound.end());
    }
    media.child = spawn(args, video_w, audio_w, error);
    close(video_w);
    if (audio_w >= 0) close(audio_w);
    media.from_ffmpeg = true;
    media.video = {};
    media.audio = {};
    media.video.fd = video_r;
    media.audio.fd = audio_r;
    media.audio_on = audio;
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

int media_open_pictures(const char* folder, const char* wav, std::string& error) {
    media_close();
    media.from_ffmpeg = false;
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
    media.next_picture = 0;
    media.sound.clear();
    media.next_sample = 0;
    if (wav && !wav_load(wav, media.pictures.size() * stream_audio_bytes, media.sound, error))
        return 0;
    media.expected = static_cast<long>(media.pictures.size());
    return 1;
}

int media_read(std::uint8_t* rgb, std::uint8_t* audio, std::string& error) {
    return media.from_ffmpeg ? ffmpeg_read(rgb, audio, error) : pictures_read(rgb, audio, error);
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
}
