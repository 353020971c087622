// Output files of one run on POSIX systems. Every file the run makes or replaces is recorded, so
// that the run can be undone; the record is changed only while the interrupting signals are held
// back, so that the signal handler always finds it whole and undoes the run with async-signal-safe
// calls only.
//
// Implemented: temporary file and two renames, links followed, inputs by device and inode,
// SIGINT, SIGTERM and SIGHUP undo the run.
// Missing: nothing.
#include "os/out_file.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct out_entry {
    std::FILE* file;    // open while being written
    std::string temp;   // the temporary file being written
    std::string path;   // where it is put in place
    std::string backup; // the file it replaced, kept aside until the run ends; empty: none
    bool placed;        // renamed over 'path'
};

struct out_input_file {
    dev_t dev;
    ino_t ino;
    std::string name;
};

struct {
    std::vector<out_entry> entries;
    std::vector<std::string> folders;
    std::vector<std::string> scratch;
    std::vector<out_input_file> inputs;
} outs;

constexpr int undo_signals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t hold_signals() {
    sigset_t set, old;
    sigemptyset(&set);
    for (int sig : undo_signals)
        sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old);
    return old;
}

void release_signals(const sigset_t& old) {
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Async-signal-safe: only unlink, rename and rmdir, newest first.
void undo_files() {
    for (std::size_t i = outs.entries.size(); i-- > 0;) {
        const out_entry& e = outs.entries[i];
        if (!e.placed)
            unlink(e.temp.c_str());
        else if (!e.backup.empty())
            rename(e.backup.c_str(), e.path.c_str());
        else
            unlink(e.path.c_str());
    }
    for (std::size_t i = outs.folders.size(); i-- > 0;)
        rmdir(outs.folders[i].c_str());
    for (const std::string& s : outs.scratch)
        unlink(s.c_str());
}

void on_signal(int sig) {
    undo_files();
    signal(sig, SIG_DFL);
    raise(sig);
}

std::string failure(const std::string& target, int err) {
    return "cannot write " + target + ": " + std::strerror(err);
}

const out_input_file* input_at(const struct stat& st) {
    for (const out_input_file& in : outs.inputs)
        if (in.dev == st.st_dev && in.ino == st.st_ino) return &in;
    return nullptr;
}

// Follows the symbolic links of the last part of 'target' to the name of the file they lead to,
// which may not exist yet. 1, or 0 with a message in error.
int follow_links(const std::string& target, std::string& path, std::string& error) {
    path = target;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 1;
        char link[4096];
        const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
        if (n < 0) {
            error = failure(target, errno);
            return 0;
        }
        std::string next(link, static_cast<std::size_t>(n));
        const std::size_t slash = path.rfind('/');
        if (next[0] != '/' && slash != std::string::npos) next.insert(0, path, 0, slash + 1);
        path = next;
    }
    error = failure(target, ELOOP);
    return 0;
}

struct target_info {
    bool direct;      // written in place: standard output, a pipe, a FIFO, a device
    std::string path; // the file written, links followed
};

// What out_open will write for 'target'. 1, or 0 with a message in error.
int examine(const char* target, target_info& info, std::string& error) {
    info = {};
    struct stat st;
    bool exists;
    if (std::strcmp(target, "-") == 0) {
        info.direct = true;
        exists = fstat(STDOUT_FILENO, &st) == 0;
    } else if (stat(target, &st) == 0) {
        exists = true;
    } else if (errno == ENOENT) {
        exists = false; // a new name, or a link to one
    } else {
        error = failure(target, errno);
        return 0;
    }
    if (exists) {
        if (const out_input_file* in = input_at(st)) {
            error = "cannot write " + std::string(target) + ": it is the same file as the input " +
                    in->name;
            return 0;
        }
        if (S_ISDIR(st.st_mode)) {
            error = failure(target, EISDIR);
            return 0;
        }
        if (!S_ISREG(st.st_mode)) info.direct = true;
    }
    if (info.direct) return 1;
    if (!follow_links(target, info.path, error)) return 0;
    // A link the last part cannot be followed through by name (a descriptor's link under /proc
    // to a file since renamed): the file is written where it is.
    struct stat found;
    if (exists && (stat(info.path.c_str(), &found) != 0 || found.st_dev != st.st_dev ||
                   found.st_ino != st.st_ino))
        info.direct = true;
    return 1;
}

// Where what is written to fd can be rewritten: a regular file not opened for appending.
void note_seekable(out_file& out) {
    const int fd = fileno(out.file);
    struct stat st;
    const off_t at = lseek(fd, 0, SEEK_CUR);
    out.seekable =
        fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && !(fcntl(fd, F_GETFL) & O_APPEND) && at >= 0;
    out.start = at;
}

} // namespace

void out_input(const char* path) {
    struct stat st;
    if (stat(path, &st) == 0) outs.inputs.push_back({st.st_dev, st.st_ino, path});
}

void out_input_file(std::FILE* file, const char* name) {
    struct stat st;
    if (fstat(fileno(file), &st) == 0) outs.inputs.push_back({st.st_dev, st.st_ino, name});
}

int out_check(const char* target, std::string& error) {
    target_info info;
    return examine(target, info, error);
}

int out_open(out_file& out, const char* target, std::string& error) {
    out = {};
    out.target = target;
    target_info info;
    if (!examine(target, info, error)) return 0;
    if (info.direct) {
        out.file = out.target == "-" ? stdout : std::fopen(target, "wb");
        if (!out.file) {
            error = failure(out.target, errno);
            return 0;
        }
        note_seekable(out);
        return 1;
    }
    out.path = info.path;
    std::string temp = out.path + ".tmp-XXXXXX";
    const sigset_t held = hold_signals();
    const int fd = mkstemp(temp.data());
    const int err = errno;
    if (fd >= 0) {
        out.entry = static_cast<int>(outs.entries.size());
        outs.entries.push_back({nullptr, temp, out.path, {}, false});
    }
    release_signals(held);
    if (fd < 0) {
        error = failure(out.target, err);
        return 0;
    }
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    out.file = fdopen(fd, "wb");
    if (!out.file) {
        error = failure(out.target, errno);
        close(fd);
        return 0;
    }
    out.temp = temp;
    outs.entries[static_cast<std::size_t>(out.entry)].file = out.file;
    note_seekable(out);
    return 1;
}

int out_write(out_file& out, const void* data, std::size_t size, std::string& error) {
    errno = 0;
    if (std::fwrite(data, 1, size, out.file) == size) return 1;
    error = failure(out.target, errno ? errno : EIO);
    return 0;
}

int out_patch(out_file& out, std::size_t offset, const void* data, std::size_t size,
              std::string& error) {
    errno = 0;
    if (std::fflush(out.file) != 0) {
        error = failure(out.target, errno ? errno : EIO);
        return 0;
    }
    const ssize_t n = pwrite(fileno(out.file), data, size, static_cast<off_t>(out.start + offset));
    if (n == static_cast<ssize_t>(size)) return 1;
    error = failure(out.target, n < 0 ? errno : EIO);
    return 0;
}

int out_close(out_file& out, std::string& error) {
    errno = 0;
    int ok = std::fflush(out.file) == 0 && !std::ferror(out.file);
    int err = errno ? errno : EIO;
    if (out.file != stdout && std::fclose(out.file) != 0 && ok) ok = 0, err = errno ? errno : EIO;
    out.file = nullptr;
    if (out.entry >= 0) outs.entries[static_cast<std::size_t>(out.entry)].file = nullptr;
    if (ok && out.entry >= 0) {
        // The file of that name, if any, goes aside under a fresh name, then the new one takes
        // its place: two renames, with the signals held so that an undo sees one state or the
        // other.
        std::string backup = out.path + ".old-XXXXXX";
        const sigset_t held = hold_signals();
        out_entry& e = outs.entries[static_cast<std::size_t>(out.entry)];
        struct stat st;
        if (lstat(out.path.c_str(), &st) == 0) {
            const int fd = mkstemp(backup.data());
            if (fd >= 0) close(fd);
            if (fd >= 0 && rename(out.path.c_str(), backup.c_str()) == 0) {
                e.backup = backup;
            } else {
                ok = 0, err = errno;
                if (fd >= 0) unlink(backup.c_str());
            }
        }
        if (ok && rename(out.temp.c_str(), out.path.c_str()) != 0) {
            ok = 0, err = errno;
            if (!e.backup.empty()) rename(e.backup.c_str(), out.path.c_str());
            e.backup.clear();
        }
        e.placed = ok;
        release_signals(held);
    }
    if (!ok) error = failure(out.target, err);
    return ok;
}

void out_made_folder(const char* path) {
    const sigset_t held = hold_signals();
    outs.folders.emplace_back(path);
    release_signals(held);
}

void out_scratch(const char* path) {
    const sigset_t held = hold_signals();
    outs.scratch.emplace_back(path);
    release_signals(held);
}

void out_keep() {
    const sigset_t held = hold_signals();
    for (const out_entry& e : outs.entries)
        if (!e.backup.empty()) unlink(e.backup.c_str());
    for (const std::string& s : outs.scratch)
        unlink(s.c_str());
    outs.entries.clear();
    outs.folders.clear();
    outs.scratch.clear();
    outs.inputs.clear();
    release_signals(held);
}

void out_undo() {
    const sigset_t held = hold_signals();
    for (const out_entry& e : outs.entries)
        if (e.file) std::fclose(e.file);
    undo_files();
    outs.entries.clear();
    outs.folders.clear();
    outs.scratch.clear();
    outs.inputs.clear();
    release_signals(held);
}

void out_install_signal_handlers() {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : undo_signals)
        sigaddset(&sa.sa_mask, sig);
    for (int sig : undo_signals) {
        // A signal ignored from the start (nohup, a background job) stays ignored.
        struct sigaction before {};
        if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, nullptr);
    }
    signal(SIGPIPE, SIG_IGN);
}
