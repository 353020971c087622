// sorvel-wintool: looks at or closes a top-level window by its exact title, for the tests that
// run the player under Wine.
//   sorvel-wintool info TITLE    prints the window's geometry, 0 if found, 2 if not
//   sorvel-wintool close TITLE   posts WM_CLOSE to it, as the close box does, 0 or 2
//   sorvel-wintool text TITLE    prints the text of a message box with that title, 0 or 2
//   sorvel-wintool version FILE  prints the version resource of a program: the fixed file
//                                version (a.b.c.d), then its FileVersion and ProductVersion
//                                strings, 0, or 2 when it has none
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int print_version(const char* file) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(file, &ignored);
    if (size == 0) return 2;
    std::vector<char> data(size);
    if (!GetFileVersionInfoA(file, 0, size, data.data())) return 2;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length)) return 2;
    std::printf("fixed %u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS),
                LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                LOWORD(fixed->dwFileVersionLS));
    for (const char* key : {"FileVersion", "ProductVersion"}) {
        char* text = nullptr;
        const std::string path = std::string("\\StringFileInfo\\040904B0\\") + key;
        if (VerQueryValueA(data.data(), path.c_str(), reinterpret_cast<void**>(&text), &length))
            std::printf("%s %s\n", key, text);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: sorvel-wintool info|close|text TITLE, or version FILE\n", stderr);
        return 1;
    }
    if (std::strcmp(argv[1], "version") == 0) return print_version(argv[2]);
    HWND window = FindWindowA(nullptr, argv[2]);
    if (!window) return 2;
    if (std::strcmp(argv[1], "close") == 0) return PostMessageA(window, WM_CLOSE, 0, 0) ? 0 : 1;
    if (std::strcmp(argv[1], "text") == 0) {
        // A message box shows its text in a static control with the identifier 0xFFFF.
        char text[4096] = {};
        if (!GetDlgItemTextA(window, 0xFFFF, text, sizeof text)) return 2;
        std::fputs(text, stdout);
        return 0;
    }

    RECT outer, client;
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    char title[256] = {};
    GetWindowTextA(window, title, sizeof title);
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    std::printf("title %s\n", title);
    std::printf("client %ld %ld\n", client.right - client.left, client.bottom - client.top);
    std::printf("window %ld %ld %ld %ld\n", outer.left, outer.top, outer.right - outer.left,
                outer.bottom - outer.top);
    std::printf("origin %ld %ld\n", origin.x, origin.y);
    std::printf("screen %d %d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    std::printf("overlapped %d\n", (style & WS_OVERLAPPEDWINDOW) == WS_OVERLAPPEDWINDOW ? 1 : 0);
    std::printf("visible %d\n", IsWindowVisible(window) ? 1 : 0);
    return 0;
}
