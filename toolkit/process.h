// Other programs (ffmpeg, ffprobe) run by the toolkit: started with posix_spawnp and an argument
// vector, never through a shell, so that no file name can change the command; pipes to read their
// outputs from; their exit status.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

// A pipe whose ends are closed on exec and lie above descriptor 3, so that a child's dup2 onto
// its standard ones and 3 always copies. 1, or 0 (errno says why).
int process_pipe(int& read_end, int& write_end);

// Starts 'args' (found on PATH) with standard input from /dev/null, standard output on out_fd (if
// >= 0, else /dev/null) and, if fd3 >= 0, descriptor 3 on fd3. The child's pid, or -1 with
// posix_spawn's error in err (ENOENT: not found).
pid_t process_spawn(const std::vector<std::string>& args, int out_fd, int fd3, int& err);

// Runs 'args' to its end with its standard output read into 'output'. Its exit status (128 +
// the signal that ended it), or -1 with the error in err when it could not be started.
int process_run(const std::vector<std::string>& args, std::string& output, int& err);

// Waits for the child to end: its exit status, or 128 + the signal that ended it.
int process_wait(pid_t pid);

// Ends the child at once (SIGKILL) and waits for it.
void process_stop(pid_t pid);
