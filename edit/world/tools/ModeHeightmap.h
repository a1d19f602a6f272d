// The World Editor's terrain mode: builds the shared brush window and the height, material and
// colour brushes once, shows them while the mode is on and hides them when it is left. It also
// builds the object brush's window (the object mode's, which the host shows with the object
// mode's "Brush" tab) and takes the terrain tools' drops.
// Stand-in: the heightmap, colour-map and material-map import windows and the heightmap resize
// window are not built yet; create and setActive leave them out.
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
