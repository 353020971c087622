// Play loop: one thread, no clock of its own while the sound plays; wave_write blocks until a
// buffer is free, which paces the loop at 12.5 frames per second. Input that cannot seek is read
// as its data comes (the reader never waits for it): while no whole frame has come the loop goes
// on with the picture held and silence, so that Escape and the close box still work.
//
// Keys are taken once a pass from the screen's queue: pause, seek, step, quit, mute and volume
// (the mouse wheel's notches come there too), full screen (the screen does it); each shows the
// on-screen display for a while, and a pause keeps it up. A file dropped on the window replaces
// the stream, from its first frame. While paused
// the loop does not write sound (it would block on the paused device): it looks at the window
// every play_pause_poll_ms, so that the keys, the close box and resizing still work.
#include "play.h"

#include "display.h"
#include "format/render.h"
#include "format/stream_reader.h"
#include "format/stream_seek.h"
#include "open.h"
#include "play_osd.h"
#include "play_remote.h"
#include "screen/screen.h"
#include "screen/screen_keys.h"
#include "wave/wave.h"

#include <algorithm>
#include <cstdio>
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
//
// After a seek, and at a resume once the picture changed while paused, the ring's sound belongs
// to other pictures: it is flushed and wave_queued_ahead_frames buffers of silence are queued in
// its place, so that the ring stands as after a normal pass that wrote them. The next pass then
// gets its buffer back at once and does not paint (it would show a picture from before); from the
// pass after it the ring paces the loop again and the contract holds from the first picture.
// A pause without a change keeps the ring as it is: the queued sound plays after the resume,
// followed by the frames after it, as if there had been no pause.
constexpr int play_paint_behind_frames = 1; // the paint shows the frame rendered one pass before
static_assert(
    stream_picture_lead_frames == wave_queued_ahead_frames - play_paint_behind_frames,
    "the picture lead that streams are made for follows from the ring and the paint order");
static_assert(std::tuple_size<decltype(stream_planes::audio)>::value == wave_buffer_bytes,
              "one frame's samples fill one wave buffer");

constexpr auto play_frame_ms = static_cast<std::uint32_t>(stream_frame_ms);
constexpr std::uint32_t play_pause_poll_ms = 20; // how often a paused loop looks at the window
constexpr double play_short_seek_seconds = 5;    // Left and Right
constexpr double play_long_seek_seconds = 60;    // Down and Up
constexpr int play_volume_step = 10;             // percent a key press or a wheel notch

struct {
    stream_reader reader;
    int previous_key;
    bool quit;
    bool paused;
    bool changed_while_paused; // a step or a seek while paused: the queued sound is stale
    bool skip_paint;           // the next pass does not paint (the ring was primed with silence)
    std::uint8_t* audio;       // the buffer to fill; nullptr without sound
    std::uint32_t deadline;    // without sound: when the next frame is due
    std::uint32_t seeked_ms;   // when the last seek was made, for held arrows
    int volume;                // percent, kept while muted
    bool muted;
    // The pictures kept: pictures[on_screen] is the one on screen, the other the frame read last
    // when that is not the one on screen. Playing, the framebuffer holds the frame read last (it
    // is painted next); paused, it holds the one on screen, which every look paints again.
    stream_planes pictures[2];
    long frame_of[2]; // input that can seek: the index of each picture's frame
    int on_screen;
    bool latest_on_screen; // the frame read last is the one on screen
    long latest_frame;     // input that can seek: the index of the frame read last
    // Input that can seek: the frame seeks start from. The picture on screen, or the target of a
    // seek whose picture is not painted yet.
    long position;
    long frames; // input that can seek: the stream's frames at the start, for the remote control
    // Input that cannot seek: whether its first bytes have been looked at, and the well-known
    // format they showed (nullptr: none), which ends the loop.
    bool looked;
    const signature_kind* kind;
    play_osd osd;
    char refused[player_line_bytes]; // why the last file dropped was not played, "" for none
} play;

// The kind of well-known format that the stream's first bytes show, looked at once enough of them
// have come; nullptr meanwhile and when they show none.
const signature_kind* play_look(const stream_reader& reader, std::size_t got, bool& looked) {
    const std::size_t have = reader.waiting ? reader.pending : got;
    if (have == 0 || (reader.waiting && have < signature_head_bytes)) return nullptr;
    looked = true;
    return signature_match(reader.input.data(), have);
}

void play_render(const stream_planes& planes) {
    render_frame(planes.bitmap.data(), planes.colour.data());
}

// Reads the next frame: false when its first bytes show a well-known format, which ends the loop
// before any of them is heard or shown.
bool play_read() {
    if (!play.reader.live) play_remote_wait(std::ftell(play.reader.file));
    const std::size_t got = stream_reader_next(play.reader);
    play.latest_frame = stream_reader_frame(play.reader);
    if (!play.looked) {
        play.kind = play_look(play.reader, got, play.looked);
        if (play.kind) {
            play.quit = true;
            return false;
        }
    }
    return true;
}

// Queues one buffer of sound; without sound (or once the ring has failed) nothing.
void play_queue(const std::uint8_t* samples) {
    if (!play.audio) return;
    std::memcpy(play.audio, samples, wave_buffer_bytes);
    play.audio = wave_write();
}

// Queues the frame's sound and waits for the pace: the ring's, else the clock's.
void play_pace(const std::uint8_t* samples) {
    if (play.audio) {
        // The same size by the assert above: one frame's samples, one whole buffer.
        play_queue(samples);
        play.deadline = wave_now_ms();
        return;
    }
    // Without sound the clock keeps the pace; a late frame does not make the next ones hurry, it
    // moves the schedule.
    play.deadline += play_frame_ms;
    const std::uint32_t now = wave_now_ms();
    const auto ahead = static_cast<std::int32_t>(play.deadline - now);
    if (ahead > 0)
        wave_sleep(static_cast<std::uint32_t>(ahead));
    else
        play.deadline = now;
}

// The ring's sound belongs to other pictures: flushed, and primed with silence as the timing
// contract says; the next pass does not paint.
void play_restart_sound() {
    play.skip_paint = true;
    play.deadline = wave_now_ms();
    if (!play.audio || !wave_flush()) return;
    static std::uint8_t silence[wave_buffer_bytes];
    std::memset(silence, stream_silence, sizeof silence);
    for (int i = 0; i < wave_queued_ahead_frames; ++i)
        play_queue(silence);
}

// Shows the planes the reader holds as the picture on screen, at once (paused).
void play_show_read() {
    const int other = 1 - play.on_screen;
    play.pictures[other] = play.reader.planes;
    play.frame_of[other] = play.latest_frame;
    play.on_screen = other;
    play.latest_on_screen = true;
    play.position = play.latest_frame;
    play_render(play.pictures[other]);
    player_present();
    play.changed_while_paused = true;
}

void play_pause() {
    play.paused = true;
    // The picture on screen stays; the frame read last waits in its slot for the resume.
    play_render(play.pictures[play.on_screen]);
    wave_pause();
}

void play_resume() {
    play.paused = false;
    if (play.changed_while_paused) {
        // The next pass reads the frame after the one on screen.
        play.changed_while_paused = false;
        play_restart_sound();
    } else {
        play_render(play.pictures[1 - play.on_screen]);
        play.deadline = wave_now_ms();
    }
    wave_resume();
}

// Moves by `step` frames from the picture on screen, on input that can seek.
void play_seek(long step) {
    const long frames = stream_reader_frames(play.reader);
    if (frames < 0) return;
    const long target = stream_seek_target(play.position, step, frames);
    if (!stream_reader_seek(play.reader, target)) return;
    play.seeked_ms = wave_now_ms();
    play.position = target;
    if (play.paused) {
        if (play_read()) play_show_read();
    } else {
        play_restart_sound();
    }
}

// The next or the previous picture (step 1 or -1), pausing first.
void play_step(long step) {
    if (!play.paused) play_pause();
    if (!play.reader.live) {
        play_seek(step);
        return;
    }
    // Input that cannot seek steps forward only: to the frame read last if it is not yet shown,
    // else to the next one that has come.
    if (step < 0) return;
    if (!play.latest_on_screen) {
        play.on_screen = 1 - play.on_screen;
        play.latest_on_screen = true;
        play.position = play.frame_of[play.on_screen];
        play_render(play.pictures[play.on_screen]);
        player_present();
        play.changed_while_paused = true;
        return;
    }
    if (play_read()) play_show_read();
}

// M mutes and unmutes; a volume step (plus or minus) changes the level within 0 to 100 % and
// unmutes.
void play_volume(bool mute, int step) {
    if (mute) {
        play.muted = !play.muted;
    } else {
        play.muted = false;
        play.volume = std::min(std::max(play.volume + step, 0), wave_volume_percent_full);
    }
    wave_set_volume(play.muted ? 0 : play.volume);
    char line[screen_overlay_text_size];
    play_osd_volume_line(line, sizeof line, play.volume, play.muted);
    play_osd_touch(play.osd, wave_now_ms(), line);
}

// The on-screen display for the paints to come, as the last controls and the pause leave it.
void play_show_osd() {
    screen_overlay shown;
    const std::uint32_t now = wave_now_ms();
    const bool on = play_osd_shown(play.osd, now, play.paused) &&
                    play_osd_compose(play.osd, now, play.paused, play.position,
                                     stream_reader_frames(play.reader), shown);
    screen_set_overlay(on ? &shown : nullptr);
}

// Takes the keys that came since the last pass. Presses of the arrows add up into one seek; a
// held arrow's repeats seek again at most once a frame time.
void play_keys() {
    long seek = 0;
    long repeat_seek = 0;
    const auto seek_now = [&] {
        if (seek == 0 && repeat_seek != 0 && wave_now_ms() - play.seeked_ms >= play_frame_ms)
            seek = repeat_seek;
        if (seek != 0) {
            if (!play.reader.live) play_seek(seek);
            play_osd_touch(play.osd, wave_now_ms(),
                           play.reader.live ? play_osd_cannot_seek : nullptr);
        }
        seek = repeat_seek = 0;
    };
    screen_key_event key{};
    while (screen_next_key(key)) {
        long by = 0;
        switch (key.vk) {
        case screen_vk_left:
            by = stream_seek_frames(-play_short_seek_seconds);
            break;
        case screen_vk_right:
            by = stream_seek_frames(play_short_seek_seconds);
            break;
        case screen_vk_down:
            by = stream_seek_frames(-play_long_seek_seconds);
            break;
        case screen_vk_up:
            by = stream_seek_frames(play_long_seek_seconds);
            break;
        default:
            break;
        }
        if (by != 0) {
            if (key.repeat)
                repeat_seek = by;
            else
                seek += by;
            continue;
        }
        if (key.repeat) continue;
        switch (key.vk) {
        case screen_vk_space:
        case 'P':
        case screen_vk_media_play_pause:
            seek_now();
            if (play.paused)
                play_resume();
            else
                play_pause();
            play_osd_touch(play.osd, wave_now_ms(), nullptr);
            break;
        case screen_vk_period:
        case screen_vk_comma:
            seek_now();
            play_step(key.vk == screen_vk_period ? 1 : -1);
            play_osd_touch(play.osd, wave_now_ms(),
                           play.reader.live && key.vk == screen_vk_comma ? play_osd_cannot_seek
                                                                         : nullptr);
            break;
        case 'O':
            play_osd_touch(play.osd, wave_now_ms(), nullptr);
            break;
        case 'Q':
            play.quit = true;
            return;
        case 'F':
        case screen_vk_f11:
        case screen_vk_full_screen:
            screen_toggle_full_screen();
            break;
        case 'M':
            play_volume(true, 0);
            break;
        case '9':
        case screen_vk_slash:
        case screen_vk_divide:
        case screen_vk_wheel_down:
            play_volume(false, -play_volume_step);
            break;
        case '0':
        case screen_vk_multiply:
        case screen_vk_wheel_up:
            play_volume(false, play_volume_step);
            break;
        default:
            break;
        }
    }
    seek_now();
    const long to = play.reader.live ? -1 : play_remote_seek(play.position, play.frames);
    if (to >= 0) play_seek(to - play.position);
}

// Reads stream from its first frame on; the picture on screen stays until the next paint.
void play_begin(std::FILE* stream) {
    stream_reader_start_live(play.reader, stream);
    play.pictures[0] = play.pictures[1] = play.reader.planes;
    play.on_screen = 0;
    play.latest_on_screen = true;
    play.frame_of[0] = play.frame_of[1] = play.latest_frame = play.position = 0;
    play.frames = stream_reader_frames(play.reader);
}

// A file dropped on the window: played from its first frame in place of the stream, or, when it
// cannot be opened or plainly is not a stream, refused with the line that says why while the
// stream plays on. Input that cannot seek is not looked at (it would be read here).
void play_drop(const char* name) {
    std::FILE* stream = player_open_stream(name);
    const signature_kind* kind = stream && player_looks ? player_look(stream) : nullptr;
    if (!stream || kind) {
        if (stream)
            player_not_a_stream_line(name, *kind, play.refused, sizeof play.refused);
        else
            player_open_error_line(name, play.refused, sizeof play.refused);
        if (stream) std::fclose(stream);
        std::fputs(play.refused, stderr);
        play_osd_touch(play.osd, wave_now_ms(), play.refused);
        return;
    }
    play.refused[0] = '\0';
    stream_reader_close(play.reader);
    play_begin(stream);
    play.looked = true;
    play.changed_while_paused = false;
    play_restart_sound();
    if (play.paused) {
        play.paused = false;
        wave_resume();
    }
}

void play_escape() {
    const int k = last_key;
    if (k >= 0 && k != play.previous_key && k == screen_vk_escape) play.quit = true;
    play.previous_key = k;
}

// One pass while playing: the timing contract's order.
void play_pass() {
    if (!play_read()) return;
    play_pace(play.reader.planes.audio.data());
    if (play.skip_paint) {
        play.skip_paint = false;
    } else {
        player_present();
        play.on_screen = 1 - play.on_screen;
        play.position = play.frame_of[play.on_screen];
    }
    const int other = 1 - play.on_screen;
    play.pictures[other] = play.reader.planes;
    play.frame_of[other] = play.latest_frame;
    play.latest_on_screen = false;
    play_render(play.pictures[other]);
}

} // namespace

const signature_kind* play_stream(std::FILE* stream, std::uint8_t* audio, bool look) {
    play.quit = false;
    play.looked = !look;
    play.kind = nullptr;
    play.paused = false;
    play.changed_while_paused = false;
    play.skip_paint = false;
    play.previous_key = 0;
    play.audio = audio;
    play.volume = wave_volume_percent_full;
    play.muted = false;
    play.osd = {};
    play.refused[0] = '\0';
    play_begin(stream);
    play.deadline = wave_now_ms();
    play.seeked_ms = play.deadline - play_frame_ms;

    player_present();
    while (!play.quit) {
        if (play.paused)
            player_present();
        else
            play_pass();
        // Told before the keys, so that a seek's starting point is the picture that was told.
        play_remote_tell({play.reader.live ? -1 : play.position, play.frames, play.paused});
        play_keys();
        if (const char* dropped = screen_take_drop()) play_drop(dropped);
        play_escape();
        play_show_osd();
        if (play.paused && !play.quit) wave_sleep(play_pause_poll_ms);
    }
    screen_set_overlay(nullptr);
    stream_reader_close(play.reader);
    return play.kind;
}

const char* play_refused() {
    return play.refused;
}
