// WAV reading and writing. The reader walks the RIFF chunks as they come (from a file or from
// memory), takes "fmt " and then "data", mixes each sample frame to one value in -1..1 (as
// sound_mix_weight says, from the extensible format's channel mask or the usual layout for the
// channel count) and hands
// blocks of them to libsoxr, which resamples to 8000 Hz behind a linear-phase anti-alias filter
// (passband flat to 3.65 kHz, stop band from 4 kHz). Only fixed blocks are held, whatever the
// file's length or rate. A file at 8000 Hz is passed through unfiltered.
#include "media/wav_io.h"

#include "encoder/sound.h"
#include "os/files.h"

#include <soxr.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t in_block = 4096;  // sample frames read at a time
constexpr std::size_t out_block = 8192; // resampled samples made at a time

struct {
    std::FILE* file;
    const std::uint8_t* memory; // the memory source, with 'size' bytes from 'at'
    std::size_t size, at;
    std::string name;
    bool read_error;
    std::uint64_t data_left; // bytes of the data chunk not yet read
    unsigned channels, bytes;
    float weight[sound_mix_channels]; // each channel's share of the mono mix
    soxr_t resampler;                 // none at 8000 Hz
    std::uint8_t raw[in_block * 32 * 4];
    float in[in_block];
    std::size_t in_at, in_count;
    bool in_ended;
    float out[out_block];
    std::size_t out_at, out_count;
    bool ended;
} wav;

std::uint32_t le32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
unsigned le16(const std::uint8_t* p) {
    return p[0] | p[1] << 8;
}
void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put16(std::uint8_t* p, unsigned v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Up to n bytes of the source; fewer at its end or on a read error (then read_error is set).
std::size_t source_read(void* out, std::size_t n) {
    if (wav.memory) {
        n = std::min(n, wav.size - wav.at);
        std::memcpy(out, wav.memory + wav.at, n);
        wav.at += n;
        return n;
    }
    const std::size_t got = std::fread(out, 1, n, wav.file);
    if (got < n && std::ferror(wav.file)) wav.read_error = true;
    return got;
}

// Passes over n bytes: a seek where the source can, reading elsewhere (a pipe).
void source_skip(std::uint64_t n) {
    if (wav.memory) {
        wav.at += static_cast<std::size_t>(std::min<std::uint64_t>(n, wav.size - wav.at));
        return;
    }
    if (n <= 0x7FFFFFFF && std::fseek(wav.file, static_cast<long>(n), SEEK_CUR) == 0) return;
    std::uint8_t scratch[4096];
    while (n > 0) {
        const std::size_t got = source_read(scratch, std::min<std::uint64_t>(n, sizeof scratch));
        if (got == 0) return;
        n -= got;
    }
}

float sample_value(const std::uint8_t* p, unsigned bytes) {
    switch (bytes) {
    case 1:
        return static_cast<float>((p[0] - 128) / 128.0);
    case 2:
        return static_cast<float>(static_cast<std::int16_t>(le16(p)) / 32768.0);
    case 3:
        return static_cast<float>(
            static_cast<std::int32_t>(p[0] << 8 | p[1] << 16 |
                                      static_cast<std::uint32_t>(p[2]) << 24) /
            2147483648.0);
    default:
        return static_cast<float>(static_cast<std::int32_t>(le32(p)) / 2147483648.0);
    }
}

// Up to 'most' mixed sample frames of the data chunk into out: the count (0 at its end).
std::size_t read_mono(float* out, std::size_t most) {
    const std::size_t frame = static_cast<std::size_t>(wav.bytes) * wav.channels;
    const std::uint64_t want = std::min<std::uint64_t>(
        wav.data_left / frame, std::min<std::size_t>(most, sizeof wav.raw / frame));
    const std::size_t got = source_read(wav.raw, static_cast<std::size_t>(want) * frame);
    wav.data_left -= got;
    const std::size_t frames = got / frame;
    if (frames < want) wav.data_left = 0; // the file ends inside the chunk: what it holds
    for (std::size_t i = 0; i < frames; ++i) {
        float s = 0;
        for (unsigned ch = 0; ch < wav.channels; ++ch)
            s += (ch < sound_mix_channels ? wav.weight[ch] : 0) *
                 sample_value(wav.raw + i * frame + ch * wav.bytes, wav.bytes);
        out[i] = s;
    }
    return frames;
}

// Makes the next block of output; 0 at the end, -1 on an error (with a message in error).
int fill_output(std::string& error) {
    wav.out_at = wav.out_count = 0;
    if (wav.ended) return 0;
    if (!wav.resampler) {
        wav.out_count = read_mono(wav.out, out_block);
    } else {
        if (wav.in_at == wav.in_count && !wav.in_ended) {
            wav.in_at = 0;
            wav.in_count = read_mono(wav.in, in_block);
            wav.in_ended = wav.in_count == 0;
        }
        std::size_t used = 0;
        // No input pointer says that the input has ended: the filter's tail comes out.
        const soxr_error_t failed =
            soxr_process(wav.resampler, wav.in_ended ? nullptr : wav.in + wav.in_at,
                         wav.in_count - wav.in_at, &used, wav.out, out_block, &wav.out_count);
        if (failed) {
            error = wav.name + ": resampling: " + failed;
            return -1;
        }
        wav.in_at += used;
        if (wav.in_ended && wav.out_count == 0) wav.ended = true;
    }
    if (wav.read_error) {
        error = wav.name + ": read error";
        return -1;
    }
    if (!wav.resampler && wav.out_count == 0) wav.ended = true;
    return wav.out_count > 0 ? 1 : (wav.ended ? 0 : 1);
}

// Reads the chunks up to the data: 1, or 0 with a message in error.
int read_header(std::string& error) {
    const std::string who = wav.name + ": ";
    std::uint8_t head[12];
    if (source_read(head, 12) < 12 || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0) {
        error = who + (wav.read_error ? "read error" : "not a WAV file");
        return 0;
    }
    std::uint8_t fmt[40];
    std::size_t fmt_bytes = 0;
    bool data = false;
    for (std::uint8_t chunk[8]; !data && source_read(chunk, 8) == 8;) {
        const std::uint32_t len = le32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0) {
            wav.data_left = len;
            data = true;
        } else if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The part of the chunk that the file holds: a cut-off file keeps what it has.
            std::uint8_t body[sizeof fmt];
            const std::size_t held = source_read(body, std::min<std::size_t>(len, sizeof body));
            if (held >= 16) {
                std::copy_n(body, held, fmt);
                fmt_bytes = held;
            }
            source_skip(len - held + (len & 1));
        } else {
            source_skip(static_cast<std::uint64_t>(len) + (len & 1));
        }
    }
    if (wav.read_error) {
        error = who + "read error";
        return 0;
    }
    if (!fmt_bytes || !data) {
        error = who + "WAV file without a format or data chunk";
        return 0;
    }
    const unsigned format = le16(fmt), channels = le16(fmt + 2), bits = le16(fmt + 14);
    const std::uint32_t rate = le32(fmt + 4);
    // The extensible format names its sample format in a sub-format at bytes 24 and 25.
    const bool integer =
        format == 1 || (format == 0xFFFE && fmt_bytes >= 26 && le16(fmt + 24) == 1);
    if (!integer || channels == 0 || rate == 0 || bits % 8 != 0 || bits < 8 || bits > 32) {
        error = who + "unsupported WAV encoding (integer PCM of 8 to 32 bits is supported)";
        return 0;
    }
    wav.channels = channels;
    wav.bytes = bits / 8;
    // The extensible format's channel mask (bytes 20 to 23) says which speaker each channel is,
    // in the order of the mask's bits; without one, the usual layout for the count.
    const std::uint32_t mask = format == 0xFFFE && fmt_bytes >= 24 ? le32(fmt + 20) : 0;
    sound_mix_weights(channels, mask, wav.weight);
    if (rate != stream_sample_rate) {
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        soxr_error_t failed = nullptr;
        wav.resampler =
            soxr_create(rate, stream_sample_rate, 1, &failed, nullptr, &quality, nullptr);
        if (failed || !wav.resampler) {
            error = who + "cannot resample from " + std::to_string(rate) +
                    " Hz: " + (failed ? failed : "no resampler");
            return 0;
        }
    }
    return 1;
}

int open_source(std::string& error) {
    wav.read_error = false;
    wav.data_left = 0;
    wav.in_at = wav.in_count = wav.out_at = wav.out_count = 0;
    wav.in_ended = wav.ended = false;
    if (read_header(error)) return 1;
    wav_close();
    return 0;
}

} // namespace

int wav_open(const char* path, std::string& error) {
    wav_close();
    wav.name = path;
    wav.file = files_open(path, "rb");
    if (!wav.file) {
        error = std::string(path) + ": " + std::strerror(errno);
        return 0;
    }
    return open_source(error);
}

int wav_open_memory(const std::uint8_t* data, std::size_t size, const char* name,
                    std::string& error) {
    wav_close();
    wav.name = name;
    wav.memory = data;
    wav.size = size;
    wav.at = 0;
    return open_source(error);
}

long wav_read(float* out, std::size_t n, std::string& error) {
    std::size_t given = 0;
    while (given < n) {
        if (wav.out_at == wav.out_count) {
            const int made = fill_output(error);
            if (made < 0) return -1;
            if (made == 0) break;
            continue;
        }
        const std::size_t take = std::min(n - given, wav.out_count - wav.out_at);
        std::memcpy(out + given, wav.out + wav.out_at, take * sizeof(float));
        wav.out_at += take;
        given += take;
    }
    return static_cast<long>(given);
}

void wav_close() {
    if (wav.resampler) soxr_delete(wav.resampler);
    wav.resampler = nullptr;
    if (wav.file) std::fclose(wav.file);
    wav.file = nullptr;
    wav.memory = nullptr;
}

int wav_parse(const std::uint8_t* data, std::size_t size, const char* name, std::size_t most,
              std::vector<std::uint8_t>& samples, std::string& error) {
    samples.clear();
    if (!wav_open_memory(data, size, name, error)) return 0;
    float block[1024];
    long got = 0;
    while (samples.size() < most &&
           (got = wav_read(block, std::min<std::size_t>(most - samples.size(), 1024), error)) > 0) {
        const std::size_t at = samples.size();
        samples.resize(at + static_cast<std::size_t>(got));
        sound_to_u8(block, samples.data() + at, static_cast<std::size_t>(got), 1.0f);
    }
    wav_close();
    return got >= 0;
}

void wav_header(std::uint64_t samples, std::uint8_t out[wav_header_bytes]) {
    const bool known = samples <= 0xFFFFFFFFu - 36;
    std::copy_n("RIFF", 4, out);
    put32(out + 4, known ? static_cast<std::uint32_t>(36 + samples) : 0xFFFFFFFFu);
    std::copy_n("WAVEfmt ", 8, out + 8);
    put32(out + 16, 16);
    put16(out + 20, 1);                  // integer PCM
    put16(out + 22, 1);                  // mono
    put32(out + 24, stream_sample_rate); // samples per second
    put32(out + 28, stream_sample_rate); // bytes per second
    put16(out + 32, 1);                  // bytes per sample
    put16(out + 34, 8);                  // bits per sample
    std::copy_n("data", 4, out + 36);
    put32(out + 40, known ? static_cast<std::uint32_t>(samples) : 0xFFFFFFFFu);
}
