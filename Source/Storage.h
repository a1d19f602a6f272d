// The storage window: the items of another character (a body being looted) beside the inventory
// window. A click on a row takes that item; a click with an item on the inventory cursor gives it.
//
// Threads: the main thread.
#pragma once
#include "Source/Objects.h"
#include "gui/GuiObjSet.h"

struct Chr;

struct StorageWindow : KV::Window {
  void hide() override;
  void update(const KV::GuiContext &c) override;
};

struct StorageGuiClass {
  ObjRef other;
  KV::GuiObjSet set;
  KV::_List *list = nullptr;

  void build();
  void setOther(Chr *chr);
  void refresh();
  KV::Bool isShown() const;
  void open();
  void close();
  void update(); // each game frame
  void clear();
  KV::Bool isOther(const Chr *chr) const;
};
extern StorageGuiClass StorageGui;
void BuildStorage();
