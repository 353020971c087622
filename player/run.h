// Run sequence: command line, opening the stream, bringing up screen and sound, playing, and
// tearing down in reverse. Returns the process's exit status.
#pragma once

int player_run(int argc, char** argv);
