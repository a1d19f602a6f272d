// The inventory window (Source/Inventory.h).
#include "Source/Inventory.h"
#include "port/os/Thread.h"
#include "Source/Chr.h"
#include "Source/StartUp.h"
#include "Source/Storage.h"
#include "graphics/Display.h"
#include "gui/Gui.h"
#include "input/Mouse.h"
#include "input/Touch.h"

#include <cmath>
#include <cstddef>

using namespace KV;

// Shows a character's items as a list and ten slot images, and moves them by mouse. Slots only
// refer to items that stay in the owner's inventory, so wearing or holding one merely hides its
// row, and refresh has to follow each change of the slots to rebuild both views. BuildInventory
// must run on the main thread before anything else here, since it records the thread on which
// refresh may touch the controls. The window class ties the inventory to the storage window and to
// the cursor's visibility.
InventoryGuiClass InventoryGui;

// Indexed by slot number, so the order matters; slot 0 has no region in the window.
static CChar *const SlotRegionNames[11] = {nullptr, u"head", u"neck", u"arm l", u"arm r", u"body", u"hands", u"legs", u"feet", u"finger l", u"finger r"};

// --- the list's columns, shared with the storage window ---

static Str ItemName(CPtr record) { return static_cast<const Item *>(record)->name; }
static Str ItemPower(CPtr record) {
  Str s;
  s += static_cast<const Item *>(record)->power;
  return s;
}

// The icon member's place in the record, without -Winvalid-offsetof's complaint about the bases.
static Int IconOffset() {
  // Raw storage of the right size and alignment: no Item is constructed, only the distance between
  // two addresses is taken.
  alignas(Item) static Byte probe[sizeof(Item)];
  const Item *item = reinterpret_cast<const Item *>(probe);
  return Int(reinterpret_cast<const Byte *>(&item->icon) - probe);
}

void SetItemColumns(_List &list) {
  ListColumn columns[3] = {ListColumn(MEMBER_IMAGE_REF, IconOffset(), Int(sizeof(ImageRef)), 0.21f, u"+"),
                           ListColumn(ItemName, 0.52f, u"Name"), ListColumn(ItemPower, 0.21f, u"Power")};
  list.create();
  list.setColumns(columns, 3);
  list.setElementHeight(0.08f);
}

// --- building ---

void InventoryGuiClass::build() {
  // Has to come before load, so that the window it creates is an InventoryWindow, with its own
  // show, hide and update.
  set.windows.replaceClass<InventoryWindow>();
  set.load(u"gui/inventory.gobj");
  set.hide();
  if (Gui.activeDesktop) set.addTo(*Gui.activeDesktop);
  Window *w = static_cast<Window *>(set.get(Str(), GO_WINDOW));
  // Leaves the right edge 0.05 inside the screen: with an extent of 1.5 and a right edge at 0.4
  // the shift is 1.05, which ends at 1.45.
  w->move(Vec2(Display.extent.x - 0.05f - w->rect.max.x, 0));
  for (Int s = 1; s <= 10; s++) {
    slotRegions[s] = static_cast<Region *>(set.get(SlotRegionNames[s], GO_REGION));
    slotImages[s] = &set.images.New();
    slotImages[s]->create(slotRegions[s]->rect, ImageRef());
    if (slotRegions[s]->parent) slotRegions[s]->parent->add(*slotImages[s]);
    else w->add(*slotImages[s]);
  }
  // Slot 0 gets an empty, hidden image, so the loop below can dereference all eleven pointers.
  slotImages[0] = &set.images.New();
  slotImages[0]->create(Rectangle(0, 0, 0, 0), ImageRef());
  slotImages[0]->hide();
  for (GuiImage *image : slotImages) image->color = Color(0, 0, 0, 0);
  list = &set.lists.New();
  SetItemColumns(*list);
  static_cast<Region *>(set.get(u"Backpack", GO_REGION))->add(*list);
  refresh();
}

void BuildInventory() {
  // Set before build, because build ends in refresh, which on any thread but the recorded one only
  // marks itself pending.
  InventoryGui.mainThread = OS::CurrentThreadId();
  InventoryGui.build();
}

void InventoryGuiClass::clear() {
  // These pointers lead into the set's objects, so they are dropped before the set is cleared. A
  // null list also makes refresh and handleMouse return early.
  list = nullptr;
  for (Int s = 0; s < 11; s++) slotImages[s] = nullptr, slotRegions[s] = nullptr;
  set.clear();
}

// --- showing ---

void InventoryGuiClass::setOwner(Chr *chr) {
  if (chr == owner) return;
  owner = chr;
  refresh();
}

void InventoryGuiClass::refresh() {
  if (OS::CurrentThreadId() != mainThread) {
    refreshPending = true;
    return;
  }
  if (!list) return;
  if (!owner) {
    list->clearData();
    for (GuiImage *image : slotImages)
      if (image) image->setImage(ImageRef());
    return;
  }
  const Int n = owner->inventory.count();
  // One byte per item, 0 for those in a slot: three items with the second worn give 1, 0, 1. A
  // slot item not found in the inventory changes nothing.
  Mems<Byte> visible;
  visible.setNum(n);
  for (Int i = 0; i < n; i++) visible[i] = 1;
  for (Int s = 10; s >= 0; s--)
    if (owner->slots[s].valid()) {
      const Int i = owner->inventory.Memv::indexOf(owner->slots[s].object);
      if (i >= 0) visible[i] = 0;
    }
  list->setData(owner->inventory, n ? visible.data : nullptr, true);
  for (Int s = 10; s >= 1; s--) {
    GuiImage &image = *slotImages[s];
    Item *item = owner->slotItem(s);
    if (item && item->icon.resource()) {
      image.setImage(item->icon);
      image.setRect(item->iconRect(slotRegions[s]->rect));
    } else {
      image.setImage(ImageRef());
    }
  }
}

Bool InventoryGuiClass::isShown() const {
  const Window *w = static_cast<const Window *>(set.find(Str(), GO_WINDOW));
  return w && !w->hidden;
}

void InventoryGuiClass::show() {
  if (Window *w = static_cast<Window *>(set.find(Str(), GO_WINDOW))) w->show();
}

void InventoryGuiClass::hide() {
  if (Window *w = static_cast<Window *>(set.find(Str(), GO_WINDOW))) w->hide();
}

void InventoryGuiClass::toggle() {
  if (isShown()) hide();
  else show();
}

// --- clicks ---

void InventoryGuiClass::handleMouse(Chr &chr) {
  if (!owner || !chr.alive() || !list) return;
  if (Mouse.buttons[0] & BUTTON_PUSHED) {
    GuiObj *focus = Gui.mouseFocus;
    if (Item *held = chr.slotItem(SLOT_CURSOR)) {
      if (focus == list) {
        // Putting an item back only clears the reference; the item never left the inventory, so
        // refresh brings its row back.
        chr.slots[SLOT_CURSOR].clear();
        refresh();
      } else if (!focus || focus == Gui.activeDesktop) {
        Game::Obj *dropped = chr.drop(*held, nullptr);
        if (Item *thrown = dynamic_cast<Item *>(dropped)) {
          // The quarter turn makes yaw 0 point along +z: the throw is then (0, 0, 3).
          const Flt a = chr.yaw + PI_2;
          thrown->actor.setVelocity(Vec(std::cos(a) * 3, 0, std::sin(a) * 3));
        }
      }
    } else if (focus == list) {
      if (const Item *row = static_cast<const Item *>(list->visibleElement(list->cursor)))
        chr.slots[SLOT_CURSOR].set(const_cast<Item *>(row));
      refresh();
    }
    for (Int k = 10; k >= 0; k--) {
      // The mouse may rest on a slot's image or on the region beneath it, so both count. The list
      // matches neither, so a click handled there does not also swap.
      if (!focus || (focus != slotImages[k] && (k == 0 || focus != slotRegions[k]))) continue;
      if (!chr.canSwapSlots(0, k)) continue;
      // One swap covers taking off, putting on and exchanging: with a sword held over a slot with
      // an axe, the sword is equipped and the axe ends up in slot 0 with its effects stopped.
      std::swap(chr.slots[0], chr.slots[k]);
      if (Item *now = chr.slotItem(k)) chr.equip(*now);
      if (Item *back = chr.slotItem(0)) back->stopEffects();
      refresh();
    }
  } else if ((Mouse.buttons[1] & BUTTON_PUSHED) && Gui.mouseFocus == list) {
    if (const Item *row = static_cast<const Item *>(list->visibleElement(list->cursor)))
      chr.usePotion(*const_cast<Item *>(row));
  }
}

void InventoryGuiClass::drawHeld() {
  if (!owner) return;
  if (Item *held = owner->slotItem(SLOT_CURSOR)) held->drawIcon(Mouse.pos);
}

// --- the window ---

void InventoryWindow::show() {
  if (!hidden) return;
  GuiObj::show();
  UpdateCursorVisibility();
}

void InventoryWindow::hide() {
  // A repeated hide must not close the storage window again.
  if (hidden) return;
  Window::hide();
  StorageGui.close();
  UpdateCursorVisibility();
}

void InventoryWindow::update(const GuiContext &c) {
  Window::update(c);
  // Only the window's bare surface counts; a right click on a list row goes to usePotion instead.
  if (Gui.mouseFocus == this && (Mouse.buttons[1] & BUTTON_PUSHED)) {
    Mouse.consume(1);
    hide();
    return;
  }
  for (Int i = 0; i < Touches.count; i++)
    if (Touches[i].guiObj && contains(Touches[i].guiObj) && (Touches[i].state & BUTTON_DOUBLE)) {
      hide();
      return;
    }
}
