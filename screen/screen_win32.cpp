// Framebuffer window on USER32 and GDI32: one resizable window whose own device context receives
// the caller's 8-bit pixels scaled to the client area by the portable scaler (screen_frame_paint,
// the same rows as on the other platforms) into 32-bit pixels, put there by SetDIBitsToDevice.
//
// Implemented:
// - window class with the program's icon (resource SCREEN_WIN32_ICON, where the program has one)
//   and centred window, one kept device context
// - the 32-bit top-down DIB of the client area's size, painted on every update from a lookup made
//   from the colour table; its pixels grow with the client area, never at a paint of the same size
// - the message pump, keys through screen_keys (auto-repeats marked; the Play/Pause command of a
//   media keyboard as its key; the mouse wheel's notches); the close box calls the close hook and
//   ends the process with status 0
// - the screen saver switched off while open, its earlier state restored at close
// - per-monitor DPI awareness (the program's manifest asks for it): the client area is width x
//   height logical pixels, painted at its physical size; on WM_DPICHANGED it keeps its logical size
// - screen_message: a message box when the player has no console, or one made for it alone
// - a console made for the player alone (started from Explorer) hidden, the window in front
// - screen_choose_stream: the Open dialog when started with no file and without a terminal
// - full screen (F, F11, Alt+Enter, a double-click through the player): a borderless popup over
//   the rectangle of the monitor the window is on, the picture in its shape there, black around
//   it; leaving gives back the style and the placement it had
// - files dropped on the window (WM_DROPFILES), the last of a drop, as UTF-8 for screen_take_drop
// Missing:
// - a report of a failed RegisterClassA or GetDC (only a window that cannot be made is reported)
// - per-monitor DPI before Windows 10 1607: the size follows the system DPI there
#include "screen.h"
#include "screen_hook.h"

#include "screen_frame.h"
#include "screen_keys.h"
#include "screen_win32_resource.h"

#include <windows.h>

#include <commdlg.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Per-monitor DPI calls of Windows 10 1607 and later, looked up at run time so that the program
// still starts on older systems (which have no per-monitor DPI).
using screen_dpi_for_window_call = UINT(WINAPI*)(HWND);
using screen_adjust_for_dpi_call = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

constexpr UINT screen_logical_dpi = 96; // the DPI at which a logical pixel is a physical one
constexpr DWORD screen_style = WS_OVERLAPPEDWINDOW;

struct {
    HWND window;
    HDC dc;
    WNDCLASSEXA window_class;
    int width;
    int height;
    UINT dpi; // of the window's monitor, as last sized for
    screen_dpi_for_window_call dpi_for_window;
    screen_adjust_for_dpi_call adjust_for_dpi;
    BITMAPINFO bitmap;                 // the scaled picture: 32-bit, top-down, the client's size
    std::uint32_t lut[256];            // colour table entries as 32-bit DIB pixels (0x00RRGGBB)
    std::vector<std::uint32_t> scaled; // the scaled picture's pixels
    const std::uint8_t* pixels;
    BOOL saver_was_active;
    bool full_screen;
    LONG windowed_style;         // the style before full screen, given back on leaving
    WINDOWPLACEMENT windowed_at; // and the size and place
    char drop[MAX_PATH * 4];     // UTF-8: the file dropped last and not yet taken, "" for none
    char taken[MAX_PATH * 4];
} screen;

// The window's DPI: its monitor's with per-monitor awareness, else the system's.
UINT screen_window_dpi(HWND window) {
    if (screen.dpi_for_window) return screen.dpi_for_window(window);
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(nullptr, dc);
    return dpi > 0 ? static_cast<UINT>(dpi) : screen_logical_dpi;
}

// The outer size of a window whose client area is client_width x client_height physical pixels at
// dpi: the frame and the caption are scaled too.
SIZE screen_outer_size(int client_width, int client_height, UINT dpi) {
    RECT outer = {0, 0, client_width, client_height};
    if (!screen.adjust_for_dpi || !screen.adjust_for_dpi(&outer, screen_style, FALSE, 0, dpi))
        AdjustWindowRect(&outer, screen_style, FALSE);
    return {outer.right - outer.left, outer.bottom - outer.top};
}

// Physical pixels of a logical length at dpi.
int screen_physical(int logical, UINT dpi) {
    return MulDiv(logical, static_cast<int>(dpi), static_cast<int>(screen_logical_dpi));
}

// On a monitor of another DPI the client area keeps its logical size (whatever the user made it),
// at the place Windows suggests.
void screen_dpi_changed(HWND window, UINT dpi, const RECT& suggested) {
    RECT client;
    GetClientRect(window, &client);
    const UINT old_dpi = screen.dpi ? screen.dpi : screen_logical_dpi;
    const int client_width = MulDiv(client.right, static_cast<int>(dpi), static_cast<int>(old_dpi));
    const int client_height =
        MulDiv(client.bottom, static_cast<int>(dpi), static_cast<int>(old_dpi));
    screen.dpi = dpi;
    const SIZE outer = screen_outer_size(client_width, client_height, dpi);
    SetWindowPos(window, nullptr, suggested.left, suggested.top, outer.cx, outer.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void screen_paint(HWND window) {
    if (!screen.pixels) return;
    RECT client;
    GetClientRect(window, &client);
    const int w = client.right - client.left, h = client.bottom - client.top;
    if (w > 0 && h > 0) { // a minimised window has no client area
        const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
        if (screen.scaled.size() < count) screen.scaled.resize(count);
        screen_frame_paint(screen.pixels, screen.width, screen.height, screen.lut,
                           reinterpret_cast<std::uint8_t*>(screen.scaled.data()), w, h, w * 4,
                           screen.full_screen, 0);
        screen.bitmap.bmiHeader.biWidth = w;
        screen.bitmap.bmiHeader.biHeight = -h; // rows run top to bottom
        SetDIBitsToDevice(screen.dc, 0, 0, static_cast<DWORD>(w), static_cast<DWORD>(h), 0, 0, 0,
                          static_cast<UINT>(h), screen.scaled.data(), &screen.bitmap,
                          DIB_RGB_COLORS);
    }
    ValidateRect(window, nullptr);
}

// Keeps the last file of a drop, in UTF-8 as the player's file names are.
void screen_dropped(HDROP drop) {
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    wchar_t name[MAX_PATH * 2];
    if (count > 0 && DragQueryFileW(drop, count - 1, name, MAX_PATH * 2) > 0 &&
        WideCharToMultiByte(CP_UTF8, 0, name, -1, screen.drop, sizeof screen.drop, nullptr,
                            nullptr) == 0)
        screen.drop[0] = '\0';
    DragFinish(drop);
}

LRESULT CALLBACK screen_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_PAINT:
        screen_paint(window);
        return 0;
    case WM_CLOSE:
        // The process ends here. The close hook stops the sound first: under Wine the PulseAudio
        // driver's exit code frees its server connection while a playing stream's timer thread
        // still uses it, and the process died of SIGSEGV now and then. The C library's exit
        // processing does not run, so flush what the player has printed so far.
        screen_call_close_hook();
        screen_close();
        std::fflush(stdout);
        ExitProcess(0);
        return 0;
    case WM_KEYDOWN:
        // Bit 30: the key was down before this message, an auto-repeat.
        screen_keys_down(static_cast<int>(wparam), (lparam & (1 << 30)) != 0);
        return 0;
    case WM_MOUSEWHEEL: {
        // WHEEL_DELTA a notch; a fine-grained wheel's parts of one are dropped.
        const int delta = GET_WHEEL_DELTA_WPARAM(wparam);
        screen_keys_wheel(delta / WHEEL_DELTA);
        return 0;
    }
    case WM_APPCOMMAND:
        // A media keyboard's Play/Pause may come only as a command, with no key message.
        if (GET_APPCOMMAND_LPARAM(lparam) != APPCOMMAND_MEDIA_PLAY_PAUSE)
            return DefWindowProcA(window, message, wparam, lparam);
        screen_keys_down(screen_vk_media_play_pause);
        screen_keys_up();
        return TRUE;
    case WM_KEYUP:
        screen_keys_up();
        return 0;
    case WM_SYSKEYDOWN:
        // Alt+Enter (bit 29: Alt is down); other system keys (Alt+F4) as Windows handles them.
        if (wparam != VK_RETURN || (lparam & (1 << 29)) == 0)
            return DefWindowProcA(window, message, wparam, lparam);
        if ((lparam & (1 << 30)) == 0) screen_keys_full_screen();
        return 0;
    case WM_SYSCHAR:
        // The Enter of Alt+Enter would beep: no menu has it.
        if (wparam == '\r') return 0;
        return DefWindowProcA(window, message, wparam, lparam);
    case WM_LBUTTONDBLCLK:
        screen_keys_full_screen();
        return 0;
    case WM_DROPFILES:
        // NOLINTNEXTLINE(performance-no-int-to-ptr): wparam holds the drop's handle
        screen_dropped(reinterpret_cast<HDROP>(wparam));
        return 0;
    case WM_DPICHANGED:
        if (screen.full_screen) return 0; // the monitor's rectangle stays; leaving restores
        // NOLINTNEXTLINE(performance-no-int-to-ptr): lparam holds the suggested rectangle's address
        screen_dpi_changed(window, HIWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
        return 0;
    default:
        return DefWindowProcA(window, message, wparam, lparam);
    }
}

// Whether the player was started without a terminal: it has no console, or one made for it alone,
// as Explorer makes one for a console program, which closes with it before anyone has read a
// line. A console shared with another process (the shell it was started from) is read there,
// whatever standard output is (a redirected "> log" too).
bool screen_started_without_terminal() {
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) < 2;
}

// A console program started as Explorer starts it (a double click, the Start menu, the file type)
// gets a console window of its own, which would stand over the picture and keep the keyboard:
// that console is hidden before the window opens. A console shared with the shell the player was
// started from stays as it is, and so does the message box rule (screen_started_without_terminal).
void screen_hide_own_console() {
    if (!screen_started_without_terminal()) return;
    if (HWND console = GetConsoleWindow()) ShowWindow(console, SW_HIDE);
}

} // namespace

int screen_open(const char* title, int width, int height) {
    screen_hide_own_console();
    screen.width = width;
    screen.height = height;
    screen.pixels = nullptr;

    HMODULE user32 = GetModuleHandleA("user32.dll");
    screen.dpi_for_window = reinterpret_cast<screen_dpi_for_window_call>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")));
    screen.adjust_for_dpi = reinterpret_cast<screen_adjust_for_dpi_call>(
        reinterpret_cast<void*>(GetProcAddress(user32, "AdjustWindowRectExForDpi")));

    // The program's icon, where it has one (the tests' programs have none): a departure from the
    // original window class, which had no icon.
    HINSTANCE program = GetModuleHandleA(nullptr);
    std::memset(&screen.window_class, 0, sizeof screen.window_class);
    screen.window_class.cbSize = sizeof screen.window_class;
    screen.window_class.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    screen.window_class.lpfnWndProc = screen_window_proc;
    screen.window_class.hInstance = program;
    screen.window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    screen.window_class.hIcon = static_cast<HICON>(
        LoadImageA(program, MAKEINTRESOURCEA(SCREEN_WIN32_ICON), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    screen.window_class.hIconSm = static_cast<HICON>(
        LoadImageA(program, MAKEINTRESOURCEA(SCREEN_WIN32_ICON), IMAGE_ICON,
                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    screen.window_class.lpszClassName = title;
    // A second open finds the class registered already; that is fine.
    RegisterClassExA(&screen.window_class);

    // Created hidden to learn the DPI of the monitor it is on, then sized to width x height
    // logical pixels at that DPI and centred.
    screen.window = CreateWindowExA(0, title, title, screen_style, 0, 0, width, height, nullptr,
                                    nullptr, program, nullptr);
    if (!screen.window) return 0;
    screen.dpi = screen_window_dpi(screen.window);
    const SIZE outer = screen_outer_size(screen_physical(width, screen.dpi),
                                         screen_physical(height, screen.dpi), screen.dpi);
    // Arithmetic shift: a window larger than the screen starts left of and above its corner.
    const int x = (GetSystemMetrics(SM_CXSCREEN) - outer.cx) >> 1;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - outer.cy) >> 1;
    SetWindowPos(screen.window, nullptr, x, y, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(screen.window, SW_SHOWNORMAL);
    SetForegroundWindow(screen.window);
    DragAcceptFiles(screen.window, TRUE);
    screen.full_screen = false;
    screen.drop[0] = '\0';

    std::memset(&screen.bitmap, 0, sizeof screen.bitmap);
    screen.bitmap.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    screen.bitmap.bmiHeader.biPlanes = 1;
    screen.bitmap.bmiHeader.biBitCount = 32;
    screen.bitmap.bmiHeader.biCompression = BI_RGB;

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

void screen_toggle_full_screen() {
    HWND window = screen.window;
    if (!screen.full_screen) {
        MONITORINFO monitor;
        monitor.cbSize = sizeof monitor;
        screen.windowed_at.length = sizeof screen.windowed_at;
        if (!GetWindowPlacement(window, &screen.windowed_at) ||
            !GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor))
            return;
        screen.windowed_style = GetWindowLongA(window, GWL_STYLE);
        screen.full_screen = true;
        SetWindowLongA(window, GWL_STYLE,
                       (screen.windowed_style & ~static_cast<LONG>(WS_OVERLAPPEDWINDOW)) |
                           static_cast<LONG>(WS_POPUP));
        const RECT& r = monitor.rcMonitor;
        SetWindowPos(window, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOOWNERZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
        return;
    }
    screen.full_screen = false;
    SetWindowLongA(window, GWL_STYLE, screen.windowed_style);
    SetWindowPlacement(window, &screen.windowed_at);
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
}

const char* screen_take_drop() {
    if (!screen.drop[0]) return nullptr;
    std::memcpy(screen.taken, screen.drop, sizeof screen.taken);
    screen.drop[0] = '\0';
    return screen.taken;
}

void screen_set_colours(const screen_colour* colours, int count) {
    for (int i = 0; i < count && i < 256; ++i)
        screen.lut[i] = static_cast<std::uint32_t>(colours[i].red) << 16 |
                        static_cast<std::uint32_t>(colours[i].green) << 8 | colours[i].blue;
}

// Started with no file from the Start menu (no terminal), the player asks for one with the
// standard Open dialog; from a console it does not ask, and says that a file name is needed.
const char* screen_choose_stream() {
    if (!screen_started_without_terminal()) return nullptr;
    screen_hide_own_console();
    static char path[MAX_PATH];
    path[0] = '\0';
    OPENFILENAMEA dialog;
    std::memset(&dialog, 0, sizeof dialog);
    dialog.lStructSize = sizeof dialog;
    dialog.lpstrFilter = "sorvel streams (*.sorvel)\0*.sorvel\0All files\0*.*\0";
    dialog.lpstrFile = path;
    dialog.nMaxFile = sizeof path;
    dialog.lpstrTitle = "Open a stream";
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    return GetOpenFileNameA(&dialog) ? path : nullptr;
}

void screen_message(const char* title, const char* text) {
    if (!screen_started_without_terminal()) return;
    // Without a display Windows has nowhere to show it and returns at once.
    MessageBoxA(nullptr, text, title, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}
