// Wave output on SDL2 audio. The audio callback plays the queued buffers back to back; with
// nothing queued it plays silence. A buffer is done when its last sample has been heard: the
// callback feeds an audio clock (wave_clock.h) with its times and byte counts, and the ring's
// polling sleeps set the done flags that the clock has reached. A watchdog run from the same
// sleeps keeps time when the device stops answering, so a lost sound server never freezes the
// player.
//
// Implemented: open (default output, SDL converts for the hardware), prepare, write, unprepare,
// reset, close, movable memory (wave_heap.cpp: the C heap, lock returns the address), the header
// with an atomic flags word, sleep and clock. Watchdog: when SDL reports the device removed, or the
// callback has been silent for stall_ms with buffers queued, queued buffers complete in real time;
// a callback that comes back takes over again. Close: a device that stopped answering is closed
// from a detached thread and left behind if SDL cannot end its audio thread. Open: starting SDL's
// audio and opening the device have 3 s together; a sound server that accepts the connection
// and never answers leaves them behind on their own thread, and the open fails.
// Missing: sound from a device that SDL reported removed (SDL never reopens it); device choice.
#include "wave_clock.h"
#include "wave_heap.h"
#include "wave_platform.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace {

constexpr int queue_capacity = 8;       // the ring never queues more than five
constexpr std::uint32_t stall_ms = 250; // a callback silent this long means a hung device
constexpr std::uint32_t watchdog_every_ms = 10;
constexpr std::uint32_t close_wait_ms = 500;
// 64 ms at 8000 Hz. Fewer would lower the latency, but the server then runs dry whenever the audio
// thread comes late on a busy machine; the ring keeps 320 ms queued, enough for this and the
// latency of either driver measured (wave_clock.cpp).
constexpr Uint16 callback_samples = 512;

struct sdl_header {
    std::atomic<std::uint32_t> flags;
    std::uint8_t* data;
    std::uint32_t length;
    std::uint32_t written_ms; // when it was queued
    std::uint32_t due_ms;     // when the watchdog completes it, once the device is stalled
};

struct {
    std::mutex lock; // guards the queue; held briefly by the callback and by the ring's thread
    SDL_AudioDeviceID id;
    std::uint32_t bytes_per_sec;
    std::uint8_t silence;
    sdl_header* queue[queue_capacity];
    int first;
    int count;
    std::uint32_t position;                 // bytes of the head buffer already handed over
    wave_clock clock;                       // handed buffers wait there until heard
    bool clocked;                           // the watchdog keeps time instead of the device
    std::uint32_t watchdog_ms;              // when the ring's thread last ran the watchdog
    bool removed;                           // SDL reported the device gone; it stays gone
    std::atomic<std::uint32_t> callback_ms; // when the callback last ran
} sdl;

std::uint32_t sdl_now() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::int64_t sdl_now_us() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

std::uint32_t sdl_play_ms(const sdl_header* h) {
    return static_cast<std::uint32_t>(std::uint64_t{h->length} * 1000 / sdl.bytes_per_sec);
}

bool sdl_due(std::uint32_t due, std::uint32_t now) {
    return static_cast<std::int32_t>(now - due) >= 0;
}

std::uint32_t sdl_later(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::int32_t>(a - b) > 0 ? a : b;
}

sdl_header*& sdl_slot(int i) {
    return sdl.queue[(sdl.first + i) % queue_capacity];
}

// Takes the head buffer off the queue; done at once, or once the clock has heard its last byte
// at position end.
void sdl_pop(bool heard_later, std::uint64_t end) {
    sdl_header* head = sdl_slot(0);
    // The queue holds five buffers at most, the clock's list more; should it be full anyway, the
    // buffer is done now rather than never.
    if (!heard_later || !wave_clock_track(sdl.clock, head, end)) head->flags.store(wave_heap_done);
    sdl.first = (sdl.first + 1) % queue_capacity;
    --sdl.count;
    sdl.position = 0;
}

void sdl_pop_done() {
    sdl_pop(false, 0);
}

// Sets the done flags of the handed buffers the device has played by now.
void sdl_mark_heard(std::int64_t now_us) {
    while (void* h = wave_clock_next_heard(sdl.clock, now_us))
        static_cast<sdl_header*>(h)->flags.store(wave_heap_done);
}

void SDLCALL sdl_callback(void*, Uint8* out, int len) {
    std::lock_guard<std::mutex> guard(sdl.lock);
    sdl.callback_ms.store(sdl_now());
    std::uint64_t at =
        wave_clock_callback(sdl.clock, sdl_now_us(), static_cast<std::uint32_t>(len));
    // A removed device still gets callbacks from SDL, paced by a timer; the watchdog keeps time
    // then. Any other callback shows the device alive again.
    if (!sdl.removed) sdl.clocked = false;
    auto left = static_cast<std::uint32_t>(len);
    while (left > 0) {
        if (sdl.count == 0 || sdl.removed) {
            std::memset(out, sdl.silence, left);
            return;
        }
        sdl_header* head = sdl_slot(0);
        const std::uint32_t n = std::min(left, head->length - sdl.position);
        std::memcpy(out, head->data + sdl.position, n);
        out += n;
        left -= n;
        at += n;
        sdl.position += n;
        if (sdl.position >= head->length) sdl_pop(true, at);
    }
}

bool sdl_removed() {
    if (!sdl.removed) sdl.removed = SDL_GetAudioDeviceStatus(sdl.id) == SDL_AUDIO_STOPPED;
    return sdl.removed;
}

// The callback has not run for stall_ms.
bool sdl_silent(std::uint32_t now) {
    return sdl_due(sdl.callback_ms.load() + stall_ms, now);
}

// True when the device no longer plays: SDL reports it removed, or buffers wait and the callback
// has been silent for stall_ms.
bool sdl_stalled(std::uint32_t now) {
    return sdl_removed() || (sdl.count > 0 && sdl_silent(now));
}

// Run under the lock from the ring's thread. While the device is stalled, the queued buffers
// complete as if played: each one play time after the later of its write and the one before,
// and the one playing when the stall was noticed after what it had left to play, so that a late
// callback that comes back in that time loses nothing.
void sdl_watchdog() {
    const std::uint32_t now = sdl_now();
    if (!sdl_stalled(now)) {
        sdl.clocked = false;
        return;
    }
    if (!sdl.clocked) {
        sdl.clocked = true;
        std::uint32_t due = now;
        for (int i = 0; i < sdl.count; ++i) {
            sdl_header* h = sdl_slot(i);
            const std::uint32_t own = h->written_ms + sdl_play_ms(h);
            if (i == 0) {
                const std::uint32_t left = static_cast<std::uint32_t>(
                    std::uint64_t{h->length - sdl.position} * 1000 / sdl.bytes_per_sec);
                due = sdl_later(own, now + left);
            } else {
                due = sdl_later(due + sdl_play_ms(h), own);
            }
            h->due_ms = due;
        }
    }
    while (sdl.count > 0 && sdl_due(sdl_slot(0)->due_ms, now))
        sdl_pop_done();
}

// Closes the device from another thread, since SDL joins its audio thread and a hung sound
// server can block that forever. True when the close finished within close_wait_ms.
bool sdl_close_detached(SDL_AudioDeviceID id) {
    struct closing {
        std::mutex lock;
        std::condition_variable done_cv;
        bool done = false;
    };
    static closing& c = *new closing; // outlives a close thread that never returns
    {
        std::lock_guard<std::mutex> guard(c.lock);
        c.done = false;
    }
    std::thread([id] {
        SDL_CloseAudioDevice(id);
        std::lock_guard<std::mutex> guard(c.lock);
        c.done = true;
        c.done_cv.notify_all();
    }).detach();
    std::unique_lock<std::mutex> guard(c.lock);
    return c.done_cv.wait_for(guard, std::chrono::milliseconds(close_wait_ms),
                              [] { return c.done; });
}

constexpr std::uint32_t open_limit_ms = 3000; // starting SDL's audio and opening the device

// Runs call on a thread of its own and waits for it until deadline (sdl_now's time): true with
// its result in *result when it returned in time. A call that has not returned by then (a sound
// server that accepts the connection and never answers blocks SDL for good) is left behind, as
// sdl_close_detached leaves a close; what it returns later is dropped.
template <class Result, class Call>
bool sdl_bounded(std::uint32_t deadline, Call call, Result* result) {
    struct call_state {
        std::mutex lock;
        std::condition_variable done_cv;
        bool done = false;
        Result result{};
    };
    auto state = std::make_shared<call_state>(); // shared with a thread that may outlive us
    std::thread([state, call]() mutable {
        const Result r = call();
        std::lock_guard<std::mutex> guard(state->lock);
        state->result = r;
        state->done = true;
        state->done_cv.notify_all();
    }).detach();
    const auto left = static_cast<std::int32_t>(deadline - sdl_now());
    std::unique_lock<std::mutex> guard(state->lock);
    if (!state->done_cv.wait_for(guard, std::chrono::milliseconds(left > 0 ? left : 0),
                                 [&state] { return state->done; }))
        return false;
    *result = state->result;
    return true;
}

} // namespace

void wave_platform_open(wave_device* device, const wave_format& format) {
    // Past the limit the audio subsystem is left as it is: a thread is still inside SDL.
    const std::uint32_t open_deadline = sdl_now() + open_limit_ms;
    int started = -1;
    if (!sdl_bounded(
            open_deadline, [] { return SDL_InitSubSystem(SDL_INIT_AUDIO); }, &started) ||
        started != 0)
        return;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(format.samples_per_sec);
    want.format = format.bits_per_sample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(format.channels);
    want.samples = callback_samples;
    want.callback = sdl_callback;
    {
        std::lock_guard<std::mutex> guard(sdl.lock);
        sdl.first = 0;
        sdl.count = 0;
        sdl.position = 0;
        sdl.clocked = false;
        sdl.removed = false;
        sdl.silence = format.bits_per_sample == 8 ? 128 : 0;
        sdl.bytes_per_sec = format.avg_bytes_per_sec ? format.avg_bytes_per_sec : 1;
        sdl.callback_ms.store(sdl_now());
        const char* driver = SDL_GetCurrentAudioDriver();
        wave_clock_start(sdl.clock, sdl.bytes_per_sec, wave_clock_latency_estimate_us(driver),
                         wave_clock_late_estimate_us(driver));
    }
    // No allowed changes: SDL converts between this format and the hardware's.
    SDL_AudioDeviceID id = 0;
    if (!sdl_bounded(
            open_deadline,
            [want]() mutable { return SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0); }, &id))
        return;
    sdl.id = id;
    if (sdl.id == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    sdl.callback_ms.store(sdl_now());
    SDL_PauseAudioDevice(sdl.id, 0);
    *device = &sdl;
}

unsigned wave_platform_prepare(wave_device device, void* header) {
    return device && header ? 0u : 1u;
}

unsigned wave_platform_write(wave_device device, void* header) {
    if (!device) return 1;
    auto* h = static_cast<sdl_header*>(header);
    std::lock_guard<std::mutex> guard(sdl.lock);
    if (sdl.count == queue_capacity) return 1;
    const std::uint32_t now = sdl_now();
    h->written_ms = now;
    h->due_ms = now + sdl_play_ms(h);
    if (sdl.count > 0)
        h->due_ms = sdl_later(h->due_ms, sdl_slot(sdl.count - 1)->due_ms + sdl_play_ms(h));
    sdl_slot(sdl.count) = h;
    ++sdl.count;
    return 0;
}

unsigned wave_platform_unprepare(wave_device device, void*) {
    return device ? 0u : 1u;
}

void wave_platform_reset(wave_device device) {
    if (!device) return;
    std::lock_guard<std::mutex> guard(sdl.lock);
    while (sdl.count > 0)
        sdl_pop_done();
    while (void* h = wave_clock_next_tracked(sdl.clock))
        static_cast<sdl_header*>(h)->flags.store(wave_heap_done);
}

void wave_platform_close(wave_device device) {
    if (!device) return;
    bool dead;
    {
        std::lock_guard<std::mutex> guard(sdl.lock);
        dead = sdl_removed() || sdl_silent(sdl_now());
    }
    const SDL_AudioDeviceID id = sdl.id;
    sdl.id = 0;
    // A device that stopped answering may never let its audio thread end: leave it behind.
    if (dead && !sdl_close_detached(id)) return;
    if (!dead) SDL_CloseAudioDevice(id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::size_t wave_platform_header_size() {
    return sizeof(sdl_header);
}

void wave_platform_header_init(void* header, std::uint8_t* data, std::uint32_t length) {
    wave_heap_header_init<sdl_header>(header, data, length);
}

void wave_platform_header_clear(void* header) {
    wave_heap_header_clear<sdl_header>(header);
}

bool wave_platform_header_done(const void* header) {
    return wave_heap_header_done<sdl_header>(header);
}

void wave_platform_sleep(std::uint32_t ms) {
    SDL_Delay(ms);
    if (sdl.id == 0) return;
    // The ring polls every millisecond: the buffers heard by now are done at once after the
    // sleep. The watchdog needs a look at a healthy device only now and then, at a stalled one at
    // every poll so that its buffers finish on time.
    const std::uint32_t now = sdl_now();
    std::lock_guard<std::mutex> guard(sdl.lock);
    sdl_mark_heard(sdl_now_us());
    if (sdl.clocked || sdl_due(sdl.watchdog_ms + watchdog_every_ms, now)) {
        sdl.watchdog_ms = now;
        sdl_watchdog();
    }
}

std::uint32_t wave_platform_clock_ms() {
    return sdl_now();
}
