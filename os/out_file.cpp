// Output files of one run: the bookkeeping every platform shares. Every file the run makes or
// replaces is recorded, so that the run can be undone; the record changes only while the
// interruptions are held back (out_platform_hold), so that an interruption, which undoes the run
// from a signal handler or a console control handler, always finds it whole. What differs by
// platform is beneath it (out_file_platform.h).
#include "os/out_file.h"

#include "os/files.h"
#include "os/out_file_platform.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

struct out_entry {
    std::FILE* file; // open while being written
    out_name temp;   // the temporary file being written
    out_name path;   // where it is put in place
    out_name backup; // the file it replaced, kept aside until the run ends; empty: none
    bool placed;     // moved over 'path'
};

struct out_input_record {
    out_identity id;
    std::string name;
};

// An output named on the command line, checked against those named after it.
struct out_claim_record {
    bool known;
    out_identity id;
    out_name place;
    std::string name; // "--wav o.wav"
};

struct {
    std::vector<out_entry> entries;
    std::vector<out_claim_record> claims;
    std::vector<out_name> folders;
    std::vector<out_name> scratch;
    std::vector<out_input_record> inputs;
} outs;

struct held {
    held() { out_platform_hold(); }
    ~held() { out_platform_release(); }
    held(const held&) = delete;
    held& operator=(const held&) = delete;
};

void clear_record() {
    outs.entries.clear();
    outs.claims.clear();
    outs.folders.clear();
    outs.scratch.clear();
    outs.inputs.clear();
}

void record_input(const out_identity& id, const char* name) {
    held h;
    outs.inputs.push_back({id, name});
}

bool same_identity(const out_identity& a, const out_identity& b) {
    return a.device == b.device && a.file == b.file;
}

const out_input_record* input_at(const out_identity& id) {
    for (const out_input_record& in : outs.inputs)
        if (same_identity(in.id, id)) return &in;
    return nullptr;
}

// What out_open will write for 'target'. 1, or 0 with a message in error.
int examine(const char* target, out_target& t, std::string& error) {
    t = {};
    if (!out_platform_look(target, t, error)) return 0;
    if (t.known) {
        if (const out_input_record* in = input_at(t.id)) {
            error = "cannot write " + std::string(target) + ": it is the same file as the input " +
                    in->name;
            return 0;
        }
        if (t.folder) {
            error = out_failure(target, EISDIR);
            return 0;
        }
    }
    return t.direct ? 1 : out_platform_place(target, t, error);
}

} // namespace

std::string out_failure(const std::string& target, int err) {
    return "cannot write " + target + ": " + std::strerror(err);
}

void out_undo_files() {
    for (std::size_t i = outs.entries.size(); i-- > 0;) {
        const out_entry& e = outs.entries[i];
        int ignored;
        if (!e.placed)
            out_platform_remove(e.temp, out_remove_file);
        else if (!e.backup.empty())
            out_platform_move(e.backup, e.path, ignored);
        else
            out_platform_remove(e.path, out_remove_file);
    }
    for (std::size_t i = outs.folders.size(); i-- > 0;)
        out_platform_remove(outs.folders[i], out_remove_folder);
    for (const out_name& s : outs.scratch)
        out_platform_remove(s, out_remove_scratch);
}

void out_input(const char* path) {
    out_identity id;
    if (out_platform_identity(path, id)) record_input(id, path);
}

void out_input_file(std::FILE* file, const char* name) {
    out_identity id;
    if (out_platform_identity(file, id)) record_input(id, name);
}

int out_check(const char* target, std::string& error) {
    out_target t;
    return examine(target, t, error);
}

int out_claim(const char* target, const char* role, std::string& error) {
    out_target t;
    if (!examine(target, t, error)) return 0;
    // A device takes any number of outputs (/dev/null twice discards both).
    if (std::strcmp(target, "-") != 0 && files_device_name(target)) return 1;
    const out_name place = out_platform_place_key(target);
    for (const out_claim_record& c : outs.claims)
        if ((t.known && c.known && same_identity(c.id, t.id)) ||
            (!place.empty() && c.place == place)) {
            error = "cannot write " + std::string(target) + ": it is the same file as " + c.name;
            return 0;
        }
    held h;
    outs.claims.push_back({t.known, t.id, place, std::string(role) + " " + target});
    return 1;
}

bool out_same_file(const char* a, const char* b) {
    out_identity ia, ib;
    if (out_platform_identity(a, ia) && out_platform_identity(b, ib)) return same_identity(ia, ib);
    const out_name pa = out_platform_place_key(a);
    return !pa.empty() && pa == out_platform_place_key(b);
}

int out_open(out_file& out, const char* target, std::string& error) {
    out = {};
    out.target = target;
    out_target t;
    if (!examine(target, t, error)) return 0;
    if (t.direct) {
        out.file = out.target == "-" ? stdout : files_open(target, "wb");
        if (!out.file) {
            error = out_failure(out.target, errno);
            return 0;
        }
        out_platform_note_seekable(out);
        return 1;
    }
    out_name temp;
    int err = 0;
    {
        held h;
        out.file = out_platform_temp(t.path, temp, err);
        if (out.file) {
            out.entry = static_cast<int>(outs.entries.size());
            outs.entries.push_back({out.file, temp, t.path, {}, false});
        }
    }
    if (!out.file) {
        error = out_failure(out.target, err);
        return 0;
    }
    out.path = out_platform_utf8(t.path);
    out.temp = out_platform_utf8(temp);
    out_platform_note_seekable(out);
    return 1;
}

int out_write(out_file& out, const void* data, std::size_t size, std::string& error) {
    errno = 0;
    if (std::fwrite(data, 1, size, out.file) == size) return 1;
    error = out_failure(out.target, errno ? errno : EIO);
    return 0;
}

int out_close(out_file& out, std::string& error) {
    errno = 0;
    int ok = std::fflush(out.file) == 0 && !std::ferror(out.file);
    int err = errno ? errno : EIO;
    {
        held h;
        if (out.file != stdout && std::fclose(out.file) != 0 && ok)
            ok = 0, err = errno ? errno : EIO;
        out.file = nullptr;
        if (out.entry >= 0) outs.entries[static_cast<std::size_t>(out.entry)].file = nullptr;
    }
    if (ok && out.entry >= 0) {
        // The file of that name, if any, goes aside under a fresh name, then the new one takes
        // its place: two moves with the record held, so that an undo sees one state or the other.
        held h;
        out_entry& e = outs.entries[static_cast<std::size_t>(out.entry)];
        if (out_platform_exists(e.path) && !out_platform_set_aside(e.path, e.backup, err)) ok = 0;
        if (ok && !out_platform_move(e.temp, e.path, err)) {
            ok = 0;
            int ignored;
            if (!e.backup.empty()) out_platform_move(e.backup, e.path, ignored);
            e.backup.clear();
        }
        e.placed = ok;
    }
    if (!ok) error = out_failure(out.target, err);
    return ok;
}

void out_made_folder(const char* path) {
    held h;
    outs.folders.push_back(out_platform_name(path));
}

void out_scratch(const char* path) {
    held h;
    outs.scratch.push_back(out_platform_name(path));
}

void out_keep() {
    held h;
    for (const out_entry& e : outs.entries)
        if (!e.backup.empty()) out_platform_remove(e.backup, out_remove_file);
    for (const out_name& s : outs.scratch)
        out_platform_remove(s, out_remove_scratch);
    clear_record();
}

void out_undo() {
    held h;
    for (const out_entry& e : outs.entries)
        if (e.file) std::fclose(e.file);
    out_undo_files();
    clear_record();
}
