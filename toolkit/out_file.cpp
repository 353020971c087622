// Whole-or-nothing output files. The open temporary names are also kept in fixed buffers so that
// a signal handler can remove them with async-signal-safe calls only.
#include "out_file.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes an output under a temporary name and renames it over the target only when everything has
// reached the file. out_open is followed by out_write calls and then by out_commit, or by
// out_discard to give up. Standard output and targets that are not regular files have an empty
// temp and skip the rename and removal.
constexpr int out_slots = 8;
constexpr std::size_t out_path_max = 4096;

struct {
    char temp[out_slots][out_path_max]; // empty string: slot free
} outs;

void remember(const std::string& temp) {
    // A name that is too long or finds no free slot is not kept for the signal handler; out_commit
    // and out_discard still remove it through out.temp.
    for (auto& slot : outs.temp)
        if (slot[0] == 0 && temp.size() < out_path_max) {
            std::memcpy(slot, temp.c_str(), temp.size() + 1);
            return;
        }
}

void forget(const std::string& temp) {
    for (auto& slot : outs.temp)
        if (temp == slot) slot[0] = 0;
}

void on_signal(int sig) {
    for (auto& slot : outs.temp)
        if (slot[0]) unlink(slot);
    // With the default action back, the raised signal ends the process as if it had never been
    // caught.
    signal(sig, SIG_DFL);
    raise(sig);
}

std::string failure(const out_file& out, int err) {
    return "cannot write " + out.target + ": " + std::strerror(err);
}

} // namespace

int out_open(out_file& out, const char* target, std::string& error) {
    out = {};
    out.target = target;
    if (out.target == "-") {
        out.file = stdout;
        return 1;
    }
    struct stat st;
    if (stat(target, &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            error = failure(out, EISDIR);
            return 0;
        }
        out.file = std::fopen(target, "wb");
        if (!out.file) error = failure(out, errno);
        return out.file != nullptr;
    }
    std::string name = out.target + ".tmp-XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        error = failure(out, errno);
        return 0;
    }
    // The mask can only be read by setting it. mkstemp makes the file private to its owner, so the
    // usual mode is given here: a mask of 022 yields 0644.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    out.file = fdopen(fd, "wb");
    if (!out.file) {
        error = failure(out, errno);
        close(fd);
        unlink(name.c_str());
        return 0;
    }
    out.temp = name;
    remember(name);
    return 1;
}

int out_write(out_file& out, const void* data, std::size_t size, std::string& error) {
    // Cleared so that an old errno is not reported; EIO stands in when the failed write sets none.
    errno = 0;
    if (std::fwrite(data, 1, size, out.file) == size) return 1;
    error = failure(out, errno ? errno : EIO);
    return 0;
}

int out_commit(out_file& out, std::string& error) {
    errno = 0;
    int ok = std::fflush(out.file) == 0 && !std::ferror(out.file);
    int err = errno ? errno : EIO;
    if (out.file != stdout) {
        // Closing can also fail, so it comes before the rename; an earlier error keeps its own
        // code.
        if (std::fclose(out.file) != 0 && ok) ok = 0, err = errno ? errno : EIO;
    }
    out.file = nullptr;
    if (ok && !out.temp.empty() && std::rename(out.temp.c_str(), out.target.c_str()) != 0)
        ok = 0, err = errno;
    if (!ok) {
        error = failure(out, err);
        if (!out.temp.empty()) unlink(out.temp.c_str());
    }
    // Forgotten only after the rename or unlink, so a signal in between finds the name still
    // listed.
    if (!out.temp.empty()) forget(out.temp);
    out.temp.clear();
    return ok;
}

void out_discard(out_file& out) {
    if (out.file && out.file != stdout) std::fclose(out.file);
    out.file = nullptr;
    if (!out.temp.empty()) {
        unlink(out.temp.c_str());
        forget(out.temp);
        out.temp.clear();
    }
}

void out_install_signal_handlers() {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &sa, nullptr);
    // A write to a closed pipe then fails with an error that out_write or out_commit can report.
    signal(SIGPIPE, SIG_IGN);
}
