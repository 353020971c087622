// PNG through libpng's simplified interface, which converts every colour type, bit depth and
// alpha channel (a tRNS chunk too) to 8-bit RGB, composed onto black. A 16-bit picture without a
// gAMA or sRGB chunk is taken as sRGB, as libpng recommends: such files are rarely linear. The size
// is checked between reading the header chunks and decoding the pixels, so that a small file that
// declares a huge picture costs no memory.
#include "media/png_io.h"

#include "os/files.h"

#include <cerrno>
#include <cstring>
#include <png.h>

int png_read_rgb(std::FILE* file, const char* name, int width, int height, std::uint8_t* rgb,
                 std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // Reads the chunks up to the pixel data: the size is known here, and nothing is decoded yet.
    if (!png_image_begin_read_from_stdio(&image, file)) {
        error = std::string(name) + ": " + image.message;
        return 0;
    }
    if (image.width != static_cast<png_uint_32>(width) ||
        image.height != static_cast<png_uint_32>(height)) {
        error = std::string(name) + ": the picture is " + std::to_string(image.width) + " x " +
                std::to_string(image.height) + ", not " + std::to_string(width) + " x " +
                std::to_string(height);
        png_image_free(&image);
        return 0;
    }
    image.format = PNG_FORMAT_RGB;
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    // Without a background libpng composes onto what the buffer holds (the picture before).
    const png_color black = {0, 0, 0};
    if (!png_image_finish_read(&image, &black, rgb, 0, nullptr)) {
        error = std::string(name) + ": " + image.message;
        png_image_free(&image);
        return 0;
    }
    return 1;
}

int png_load_rgb(const char* path, int width, int height, std::uint8_t* rgb, std::string& error) {
    std::FILE* f = files_open(path, "rb");
    if (!f) {
        error = std::string(path) + ": " + std::strerror(errno);
        return 0;
    }
    const int ok = png_read_rgb(f, path, width, height, rgb, error);
    std::fclose(f);
    return ok;
}

int png_save_rgb(std::FILE* file, const std::uint8_t* rgb, int width, int height,
                 std::string* why) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    errno = 0;
    const int ok = png_image_write_to_stdio(&image, file, 0, rgb, 0, nullptr);
    // A failed write leaves its errno; libpng's own failures only its message.
    if (!ok && why) *why = errno ? std::strerror(errno) : image.message;
    png_image_free(&image);
    return ok ? 1 : 0;
}
