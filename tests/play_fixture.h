// The play loop tests' fixture: the test platform's sound and screen reset, the display open on
// them for each test, both closed after it.
#pragma once
#include "player/display.h"
#include "screen/screen_test.h"
#include "wave/wave.h"
#include "wave/wave_test.h"

#include <gtest/gtest.h>

class PlayFixture : public testing::Test {
  protected:
    void SetUp() override {
        wave_test_reset();
        screen_test_reset();
        wave_clear();
        ASSERT_EQ(player_open_display(), 1);
    }
    void TearDown() override {
        wave_close();
        player_close_display();
    }
};
