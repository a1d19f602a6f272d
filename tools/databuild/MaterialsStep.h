// The data build's materials: the demo materials of data.pak, written with the engine's own
// material and image writers.
#pragma once
#include <string>

namespace KV {

// Writes under out_dir: "mtrl/white.mtrl"; "mtrl/red.mtrl" (two-sided); "mtrl/glass.mtrl" (Blend,
// alpha 0.5); "mtrl/checker.mtrl" with its base image "mtrl/checker.gfx", built from a generated
// checker; "mtrl/cutout.mtrl" (Alpha Test) with "mtrl/cutout.gfx", a disc cut out of a square.
// Uses the display's device when there is one, else the recording device. False on any failure.
bool BuildDemoMaterials(const std::string &out_dir);

} // namespace KV
