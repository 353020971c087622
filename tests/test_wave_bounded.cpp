// A call with a deadline: its result when it returns in time; false at the deadline when it does
// not, with the call left to end on its own thread.
#include "wave/wave_bounded.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace {

TEST(WaveBounded, ResultOfACallThatReturnsInTime) {
    int result = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    EXPECT_TRUE(wave_bounded(
        deadline, [] { return 42; }, &result));
    EXPECT_EQ(result, 42);
}

// The call blocks until the test lets it go, after the wait has given up: no real time is waited.
TEST(WaveBounded, CallStillRunningAtTheDeadlineIsLeftBehind) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> ended;
    std::future<void> has_ended = ended.get_future();
    int result = 7;
    const bool returned = wave_bounded(
        std::chrono::steady_clock::now(),
        [released, &ended] {
            released.wait();
            ended.set_value();
            return 42;
        },
        &result);
    EXPECT_FALSE(returned);
    EXPECT_EQ(result, 7); // untouched
    release.set_value();
    has_ended.wait(); // the thread ends once let go
}

} // namespace
