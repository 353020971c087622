// Inputs kept for a second reading: an unnamed temporary file in TMPDIR (or /tmp) that holds a
// copy of what could not be read twice.
#include "toolkit/in_keep.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// Gives back a descriptor that reads from byte 0: fd itself when it can seek, else a new one
// holding all that was still unread in fd. The result differs from fd only for a copy, which then
// has its own descriptor to close; fd is left open, and -1 comes with a message in error.
int in_keep(int fd, const std::string& name, std::string& error) {
    if (lseek(fd, 0, SEEK_SET) == 0) return fd;
    const char* dir = std::getenv("TMPDIR");
    std::string temp = std::string(dir && *dir ? dir : "/tmp") + "/sorvel-input-XXXXXX";
    const int copy = mkstemp(&temp[0]);
    if (copy < 0) {
        error = "cannot keep a copy of " + name + ": " + temp + ": " + std::strerror(errno);
        return -1;
    }
    // The open descriptor keeps the data after the name is gone, so the failure paths below need
    // only close it.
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
        // A write may take less than asked: if 4096 of 65536 bytes go, the next one offers the
        // other 61440.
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
    // The writes left the offset at the end, where a reader would get nothing.
    if (lseek(copy, 0, SEEK_SET) != 0) {
        error = "cannot keep a copy of " + name + ": " + std::strerror(errno);
        close(copy);
        return -1;
    }
    return copy;
}
