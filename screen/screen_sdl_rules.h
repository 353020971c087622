// Decisions of the SDL screen that need no SDL calls: SDL keys to Windows virtual-key codes and
// what a key event does to last_key, and which video drivers count as a real display.
#pragma once

enum screen_sdl_key_kind {
    screen_sdl_key_ignore, // leaves last_key as it is (F10, Alt held: system keys on Windows)
    screen_sdl_key_down,   // last_key = vk (a repeat stores it again)
    screen_sdl_key_up,     // last_key = -1
    screen_sdl_key_close,  // Alt+F4: a close request, as the Windows default handling makes it
};

struct screen_sdl_key_action {
    screen_sdl_key_kind kind;
    int vk;
};

// The Windows virtual-key code of an SDL key: by keycode first (letters follow the layout, as
// virtual keys do), then by scancode (the key's position), 0 when neither is known.
int screen_sdl_vk(int keycode, int scancode);

// What one SDL key event does. mod is the SDL modifier state that comes with the event.
screen_sdl_key_action screen_sdl_key_event(bool down, int keycode, int scancode, unsigned mod);

// Whether the video driver SDL started counts as a display: every driver but the offscreen and
// dummy ones, which count only when requested names them (a comma-separated list, any case).
bool screen_sdl_driver_accepted(const char* current, const char* requested);

// The video drivers to ask SDL for when the user asked for none (requested unset or empty): on a
// Wayland desktop (wayland_display set and not empty) its own driver first, then X11 (XWayland),
// since SDL 2 tries X11 first; nullptr to leave SDL's own order.
const char* screen_sdl_driver_request(const char* requested, const char* wayland_display);

// Whether a message box may be tried: not when the video drivers requested (a comma-separated
// list, any case) are all ones without a display (offscreen, dummy). SDL's box ignores the
// request and would go to any display it finds.
bool screen_sdl_box_possible(const char* requested);
