// What the process seam's platforms share: a child run to its end for its output.
#include "os/process.h"

int process_run(const std::vector<std::string>& args, std::string& output, std::string& error) {
    output.clear();
    const int started = process_start(args, false, error);
    if (started <= 0) return started < 0 ? -1 : -2;
    int channel;
    static std::uint8_t chunk[4096];
    std::size_t got;
    int r;
    while ((r = process_read(channel, chunk, sizeof chunk, got, error)) == 1)
        output.append(reinterpret_cast<const char*>(chunk), got);
    if (r == 0) {
        process_stop();
        return -2;
    }
    return process_wait();
}
