// The particle effects of the game's items and spells: "particle/gauss.gfx" (a soft round spot),
// "particle/star.gfx" (a four-pointed star), and the systems "particle/fire.particle" (a flame
// rising from a small ball), "particle/light.particle" (white sparks floating around a ball) and
// "particle/heal.particle" (green sparks rising around a ball), all drawn with the spot.
#pragma once
#include <string>

namespace KV {

bool BuildParticleFiles(const std::string &out_dir);

} // namespace KV
