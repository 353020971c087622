// Wave output on SDL2 audio. The audio callback plays the queued buffers back to back; with
// nothing queued it plays silence. A buffer is done when its last sample has been heard: the
// callback feeds an audio clock (wave_clock.h) with its times and byte counts, and the ring's
// polling sleeps set the done flags that the clock has reached. The watchdog (wave_watchdog.h),
// looked at from the same sleeps, keeps time when the device stops answering.
//
// Implemented:
// - open: default output, SDL converts for the hardware; starting SDL's audio and opening the
//   device have 3 s together (wave_bounded.h), else the open fails and leaves them behind
// - write, reset, close, sleep and the wall clock; memory and headers from wave_heap*.cpp
// - a device reported removed, or silent for 250 ms with buffers queued: the buffers complete in
//   real time; a callback that comes back takes over
// - close of a device that stopped answering: from a thread of its own, left behind after 500 ms
// - pause and resume (SDL_PauseAudioDevice): the callback is not called meanwhile, SDL plays
//   silence; the watchdog does not count the pause as a stall, and the clock starts a new line at
//   the first callback after it
// - volume in the callback, as the samples go to SDL (wave_volume.h): heard after SDL's and the
//   server's latency; at 100 % the samples unchanged
// Missing:
// - sound from a device that SDL reported removed (SDL never reopens it)
// - a choice of device
#include "wave_bounded.h"
#include "wave_clock.h"
#include "wave_heap.h"
#include "wave_platform.h"
#include "wave_volume.h"
#include "wave_watchdog.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

namespace {

constexpr int queue_capacity = wave_watchdog_capacity; // the ring never queues more than five
constexpr auto close_limit = std::chrono::milliseconds(500);
constexpr auto open_limit = std::chrono::milliseconds(3000); // SDL's audio and the device
// 64 ms at 8000 Hz. Fewer would lower the latency, but the server then runs dry whenever the audio
// thread comes late on a busy machine; the ring keeps 320 ms queued, enough for this and the
// latency of either driver measured (wave_clock.cpp).
constexpr Uint16 callback_samples = 512;

struct {
    std::mutex lock; // guards what follows; held briefly by the callback and by the ring's thread
    SDL_AudioDeviceID id;
    std::uint8_t silence;
    wave_heap_header* queue[queue_capacity];
    int first;
    int count;
    std::uint32_t position; // bytes of the head buffer already handed over
    wave_clock clock;       // handed buffers wait there until heard
    wave_watchdog watchdog; // follows the queue entry for entry
    int volume;             // percent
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

wave_heap_header*& sdl_slot(int i) {
    return sdl.queue[(sdl.first + i) % queue_capacity];
}

// Takes the head buffer off the queue; done at once, or once the clock has heard its last byte
// at position end.
void sdl_pop(bool heard_later, std::uint64_t end) {
    wave_heap_header* head = sdl_slot(0);
    // The queue holds five buffers at most, the clock's list more; should it be full anyway, the
    // buffer is done now rather than never.
    if (!heard_later || !wave_clock_track(sdl.clock, head, end)) wave_heap_set_done(head);
    sdl.first = (sdl.first + 1) % queue_capacity;
    --sdl.count;
    sdl.position = 0;
    wave_watchdog_dequeued(sdl.watchdog);
}

// SDL reports a removed device as stopped; a removed device stays removed.
void sdl_check_removed() {
    if (!sdl.watchdog.removed && SDL_GetAudioDeviceStatus(sdl.id) == SDL_AUDIO_STOPPED)
        wave_watchdog_remove(sdl.watchdog);
}

void SDLCALL sdl_callback(void*, Uint8* out, int len) {
    std::lock_guard<std::mutex> guard(sdl.lock);
    wave_watchdog_asked(sdl.watchdog, sdl_now());
    std::uint64_t at =
        wave_clock_callback(sdl.clock, sdl_now_us(), static_cast<std::uint32_t>(len));
    auto left = static_cast<std::uint32_t>(len);
    while (left > 0) {
        if (sdl.count == 0 || sdl.watchdog.removed) {
            std::memset(out, sdl.silence, left);
            return;
        }
        wave_heap_header* head = sdl_slot(0);
        const std::uint32_t n = std::min(left, head->length - sdl.position);
        wave_volume_copy(out, head->data + sdl.position, n, sdl.volume);
        out += n;
        left -= n;
        at += n;
        sdl.position += n;
        if (sdl.position >= head->length) sdl_pop(true, at);
    }
}

wave_deadline sdl_deadline(std::chrono::milliseconds limit) {
    return std::chrono::steady_clock::now() + limit;
}

} // namespace

// The layer's own look at a buffer: none, the sleeps set the flags.
bool wave_heap_heard(wave_heap_header*) {
    return false;
}

void wave_platform_open(wave_device* device, const wave_format& format) {
    // Past the limit the audio subsystem is left as it is: a thread is still inside SDL.
    const wave_deadline deadline = sdl_deadline(open_limit);
    int started = -1;
    if (!wave_bounded(
            deadline, [] { return SDL_InitSubSystem(SDL_INIT_AUDIO); }, &started) ||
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
        sdl.volume = wave_volume_percent_full;
        sdl.silence = format.bits_per_sample == 8 ? 128 : 0;
        const std::uint32_t bytes_per_sec = format.avg_bytes_per_sec;
        wave_watchdog_start(sdl.watchdog, bytes_per_sec, sdl_now());
        const char* driver = SDL_GetCurrentAudioDriver();
        wave_clock_start(sdl.clock, bytes_per_sec, wave_clock_latency_estimate_us(driver),
                         wave_clock_late_estimate_us(driver));
    }
    // No allowed changes: SDL converts between this format and the hardware's.
    SDL_AudioDeviceID id = 0;
    if (!wave_bounded(
            deadline,
            [want]() mutable { return SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0); }, &id))
        return;
    sdl.id = id;
    if (sdl.id == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(sdl.lock);
        wave_watchdog_asked(sdl.watchdog, sdl_now());
    }
    SDL_PauseAudioDevice(sdl.id, 0);
    *device = &sdl;
}

unsigned wave_platform_prepare(wave_device device, void* header) {
    return device && header ? 0u : 1u;
}

unsigned wave_platform_write(wave_device device, void* header) {
    if (!device) return 1;
    auto* h = wave_heap_of(header);
    std::lock_guard<std::mutex> guard(sdl.lock);
    if (!wave_watchdog_queued(sdl.watchdog, h->length, sdl_now())) return 1;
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
        sdl_pop(false, 0);
    while (void* h = wave_clock_next_tracked(sdl.clock))
        wave_heap_set_done(wave_heap_of(h));
}

void wave_platform_pause(wave_device device) {
    if (!device) return;
    // Takes SDL's lock on the device: no callback runs past this.
    SDL_PauseAudioDevice(sdl.id, 1);
    std::lock_guard<std::mutex> guard(sdl.lock);
    wave_watchdog_pause(sdl.watchdog);
}

void wave_platform_resume(wave_device device) {
    if (!device) return;
    {
        std::lock_guard<std::mutex> guard(sdl.lock);
        wave_watchdog_resume(sdl.watchdog, sdl_now());
        wave_clock_resume(sdl.clock);
    }
    SDL_PauseAudioDevice(sdl.id, 0);
}

void wave_platform_volume(wave_device device, int percent) {
    if (!device) return;
    std::lock_guard<std::mutex> guard(sdl.lock);
    sdl.volume = percent;
}

void wave_platform_close(wave_device device) {
    if (!device) return;
    bool dead;
    {
        std::lock_guard<std::mutex> guard(sdl.lock);
        sdl_check_removed();
        dead = wave_watchdog_dead(sdl.watchdog, sdl_now());
    }
    const SDL_AudioDeviceID id = sdl.id;
    sdl.id = 0;
    // SDL joins its audio thread on close, and a device that stopped answering may never let it
    // end: then the close is left behind on its own thread.
    if (dead) {
        bool closed = false;
        const auto close = [id] {
            SDL_CloseAudioDevice(id);
            return true;
        };
        if (!wave_bounded(sdl_deadline(close_limit), close, &closed)) return;
    } else {
        SDL_CloseAudioDevice(id);
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void wave_platform_sleep(std::uint32_t ms) {
    SDL_Delay(ms);
    if (sdl.id == 0) return;
    // The ring polls every millisecond: the buffers heard by now are done at once after the
    // sleep; the watchdog completes those of a stalled device.
    const std::uint32_t now = sdl_now();
    std::lock_guard<std::mutex> guard(sdl.lock);
    while (void* h = wave_clock_next_heard(sdl.clock, sdl_now_us()))
        wave_heap_set_done(wave_heap_of(h));
    if (!wave_watchdog_look_due(sdl.watchdog, now)) return;
    sdl_check_removed();
    const std::uint32_t head_left = sdl.count > 0 ? sdl_slot(0)->length - sdl.position : 0;
    for (int n = wave_watchdog_look(sdl.watchdog, now, head_left); n > 0; --n)
        sdl_pop(false, 0);
}

std::uint32_t wave_platform_now_ms() {
    return sdl_now();
}
