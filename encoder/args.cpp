// Command lines of the toolkit's programs, and the values of their options. Values are read by
// hand rather than with strtod, which would also take "inf", "0x1p3", "1e9" and the locale's
// decimal point.
#include "encoder/args.h"

#include <cctype>
#include <cstdio>
#include <string>

namespace {

bool digit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// The whole of 'text' as digits with at most one point among them (at least one digit).
// 1 with the value, or 0.
int unsigned_decimal(const std::string& text, double& value) {
    value = 0;
    double scale = 1;
    bool point = false, any = false;
    for (char c : text) {
        if (c == '.' && !point) {
            point = true;
        } else if (digit(c)) {
            any = true;
            if (point) {
                scale /= 10;
                value += (c - '0') * scale;
            } else {
                value = value * 10 + (c - '0');
            }
        } else {
            return 0;
        }
    }
    return any && value < 1e9;
}

// The whole of 'text' as 1 to 'digits' decimal digits. 1 with the value, or 0.
int whole_number(const std::string& text, std::size_t digits, int& value) {
    value = 0;
    if (text.empty() || text.size() > digits) return 0;
    for (char c : text) {
        if (!digit(c)) return 0;
        value = value * 10 + (c - '0');
    }
    return 1;
}

} // namespace

int args_refuse(const char* program, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n%s: the full usage: %s --help, and the manual page %s(1)\n",
                 program, message.c_str(), program, program, program);
    return 2;
}

int args_read(int argc, char** argv, const char* program, const char* usage,
              const std::vector<args_option>& options, const char** names, int most) {
    bool options_end = false; // after "--" every argument is a name
    int named = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = options_end ? std::string() : argv[i];
        // "--wav=FILE" is "--wav FILE".
        const char* inline_value = nullptr;
        const std::size_t equals = a.find('=');
        if (a.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            inline_value = argv[i] + equals + 1;
            a.erase(equals);
        }
        const args_option* found = nullptr;
        for (const args_option& o : options)
            if (a == o.name) found = &o;
        if (found && found->flag && inline_value) {
            return args_refuse(program, a + " takes no value");
        } else if (found && found->flag) {
            *found->flag = true;
        } else if (found && inline_value) {
            *found->value = inline_value;
        } else if (found && i + 1 < argc) {
            *found->value = argv[++i];
        } else if (found) {
            return args_refuse(program, a + " needs a value");
        } else if ((a == "--help" || a == "-h") && !inline_value) {
            std::fputs(usage, stdout);
            return 0;
        } else if (a == "--" && !inline_value) {
            options_end = true;
        } else if (!options_end && argv[i][0] == '-' && argv[i][1] != '\0') {
            return args_refuse(program, std::string("unknown option ") + argv[i]);
        } else if (named < most) {
            names[named++] = argv[i];
        } else {
            return args_refuse(program, std::string(argv[i]) + ": one name too many");
        }
    }
    return -1;
}

int args_seconds(const char* text, double& seconds) {
    const std::string t = text;
    std::size_t fields = 0, from = 0;
    seconds = 0;
    for (;;) {
        const std::size_t colon = t.find(':', from);
        const std::string field = t.substr(from, colon == std::string::npos ? colon : colon - from);
        const bool last = colon == std::string::npos;
        // Hours and minutes are whole; every field after the first is below 60.
        double v;
        if (!unsigned_decimal(field, v) || (!last && field.find('.') != std::string::npos) ||
            (fields > 0 && v >= 60) || ++fields > 3)
            return 0;
        seconds = seconds * 60 + v;
        if (last) return 1;
        from = colon + 1;
    }
}

int args_decimal(const char* text, double& value) {
    std::string t = text;
    const bool negative = !t.empty() && t[0] == '-';
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) t.erase(0, 1);
    if (!unsigned_decimal(t, value)) return 0;
    if (negative) value = -value;
    return 1;
}

int args_index(const char* text, int& value) {
    return whole_number(text, 4, value);
}

int args_count(const char* text, int& value) {
    return whole_number(text, 9, value) && value >= 1;
}
