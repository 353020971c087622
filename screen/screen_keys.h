// Key bookkeeping shared by the platform layers: keeps last_key and makes sure a key pressed and
// released within one message pump is still seen once by the caller, and that an Escape pressed
// in a pump is seen even when other keys follow it in the same pump. Every key-down also joins
// the queue that screen_next_key reads. The virtual-key codes the player acts on are named here;
// each layer maps its platform's keys to them.
#pragma once

constexpr int screen_vk_return = 13;
constexpr int screen_vk_escape = 27;
constexpr int screen_vk_space = 32;
constexpr int screen_vk_left = 37;
constexpr int screen_vk_up = 38;
constexpr int screen_vk_right = 39;
constexpr int screen_vk_down = 40;
constexpr int screen_vk_multiply = 106; // the numeric keypad's *
constexpr int screen_vk_divide = 111;   // the numeric keypad's /
constexpr int screen_vk_f11 = 122;
constexpr int screen_vk_media_play_pause = 179;
constexpr int screen_vk_comma = 188;
constexpr int screen_vk_period = 190;
constexpr int screen_vk_slash = 191; // the / key of a US keyboard
// Letters and digits are their upper-case ASCII codes ('P', '0').
// The mouse wheel's notches come in the key queue too, as codes past those of the keys.
constexpr int screen_vk_wheel_up = 0x100;
constexpr int screen_vk_wheel_down = 0x101;
// Alt+Enter and a double-click, which the layers see as their own events: full screen on or off.
constexpr int screen_vk_full_screen = 0x102;

// Call at the start of every message pump: a release held back by the previous pump lands now,
// and so do the keys that followed an Escape in it.
void screen_keys_pump_begin();
// A key-down with its virtual-key code; repeat when it is the keyboard's auto-repeat of a key
// held down.
void screen_keys_down(int vk, bool repeat = false);
// A key-up of any key.
void screen_keys_up();
// The mouse wheel turned by `notches` (positive: away from the user); queued, last_key unchanged.
void screen_keys_wheel(int notches);
// Alt+Enter or a double-click: screen_vk_full_screen queued, last_key unchanged.
void screen_keys_full_screen();
// Back to the start state (last_key -1, nothing held back, the queue empty).
void screen_keys_reset();
