// Framebuffer window on USER32 and GDI32: one resizable window whose own device context receives
// the caller's 8-bit pixels through StretchDIBits, scaled to the client area.
//
// Implemented:
// - window class and centred window, one kept device context
// - the 8-bit top-down DIB with its 256-entry colour table, painted on every update
// - the message pump, keys through screen_keys; the close box ends the process with status 0
// - the screen saver switched off while open, its earlier state restored at close
// - screen_message: a message box when standard output is no terminal the user can read
// Missing:
// - a report of a failed RegisterClassA or GetDC (only a window that cannot be made is reported)
#include "screen.h"

#include "screen_keys.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

// The bitmap description StretchDIBits takes: the header and the whole colour table.
struct screen_bitmap_info {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
};

static_assert(sizeof(screen_colour) == sizeof(RGBQUAD), "colour entries share RGBQUAD's layout");

struct {
    HWND window;
    HDC dc;
    WNDCLASSA window_class;
    int width;
    int height;
    screen_bitmap_info bitmap;
    const std::uint8_t* pixels;
    BOOL saver_was_active;
} screen;

void screen_paint(HWND window) {
    if (!screen.pixels) return;
    RECT client;
    GetClientRect(window, &client);
    StretchDIBits(screen.dc, 0, 0, client.right - client.left, client.bottom - client.top, 0, 0,
                  screen.width, screen.height, screen.pixels,
                  reinterpret_cast<const BITMAPINFO*>(&screen.bitmap), DIB_RGB_COLORS, SRCCOPY);
    ValidateRect(window, nullptr);
}

LRESULT CALLBACK screen_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_PAINT:
        screen_paint(window);
        return 0;
    case WM_CLOSE:
        // The process ends here; the C library's exit processing does not run, so flush what the
        // player has printed so far.
        screen_close();
        std::fflush(stdout);
        ExitProcess(0);
        return 0;
    case WM_KEYDOWN:
        screen_keys_down(static_cast<int>(wparam));
        return 0;
    case WM_KEYUP:
        screen_keys_up();
        return 0;
    default:
        return DefWindowProcA(window, message, wparam, lparam);
    }
}

// Whether standard output reaches a terminal the user reads: a console shared with another
// process (the shell the player was started from). A console made for the player alone, as
// Explorer makes one for a console program, closes with it before anyone has read a line; a
// file, a pipe or NUL is no terminal.
bool screen_output_readable() {
    DWORD mode;
    if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) return false;
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) > 1;
}

} // namespace

int screen_open(const char* title, int width, int height) {
    screen.width = width;
    screen.height = height;
    screen.pixels = nullptr;

    std::memset(&screen.window_class, 0, sizeof screen.window_class);
    screen.window_class.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    screen.window_class.lpfnWndProc = screen_window_proc;
    screen.window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    screen.window_class.lpszClassName = title;
    // A second open finds the class registered already; that is fine.
    RegisterClassA(&screen.window_class);

    RECT outer = {0, 0, width, height};
    AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
    const int outer_width = outer.right - outer.left;
    const int outer_height = outer.bottom - outer.top;
    // Arithmetic shift: a window larger than the screen starts left of and above its corner.
    const int x = (GetSystemMetrics(SM_CXSCREEN) - outer_width) >> 1;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - outer_height) >> 1;

    screen.window = CreateWindowExA(0, title, title, WS_OVERLAPPEDWINDOW, x, y, outer_width,
                                    outer_height, nullptr, nullptr, nullptr, nullptr);
    if (!screen.window) return 0;
    ShowWindow(screen.window, SW_SHOWNORMAL);

    std::memset(&screen.bitmap, 0, sizeof screen.bitmap);
    screen.bitmap.header.biSize = sizeof(BITMAPINFOHEADER);
    screen.bitmap.header.biWidth = width;
    screen.bitmap.header.biHeight = -height; // rows run top to bottom
    screen.bitmap.header.biPlanes = 1;
    screen.bitmap.header.biBitCount = 8;
    screen.bitmap.header.biCompression = BI_RGB;

    screen.dc = GetDC(screen.window);

    // Keep the screen saver away while playing; remember the user's setting for close.
    screen.saver_was_active = FALSE;
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &screen.saver_was_active, 0);
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, 0);
    return 1;
}

int screen_update(const std::uint8_t* pixels) {
    screen.pixels = pixels;
    screen_keys_pump_begin();
    InvalidateRect(screen.window, nullptr, TRUE);
    SendMessageA(screen.window, WM_PAINT, 0, 0);
    MSG message;
    while (PeekMessageA(&message, screen.window, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    Sleep(0);
    return 1;
}

void screen_close() {
    screen.pixels = nullptr;
    ReleaseDC(screen.window, screen.dc);
    DestroyWindow(screen.window);
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, static_cast<UINT>(screen.saver_was_active),
                          nullptr, 0);
}

void screen_set_colours(const screen_colour* colours, int count) {
    std::memcpy(screen.bitmap.colours, colours, sizeof(RGBQUAD) * static_cast<std::size_t>(count));
}

void screen_message(const char* title, const char* text) {
    if (screen_output_readable()) return;
    // Without a display Windows has nowhere to show it and returns at once.
    MessageBoxA(nullptr, text, title, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}
