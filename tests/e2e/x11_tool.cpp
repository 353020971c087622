// sorvel-x11-tool: what the window tests ask of the X server beyond xdotool's reach.
//   sorvel-x11-tool close WINDOW   sends WM_DELETE_WINDOW, as a window manager's close box does
//   sorvel-x11-tool saver          prints the screen saver's state: on, off or disabled
//   sorvel-x11-tool saver SECONDS  sets the screen saver's idle timeout (0: never)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int send_close(Display* d, Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    if (!XSendEvent(d, w, False, NoEventMask, &e)) return 1;
    XSync(d, False);
    return 0;
}

int print_saver(Display* d) {
    int event_base = 0, error_base = 0;
    if (!XScreenSaverQueryExtension(d, &event_base, &error_base)) {
        std::puts("no screen saver extension");
        return 1;
    }
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    XScreenSaverQueryInfo(d, DefaultRootWindow(d), info);
    const char* state = info->state == ScreenSaverOn    ? "on"
                        : info->state == ScreenSaverOff ? "off"
                                                        : "disabled";
    std::printf("%s\n", state);
    XFree(info);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "sorvel-x11-tool: cannot open the display\n");
        return 2;
    }
    int status = 2;
    if (argc == 3 && std::strcmp(argv[1], "close") == 0)
        status = send_close(d, static_cast<Window>(std::strtoul(argv[2], nullptr, 0)));
    else if (argc == 2 && std::strcmp(argv[1], "saver") == 0)
        status = print_saver(d);
    else if (argc == 3 && std::strcmp(argv[1], "saver") == 0)
        status = (XSetScreenSaver(d, std::atoi(argv[2]), 0, DefaultBlanking, DefaultExposures),
                  XSync(d, False), 0);
    else
        std::fprintf(stderr, "usage: sorvel-x11-tool close WINDOW | saver [SECONDS]\n");
    XCloseDisplay(d);
    return status;
}
