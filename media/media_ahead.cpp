// Reading ahead: one reader thread fills the free slots in turn; the caller empties them in the
// same turn. The reader reads outside the lock into a slot the caller does not look at.
#include "media/media_ahead.h"

#include <cstring>
#include <system_error>

namespace {

void read_ahead(media_ahead_state& s) {
    std::string error;
    for (;;) {
        int into;
        {
            std::unique_lock<std::mutex> hold(s.lock);
            s.changed.wait(hold, [&] { return s.stop || s.count < media_ahead_slots; });
            if (s.stop) break;
            into = (s.head + s.count) % media_ahead_slots;
        }
        const int got = media_read(s.slot[into].rgb, s.slot[into].audio, error);
        std::lock_guard<std::mutex> hold(s.lock);
        if (got == 1) {
            ++s.count;
        } else {
            s.ended = true;
            s.result = got;
            s.error = error;
        }
        s.changed.notify_all();
        if (got != 1) return;
    }
    std::lock_guard<std::mutex> hold(s.lock);
    s.ended = true;
    s.changed.notify_all();
}

} // namespace

void media_ahead_start(media_ahead_state& s, bool ahead) {
    s.head = s.count = 0;
    s.ended = s.stop = false;
    s.result = 0;
    s.error.clear();
    s.direct = true;
    if (!ahead) return;
    try {
        s.reader = std::thread(read_ahead, std::ref(s));
        s.direct = false;
    } catch (const std::system_error&) {
        // No thread to be had (a memory limit): read directly.
    }
}

int media_ahead_read(media_ahead_state& s, std::uint8_t* rgb, std::uint8_t* audio,
                     std::string& error) {
    if (s.direct) return media_read(rgb, audio, error);
    std::unique_lock<std::mutex> hold(s.lock);
    s.changed.wait(hold, [&] { return s.count > 0 || s.ended; });
    if (s.count == 0) {
        if (s.result < 0) error = s.error;
        return s.result;
    }
    const media_ahead_state::frame& f = s.slot[s.head];
    std::memcpy(rgb, f.rgb, sizeof f.rgb);
    std::memcpy(audio, f.audio, sizeof f.audio);
    s.head = (s.head + 1) % media_ahead_slots;
    --s.count;
    s.changed.notify_all();
    return 1;
}

void media_ahead_stop(media_ahead_state& s) {
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.stop = true;
        s.changed.notify_all();
    }
    if (s.reader.joinable()) s.reader.join();
}
