// The material list: a window of the project's material files as previews, filled from the mesh's
// folder (in the Model Editor) and the data folder's material folders, loaded a few at a time
// while it is open; a left click hands a material to whatever opened the list, a right click opens
// it in the Material Editor.
//
// Threads: the Gui thread; the materials load through the store (its own lock).
#pragma once
#include "edit/material/MaterialEditor.h"
#include "gui/List.h"
#include "gui/Region.h"

namespace KV {
namespace Edit {

struct MaterialList : Window {
  struct Material {
    Int source = 0; // 0 beside the mesh, 1 in the data folder's material folders
    Str name;       // relative to the data folder
    MaterialRef material;
    ImageRef image; // the material's Base0, the preview
    Color color = Color(0, 0, 0, 0);
    Bool alpha = false;
  };

  Ptr target = nullptr; // what asked for a material
  Region region;
  List<Material> list;
  Memc<Material> entries;

  // Stores target, then shows the window when it is hidden and hides it otherwise.
  void toggle(Ptr target);
  void refresh();
  void show() override; // rebuilt when it was hidden
  void update(const GuiContext &c) override;
  void del() override;
  // Loads the entries' materials for at most 0.02 s of the clock after start (at least one).
  void loadSome(Dbl start);
};
extern MaterialList MaterialListWin;

} // namespace Edit
} // namespace KV
