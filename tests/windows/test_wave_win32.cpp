// The wave output ring on the WINMM device in-process (run under Wine with a sound server): the
// blocking hand-over goes round the five buffers in order, which only happens when the device
// really marks played headers done; closing releases everything so that the ring opens again; a
// pause holds the device's queue and a flush empties it.
#include "wave/wave.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(WaveWin32, RingGoesRoundOnTheDevice) {
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first open" : "open after close");
        wave_clear();
        std::uint8_t* slots[WAVE_BUFFERS] = {wave_open()};
        ASSERT_NE(slots[0], nullptr);
        std::uint8_t* current = slots[0];
        // 12 writes: from the fifth on, each waits for a buffer the device has played.
        for (int i = 1; i <= 12; ++i) {
            std::memset(current, 128, 640);
            current = wave_write();
            ASSERT_NE(current, nullptr) << "write " << i;
            if (i < WAVE_BUFFERS) {
                for (int k = 0; k < i; ++k)
                    EXPECT_NE(current, slots[k]) << "write " << i;
                slots[i] = current;
            } else {
                EXPECT_EQ(current, slots[i % WAVE_BUFFERS]) << "write " << i;
            }
        }
        wave_close();
    }
}

// Paused right after four writes, the device plays nothing: after 400 ms (longer than the four
// buffers) and the resume, the fifth write still waits for the first buffer to play. A flush then
// frees every slot: the next four writes return at once.
TEST(WaveWin32, PauseHoldsTheQueueAndFlushFreesIt) {
    wave_clear();
    std::uint8_t* current = wave_open();
    ASSERT_NE(current, nullptr);
    for (int i = 0; i < WAVE_BUFFERS - 1; ++i) {
        std::memset(current, 128, 640);
        current = wave_write();
        ASSERT_NE(current, nullptr);
    }
    wave_pause();
    wave_sleep(400);
    wave_resume();
    const std::uint32_t resumed = wave_now_ms();
    std::memset(current, 128, 640);
    current = wave_write();
    ASSERT_NE(current, nullptr);
    EXPECT_GE(wave_now_ms() - resumed, 40u);
    ASSERT_EQ(wave_flush(), 1);
    const std::uint32_t flushed = wave_now_ms();
    for (int i = 0; i < WAVE_BUFFERS - 1; ++i) {
        std::memset(current, 128, 640);
        current = wave_write();
        ASSERT_NE(current, nullptr);
    }
    EXPECT_LT(wave_now_ms() - flushed, 40u);
    wave_set_volume(50);
    wave_set_volume(wave_volume_percent_full);
    wave_close();
}

} // namespace
