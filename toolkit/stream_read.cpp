// Frame reading that repeats short reads until a whole frame or the end of the file, so that
// only the file's end makes a short frame.
#include "stream_read.h"

std::size_t stream_read_frame(std::FILE* file, stream_frame& buffer) {
    std::size_t got = 0;
    while (got < buffer.size()) {
        const std::size_t n = std::fread(buffer.data() + got, 1, buffer.size() - got, file);
        if (n == 0) break;
        got += n;
    }
    return got;
}
