// WAV sound files: reading PCM of any rate and channel count as 8000 Hz unsigned 8-bit mono, and
// the header of an 8000 Hz unsigned 8-bit mono file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int wav_rate = 8000;
constexpr std::size_t wav_header_bytes = 44;

// Reads 8-, 16-, 24- or 32-bit integer PCM, mixes the channels and resamples to 8000 Hz.
// 1 with the samples, or 0 with a message in error.
int wav_load(const char* path, std::vector<std::uint8_t>& samples, std::string& error);

// Converts a whole WAV file held in memory; name is used in messages.
int wav_parse(const std::uint8_t* data, std::size_t size, const char* name,
              std::vector<std::uint8_t>& samples, std::string& error);

// The 44-byte header of a file of 'samples' 8000 Hz unsigned 8-bit mono samples.
void wav_header(std::uint32_t samples, std::uint8_t out[wav_header_bytes]);
