// A call with a deadline: its result when it returns in time; false at the deadline when it does
// not, with the call left to end on its own thread.
#include "wave/wave_bounded.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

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
    struct gates {
        std::promise<void> release;
        std::promise<void> ended;
    };
    auto g = std::make_shared<gates>(); // the call's thread holds it as long as it runs
    std::future<void> released = g->release.get_future();
    std::future<void> has_ended = g->ended.get_future();
    auto call = [g, released = released.share()] {
        released.wait();
        g->ended.set_value();
        return 42;
    };
    int result = 7;
    EXPECT_FALSE(wave_bounded(std::chrono::steady_clock::now(), call, &result));
    EXPECT_EQ(result, 7); // untouched
    g->release.set_value();
    has_ended.wait(); // the thread ends once let go
}

} // namespace
