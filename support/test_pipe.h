// Test fixture: a pipe made by the test, its reading end as a stream (POSIX pipe(2), or _pipe on
// Windows), for the reader and the play loop on input that cannot seek.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

struct test_pipe {
    std::FILE* read = nullptr; // the reading end, as a stream; nullptr when no pipe was made
    int write = -1;            // the writing end
};

inline test_pipe test_pipe_open() {
    int fds[2] = {-1, -1};
    test_pipe p;
#ifdef _WIN32
    if (_pipe(fds, 65536, _O_BINARY) != 0) return p;
    p.read = _fdopen(fds[0], "rb");
#else
    if (pipe(fds) != 0) return p;
    p.read = fdopen(fds[0], "rb");
#endif
    p.write = fds[1];
    return p;
}

// Writes all of it (the pipe holds 64 KiB without a reader); false when it could not.
inline bool test_pipe_write(test_pipe& p, const std::uint8_t* bytes, std::size_t count) {
#ifdef _WIN32
    return _write(p.write, bytes, static_cast<unsigned>(count)) == static_cast<int>(count);
#else
    return write(p.write, bytes, count) == static_cast<ssize_t>(count);
#endif
}

// Closes the writing end: the reader meets the end of the input.
inline void test_pipe_close_writer(test_pipe& p) {
    if (p.write < 0) return;
#ifdef _WIN32
    _close(p.write);
#else
    close(p.write);
#endif
    p.write = -1;
}
