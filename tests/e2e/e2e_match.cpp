// sorvel-e2e-match: finds where a recording starts to play a stream's sound and how far it then
// follows it, the stream's samples looping without a gap.
//   sorvel-e2e-match RECORDING EXPECTED
// EXPECTED is one pass through the stream (sorvel-e2e-samples). Prints "start S matched M": the
// first byte offset S where the first 640 expected samples occur, and how many bytes from S on
// equal the expected samples repeated. Exit 0 when the start was found, 1 when not.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::vector<unsigned char> read_all(const char* path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: sorvel-e2e-match RECORDING EXPECTED\n", stderr);
        return 2;
    }
    const std::vector<unsigned char> rec = read_all(argv[1]);
    const std::vector<unsigned char> want = read_all(argv[2]);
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
    std::size_t n = 0;
    while (start + n < rec.size() && rec[start + n] == want[n % want.size()])
        ++n;
    std::printf("start %zu matched %zu\n", start, n);
    return 0;
}
