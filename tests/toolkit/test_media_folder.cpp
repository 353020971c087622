// The folder source of the media input: pictures in natural name order with the WAV file's sound
// cut into frames (silence after it), a picture of the wrong size named, an empty folder refused.
#include "encoder/picture.h"
#include "media/media_in.h"
#include "media/png_io.h"
#include "tests/toolkit/file_fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Fills the whole picture with one value, so a single byte of a frame read back tells which file
// it came from. The default size is the one the source accepts; other sizes serve the refusal
// test.
void save_picture(const std::string& path, std::uint8_t value, int width = picture_width,
                  int height = picture_height) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3, value);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    png_save_rgb(f, rgb.data(), width, height);
    std::fclose(f);
}

TEST(FolderSource, NaturalOrderAndSoundCutIntoFramesWithSilenceAfter) {
    temp_dir dir;
    // Plain text order would give f1, f10, f9, that is 10, 30, 20; natural order must give 10, 20,
    // 30.
    save_picture(dir.file("f10.png"), 30);
    save_picture(dir.file("f9.png"), 20);
    save_picture(dir.file("f1.png"), 10);
    // At 640 samples a frame, frame 0 takes samples 0 to 639, frame 1 the last 360 and then 280 of
    // silence, and frame 2 is silent throughout.
    std::vector<std::uint8_t> pcm(1000);
    // Values run from 20 to 219 and repeat every 200, so frame 1 starts at 60, not 20, and a cut
    // at the wrong sample shows.
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<std::uint8_t>(i % 200 + 20);
    const auto wav = wav_bytes(1, 1, 8000, 8, pcm);
    std::FILE* f = std::fopen(dir.file("s.wav").c_str(), "wb");
    std::fwrite(wav.data(), 1, wav.size(), f);
    std::fclose(f);
    // The WAV file sits elsewhere in real use; here it shares the folder, which must not matter.
    std::string error;
    ASSERT_TRUE(media_open_pictures(dir.path.c_str(), dir.file("s.wav").c_str(), error)) << error;
    EXPECT_EQ(media_expected_frames(), 3);
    std::vector<std::uint8_t> rgb(picture_rgb_bytes);
    std::uint8_t audio[stream_audio_bytes];
    const std::uint8_t order[] = {10, 20, 30};
    for (int n = 0; n < 3; ++n) {
        ASSERT_EQ(media_read(rgb.data(), audio, error), 1) << error;
        EXPECT_EQ(rgb[0], order[n]);
        for (std::size_t i = 0; i < stream_audio_bytes; ++i) {
            const std::size_t s = 640 * n + i;
            ASSERT_EQ(audio[i], s < pcm.size() ? pcm[s] : 128) << "frame " << n << " sample " << i;
        }
    }
    // 0 marks the end of the source, as against 1 for a frame and -1 for an error.
    EXPECT_EQ(media_read(rgb.data(), audio, error), 0);
    media_close();
}

TEST(FolderSource, PictureOfTheWrongSizeIsNamed) {
    temp_dir dir;
    save_picture(dir.file("a1.png"), 10);
    save_picture(dir.file("a2.png"), 10, 160, 88);
    std::string error;
    // Opening succeeds despite the bad second picture; its size is reported only by the read that
    // reaches it, after a1.png has been delivered.
    ASSERT_TRUE(media_open_pictures(dir.path.c_str(), nullptr, error)) << error;
    std::vector<std::uint8_t> rgb(picture_rgb_bytes);
    std::uint8_t audio[stream_audio_bytes];
    EXPECT_EQ(media_read(rgb.data(), audio, error), 1);
    EXPECT_EQ(media_read(rgb.data(), audio, error), -1);
    EXPECT_NE(error.find("a2.png: the picture is 160 x 88, not 152 x 88"), std::string::npos)
        << error;
    media_close();
}

TEST(FolderSource, EmptyFolderIsRefused) {
    temp_dir dir;
    std::string error;
    EXPECT_FALSE(media_open_pictures(dir.path.c_str(), nullptr, error));
    EXPECT_NE(error.find("no PNG pictures"), std::string::npos) << error;
}

} // namespace
