// The toolkit's files: WAV reading and writing, whole-or-nothing outputs, PNG, and the folder
// source (order, size check, sound per frame).
#include "toolkit/media_in.h"
#include "toolkit/out_file.h"
#include "toolkit/picture.h"
#include "toolkit/png_io.h"
#include "toolkit/wav_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A fresh temporary folder, removed with its files at the end of the test.
struct temp_dir {
    std::string path;
    temp_dir() {
        char name[] = "/tmp/sorvel-toolkit-test-XXXXXX";
        path = mkdtemp(name);
    }
    ~temp_dir() {
        if (DIR* d = opendir(path.c_str())) {
            while (const dirent* e = readdir(d))
                if (e->d_name[0] != '.' && unlink((path + "/" + e->d_name).c_str()) != 0)
                    rmdir((path + "/" + e->d_name).c_str());
            closedir(d);
        }
        rmdir(path.c_str());
    }
    std::string file(const char* name) const { return path + "/" + name; }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        DIR* d = opendir(path.c_str());
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.') out.push_back(e->d_name);
        closedir(d);
        std::sort(out.begin(), out.end());
        return out;
    }
};

void write_text(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

std::string read_text(const std::string& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        for (int c; (c = std::fgetc(f)) != EOF;)
            text.push_back(static_cast<char>(c));
        std::fclose(f);
    }
    return text;
}

std::vector<std::uint8_t> wav_bytes(unsigned format, unsigned channels, unsigned rate,
                                    unsigned bits, const std::vector<std::uint8_t>& pcm) {
    std::vector<std::uint8_t> w(44 + pcm.size());
    auto put = [&](std::size_t at, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            w[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    std::memcpy(w.data(), "RIFF", 4);
    put(4, static_cast<std::uint32_t>(36 + pcm.size()), 4);
    std::memcpy(w.data() + 8, "WAVEfmt ", 8);
    put(16, 16, 4);
    put(20, format, 2);
    put(22, channels, 2);
    put(24, rate, 4);
    put(28, rate * channels * bits / 8, 4);
    put(32, channels * bits / 8, 2);
    put(34, bits, 2);
    std::memcpy(w.data() + 36, "data", 4);
    put(40, static_cast<std::uint32_t>(pcm.size()), 4);
    std::copy(pcm.begin(), pcm.end(), w.begin() + 44);
    return w;
}

// The same file in the extensible format: a 40-byte format chunk whose sub-format begins with
// 'sub' (1: integer PCM, 3: float).
std::vector<std::uint8_t> wav_extensible(unsigned sub, unsigned bits,
                                         const std::vector<std::uint8_t>& pcm) {
    std::vector<std::uint8_t> w = wav_bytes(0xFFFE, 1, 8000, bits, pcm);
    std::vector<std::uint8_t> extra(24, 0);
    extra[0] = 22;                              // extra size
    extra[2] = static_cast<std::uint8_t>(bits); // valid bits
    extra[4] = 4;                               // channel mask: front centre
    extra[8] = static_cast<std::uint8_t>(sub);  // sub-format
    w.insert(w.begin() + 36, extra.begin(), extra.end());
    w[16] = 40;
    w[4] = static_cast<std::uint8_t>(w.size() - 8);
    return w;
}

TEST(Wav, HeaderWrittenIsReadBackSampleForSample) {
    std::vector<std::uint8_t> samples(1000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::uint8_t>(i * 7);
    std::vector<std::uint8_t> file(wav_header_bytes);
    wav_header(static_cast<std::uint32_t>(samples.size()), file.data());
    file.insert(file.end(), samples.begin(), samples.end());
    std::vector<std::uint8_t> got;
    std::string error;
    ASSERT_TRUE(wav_parse(file.data(), file.size(), "t.wav", SIZE_MAX, got, error)) << error;
    EXPECT_EQ(got, samples);
}

TEST(Wav, StereoSixteenBitAtTwiceTheRateIsMixedAndHalved) {
    // Left +0.5, right -0.25 of full scale at 16000 Hz: mono +0.125, that is 128 + 16 = 144,
    // away from the ends, where the anti-alias filter meets the step from and to silence.
    std::vector<std::uint8_t> pcm;
    for (int i = 0; i < 160; ++i)
        for (std::int16_t v : {std::int16_t(16384), std::int16_t(-8192)}) {
            pcm.push_back(static_cast<std::uint8_t>(v & 0xFF));
            pcm.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        }
    const auto file = wav_bytes(1, 2, 16000, 16, pcm);
    std::vector<std::uint8_t> got;
    std::string error;
    ASSERT_TRUE(wav_parse(file.data(), file.size(), "t.wav", SIZE_MAX, got, error)) << error;
    ASSERT_EQ(got.size(), 80u);
    EXPECT_EQ(std::vector<std::uint8_t>(got.begin() + 10, got.end() - 10),
              std::vector<std::uint8_t>(60, 144));
}

TEST(Wav, ExtensibleIntegerPcmIsRead) {
    const std::vector<std::uint8_t> pcm = {10, 20, 30, 40};
    const auto file = wav_extensible(1, 8, pcm);
    std::vector<std::uint8_t> got;
    std::string error;
    ASSERT_TRUE(wav_parse(file.data(), file.size(), "t.wav", SIZE_MAX, got, error)) << error;
    EXPECT_EQ(got, pcm);
}

// A chunk that claims more than the file holds gives what the file holds; the sound stops at the
// samples asked for, however low the source rate.
TEST(Wav, ReadsStayInsideTheFileAndStopAtTheSamplesAsked) {
    auto cut = wav_bytes(1, 1, 8000, 8, std::vector<std::uint8_t>(20, 99));
    cut[40] = 0xE8, cut[41] = 0x03; // the data chunk claims 1000 bytes
    const auto one_hertz = wav_bytes(1, 1, 1, 8, {200, 60});
    struct read_case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::size_t most, want;
    };
    const read_case cases[] = {
        {"data chunk cut off", cut, SIZE_MAX, 20},
        {"1 Hz, two seconds", one_hertz, SIZE_MAX, 16000},
        {"1 Hz, cut at 640", one_hertz, 640, 640},
        {"8000 Hz, cut at 5", cut, 5, 5},
    };
    for (const read_case& c : cases) {
        std::vector<std::uint8_t> got;
        std::string error;
        ASSERT_TRUE(wav_parse(c.bytes.data(), c.bytes.size(), "t.wav", c.most, got, error))
            << c.name << ": " << error;
        EXPECT_EQ(got.size(), c.want) << c.name;
    }
}

TEST(Wav, HeaderSizesAreUnknownWhereTheyCannotBeCounted) {
    struct header_case {
        std::uint64_t samples;
        std::uint32_t riff, data;
    };
    const header_case cases[] = {
        {1000, 1036, 1000},
        {0xFFFFFFFFu - 36, 0xFFFFFFFFu, 0xFFFFFFFFu - 36},
        {0xFFFFFFFFu - 35, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {wav_samples_unknown, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const header_case& c : cases) {
        std::uint8_t h[wav_header_bytes];
        wav_header(c.samples, h);
        std::uint32_t riff, data;
        std::memcpy(&riff, h + 4, 4); // little-endian host
        std::memcpy(&data, h + 40, 4);
        EXPECT_EQ(riff, c.riff) << c.samples;
        EXPECT_EQ(data, c.data) << c.samples;
    }
}

TEST(Wav, UnsupportedFilesAreRefusedWithAReason) {
    struct bad_case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    };
    std::vector<std::uint8_t> no_data = wav_bytes(1, 1, 8000, 8, {});
    std::memcpy(no_data.data() + 36, "junk", 4);
    std::vector<std::uint8_t> fmt_cut = wav_bytes(1, 1, 8000, 8, {});
    fmt_cut.resize(30); // the file ends inside the format chunk
    const bad_case cases[] = {
        {"not RIFF", std::vector<std::uint8_t>(64, 'x'), "not a WAV file"},
        {"too short", {'R', 'I', 'F', 'F'}, "not a WAV file"},
        {"no data chunk", no_data, "without a format or data chunk"},
        {"float samples", wav_bytes(3, 1, 8000, 32, std::vector<std::uint8_t>(8)), "unsupported"},
        {"12-bit samples", wav_bytes(1, 1, 8000, 12, std::vector<std::uint8_t>(8)), "unsupported"},
        {"no channels", wav_bytes(1, 0, 8000, 8, std::vector<std::uint8_t>(8)), "unsupported"},
        {"format chunk cut off", fmt_cut, "without a format or data chunk"},
        // The extensible format with only the 16 common bytes, and the file ending after them.
        {"extensible without its sub-format", wav_bytes(0xFFFE, 1, 8000, 16, {}), "unsupported"},
        {"extensible float", wav_extensible(3, 32, std::vector<std::uint8_t>(8)), "unsupported"},
    };
    for (const bad_case& c : cases) {
        std::vector<std::uint8_t> got;
        std::string error;
        EXPECT_FALSE(wav_parse(c.bytes.data(), c.bytes.size(), "t.wav", SIZE_MAX, got, error))
            << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
}

// One output through a run: a new name or an older file, closed (put in place) or not, and the
// run kept or undone.
TEST(OutFile, ARunKeptOrUndone) {
    struct run_case {
        const char* name;
        bool older, close, keep;
        const char* want; // the file's content afterwards, nullptr: no file
    };
    const run_case cases[] = {
        {"new, closed, kept", false, true, true, "new"},
        {"new, closed, undone", false, true, false, nullptr},
        {"new, open, undone", false, false, false, nullptr},
        {"older, closed, kept", true, true, true, "new"},
        {"older, closed, undone", true, true, false, "old"},
        {"older, open, undone", true, false, false, "old"},
    };
    for (const run_case& c : cases) {
        temp_dir dir;
        const std::string a = dir.file("a");
        if (c.older) write_text(a, "old");
        std::string error;
        out_file out;
        ASSERT_TRUE(out_open(out, a.c_str(), error)) << c.name << ": " << error;
        ASSERT_TRUE(out_write(out, "new", 3, error)) << c.name;
        EXPECT_EQ(read_text(a), c.older ? "old" : "") << c.name << ": seen before the close";
        if (c.close) {
            ASSERT_TRUE(out_close(out, error)) << c.name << ": " << error;
        }
        if (c.keep)
            out_keep();
        else
            out_undo();
        const std::vector<std::string> want_names =
            c.want ? std::vector<std::string>{"a"} : std::vector<std::string>{};
        EXPECT_EQ(dir.names(), want_names) << c.name;
        if (c.want) {
            EXPECT_EQ(read_text(a), c.want) << c.name;
        }
    }
}

// A link is followed to the file it names, existing or not, and stays a link.
TEST(OutFile, LinkWritesTheFileItPointsTo) {
    temp_dir dir;
    write_text(dir.file("target"), "old");
    ASSERT_EQ(symlink("target", dir.file("link").c_str()), 0);
    ASSERT_EQ(symlink("link", dir.file("link-to-link").c_str()), 0);
    ASSERT_EQ(symlink("made", dir.file("dangling").c_str()), 0);
    for (const char* name : {"link", "link-to-link", "dangling"}) {
        std::string error;
        out_file out;
        ASSERT_TRUE(out_open(out, dir.file(name).c_str(), error)) << name << ": " << error;
        ASSERT_TRUE(out_write(out, name, std::strlen(name), error));
        ASSERT_TRUE(out_close(out, error)) << name << ": " << error;
        out_keep();
        struct stat st;
        ASSERT_EQ(lstat(dir.file(name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
        EXPECT_EQ(read_text(dir.file(name)), name);
    }
    EXPECT_EQ(read_text(dir.file("target")), "link-to-link");
    EXPECT_EQ(read_text(dir.file("made")), "dangling");
    EXPECT_EQ(dir.names(),
              (std::vector<std::string>{"dangling", "link", "link-to-link", "made", "target"}));
}

// An input cannot be an output under any of its names; nothing is created or changed.
TEST(OutFile, InputIsRefusedUnderAnyName) {
    temp_dir dir;
    const std::string in = dir.file("in");
    write_text(in, "keep");
    ASSERT_EQ(link(in.c_str(), dir.file("hard").c_str()), 0);
    ASSERT_EQ(symlink("in", dir.file("soft").c_str()), 0);
    out_input(in.c_str());
    for (const char* name : {"in", "hard", "soft"}) {
        std::string error;
        EXPECT_FALSE(out_check(dir.file(name).c_str(), error)) << name;
        EXPECT_EQ(error,
                  "cannot write " + dir.file(name) + ": it is the same file as the input " + in);
        out_file out;
        EXPECT_FALSE(out_open(out, dir.file(name).c_str(), error)) << name;
    }
    std::string error;
    EXPECT_FALSE(out_check(dir.path.c_str(), error));
    EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
    out_undo();
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"hard", "in", "soft"}));
    EXPECT_EQ(read_text(in), "keep");
}

TEST(OutFile, PatchRewritesFromTheFirstByte) {
    temp_dir dir;
    std::string error;
    out_file out;
    ASSERT_TRUE(out_open(out, dir.file("a").c_str(), error)) << error;
    EXPECT_TRUE(out.seekable);
    ASSERT_TRUE(out_write(out, "0123456789", 10, error));
    ASSERT_TRUE(out_patch(out, 2, "ab", 2, error)) << error;
    ASSERT_TRUE(out_write(out, "!", 1, error));
    ASSERT_TRUE(out_close(out, error)) << error;
    out_keep();
    EXPECT_EQ(read_text(dir.file("a")), "01ab456789!");
}

// A run that made a folder and files in it, replaced a file and was writing another, ended by
// SIGTERM: everything is as it was before.
TEST(OutFile, InterruptingSignalUndoesTheRun) {
    temp_dir dir;
    write_text(dir.file("b"), "old");
    const std::string sub = dir.file("sub");
    EXPECT_EXIT(
        {
            out_install_signal_handlers();
            std::string error;
            out_file out;
            mkdir(sub.c_str(), 0777);
            out_made_folder(sub.c_str());
            for (const std::string& name : {sub + "/a", dir.file("b"), dir.file("c")}) {
                if (!out_open(out, name.c_str(), error) || !out_write(out, "new", 3, error))
                    std::exit(3);
                if (name != dir.file("c") && !out_close(out, error)) std::exit(4);
            }
            std::fflush(out.file);
            raise(SIGTERM);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"b"});
    EXPECT_EQ(read_text(dir.file("b")), "old");
}

// nohup's SIGHUP, for one, is still ignored once the handlers are in.
TEST(OutFile, SignalIgnoredAtTheStartStaysIgnored) {
    EXPECT_EXIT(
        {
            signal(SIGHUP, SIG_IGN);
            out_install_signal_handlers();
            raise(SIGHUP);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(OutFile, FullDeviceIsAnErrorThatSaysSo) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    std::string error;
    out_file out;
    ASSERT_TRUE(out_open(out, "/dev/full", error)) << error;
    EXPECT_FALSE(out.seekable);
    std::vector<std::uint8_t> block(stream_frame_bytes);
    int written = 1;
    for (int i = 0; i < 4 && written; ++i)
        written = out_write(out, block.data(), block.size(), error);
    if (written) written = out_close(out, error);
    out_undo();
    EXPECT_FALSE(written);
    EXPECT_NE(error.find("No space left"), std::string::npos) << error;
    EXPECT_EQ(access("/dev/full", W_OK), 0); // a device is never removed
}

TEST(Png, SavedPictureLoadsBackAndJunkIsRefused) {
    temp_dir dir;
    std::vector<std::uint8_t> rgb(7 * 5 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<std::uint8_t>(i * 13);
    const std::string path = dir.file("p.png");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(png_save_rgb(f, rgb.data(), 7, 5));
    std::fclose(f);
    std::vector<std::uint8_t> got(rgb.size());
    std::string error;
    ASSERT_TRUE(png_load_rgb(path.c_str(), 7, 5, got.data(), error)) << error;
    EXPECT_EQ(got, rgb);

    f = std::fopen(path.c_str(), "wb");
    std::fputs("not a picture", f);
    std::fclose(f);
    EXPECT_FALSE(png_load_rgb(path.c_str(), 7, 5, got.data(), error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
}

// The size is read from the header and refused before any pixel is decoded: the huge picture's
// file holds the header of a 30000 x 30000 picture and only a few pixels.
TEST(Png, PictureOfAnotherSizeIsRefusedFromItsHeader) {
    temp_dir dir;
    const std::string small = dir.file("small.png");
    std::vector<std::uint8_t> rgb(7 * 5 * 3, 1);
    std::FILE* f = std::fopen(small.c_str(), "wb");
    ASSERT_TRUE(png_save_rgb(f, rgb.data(), 7, 5));
    std::fclose(f);
    const std::string huge = SORVEL_SOURCE_DIR "/tests/fuzz/png/huge-header-30000x30000.png";
    for (const std::string& path : {small, huge}) {
        std::vector<std::uint8_t> got(picture_rgb_bytes);
        std::string error;
        EXPECT_FALSE(png_load_rgb(path.c_str(), picture_width, picture_height, got.data(), error));
        const char* said = path == small ? ": the picture is 7 x 5, not 152 x 88"
                                         : ": the picture is 30000 x 30000, not 152 x 88";
        EXPECT_EQ(error, path + said);
    }
}

void save_picture(const std::string& path, std::uint8_t value, int width = picture_width,
                  int height = picture_height) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3, value);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    png_save_rgb(f, rgb.data(), width, height);
    std::fclose(f);
}

TEST(FolderSource, NaturalOrderAndSoundCutIntoFramesWithSilenceAfter) {
    temp_dir dir;
    save_picture(dir.file("f10.png"), 30);
    save_picture(dir.file("f9.png"), 20);
    save_picture(dir.file("f1.png"), 10);
    std::vector<std::uint8_t> pcm(1000);
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<std::uint8_t>(i % 200 + 20);
    const auto wav = wav_bytes(1, 1, 8000, 8, pcm);
    std::FILE* f = std::fopen(dir.file("s.wav").c_str(), "wb");
    std::fwrite(wav.data(), 1, wav.size(), f);
    std::fclose(f);
    // The WAV file sits elsewhere in real use; here it shares the folder, which must not matter.
    std::string error;
    ASSERT_TRUE(media_open_pictures(dir.path.c_str(), dir.file("s.wav").c_str(), error)) << error;
    EXPECT_EQ(media_expected_frames(), 3);
    std::vector<std::uint8_t> rgb(picture_rgb_bytes);
    std::uint8_t audio[stream_audio_bytes];
    const std::uint8_t order[] = {10, 20, 30};
    for (int n = 0; n < 3; ++n) {
        ASSERT_EQ(media_read(rgb.data(), audio, error), 1) << error;
        EXPECT_EQ(rgb[0], order[n]);
        for (std::size_t i = 0; i < stream_audio_bytes; ++i) {
            const std::size_t s = 640 * n + i;
            ASSERT_EQ(audio[i], s < pcm.size() ? pcm[s] : 128) << "frame " << n << " sample " << i;
        }
    }
    EXPECT_EQ(media_read(rgb.data(), audio, error), 0);
    media_close();
}

TEST(FolderSource, PictureOfTheWrongSizeIsNamed) {
    temp_dir dir;
    save_picture(dir.file("a1.png"), 10);
    save_picture(dir.file("a2.png"), 10, 160, 88);
    std::string error;
    ASSERT_TRUE(media_open_pictures(dir.path.c_str(), nullptr, error)) << error;
    std::vector<std::uint8_t> rgb(picture_rgb_bytes);
    std::uint8_t audio[stream_audio_bytes];
    EXPECT_EQ(media_read(rgb.data(), audio, error), 1);
    EXPECT_EQ(media_read(rgb.data(), audio, error), -1);
    EXPECT_NE(error.find("a2.png: the picture is 160 x 88, not 152 x 88"), std::string::npos)
        << error;
    media_close();
}

TEST(FolderSource, EmptyFolderIsRefused) {
    temp_dir dir;
    std::string error;
    EXPECT_FALSE(media_open_pictures(dir.path.c_str(), nullptr, error));
    EXPECT_NE(error.find("no PNG pictures"), std::string::npos) << error;
}

} // namespace
