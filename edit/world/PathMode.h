// The World Editor's path mode: the world's path settings (window "Path Settings", which the world
// build uses for the path meshes) and the optional manual 2D path grid of each area (window
// "Edit Mode" with its toggle "2D"), painted by hand or by the terrain's slope.
//
// Threads: the Gui thread only.
#pragma once
#include "edit/world/EditMode.h"
#include "gui/Button.h"
#include "gui/Property.h"
#include "gui/Text.h"
#include "gui/Window.h"
#include "misc/Memv.h"

namespace KV {
namespace Edit {

struct Area;

struct PathMeshProps : Window {
  MemvOf<Property> rows{32}; // cell size, controller radius and height, max slope (degrees), max climb
  Text texts[4];             // "Cells per Meter:", its value, "Radius Cells:", its value
  Button buttons[4];         // cells per meter "<" ">", radius cells "<" ">"

  ~PathMeshProps() override { rows.clear(); }
  void create(GuiObj &parent);
  void del() override;
  // Every row reloads its value from the World Editor's settings; the two derived texts are
  // rewritten.
  void refresh();

  // The buttons' steps on the World Editor's settings (through the stamping setters).
  static void MoreCellsPerMeter();
  static void FewerCellsPerMeter();
  static void MoreRadiusCells();
  static void FewerRadiusCells();
  static Str CellsPerMeterText(); // two decimals
  static Int RadiusCells();
};

struct PathMode : Window {
  Button twoD; // toggle: manual 2D path editing

  void create(GuiObj &parent);
  void toggled(); // the "Path" menu entry and the "Path Settings" window follow the toggle
};

struct EditModePath : EditMode {
  Bool painting = false;

  void create() override;
  void setActive(Bool on) override;
  void update() override;
};

extern PathMeshProps PathMeshPropsWin;
extern PathMode PathModeWin;
extern EditModePath ModePath;

// One area's path grid painted under the cursor: the grid made P x P when missing (P the world's
// path resolution), the cell under cursor widened by WorldEditor::sizeInfo. Manual: cells become 0
// with the left button, else 255. Slope: a cell over a quad whose triangle normals dip below 0.77
// becomes 255 with the right button, a cell over flat quads 0 with the left; areas without a
// heightmap are left alone. Snapshots the area first.
void PaintAreaPath(Area &area, const Vec &cursor, Bool left, Bool right, Bool slope);

} // namespace Edit
} // namespace KV
