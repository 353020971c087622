// sorvel-thumbnail: a PNG of one representative picture of a stream, for file managers (the
// freedesktop thumbnailer entry data/sorvel.thumbnailer runs it). The picture is the frame at one
// third of the stream, as the player shows it (608 x 352), made SIZE pixels on its longer side
// with an area filter, its shape kept. A file without a whole frame, or one that cannot be read,
// gives status 1 and no output file.
#include "args.h"
#include "format/stream.h"
#include "out_file.h"
#include "picture.h"
#include "picture_scale.h"
#include "png_io.h"
#include "sorvel_version.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

const char* const usage = "usage: sorvel-thumbnail [--size N] STREAM OUTPUT.png\n"
                          "  --size N   the longer side of the picture in pixels, 1 to 2048 "
                          "(256)\n"
                          "  --version  the version\n";

constexpr int largest = 2048;

int fail(const std::string& message) {
    out_undo();
    std::fprintf(stderr, "sorvel-thumbnail: %s\n", message.c_str());
    return 1;
}

// Reads frame number frames / 3 of the stream into frame. 1, or 0 with a message in error.
int read_frame(const char* name, stream_frame& frame, std::string& error) {
    std::FILE* file = std::fopen(name, "rb");
    if (!file) {
        error = std::string(name) + ": " + std::strerror(errno);
        return 0;
    }
    struct stat info {};
    long long frames = 0;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = std::string(name) + ": not a regular file";
    } else if ((frames = info.st_size / static_cast<long long>(stream_frame_bytes)) == 0) {
        error = std::string(name) + ": no whole frame (" + std::to_string(info.st_size) +
                " bytes; a frame has " + std::to_string(stream_frame_bytes) + ")";
    } else if (std::fseek(file, static_cast<long>(frames / 3 * stream_frame_bytes), SEEK_SET) !=
                   0 ||
               std::fread(frame.data(), 1, frame.size(), file) != frame.size()) {
        error = std::string(name) + ": read error";
    } else {
        std::fclose(file);
        return 1;
    }
    std::fclose(file);
    return 0;
}

int run(const char* stream, const char* output, int size) {
    std::string error;
    out_input(stream);
    if (!out_check(output, error)) return fail(error);
    static stream_frame frame;
    if (!read_frame(stream, frame, error)) return fail(error);
    static stream_planes planes;
    stream_decode(frame, planes);
    std::vector<std::uint8_t> screen(picture_screen_rgb_bytes);
    picture_screen(planes, screen.data());
    int width = 0, height = 0;
    picture_scale_fit(framebuffer_width, framebuffer_height, size, width, height);
    std::vector<std::uint8_t> small(static_cast<std::size_t>(width) * height * 3);
    picture_scale_area(screen.data(), framebuffer_width, framebuffer_height, small.data(), width,
                       height);
    out_file png;
    if (!out_open(png, output, error)) return fail(error);
    std::string why;
    if (!png_save_rgb(png.file, small.data(), width, height, &why))
        return fail("cannot write " + png.target + ": " + why);
    if (!out_close(png, error)) return fail(error);
    out_keep();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const char* size_text = nullptr;
    bool version = false;
    const char* names[2] = {nullptr, nullptr};
    const int status =
        args_read(argc, argv, "sorvel-thumbnail", usage,
                  {{"--size", &size_text, nullptr}, {"--version", nullptr, &version}}, names, 2);
    if (status >= 0) return status;
    if (version) {
        std::printf("sorvel-thumbnail %s\n", SORVEL_VERSION);
        return 0;
    }
    int size = 256;
    if (size_text && (!args_index(size_text, size) || size < 1 || size > largest)) {
        std::fprintf(stderr, "sorvel-thumbnail: --size takes a whole number from 1 to %d, not %s\n",
                     largest, size_text);
        return 2;
    }
    if (!names[0] || !names[1]) {
        std::fputs(usage, stderr);
        return 2;
    }
    out_install_signal_handlers();
    try {
        return run(names[0], names[1], size);
    } catch (const std::bad_alloc&) {
        out_undo();
        std::fputs("sorvel-thumbnail: out of memory\n", stderr);
        return 1;
    }
}
