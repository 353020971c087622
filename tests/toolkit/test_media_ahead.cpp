// Reading ahead: the frames come in the source's order with their sound, more of them than the
// slots hold, ahead or read directly; a failing read comes after the frames before it with its
// message; a stop while the reader waits on full slots returns.
#include "encoder/picture.h"
#include "media/media_ahead.h"
#include "media/png_io.h"
#include "tests/toolkit/file_fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

void save_picture(const std::string& path, std::uint8_t value, int width = picture_width) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * picture_height * 3, value);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    png_save_rgb(f, rgb.data(), width, picture_height);
    std::fclose(f);
}

TEST(MediaAhead, FramesInOrderAndTheEndOrTheErrorAfterThem) {
    struct case_ {
        int pictures;  // p1.png ... : picture n all of value 10 n
        int too_wide;  // this picture (from 1) is 160 wide; 0: none
        int want_last; // what the read after the good frames gives
        bool ahead;    // false: read in the caller's thread
    };
    const case_ cases[] = {
        {1, 0, 0, true},
        {media_ahead_slots + 3, 0, 0, true},
        {media_ahead_slots + 3, media_ahead_slots + 2, -1, true},
        {2, 1, -1, true},
        {media_ahead_slots + 3, 0, 0, false},
        {media_ahead_slots + 3, media_ahead_slots + 2, -1, false},
    };
    for (const case_& tc : cases) {
        temp_dir dir;
        for (int n = 1; n <= tc.pictures; ++n) {
            const std::string name = "p" + std::to_string(n) + ".png";
            save_picture(dir.file(name.c_str()), static_cast<std::uint8_t>(10 * n),
                         n == tc.too_wide ? 160 : picture_width);
        }
        std::string error;
        ASSERT_TRUE(media_open_pictures(dir.path.c_str(), nullptr, error)) << error;
        static media_ahead_state ahead;
        media_ahead_start(ahead, tc.ahead);
        std::vector<std::uint8_t> rgb(picture_rgb_bytes);
        std::uint8_t audio[stream_audio_bytes];
        const int good = tc.too_wide ? tc.too_wide - 1 : tc.pictures;
        for (int n = 1; n <= good; ++n) {
            // A slow caller: the reader fills every slot meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ASSERT_EQ(media_ahead_read(ahead, rgb.data(), audio, error), 1) << error;
            EXPECT_EQ(rgb[0], 10 * n) << tc.pictures << " pictures, frame " << n;
            EXPECT_EQ(rgb[picture_rgb_bytes - 1], 10 * n);
            EXPECT_EQ(audio[0], 128); // silence without a WAV file
        }
        EXPECT_EQ(media_ahead_read(ahead, rgb.data(), audio, error), tc.want_last);
        if (tc.want_last < 0) {
            EXPECT_NE(error.find("the picture is 160 x 88"), std::string::npos) << error;
        }
        // Ahead, once ended it stays ended (read directly, the source decides).
        if (tc.ahead) {
            EXPECT_EQ(media_ahead_read(ahead, rgb.data(), audio, error), tc.want_last);
        }
        media_ahead_stop(ahead);
        media_close();
    }
}

TEST(MediaAhead, StopWhileTheSlotsAreFullReturns) {
    temp_dir dir;
    for (int n = 1; n <= media_ahead_slots + 4; ++n)
        save_picture(dir.file(("p" + std::to_string(n) + ".png").c_str()),
                     static_cast<std::uint8_t>(n));
    std::string error;
    ASSERT_TRUE(media_open_pictures(dir.path.c_str(), nullptr, error)) << error;
    static media_ahead_state ahead;
    media_ahead_start(ahead, true);
    std::vector<std::uint8_t> rgb(picture_rgb_bytes);
    std::uint8_t audio[stream_audio_bytes];
    ASSERT_EQ(media_ahead_read(ahead, rgb.data(), audio, error), 1) << error;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    media_ahead_stop(ahead);
    media_ahead_stop(ahead);
    media_close();
    // Started again on a new source, it reads that source from its first frame.
    ASSERT_TRUE(media_open_pictures(dir.path.c_str(), nullptr, error)) << error;
    media_ahead_start(ahead, true);
    ASSERT_EQ(media_ahead_read(ahead, rgb.data(), audio, error), 1) << error;
    EXPECT_EQ(rgb[0], 1);
    media_ahead_stop(ahead);
    media_close();
}

} // namespace
