// Gui manager: the frame's part of it, and the hooks through which the display and the input
// devices, which stand below the Gui, reach it.
// Stand-in until the Gui toolkit lands.
#include "gui/Gui.h"
#include "graphics/Display.h"
#include "input/Input.h"

namespace KV {

GuiManager Gui;

void GuiManager::drawDrag() {}
void GuiManager::create() {}
void GuiManager::del() {}
void GuiManager::layoutDesktops(Flt oldW, Flt oldH) {}

// Set while the program starts, before anything can create the display or read input.
[[maybe_unused]] static const Bool HooksSet =
    (GuiHooks.create = [] { Gui.create(); }, GuiHooks.del = [] { Gui.del(); },
     GuiHooks.layoutDesktops = [](Flt w, Flt h) { Gui.layoutDesktops(w, h); },
     InputGui.textLineFocused = [] { return IsType(Gui.keyboardFocus, GO_TEXTLINE); },
     InputGui.hitTest = [](const Vec2 &pos) { return Gui.hitTest(pos); }, true);

} // namespace KV
