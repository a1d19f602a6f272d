// Gui manager: the frame's part of it.
#include "gui/Gui.h"

namespace KV {

GuiManager Gui;

void GuiManager::drawDrag() {}
void GuiManager::create() {}
void GuiManager::del() {}

} // namespace KV
