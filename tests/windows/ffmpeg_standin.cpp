// sorvel-ffmpeg-standin: stands in for ffmpeg and ffprobe where the tests have no build of them
// (Windows), started through the same code that starts them. Built for Linux and for Windows.
// Its input (the argument after -i, else its last argument, as ffprobe takes it; "file:" taken
// off) must open, so that a name that did not
// arrive whole fails the run.
// - Started as ffprobe*: prints each argument as "arg=TEXT", then the probe lines of a video with
//   one sound track, FRAMES / 12.5 seconds long.
// - Otherwise, as ffmpeg: writes FRAMES frames of known bytes (standin_picture, standin_sample):
//   first all the sound, on the output after "-f f32le" ("pipe:N": descriptor N; "file:PATH": the
//   path, as ffmpeg opens it), then the pictures on standard output, so that a reader that waits
//   on the pictures alone never gets them. With SORVEL_STANDIN_HANG set it then waits for ever,
//   deaf to Ctrl+C (only being ended ends it), and when that names a file, writes a count there
//   every 100 ms (proof that it still runs).
// FRAMES is SORVEL_STANDIN_FRAMES (default 30).
#include "tests/windows/ffmpeg_standin.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <io.h>
#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace {

std::vector<std::string> arguments(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
#ifdef _WIN32
    // As ffmpeg reads its command line on Windows: the wide one, split by CommandLineToArgvW.
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    args.clear();
    for (int i = 0; i < count; ++i) {
        const int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string a(static_cast<std::size_t>(n), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, &a[0], n, nullptr, nullptr);
        a.resize(a.size() - 1);
        args.push_back(a);
    }
    LocalFree(wide);
#endif
    return args;
}

int open_path(const std::string& path, bool write) {
#ifdef _WIN32
    const int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, &wide[0], n);
    return write ? _wopen(wide.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0666)
                 : _wopen(wide.c_str(), _O_RDONLY | _O_BINARY);
#else
    return write ? open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666)
                 : open(path.c_str(), O_RDONLY);
#endif
}

bool write_all(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
#ifdef _WIN32
        const int n = _write(fd, p, static_cast<unsigned>(size));
#else
        const ssize_t n = write(fd, p, size);
#endif
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string after(const std::vector<std::string>& args, const char* flag) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == flag) return args[i + 1];
    return "";
}

std::string base_name(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = arguments(argc, argv);
    const char* frames_text = std::getenv("SORVEL_STANDIN_FRAMES");
    const int frames = frames_text ? std::atoi(frames_text) : 30;
    std::string input = after(args, "-i");
    if (input.empty() && args.size() > 1) input = args.back();
    if (input.rfind("file:", 0) == 0) input.erase(0, 5);
    const int in = open_path(input, false);
    if (in < 0) {
        std::fprintf(stderr, "standin: cannot open the input '%s'\n", input.c_str());
        return 1;
    }
#ifdef _WIN32
    _close(in);
    _setmode(1, _O_BINARY);
#else
    close(in);
#endif
    if (base_name(args[0]).rfind("ffprobe", 0) == 0) {
        for (std::size_t i = 1; i < args.size(); ++i)
            std::printf("arg=%s\n", args[i].c_str());
        std::printf("codec_type=video\ncodec_type=audio\nduration=%.3f\n", frames / 12.5);
        return 0;
    }

    const std::string sound = after(args, "f32le");
    int sound_fd = -1;
    if (sound.rfind("pipe:", 0) == 0)
        sound_fd = std::atoi(sound.c_str() + 5);
    else if (sound.rfind("file:", 0) == 0)
        sound_fd = open_path(sound.substr(5), true);
    if (!sound.empty() && sound_fd < 0) {
        std::fprintf(stderr, "standin: cannot open the sound output '%s'\n", sound.c_str());
        return 1;
    }
    if (sound_fd >= 0) {
        std::vector<float> samples(static_cast<std::size_t>(frames) * standin_frame_samples);
        for (std::size_t k = 0; k < samples.size(); ++k)
            samples[k] = standin_sample(k);
        if (!write_all(sound_fd, samples.data(), samples.size() * sizeof(float))) return 1;
#ifdef _WIN32
        _close(sound_fd);
#else
        close(sound_fd);
#endif
    }
    std::vector<unsigned char> picture(standin_picture_bytes);
    for (int f = 0; f < frames; ++f) {
        for (std::size_t i = 0; i < picture.size(); ++i)
            picture[i] = standin_picture(f, i);
        if (!write_all(1, picture.data(), picture.size())) return 1;
    }
    if (const char* hang = std::getenv("SORVEL_STANDIN_HANG")) {
#ifdef _WIN32
        SetConsoleCtrlHandler(nullptr, TRUE);
#endif
        for (long beat = 0;; ++beat) {
            if (std::strlen(hang) > 1) {
                if (std::FILE* f = std::fopen(hang, "w")) {
                    std::fprintf(f, "%ld\n", beat);
                    std::fclose(f);
                }
            }
#ifdef _WIN32
            Sleep(100);
#else
            usleep(100000);
#endif
        }
    }
    return 0;
}
