// Time-stamping the sound: raw samples from a recorder on standard input are kept, and the time
// of every read is logged with the number of bytes read so far. Reads come late by a varying
// amount, never early, so the earliest reads place the samples on the clock (see the report).
#include "marker.h"

#include <unistd.h>

#include <cstdio>

int marker_listen(const char* raw_name, const char* log_name) {
    std::FILE* raw = std::fopen(raw_name, "wb");
    std::FILE* log = std::fopen(log_name, "w");
    if (!raw || !log) return 2;
    static unsigned char buf[65536];
    long long total = 0;
    for (;;) {
        const ssize_t n = read(0, buf, sizeof buf);
        if (n <= 0) break;
        const std::int64_t t = marker_now_us();
        if (std::fwrite(buf, 1, static_cast<std::size_t>(n), raw) != static_cast<std::size_t>(n))
            return 2;
        total += n;
        std::fprintf(log, "%lld %lld\n", static_cast<long long>(t), total);
        std::fflush(log);
    }
    const bool ok = std::fclose(raw) == 0;
    return std::fclose(log) == 0 && ok ? 0 : 2;
}
