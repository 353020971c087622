// sorvel-close-probe: the close box's way out of the process, seen from inside. Opens the window
// and the sound as the player does, queues sound, posts WM_CLOSE to its own window and pumps it.
// A DLL it loads prints "detach" when the loader's process-detach code runs, as it does under
// ExitProcess. The close box must end the process at once, with status 0 and without that code:
// under Wine the sound driver's detach code frees what its still-running threads use.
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

} // namespace

int main() {
    if (!LoadLibraryA("sorvel-close-probe-detach.dll")) return 1;
    if (!screen_open(probe_title, probe_width, probe_height)) return 1;
    wave_clear();
    std::uint8_t* audio = wave_open();
    if (!audio) return 1;
    // Two buffers queued: the device's threads are playing when the window closes.
    for (int i = 0; i < 2 && audio; ++i) {
        std::memset(audio, 0x80, wave_buffer_bytes);
        audio = wave_write();
    }
    const std::vector<std::uint8_t> pixels(probe_width * probe_height, 0);
    probe_print("closing\n");
    PostMessageA(FindWindowA(nullptr, probe_title), WM_CLOSE, 0, 0);
    screen_update(pixels.data());
    probe_print("still running\n");
    return 3;
}
