// PNG pictures: saved and loaded back, junk refused, and a picture of another size refused from
// its header.
#include "encoder/picture.h"
#include "media/png_io.h"
#include "tests/toolkit/file_fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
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

} // namespace
