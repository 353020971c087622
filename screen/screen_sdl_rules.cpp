// SDL keys to Windows virtual-key codes, the key rules of last_key, the display check, the
// message box check and the window's size at the desktop's scale.
#include "screen_sdl_rules.h"

#include <SDL_keyboard.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Turns keyboard events into actions and judges video driver names, keeping no state, so each
// answer depends on the arguments alone. A key event is sorted into close, ignore, up or down, and
// only a down event goes on to translation, which tries runs of keycodes and the keycode table
// before falling back to the scancode. The two driver checks walk the same kind of comma-separated
// list with different questions: one looks for the driver now running, the other for any entry
// that is not a displayless driver.
struct key_pair {
    int sdl;
    int vk;
};

// Keys that have no letter or digit code, by SDL keycode.
constexpr key_pair keycode_table[] = {
    {SDLK_BACKSPACE, 8},      {SDLK_TAB, 9},           {SDLK_CLEAR, 12},
    {SDLK_RETURN, 13},        {SDLK_KP_ENTER, 13},     {SDLK_LSHIFT, 16},
    {SDLK_RSHIFT, 16},        {SDLK_LCTRL, 17},        {SDLK_RCTRL, 17},
    {SDLK_LALT, 18},          {SDLK_RALT, 18},         {SDLK_PAUSE, 19},
    {SDLK_CAPSLOCK, 20},      {SDLK_ESCAPE, 27},       {SDLK_SPACE, 32},
    {SDLK_PAGEUP, 33},        {SDLK_PAGEDOWN, 34},     {SDLK_END, 35},
    {SDLK_HOME, 36},          {SDLK_LEFT, 37},         {SDLK_UP, 38},
    {SDLK_RIGHT, 39},         {SDLK_DOWN, 40},         {SDLK_SELECT, 41},
    {SDLK_EXECUTE, 43},       {SDLK_PRINTSCREEN, 44},  {SDLK_INSERT, 45},
    {SDLK_DELETE, 46},        {SDLK_HELP, 47},         {SDLK_LGUI, 91},
    {SDLK_RGUI, 92},          {SDLK_APPLICATION, 93},  {SDLK_SLEEP, 95},
    {SDLK_KP_0, 96},          {SDLK_KP_1, 97},         {SDLK_KP_2, 98},
    {SDLK_KP_3, 99},          {SDLK_KP_4, 100},        {SDLK_KP_5, 101},
    {SDLK_KP_6, 102},         {SDLK_KP_7, 103},        {SDLK_KP_8, 104},
    {SDLK_KP_9, 105},         {SDLK_KP_MULTIPLY, 106}, {SDLK_KP_PLUS, 107},
    {SDLK_KP_MINUS, 109},     {SDLK_KP_PERIOD, 110},   {SDLK_KP_DIVIDE, 111},
    {SDLK_NUMLOCKCLEAR, 144}, {SDLK_SCROLLLOCK, 145},  {SDLK_SEMICOLON, 186},
    {SDLK_EQUALS, 187},       {SDLK_PLUS, 187},        {SDLK_COMMA, 188},
    {SDLK_MINUS, 189},        {SDLK_PERIOD, 190},      {SDLK_SLASH, 191},
    {SDLK_BACKQUOTE, 192},    {SDLK_LEFTBRACKET, 219}, {SDLK_BACKSLASH, 220},
    {SDLK_RIGHTBRACKET, 221}, {SDLK_QUOTE, 222},       {SDLK_AUDIOMUTE, 173},
    {SDLK_VOLUMEDOWN, 174},   {SDLK_VOLUMEUP, 175},    {SDLK_AUDIONEXT, 176},
    {SDLK_AUDIOPREV, 177},    {SDLK_AUDIOSTOP, 178},   {SDLK_AUDIOPLAY, 179},
    {SDLK_ASTERISK, 106}, // a * key of its own (some layouts), as the keypad's
};

// Keys whose keycode the layout gives a character of its own (a Cyrillic letter, say), by
// position on a US keyboard.
constexpr key_pair scancode_table[] = {
    {SDL_SCANCODE_SEMICOLON, 186},  {SDL_SCANCODE_EQUALS, 187},
    {SDL_SCANCODE_COMMA, 188},      {SDL_SCANCODE_MINUS, 189},
    {SDL_SCANCODE_PERIOD, 190},     {SDL_SCANCODE_SLASH, 191},
    {SDL_SCANCODE_GRAVE, 192},      {SDL_SCANCODE_LEFTBRACKET, 219},
    {SDL_SCANCODE_BACKSLASH, 220},  {SDL_SCANCODE_RIGHTBRACKET, 221},
    {SDL_SCANCODE_APOSTROPHE, 222}, {SDL_SCANCODE_NONUSBACKSLASH, 226},
    {SDL_SCANCODE_NONUSHASH, 220},
};

// Scans in order and returns the first match. No table row maps to 0, so 0 can stand for "not
// found".
int lookup(const key_pair* table, int count, int sdl) {
    for (int i = 0; i < count; ++i)
        if (table[i].sdl == sdl) return table[i].vk;
    return 0;
}

// Takes a length because driver may point into the middle of a list, where the name ends at a
// comma. Testing the length first keeps a mere prefix such as "dum" from matching.
bool displayless(const char* driver, std::size_t len) {
    return (len == 9 && strncasecmp(driver, "offscreen", len) == 0) ||
           (len == 5 && strncasecmp(driver, "dummy", len) == 0);
}

} // namespace

int screen_sdl_vk(int keycode, int scancode) {
    // SDL letter keycodes are lower-case ASCII while virtual keys use the capitals: SDLK_c gives
    // 'A' + 2 = 67.
    if (keycode >= SDLK_a && keycode <= SDLK_z) return 'A' + (keycode - SDLK_a);
    if (keycode >= SDLK_0 && keycode <= SDLK_9) return '0' + (keycode - SDLK_0);
    if (keycode >= SDLK_F1 && keycode <= SDLK_F12) return 112 + (keycode - SDLK_F1);
    // A run of its own, since SDL's keycodes for F13 on do not follow F12's; the results do join
    // up, F12 giving 123 and F13 124.
    if (keycode >= SDLK_F13 && keycode <= SDLK_F24) return 124 + (keycode - SDLK_F13);
    if (const int vk = lookup(keycode_table, sizeof keycode_table / sizeof *keycode_table, keycode))
        return vk;
    // Reached when the keycode is unknown, as with a Cyrillic letter: the key in the US position
    // of C still gives 67.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return 'A' + (scancode - SDL_SCANCODE_A);
    // The scancodes of the digit row run 1 ... 9, 0.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return '1' + (scancode - SDL_SCANCODE_1);
    // Zero follows 9 in scancode order, so the formula above would give ':' for it.
    if (scancode == SDL_SCANCODE_0) return '0';
    return lookup(scancode_table, sizeof scancode_table / sizeof *scancode_table, scancode);
}

screen_sdl_key_action screen_sdl_key_event(bool down, int keycode, int scancode, unsigned mod) {
    const bool is_alt = keycode == SDLK_LALT || keycode == SDLK_RALT;
    const bool alt_held = (mod & KMOD_ALT) != 0;
    // Windows makes these system keys, which never reach the key messages: F10, and keys while
    // Alt is down without Ctrl (Ctrl+Alt is AltGr, which types characters).
    const bool system = keycode == SDLK_F10 || ((is_alt || alt_held) && (mod & KMOD_CTRL) == 0);
    if (down && keycode == SDLK_F4 && alt_held && (mod & KMOD_CTRL) == 0)
        return {screen_sdl_key_close, 0};
    if (down && (keycode == SDLK_RETURN || keycode == SDLK_KP_ENTER) && alt_held &&
        (mod & KMOD_CTRL) == 0)
        return {screen_sdl_key_full_screen, 0};
    if (system) return {screen_sdl_key_ignore, 0};
    if (!down) return {screen_sdl_key_up, 0};
    return {screen_sdl_key_down, screen_sdl_vk(keycode, scancode)};
}

bool screen_sdl_driver_accepted(const char* current, const char* requested) {
    if (!current) return false;
    if (strcasecmp(current, "offscreen") != 0 && strcasecmp(current, "dummy") != 0) return true;
    if (!requested) return false;
    const std::size_t n = std::strlen(current);
    for (const char* p = requested; *p;) {
        const char* end = std::strchr(p, ',');
        const std::size_t len = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
        // Equal lengths make this a whole-name match: for "dummy,offscreen" and a running
        // offscreen, 5 differs from 9, then the second entry matches.
        if (len == n && strncasecmp(p, current, n) == 0) return true;
        if (!end) break;
        p = end + 1;
    }
    return false;
}

const char* screen_sdl_driver_request(const char* requested, const char* wayland_display) {
    if (requested && *requested) return nullptr;
    return wayland_display && *wayland_display ? "wayland,x11" : nullptr;
}

bool screen_sdl_box_possible(const char* requested) {
    if (!requested || !*requested) return true;
    for (const char* p = requested;;) {
        const char* end = std::strchr(p, ',');
        const std::size_t len = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
        // One entry with a display is enough: "dummy,x11" passes at x11. An empty entry, as after
        // a trailing comma, has length 0 and passes too.
        if (!displayless(p, len)) return true;
        if (!end) return false;
        p = end + 1;
    }
}

namespace {

constexpr double screen_sdl_base_dpi = 96; // the dpi of scale 1
constexpr double screen_sdl_max_scale = 16;

// The number that a text holds in full (spaces around it allowed), or 0.
double screen_sdl_number(const char* text, const char* end) {
    char* stop = nullptr;
    const double value = std::strtod(text, &stop);
    if (stop == text) return 0;
    while (stop < end && (*stop == ' ' || *stop == '\t' || *stop == '\r'))
        ++stop;
    return stop == end && std::isfinite(value) ? value : 0;
}

// Xft.dpi's value in the resources, 0 where it is not there or not a number.
double screen_sdl_xft_dpi(const char* resources) {
    static constexpr char name[] = "Xft.dpi:";
    for (const char* line = resources; line && *line;) {
        const char* end = std::strchr(line, '\n');
        if (!end) end = line + std::strlen(line);
        if (std::strncmp(line, name, sizeof name - 1) == 0)
            return screen_sdl_number(line + sizeof name - 1, end);
        line = *end ? end + 1 : end;
    }
    return 0;
}

} // namespace

double screen_sdl_desktop_scale(const char* resources, const char* gdk_scale) {
    if (gdk_scale && *gdk_scale) {
        const double scale = screen_sdl_number(gdk_scale, gdk_scale + std::strlen(gdk_scale));
        if (scale >= 1 && scale <= screen_sdl_max_scale && scale == std::floor(scale)) return scale;
    }
    const double scale = screen_sdl_xft_dpi(resources) / screen_sdl_base_dpi;
    return scale > 0 && scale <= screen_sdl_max_scale ? scale : 1;
}

void screen_sdl_scaled_size(int width, int height, double scale, int room_w, int room_h, int& out_w,
                            int& out_h) {
    // One factor for both sides, so that the shape stays where the room is the limit.
    if (room_w > 0 && width * scale > room_w) scale = static_cast<double>(room_w) / width;
    if (room_h > 0 && height * scale > room_h) scale = static_cast<double>(room_h) / height;
    out_w = std::max(1, static_cast<int>(std::lround(width * scale)));
    out_h = std::max(1, static_cast<int>(std::lround(height * scale)));
}
