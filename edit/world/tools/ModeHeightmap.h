// The World Editor's terrain mode: builds the shared brush window and the height, material and
// colour brushes, the three import windows and the heightmap resize window once, shows the brushes
// while the mode is on and hides all of them when it is left. It also builds the object brush's
// window (the object mode's, which the host shows with the object mode's "Brush" tab) and takes
// the terrain tools' drops.
//
// Threads: the Gui thread only.
#pragma once
#include "edit/world/EditMode.h"

namespace KV {
namespace Edit {

struct EditModeHeightmap : EditMode {
  void create() override;
  void setActive(Bool on) override;
  void update() override {} // the brushes act through their own windows
};
extern EditModeHeightmap ModeHeightmap;

} // namespace Edit
} // namespace KV
