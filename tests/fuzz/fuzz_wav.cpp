// Fuzz target: any bytes as the WAV file of a folder of 100 pictures, read as the encoder reads it.
#include "media/wav_io.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> samples;
    std::string error;
    wav_parse(data, size, "fuzz.wav", 100 * 640, samples, error);
    return 0;
}
