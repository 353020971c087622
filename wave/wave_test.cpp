// Test platform of the wave output: memory from the C heap, a device that plays queued buffers
// in virtual time, and failures scripted per call.
#include "wave_test.h"

#include "wave_heap.h"
#include "wave_platform.h"

#include <deque>

namespace {

constexpr std::uint32_t buffer_ms = 80;

using test_header = wave_heap_header;

struct {
    wave_test_state state;
    std::deque<test_header*> queue;
    std::uint32_t head_end_ms; // when the buffer at the head of the queue finishes
    int device_token;
} test;

bool nth(int& count, int fail_at) {
    return ++count == fail_at;
}

void finish_due() {
    while (!test.queue.empty() && !test.state.stalled && test.head_end_ms <= test.state.clock_ms) {
        test.queue.front()->flags.store(wave_heap_done);
        test.queue.pop_front();
        if (!test.queue.empty()) test.head_end_ms += buffer_ms;
    }
}

} // namespace

wave_test_state& wave_test() {
    return test.state;
}

void wave_test_reset() {
    test.state = wave_test_state{};
    test.queue.clear();
    test.head_end_ms = 0;
}

void wave_test_advance(std::uint32_t ms) {
    test.state.clock_ms += ms;
    finish_due();
}

void wave_platform_open(wave_device* device, const wave_format& format) {
    ++test.state.opens;
    if (test.state.fail_open || format.samples_per_sec != 8000 || format.bits_per_sample != 8 ||
        format.channels != 1)
        return;
    *device = &test.device_token;
}

unsigned wave_platform_prepare(wave_device, void*) {
    return nth(test.state.prepares, test.state.fail_prepare) ? 1u : 0u;
}

unsigned wave_platform_write(wave_device, void* header) {
    if (nth(test.state.writes, test.state.fail_write)) return 1;
    auto* h = static_cast<test_header*>(header);
    test.state.played.push_back(
        {std::vector<std::uint8_t>(h->data, h->data + h->length), test.state.clock_ms, h->data});
    if (test.queue.empty()) test.head_end_ms = test.state.clock_ms + buffer_ms;
    test.queue.push_back(h);
    return 0;
}

unsigned wave_platform_unprepare(wave_device, void*) {
    return nth(test.state.unprepares, test.state.fail_unprepare) ? 1u : 0u;
}

void wave_platform_reset(wave_device) {
    ++test.state.resets;
    if (test.state.stalled) return; // a hung device does not answer the reset either
    for (test_header* h : test.queue)
        h->flags.store(wave_heap_done);
    test.queue.clear();
}

void wave_platform_close(wave_device) {
    ++test.state.closes;
}

wave_memory wave_platform_alloc(std::size_t bytes) {
    if (nth(test.state.allocs, test.state.fail_alloc)) return nullptr;
    return wave_heap_alloc(bytes);
}

void* wave_platform_lock(wave_memory memory) {
    return nth(test.state.locks, test.state.fail_lock) ? nullptr : wave_heap_lock(memory);
}

void wave_platform_unlock(wave_memory) {
    ++test.state.unlocks;
}

void wave_platform_free(wave_memory memory) {
    ++test.state.frees;
    wave_heap_free(memory);
}

std::size_t wave_platform_header_size() {
    return sizeof(test_header);
}

void wave_platform_header_init(void* header, std::uint8_t* data, std::uint32_t length) {
    wave_heap_header_init<test_header>(header, data, length);
}

void wave_platform_header_clear(void* header) {
    wave_heap_header_clear<test_header>(header);
}

bool wave_platform_header_done(const void* header) {
    return wave_heap_header_done<test_header>(header);
}

void wave_platform_sleep(std::uint32_t ms) {
    ++test.state.sleeps;
    wave_test_advance(ms);
}

std::uint32_t wave_platform_clock_ms() {
    return test.state.clock_ms;
}
