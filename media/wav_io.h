// WAV sound files: reading integer PCM of any rate and channel count as 8000 Hz mono, streamed
// (the memory used does not grow with the file), and the header of an 8000 Hz unsigned 8-bit
// mono file.
#pragma once
#include "format/constants.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr std::size_t wav_header_bytes = 44;
// A sample count for a header written before the count is known (to a pipe, say).
constexpr std::uint64_t wav_samples_unknown = ~std::uint64_t{0};

// Opens a WAV file of 8-, 16-, 24- or 32-bit integer PCM for reading: the channels are mixed and
// the sound is resampled to 8000 Hz with an anti-alias filter (libsoxr). One file at a time.
// 1, or 0 with a message in error.
int wav_open(const char* path, std::string& error);
// The same from a whole file held in memory (kept by the caller until wav_close); name is used in
// messages. Reads only inside the chunks, and within 'size' when a chunk claims more.
int wav_open_memory(const std::uint8_t* data, std::size_t size, const char* name,
                    std::string& error);
// Up to n samples in -1..1 into out: the count given (less than n only at the end), or -1 with a
// message in error.
long wav_read(float* out, std::size_t n, std::string& error);
void wav_close();

// Reads a whole file held in memory as unsigned 8-bit samples, at most 'most' of them.
// 1 with the samples, or 0 with a message in error.
int wav_parse(const std::uint8_t* data, std::size_t size, const char* name, std::size_t most,
              std::vector<std::uint8_t>& samples, std::string& error);

// The 44-byte header of a file of 'samples' 8000 Hz unsigned 8-bit mono samples. With
// wav_samples_unknown, or more samples than the sizes can count, both sizes are 0xFFFFFFFF.
void wav_header(std::uint64_t samples, std::uint8_t out[wav_header_bytes]);
