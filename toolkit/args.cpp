// Command lines of the toolkit's programs.
#include "args.h"

#include <cstdio>
#include <string>

// Walks the arguments once, storing flags, option values and names through the caller's pointers,
// and returns -1 to go on, 0 after help or 2 after a usage error. A repeated option keeps its last
// value, and name slots not filled stay as the caller set them.
int args_read(int argc, char** argv, const char* program, const char* usage,
              std::initializer_list<args_option> options, const char** names, int most) {
    bool options_end = false; // after "--" every argument is a name
    int named = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = options_end ? std::string() : argv[i];
        const args_option* found = nullptr;
        // A value option that comes last, with nothing after it, does not match and is refused
        // below as unknown.
        for (const args_option& o : options)
            if (a == o.name && (o.flag != nullptr || i + 1 < argc)) found = &o;
        if (found && found->flag) {
            *found->flag = true;
        } else if (found) {
            *found->value = argv[++i];
        } else if (a == "--help" || a == "-h") {
            std::fputs(usage, stdout);
            return 0;
        } else if (a == "--") {
            options_end = true;
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "%s: unknown option %s\n%s", program, a.c_str(), usage);
            return 2;
        } else if (named < most) {
            names[named++] = argv[i];
        } else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    return -1;
}
