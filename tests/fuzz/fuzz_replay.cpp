// Runs a fuzz target without a fuzzing engine: every file named, and every file in each folder
// named, is given to the target once, in name order. Status 1 when a name cannot be read or no
// file was found, so that a missing corpus is no pass.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

int read_file(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    bytes.clear();
    std::uint8_t chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        struct stat st;
        if (stat(argv[i], &st) != 0) {
            std::fprintf(stderr, "%s: cannot be read\n", argv[i]);
            return 1;
        }
        if (!S_ISDIR(st.st_mode)) {
            files.emplace_back(argv[i]);
            continue;
        }
        std::vector<std::string> names;
        DIR* dir = opendir(argv[i]);
        while (const dirent* e = dir ? readdir(dir) : nullptr)
            if (e->d_name[0] != '.') names.emplace_back(e->d_name);
        if (dir) closedir(dir);
        std::sort(names.begin(), names.end());
        for (const std::string& n : names)
            files.push_back(std::string(argv[i]) + "/" + n);
    }
    for (const std::string& path : files) {
        std::vector<std::uint8_t> read;
        if (!read_file(path, read)) {
            std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
            return 1;
        }
        // A copy holds exactly the file's bytes, so that a read past them is caught.
        const std::vector<std::uint8_t> bytes(read.begin(), read.end());
        std::printf("%s (%zu bytes)\n", path.c_str(), bytes.size());
        std::fflush(stdout);
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("%zu files replayed\n", files.size());
    return files.empty() ? 1 : 0;
}
