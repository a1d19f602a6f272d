// The Gui's skin: the 30 images "Gui/button.gfx" … "Gui/shape_arrow_up.gfx" that the Gui manager
// loads when it starts, the browsers' entry icons "Gui/drive.gfx", "Gui/folder.gfx" and
// "Gui/file.gfx", and the project list's "Gui/folder_green.gfx" (a library) and
// "Gui/folder_blue.gfx" (an application), drawn by code (B8G8R8A8, 2D, with mip maps,
// power-of-two sides).
#pragma once
#include <string>

namespace KV {

// The file names below the output folder, in the manager's slot order (each file once): 0..29;
// null past them.
const char *GuiSkinFile(int i);
// The entry icons' file names below the output folder: drive, folder, file, green folder, blue
// folder (0..4); null past them.
const char *GuiEntryIconFile(int i);

// Panels keep their frame in the outer quarter of each side (the drawing's border fraction 0.25);
// the window background, stretched whole, is opaque without a frame; icons are white on
// transparent (tinted when drawn); the resize cursors are centred; the shadow is black with its
// alpha falling to 0 over the outer third.
bool BuildGuiSkin(const std::string &out_dir);

} // namespace KV
