// WAV sound files: reading PCM of any rate and channel count as 8000 Hz unsigned 8-bit mono, and
// the header of an 8000 Hz unsigned 8-bit mono file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int wav_rate = 8000;
constexpr std::size_t wav_header_bytes = 44;
// A sample count for a header written before the count is known (to a pipe, say).
constexpr std::uint64_t wav_samples_unknown = ~std::uint64_t{0};

// Reads 8-, 16-, 24- or 32-bit integer PCM, mixes the channels and resamples to 8000 Hz, keeping
// at most the first 'most' samples (the sound is cut there anyway, and a low source rate would
// otherwise make far more samples than the file holds bytes). 1 with the samples, or 0 with a
// message in error.
int wav_load(const char* path, std::size_t most, std::vector<std::uint8_t>& samples,
             std::string& error);

// Converts a whole WAV file held in memory; name is used in messages. Reads only inside the
// chunks, and within 'size' when a chunk claims more.
int wav_parse(const std::uint8_t* data, std::size_t size, const char* name, std::size_t most,
              std::vector<std::uint8_t>& samples, std::string& error);

// The 44-byte header of a file of 'samples' 8000 Hz unsigned 8-bit mono samples. With
// wav_samples_unknown, or more samples than the sizes can count, both sizes are 0xFFFFFFFF.
void wav_header(std::uint64_t samples, std::uint8_t out[wav_header_bytes]);
