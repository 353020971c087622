// Fixtures for the tests of the toolkit's files: a temporary folder, small text files, and a WAV
// file's bytes made here.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

// A fresh temporary folder, removed with its files at the end of the test.
struct temp_dir {
    std::string path;
    temp_dir() {
        // mkdtemp replaces the X's in this array with a unique ending and creates the folder, so
        // the name has to be writable memory and not a string literal.
        char name[] = "/tmp/sorvel-toolkit-test-XXXXXX";
        path = mkdtemp(name);
    }
    ~temp_dir() {
        if (DIR* d = opendir(path.c_str())) {
            // rmdir takes only an empty folder, so the entries go first. One that unlink refuses,
            // such as an empty subfolder, is tried with rmdir. Names starting with a dot are
            // passed over, which keeps "." and ".." out.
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
        // readdir promises no order. The sort is by bytes, so "f10.png" comes before "f9.png".
        std::sort(out.begin(), out.end());
        return out;
    }
};

inline void write_text(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

inline std::string read_text(const std::string& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        // An int holds EOF apart from the byte 0xFF, so binary content is read to its end.
        for (int c; (c = std::fgetc(f)) != EOF;)
            text.push_back(static_cast<char>(c));
        std::fclose(f);
    }
    return text;
}

inline std::vector<std::uint8_t> wav_bytes(unsigned format, unsigned channels, unsigned rate,
                                           unsigned bits, const std::vector<std::uint8_t>& pcm) {
    std::vector<std::uint8_t> w(44 + pcm.size());
    // Writes the low n bytes of v at the offset, lowest byte first as WAV requires, whatever the
    // machine's own byte order.
    auto put = [&](std::size_t at, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            w[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    std::memcpy(w.data(), "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 plus the samples, so 1036 for
    // 1000 bytes of sound.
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
