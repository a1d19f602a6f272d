// The Gui objects file (".gobj", "GOBJ", versions 0 to 2) and the set that owns what it loads:
// per-type lists of controls, the table of names and parents, lookups by name, attaching the
// top-level controls to a desktop.
#pragma once
#include "gui/Button.h"
#include "gui/CheckBox.h"
#include "gui/ComboBox.h"
#include "gui/Desktop.h"
#include "gui/List.h"
#include "gui/Menu.h"
#include "gui/Progress.h"
#include "gui/Region.h"
#include "gui/Slider.h"
#include "gui/Tabs.h"
#include "gui/Text.h"
#include "gui/TextLine.h"
#include "gui/Viewport.h"
#include "gui/Window.h"
#include "misc/Memb.h"
#include "misc/Mems.h"

namespace KV {

// One control of the file, as version 2 stores it (112 bytes).
struct GuiObjRecord {
  Char name[48];   // zero-padded; may fill all 48
  Byte type;       // GuiObjType
  Byte parentType; // 0: top level
  Byte padding[2];
  Int index;       // in its type's list
  Int parentIndex;
  Int parentTab;   // a Tabs parent: the tab; -1 the Tabs itself
};
static_assert(sizeof(GuiObjRecord) == 112, "stored as it is");

struct GuiObjSet {
  Mems<GuiObjRecord> table;
  Memb<Button> buttons{32};
  Memb<CheckBox> checkBoxes{32};
  Memb<ComboBox> comboBoxes{32};
  Memb<CMenu> cmenus{32};
  Memb<GuiCustom> customs{32};
  Memb<Desktop> desktops{32};
  Memb<GuiImage> images{32};
  Memb<_List> lists{32};
  Memb<Menu> menus{32};
  Memb<Progress> progresses{32};
  Memb<Region> regions{32};
  Memb<SlideBar> slideBars{32};
  Memb<Slider> sliders{32};
  Memb<Tabs> tabs{32};
  Memb<Text> texts{32};
  Memb<TextBox> textBoxes{32};
  Memb<TextLine> textLines{32};
  Memb<Viewport> viewports{32};
  Memb<Window> windows{32};

  GuiObjSet() = default;
  GuiObjSet(const GuiObjSet &) = delete;
  GuiObjSet &operator=(const GuiObjSet &) = delete;
  ~GuiObjSet() { clear(); }

  void clear();
  // A failed load keeps what was read so far in the lists, unattached.
  Bool load(const Str &name);
  Bool load(File &f);
  // Version 2: the table, then the controls in table order.
  Bool save(File &f) const;

  _Memb *list(UInt type) const; // null for types without a list
  GuiObj *byIndex(UInt type, Int index, Int tab = -1) const;
  GuiObj *find(const Str &name, UInt type) const;
  // find, or the program ends naming the control.
  GuiObj *get(const Str &name, UInt type) const;
  void addTo(GuiObj &parent) const;
  void hide() const;
  void show() const;
  void activate() const;
};

} // namespace KV
