// PNG pictures: saved and loaded back, junk refused, a picture of another size refused from its
// header, and every colour type and bit depth read as 8-bit RGB on black (16-bit as sRGB).
#include "encoder/picture.h"
#include "media/png_io.h"
#include "tests/toolkit/file_fixtures.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(Png, SavedPictureLoadsBackAndJunkIsRefused) {
    temp_dir dir;
    std::vector<std::uint8_t> rgb(7 * 5 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<std::uint8_t>(i * 13);
    const std::string path = dir.file("p.png");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(png_save_rgb(f, rgb.data(), 7, 5));
    std::fclose(f);
    std::vector<std::uint8_t> got(rgb.size());
    std::string error;
    ASSERT_TRUE(png_load_rgb(path.c_str(), 7, 5, got.data(), error)) << error;
    EXPECT_EQ(got, rgb);

    f = std::fopen(path.c_str(), "wb");
    std::fputs("not a picture", f);
    std::fclose(f);
    EXPECT_FALSE(png_load_rgb(path.c_str(), 7, 5, got.data(), error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
}

// The size is read from the header and refused before any pixel is decoded: the huge picture's
// file holds the header of a 30000 x 30000 picture and only a few pixels.
TEST(Png, PictureOfAnotherSizeIsRefusedFromItsHeader) {
    temp_dir dir;
    const std::string small = dir.file("small.png");
    std::vector<std::uint8_t> rgb(7 * 5 * 3, 1);
    std::FILE* f = std::fopen(small.c_str(), "wb");
    ASSERT_TRUE(png_save_rgb(f, rgb.data(), 7, 5));
    std::fclose(f);
    const std::string huge = SORVEL_SOURCE_DIR "/tests/fuzz/png/huge-header-30000x30000.png";
    for (const std::string& path : {small, huge}) {
        std::vector<std::uint8_t> got(picture_rgb_bytes);
        std::string error;
        EXPECT_FALSE(png_load_rgb(path.c_str(), picture_width, picture_height, got.data(), error));
        const char* said = path == small ? ": the picture is 7 x 5, not 152 x 88"
                                         : ": the picture is 30000 x 30000, not 152 x 88";
        EXPECT_EQ(error, path + said);
    }
}

// A PNG of one kind, written with libpng's own calls: 'samples' as the rows hold them (one row),
// a palette and a tRNS chunk when given.
struct png_kind {
    const char* name;
    int colour_type, depth;
    std::vector<int> samples;      // the row's samples, each of 'depth' bits
    std::vector<png_color> colors; // the palette
    std::vector<png_byte> alphas;  // tRNS of a palette
    int key[3];                    // tRNS of grey (key[0]) or RGB; -1: none
    std::uint8_t want[6];          // the two pixels read
};

void write_kind(const std::string& path, const png_kind& k, int width) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), 1, k.depth, k.colour_type,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!k.colors.empty())
        png_set_PLTE(png, info, k.colors.data(), static_cast<int>(k.colors.size()));
    png_color_16 key{};
    key.gray = static_cast<png_uint_16>(k.key[0]);
    key.red = static_cast<png_uint_16>(k.key[0]);
    key.green = static_cast<png_uint_16>(k.key[1]);
    key.blue = static_cast<png_uint_16>(k.key[2]);
    if (!k.alphas.empty())
        png_set_tRNS(png, info, k.alphas.data(), static_cast<int>(k.alphas.size()), nullptr);
    else if (k.key[0] >= 0)
        png_set_tRNS(png, info, nullptr, 0, &key);
    png_write_info(png, info);
    // The samples packed big-endian at their depth, as the row is stored.
    std::vector<png_byte> row(k.samples.size() * 2 + 1);
    std::size_t bit = 0;
    for (int v : k.samples) {
        for (int b = k.depth - 1; b >= 0; --b, ++bit)
            if (v >> b & 1) row[bit / 8] = static_cast<png_byte>(row[bit / 8] | 0x80 >> bit % 8);
    }
    png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// Pixel 0 is transparent (where the kind can say so) and must read black, not what the buffer
// held; pixel 1 is opaque. A 16-bit sample of 0x8080 without a gAMA chunk is sRGB: 0x80.
TEST(Png, EveryKindReadsOnBlackWith16BitAsSrgb) {
    constexpr int g = PNG_COLOR_TYPE_GRAY, ga = PNG_COLOR_TYPE_GRAY_ALPHA, rgb = PNG_COLOR_TYPE_RGB,
                  rgba = PNG_COLOR_TYPE_RGB_ALPHA, pal = PNG_COLOR_TYPE_PALETTE;
    const std::vector<png_color> colors = {{255, 255, 255}, {10, 20, 30}, {1, 2, 3}, {4, 5, 6}};
    const png_kind kinds[] = {
        {"grey 1 + tRNS", g, 1, {1, 0}, {}, {}, {1, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {"grey 2 + tRNS", g, 2, {3, 2}, {}, {}, {3, 0, 0}, {0, 0, 0, 170, 170, 170}},
        {"grey 4 + tRNS", g, 4, {15, 8}, {}, {}, {15, 0, 0}, {0, 0, 0, 136, 136, 136}},
        {"grey 8 + tRNS", g, 8, {255, 200}, {}, {}, {255, 0, 0}, {0, 0, 0, 200, 200, 200}},
        {"grey 16", g, 16, {0, 0x8080}, {}, {}, {-1, 0, 0}, {0, 0, 0, 128, 128, 128}},
        {"grey 16 + tRNS",
         g,
         16,
         {0xFFFF, 0x8080},
         {},
         {},
         {0xFFFF, 0, 0},
         {0, 0, 0, 128, 128, 128}},
        {"grey + alpha 8", ga, 8, {255, 0, 200, 255}, {}, {}, {-1, 0, 0}, {0, 0, 0, 200, 200, 200}},
        {"grey + alpha 16",
         ga,
         16,
         {0xFFFF, 0, 0x8080, 0xFFFF},
         {},
         {},
         {-1, 0, 0},
         {0, 0, 0, 128, 128, 128}},
        {"RGB 8 + tRNS",
         rgb,
         8,
         {255, 255, 255, 10, 20, 30},
         {},
         {},
         {255, 255, 255},
         {0, 0, 0, 10, 20, 30}},
        {"RGB 16 + tRNS",
         rgb,
         16,
         {0xFFFF, 0xFFFF, 0xFFFF, 0x8080, 0x4040, 0xC0C0},
         {},
         {},
         {0xFFFF, 0xFFFF, 0xFFFF},
         {0, 0, 0, 128, 64, 192}},
        {"RGBA 8",
         rgba,
         8,
         {255, 255, 255, 0, 10, 20, 30, 255},
         {},
         {},
         {-1, 0, 0},
         {0, 0, 0, 10, 20, 30}},
        {"RGBA 16",
         rgba,
         16,
         {0xFFFF, 0xFFFF, 0xFFFF, 0, 0x8080, 0x4040, 0xC0C0, 0xFFFF},
         {},
         {},
         {-1, 0, 0},
         {0, 0, 0, 128, 64, 192}},
        {"palette 1 + tRNS",
         pal,
         1,
         {0, 1},
         {colors[0], colors[1]},
         {0},
         {-1, 0, 0},
         {0, 0, 0, 10, 20, 30}},
        {"palette 2 + tRNS", pal, 2, {0, 1}, colors, {0}, {-1, 0, 0}, {0, 0, 0, 10, 20, 30}},
        {"palette 4 + tRNS", pal, 4, {0, 1}, colors, {0, 255}, {-1, 0, 0}, {0, 0, 0, 10, 20, 30}},
        {"palette 8 + tRNS", pal, 8, {0, 1}, colors, {0}, {-1, 0, 0}, {0, 0, 0, 10, 20, 30}},
        {"palette 8", pal, 8, {0, 1}, colors, {}, {-1, 0, 0}, {255, 255, 255, 10, 20, 30}},
    };
    temp_dir dir;
    const std::string path = dir.file("k.png");
    for (const png_kind& k : kinds) {
        write_kind(path, k, 2);
        std::uint8_t got[6];
        std::memset(got, 0x77, sizeof got); // the picture before, in a buffer used again
        std::string error;
        ASSERT_TRUE(png_load_rgb(path.c_str(), 2, 1, got, error)) << k.name << ": " << error;
        EXPECT_EQ(std::vector<std::uint8_t>(got, got + 6),
                  std::vector<std::uint8_t>(k.want, k.want + 6))
            << k.name;
    }
}

} // namespace
