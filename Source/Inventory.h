// The inventory window: the backpack list and ten equipment slots of a character, drawn as icons
// over the figure of "gui/inventory.gobj"; clicks pick items up onto the cursor (slot 0), put them
// into slots or back, throw them into the world and drink potions.
//
// Threads: the main thread; the Gui's objects are the Gui's (drawn under its lock). The world
// loader may load the owner (a saved or new player): its refresh then waits for the main thread's
// next frame, since the loader holds the world's area lock, which comes after the Gui lock.
#pragma once
#include "gui/GuiObjSet.h"

#include <atomic>

struct Chr;

struct InventoryWindow : KV::Window {
  void hide() override;
  void show() override;
  void update(const KV::GuiContext &c) override;
};

struct InventoryGuiClass {
  Chr *owner = nullptr;
  KV::GuiObjSet set;
  KV::_List *list = nullptr;
  KV::GuiImage *slotImages[11] = {};
  KV::Region *slotRegions[11] = {}; // 1..10
  KV::UInt mainThread = 0;                   // the thread that built the window
  std::atomic<KV::Bool> refreshPending{false}; // a refresh asked by another thread

  void build();
  void setOwner(Chr *chr);
  void refresh();
  void refreshIfPending() {
    if (refreshPending.exchange(false)) refresh();
  }
  void refreshIfOwner(Chr *chr) {
    if (chr == owner) refresh();
  }
  KV::Bool isShown() const;
  void show();
  void hide();
  void toggle();
  void handleMouse(Chr &chr);
  void drawHeld();
  void clear(); // the game's end: the window and its controls go
};
extern InventoryGuiClass InventoryGui;
void BuildInventory();
