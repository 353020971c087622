// Child processes on POSIX systems: posix_spawnp with the pipes put on descriptors 1 and 3, both
// drained together with poll so that the child never blocks on one while this side waits on the
// other.
//
// Implemented: the PATH search (posix_spawnp), the two channels, exit status and signal, SIGKILL.
// Missing: a child is not ended when this program is killed by SIGKILL (it sees its pipes close);
// the signals that undo a run end it (process_end_now).
#include "os/process.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct {
    pid_t pid;
    int fds[2] = {-1, -1}; // the read ends of the channels, -1 when closed
    int next;              // the channel looked at first, taken in turn
} child;

// fd moved above the standard descriptors and 3, closed on exec.
int high_fd(int fd) {
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    close(fd);
    return moved;
}

// A pipe whose ends are closed on exec and lie above descriptor 3, so that the child's dup2 onto
// its standard ones and 3 always copies. 1, or 0 (errno says why).
int make_pipe(int& read_end, int& write_end) {
    int fds[2];
#ifdef SORVEL_LINUX_CALLS
    if (pipe2(fds, O_CLOEXEC) != 0) return 0;
#else
    // No pipe2: high_fd puts both ends on close-on-exec descriptors before any child is started
    // (the toolkit starts its children from this one thread).
    if (pipe(fds) != 0) return 0;
#endif
    read_end = high_fd(fds[0]);
    write_end = high_fd(fds[1]);
    return read_end >= 0 && write_end >= 0;
}

void close_channels() {
    for (int& fd : child.fds)
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
}

} // namespace

std::string process_sound_name() {
    return "pipe:3";
}

int process_start(const std::vector<std::string>& args, bool sound, std::string& error) {
    process_stop();
    int out_w = -1, sound_w = -1;
    if (!make_pipe(child.fds[process_out], out_w) ||
        (sound && !make_pipe(child.fds[process_sound], sound_w))) {
        error = std::string("pipe: ") + std::strerror(errno);
        if (out_w >= 0) close(out_w);
        close_channels();
        return 0;
    }
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_w, 1);
    if (sound_w >= 0) posix_spawn_file_actions_adddup2(&actions, sound_w, 3);
    const int err = posix_spawnp(&child.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out_w);
    if (sound_w >= 0) close(sound_w);
    child.next = 0;
    if (err == 0) return 1;
    child.pid = 0;
    close_channels();
    if (err == ENOENT) {
        error = args[0] + " was not found on PATH";
        return -1;
    }
    error = args[0] + ": " + std::strerror(err);
    return 0;
}

int process_read(int& channel, std::uint8_t* to, std::size_t size, std::size_t& got,
                 std::string& error) {
    for (;;) {
        pollfd fds[2];
        int channels[2];
        nfds_t n = 0;
        for (int i = 0; i < 2; ++i) {
            const int c = (child.next + i) % 2;
            if (child.fds[c] >= 0) {
                fds[n] = {child.fds[c], POLLIN, 0};
                channels[n++] = c;
            }
        }
        if (n == 0) return -1;
        if (poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            error = std::string("poll: ") + std::strerror(errno);
            return 0;
        }
        for (nfds_t i = 0; i < n; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            channel = channels[i];
            child.next = (channel + 1) % 2;
            const ssize_t r = read(fds[i].fd, to, size);
            if (r < 0 && errno == EINTR) break;
            if (r <= 0) { // the end, or a failed read, which ends the channel too
                close(child.fds[channel]);
                child.fds[channel] = -1;
                got = 0;
            } else {
                got = static_cast<std::size_t>(r);
            }
            return 1;
        }
    }
}

int process_wait() {
    close_channels();
    if (child.pid <= 0) return 0;
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    child.pid = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void process_end_now() {
    if (child.pid > 0) kill(child.pid, SIGKILL);
}

void process_stop() {
    process_end_now();
    process_wait();
}
