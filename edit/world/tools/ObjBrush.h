// The object brush: a list of object parameter files from which the object mode inserts objects
// (a random entry each time) while the window is shown, its collision-radius setting, and the
// list saved and loaded as a small UTF-16 text file ("obj_list.txt").
//
// Threads: the Gui thread only.
#pragma once
#include "edit/EditWidgets.h"
#include "game/ObjectParams.h"
#include "gui/List.h"
#include "gui/Menu.h"
#include "gui/Region.h"
#include "gui/Text.h"
#include "gui/TextLine.h"
#include "gui/WindowIO.h"

namespace KV {
namespace Edit {

struct ObjBrush : ClosableWindow {
  struct Obj {
    Str name; // the object file's path, relative to the data folder
    ObjectParamsRef params;
  };

  Menu menu;
  Region region;
  List<Obj> list;
  Memc<Obj> objs; // sorted by name
  Button addButton;
  Text radiusText;
  TextLine radiusLine;
  WindowIO listIO, objIO;
  Str fileName;

  void create(GuiObj &parent);
  void hide() override;
  void show() override;
  void newList();
  void addObject(const Str &path);
  void addSelection();
  void remove(Int index);
  Bool load(const Str &path);
  Bool save(const Str &path);
  void update(const GuiContext &c) override;
  // The object insertion's share (WorldEditor::insertObject without an object of its own): a new
  // object based on a random entry at pos; false when the window is hidden or the list empty.
  Bool insert(const Vec &pos, Bool randomAngle, Bool normalAlign);
  void refreshList();
};
extern ObjBrush ObjBrushWin;

} // namespace Edit
} // namespace KV
