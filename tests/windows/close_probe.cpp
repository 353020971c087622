// sorvel-close-probe: the close box's way out of the process, seen from inside. Opens the window
// and the sound as the player does, queues sound, sets a close hook that stops the sound as the
// player's does and says so, posts WM_CLOSE to its own window and pumps it. The close box must
// call the hook and then end the process with status 0: under Wine a process that ended with its
// sound still playing died of SIGSEGV now and then.
// Prints "closing" before the close; exits 3 if the pump returns, 1 if something would not open.
#include "screen/screen.h"
#include "wave/wave.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace {

constexpr const char* probe_title = "sorvel close probe";
constexpr int probe_width = 32, probe_height = 16;

void probe_print(const char* text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(std::strlen(text)),
              &written, nullptr);
}

void probe_stop_sound() {
    wave_close();
    probe_print("sound stopped\n");
}

} // namespace

int main() {
    if (!screen_open(probe_title, probe_width, probe_height)) return 1;
    wave_clear();
    std::uint8_t* audio = wave_open();
    if (!audio) return 1;
    // Two buffers queued: the device's threads are playing when the window closes.
    for (int i = 0; i < 2 && audio; ++i) {
        std::memset(audio, 0x80, wave_buffer_bytes);
        audio = wave_write();
    }
    screen_set_close_hook(probe_stop_sound);
    const std::vector<std::uint8_t> pixels(probe_width * probe_height, 0);
    probe_print("closing\n");
    PostMessageA(FindWindowA(nullptr, probe_title), WM_CLOSE, 0, 0);
    screen_update(pixels.data());
    probe_print("still running\n");
    return 3;
}
