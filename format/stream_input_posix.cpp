// Reading input that cannot seek as its data comes, on POSIX: poll with no wait, then one read,
// which returns at once with what is there (or 0 at the end) since poll found it readable.
#include "stream_input.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

bool stream_input_live(std::FILE* file) {
    const int fd = fileno(file);
    return fd >= 0 && lseek(fd, 0, SEEK_CUR) < 0 && errno == ESPIPE;
}

long stream_input_read_now(std::FILE* file, std::uint8_t* to, std::size_t bytes) {
    pollfd input{fileno(file), POLLIN, 0};
    const int ready = poll(&input, 1, 0);
    if (ready < 0) return errno == EINTR ? stream_input_nothing : stream_input_error;
    if (ready == 0) return stream_input_nothing;
    if (input.revents & POLLNVAL) return stream_input_error;
    // POLLIN with data, or POLLHUP once the writer has gone: the read does not block.
    const ssize_t got = read(input.fd, to, bytes);
    if (got >= 0) return static_cast<long>(got);
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return stream_input_nothing;
    return stream_input_error;
}
