// Reading ahead: media_read on a thread of its own, up to media_ahead_slots frames ahead of the
// caller, so that ffmpeg decodes the next pictures while the caller encodes this one. The slots
// are the state's own: nothing is allocated per frame.
#pragma once
#include "encoder/picture.h"
#include "media/media_in.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

constexpr int media_ahead_slots = 2;

struct media_ahead_state {
    struct frame {
        std::uint8_t rgb[picture_rgb_bytes];
        std::uint8_t audio[stream_audio_bytes];
    };
    frame slot[media_ahead_slots];
    int head = 0, count = 0; // the next slot to give, the slots read and not yet given
    bool ended = false;      // the reader has stopped: 'result' and 'error' are its last read's
    int result = 0;
    std::string error;
    bool stop = false;   // the caller asks the reader to stop
    bool direct = false; // no reader: each read is made in the caller's thread
    std::mutex lock;
    std::condition_variable changed;
    std::thread reader;
};

// Starts reading the open source (after media_open_*) ahead when 'ahead' is true and a thread
// can be started; otherwise each read is made in the caller's thread. A thread costs address
// space (its stack and its own malloc arena), which counts under a memory limit: a source whose
// decoding runs in this process reads directly.
void media_ahead_start(media_ahead_state& s, bool ahead);

// As media_read: the next frame copied out (1), the end (0) or an error (-1, with a message in
// error), in the source's order.
int media_ahead_read(media_ahead_state& s, std::uint8_t* rgb, std::uint8_t* audio,
                     std::string& error);

// Stops the reader, once it is done with the read it is in; call before media_close. May be
// called again.
void media_ahead_stop(media_ahead_state& s);
