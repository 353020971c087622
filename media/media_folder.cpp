// The folder source: the PNG pictures of a folder in natural name order, one a frame, with the
// sound of a WAV file cut into frames (silence after its end).
#include "encoder/picture.h"
#include "encoder/sound.h"
#include "format/constants.h"
#include "media/media_source.h"
#include "media/png_io.h"
#include "media/wav_io.h"
#include "os/files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

// Turns a folder of PNG files and an optional WAV file into a run of frames. Opening lists,
// filters and sorts the names, narrows them to the range from next_picture up to end_picture, and
// reads past the sound before it. Each read then takes one picture and one frame of sound. The
// sound has no index of its own: it stays in step only because the WAV is read forward by one
// frame's samples for every picture.
struct {
    std::vector<std::string> pictures; // file paths in order
    std::size_t next_picture, end_picture;
    bool wav_on;    // a WAV file is open
    bool wav_ended; // and has no more samples
} folder;

// Digits compare as numbers, so that "frame9.png" comes before "frame10.png".
bool natural_less(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) &&
            std::isdigit(static_cast<unsigned char>(b[j]))) {
            std::size_t i2 = i, j2 = j;
            while (i2 < a.size() && std::isdigit(static_cast<unsigned char>(a[i2])))
                ++i2;
            while (j2 < b.size() && std::isdigit(static_cast<unsigned char>(b[j2])))
                ++j2;
            const std::string na = a.substr(i, i2 - i), nb = b.substr(j, j2 - j);
            // Without leading zeros the longer run is the larger number, so digits of any length
            // compare without overflow: "9" has 1 digit, "10" has 2, so 9 comes first. "007" and
            // "7" count as equal and the walk goes on behind them.
            const std::size_t za = na.find_first_not_of('0'), zb = nb.find_first_not_of('0');
            const std::string ta = za == std::string::npos ? "" : na.substr(za);
            const std::string tb = zb == std::string::npos ? "" : nb.substr(zb);
            if (ta.size() != tb.size()) return ta.size() < tb.size();
            if (ta != tb) return ta < tb;
            i = i2, j = j2;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i, ++j;
        }
    }
    // At least one name is used up here, so a name that is the beginning of the other sorts first.
    return a.size() - i < b.size() - j;
}

bool ends_with_png(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& ch : tail)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return tail == ".png";
}

// The next samples of the WAV file, silence after its end.
int folder_sound(float* sound, std::size_t n, std::string& error) {
    std::size_t got = 0;
    if (folder.wav_on && !folder.wav_ended) {
        const long read = wav_read(sound, n, error);
        if (read < 0) return 0;
        got = static_cast<std::size_t>(read);
        folder.wav_ended = got < n;
    }
    std::fill(sound + got, sound + n, 0.0f);
    return 1;
}

} // namespace

int media_open_pictures(const char* path, const char* wav, const media_options& options,
                        std::string& error) {
    // Leaves no source selected, so that after a failed open media_read reports the end.
    media_close();
    std::vector<std::string> names;
    if (!files_list(path, names)) {
        error = std::string(path) + ": " + std::strerror(errno);
        return 0;
    }
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& n) { return !ends_with_png(n); }),
                names.end());
    if (names.empty()) {
        error = std::string(path) + ": no PNG pictures in this folder";
        return 0;
    }
    std::sort(names.begin(), names.end(), natural_less);
    folder.pictures.clear();
    for (const std::string& n : names)
        folder.pictures.push_back(std::string(path) + "/" + n);
    const std::size_t count = folder.pictures.size();
    // At 12.5 frames per second a start of 0.5 s gives 6.25, so picture 6 is first. A start past
    // the last picture leaves an empty range.
    folder.next_picture =
        std::min<std::size_t>(count, std::lround(options.start * stream_frames_per_second));
    folder.end_picture = count;
    if (options.duration >= 0)
        folder.end_picture = std::min<std::size_t>(
            count, folder.next_picture +
                       static_cast<std::size_t>(stream_frames_for_seconds(options.duration)));
    folder.wav_ended = false;
    if (wav && !wav_open(wav, error)) return 0;
    folder.wav_on = wav != nullptr;
    // The sound of the pictures left out at the start is passed over.
    float skipped[stream_audio_bytes];
    // Pictures are skipped by index, but the sound must be read to move on: 6 pictures use up 6 x
    // 640 samples.
    for (std::size_t i = 0; i < folder.next_picture; ++i)
        if (!folder_sound(skipped, stream_audio_bytes, error)) return 0;
    media_begin(media_source::folder, options.gain,
                static_cast<long>(folder.end_picture - folder.next_picture));
    return 1;
}

int media_open_pictures(const char* path, const char* wav, std::string& error) {
    return media_open_pictures(path, wav, media_options(), error);
}

// Holds the whole folder, pictures outside the chosen range included, until the next open replaces
// the list.
const std::vector<std::string>& media_picture_files() {
    return folder.pictures;
}

int media_folder_read(std::uint8_t* rgb, std::uint8_t* audio, std::string& error) {
    if (folder.next_picture >= folder.end_picture) return 0;
    // The index moves on before the load, so a picture that fails isn't tried again.
    const std::string& path = folder.pictures[folder.next_picture++];
    if (!png_load_rgb(path.c_str(), picture_width, picture_height, rgb, error)) return -1;
    float sound[stream_audio_bytes];
    if (!folder_sound(sound, stream_audio_bytes, error)) return -1;
    media_sound_out(sound, audio);
    return 1;
}

// Uses up the sound without moving next_picture, so the folder must be opened again before frames
// are read.
int media_folder_sound_peak(float& peak, std::string& error) {
    float sound[stream_audio_bytes];
    for (std::size_t i = folder.next_picture; i < folder.end_picture; ++i) {
        if (!folder_sound(sound, stream_audio_bytes, error)) return 0;
        peak = sound_peak(sound, stream_audio_bytes, peak);
    }
    return 1;
}

// Also called when no folder is open; wav_on keeps wav_close to an open file.
void media_folder_close() {
    if (folder.wav_on) wav_close();
    folder.wav_on = false;
}
