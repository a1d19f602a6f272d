// The fur shells' layer images: "gfx/fx/fur/0.gfx" … "47.gfx" in the output folder.
#pragma once
#include <string>

namespace KV {

constexpr int FUR_LAYER_SIZE = 64;
// Layer i keeps the hairs (one per texel, of seeded random length 0..1) longer than i / 47.
bool BuildFurLayers(const std::string &out_dir);

} // namespace KV
