// Decisions of the SDL screen that need no SDL calls: SDL keys to Windows virtual-key codes and
// what a key event does to last_key, which video drivers count as a real display, and the size
// the window opens at on a desktop that says its scale.
#pragma once

enum screen_sdl_key_kind {
    screen_sdl_key_ignore,      // leaves last_key as it is (F10, Alt held: system keys on Windows)
    screen_sdl_key_down,        // last_key = vk (a repeat stores it again)
    screen_sdl_key_up,          // last_key = -1
    screen_sdl_key_close,       // Alt+F4: a close request, as the Windows default handling makes it
    screen_sdl_key_full_screen, // Alt+Enter: full screen on or off (queued, last_key unchanged)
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

// The desktop's scale as an X11 desktop says it: GDK_SCALE (gdk_scale, a whole number from 1)
// where set, else Xft.dpi from the X resources (resources, XResourceManagerString's text: lines
// "name:\tvalue") over 96; 1 where neither says one or what they say is not a scale.
double screen_sdl_desktop_scale(const char* resources, const char* gdk_scale);

// The window's client size for a picture of width x height at the desktop's scale, each side
// rounded to the nearest pixel, then made smaller in the same shape where it would not fit in
// room_w x room_h (the screen's usable area; 0 where unknown); never below 1 x 1.
void screen_sdl_scaled_size(int width, int height, double scale, int room_w, int room_h, int& out_w,
                            int& out_h);
