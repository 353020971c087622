// Child processes through posix_spawnp, and pipes that stay out of their way.
#include "toolkit/process.h"

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts children with their descriptors redirected, collects what they print and reaps them.
// process_run is the whole path in one call: pipe, spawn, read to the end, wait. A caller that
// uses process_spawn itself has to close its own copy of the write end and finish with
// process_wait or process_stop, or the child stays a zombie.
extern char** environ;

namespace {

// fd moved above the standard descriptors and 3, closed on exec.
int high_fd(int fd) {
    // Gives the lowest free descriptor from 10 up. A duplicate does not inherit close-on-exec, so
    // the flag is asked for again here.
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    close(fd);
    return moved;
}

} // namespace

int process_pipe(int& read_end, int& write_end) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return 0;
    read_end = high_fd(fds[0]);
    write_end = high_fd(fds[1]);
    return read_end >= 0 && write_end >= 0;
}

pid_t process_spawn(const std::vector<std::string>& args, int out_fd, int fd3, int& err) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    // The pointers borrow the strings' own storage, so 'args' has to stay unchanged until
    // posix_spawnp returns.
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries out these actions in the order they are added. The copies dup2 makes on 1
    // and 3 lack close-on-exec and so survive the exec, while the pipe's original ends close.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, fd3, 3);
    pid_t pid = -1;
    err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return err == 0 ? pid : -1;
}

int process_run(const std::vector<std::string>& args, std::string& output, int& err) {
    int out_r, out_w;
    if (!process_pipe(out_r, out_w)) {
        err = errno;
        return -1;
    }
    const pid_t pid = process_spawn(args, out_w, -1, err);
    // While the parent holds a write end, read would never report the end of the output.
    close(out_w);
    output.clear();
    if (pid > 0) {
        char chunk[4096];
        ssize_t n;
        while ((n = read(out_r, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0) output.append(chunk, static_cast<std::size_t>(n));
    }
    close(out_r);
    // Waiting comes after the output is drained: a child blocked on a full pipe would never exit.
    return pid > 0 ? process_wait(pid) : -1;
}

int process_wait(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void process_stop(pid_t pid) {
    kill(pid, SIGKILL);
    process_wait(pid);
}
