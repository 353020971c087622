// Inputs kept for a second reading on POSIX systems: an unnamed temporary file in TMPDIR (or
// /tmp) that holds a copy of what could not be read twice; children reach it through /dev/fd.
//
// Implemented: the seek test, the unnamed copy, the descriptor children inherit.
// Missing: nothing.
#include "os/in_keep.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// As in_keep, on descriptors.
int keep_fd(int fd, const std::string& name, std::string& error) {
    if (lseek(fd, 0, SEEK_SET) == 0) return fd;
    const char* dir = std::getenv("TMPDIR");
    std::string temp = std::string(dir && *dir ? dir : "/tmp") + "/sorvel-input-XXXXXX";
    const int copy = mkstemp(&temp[0]);
    if (copy < 0) {
        error = "cannot keep a copy of " + name + ": " + temp + ": " + std::strerror(errno);
        return -1;
    }
    unlink(temp.c_str());
    static char chunk[65536];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got == 0) break;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = name + ": " + std::strerror(errno);
            close(copy);
            return -1;
        }
        for (ssize_t put = 0; put < got;) {
            const ssize_t n = write(copy, chunk + put, static_cast<std::size_t>(got - put));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = "cannot keep a copy of " + name + ": " + std::strerror(errno);
                close(copy);
                return -1;
            }
            put += n;
        }
    }
    if (lseek(copy, 0, SEEK_SET) != 0) {
        error = "cannot keep a copy of " + name + ": " + std::strerror(errno);
        close(copy);
        return -1;
    }
    return copy;
}

} // namespace

std::FILE* in_keep(std::FILE* in, const std::string& name, std::string& error) {
    const int fd = fileno(in);
    const int kept = keep_fd(fd, name, error);
    if (kept < 0) return nullptr;
    if (kept == fd) {
        std::rewind(in);
        return in;
    }
    std::FILE* copy = fdopen(kept, "w+b");
    if (!copy) {
        error = "cannot keep a copy of " + name + ": " + std::strerror(errno);
        close(kept);
    }
    return copy;
}

std::string in_keep_named(std::FILE* in, const std::string& name, std::string& error) {
    const int fd = fileno(in);
    const int kept = keep_fd(fd, name, error);
    if (kept < 0) return "";
    // Above the descriptors the children's pipes are put on, and not closed on exec.
    const int high = fcntl(kept, F_DUPFD, 10);
    const int err = errno;
    if (kept != fd) close(kept);
    if (high < 0) {
        error = name + ": " + std::strerror(err);
        return "";
    }
    return "/dev/fd/" + std::to_string(high);
}
