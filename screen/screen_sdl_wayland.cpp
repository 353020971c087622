// Painting the SDL window on Wayland through shared memory. The window's wl_surface is SDL's (its
// role, size and events stay SDL's); the buffers attached to it are ours: XRGB8888 in memfd
// memory (a temporary file's where there is no memfd), on an event queue of our own so that their
// release events never reach SDL. A buffer is painted only once the compositor has released it; up
// to three are kept at the window's size in physical pixels (SDL_GetWindowSizeInPixels), made again
// only when that size changes, with the surface's buffer scale set to physical over logical where
// that is whole, so that an output of scale 2 shows every pixel sharp and the picture at its true
// size (at 1.5 SDL's viewport does).
#include "screen_sdl_wayland.h"

#include "screen_frame.h"
#include "screen_pixel.h"

#include <SDL_syswm.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr int buffer_slots = 3;

struct slot {
    wl_buffer* buffer; // none while the slot is empty
    std::uint8_t* data;
    std::size_t size;
    int width, height;
    bool busy; // attached and not yet released by the compositor
};

struct {
    SDL_Window* sdl_window;
    wl_display* display; // SDL's connection, none when closed
    wl_surface* surface; // SDL's
    wl_event_queue* queue;
    wl_registry* registry;
    wl_shm* shm;
    int scale; // the buffer scale last set on the surface
    slot slots[buffer_slots];
} wl;

void screen_sdl_wayland_global(void*, wl_registry* registry, std::uint32_t name,
                               const char* interface, std::uint32_t) {
    if (std::strcmp(interface, wl_shm_interface.name) == 0 && !wl.shm)
        wl.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
}
void screen_sdl_wayland_global_remove(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener registry_listener = {screen_sdl_wayland_global,
                                                    screen_sdl_wayland_global_remove};

void screen_sdl_wayland_release(void* data, wl_buffer*) {
    static_cast<slot*>(data)->busy = false;
}
constexpr wl_buffer_listener buffer_listener = {screen_sdl_wayland_release};

void screen_sdl_wayland_free(slot& s) {
    if (s.buffer) wl_buffer_destroy(s.buffer);
    if (s.data) munmap(s.data, s.size);
    s = slot{};
}

// Memory to share with the compositor: an anonymous memfd on Linux; elsewhere (and with
// SORVEL_POSIX_FALLBACKS) a temporary file in XDG_RUNTIME_DIR, its name removed at once. -1 with
// errno set when none can be had.
int screen_sdl_wayland_memory() {
#ifdef SORVEL_LINUX_CALLS
    return memfd_create("sorvel-screen", MFD_CLOEXEC);
#else
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/sorvel-screen-XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) return -1;
    unlink(name.c_str());
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
#endif
}

// Makes s a buffer of width x height; false with errno set when the memory cannot be had.
bool screen_sdl_wayland_make(slot& s, int width, int height) {
    screen_sdl_wayland_free(s);
    const std::size_t size = static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(height);
    const int fd = screen_sdl_wayland_memory();
    if (fd < 0) return false;
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        const int e = errno;
        close(fd);
        errno = e;
        return false;
    }
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        const int e = errno;
        close(fd);
        errno = e;
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(wl.shm, fd, static_cast<std::int32_t>(size));
    s.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool); // the buffer keeps the memory mapped on the compositor's side
    close(fd);
    wl_buffer_add_listener(s.buffer, &buffer_listener, &s);
    s.data = static_cast<std::uint8_t*>(data);
    s.size = size;
    s.width = width;
    s.height = height;
    s.busy = false;
    return true;
}

// Handles the release events that have come, reading the connection without waiting: SDL reads
// it at every event pump, but a paint may come before the next pump.
void screen_sdl_wayland_dispatch() {
    while (wl_display_prepare_read_queue(wl.display, wl.queue) != 0)
        wl_display_dispatch_queue_pending(wl.display, wl.queue);
    wl_display_flush(wl.display);
    pollfd p = {wl_display_get_fd(wl.display), POLLIN, 0};
    if (poll(&p, 1, 0) > 0)
        wl_display_read_events(wl.display);
    else
        wl_display_cancel_read(wl.display);
    wl_display_dispatch_queue_pending(wl.display, wl.queue);
}

// A free buffer of width x height, made when none is; nullptr when every slot is in use.
slot* screen_sdl_wayland_free_slot(int width, int height) {
    slot* spare = nullptr; // an empty slot, or else one of another size
    for (slot& s : wl.slots) {
        if (s.busy) continue;
        if (s.buffer && s.width == width && s.height == height) return &s;
        if (!spare || (spare->buffer && !s.buffer)) spare = &s;
    }
    if (!spare || !screen_sdl_wayland_make(*spare, width, height)) return nullptr;
    return spare;
}

// The window's size in physical pixels and the buffer scale that shows it at its logical size:
// the whole ratio of the two. At a fractional scale (1.5) SDL sets a viewport from the buffer's
// pixels to the logical size itself and the buffer scale stays 1.
void screen_sdl_wayland_size(int& width, int& height, int& scale) {
    int logical_w = 0, logical_h = 0;
    SDL_GetWindowSize(wl.sdl_window, &logical_w, &logical_h);
    SDL_GetWindowSizeInPixels(wl.sdl_window, &width, &height);
    scale = 1;
    if (logical_w > 0 && logical_h > 0 && width % logical_w == 0 && height % logical_h == 0 &&
        width / logical_w == height / logical_h)
        scale = std::max(1, width / logical_w);
}

void screen_sdl_wayland_show(slot& s, int scale) {
    if (scale != wl.scale && wl_proxy_get_version(reinterpret_cast<wl_proxy*>(wl.surface)) >= 3) {
        wl_surface_set_buffer_scale(wl.surface, scale);
        wl.scale = scale;
    }
    wl_surface_attach(wl.surface, s.buffer, 0, 0);
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(wl.surface)) >= 4)
        wl_surface_damage_buffer(wl.surface, 0, 0, s.width, s.height);
    else
        wl_surface_damage(wl.surface, 0, 0, s.width, s.height);
    wl_surface_commit(wl.surface);
    s.busy = true;
    wl_display_flush(wl.display);
}

} // namespace

int screen_sdl_wayland_open(SDL_Window* window, char* why, std::size_t why_size) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) {
        std::snprintf(why, why_size, "Display error: %s\n", SDL_GetError());
        return 0;
    }
    wl = {};
    wl.sdl_window = window;
    wl.display = info.info.wl.display;
    wl.surface = info.info.wl.surface;
    wl.scale = 1;
    wl.queue = wl_display_create_queue(wl.display);
    auto* display = static_cast<wl_display*>(wl_proxy_create_wrapper(wl.display));
    if (!wl.queue || !display) {
        if (display) wl_proxy_wrapper_destroy(display);
        screen_sdl_wayland_close();
        std::snprintf(why, why_size, "Display error: no event queue for the Wayland window\n");
        return 0;
    }
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(display), wl.queue);
    wl.registry = wl_display_get_registry(display);
    wl_proxy_wrapper_destroy(display);
    wl_registry_add_listener(wl.registry, &registry_listener, nullptr);
    if (wl_display_roundtrip_queue(wl.display, wl.queue) < 0 || !wl.shm) {
        screen_sdl_wayland_close();
        std::snprintf(why, why_size, "Display error: the Wayland compositor offers no wl_shm\n");
        return 0;
    }
    int width = 0, height = 0, scale = 1;
    screen_sdl_wayland_size(width, height, scale);
    slot* s = width > 0 && height > 0 ? screen_sdl_wayland_free_slot(width, height) : nullptr;
    if (!s) {
        const int e = errno;
        screen_sdl_wayland_close();
        std::snprintf(why, why_size, "Display error: no shared memory for a %dx%d picture: %s\n",
                      width, height, std::strerror(e));
        return 0;
    }
    std::memset(s->data, 0, s->size);
    screen_sdl_wayland_show(*s, scale);
    return 1;
}

void screen_sdl_wayland_lut(const screen_colour* colours, std::uint32_t* lut) {
    for (int i = 0; i < 256; ++i)
        lut[i] = screen_pixel_from_masks(colours[i], 0xFF0000, 0x00FF00, 0x0000FF);
}

void screen_sdl_wayland_paint(const std::uint8_t* pixels, int width, int height,
                              const std::uint32_t* lut, bool letterbox) {
    if (!wl.shm) return;
    int w = 0, h = 0, scale = 1;
    screen_sdl_wayland_size(w, h, scale);
    if (w <= 0 || h <= 0) return;
    wl_display_dispatch_queue_pending(wl.display, wl.queue);
    slot* s = screen_sdl_wayland_free_slot(w, h);
    if (!s) {
        screen_sdl_wayland_dispatch();
        s = screen_sdl_wayland_free_slot(w, h);
    }
    if (!s) return;
    screen_frame_paint(pixels, width, height, lut, s->data, w, h, w * 4, letterbox,
                       screen_pixel_from_masks({0, 0, 0, 0}, 0xFF0000, 0x00FF00, 0x0000FF));
    screen_sdl_wayland_show(*s, scale);
}

void screen_sdl_wayland_close() {
    if (!wl.display) return;
    for (slot& s : wl.slots)
        screen_sdl_wayland_free(s);
    if (wl.shm) wl_shm_destroy(wl.shm);
    if (wl.registry) wl_registry_destroy(wl.registry);
    // Events already queued for the buffers go with the queue.
    if (wl.queue) wl_event_queue_destroy(wl.queue);
    wl = {};
}
