// Wave output ring on the scripted device: slot order, blocking, the failure lines byte for
// byte, release after failed opens, and the bounded wait when closing.
#include "wave/wave.h"
#include "wave/wave_test.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

class Wave : public testing::Test {
  protected:
    void SetUp() override {
        wave_test_reset();
        wave_clear();
    }
    void TearDown() override {
        wave_close();
        // Everything allocated was freed.
        EXPECT_EQ(wave_test().frees, wave_test().allocs - (wave_test().fail_alloc ? 1 : 0));
    }
};

TEST_F(Wave, FiveWritesHandOutSlotsOneToFourThenZero) {
    std::uint8_t* first = wave_open();
    ASSERT_NE(first, nullptr);
    std::uint8_t* slot[WAVE_BUFFERS] = {first};
    std::uint8_t* buf = first;
    std::uint32_t returned_at[WAVE_BUFFERS] = {};
    for (int i = 1; i <= WAVE_BUFFERS; ++i) {
        std::fill(buf, buf + 640, static_cast<std::uint8_t>(i));
        buf = wave_write();
        ASSERT_NE(buf, nullptr);
        returned_at[i - 1] = wave_test().clock_ms;
        if (i < WAVE_BUFFERS) slot[i] = buf;
    }
    // The buffers are distinct and the fifth write hands back slot 0 again.
    for (int i = 0; i < WAVE_BUFFERS; ++i)
        for (int j = i + 1; j < WAVE_BUFFERS; ++j)
            EXPECT_NE(slot[i], slot[j]);
    EXPECT_EQ(buf, slot[0]);
    // The first four return at once; the fifth waits until the first buffer has played.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(returned_at[i], 0u) << i;
    EXPECT_EQ(returned_at[4], 80u);
    ASSERT_EQ(wave_test().played.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(wave_test().played[i].address, slot[i]);
        EXPECT_EQ(wave_test().played[i].bytes, std::vector<std::uint8_t>(640, i + 1));
    }
}

// The device is asked for unsigned 8-bit mono PCM at 8000 samples a second.
TEST_F(Wave, OpensEightBitMonoAtEightThousandHertz) {
    ASSERT_NE(wave_open(), nullptr);
    const wave_format& f = wave_test().format;
    EXPECT_EQ(f.format_tag, 1u);
    EXPECT_EQ(f.channels, 1u);
    EXPECT_EQ(f.samples_per_sec, 8000u);
    EXPECT_EQ(f.avg_bytes_per_sec, 8000u);
    EXPECT_EQ(f.block_align, 1u);
    EXPECT_EQ(f.bits_per_sample, 8u);
}

TEST_F(Wave, SteadyStatePacesAtEightyMilliseconds) {
    std::uint8_t* buf = wave_open();
    for (int i = 0; i < 50; ++i)
        buf = wave_write();
    ASSERT_NE(buf, nullptr);
    // After 50 writes, 46 buffers have finished: the 50th returned as the 46th ended.
    EXPECT_EQ(wave_test().clock_ms, 46u * 80u);
}

TEST_F(Wave, CallOrderErrors) {
    CaptureStdout();
    EXPECT_EQ(wave_write(), nullptr);
    EXPECT_NE(wave_open(), nullptr);
    EXPECT_EQ(wave_open(), nullptr);
    EXPECT_EQ(GetCapturedStdout(), "MMSYSTEM ERROR: Device not open.\n"
                                   "MMSYSTEM ERROR: Audio device already open.\n");
}

// An open that failed part-way leaves the open flag and the device set; a write then finds the
// first slot without its data buffer or without its header.
TEST_F(Wave, WriteAfterOpenFailedAtFirstSlot) {
    struct Case {
        const char* name;
        int fail_alloc, fail_lock;
        const char* open_message;
    } cases[] = {
        {"no data buffer", 1, 0, "MMSYSTEM ERROR: Can't allocate global memory.\n"},
        {"header not locked", 0, 2, "MMSYSTEM ERROR: Can't lock global memory.\n"},
    };
    for (const Case& c : cases) {
        wave_close();
        wave_test_reset();
        wave_clear();
        wave_test().fail_alloc = c.fail_alloc;
        wave_test().fail_lock = c.fail_lock;
        CaptureStdout();
        EXPECT_EQ(wave_open(), nullptr) << c.name;
        EXPECT_EQ(wave_write(), nullptr) << c.name;
        EXPECT_EQ(GetCapturedStdout(),
                  std::string(c.open_message) + "MMSYSTEM ERROR: Buffers not allocated.")
            << c.name;
        EXPECT_EQ(wave_test().writes, 0) << c.name;
    }
}

TEST_F(Wave, OpenFailures) {
    struct Case {
        const char* name;
        void (*script)(wave_test_state&);
        const char* message;
        int device_closes;
    } cases[] = {
        {"no device", [](wave_test_state& s) { s.fail_open = true; },
         "MMSYSTEM ERROR: Can't open wave out device.\n", 0},
        {"first data buffer", [](wave_test_state& s) { s.fail_alloc = 1; },
         "MMSYSTEM ERROR: Can't allocate global memory.\n", 1},
        {"third header", [](wave_test_state& s) { s.fail_alloc = 6; },
         "MMSYSTEM ERROR: Can't allocate global memory.\n", 1},
        {"lock of a data buffer", [](wave_test_state& s) { s.fail_lock = 3; },
         "MMSYSTEM ERROR: Can't lock global memory.\n", 1},
        {"lock of the last header", [](wave_test_state& s) { s.fail_lock = 10; },
         "MMSYSTEM ERROR: Can't lock global memory.\n", 1},
    };
    for (const Case& c : cases) {
        wave_test_reset();
        wave_clear();
        c.script(wave_test());
        CaptureStdout();
        EXPECT_EQ(wave_open(), nullptr) << c.name;
        wave_close();
        EXPECT_EQ(GetCapturedStdout(), c.message) << c.name;
        // What the failed open had allocated is released, the device closed if it was opened.
        const wave_test_state& s = wave_test();
        EXPECT_EQ(s.frees, s.allocs - (s.fail_alloc ? 1 : 0)) << c.name;
        EXPECT_EQ(s.unlocks, s.frees) << c.name;
        EXPECT_EQ(s.closes, c.device_closes) << c.name;
        EXPECT_EQ(s.resets, s.closes) << c.name;
        // Closed means a new open is accepted after wave_clear.
        wave_test_reset();
        wave_clear();
        EXPECT_NE(wave_open(), nullptr) << c.name;
        wave_close();
    }
    wave_test_reset();
}

TEST_F(Wave, WriteFailures) {
    struct Case {
        const char* name;
        void (*script)(wave_test_state&);
        const char* message;
    } cases[] = {
        {"prepare", [](wave_test_state& s) { s.fail_prepare = 2; },
         "MMSYSTEM ERROR: Error in waveOutPrepareHeader.\n"},
        {"write", [](wave_test_state& s) { s.fail_write = 2; },
         "MMSYSTEM ERROR: Error in waveOutWrite."},
        {"unprepare", [](wave_test_state& s) { s.fail_unprepare = 2; },
         "MMSYSTEM ERROR: Error in waveOutUnprepareHeader."},
    };
    for (const Case& c : cases) {
        wave_test_reset();
        wave_clear();
        c.script(wave_test());
        ASSERT_NE(wave_open(), nullptr);
        ASSERT_NE(wave_write(), nullptr) << c.name;
        CaptureStdout();
        EXPECT_EQ(wave_write(), nullptr) << c.name;
        EXPECT_EQ(GetCapturedStdout(), c.message) << c.name;
        // A slot that was never queued is free again: closing does not wait the full bound.
        const std::uint32_t before = wave_test().clock_ms;
        wave_close();
        EXPECT_LT(wave_test().clock_ms - before, 100u) << c.name;
    }
    wave_test_reset();
}

TEST_F(Wave, CloseWaitsAtMostFiveHundredSleeps) {
    ASSERT_NE(wave_open(), nullptr);
    ASSERT_NE(wave_write(), nullptr);
    wave_test().stalled = true; // the device never finishes, not even on reset
    ASSERT_NE(wave_write(), nullptr);
    const int sleeps_before = wave_test().sleeps;
    const std::uint32_t before = wave_test().clock_ms;
    wave_close();
    EXPECT_EQ(wave_test().sleeps - sleeps_before, 500);
    EXPECT_EQ(wave_test().clock_ms - before, 10000u);
    EXPECT_EQ(wave_test().closes, 1);
}

TEST_F(Wave, CloseTwiceAndWithoutOpen) {
    wave_close();
    EXPECT_EQ(wave_test().resets, 0);
    ASSERT_NE(wave_open(), nullptr);
    wave_close();
    wave_close();
    EXPECT_EQ(wave_test().closes, 1);
}

// A flush gives every slot back, the caller's buffer staying its own: the next four writes
// return at once and the device plays only what came after it. Pause and resume go to the device,
// which finishes nothing in between; without an open device neither does anything.
TEST_F(Wave, FlushFreesEverySlotAndPauseHoldsTheDevice) {
    EXPECT_EQ(wave_flush(), 0);
    wave_pause();
    EXPECT_TRUE(wave_test().events.empty());
    std::uint8_t* buf = wave_open();
    ASSERT_NE(buf, nullptr);
    for (int i = 0; i < 4; ++i) {
        std::fill(buf, buf + 640, static_cast<std::uint8_t>(i));
        buf = wave_write();
    }
    wave_test_advance(40);
    std::uint8_t* const held = buf;
    ASSERT_EQ(wave_flush(), 1);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(wave_test().played[i].cut) << i;
    std::fill(held, held + 640, 9);
    for (int i = 0; i < 4; ++i) {
        buf = wave_write();
        ASSERT_NE(buf, nullptr);
        EXPECT_EQ(wave_test().clock_ms, 40u) << i;
    }
    EXPECT_EQ(wave_test().played[4].bytes, std::vector<std::uint8_t>(640, 9));
    EXPECT_EQ(wave_test().played[4].started_ms, 40u);
    wave_pause();
    wave_test_advance(1000);
    EXPECT_FALSE(wave_test().played[4].cut);
    wave_resume();
    // The buffer after it is handed back once the one playing at the pause has played its rest.
    wave_write();
    EXPECT_EQ(wave_test().clock_ms, 1040u + 80u);
    ASSERT_EQ(wave_test().events.size(), 3u);
    EXPECT_EQ(wave_test().events[0].call, wave_test_call_reset);
    EXPECT_EQ(wave_test().events[1].call, wave_test_call_pause);
    EXPECT_EQ(wave_test().events[2].call, wave_test_call_resume);
}

} // namespace
