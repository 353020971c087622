// WAV reading and writing. The reader walks the RIFF chunks, takes "fmt " and "data", converts
// every sample to a mono value in -1..1 and resamples by averaging the source samples that fall
// into each output sample's span (linear interpolation when the source rate is lower).
#include "wav_io.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Turns a WAV file into unsigned 8-bit mono at wav_rate, and builds the header for writing such
// samples. wav_load reads the file whole and hands it to wav_parse, which finds the chunks, checks
// the format and then makes each output sample straight from the source bytes, with no
// intermediate buffer. Numbers are put together byte by byte, so neither the host's byte order nor
// the alignment matters.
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

double sample_value(const std::uint8_t* p, unsigned bytes) {
    // 8-bit WAV samples are unsigned around 128, wider ones signed. Each width is divided by its
    // own half range, so the lowest value gives exactly -1 and the highest falls just short of 1.
    switch (bytes) {
    case 1:
        return (p[0] - 128) / 128.0;
    case 2:
        return static_cast<std::int16_t>(le16(p)) / 32768.0;
    case 3:
        // The three bytes go to the top of a 32-bit word, so that the sample's sign bit becomes
        // the word's: 0x800000 becomes 0x80000000, which is -1.
        return static_cast<std::int32_t>(p[0] << 8 | p[1] << 16 |
                                         static_cast<std::uint32_t>(p[2]) << 24) /
               2147483648.0;
    default:
        return static_cast<std::int32_t>(le32(p)) / 2147483648.0;
    }
}

std::uint8_t to_u8(double v) {
    // Silence gives 128 and -1 gives 0; 1 would give 256, which the clamp brings to 255.
    return static_cast<std::uint8_t>(std::clamp(std::lround(128 + v * 128), 0L, 255L));
}

} // namespace

int wav_parse(const std::uint8_t* data, std::size_t size, const char* name, std::size_t most,
              std::vector<std::uint8_t>& samples, std::string& error) {
    const std::string who = std::string(name) + ": ";
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
        error = who + "not a WAV file";
        return 0;
    }
    const std::uint8_t* fmt = nullptr;
    std::size_t fmt_bytes = 0;
    const std::uint8_t* pcm = nullptr;
    std::size_t pcm_bytes = 0;
    // The condition guarantees a whole chunk header, and so that size - body below cannot wrap.
    for (std::size_t pos = 12; pos + 8 <= size;) {
        const std::uint32_t len = le32(data + pos + 4);
        const std::size_t body = pos + 8;
        // The part of the chunk that the file holds: a cut-off file keeps what it has.
        const std::size_t held = std::min<std::size_t>(len, size - body);
        // The fields read later reach byte 15, so a shorter chunk is passed over as if absent.
        if (std::memcmp(data + pos, "fmt ", 4) == 0 && held >= 16) {
            fmt = data + body;
            fmt_bytes = held;
        }
        if (std::memcmp(data + pos, "data", 4) == 0) {
            pcm = data + body;
            pcm_bytes = held;
            // The walk ends at the first data chunk, so a format chunk counts only if it comes
            // before.
            break;
        }
        // Chunks start at even offsets: a body of 5 bytes at 20 is followed by a pad byte, and the
        // next chunk begins at 26.
        pos = body + len + (len & 1);
    }
    if (!fmt || !pcm) {
        error = who + "WAV file without a format or data chunk";
        return 0;
    }
    const unsigned format = le16(fmt), channels = le16(fmt + 2), bits = le16(fmt + 14);
    const std::uint32_t rate = le32(fmt + 4);
    // The extensible format names its sample format in a sub-format at bytes 24 and 25.
    const bool integer =
        format == 1 || (format == 0xFFFE && fmt_bytes >= 26 && le16(fmt + 24) == 1);
    // Zero channels or a zero rate would make a later divisor zero, and the bit range keeps
    // sample_value to the 1 to 4 bytes it handles.
    if (!integer || channels == 0 || rate == 0 || bits % 8 != 0 || bits < 8 || bits > 32) {
        error = who + "unsupported WAV encoding (integer PCM of 8 to 32 bits is supported)";
        return 0;
    }
    const unsigned bytes = bits / 8, frame = bytes * channels;
    // A frame holds one sample of each channel, 4 bytes for 16-bit stereo. An incomplete last
    // frame is dropped.
    const std::size_t count = pcm_bytes / frame;
    auto mono = [&](std::size_t i) {
        double s = 0;
        for (unsigned ch = 0; ch < channels; ++ch)
            s += sample_value(pcm + i * frame + ch * bytes, bytes);
        return s / channels;
    };
    const double step = static_cast<double>(rate) / wav_rate; // source samples per output sample
    // The limit is applied while the count is still a double, before the conversion. With no
    // source frames this is 0 and mono is never called.
    const std::size_t out_count =
        static_cast<std::size_t>(std::min(std::floor(count / step), static_cast<double>(most)));
    samples.resize(out_count);
    for (std::size_t n = 0; n < out_count; ++n) {
        double v;
        if (step <= 1.0) {
            // With a step of 0.5, output 3 lies at 1.5, halfway between source samples 1 and 2.
            // The last source sample stands in for its missing successor.
            const double at = n * step;
            const std::size_t i = static_cast<std::size_t>(at);
            const double t = at - i;
            v = mono(i) * (1 - t) + mono(i + 1 < count ? i + 1 : i) * t;
        } else {
            // Each span ends where the next begins, so no source sample is counted twice. With a
            // step of 2.5, output 0 averages samples 0 and 1, output 1 samples 2 to 4.
            const std::size_t from = static_cast<std::size_t>(n * step);
            const std::size_t to = std::min(count, static_cast<std::size_t>((n + 1) * step));
            double s = 0;
            for (std::size_t i = from; i < to; ++i)
                s += mono(i);
            v = to > from ? s / (to - from) : mono(from);
        }
        samples[n] = to_u8(v);
    }
    return 1;
}

int wav_load(const char* path, std::size_t most, std::vector<std::uint8_t>& samples,
             std::string& error) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        error = std::string(path) + ": " + std::strerror(errno);
        return 0;
    }
    std::vector<std::uint8_t> data;
    std::uint8_t chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        data.insert(data.end(), chunk, chunk + n);
    // fread gives 0 both at the end and on an error; ferror tells them apart and has to be asked
    // before the file is closed.
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) {
        error = std::string(path) + ": read error";
        return 0;
    }
    return wav_parse(data.data(), data.size(), path, most, samples, error);
}

void wav_header(std::uint64_t samples, std::uint8_t out[wav_header_bytes]) {
    // The RIFF size counts the 36 header bytes after its own field plus the samples, one byte
    // each: 1000 samples give 1036 and a data size of 1000. When that sum would not fit in 32
    // bits, both sizes are written as 0xFFFFFFFF.
    const bool known = samples <= 0xFFFFFFFFu - 36;
    std::copy_n("RIFF", 4, out);
    put32(out + 4, known ? static_cast<std::uint32_t>(36 + samples) : 0xFFFFFFFFu);
    std::copy_n("WAVEfmt ", 8, out + 8);
    put32(out + 16, 16);
    put16(out + 20, 1);        // integer PCM
    put16(out + 22, 1);        // mono
    put32(out + 24, wav_rate); // samples per second
    put32(out + 28, wav_rate); // bytes per second
    put16(out + 32, 1);        // bytes per sample
    put16(out + 34, 8);        // bits per sample
    std::copy_n("data", 4, out + 36);
    put32(out + 40, known ? static_cast<std::uint32_t>(samples) : 0xFFFFFFFFu);
}
