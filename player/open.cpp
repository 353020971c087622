// Opening a stream to play and the lines about one that cannot be played.
#include "open.h"

#include "os/stream_input.h"

#include <sys/stat.h>

std::FILE* player_open_stream(const char* name) {
    std::FILE* stream = stream_input_open(name);
    if (!stream) return nullptr;
    struct stat info {};
    // Asks about the descriptor already open, not the name again, so the answer holds for the very
    // file that will be read.
    if (fstat(fileno(stream), &info) != 0 || S_ISDIR(info.st_mode)) {
        std::fclose(stream);
        return nullptr;
    }
    return stream;
}

const signature_kind* player_look(std::FILE* stream) {
    struct stat info {};
    // Bytes taken from a pipe could not be put back by the fseek below.
    if (fstat(fileno(stream), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
    std::uint8_t head[signature_head_bytes];
    const std::size_t got = std::fread(head, 1, sizeof head, stream);
    // A file shorter than head leaves the end-of-file mark set, and fseek alone would not clear an
    // error mark.
    std::clearerr(stream);
    std::fseek(stream, 0, SEEK_SET);
    // Only the first got bytes of head are set.
    return signature_match(head, got);
}

void player_open_error_line(const char* name, char* line, std::size_t size) {
    // When the name is cut short, the closing newline is lost too.
    std::snprintf(line, size, "File open error: %s\n", name);
}

void player_not_a_stream_line(const char* name, const signature_kind& kind, char* line,
                              std::size_t size) {
    std::snprintf(line, size, "%s%s%s%s\n", name, signature_looks_like, kind.what,
                  signature_not_a_stream);
}
