// The Gui manager as far as the frame and the display call it.
#pragma once
#include "misc/Types.h"

namespace KV {

struct GuiManager {
  // Draws the image being dragged at the mouse once a drag has lasted 0.18 s. No control can start
  // a drag until the toolkit exists, so there is nothing to draw yet.
  void drawDrag();
  // At display creation and deletion: text styles and skin images.
  void create();
  void del();
};
extern GuiManager Gui;

} // namespace KV
