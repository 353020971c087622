// Stalled-device watchdog: the rule in wave_watchdog.h. Times are milliseconds on a clock that
// may wrap; they are compared by their difference.
#include "wave_watchdog.h"

namespace {

// The unsigned difference read as signed survives a wrap: at 0xFFFFFFF0 and now 0x10 differ by 32,
// so the time is reached. Holds only for times less than 2^31 ms apart.
bool watchdog_reached(std::uint32_t at, std::uint32_t now) {
    return static_cast<std::int32_t>(now - at) >= 0;
}

std::uint32_t watchdog_later(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::int32_t>(a - b) > 0 ? a : b;
}

// The product is taken in 64 bits because bytes * 1000 can overflow 32; the division relies on
// wave_watchdog_start never leaving a zero rate.
std::uint32_t watchdog_play_ms(const wave_watchdog& w, std::uint32_t bytes) {
    return static_cast<std::uint32_t>(std::uint64_t{bytes} * 1000 / w.bytes_per_sec);
}

// Index i counts from the head; i == count is the free slot that wave_watchdog_queued fills.
wave_watchdog_buffer& watchdog_at(wave_watchdog& w, int i) {
    return w.queue[(w.first + i) % wave_watchdog_capacity];
}

bool watchdog_stalled(const wave_watchdog& w, std::uint32_t now_ms) {
    return w.removed || (!w.paused && w.count > 0 && wave_watchdog_dead(w, now_ms));
}

} // namespace

void wave_watchdog_start(wave_watchdog& w, std::uint32_t bytes_per_sec, std::uint32_t now_ms) {
    w = wave_watchdog{};
    w.bytes_per_sec = bytes_per_sec ? bytes_per_sec : 1;
    w.asked_ms = now_ms;
    w.looked_ms = now_ms;
}

void wave_watchdog_asked(wave_watchdog& w, std::uint32_t now_ms) {
    w.asked_ms = now_ms;
    // A removed device is still asked for sound by a timer: that shows nothing.
    if (!w.removed) w.clocked = false;
}

void wave_watchdog_remove(wave_watchdog& w) {
    w.removed = true;
}

void wave_watchdog_pause(wave_watchdog& w) {
    w.paused = true;
}

void wave_watchdog_resume(wave_watchdog& w, std::uint32_t now_ms) {
    w.paused = false;
    // Otherwise the silence of the pause would count towards the stall limit.
    w.asked_ms = now_ms;
}

bool wave_watchdog_queued(wave_watchdog& w, std::uint32_t length, std::uint32_t now_ms) {
    if (w.count == wave_watchdog_capacity) return false;
    std::uint32_t due = now_ms + watchdog_play_ms(w, length);
    // While the watchdog keeps time this due time stands, chained to the one before; otherwise the
    // look that first finds a stall replaces it.
    if (w.count > 0)
        due = watchdog_later(due, watchdog_at(w, w.count - 1).due_ms + watchdog_play_ms(w, length));
    watchdog_at(w, w.count) = {length, now_ms, due};
    ++w.count;
    return true;
}

void wave_watchdog_dequeued(wave_watchdog& w) {
    if (w.count == 0) return;
    w.first = (w.first + 1) % wave_watchdog_capacity;
    --w.count;
}

bool wave_watchdog_look_due(const wave_watchdog& w, std::uint32_t now_ms) {
    return w.clocked || watchdog_reached(w.looked_ms + wave_watchdog_every_ms, now_ms);
}

int wave_watchdog_look(wave_watchdog& w, std::uint32_t now_ms, std::uint32_t head_left) {
    w.looked_ms = now_ms;
    if (!watchdog_stalled(w, now_ms)) {
        w.clocked = false;
        return 0;
    }
    // Done once per stall: recomputed at every look, the head's due time would keep moving ahead
    // of now_ms.
    if (!w.clocked) {
        w.clocked = true;
        std::uint32_t due = now_ms;
        for (int i = 0; i < w.count; ++i) {
            wave_watchdog_buffer& b = watchdog_at(w, i);
            const std::uint32_t own = b.written_ms + watchdog_play_ms(w, b.length);
            // At 8000 bytes/s, two 800-byte buffers written at 0 and 20, stall found at 250 with
            // 400 bytes left: the head is due at 300, the next at 400.
            due = i == 0 ? watchdog_later(own, now_ms + watchdog_play_ms(w, head_left))
                         : watchdog_later(due + watchdog_play_ms(w, b.length), own);
            b.due_ms = due;
        }
    }
    int complete = 0;
    // Only counts: buffers not dequeued by the caller are counted again at the next look.
    while (complete < w.count && watchdog_reached(watchdog_at(w, complete).due_ms, now_ms))
        ++complete;
    return complete;
}

// Unlike watchdog_stalled, this ignores the pause flag and an empty queue.
bool wave_watchdog_dead(const wave_watchdog& w, std::uint32_t now_ms) {
    return w.removed || watchdog_reached(w.asked_ms + wave_watchdog_stall_ms, now_ms);
}
