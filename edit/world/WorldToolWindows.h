// Three small closable windows of the World Editor that act on Enter: the go-to window (the
// views to an area cell), the grid plane level (the height of the editing plane) and the new world
// window (area size, heightmap and path resolution). Global, built once by the host.
//
// Threads: the Gui thread only.
#pragma once
#include "edit/EditWidgets.h"
#include "gui/TextLine.h"
#include "misc/Memv.h"

namespace KV {
namespace Edit {

struct GoTo : ClosableWindow {
  Text captions[2];
  TextLine lines[2]; // area cell x and y
  Button button;

  void create(GuiObj &parent);
  // When hidden: the lines take the focus point's area cell (the camera in effect's target).
  void show() override;
  void update(const GuiContext &c) override;
  void go();
};

struct GridPlaneLevel : ClosableWindow {
  Tabs tabs;
  MemvOf<Property> rows{32}; // the first edits WorldEditor::gridLevel

  ~GridPlaneLevel() override { rows.clear(); }
  void create(GuiObj &parent);
  void show() override;
  void update(const GuiContext &c) override;
  void del() override;
};

struct NewWorld : ClosableWindow {
  static CChar *const AREA_SIZES[3];
  static CChar *const HEIGHTMAP_RES[3];
  static CChar *const PATH_RES[3];

  Text texts[5]; // three captions, the density, its caption
  ComboBox areaSize, heightmapRes, pathRes;
  Button buttons[2]; // create, cancel

  void create(GuiObj &parent);
  // The density of the chosen resolution and size: "2.016 per meter" (the editor's language).
  static Str DensityText(Int heightmapRes, Int areaSize);
  void update(const GuiContext &c) override;
  void createWorld(); // hides the window and asks the World Editor for the new world
};

extern GoTo GoToWin;
extern GridPlaneLevel GridPlaneLevelWin;
extern NewWorld NewWorldWin;

// The three built (with the Gui's root as parent), and their hide when the World Editor is left.
void CreateWorldToolWindows(GuiObj &parent);
void HideWorldToolWindows();
void DeleteWorldToolWindows();

} // namespace Edit
} // namespace KV
