// The World Editor's edit modes: the base every mode derives from and the object mode, which
// loads the data folder's enumerations and fills the menu of object parameter types.
//
// Threads: the Gui thread only.
#pragma once
#include "gui/CMenu.h"
#include "misc/Memc.h"
#include "misc/Str.h"

namespace KV {
namespace Edit {

struct EditMode {
  Str name;  // the World Editor ticks "World/" + name for its current mode
  Str text;  // kept for derived modes; nothing reads it
  Bool flag = false;
  Int value = 0;
  UShort small = 0;

  virtual ~EditMode() = default;
  virtual void create() {}              // once, after the Gui and the World Editor exist
  virtual void setActive(Bool on) = 0;  // shows or hides the mode's menu entry and windows
  virtual void update() {}              // every frame while the World Editor is shown
  virtual void drawBlend() {}           // the active mode's marks over the views, in the blend pass
};

struct EditModeObject : EditMode {
  // Enumeration files that could not be read: each left out, with its message.
  Memc<Str> messages;

  Bool dragging = false; // the right button moves the selection

  // Loads the enumerations and builds the object windows (properties, position, grid, list).
  void create() override;
  void del(); // the windows, before the Gui goes
  void setActive(Bool on) override;
  void update() override;
  void pickAndDrag();
  // Loads every ".enum" of the data folder's "Enum" folder, then fills ObjParamTypeMenu.
  void loadEnums();
  void fillTypeMenu();
};

extern EditModeObject ModeObject;
// Bool, Int, Real, String, Enum (its children the enumerations, in store order), Vec2, Vec,
// Vec4, Color: an entry's position is the ParamType it stands for.
extern MenuNode ObjParamTypeMenu;

} // namespace Edit
} // namespace KV
