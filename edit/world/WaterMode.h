// The World Editor's water mode: picks lake points and river vertices under the mouse, selects
// them with the left button, drags them (or whole polygons, lakes and rivers, depths and radii)
// with the right, and edits water materials in a property window that takes a material from, or
// gives it to, a picked lake or river.
//
// Threads: the Gui thread only.
#pragma once
#include "edit/world/EditMode.h"
#include "gui/Menu.h"
#include "gui/Property.h"
#include "gui/Tabs.h"
#include "gui/Window.h"
#include "mesh/Water.h"
#include "misc/Memv.h"
#include "misc/Uid.h"

namespace KV {
namespace Edit {

struct Lake;
struct River;

// "Water Modes": the tabs "Lake" and "River".
struct WaterEdit : Window {
  Tabs tabs;
  void create(GuiObj &parent);
};

struct WaterParamsEditor : Window {
  Tabs modeTabs; // "Get From", "Apply To", "Set Default"; -1 none
  MemvOf<Property> rows{32};
  MenuNode menuRoot;
  Menu menu; // "File"
  WaterMaterial temp;
  WaterMaterial *edited = nullptr; // &temp or a stored material

  ~WaterParamsEditor() override { rows.clear(); }
  void create(GuiObj &parent);
  void del() override;
  void set(WaterMaterial *m); // null: newMaterial
  void newMaterial();         // temp takes the default water's values
  void refresh();             // the title and every row from the edited material
  // A file dropped on the text line of a texture row becomes its image (true).
  Bool dropTexture(const Str &path);
  // The plain update, then every row into the edited material, so the water shows it at once.
  void update(const GuiContext &c) override;
  void reload();
  void overwrite();
  void saveAs(const Str &path);
  void loadFrom(const Str &path);
  Str fileName() const; // of the edited material; empty for temp
};

// A lake point or a river vertex, held by id and index (resolved when used).
struct WaterPick {
  UID id;
  Int poly = -1, point = -1; // a lake's polygon and point; a river's vertex in point
  void clear() { poly = point = -1; }
};

struct EditModeWater : EditMode {
  WaterPick pickedLake, selectedLake, pickedRiver, selectedRiver;
  Flt dragScale = 1;
  Flt cursorHeight = 0; // the selected lake point's height: the cursor's plane in this mode

  void create() override;
  void setActive(Bool on) override;
  void update() override;
  void drawBlend() override; // the lakes and rivers, their points, the picked and the selected

  Lake *lake(const WaterPick &p) const;   // null unless p names an existing point
  River *river(const WaterPick &p) const; // likewise a vertex
  void pick();
  void click();
  void drag(Bool pushed);
  void dragLake(Lake &l, const Vec &m, Flt v);
  void dragRiver(River &r, const Vec &m, Flt v, Flt dxy);
};

// The World Editor's drop hook while the water mode is built: a file dropped on a texture row of
// the material window, else the hook that was installed before.
Bool WaterDropHook(const Str &path);
void UninstallWaterDropHook(); // the hook installed before comes back

extern WaterEdit WaterEditWin;
extern WaterParamsEditor WaterParamsWin;
extern EditModeWater ModeWater;

} // namespace Edit
} // namespace KV
