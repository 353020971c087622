// Wave output ring: the portable part. WAVE_BUFFERS slots, each a data buffer and a wave header in
// locked movable memory; a header with its done flag set is free. The device calls go to
// wave_platform.
#include "wave.h"

#include "message/message.h"
#include "wave_platform.h"

#include <array>

namespace {

constexpr std::uint32_t wave_poll_ms = 1;
constexpr std::uint32_t wave_close_poll_ms = 20;
// With 20 ms a poll, closing waits about 10 seconds at most for the buffers to come back.
constexpr int wave_close_polls = 500;

// A null member means that wave_open did not get that far; wave_close relies on this to release
// only what exists.
struct wave_slot {
    wave_memory data_memory;
    std::uint8_t* data;
    wave_memory header_memory;
    void* header;
};

// 'current' is the slot whose buffer the caller is filling now; wave_write queues that one and
// moves on.
struct {
    bool open;
    wave_device device;
    std::array<wave_slot, WAVE_BUFFERS> slots;
    int current;
} wave;

// The failure lines are fixed texts, kept byte for byte: three of them ("Buffers not allocated.",
// "Error in waveOutWrite.", "Error in waveOutUnprepareHeader.") end without a line feed, so the
// next line printed follows on the same line.
std::uint8_t* wave_fail(const char* message) {
    message_out(message);
    return nullptr;
}

// Slots without a header count as done, so a ring that was only partly set up does not hold up
// wave_close.
bool wave_all_done() {
    for (const wave_slot& slot : wave.slots)
        if (slot.header && !wave_platform_header_done(slot.header)) return false;
    return true;
}

} // namespace

// Forgets the handles without releasing them, so an open ring has to go through wave_close first.
void wave_clear() {
    wave.open = false;
    wave.device = nullptr;
    wave.slots = {};
    wave.current = 0;
}

std::uint8_t* wave_open() {
    if (wave.open) return wave_fail("MMSYSTEM ERROR: Audio device already open.\n");
    // Set before anything can fail, because wave_close does nothing unless 'open' is set and has
    // to clean up after a failed open too.
    wave.open = true;

    wave_format format{};
    format.format_tag = 1;
    format.channels = 1;
    format.samples_per_sec = stream_sample_rate;
    // One channel of one byte per sample makes the byte rate equal to the sample rate.
    format.avg_bytes_per_sec = stream_sample_rate;
    format.block_align = 1;
    format.bits_per_sample = 8;
    format.extra_bytes = 0;

    wave_platform_open(&wave.device, format);
    if (!wave.device) return wave_fail("MMSYSTEM ERROR: Can't open wave out device.\n");

    const std::size_t header_size = wave_platform_header_size();
    for (wave_slot& slot : wave.slots) {
        slot.data_memory = wave_platform_alloc(wave_buffer_bytes);
        if (!slot.data_memory) return wave_fail("MMSYSTEM ERROR: Can't allocate global memory.\n");
        slot.data = static_cast<std::uint8_t*>(wave_platform_lock(slot.data_memory));
        if (!slot.data) return wave_fail("MMSYSTEM ERROR: Can't lock global memory.\n");
        slot.header_memory = wave_platform_alloc(header_size);
        if (!slot.header_memory)
            return wave_fail("MMSYSTEM ERROR: Can't allocate global memory.\n");
        slot.header = wave_platform_lock(slot.header_memory);
        if (!slot.header) return wave_fail("MMSYSTEM ERROR: Can't lock global memory.\n");
        // A fresh header counts as done, which lets wave_write hand out slots that have never been
        // queued without waiting.
        wave_platform_header_init(slot.header, slot.data, wave_buffer_bytes);
    }
    wave.current = 0;
    return wave.slots[0].data;
}

std::uint8_t* wave_write() {
    if (!wave.open || !wave.device) return wave_fail("MMSYSTEM ERROR: Device not open.\n");
    wave_slot& queued = wave.slots[static_cast<std::size_t>(wave.current)];
    if (!queued.header || !queued.data) return wave_fail("MMSYSTEM ERROR: Buffers not allocated.");

    wave_platform_header_clear(queued.header);
    if (wave_platform_prepare(wave.device, queued.header) != 0) {
        // Never queued: free the slot again so that closing does not wait for it.
        wave_platform_header_init(queued.header, queued.data, wave_buffer_bytes);
        return wave_fail("MMSYSTEM ERROR: Error in waveOutPrepareHeader.\n");
    }
    if (wave_platform_write(wave.device, queued.header) != 0) {
        // The header was prepared just above, so that is undone before the slot is marked free
        // again.
        wave_platform_unprepare(wave.device, queued.header);
        wave_platform_header_init(queued.header, queued.data, wave_buffer_bytes);
        return wave_fail("MMSYSTEM ERROR: Error in waveOutWrite.");
    }

    // The next slot is also the one queued longest ago. The first four calls move to slots 1 to 4,
    // which are still unused, and return without waiting; the fifth wraps from 4 to 0 and waits
    // until the device is done with slot 0.
    wave.current = (wave.current + 1) % WAVE_BUFFERS;
    wave_slot& next = wave.slots[static_cast<std::size_t>(wave.current)];
    while (!wave_platform_header_done(next.header))
        wave_platform_sleep(wave_poll_ms);
    // The header must be released from the device before the caller refills its data. In the first
    // four calls it was never prepared, so the platform call has to return 0 for such a header as
    // well.
    if (wave_platform_unprepare(wave.device, next.header) != 0)
        return wave_fail("MMSYSTEM ERROR: Error in waveOutUnprepareHeader.");
    return next.data;
}

// Stops the device and waits, for a bounded time, until it has given every buffer back.
void wave_reset_all() {
    wave_platform_reset(wave.device);
    for (int sleeps = 0; !wave_all_done() && sleeps < wave_close_polls; ++sleeps)
        wave_platform_sleep(wave_close_poll_ms);
}

void wave_close() {
    if (!wave.open) return;
    wave.open = false;
    if (!wave.device) return;

    wave_reset_all();

    for (wave_slot& slot : wave.slots) {
        if (slot.header) wave_platform_unprepare(wave.device, slot.header);
        if (slot.header_memory) {
            wave_platform_unlock(slot.header_memory);
            wave_platform_free(slot.header_memory);
        }
        if (slot.data_memory) {
            wave_platform_unlock(slot.data_memory);
            wave_platform_free(slot.data_memory);
        }
    }
    wave_platform_close(wave.device);
}

void wave_pause() {
    if (wave.open && wave.device) wave_platform_pause(wave.device);
}

void wave_resume() {
    if (wave.open && wave.device) wave_platform_resume(wave.device);
}

void wave_set_volume(int percent) {
    if (wave.open && wave.device) wave_platform_volume(wave.device, percent);
}

int wave_flush() {
    if (!wave.open || !wave.device) return 0;
    wave_reset_all();
    // The buffers given back are unprepared as wave_write does once one is done; the caller's own
    // was unprepared when it was handed out.
    for (int i = 0; i < WAVE_BUFFERS; ++i) {
        wave_slot& slot = wave.slots[static_cast<std::size_t>(i)];
        if (i == wave.current || !slot.header) continue;
        wave_platform_unprepare(wave.device, slot.header);
        wave_platform_header_init(slot.header, slot.data, wave_buffer_bytes);
    }
    return 1;
}

// Uses no ring state, so it works whether or not wave_open succeeded, as does wave_sleep.
std::uint32_t wave_now_ms() {
    return wave_platform_now_ms();
}

void wave_sleep(std::uint32_t ms) {
    wave_platform_sleep(ms);
}
