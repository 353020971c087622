// PNG through libpng's simplified interface, which converts every colour type, bit depth and
// alpha channel (composited on black) to 8-bit RGB.
#include "png_io.h"

#include <png.h>

// Passes pictures between libpng and packed RGB rows through a png_image on the stack, whose
// version field has to be set before libpng will work on it. Loading takes two steps: the header
// gives the size, then the pixels are decoded into the caller's vector, sized in between. Saving
// is one call, and the file stays open for the caller to close.
int png_load_rgb(const char* path, std::vector<std::uint8_t>& rgb, int& width, int& height,
                 std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) {
        error = std::string(path) + ": " + image.message;
        return 0;
    }
    image.format = PNG_FORMAT_RGB;
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    // PNG_IMAGE_SIZE is worked out from the format as well as the dimensions, so the format has to
    // be chosen first: 10 x 4 pixels in RGB need 120 bytes.
    rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        error = std::string(path) + ": " + image.message;
        png_image_free(&image);
        return 0;
    }
    return 1;
}

int png_save_rgb(std::FILE* file, const std::uint8_t* rgb, int width, int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // The first 0 asks for no conversion to 8 bits, the second for rows packed without padding,
    // width * 3 bytes apart.
    const int ok = png_image_write_to_stdio(&image, file, 0, rgb, 0, nullptr);
    png_image_free(&image);
    return ok ? 1 : 0;
}
