// The Gui manager as far as the frame, the display and input call it.
// Stand-in until the Gui toolkit lands: no desktop or control exists yet, so nothing is drawn,
// hit or laid out.
#pragma once
#include "misc/Types.h"

namespace KV {

struct Vec2;

// Control type codes; 0 = not created.
enum GuiObjType : UInt {
  GO_NONE, GO_BUTTON, GO_CHECKBOX, GO_COMBOBOX, GO_CMENU, GO_CUSTOM, GO_DESKTOP, GO_IMAGE, GO_LIST,
  GO_MENU, GO_PROGRESS, GO_REGION, GO_SLIDEBAR, GO_SLIDER, GO_TABS, GO_TEXT, GO_TEXTBOX, GO_TEXTLINE,
  GO_VIEWPORT, GO_WINDOW,
};

// The base of every control, as far as input needs it.
struct GuiObj {
  UInt type = GO_NONE;
};

inline Bool IsType(const GuiObj *obj, UInt type) { return obj && obj->type == type; }

struct GuiManager {
  GuiObj *keyboardFocus = nullptr; // receives keyboard input

  // The control under a screen position in the active desktop; null when there is none. No
  // desktop exists until the toolkit does.
  GuiObj *hitTest(const Vec2 &pos) const { return nullptr; }

  // Draws the image being dragged at the mouse once a drag has lasted 0.18 s. No control can start
  // a drag until the toolkit exists, so there is nothing to draw yet.
  void drawDrag();
  // At display creation and deletion: text styles and skin images.
  void create();
  void del();
  // After a change of the screen extents: keeps windows on screen.
  void layoutDesktops(Flt oldW, Flt oldH);
};
extern GuiManager Gui;

} // namespace KV
