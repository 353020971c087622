// Wave output through the page's Web Audio. The player runs in a Web Worker; each queued buffer
// is posted to the page, which schedules it on its AudioContext back to back with the one before
// and answers with the audio-clock time at which it ends. A buffer is done once the clock of what
// is heard (the context's output position, later than its render position by the output latency)
// passes that end: done means heard, so wave_write returns at the pace of the sound actually
// played. While the ring waits, its polls ask the page for the clock now and then and move it on
// by the worker's own clock in between; sleeps are emscripten_sleep, which lets the worker take
// its messages meanwhile, and last until the awaited buffer is due.
//
// Implemented:
// - open (refused when the page has no AudioContext), write, close, sleep and the wall clock;
//   memory and headers from wave_heap*.cpp
// - reset: stops what the page has scheduled and marks every queued buffer done
// - the worker's clock carries the page's on by at most 100 ms, and not at all while the page
//   says it stands still, so the done flags never run ahead of the sound
// - a suspended context (another tab takes the device, a call, the system sleeps) holds the
//   clock, and with it the loop, picture and all, until it runs again: unlike the desktop layers,
//   which complete buffers in real time when a device stalls (a dead device may never come back);
//   meanwhile the ring sleeps its longest between polls, and Stop and Escape end the worker from
//   the page
// - pause: the page suspends its context, so that what is scheduled stays and plays after the
//   resume; its clock stands still meanwhile
// Missing:
// - the volume keys: the page's own volume control sets the level
// - a watchdog: a context that never runs again holds the loop until the page stops the player
#include "wave_heap.h"
#include "wave_platform.h"

#include <emscripten.h>

#include <cstdint>

// The worker's side of the page (web/worker.js) posts the sound and keeps the clock reports.
EM_JS(int, web_wave_open, (int rate), { return sorvelWorker.waveOpen(rate) ? 1 : 0; });
EM_JS(void, web_wave_write, (int id, const std::uint8_t* data, int length),
      { sorvelWorker.waveWrite(id, HEAPU8.slice(data, data + length)); });
// 1 when buffer id has been heard to its end by the page's audio clock.
EM_JS(int, web_wave_heard, (int id), { return sorvelWorker.waveHeard(id) ? 1 : 0; });
EM_JS(void, web_wave_reset, (), { sorvelWorker.waveReset(); });
EM_JS(void, web_wave_close, (), { sorvelWorker.waveClose(); });
EM_JS(void, web_wave_poll, (), { sorvelWorker.wavePoll(); });
EM_JS(void, web_wave_pause, (int paused), { sorvelWorker.wavePause(paused != 0); });
// Milliseconds until buffer id will have been heard by the clock as it stands, -1 when unknown.
EM_JS(int, web_wave_due_ms, (int id), { return sorvelWorker.waveDueMs(id); });
// 1 while the page's last report says that its clock moves.
EM_JS(int, web_wave_clock_runs, (), { return sorvelWorker.running ? 1 : 0; });

namespace {

constexpr int queue_capacity = 8; // the ring never queues more than five
// The longest sleep that waits for a buffer's end while the clock stands still (the loop paused,
// the context suspended): the paused loop looks for keys at every one.
constexpr int sleep_most_ms = 40;
// The longest while the clock runs: a frame and a little (a buffer is due about 80 ms after the one
// before), within the 100 ms that the worker carries the page's clock on. The loop takes its keys
// only once the buffer is done, so a longer sleep delays nothing, and one sleep a frame instead of
// two halves the worker's wake-ups.
constexpr int sleep_running_most_ms = 90;

struct {
    bool open;
    int next_id;
    wave_heap_header* queued[queue_capacity]; // queued and not yet seen done, in queue order
    int count;
} web;

// Takes a buffer seen done out of the queue, keeping the order of the others.
void web_forget(const wave_heap_header* h) {
    int at = 0;
    while (at < web.count && web.queued[at] != h)
        ++at;
    if (at == web.count) return;
    for (--web.count; at < web.count; ++at)
        web.queued[at] = web.queued[at + 1];
}

} // namespace

void wave_platform_open(wave_device* device, const wave_format& format) {
    if (!web_wave_open(static_cast<int>(format.samples_per_sec))) return;
    web.open = true;
    web.count = 0;
    *device = &web;
}

unsigned wave_platform_prepare(wave_device device, void* header) {
    return device && header ? 0u : 1u;
}

unsigned wave_platform_write(wave_device device, void* header) {
    if (!device || web.count == queue_capacity) return 1;
    auto* h = wave_heap_of(header);
    h->id = web.next_id++;
    web.queued[web.count++] = h;
    web_wave_write(h->id, h->data, static_cast<int>(h->length));
    return 0;
}

unsigned wave_platform_unprepare(wave_device device, void*) {
    return device ? 0u : 1u;
}

void wave_platform_reset(wave_device device) {
    if (!device) return;
    web_wave_reset();
    for (int i = 0; i < web.count; ++i)
        wave_heap_set_done(web.queued[i]);
    web.count = 0;
}

// The page holds what it has scheduled by suspending its context, whose clock then stands still
// and holds the done flags, and runs it again at the resume.
void wave_platform_pause(wave_device device) {
    if (device) web_wave_pause(1);
}

void wave_platform_resume(wave_device device) {
    if (device) web_wave_pause(0);
}

// The page has its own volume control (the gain its buffers play through); the player's volume
// keys are the page's to pass on to it, which it does not yet.
void wave_platform_volume(wave_device, int) {}

void wave_platform_close(wave_device device) {
    if (!device) return;
    web.open = false;
    web_wave_close();
}

// Asks the page whether the buffer has been heard to its end.
bool wave_heap_heard(wave_heap_header* h) {
    if (!web_wave_heard(h->id)) return false;
    wave_heap_set_done(h);
    web_forget(h);
    return true;
}

// Sleeps at least ms. The ring waits for the oldest queued buffer; while the clock says that it
// cannot have been heard yet, the sleep lasts until it can (up to the bounds above): the browser
// stretches a 1 ms sleep to about 4 ms anyway, and waking for every one of them would cost the
// worker several times the CPU of the rest of the player.
void wave_platform_sleep(std::uint32_t ms) {
    web_wave_poll();
    int sleep = static_cast<int>(ms);
    if (web.count > 0) {
        const int due = web_wave_due_ms(web.queued[0]->id);
        const int most = web_wave_clock_runs() ? sleep_running_most_ms : sleep_most_ms;
        if (due > sleep) sleep = due < most ? due : most;
    }
    emscripten_sleep(static_cast<unsigned>(sleep));
}

std::uint32_t wave_platform_now_ms() {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(emscripten_get_now()));
}
