// Command lines of the toolkit's programs: options that take a value ("--wav FILE" or
// "--wav=FILE"), flags, --help and -h, "--" before names that begin with '-', and the names in the
// order given; the line that refuses a command line; and the values options take.
#pragma once
#include <string>
#include <vector>

struct args_option {
    const char* name;   // e.g. "--wav"
    const char** value; // where an option that takes a value puts it; nullptr for a flag
    bool* flag;         // where a flag is set; nullptr for an option that takes a value
};

// Reads the arguments into the options' places and the first 'most' names into names[0] ...
// (the others stay as they were). -1 to go on, or the exit status to end with: 0 after --help or
// -h (the usage on standard output), 2 after an unknown option, an option without its value, a
// value given to a flag or a name too many (args_refuse: "unknown option X", "X needs a value",
// "X takes no value", "X: one name too many").
int args_read(int argc, char** argv, const char* program, const char* usage,
              const std::vector<args_option>& options, const char** names, int most);

// A wrong command line: "PROGRAM: MESSAGE" on standard error, then where the whole usage is
// ("PROGRAM: the full usage: PROGRAM --help, and the manual page PROGRAM(1)"). Status 2.
int args_refuse(const char* program, const std::string& message);

// A time: seconds with or without decimals ("90", "1.5"), or [hh:]mm:ss with decimals allowed
// in the seconds ("1:30", "0:01:30.25"; minutes and seconds below 60 after a colon). 1 with the
// seconds, or 0.
int args_seconds(const char* text, double& seconds);

// A decimal number with an optional sign ("-6", "+1.5", "3"). 1 with the value, or 0.
int args_decimal(const char* text, double& value);

// A whole number from 0 to 9999 ("0", "12"). 1 with the value, or 0.
int args_index(const char* text, int& value);

// A count: a whole number from 1 to 999999999 ("1", "250"). 1 with the value, or 0.
int args_count(const char* text, int& value);
