// The front end's pictures, drawn by code: the sword cursor, the three intro logos, the menu's two
// backgrounds, the sun and the cloud layer. Text is set in the engine's font faces (DejaVu).
#pragma once
#include <string>
#include <vector>

namespace KV {

// The font faces the pictures use, below fontFolder (also the step's inputs).
std::vector<std::string> FrontImageFonts(const std::string &fontFolder);

// "Cursor/sword.gfx", "gfx/logo/kalvoran.gfx", "gfx/logo/graphics.gfx", "gfx/logo/physics.gfx",
// "gfx/background/0.gfx", "gfx/background/1.gfx", "gfx/sky/sun.gfx", "clouds/layers/0.gfx".
bool BuildFrontImages(const std::string &fontFolder, const std::string &out_dir);

} // namespace KV
