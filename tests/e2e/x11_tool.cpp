// sorvel-x11-tool: what the window tests ask of the X server beyond xdotool's reach.
//   sorvel-x11-tool close WINDOW   sends WM_DELETE_WINDOW, as a window manager's close box does
//   sorvel-x11-tool saver          prints the screen saver's state: on, off or disabled
//   sorvel-x11-tool saver SECONDS  sets the screen saver's idle timeout (0: never)
//   sorvel-x11-tool drop WINDOW PATH  drops the file PATH (absolute) on WINDOW as a file manager
//   does: a drag
//                                  source of its own speaking XDND (text/uri-list, copy); 0 when
//                                  the window took it and said it was finished
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/select.h>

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

// The XDND messages: a client message from the source to the target (or back), the source's
// window first.
void xdnd_send(Display* d, Window to, Window from, Atom type, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = to;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(from);
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(d, to, False, NoEventMask, &e);
    XFlush(d);
}

// Waits up to 5 s for the next event; false when none came.
bool next_event(Display* d, XEvent& e, std::chrono::steady_clock::time_point until) {
    while (!XPending(d)) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(d), &fds);
        timeval tv{static_cast<time_t>(left.count() / 1000000),
                   static_cast<suseconds_t>(left.count() % 1000000)};
        select(ConnectionNumber(d) + 1, &fds, nullptr, nullptr, &tv);
    }
    XNextEvent(d, &e);
    return true;
}

// Enter, a position over the window's middle, the drop once the target says it accepts, the
// file's URI when it asks for the selection, then its Finished.
int send_drop(Display* d, Window target, const char* path) {
    const Atom aware = XInternAtom(d, "XdndAware", False);
    const Atom enter = XInternAtom(d, "XdndEnter", False);
    const Atom position = XInternAtom(d, "XdndPosition", False);
    const Atom status = XInternAtom(d, "XdndStatus", False);
    const Atom drop = XInternAtom(d, "XdndDrop", False);
    const Atom finished = XInternAtom(d, "XdndFinished", False);
    const Atom leave = XInternAtom(d, "XdndLeave", False);
    const Atom selection = XInternAtom(d, "XdndSelection", False);
    const Atom copy = XInternAtom(d, "XdndActionCopy", False);
    const Atom uri_list = XInternAtom(d, "text/uri-list", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, target, aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after,
                           &data) != Success ||
        !data || count == 0) {
        std::fprintf(stderr, "sorvel-x11-tool: the window is not XdndAware\n");
        if (data) XFree(data);
        return 1;
    }
    const long version = std::min(5L, static_cast<long>(*reinterpret_cast<Atom*>(data)));
    XFree(data);
    const Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, selection, source, CurrentTime);
    XWindowAttributes at{};
    XGetWindowAttributes(d, target, &at);
    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates(d, target, DefaultRootWindow(d), at.width / 2, at.height / 2, &x, &y,
                          &child);
    std::string uri = "file://"; // the path's bytes beyond the plain ones as %XX
    for (const char* p = path; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (std::isalnum(c) || std::strchr("/-._~", c)) {
            uri += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            uri += hex;
        }
    }
    uri += "\r\n";
    xdnd_send(d, target, source, enter, version << 24, static_cast<long>(uri_list), 0, 0);
    xdnd_send(d, target, source, position, 0, static_cast<long>(x) << 16 | y, CurrentTime,
              static_cast<long>(copy));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool dropped = false;
    XEvent e;
    while (next_event(d, e, until)) {
        if (e.type == ClientMessage && e.xclient.message_type == status && !dropped) {
            if ((e.xclient.data.l[1] & 1) == 0) {
                std::fprintf(stderr, "sorvel-x11-tool: the window does not accept the drop\n");
                xdnd_send(d, target, source, leave, 0, 0, 0, 0);
                return 1;
            }
            xdnd_send(d, target, source, drop, 0, CurrentTime, 0, 0);
            dropped = true;
        } else if (e.type == SelectionRequest) {
            const XSelectionRequestEvent& r = e.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = r.requestor;
            reply.xselection.selection = r.selection;
            reply.xselection.target = r.target;
            reply.xselection.time = r.time;
            reply.xselection.property = None;
            if (r.target == uri_list) {
                XChangeProperty(d, r.requestor, r.property, uri_list, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(uri.data()),
                                static_cast<int>(uri.size()));
                reply.xselection.property = r.property;
            }
            XSendEvent(d, r.requestor, False, NoEventMask, &reply);
            XFlush(d);
        } else if (e.type == ClientMessage && e.xclient.message_type == finished) {
            return 0;
        }
    }
    std::fprintf(stderr, "sorvel-x11-tool: %s\n",
                 dropped ? "the window did not finish the drop" : "no answer to the drag");
    return 1;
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
    else if (argc == 4 && std::strcmp(argv[1], "drop") == 0)
        status = send_drop(d, static_cast<Window>(std::strtoul(argv[2], nullptr, 0)), argv[3]);
    else
        std::fprintf(stderr,
                     "usage: sorvel-x11-tool close WINDOW | saver [SECONDS] | drop WINDOW PATH\n");
    XCloseDisplay(d);
    return status;
}
