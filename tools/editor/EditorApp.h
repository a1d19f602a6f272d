// The editors' program: its command line.
#pragma once
#include "misc/Memc.h"
#include "misc/Str.h"

struct EditorOptions {
  KV::Int frameLimit = 0;     // "--frames N": ends by itself after N frames (0: runs until closed)
  KV::Bool leakCheck = false; // "--leak-check"
  KV::Bool headless = false;  // "--headless": no window is shown
  KV::Str shotPath;           // "--shot FILE": the last frame drawn into a PNG file
  KV::Bool views = false;     // "--views": the four views over a mesh of shapes on the empty frame
  KV::Bool help = false;      // "--help": the usage on standard output
  KV::Memc<KV::Str> openPaths; // "--open FILE": opened by its kind at start, in order
};
extern const char *const EditorUsage;
extern EditorOptions EditorOpts;

// False with a message on standard error for an option it does not know.
KV::Bool ParseEditorOptions(KV::Int argc, char **argv, EditorOptions &options);
