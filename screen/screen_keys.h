// Key bookkeeping shared by the platform layers: keeps last_key and makes sure a key pressed and
// released within one message pump is still seen once by the caller, and that an Escape pressed
// in a pump is seen even when other keys follow it in the same pump.
#pragma once

constexpr int screen_vk_escape = 27;

// Call at the start of every message pump: a release held back by the previous pump lands now,
// and so do the keys that followed an Escape in it.
void screen_keys_pump_begin();
// A key-down (or repeat) with its virtual-key code.
void screen_keys_down(int vk);
// A key-up of any key.
void screen_keys_up();
// Back to the start state (last_key -1, nothing held back).
void screen_keys_reset();
