// The Gui Editor (editor kind 3): its state window with the palette, the selection, a one-step
// undo, opening and saving Gui objects files through the save-changes question, creating objects
// at the mouse, dropped images, one property window per control kind, the position-and-size
// window, and the grid window that draws the screen proportions, the texts and the handles.
// Sections: windows, the editor.
//
// Threads: the Gui thread, like every control.
#pragma once
#include "edit/EditWidgets.h"
#include "edit/GuiObjs2.h"
#include "edit/SaveChanges.h"
#include "gui/WindowIO.h"
#include "misc/File.h"

namespace KV {
namespace Edit {

// --- windows ---

// The editor's state: a window with the palette of kinds to create.
struct GuiElements : Window {
  Tabs palette;
  GuiObj *selected = nullptr;
  Flt gridStep = 0; // 0: no snapping
  Byte placing = 0, changed = 0, undoAvailable = 0, undoChanged = 0;
  File undo; // the whole set before the last change, 65536-byte blocks
  Str path;  // the current file, full
  UInt paletteType = 0; // chosen in the palette: created where the mouse first leaves the editor's windows

  void update(const GuiContext &c) override;
};

// The rows of one control kind, bound to the selected object.
struct GuiPropWin : PropWin {
  Int kind = 0;
  Button newTab;            // Tabs only
  Button removeTab[12];     // "R" beside each tab's row
  GuiObj *target = nullptr; // the object the rows show
};

// The selected object's rectangle: left, top, width and height.
struct ObjectPosSize : ClosableWindow {
  struct Values {
    Flt x = 0, y = 0, w = 0, h = 0;
  };
  Values values;
  MemvOf<Property> rows{32};

  ~ObjectPosSize() override { rows.clear(); }
  void show() override; // takes an undo snapshot
  void update(const GuiContext &c) override;
};

// Covers the screen in front of the edited windows and draws the proportions, the texts and the
// selection's handles; the mouse passes through it.
struct WindowGrid : Window {
  void update(const GuiContext &) override {}
  void draw(const GuiContext &c) override;
  GuiObj *hitTest(const GuiContext &, const Vec2 &) override { return nullptr; }
  void hoverTest(const GuiContext &) override {}
};

// --- the editor ---

struct GuiEditor {
  GuiObjs2 objs;
  GuiElements elements;
  GuiPropWin propWins[GO_NUM];
  ObjectPosSize posSize;
  WindowGrid grid;
  WindowIO fileDialog;
  Str pendingPath; // waiting for the save-changes answer

  // What the mouse does to the selection: 0 nothing, 1 moving, 2 resizing by a handle.
  Int dragMode = 0;
  Int dragHandle = -1; // 0..7: corners left-top, right-top, right-bottom, left-bottom, then edges top, right, bottom, left
  Vec2 dragStart = Vec2(0, 0);
  Rectangle dragRect = Rectangle(0, 0, 0, 0);

  // Builds the windows on the desktop (hidden); the host adds its menus and texts.
  void create(Desktop &desk);
  void del();

  void setActive(Bool on);
  void open(const Str &path, Bool askToSave);
  void saveAs(const Str &path);
  Bool save();
  void unsavedElements(Memc<SaveChanges::Elm> &list) const;
  void setPath(const Str &path);
  void select(GuiObj *obj);
  void deselect();
  void deselectAll();
  GuiObj *create(UInt type);
  Bool drop(const Str &path);

  void undoSnapshot();
  Bool undo(); // the set as the last snapshot held it; false without one
  void markChanged();

  // The editor's object at or above obj (a tab leads to its Tabs); null when none.
  GuiObj *editorObjectAt(GuiObj *obj) const;
  // The selection's screen rectangle; false without a selection.
  Bool selectionRect(Rectangle &r) const;
  // The handle (0..7) under a screen point of the selection's extended rectangle; -1 none.
  Int handleAt(const Vec2 &point) const;
  // The mouse's moving and resizing of the selection, and placing a new object; every frame.
  void updateMouse();

  // Rebuilds the property rows of the selection's kind (Tabs: its tab rows).
  void buildPropWin(GuiObj &obj);
  void refreshPosSize();
};
extern GuiEditor GuiEditorObj;

// The handle squares: corners of half-size 0.008, edge midpoints of 0.007, on the rectangle
// extended by 0.008.
Rectangle HandleRect(const Rectangle &selection, Int handle);

} // namespace Edit
} // namespace KV
