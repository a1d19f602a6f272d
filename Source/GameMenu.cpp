// The game menu window.
#include "Source/GameMenu.h"
#include "Source/Menu.h"
#include "Source/Options.h"
#include "Source/Quest.h"
#include "Source/Save.h"
#include "Source/StartUp.h"
#include "gui/Button.h"
#include "gui/Gui.h"
#include "gui/Window.h"
#include "platform/State.h"
#include "sound/Sound.h"

using namespace KV;

// Builds the pause window from its resource and binds its buttons to callbacks that receive the
// set as their pointer. Opening and closing both go through ToggleGameMenu, which keeps the mouse
// cursor in step with the window. IsGameMenuShown looks at GameMenuSet alone, whichever set was
// toggled.
GuiObjSet GameMenuSet;

static Window *MenuWindow(GuiObjSet &set) { return static_cast<Window *>(set.find(Str(), GO_WINDOW)); }

void BuildGameMenu(GuiObjSet &set) {
  set.load(u"gui/game menu.gobj");
  // Hidden before it joins the desktop, so the menu stays out of sight until it is toggled.
  set.hide();
  if (Gui.activeDesktop) set.addTo(*Gui.activeDesktop);
  Window &window = *static_cast<Window *>(set.get(Str(), GO_WINDOW));
  window.flags &= Byte(~WIN_MOVABLE);
  static_cast<Button *>(set.get(u"Save", GO_BUTTON))->setCallback(GameMenuSave, &set);
  static_cast<Button *>(set.get(u"Load", GO_BUTTON))->setCallback(GameMenuLoad, &set);
  static_cast<Button *>(set.get(u"Options", GO_BUTTON))->setCallback(GameMenuOptions, &set);
  static_cast<Button *>(set.get(u"Controls", GO_BUTTON))->setCallback(GameMenuControls, &set);
  static_cast<Button *>(set.get(u"Exit", GO_BUTTON))->setCallback(GameMenuExit, &set);
}

void ToggleGameMenu(GuiObjSet &set) {
  Window *window = MenuWindow(set);
  if (!window) return;
  window->fadeToggle();
  UpdateCursorVisibility();
  // Read after the toggle, this is the new state, so the sound plays on opening and not on
  // closing.
  if (!window->isHiddenOrFading()) PlaySound(u"sound/gui/menu.ogg", 0.5f, 0);
}

Bool IsGameMenuShown() {
  Window *window = MenuWindow(GameMenuSet);
  return window && !window->isHiddenOrFading();
}

// A failed save or load shows nothing; the menu closes either way.
void GameMenuSave(Ptr set) {
  SaveGame(SaveFilePath());
  ToggleGameMenu(*static_cast<GuiObjSet *>(set));
}
void GameMenuLoad(Ptr set) {
  LoadGame(SaveFilePath());
  ToggleGameMenu(*static_cast<GuiObjSet *>(set));
}
void GameMenuOptions(Ptr set) {
  ToggleOptions();
  ToggleGameMenu(*static_cast<GuiObjSet *>(set));
}
void GameMenuControls(Ptr set) {
  ToggleControls();
  ToggleGameMenu(*static_cast<GuiObjSet *>(set));
}
// The window is not toggled here; GameStateShut clears the whole set when the state ends.
void GameMenuExit(Ptr) { MenuState.set(0.5f); }
