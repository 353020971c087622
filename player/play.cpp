// Play loop: one thread, no clock of its own while the sound plays; wave_write blocks until a
// buffer is free, which paces the loop at 12.5 frames per second. Input that cannot seek is read
// as its data comes (the reader never waits for it): while no whole frame has come the loop goes
// on with the picture held and silence, so that Escape and the close box still work.
#include "play.h"

#include "display.h"
#include "format/render.h"
#include "format/stream_reader.h"
#include "screen/screen.h"
#include "screen/screen_keys.h"
#include "wave/wave.h"

#include <cstring>

namespace {

constexpr std::uint32_t play_frame_ms = 80;

struct {
    stream_reader reader;
    int previous_key;
} play;

} // namespace

void play_stream(std::FILE* stream, std::uint8_t* audio) {
    bool quit = false;
    play.previous_key = 0;
    stream_reader_start_live(play.reader, stream);
    const stream_planes& planes = play.reader.planes;
    std::uint32_t deadline = wave_clock_ms();

    player_present();
    while (!quit) {
        stream_reader_next(play.reader);

        if (audio) {
            std::memcpy(audio, planes.audio.data(), planes.audio.size());
            audio = wave_write();
            deadline = wave_clock_ms();
        } else {
            // Without sound the clock keeps the pace; a late frame does not make the next ones
            // hurry, it moves the schedule.
            deadline += play_frame_ms;
            const std::uint32_t now = wave_clock_ms();
            const auto ahead = static_cast<std::int32_t>(deadline - now);
            if (ahead > 0)
                wave_sleep(static_cast<std::uint32_t>(ahead));
            else
                deadline = now;
        }

        player_present();
        render_frame(planes.bitmap.data(), planes.colour.data());

        const int k = last_key;
        if (k >= 0 && k != play.previous_key && k == screen_vk_escape) quit = true;
        play.previous_key = k;
    }
    stream_reader_close(play.reader);
}
