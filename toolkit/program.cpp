// The toolkit programs' common frame: one place for the failure line, --version, the usage and
// the out-of-memory exit.
#include "toolkit/program.h"

#include "os/console.h"
#include "sorvel_version.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Keeps one record per process that the functions below read, so messages need no program name
// passed along. program_open has to come first, then program_args, which notes whether there were
// any arguments; the missing-argument and usage paths depend on that. Failures while working run
// the undo hook and give 1, while command line errors leave it alone and give 2.
struct {
    const char* name = "";
    std::string usage;
    void (*undo)() = nullptr;
    bool no_arguments = false;
} program;

void undo_run() {
    if (program.undo) program.undo();
}

} // namespace

void program_open(const char* name, const std::string& usage, void (*undo)()) {
    // The name is kept as a pointer and has to outlive the program's messages; the usage is
    // copied.
    program.name = name;
    program.usage = usage + "The manual page: " + name + "(1)\n";
    program.undo = undo;
}

int program_args(int argc, char** argv, std::vector<args_option> options, const char** names,
                 int most) {
    console_start(argc, argv);
    program.no_arguments = argc <= 1;
    bool version = false;
    // 'options' is taken by value, so --version can be added without touching the caller's list.
    options.push_back({"--version", nullptr, &version});
    const int status =
        args_read(argc, argv, program.name, program.usage.c_str(), options, names, most);
    if (status >= 0) return status;
    if (version) {
        std::printf("%s %s\n", program.name, SORVEL_VERSION);
        return 0;
    }
    return -1;
}

int program_fail(const std::string& message) {
    // The undo runs before the message is built into a line, so the hook is done by the time the
    // user reads of the failure.
    undo_run();
    std::fprintf(stderr, "%s: %s\n", program.name, message.c_str());
    return 1;
}

int program_refuse(const std::string& message) {
    return args_refuse(program.name, message);
}

int program_missing(const std::string& message) {
    if (program.no_arguments) return program_usage();
    return program_refuse(message);
}

int program_usage() {
    // Started with nothing to do in a console that closes with it (double-clicked): a box.
    if (!program.no_arguments || !console_box_alone(program.name, program.usage.c_str()))
        std::fputs(program.usage.c_str(), stderr);
    return 2;
}

int program_out_of_memory() {
    undo_run();
    std::fputs(program.name, stderr);
    std::fputs(": out of memory\n", stderr);
    return 1;
}

bool program_name_ends(const char* name, const char* ending) {
    const std::size_t n = std::strlen(name), e = std::strlen(ending);
    // Without this check n - e would wrap around, both being unsigned.
    if (n < e) return false;
    for (std::size_t i = 0; i < e; ++i) {
        const char a = name[n - e + i], b = ending[i];
        // Folds only ASCII letters, whatever the locale. For "A.PNG" and ".png" the comparison
        // starts at index 5 - 4 = 1.
        if ((a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) !=
            (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b))
            return false;
    }
    return true;
}

std::string program_text(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The first pass only measures. It uses up the argument list, which is why va_start is called
    // again for the second.
    const int size = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (size <= 0) return "";
    std::string text(static_cast<std::size_t>(size), '\0');
    va_start(args, format);
    // The extra byte lets vsnprintf put its terminator where the string already keeps its own;
    // with size + 0 the last character would be lost.
    vsnprintf(&text[0], text.size() + 1, format, args);
    va_end(args);
    return text;
}
