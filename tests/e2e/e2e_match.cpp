// sorvel-e2e-match: finds where a recording starts to play a stream's sound and how far it then
// follows it, the stream's samples looping in order.
//   sorvel-e2e-match RECORDING EXPECTED
//   sorvel-e2e-match --fill RECORDING EXPECTED FROM TO
// EXPECTED is one pass of the player's loop (sorvel-e2e-samples). Prints "start S matched M": the
// first byte offset S where the first 640 expected samples occur, and how many recorded bytes
// from S on follow the expected samples repeated.
// With --fill the sound server may have filled in while the player's feeder came late: Wine
// fills with 128 or with 0. Samples of those two values are then left out on both sides and every
// other sample of the stream must be there, exact and in order. It also prints "played N": how
// many expected samples (fill values included) lie between recording bytes FROM and TO.
// Exit 0 when the start was found, 1 when not.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

bool is_fill(unsigned char b) {
    return b == 128 || b == 0;
}

std::vector<unsigned char> read_all(const char* path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char** argv) {
    const bool fill = argc == 6 && std::strcmp(argv[1], "--fill") == 0;
    if (argc != 3 && !fill) {
        std::fputs("usage: sorvel-e2e-match [--fill] RECORDING EXPECTED [FROM TO]\n", stderr);
        return 2;
    }
    const int files = fill ? 2 : 1;
    const std::vector<unsigned char> rec = read_all(argv[files]);
    const std::vector<unsigned char> want = read_all(argv[files + 1]);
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
    const std::size_t start = static_cast<std::size_t>(found - rec.begin());
    if (!fill) {
        std::size_t p = start;
        while (p < rec.size() && rec[p] == want[(p - start) % want.size()])
            ++p;
        std::printf("start %zu matched %zu\n", start, p - start);
        return 0;
    }

    // The expected samples that are not fill values, with their place in one pass.
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < want.size(); ++i)
        if (!is_fill(want[i])) kept.push_back(i);
    if (kept.empty()) {
        std::fputs("no expected samples besides fill values\n", stderr);
        return 2;
    }
    const std::size_t from = std::strtoul(argv[4], nullptr, 10);
    const std::size_t to = std::strtoul(argv[5], nullptr, 10);
    std::size_t p = start, k = 0;
    std::size_t at_from = 0, at_to = 0; // expected samples played up to those recording bytes
    const auto played = [&] {           // expected samples up to and including the last one matched
        if (k == 0) return std::size_t{0};
        const std::size_t last = k - 1;
        return (last / kept.size()) * want.size() + kept[last % kept.size()] + 1;
    };
    for (; p < rec.size(); ++p) {
        if (p == from) at_from = played();
        if (p == to) at_to = played();
        if (is_fill(rec[p])) continue;
        if (rec[p] != want[kept[k % kept.size()]]) break;
        ++k;
    }
    if (p <= from) at_from = played();
    if (p <= to) at_to = played();
    std::printf("played %zu\n", at_to - at_from);
    std::printf("start %zu matched %zu\n", start, p - start);
    return 0;
}
