// Test platform of the wave output: a device that plays queued buffers in virtual time, and
// failures scripted per call.
//
// Implemented:
// - every device call, scripted to fail at its n-th call; a device that never finishes (stalled)
// - memory from the C heap, its allocations and locks scripted to fail; headers from wave_heap.cpp
// - sleep and the wall clock on the virtual clock
// - pause and resume, recorded with resets and volume levels as events: a paused device finishes
//   nothing
// Missing:
// - sound formats other than 8-bit mono: the open refuses them
#include "wave_test.h"

#include "wave_heap.h"
#include "wave_platform.h"

#include <cstdlib>
#include <deque>

namespace {

using test_header = wave_heap_header;

struct {
    wave_test_state state;
    std::deque<test_header*> queue;
    std::deque<std::size_t> queued_played; // per queue entry, its index in state.played
    std::uint32_t head_end_ms;             // when the buffer at the head of the queue finishes
    std::uint32_t paused_ms;               // when the device was paused
    std::uint32_t bytes_per_sec;
    int device_token;
} test;

// A buffer plays for its length at the rate the device was opened with.
std::uint32_t play_ms(const test_header* h) {
    return static_cast<std::uint32_t>(std::uint64_t{h->length} * 1000 / test.bytes_per_sec);
}

bool nth(int& count, int fail_at) {
    return ++count == fail_at;
}

// The head buffer starts playing at `at` unless it started before.
void head_starts(std::uint32_t at) {
    if (test.queue.empty()) return;
    wave_test_buffer& b = test.state.played[test.queued_played.front()];
    if (b.started_ms == wave_test_never) b.started_ms = at;
}

void finish_due() {
    if (test.state.paused || test.state.stalled) return;
    head_starts(test.head_end_ms - (test.queue.empty() ? 0 : play_ms(test.queue.front())));
    while (!test.queue.empty() && test.head_end_ms <= test.state.clock_ms) {
        wave_heap_set_done(test.queue.front());
        test.queue.pop_front();
        test.queued_played.pop_front();
        if (test.queue.empty()) break;
        head_starts(test.head_end_ms);
        test.head_end_ms += play_ms(test.queue.front());
    }
}

} // namespace

wave_test_state& wave_test() {
    return test.state;
}

void wave_test_reset() {
    test.state = wave_test_state{};
    test.queue.clear();
    test.queued_played.clear();
    test.head_end_ms = 0;
}

void wave_test_advance(std::uint32_t ms) {
    test.state.clock_ms += ms;
    finish_due();
}

void wave_platform_open(wave_device* device, const wave_format& format) {
    ++test.state.opens;
    test.state.format = format;
    if (test.state.fail_open || format.bits_per_sample != 8 || format.channels != 1 ||
        format.avg_bytes_per_sec == 0)
        return;
    test.bytes_per_sec = format.avg_bytes_per_sec;
    *device = &test.device_token;
}

unsigned wave_platform_prepare(wave_device, void*) {
    return nth(test.state.prepares, test.state.fail_prepare) ? 1u : 0u;
}

unsigned wave_platform_write(wave_device, void* header) {
    if (nth(test.state.writes, test.state.fail_write)) return 1;
    auto* h = wave_heap_of(header);
    test.state.played.push_back({std::vector<std::uint8_t>(h->data, h->data + h->length),
                                 test.state.clock_ms, h->data, wave_test_never, false});
    // Paused, the head's time starts at the resume (which adds the time paused).
    const std::uint32_t start = test.state.paused ? test.paused_ms : test.state.clock_ms;
    const bool head = test.queue.empty();
    if (head) test.head_end_ms = start + play_ms(h);
    test.queue.push_back(h);
    test.queued_played.push_back(test.state.played.size() - 1);
    if (head) finish_due();
    return 0;
}

unsigned wave_platform_unprepare(wave_device, void*) {
    return nth(test.state.unprepares, test.state.fail_unprepare) ? 1u : 0u;
}

void wave_platform_reset(wave_device) {
    ++test.state.resets;
    test.state.events.push_back({wave_test_call_reset, test.state.clock_ms});
    if (test.state.stalled) return; // a hung device does not answer the reset either
    for (test_header* h : test.queue)
        wave_heap_set_done(h);
    for (std::size_t i : test.queued_played)
        test.state.played[i].cut = true;
    test.queue.clear();
    test.queued_played.clear();
}

void wave_platform_pause(wave_device) {
    test.state.events.push_back({wave_test_call_pause, test.state.clock_ms});
    if (test.state.paused) return;
    test.state.paused = true;
    test.paused_ms = test.state.clock_ms;
}

void wave_platform_resume(wave_device) {
    test.state.events.push_back({wave_test_call_resume, test.state.clock_ms});
    if (!test.state.paused) return;
    test.state.paused = false;
    test.head_end_ms += test.state.clock_ms - test.paused_ms;
    finish_due();
}

void wave_platform_volume(wave_device, int percent) {
    test.state.events.push_back({wave_test_call_volume, test.state.clock_ms, percent});
    test.state.volume = percent;
}

void wave_platform_close(wave_device) {
    ++test.state.closes;
}

wave_memory wave_platform_alloc(std::size_t bytes) {
    if (nth(test.state.allocs, test.state.fail_alloc)) return nullptr;
    return std::malloc(bytes);
}

void* wave_platform_lock(wave_memory memory) {
    return nth(test.state.locks, test.state.fail_lock) ? nullptr : memory;
}

void wave_platform_unlock(wave_memory) {
    ++test.state.unlocks;
}

void wave_platform_free(wave_memory memory) {
    ++test.state.frees;
    std::free(memory);
}

// The device sets the done flags as the virtual clock moves.
bool wave_heap_heard(wave_heap_header*) {
    return false;
}

void wave_platform_sleep(std::uint32_t ms) {
    ++test.state.sleeps;
    wave_test_advance(ms);
}

std::uint32_t wave_platform_now_ms() {
    return test.state.clock_ms;
}
