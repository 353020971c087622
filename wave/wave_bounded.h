// A call with a deadline: runs it on a thread of its own and waits for it until the deadline.
// For calls into a sound system that may never return (a sound server that accepts the
// connection and then never answers blocks the call for good): such a call is left behind on its
// thread, and what it returns later is dropped.
#pragma once
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using wave_deadline = std::chrono::steady_clock::time_point;

// True, with call's result in *result, when call returned before deadline.
template <class Result, class Call>
bool wave_bounded(wave_deadline deadline, Call call, Result* result) {
    struct call_state {
        std::mutex lock;
        std::condition_variable done_cv;
        bool done = false;
        Result result{};
    };
    auto state = std::make_shared<call_state>(); // shared with a thread that may outlive us
    std::thread([state, call]() mutable {
        Result r = call();
        std::lock_guard<std::mutex> guard(state->lock);
        state->result = r;
        state->done = true;
        state->done_cv.notify_all();
    }).detach();
    std::unique_lock<std::mutex> guard(state->lock);
    if (!state->done_cv.wait_until(guard, deadline, [&state] { return state->done; })) return false;
    *result = state->result;
    return true;
}
