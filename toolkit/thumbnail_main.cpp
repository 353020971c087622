// sorvel-thumbnail: a PNG of one representative picture of a stream, for file managers (the
// freedesktop thumbnailer entry data/sorvel.thumbnailer runs it). The picture is the frame at one
// third of the stream, as the player shows it (608 x 352), made SIZE pixels on its longer side
// with an area filter, its shape kept. File managers run it unasked on every file of a folder, so
// it reads only regular files (a FIFO or a device is never opened), at most two small parts of
// each, and gives up after a few seconds. A file without a whole frame, one that plainly is not
// a stream (a picture, a video) or one that cannot be read gives status 1 and no output file.
#include "encoder/picture.h"
#include "format/signature.h"
#include "format/stream.h"
#include "media/picture_scale.h"
#include "media/png_io.h"
#include "os/files.h"
#include "os/out_file.h"
#include "os/stream_input.h"
#include "toolkit/program.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int largest = 2048;
// Seconds after which the work on any input is given up.
constexpr int seconds_at_most = 4;

std::string usage() {
    return program_text("usage: sorvel-thumbnail [--size N] STREAM OUTPUT.png\n"
                        "  --size N   the longer side of the picture in pixels, 1 to %d (256)\n"
                        "  --version  the version\n",
                        largest);
}

// Reads frame number frames / 3 of the stream into frame. 1, or 0 with a message in error.
int read_frame(const char* name, stream_frame& frame, std::string& error) {
    bool folder = false;
    if (!files_exists(name, folder)) {
        error = std::string(name) + ": " + std::strerror(errno);
        return 0;
    }
    // Looked at by name first: a FIFO could wait for a writer and a device act on being opened.
    // The open does not wait either, should the name have changed since.
    std::FILE* file = folder || !files_regular_name(name) ? nullptr : stream_input_open(name);
    if (!file) {
        error = std::string(name) + ": not a regular file";
        return 0;
    }
    long long size = -1;
    long long frames = 0;
    std::uint8_t head[signature_head_bytes];
    const signature_kind* kind = nullptr;
    if (!files_regular(file) || (size = files_size(file)) < 0) {
        error = std::string(name) + ": not a regular file";
    } else if ((kind = signature_match(head, std::fread(head, 1, sizeof head, file)))) {
        error = name + std::string(signature_looks_like) + kind->what + signature_not_a_stream;
    } else if ((frames = size / static_cast<long long>(stream_frame_bytes)) == 0) {
        error = std::string(name) + ": no whole frame (" + std::to_string(size) +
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
    if (!out_check(output, error)) return program_fail(error);
    static stream_frame frame;
    if (!read_frame(stream, frame, error)) return program_fail(error);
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
    if (!out_open(png, output, error)) return program_fail(error);
    std::string why;
    if (!png_save_rgb(png.file, small.data(), width, height, &why))
        return program_fail("cannot write " + png.target + ": " + why);
    if (!out_close(png, error)) return program_fail(error);
    out_keep();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    program_open("sorvel-thumbnail", usage(), out_undo);
    const char* size_text = nullptr;
    const char* names[2] = {nullptr, nullptr};
    const int status = program_args(argc, argv, {{"--size", &size_text, nullptr}}, names, 2);
    if (status >= 0) return status;
    int size = 256;
    if (size_text && (!args_index(size_text, size) || size < 1 || size > largest))
        return program_refuse(std::string("--size ") + size_text +
                              ": give a whole number of pixels from 1 to " +
                              std::to_string(largest));
    if (!names[0]) return program_missing("the stream and the output are missing");
    if (!names[1])
        return program_missing("the output is missing (after the stream, " + std::string(names[0]) +
                               ")");
    // PNG is the only kind of picture written.
    if (!program_name_ends(names[1], ".png"))
        return program_refuse(std::string(names[1]) +
                              ": the thumbnail is a PNG picture; give a name ending in .png");
    out_install_signal_handlers();
    static const std::string late =
        program_text("sorvel-thumbnail: %s: gave up after %d s\n", names[0], seconds_at_most);
    out_deadline(seconds_at_most, late.c_str());
    return program_run([&] { return run(names[0], names[1], size); });
}
