// Reading a stream as the player plays it: rewind after the end, one read, decode.
#include "stream_reader.h"

void stream_reader_start(stream_reader& reader, std::FILE* file) {
    reader.file = file;
    stream_blank(reader.input);
}

std::size_t stream_reader_next(stream_reader& reader) {
    if (std::feof(reader.file)) {
        std::clearerr(reader.file);
        std::fseek(reader.file, 0, SEEK_SET);
    }
    const std::size_t got = std::fread(reader.input.data(), 1, reader.input.size(), reader.file);
    stream_decode(reader.input, reader.planes);
    return got;
}

int stream_reader_close(stream_reader& reader) {
    const bool failed = std::ferror(reader.file) != 0;
    std::fclose(reader.file);
    reader.file = nullptr;
    return failed ? 0 : 1;
}
