// The storage window (Source/Storage.h).
#include "Source/Storage.h"
#include "Source/Chr.h"
#include "Source/Inventory.h"
#include "Source/Player.h"
#include "gui/Gui.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "input/Touch.h"

using namespace KV;

// Shows another character's inventory and moves items between it and the player. setOther binds
// the character and refresh fills the list from it; update turns clicks on the list into giveTo or
// takeFrom. build has to run first: while list is null, refresh and update do nothing.
StorageGuiClass StorageGui;

void SetItemColumns(_List &list);

static constexpr Int KEY_ESCAPE = 1;

void StorageGuiClass::build() {
  set.windows.replaceClass<StorageWindow>();
  set.load(u"gui/storage.gobj");
  set.hide();
  if (Gui.activeDesktop) set.addTo(*Gui.activeDesktop);
  static_cast<Window *>(set.get(Str(), GO_WINDOW))->move(Vec2(-0.7f, 0.4f));
  list = &set.lists.New();
  SetItemColumns(*list);
  static_cast<Region *>(set.get(u"Backpack", GO_REGION))->add(*list);
}

void BuildStorage() { StorageGui.build(); }

void StorageGuiClass::clear() {
  other.clear();
  // The list belongs to the set, so the pointer is dropped along with it.
  list = nullptr;
  set.clear();
}

Bool StorageGuiClass::isOther(const Chr *chr) const { return chr && other.object == chr; }

void StorageGuiClass::setOther(Chr *chr) {
  // An equal pointer is not enough for a character: differs must also find no change, otherwise it
  // is bound again.
  if (other.object == chr && (!chr || !other.differs(chr))) return;
  if (chr) other.set(chr);
  else other.clear();
  refresh();
}

void StorageGuiClass::refresh() {
  if (!list) return;
  Text *name = static_cast<Text *>(set.find(u"Name", GO_TEXT));
  if (name) name->setText(Str());
  // An invalid reference or an object that is not a Chr ends like no character at all: empty list,
  // closed window.
  Chr *chr = other.valid() ? dynamic_cast<Chr *>(other.object) : nullptr;
  if (chr) {
    if (name) name->setText(chr->name);
    list->setData(chr->inventory, nullptr, true);
    return;
  }
  list->clearData();
  close();
}

Bool StorageGuiClass::isShown() const {
  const Window *w = static_cast<const Window *>(set.find(Str(), GO_WINDOW));
  return w && !w->hidden;
}

void StorageGuiClass::open() { set.show(); }

void StorageGuiClass::close() {
  if (isShown()) set.hide();
}

void StorageGuiClass::update() {
  Player *player = ThePlayer();
  if (!player || !other.valid() || !list) return;
  Chr *chr = dynamic_cast<Chr *>(other.object);
  if (!chr) return;
  // A distance of 3.9 keeps the window open; 4 closes it and the inventory.
  if (isShown() && (chr->pos() - player->pos()).length() >= 4) {
    close();
    InventoryGui.hide();
  }
  if (Gui.mouseFocus == list && (Mouse.buttons[0] & BUTTON_PUSHED) && player->alive()) {
    // A held item goes first: the click gives it even when a row is under the cursor. A row is
    // taken only with the cursor slot empty.
    if (Item *held = player->slotItem(SLOT_CURSOR)) {
      player->giveTo(*held, *chr);
    } else if (const Item *row = static_cast<const Item *>(list->visibleElement(list->cursor))) {
      player->takeFrom(*const_cast<Item *>(row), *chr);
    }
  }
}

void StorageWindow::hide() {
  // Without this test, hiding an already hidden storage window would also close an inventory
  // opened on its own.
  if (hidden) return;
  Window::hide();
  InventoryGui.hide();
}

void StorageWindow::update(const GuiContext &c) {
  Window::update(c);
  if (Gui.activeWindow == this && ((Keyboard.keyState[KEY_ESCAPE] & KEY_PUSHED) || (Mouse.buttons[1] & BUTTON_PUSHED))) {
    hide();
    Keyboard.consumeAll();
    Mouse.consumeAll();
    return;
  }
  for (Int i = 0; i < Touches.count; i++)
    if (Touches[i].guiObj && contains(Touches[i].guiObj) && (Touches[i].state & BUTTON_DOUBLE)) {
      hide();
      return;
    }
}
