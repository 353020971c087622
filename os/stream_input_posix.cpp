// Reading input that cannot seek as its data comes, on POSIX: poll with no wait, then one read,
// which returns at once with what is there (or 0 at the end) since poll found it readable.
// A FIFO is opened without blocking, so that one without a writer does not hold the opener.
#include "os/stream_input.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

std::FILE* stream_input_open(const char* name) {
    const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // Only the open was not to wait: reads are blocking again (a regular file's read a frame, a
    // terminal's), and live input is read only when poll has found it readable. A FIFO opened
    // this way does not report its end before a writer has come and gone.
    const int flags = fcntl(fd, F_GETFL);
    std::FILE* file =
        flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0 ? nullptr : fdopen(fd, "rb");
    if (!file) close(fd);
    return file;
}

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
