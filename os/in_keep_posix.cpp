// Inputs kept for a second reading on POSIX systems: an unnamed temporary file in TMPDIR (or
// /tmp) that holds a copy of what could not be read twice; children reach it through /dev/fd on
// Linux, through a named copy elsewhere (and with SORVEL_POSIX_FALLBACKS).
//
// Implemented: the seek test, the unnamed copy, the descriptor children inherit, the named copy,
// an unnamed scratch file.
// Missing: nothing.
#include "os/in_keep.h"

#include "os/out_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Copies what fd holds from here to its end into 'copy'. 1, or 0 with a message in error.
int copy_rest(int fd, int copy, const std::string& name, std::string& error) {
    static char chunk[65536];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got == 0) return 1;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = name + ": " + std::strerror(errno);
            return 0;
        }
        for (ssize_t put = 0; put < got;) {
            const ssize_t n = write(copy, chunk + put, static_cast<std::size_t>(got - put));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = "cannot keep a copy of " + name + ": " + std::strerror(errno);
                return 0;
            }
            put += n;
        }
    }
}

// A new temporary file in TMPDIR (or /tmp), its name in 'temp'; -1 with a message in error.
int new_temp(std::string& temp, const std::string& name, std::string& error) {
    const char* dir = std::getenv("TMPDIR");
    temp = std::string(dir && *dir ? dir : "/tmp") + "/sorvel-input-XXXXXX";
    const int copy = mkstemp(&temp[0]);
    if (copy < 0)
        error = "cannot keep a copy of " + name + ": " + temp + ": " + std::strerror(errno);
    return copy;
}

// As in_keep, on descriptors.
int keep_fd(int fd, const std::string& name, std::string& error) {
    if (lseek(fd, 0, SEEK_SET) == 0) return fd;
    std::string temp;
    const int copy = new_temp(temp, name, error);
    if (copy < 0) return -1;
    unlink(temp.c_str());
    if (!copy_rest(fd, copy, name, error)) {
        close(copy);
        return -1;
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

std::FILE* in_keep_scratch(const std::string& name, std::string& error) {
    std::string temp;
    const int fd = new_temp(temp, name, error);
    if (fd < 0) return nullptr;
    unlink(temp.c_str());
    std::FILE* file = fdopen(fd, "w+b");
    if (!file) {
        error = "cannot keep a copy of " + name + ": " + std::strerror(errno);
        close(fd);
    }
    return file;
}

std::string in_keep_named(std::FILE* in, const std::string& name, std::string& error) {
    const int fd = fileno(in);
#ifndef SORVEL_LINUX_CALLS
    // Elsewhere /dev/fd/N may duplicate the descriptor, whose offset both children would share: a
    // named copy instead, removed when the run ends, however it ends.
    std::string temp;
    const int copy = new_temp(temp, name, error);
    if (copy < 0) return "";
    out_scratch(temp.c_str());
    lseek(fd, 0, SEEK_SET); // from the start where the input can seek, else from here
    const int ok = copy_rest(fd, copy, name, error);
    close(copy);
    return ok ? temp : "";
#else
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
#endif
}
