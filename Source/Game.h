// The game's start-up and shutdown, its states, and the options of its command line.
#pragma once
#include "misc/Types.h"

// --- command line ---
// "--frames N": the program ends by itself after N frames (0 = runs until closed).
// "--leak-check": leaked allocations are reported at exit (the process then ends with -1).
// "--headless": runs without a display (no window is shown); without it and without a display
// the program ends with a message.
// "--help": the options on standard output; the program ends at once.
struct GameOptions {
  KV::Int frameLimit = 0;
  KV::Bool leakCheck = false;
  KV::Bool headless = false;
  KV::Bool help = false;
};
extern GameOptions Options;
extern const char GameUsage[];
// False with a message and the usage on standard error for an option it does not know.
KV::Bool ParseGameOptions(KV::Int argc, char **argv, GameOptions &options);

// Counts a frame; once the frame limit is reached the program leaves through the exit state.
void CountFrame();
