// Writes the fuzz targets' seed corpora: small WAV files, PNG pictures and streams made here, each
// for one road through its reader. Usage: sorvel-fuzz-seeds DIR (writes DIR/wav, DIR/png and
// DIR/stream, which must exist). The files are kept in the tree beside the crashes found.
#include "encoder/picture.h"
#include "format/frame_pack.h"
#include "media/png_io.h"
#include "media/wav_io.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <png.h>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

using bytes = std::vector<std::uint8_t>;

std::string root;

void save(const std::string& name, const bytes& data) {
    const std::string path = root + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data.data(), 1, data.size(), f) != data.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

void put(bytes& b, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_text(bytes& b, const char* text) {
    b.insert(b.end(), text, text + std::strlen(text));
}

// A RIFF WAVE file of the given chunks, each one id and body (padded to an even length).
bytes riff(const std::vector<std::pair<const char*, bytes>>& chunks) {
    bytes b;
    put_text(b, "RIFF");
    put(b, 0, 4);
    put_text(b, "WAVE");
    for (const auto& [id, body] : chunks) {
        put_text(b, id);
        put(b, static_cast<std::uint32_t>(body.size()), 4);
        b.insert(b.end(), body.begin(), body.end());
        if (body.size() & 1) b.push_back(0);
    }
    const std::uint32_t rest = static_cast<std::uint32_t>(b.size() - 8);
    for (int i = 0; i < 4; ++i)
        b[4 + i] = static_cast<std::uint8_t>(rest >> (8 * i));
    return b;
}

bytes fmt(unsigned format, unsigned channels, unsigned rate, unsigned bits) {
    bytes b;
    put(b, format, 2);
    put(b, channels, 2);
    put(b, rate, 4);
    put(b, rate * channels * bits / 8, 4);
    put(b, channels * bits / 8, 2);
    put(b, bits, 2);
    return b;
}

// The extensible format: the 16 bytes above, the extra size, valid bits, the channel mask and the
// sub-format, of which the first two bytes name the sample format (1: integer PCM).
bytes fmt_extensible(unsigned channels, unsigned rate, unsigned bits) {
    bytes b = fmt(0xFFFE, channels, rate, bits);
    put(b, 22, 2);
    put(b, bits, 2);
    put(b, channels == 1 ? 4 : 3, 4);
    put(b, 1, 2);
    const std::uint8_t rest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    b.insert(b.end(), rest, rest + sizeof rest);
    return b;
}

// 'frames' frames of a rising and falling wave in 'channels' channels of 'bits' bits.
bytes pcm(int frames, unsigned channels, unsigned bits) {
    bytes b;
    for (int i = 0; i < frames; ++i)
        for (unsigned c = 0; c < channels; ++c) {
            const int v = (i * 37 + static_cast<int>(c) * 91) % 256 - 128;
            if (bits == 8)
                b.push_back(static_cast<std::uint8_t>(v + 128));
            else
                put(b, static_cast<std::uint32_t>(v) << (bits - 8), static_cast<int>(bits / 8));
        }
    return b;
}

void wav_seeds() {
    bytes header(wav_header_bytes);
    wav_header(64, header.data());
    bytes own = header;
    const bytes samples = pcm(64, 1, 8);
    own.insert(own.end(), samples.begin(), samples.end());
    save("wav/own-header.wav", own);
    bytes odd_list = {'a', 'b', 'c'};
    save("wav/s16-stereo-44100-list.wav",
         riff({{"fmt ", fmt(1, 2, 44100, 16)}, {"LIST", odd_list}, {"data", pcm(64, 2, 16)}}));
    save("wav/s24-mono-22050.wav",
         riff({{"fmt ", fmt(1, 1, 22050, 24)}, {"data", pcm(48, 1, 24)}}));
    save("wav/s32-mono-6000.wav", riff({{"fmt ", fmt(1, 1, 6000, 32)}, {"data", pcm(48, 1, 32)}}));
    save("wav/extensible-s16.wav",
         riff({{"fmt ", fmt_extensible(2, 16000, 16)}, {"data", pcm(64, 2, 16)}}));
    // The extensible format with only the 16 common bytes, and the file ending after them.
    save("wav/extensible-short-fmt.wav", riff({{"fmt ", fmt(0xFFFE, 1, 8000, 16)}, {"data", {}}}));
    bytes cut = riff({{"fmt ", fmt(1, 1, 8000, 8)}, {"data", pcm(20, 1, 8)}});
    cut[40] = 0xE8, cut[41] = 0x03; // the data chunk claims 1000 bytes
    save("wav/data-cut-off.wav", cut);
    save("wav/rate-1.wav", riff({{"fmt ", fmt(1, 1, 1, 8)}, {"data", pcm(8, 1, 8)}}));
}

// A 152 x 88 picture with gradients in every channel.
bytes gradient(unsigned channels, unsigned bits) {
    bytes b;
    for (int y = 0; y < picture_height; ++y)
        for (int x = 0; x < picture_width; ++x)
            for (unsigned c = 0; c < channels; ++c) {
                const unsigned v = (x * 5 + y * 3 + c * 60) % 256;
                if (bits == 16) b.push_back(static_cast<std::uint8_t>(v));
                b.push_back(static_cast<std::uint8_t>(bits == 16 ? v : v >> (8 - bits)));
            }
    return b;
}

// A PNG through libpng's full interface: any colour type, depth and interlacing. Rows of fewer
// than 8 bits per pixel are packed here from one value per byte.
void save_png(const char* name, int colour_type, int depth, bool interlace, const bytes& pixels,
              unsigned channels, const bytes& palette = {}, const bytes& alphas = {}) {
    const std::string path = root + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (!f || setjmp(png_jmpbuf(png))) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, picture_width, picture_height, depth, colour_type,
                 interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty())
        png_set_PLTE(png, info, reinterpret_cast<const png_color*>(palette.data()),
                     static_cast<int>(palette.size() / 3));
    if (!alphas.empty())
        png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
    png_write_info(png, info);
    if (depth < 8) png_set_packing(png);
    const std::size_t row = picture_width * channels * (depth == 16 ? 2 : 1);
    std::vector<png_bytep> rows;
    rows.reserve(picture_height);
    for (int y = 0; y < picture_height; ++y)
        rows.push_back(const_cast<png_bytep>(pixels.data() + y * row));
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// A chunk: length, type, data and the CRC of type and data.
void png_chunk(bytes& b, const char* type, const bytes& data) {
    bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    for (int i = 3; i >= 0; --i)
        b.push_back(static_cast<std::uint8_t>(data.size() >> (8 * i)));
    b.insert(b.end(), typed.begin(), typed.end());
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, typed.data(), typed.size()));
    for (int i = 3; i >= 0; --i)
        b.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
}

void png_seeds() {
    const bytes rgb = gradient(3, 8);
    const std::string own = root + "/png/rgb8-own.png";
    std::FILE* f = std::fopen(own.c_str(), "wb");
    if (!f || !png_save_rgb(f, rgb.data(), picture_width, picture_height) || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", own.c_str());
        std::exit(1);
    }
    save_png("png/rgb8-interlaced.png", PNG_COLOR_TYPE_RGB, 8, true, rgb, 3);
    save_png("png/rgba16.png", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, gradient(4, 16), 4);
    save_png("png/gray1.png", PNG_COLOR_TYPE_GRAY, 1, false, gradient(1, 1), 1);
    save_png("png/gray-alpha8.png", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, gradient(2, 8), 2);
    bytes palette;
    for (int i = 0; i < 16; ++i)
        palette.insert(palette.end(),
                       {static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(255 - i * 16),
                        static_cast<std::uint8_t>(i * 7)});
    save_png("png/palette4-trns.png", PNG_COLOR_TYPE_PALETTE, 4, false, gradient(1, 4), 1, palette,
             {0, 128, 255});

    // The header of a 30000 x 30000 picture, a few pixels of data and the end: the reader must
    // refuse it from the header.
    bytes huge = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    bytes ihdr;
    for (std::uint32_t v : {30000u, 30000u})
        for (int i = 3; i >= 0; --i)
            ihdr.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    ihdr.insert(ihdr.end(), {8, PNG_COLOR_TYPE_RGB, 0, 0, 0});
    png_chunk(huge, "IHDR", ihdr);
    const bytes row(1 + 3 * 16, 0);
    bytes packed(compressBound(row.size()));
    uLongf packed_size = packed.size();
    compress(packed.data(), &packed_size, row.data(), row.size());
    packed.resize(packed_size);
    png_chunk(huge, "IDAT", packed);
    png_chunk(huge, "IEND", {});
    save("png/huge-header-30000x30000.png", huge);

    bytes wrong(7 * 5 * 3, 200);
    const std::string small = root + "/png/wrong-size-7x5.png";
    f = std::fopen(small.c_str(), "wb");
    png_save_rgb(f, wrong.data(), 7, 5);
    std::fclose(f);

    std::FILE* in = std::fopen(own.c_str(), "rb");
    bytes head(100);
    head.resize(std::fread(head.data(), 1, head.size(), in));
    std::fclose(in);
    save("png/cut-off.png", head);
}

void stream_seeds() {
    stream_planes planes;
    bytes two;
    for (int n = 0; n < 2; ++n) {
        for (std::size_t i = 0; i < planes.bitmap.size(); ++i)
            planes.bitmap[i] = static_cast<std::uint8_t>(i * 29 + n);
        for (std::size_t i = 0; i < planes.colour.size(); ++i)
            planes.colour[i] = static_cast<std::uint8_t>(i * 13 + n * 5);
        for (std::size_t i = 0; i < planes.audio.size(); ++i)
            planes.audio[i] = static_cast<std::uint8_t>(128 + (i % 64) - 32);
        stream_frame frame;
        frame_pack(planes, frame);
        two.insert(two.end(), frame.begin(), frame.end());
    }
    save("stream/empty", {});
    save("stream/three-bytes", bytes(two.begin(), two.begin() + 3));
    save("stream/one-frame", bytes(two.begin(), two.begin() + stream_frame_bytes));
    save("stream/one-and-a-half-frames",
         bytes(two.begin(), two.begin() + stream_frame_bytes * 3 / 2));
    save("stream/two-frames", two);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: sorvel-fuzz-seeds DIR\n", stderr);
        return 2;
    }
    root = argv[1];
    wav_seeds();
    png_seeds();
    stream_seeds();
    return 0;
}
