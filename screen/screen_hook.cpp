// The close hook, kept once for every platform layer: set by the program, called by a layer's
// close request (the close box, Alt+F4, the window manager's close) before the process ends.
#include "screen_hook.h"

#include "screen.h"

namespace {

void (*screen_close_hook)() = nullptr;

} // namespace

void screen_set_close_hook(void (*hook)()) {
    screen_close_hook = hook;
}

void screen_call_close_hook() {
    if (screen_close_hook) screen_close_hook();
}
