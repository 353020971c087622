// Key bookkeeping: a key-up that follows a key-down in the same pump is held back until the next
// pump, so the caller reads the pressed key once before last_key returns to -1.
#include "screen_keys.h"

#include "screen.h"

int last_key = -1;

namespace {
struct {
    bool down_this_pump = false;
    bool release_pending = false;
} keys;
} // namespace

void screen_keys_pump_begin() {
    if (keys.release_pending) last_key = -1;
    keys.release_pending = false;
    keys.down_this_pump = false;
}

void screen_keys_down(int vk) {
    last_key = vk;
    keys.down_this_pump = true;
    keys.release_pending = false;
}

void screen_keys_up() {
    if (keys.down_this_pump)
        keys.release_pending = true;
    else
        last_key = -1;
}

void screen_keys_reset() {
    last_key = -1;
    keys.down_this_pump = false;
    keys.release_pending = false;
}
