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
#include <tuple>

namespace {

// The timing contract. Each pass reads frame n, queues its sound and gets the next buffer back
// once a buffer has been heard: the sound now starting is that of frame n -
// wave_queued_ahead_frames (n - 3 with five buffers). Then it paints the picture rendered in the
// pass before (frame n - 1) and only then renders frame n. So the picture of frame n is painted as
// the sound of frame n - 2 starts and stays while it plays: a picture leads its own frame's sound
// by stream_picture_lead_frames (160 ms). Streams are made for this: the encoder puts each source
// picture that many frames after the sound of the same instant, so that picture and sound of one
// instant are seen and heard together. A change to the ring's depth or to the paint order breaks
// every stream's sync; the asserts below make it fail to build instead.
constexpr int play_paint_behind_frames = 1; // the paint shows the frame rendered one pass before
static_assert(
    stream_picture_lead_frames == wave_queued_ahead_frames - play_paint_behind_frames,
    "the picture lead that streams are made for follows from the ring and the paint order");
static_assert(std::tuple_size<decltype(stream_planes::audio)>::value == wave_buffer_bytes,
              "one frame's samples fill one wave buffer");

constexpr auto play_frame_ms = static_cast<std::uint32_t>(stream_frame_ms);

struct {
    stream_reader reader;
    int previous_key;
} play;

// The kind of well-known format that the stream's first bytes show, looked at once enough of them
// have come; nullptr meanwhile and when they show none.
const signature_kind* play_look(const stream_reader& reader, std::size_t got, bool& looked) {
    const std::size_t have = reader.waiting ? reader.pending : got;
    if (have == 0 || (reader.waiting && have < signature_head_bytes)) return nullptr;
    looked = true;
    return signature_match(reader.input.data(), have);
}

} // namespace

const signature_kind* play_stream(std::FILE* stream, std::uint8_t* audio, bool look) {
    bool quit = false;
    bool looked = !look;
    const signature_kind* kind = nullptr;
    play.previous_key = 0;
    stream_reader_start_live(play.reader, stream);
    const stream_planes& planes = play.reader.planes;
    std::uint32_t deadline = wave_now_ms();

    player_present();
    while (!quit) {
        const std::size_t got = stream_reader_next(play.reader);
        if (!looked) {
            kind = play_look(play.reader, got, looked);
            if (kind) break;
        }

        if (audio) {
            // The same size by the assert above: one frame's samples, one whole buffer.
            std::memcpy(audio, planes.audio.data(), wave_buffer_bytes);
            audio = wave_write();
            deadline = wave_now_ms();
        } else {
            // Without sound the clock keeps the pace; a late frame does not make the next ones
            // hurry, it moves the schedule.
            deadline += play_frame_ms;
            const std::uint32_t now = wave_now_ms();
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
    return kind;
}
