// Play loop: reads the stream frame by frame, queues each frame's sound, shows the pictures and
// loops the stream until Escape.
#pragma once
#include <cstdint>
#include <cstdio>

// Runs until Escape, then closes the stream. audio is the buffer wave_open handed out, or nullptr
// when there is no sound: the loop then paces itself at 80 ms a frame by the clock.
void play_stream(std::FILE* stream, std::uint8_t* audio);
