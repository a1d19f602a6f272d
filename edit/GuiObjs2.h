// The Gui editor's objects: the engine's controls with a name for the Gui objects file, the set
// that owns them (one block container per editable kind), and the set's ".gobj" writer and reader.
// Sections: editable kinds, the set.
//
// Threads: the set and its controls belong to the main thread, like every Gui control.
#pragma once
#include "gui/Button.h"
#include "gui/CheckBox.h"
#include "gui/ComboBox.h"
#include "gui/Desktop.h"
#include "gui/GuiObjSet.h"
#include "gui/Progress.h"
#include "gui/Region.h"
#include "gui/SlideBar.h"
#include "gui/Slider.h"
#include "gui/Tabs.h"
#include "gui/Text.h"
#include "gui/TextLine.h"
#include "gui/Viewport.h"
#include "gui/Window.h"
#include "misc/Memb.h"

namespace KV {

class File;

namespace Edit {

// --- editable kinds ---

// What the editor adds to a control: the name the file stores (zero-terminated unless it fills
// all 48 units) and one number of the editor's.
struct GuiObj2 {
  Char name[48] = {};
  Int value = 0;

  void setName(const Str &text); // cut to 48 units
  Str nameText() const;
};

struct Button2 : Button, GuiObj2 {
  Button2();
};
struct CheckBox2 : CheckBox, GuiObj2 {
  CheckBox2();
};
struct ComboBox2 : ComboBox, GuiObj2 {
  ComboBox2();
};
struct GuiCustom2 : GuiCustom, GuiObj2 {
  GuiCustom2();
  void draw(const GuiContext &c) override; // its rectangle outlined in black
};
struct GuiImage2 : GuiImage, GuiObj2 {
  GuiImage2();
};
struct Progress2 : Progress, GuiObj2 {
  Progress2();
};
struct Region2 : Region, GuiObj2 {
  Region2();
  void update(const GuiContext &c) override; // the content size follows the children
};
struct SlideBar2 : SlideBar, GuiObj2 {
  SlideBar2();
};
struct Slider2 : Slider, GuiObj2 {
  Slider2();
};
struct Tabs2 : Tabs, GuiObj2 {
  Tabs2();
};
struct Text2 : Text, GuiObj2 {
  Text2();
};
struct TextLine2 : TextLine, GuiObj2 {
  TextLine2();
};
struct Viewport2 : Viewport, GuiObj2 {
  Viewport2();
  Bool load(File &f) override; // keeps the black clear, which a file can't hold
};
struct Window2 : Window, GuiObj2 {
  Window2();
};

// The editor's part of a control; null for a control of another kind.
GuiObj2 *EditPart(GuiObj *obj);
const GuiObj2 *EditPart(const GuiObj *obj);

} // namespace Edit

// --- the set ---

struct GuiObjs2 {
  Memb<Edit::Button2> buttons{32};
  Memb<Edit::CheckBox2> checkBoxes{32};
  Memb<Edit::ComboBox2> comboBoxes{32};
  Memb<Edit::GuiCustom2> customs{32};
  Memb<Edit::GuiImage2> images{32};
  Memb<Edit::Progress2> progresses{32};
  Memb<Edit::Region2> regions{32};
  Memb<Edit::SlideBar2> slideBars{32};
  Memb<Edit::Slider2> sliders{32};
  Memb<Edit::Tabs2> tabs{32};
  Memb<Edit::Text2> texts{32};
  Memb<Edit::TextLine2> textLines{32};
  Memb<Edit::Viewport2> viewports{32};
  Memb<Edit::Window2> windows{32};

  GuiObjs2() = default;
  GuiObjs2(const GuiObjs2 &) = delete;
  GuiObjs2 &operator=(const GuiObjs2 &) = delete;
  ~GuiObjs2() { clear(); }

  // The editable type codes, in the order of the containers (and of the file).
  static const Byte Types[14];

  _Memb *listOf(UInt type) const; // null for a type that is not editable
  GuiObj *New(UInt type);         // at the end of its container; null for a type that is not editable

  void clear();
  void remove(GuiObj *obj);
  Int indexOf(const GuiObj *obj) const;
  GuiObj *get(UInt type, Int index, Int tab = -1) const;
  void setVisible(Bool on);

  // Version 2. The table lists every top-level object in container order, each followed by its
  // children (a Tabs' tab by tab), so that a parent's record comes before its children's.
  Bool save(File &f) const;
  // Top-level objects go to the active desktop. On failure the objects read so far stay.
  Bool load(File &f);
};

} // namespace KV
