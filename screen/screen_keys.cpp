// Key bookkeeping: a key-up that follows a key-down in the same pump is held back until the next
// pump, so the caller reads the pressed key once before last_key returns to -1. After an Escape
// key-down, the rest of that pump's keys are held back too and replayed at the start of the next
// pump, so that the caller reads 27 once even when another key came within the same pump (the
// quit check would otherwise miss it). Held back, a pump's keys come down to the last key-down
// and whether a key-up followed it, which is all that replaying them one by one would leave.
// The queue is a ring of every key-down as it comes, none held back.
#include "screen_keys.h"

#include "screen.h"

int last_key = -1;

namespace {

constexpr int no_key = -1;

struct {
    bool down_this_pump = false;
    bool release_pending = false;
    bool escape_this_pump = false; // keys after it wait for the next pump
    int held_down = no_key;        // the last key-down held back
    bool held_up = false;          // a key-up held back, after held_down if there is one
    screen_key_event queue[screen_key_queue_size] = {};
    int queue_first = 0;
    int queue_count = 0;
} keys;

void screen_keys_queue(int vk, bool repeat) {
    if (keys.queue_count == screen_key_queue_size) return;
    keys.queue[(keys.queue_first + keys.queue_count) % screen_key_queue_size] = {vk, repeat};
    ++keys.queue_count;
}

void screen_keys_down_now(int vk) {
    last_key = vk;
    keys.down_this_pump = true;
    keys.release_pending = false;
    if (vk == screen_vk_escape) keys.escape_this_pump = true;
}

void screen_keys_up_now() {
    if (keys.down_this_pump)
        keys.release_pending = true;
    else
        last_key = -1;
}

} // namespace

void screen_keys_pump_begin() {
    if (keys.release_pending) last_key = -1;
    keys.release_pending = false;
    keys.down_this_pump = false;
    keys.escape_this_pump = false;
    const int held_down = keys.held_down;
    const bool held_up = keys.held_up;
    keys.held_down = no_key;
    keys.held_up = false;
    if (held_down != no_key) screen_keys_down_now(held_down);
    if (held_up) screen_keys_up_now();
}

void screen_keys_down(int vk, bool repeat) {
    screen_keys_queue(vk, repeat);
    if (keys.escape_this_pump) {
        keys.held_down = vk;
        keys.held_up = false;
        return;
    }
    screen_keys_down_now(vk);
}

void screen_keys_up() {
    if (keys.escape_this_pump) {
        keys.held_up = true;
        return;
    }
    screen_keys_up_now();
}

void screen_keys_wheel(int notches) {
    for (; notches > 0; --notches)
        screen_keys_queue(screen_vk_wheel_up, false);
    for (; notches < 0; ++notches)
        screen_keys_queue(screen_vk_wheel_down, false);
}

void screen_keys_full_screen() {
    screen_keys_queue(screen_vk_full_screen, false);
}

void screen_keys_reset() {
    last_key = -1;
    keys = {};
}

int screen_next_key(screen_key_event& event) {
    if (keys.queue_count == 0) return 0;
    event = keys.queue[keys.queue_first];
    keys.queue_first = (keys.queue_first + 1) % screen_key_queue_size;
    --keys.queue_count;
    return 1;
}
