// The water's images: "water/0.gfx" (colour), "water/0.n.gfx" (normals, the wave height in
// alpha) and "water/reflection.gfx" (the fake reflection), made from a tiling height field.
#pragma once
#include <string>

namespace KV {

bool BuildWaterImages(const std::string &out_dir);

} // namespace KV
