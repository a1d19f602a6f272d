// The game's start-up and shutdown, its states, and the options of its command line.
#pragma once
#include "misc/Types.h"

// --- command line ---
// "--frames N": the program ends by itself after N frames (0 = runs until closed).
// "--leak-check": leaked allocations are reported at exit (the process then ends with -1).
struct GameOptions {
  KV::Int frameLimit = 0;
  KV::Bool leakCheck = false;
};
extern GameOptions Options;
// False with a message on standard error for an option it does not know.
KV::Bool ParseGameOptions(KV::Int argc, char **argv, GameOptions &options);

// Counts a frame; once the frame limit is reached the program leaves through the exit state.
void CountFrame();
