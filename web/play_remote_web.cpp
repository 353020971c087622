// The play loop's remote control in the web page: the page's seek bar, time and Pause button
// follow what the loop tells (through the worker, web/worker.js), and the page's seeks (the seek
// bar, J/L, Home/End, the system's media controls) come back as a frame, a step in seconds or a
// time, turned into a frame here by the same seek arithmetic as the keys' (format/stream_seek.h).
// A stream that the page downloads while it plays is read once its frame has come.
#include "format/constants.h"
#include "format/stream_seek.h"
#include "player/play_remote.h"

#include <emscripten.h>

EM_JS(void, web_remote_tell, (int frame, int frames, int paused, int frame_ms, int frame_bytes),
      { sorvelWorker.remoteTell(frame, frames, paused != 0, frame_ms, frame_bytes); });
// The seek the page asked for last and not yet taken: 1 with *seconds for a step, 2 with *frame
// for a frame, 3 with *seconds for a time from the start; 0 for none.
EM_JS(int, web_remote_take, (double* seconds, int* frame), {
    var s = sorvelWorker.takeSeek();
    if (!s) return 0;
    if ('to' in s) {
        HEAP32[frame >> 2] = s.to;
        return 2;
    }
    var by = 'by' in s;
    HEAPF64[seconds >> 3] = by ? s.by : s.at;
    return by ? 1 : 3;
});

// 1 once the bytes up to end have come (or every byte that will come has).
EM_JS(int, web_remote_arrived, (double end), { return sorvelWorker.hasArrived(end) ? 1 : 0; });

constexpr unsigned remote_wait_ms = 20; // how often the loop looks for a frame still coming

void play_remote_wait(long position) {
    // The frame at position, or the first one when the read meets the end and starts again.
    const double end = static_cast<double>(position) + static_cast<double>(stream_frame_bytes);
    while (!web_remote_arrived(end))
        emscripten_sleep(remote_wait_ms);
}

void play_remote_tell(const play_remote_state& state) {
    web_remote_tell(static_cast<int>(state.frame), static_cast<int>(state.frames),
                    state.paused ? 1 : 0, stream_frame_ms, static_cast<int>(stream_frame_bytes));
}

long play_remote_seek(long at, long frames) {
    double seconds = 0;
    int frame = 0;
    const int kind = web_remote_take(&seconds, &frame);
    if (kind == 0 || frames <= 0) return -1;
    if (kind == 1) return stream_seek_target(at, stream_seek_frames(seconds), frames);
    const long to = kind == 3 ? stream_seek_frames(seconds) : frame;
    return to < 0 ? 0 : to >= frames ? frames - 1 : to;
}
