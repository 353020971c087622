// sorvel-marker: makes the marker clip and measures a player playing it (paint pace, picture
// against sound). Used by bench/av_timing.sh and the paint pace test.
//   make OUT FRAMES
//   watch OUT SECONDS WINDOW...
//   listen RAW LOG                 (raw 8000 Hz 8-bit sound on standard input)
//   report PAINTS [RAW LOG] [--skip S] [--seconds S] [--within MS] [--need SHARE] [--keys FILE]
#include "marker.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int usage() {
    std::fputs("usage: sorvel-marker make OUT FRAMES | watch OUT SECONDS WINDOW... | listen RAW "
               "LOG | report PAINTS [RAW LOG] [--skip S] [--seconds S] [--within MS] "
               "[--need SHARE] [--keys FILE]\n",
               stderr);
    return 2;
}

int report(int argc, char** argv) {
    marker_report_options o;
    const char* files[3] = {};
    int n = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--", 0) == 0) {
            if (i + 1 >= argc) return usage();
            if (a == "--keys") {
                o.keys_name = argv[++i];
                continue;
            }
            const double v = std::atof(argv[++i]);
            if (a == "--skip")
                o.skip_s = v;
            else if (a == "--seconds")
                o.seconds = v;
            else if (a == "--within")
                o.within_ms = v;
            else if (a == "--need")
                o.need_share = v;
            else
                return usage();
        } else if (n < 3) {
            files[n++] = argv[i];
        } else {
            return usage();
        }
    }
    if (n != 1 && n != 3) return usage();
    return marker_report(files[0], files[1], files[2], o);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string cmd = argv[1];
    if (cmd == "make" && argc == 4) return marker_make(argv[2], std::atol(argv[3]));
    if (cmd == "watch" && argc >= 5)
        return marker_watch(argv[2], std::atof(argv[3]), argc - 4, argv + 4);
    if (cmd == "listen" && argc == 4) return marker_listen(argv[2], argv[3]);
    if (cmd == "report" && argc >= 3) return report(argc, argv);
    return usage();
}
