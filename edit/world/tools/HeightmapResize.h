// The heightmap and path resize windows: the world's heightmap samples (or 2D path cells) per area
// side changed, every area file rewritten at the new resolution. Each file is replaced whole and the world's settings take
// the new value only after the last area, so a stop midway leaves every area readable at one of
// the two resolutions (loading brings it to the settings' one).
// The texts are English whatever the application language, as in the other terrain tool windows.
//
// Threads: the Gui thread only; the whole world is rewritten inside the button's callback.
#pragma once
#include "edit/EditWidgets.h"
#include "gui/ComboBox.h"

namespace KV {
namespace Edit {

struct HeightmapResize : ClosableWindow {
  Text fromLabel, fromValue, toLabel;
  ComboBox toCombo;
  Button resize;
  Bool paths = false; // the path resize window

  void create(GuiObj &parent);
  // When hidden: "From:" shows the current resolution (the heightmap's as its power of two, 64
  // for 65 samples).
  void show() override;
};
struct PathResize : HeightmapResize {
  PathResize() { paths = true; }
};
extern HeightmapResize HeightmapResizeWin;
extern PathResize PathResizeWin;

void ResizeHeightmaps();
void ResizePaths();
// The rewrites themselves, for a resolution as the setters round it; false when it was the
// current one.
Bool ResizeWorldHeightmaps(Int res);
Bool ResizeWorldPaths(Int res);

} // namespace Edit
} // namespace KV
