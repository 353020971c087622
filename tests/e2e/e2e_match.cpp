// sorvel-e2e-match: finds where a recording starts to play a stream's sound and how far it then
// follows it, the stream's samples looping in order.
//   sorvel-e2e-match [--gaps] RECORDING EXPECTED
// EXPECTED is one pass of the player's loop (sorvel-e2e-samples). Prints "start S matched M": the
// first byte offset S where the first 640 expected samples occur, and how many recorded bytes
// from S on follow the expected samples repeated. With --gaps a run of silence (128) that the
// sound server inserted because its feeder came late is stepped over and printed as
// "gap OFFSET LENGTH"; every sample of the stream must still be there, in order and exact.
// Exit 0 when the start was found, 1 when not.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr unsigned char silence = 128;
constexpr std::size_t resume_check = 64;  // samples that must follow a gap to call it one
constexpr std::size_t longest_gap = 8000; // one second

std::vector<unsigned char> read_all(const char* path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

struct matcher {
    const std::vector<unsigned char>& rec;
    const std::vector<unsigned char>& want;
    unsigned char expected(std::size_t n) const { return want[n % want.size()]; }
    // Whether rec from p on follows the expected samples from n on for resume_check samples.
    bool follows(std::size_t p, std::size_t n) const {
        if (p + resume_check > rec.size()) return false;
        for (std::size_t i = 0; i < resume_check; ++i)
            if (rec[p + i] != expected(n + i)) return false;
        return true;
    }
    // Length of the inserted silence at p before the expected sample n resumes, or 0.
    std::size_t gap(std::size_t p, std::size_t n) const {
        for (std::size_t g = 1; g <= longest_gap && p + g < rec.size(); ++g) {
            if (rec[p + g - 1] != silence) return 0;
            if (follows(p + g, n)) return g;
        }
        return 0;
    }
};

} // namespace

int main(int argc, char** argv) {
    const bool gaps = argc == 4 && std::strcmp(argv[1], "--gaps") == 0;
    if (argc != 3 && !gaps) {
        std::fputs("usage: sorvel-e2e-match [--gaps] RECORDING EXPECTED\n", stderr);
        return 2;
    }
    const std::vector<unsigned char> rec = read_all(argv[argc - 2]);
    const std::vector<unsigned char> want = read_all(argv[argc - 1]);
    const std::size_t head = std::min<std::size_t>(640, want.size());
    if (head == 0) {
        std::fputs("no expected samples\n", stderr);
        return 2;
    }
    const auto found = std::search(rec.begin(), rec.end(), want.begin(), want.begin() + head);
    if (found == rec.end()) {
        std::printf("start none matched 0\n");
        return 1;
    }
    const matcher m{rec, want};
    const std::size_t start = static_cast<std::size_t>(found - rec.begin());
    std::size_t p = start, n = 0;
    while (p < rec.size()) {
        if (rec[p] == m.expected(n)) {
            ++p;
            ++n;
            continue;
        }
        const std::size_t g = gaps ? m.gap(p, n) : 0;
        if (g == 0) break;
        std::printf("gap %zu %zu\n", p, g);
        p += g;
    }
    std::printf("start %zu matched %zu\n", start, p - start);
    return 0;
}
