// Wave output platform on WINMM and KERNEL32: the default wave-out device with a notification
// function that does nothing, buffers and WAVEHDR headers in locked movable global memory, and
// completion seen by polling each header's WHDR_DONE flag.
//
// Implemented:
// - every call of the seam, each a WINMM or KERNEL32 call: the device through WAVE_MAPPER,
//   memory through GlobalAlloc and GlobalLock, headers as WAVEHDR
// - sleep (Sleep) and the wall clock (timeGetTime)
// - pause and resume: waveOutPause and waveOutRestart
// - volume: waveOutSetVolume, as a share of the volume found at open, which close puts back
//   (Windows keeps the volume set for the program from one run to the next); the buffers are
//   never touched
// Missing:
// - a watchdog: a device that stops playing holds the loop, Escape included, until it plays again
// - a bound on opening the device
#include "wave.h"
#include "wave_platform.h"

#include <windows.h>

#include <mmsystem.h>

#include <cstring>

namespace {

// Completion is detected by polling the headers, so every notification is ignored.
void CALLBACK wave_win32_notify(HWAVEOUT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}

HWAVEOUT wave_win32_device(wave_device device) {
    return static_cast<HWAVEOUT>(device);
}

DWORD wave_win32_volume_at_open; // left in the low word, right in the high word
bool wave_win32_volume_changed;

} // namespace

void wave_platform_open(wave_device* device, const wave_format& format) {
    WAVEFORMATEX wf;
    std::memset(&wf, 0, sizeof wf);
    wf.wFormatTag = format.format_tag;
    wf.nChannels = format.channels;
    wf.nSamplesPerSec = format.samples_per_sec;
    wf.nAvgBytesPerSec = format.avg_bytes_per_sec;
    wf.nBlockAlign = format.block_align;
    wf.wBitsPerSample = format.bits_per_sample;
    wf.cbSize = format.extra_bytes;
    HWAVEOUT handle = nullptr;
    // The result code is not needed: a device that did not open leaves the handle null.
    waveOutOpen(&handle, WAVE_MAPPER, &wf, reinterpret_cast<DWORD_PTR>(wave_win32_notify), 0,
                CALLBACK_FUNCTION);
    *device = handle;
    wave_win32_volume_changed = false;
    if (!handle || waveOutGetVolume(handle, &wave_win32_volume_at_open) != MMSYSERR_NOERROR)
        wave_win32_volume_at_open = 0xFFFFFFFFu;
}

unsigned wave_platform_prepare(wave_device device, void* header) {
    return waveOutPrepareHeader(wave_win32_device(device), static_cast<WAVEHDR*>(header),
                                sizeof(WAVEHDR));
}

unsigned wave_platform_write(wave_device device, void* header) {
    return waveOutWrite(wave_win32_device(device), static_cast<WAVEHDR*>(header), sizeof(WAVEHDR));
}

unsigned wave_platform_unprepare(wave_device device, void* header) {
    return waveOutUnprepareHeader(wave_win32_device(device), static_cast<WAVEHDR*>(header),
                                  sizeof(WAVEHDR));
}

void wave_platform_reset(wave_device device) {
    waveOutReset(wave_win32_device(device));
}

void wave_platform_pause(wave_device device) {
    waveOutPause(wave_win32_device(device));
}

void wave_platform_resume(wave_device device) {
    waveOutRestart(wave_win32_device(device));
}

void wave_platform_volume(wave_device device, int percent) {
    const auto share = [percent](DWORD channel) {
        return static_cast<DWORD>(
                   MulDiv(static_cast<int>(channel), percent, wave_volume_percent_full)) &
               0xFFFFu;
    };
    const DWORD left = wave_win32_volume_at_open & 0xFFFFu, right = wave_win32_volume_at_open >> 16;
    waveOutSetVolume(wave_win32_device(device), share(left) | share(right) << 16);
    wave_win32_volume_changed = true;
}

void wave_platform_close(wave_device device) {
    if (wave_win32_volume_changed)
        waveOutSetVolume(wave_win32_device(device), wave_win32_volume_at_open);
    waveOutClose(wave_win32_device(device));
}

wave_memory wave_platform_alloc(std::size_t bytes) {
    return GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, bytes);
}

void* wave_platform_lock(wave_memory memory) {
    return GlobalLock(static_cast<HGLOBAL>(memory));
}

void wave_platform_unlock(wave_memory memory) {
    GlobalUnlock(static_cast<HGLOBAL>(memory));
}

void wave_platform_free(wave_memory memory) {
    GlobalFree(static_cast<HGLOBAL>(memory));
}

std::size_t wave_platform_header_size() {
    return sizeof(WAVEHDR);
}

void wave_platform_header_init(void* header, std::uint8_t* data, std::uint32_t length) {
    auto* h = static_cast<WAVEHDR*>(header);
    std::memset(h, 0, sizeof(WAVEHDR));
    h->lpData = reinterpret_cast<LPSTR>(data);
    h->dwBufferLength = length;
    h->dwFlags = WHDR_DONE;
}

void wave_platform_header_clear(void* header) {
    static_cast<WAVEHDR*>(header)->dwFlags = 0;
}

bool wave_platform_header_done(const void* header) {
    // The device sets the flag from its own thread: read it from memory on every poll.
    const volatile DWORD* flags = &static_cast<const WAVEHDR*>(header)->dwFlags;
    MemoryBarrier();
    return (*flags & WHDR_DONE) != 0;
}

void wave_platform_sleep(std::uint32_t ms) {
    Sleep(ms);
}

std::uint32_t wave_platform_now_ms() {
    return timeGetTime();
}
