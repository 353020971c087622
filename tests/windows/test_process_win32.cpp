// The process seam on Windows with a real child: sorvel-ffmpeg-standin copied as ffmpeg.exe and
// ffprobe.exe into a folder whose name holds spaces, quotes and Cyrillic, found on PATH, given
// arguments that need quoting, and read through the code that reads ffmpeg (both channels, the
// sound through its named pipe); missing from PATH, even when it is in the current folder; ended
// by process_stop while it hangs.
#include "encoder/picture.h"
#include "encoder/sound.h"
#include "format/constants.h"
#include "media/media_in.h"
#include "os/files_win32.h"
#include "os/process.h"
#include "tests/windows/ffmpeg_standin.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

std::wstring own_folder() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path, n);
    return p.substr(0, p.find_last_of(L"\\/") + 1);
}

// A folder holding the stand-in as ffmpeg.exe and ffprobe.exe, and an input file; removed after.
struct standin_folder {
    std::wstring folder, empty, input;
    std::wstring path_before;
    standin_folder() {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        const std::wstring base =
            std::wstring(temp) + L"sorvel-process-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(base.c_str(), nullptr);
        folder = base + L"\\ff 'mpeg' \x0444\x0444\x043C\x043F\x0435\x0433";
        empty = base + L"\\empty";
        CreateDirectoryW(folder.c_str(), nullptr);
        CreateDirectoryW(empty.c_str(), nullptr);
        const std::wstring standin = own_folder() + L"sorvel-ffmpeg-standin.exe";
        CopyFileW(standin.c_str(), (folder + L"\\ffmpeg.exe").c_str(), FALSE);
        CopyFileW(standin.c_str(), (folder + L"\\ffprobe.exe").c_str(), FALSE);
        input = folder + L"\\clip 'one' \x043A\x043B\x0438\x043F.mkv";
        HANDLE f = CreateFileW(input.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD put;
        WriteFile(f, "video", 5, &put, nullptr);
        CloseHandle(f);
        wchar_t before[32768];
        const DWORD n = GetEnvironmentVariableW(L"PATH", before, 32768);
        path_before.assign(before, n);
    }
    ~standin_folder() {
        SetEnvironmentVariableW(L"PATH", path_before.c_str());
        SetEnvironmentVariableW(L"SORVEL_STANDIN_HANG", nullptr);
        SetCurrentDirectoryW(own_folder().c_str());
        for (const wchar_t* name : {L"\\ffmpeg.exe", L"\\ffprobe.exe"})
            DeleteFileW((folder + name).c_str());
        DeleteFileW(input.c_str());
        RemoveDirectoryW(folder.c_str());
        RemoveDirectoryW(empty.c_str());
        RemoveDirectoryW(folder.substr(0, folder.find_last_of(L'\\')).c_str());
    }
    // PATH with a relative folder and a missing one before 'where'.
    void path_to(const std::wstring& where) {
        SetEnvironmentVariableW(L"PATH", (L"relative\\bin;C:\\missing;" + where).c_str());
    }
    std::string input_arg() const { return "file:" + files_utf8(input); }
};

TEST(ProcessWin32, ArgumentsArriveWholeWhateverTheyHold) {
    standin_folder s;
    s.path_to(s.folder);
    const std::vector<std::string> tricky = {
        "",
        "plain",
        "two words",
        "tab\there",
        "quote\"inside",
        "\"",
        "\"\"",
        "ends with a backslash\\",
        "two at the end\\\\",
        "back\\slash",
        "backslashes\\\\\" then a quote",
        "C:\\a folder\\",
        "'single quotes'",
        "scale=w='if(gt(dar,152/88),152,max(1,round(88*dar)))':h=88",
        "%PATH% ^& | < > ( )",
        u8"ünïcödé клип ☃",
    };
    std::vector<std::string> args = {"ffprobe", "-i", s.input_arg()};
    args.insert(args.end(), tricky.begin(), tricky.end());
    std::string output, error;
    ASSERT_EQ(process_run(args, output, error), 0) << error;
    std::string want;
    for (std::size_t i = 1; i < args.size(); ++i)
        want += "arg=" + args[i] + "\n";
    EXPECT_EQ(output.substr(0, want.size()), want);
}

TEST(ProcessWin32, ProbeAndBothChannelsThroughTheFfmpegSource) {
    standin_folder s;
    s.path_to(s.folder);
    std::string error;
    media_probe_result probe;
    ASSERT_TRUE(media_probe(files_utf8(s.input).c_str(), probe, error)) << error;
    EXPECT_TRUE(probe.video);
    EXPECT_EQ(probe.audio_tracks, 1);
    EXPECT_DOUBLE_EQ(probe.seconds, 2.4);

    ASSERT_TRUE(media_open_ffmpeg({"-i", s.input_arg()}, true, error)) << error;
    std::vector<std::uint8_t> rgb(picture_rgb_bytes), want_rgb(picture_rgb_bytes);
    std::uint8_t audio[stream_audio_bytes], want_audio[stream_audio_bytes];
    int frames = 0;
    int got;
    while ((got = media_read(rgb.data(), audio, error)) == 1) {
        for (std::size_t i = 0; i < want_rgb.size(); ++i)
            want_rgb[i] = standin_picture(frames, i);
        float samples[stream_audio_bytes];
        for (std::size_t k = 0; k < stream_audio_bytes; ++k)
            samples[k] = standin_sample(frames * stream_audio_bytes + k);
        sound_to_u8(samples, want_audio, stream_audio_bytes, 1.0f);
        ASSERT_EQ(rgb, want_rgb) << "picture " << frames;
        ASSERT_EQ(std::vector<std::uint8_t>(audio, audio + stream_audio_bytes),
                  std::vector<std::uint8_t>(want_audio, want_audio + stream_audio_bytes))
            << "sound " << frames;
        ++frames;
    }
    EXPECT_EQ(got, 0) << error;
    EXPECT_EQ(frames, 30);
    media_close();
}

TEST(ProcessWin32, MissingFromPathEvenInTheCurrentFolder) {
    standin_folder s;
    s.path_to(s.empty);
    ASSERT_TRUE(SetCurrentDirectoryW(s.folder.c_str()));
    std::string error;
    media_probe_result probe;
    EXPECT_FALSE(media_probe(files_utf8(s.input).c_str(), probe, error));
    EXPECT_EQ(error.rfind("ffmpeg is not installed (ffprobe.exe is neither beside "
                          "sorvel-toolkit-win32-tests.exe nor in a folder on PATH)",
                          0),
              0u)
        << error;
    EXPECT_EQ(process_start({"ffmpeg", "-version"}, false, error), -1);
}

TEST(ProcessWin32, StopEndsAChildThatHangs) {
    standin_folder s;
    s.path_to(s.folder);
    SetEnvironmentVariableW(L"SORVEL_STANDIN_HANG", L"1");
    std::string error;
    ASSERT_EQ(process_start({"ffmpeg", "-i", s.input_arg(), "-f", "f32le", process_sound_name()},
                            true, error),
              1)
        << error;
    // Every byte of both channels (the last of the sound may come after the last picture), then
    // the child hangs with its standard output open; its sound channel ends after its last byte.
    std::size_t bytes[2] = {0, 0};
    static std::uint8_t chunk[65536];
    const std::size_t want[2] = {30 * standin_picture_bytes,
                                 30 * standin_frame_samples * sizeof(float)};
    while (bytes[process_out] < want[process_out] || bytes[process_sound] < want[process_sound]) {
        int channel;
        std::size_t got;
        ASSERT_EQ(process_read(channel, chunk, sizeof chunk, got, error), 1) << error;
        if (got == 0) {
            ASSERT_EQ(bytes[channel], want[channel]) << "channel " << channel << " ended";
        }
        bytes[channel] += got;
    }
    EXPECT_EQ(bytes[process_out], want[process_out]);
    EXPECT_EQ(bytes[process_sound], want[process_sound]);
    process_stop();
    // Stopped, it has gone: a new child starts and ends as usual.
    SetEnvironmentVariableW(L"SORVEL_STANDIN_HANG", nullptr);
    std::string output;
    EXPECT_EQ(process_run({"ffprobe", "-i", s.input_arg()}, output, error), 0) << error;
}

} // namespace
