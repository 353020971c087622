// Output files of one run on POSIX systems: the calls beneath out_file.cpp's bookkeeping. The
// record is held by blocking the interrupting signals, so that the signal handler always finds it
// whole and undoes the run with async-signal-safe calls only (unlink, rename, rmdir).
//
// Implemented: temporary file and two renames, permissions kept, links followed, inputs by device
// and inode, SIGINT, SIGTERM and SIGHUP undo the run, and so does a deadline (SIGALRM).
// Missing: nothing.
#include "os/out_file_platform.h"
#include "os/process.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int undo_signals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t held_before; // the signal mask out_platform_hold replaced

void on_signal(int sig) {
    process_end_now();
    out_undo_files();
    signal(sig, SIG_DFL);
    raise(sig);
}

out_identity identity_of(const struct stat& st) {
    return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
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
            error = out_failure(target, errno);
            return 0;
        }
        std::string next(link, static_cast<std::size_t>(n));
        const std::size_t slash = path.rfind('/');
        if (next[0] != '/' && slash != std::string::npos) next.insert(0, path, 0, slash + 1);
        path = next;
    }
    error = out_failure(target, ELOOP);
    return 0;
}

// 'path' made absolute with "." and ".." taken out by their spelling, for a folder not made yet.
std::string absolute_by_name(const std::string& path) {
    std::string whole = path;
    if (path.empty() || path[0] != '/') {
        char here[4096];
        if (!getcwd(here, sizeof here)) return path;
        whole = std::string(here) + "/" + path;
    }
    std::string out;
    for (std::size_t from = 0; from <= whole.size();) {
        std::size_t slash = whole.find('/', from);
        if (slash == std::string::npos) slash = whole.size();
        const std::string part = whole.substr(from, slash - from);
        if (part == "..") {
            const std::size_t last = out.rfind('/');
            out.erase(last == std::string::npos ? 0 : last);
        } else if (!part.empty() && part != ".") {
            out += "/" + part;
        }
        from = slash + 1;
    }
    return out.empty() ? "/" : out;
}

const char* deadline_message; // what out_deadline says when the time is up

void on_deadline(int) {
    process_end_now();
    out_undo_files();
    const std::size_t length = std::strlen(deadline_message);
    for (std::size_t put = 0; put < length;) {
        const ssize_t n = write(STDERR_FILENO, deadline_message + put, length - put);
        if (n <= 0) break;
        put += static_cast<std::size_t>(n);
    }
    _exit(1);
}

} // namespace

out_name out_platform_place_key(const char* target) {
    std::string path, ignored;
    if (std::strcmp(target, "-") == 0 || !follow_links(target, path, ignored)) return "";
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char resolved[PATH_MAX];
    if (realpath(folder.c_str(), resolved)) return std::string(resolved) + "/" + name;
    return absolute_by_name(path);
}

void out_platform_hold() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : undo_signals)
        sigaddset(&set, sig);
    sigaddset(&set, SIGALRM); // the deadline undoes the run too
    sigprocmask(SIG_BLOCK, &set, &held_before);
}

void out_platform_release() {
    sigprocmask(SIG_SETMASK, &held_before, nullptr);
}

bool out_platform_identity(const char* path, out_identity& id) {
    struct stat st;
    if (stat(path, &st) != 0) return false;
    id = identity_of(st);
    return true;
}

bool out_platform_identity(std::FILE* file, out_identity& id) {
    struct stat st;
    if (fstat(fileno(file), &st) != 0) return false;
    id = identity_of(st);
    return true;
}

int out_platform_look(const char* target, out_target& t, std::string& error) {
    struct stat st;
    if (std::strcmp(target, "-") == 0) {
        t.direct = true;
        t.known = fstat(STDOUT_FILENO, &st) == 0;
    } else if (stat(target, &st) == 0) {
        t.known = true;
    } else if (errno != ENOENT) { // ENOENT: a new name, or a link to one
        error = out_failure(target, errno);
        return 0;
    }
    if (t.known) {
        t.id = identity_of(st);
        t.folder = S_ISDIR(st.st_mode);
        if (!S_ISREG(st.st_mode)) t.direct = true;
    }
    return 1;
}

int out_platform_place(const char* target, out_target& t, std::string& error) {
    if (!follow_links(target, t.path, error)) return 0;
    // A link the last part cannot be followed through by name (a descriptor's link under /proc
    // to a file since renamed): the file is written where it is.
    out_identity found;
    if (t.known && (!out_platform_identity(t.path.c_str(), found) || found.device != t.id.device ||
                    found.file != t.id.file))
        t.direct = true;
    return 1;
}

std::FILE* out_platform_temp(const out_name& path, out_name& temp, int& err) {
    temp = path + ".tmp-XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        err = errno;
        return nullptr;
    }
    // A file replaced keeps its permissions; a new one has those the umask leaves.
    struct stat older;
    if (stat(path.c_str(), &older) == 0 && S_ISREG(older.st_mode)) {
        fchmod(fd, older.st_mode & 07777);
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    std::FILE* file = fdopen(fd, "wb");
    if (!file) {
        err = errno;
        close(fd);
        unlink(temp.c_str());
    }
    return file;
}

// What is written can be rewritten where it is a regular file not opened for appending.
void out_platform_note_seekable(out_file& out) {
    const int fd = fileno(out.file);
    struct stat st;
    const off_t at = lseek(fd, 0, SEEK_CUR);
    out.seekable =
        fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && !(fcntl(fd, F_GETFL) & O_APPEND) && at >= 0;
    out.start = at;
}

int out_patch(out_file& out, std::size_t offset, const void* data, std::size_t size,
              std::string& error) {
    errno = 0;
    if (std::fflush(out.file) != 0) {
        error = out_failure(out.target, errno ? errno : EIO);
        return 0;
    }
    const ssize_t n = pwrite(fileno(out.file), data, size, static_cast<off_t>(out.start + offset));
    if (n == static_cast<ssize_t>(size)) return 1;
    error = out_failure(out.target, n < 0 ? errno : EIO);
    return 0;
}

bool out_platform_exists(const out_name& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool out_platform_set_aside(const out_name& path, out_name& backup, int& err) {
    std::string name = path + ".old-XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd >= 0) close(fd);
    if (fd >= 0 && rename(path.c_str(), name.c_str()) == 0) {
        backup = name;
        return true;
    }
    err = errno;
    if (fd >= 0) unlink(name.c_str());
    return false;
}

bool out_platform_move(const out_name& from, const out_name& to, int& err) {
    if (rename(from.c_str(), to.c_str()) == 0) return true;
    err = errno;
    return false;
}

void out_platform_remove(const out_name& path, out_removal what) {
    if (what == out_remove_folder)
        rmdir(path.c_str());
    else
        unlink(path.c_str());
}

out_name out_platform_name(const char* path) {
    return path;
}

std::string out_platform_utf8(const out_name& name) {
    return name;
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

void out_deadline(int seconds, const char* message) {
    deadline_message = message;
    struct sigaction sa {};
    sa.sa_handler = on_deadline;
    sigemptyset(&sa.sa_mask);
    for (int sig : undo_signals)
        sigaddset(&sa.sa_mask, sig);
    sigaction(SIGALRM, &sa, nullptr);
    alarm(static_cast<unsigned>(seconds));
}
