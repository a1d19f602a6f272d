// The inventory and storage windows driven by pushed clicks on the built data: slots that take or
// refuse, the cursor item, throwing, drinking, Ctrl, the icons' size; looting a body, walking away
// and F closing both windows, and a deleted other closing on refresh.
#include "Characters.h"

#include "Source/Inventory.h"
#include "Source/Storage.h"
#include "graphics/Display.h"
#include "gui/Gui.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "misc/Text.h"

#include <cmath>

namespace KV {
namespace Test {
namespace {

struct Backpack : Land {
  // The pointer moved onto a screen point, then a click of the SDL button there.
  static void moveTo(const Vec2 &p) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(static_cast<SDL_Window *>(Wnd::NativeWindow()));
    e.motion.x = Int((p.x / Display.extent.x + 1) * 0.5f * Display.width);
    e.motion.y = Int((1 - p.y / Display.extent.y) * 0.5f * Display.height);
    // The device reads the cursor's place from the window system, which the warp moves.
    SDL_WarpMouseInWindow(static_cast<SDL_Window *>(Wnd::NativeWindow()), e.motion.x, e.motion.y);
    push(e);
    frame();
    frame();
  }
  static void clickAt(const Vec2 &p, Int sdlButton = SDL_BUTTON_LEFT) {
    moveTo(p);
    button(sdlButton, true);
    frame();
    button(sdlButton, false);
    frame();
  }
  static Vec2 Centre(const GuiObj &o) { return o.screenPos() + Vec2(o.rect.width() * 0.5f, -o.rect.height() * 0.5f); }
  // The middle of the list's first row.
  static Vec2 FirstRow(const _List &l) { return l.screenPos() + Vec2(0.3f, -(l.columnHeight + l.rowHeight * 0.5f)); }
  static Item *Named(Chr &c, const char *name) {
    for (Int i = 0; i < c.inventory.count(); i++)
      if (EqualText(c.inventory.elm(i).name, name)) return &c.inventory.elm(i);
    return nullptr;
  }
  static Item &Drop(CChar *set, const Vec &at) {
    ObjectParams p = At(set, at);
    Item *item = dynamic_cast<Item *>(TheWorld.spawnObject(p, p.matrix));
    EXPECT_TRUE(item);
    return *item;
  }
};

TEST_F(Backpack, InventoryClicksEquipRefuseThrowAndDrink) {
  Player &p = enter();
  p.slots[SLOT_ARM_R].clear(); // the rogue's axe back into the backpack
  InventoryGui.refresh();
  tap(SDL_SCANCODE_TAB);
  ASSERT_TRUE(InventoryGui.isShown());
  EXPECT_TRUE(Mouse.visible());
  // A new item while the window is open goes onto the cursor, with Ctrl into the backpack.
  Keyboard.ctrl = true;
  p.pickUp(Drop(u"obj/health-potion.obj", p.pos() + Vec(0.5f, 0.2f, 0)));
  Keyboard.ctrl = false;
  EXPECT_FALSE(p.slots[SLOT_CURSOR].valid());
  p.pickUp(Drop(u"obj/sword.obj", p.pos() + Vec(0.5f, 0.2f, 0)));
  Item *sword = Named(p, "Sword");
  ASSERT_TRUE(sword);
  EXPECT_FALSE(p.slots[SLOT_CURSOR].differs(sword));
  EXPECT_EQ(InventoryGui.list->visibleCount, 2) << "the axe and the potion; the held sword is not listed";
  // The helmet's slot refuses the sword; the right arm takes it.
  clickAt(Centre(*InventoryGui.slotRegions[SLOT_HEAD]));
  EXPECT_FALSE(p.slots[SLOT_CURSOR].differs(sword));
  EXPECT_FALSE(p.slots[SLOT_HEAD].valid());
  clickAt(Centre(*InventoryGui.slotRegions[SLOT_ARM_R]));
  EXPECT_FALSE(p.slots[SLOT_ARM_R].differs(sword));
  EXPECT_FALSE(p.slots[SLOT_CURSOR].valid());
  EXPECT_EQ(InventoryGui.list->visibleCount, 2);
  // Its icon: 32 pixels at 0.002 a pixel, centred on the region it fits.
  const GuiImage &icon = *InventoryGui.slotImages[SLOT_ARM_R];
  EXPECT_TRUE(icon.image.resource());
  EXPECT_NEAR(icon.rect.width(), 0.064f, 1e-5f);
  EXPECT_NEAR(icon.rect.height(), 0.064f, 1e-5f);
  EXPECT_NEAR(icon.rect.center().x, InventoryGui.slotRegions[SLOT_ARM_R]->rect.center().x, 1e-5f);
  // An occupied slot with an empty cursor gives its item to the cursor.
  clickAt(Centre(*InventoryGui.slotRegions[SLOT_ARM_R]));
  EXPECT_FALSE(p.slots[SLOT_CURSOR].differs(sword));
  EXPECT_FALSE(p.slots[SLOT_ARM_R].valid());
  // A click on nothing throws it in front of the character at 3 units a second.
  const Flt a = p.yaw + PI_2;
  clickAt(Vec2(-Display.extent.x + 0.1f, -Display.extent.y + 0.1f));
  EXPECT_FALSE(Named(p, "Sword"));
  Item *thrown = nullptr;
  for (Int i = 0; i < Items.count(); i++)
    if (EqualText(Items.elm(i).name, "Sword")) thrown = &Items.elm(i);
  ASSERT_TRUE(thrown);
  Vec v = thrown->actor.getVelocity();
  v.y = 0;
  EXPECT_GT(v.length(), 1.5f) << "thrown, not dropped";
  EXPECT_GT(Dot(Normalize(v), Vec(std::cos(a), 0, std::sin(a))), 0.9f);
  // A right click on the list drinks the row's potion (the list sorts by its rows: find it).
  p.health = p.maxHealth - 20; // the potion's 40 is capped
  for (Int row = 0; row < InventoryGui.list->visibleCount && Named(p, "Health Potion"); row++) {
    clickAt(FirstRow(*InventoryGui.list) - Vec2(0, InventoryGui.list->rowHeight * row));
    clickAt(FirstRow(*InventoryGui.list) - Vec2(0, InventoryGui.list->rowHeight * row), SDL_BUTTON_RIGHT);
    // the left click put the row onto the cursor: back into the list
    if (p.slots[SLOT_CURSOR].valid()) clickAt(FirstRow(*InventoryGui.list));
  }
  EXPECT_FALSE(Named(p, "Health Potion"));
  EXPECT_NEAR(p.health, p.maxHealth, 0.1f);
}

} // namespace
} // namespace Test
} // namespace KV

namespace KV {
namespace Test {
namespace {

TEST_F(Backpack, LootingABodyTakeGiveWalkAwayAndF) {
  Player &p = enter();
  AI &body = spawn(u"obj/goblin-key.obj", p.pos() + Vec(1.5f, 0, 0));
  frame(); // posed where it stands
  body.damage(1000, nullptr);
  ASSERT_FALSE(body.alive());
  const Int carried = body.inventory.count(); // the key and the potion (its axe fell)
  ASSERT_GE(carried, 2);
  p.talk(body);
  EXPECT_TRUE(StorageGui.isShown());
  EXPECT_TRUE(InventoryGui.isShown());
  EXPECT_EQ(std::string(AnsiStr(static_cast<Text *>(StorageGui.set.find(u"Name", GO_TEXT))->text).text()), "Goblin");
  // A click on a row takes that item; with an item on the cursor a click gives it.
  const Int mine = p.inventory.count();
  clickAt(FirstRow(*StorageGui.list));
  EXPECT_EQ(body.inventory.count(), carried - 1);
  EXPECT_EQ(p.inventory.count(), mine + 1);
  ASSERT_TRUE(p.slots[SLOT_CURSOR].valid()) << "taken while the inventory shows: onto the cursor";
  clickAt(FirstRow(*StorageGui.list));
  EXPECT_EQ(body.inventory.count(), carried);
  EXPECT_EQ(p.inventory.count(), mine);
  EXPECT_FALSE(p.slots[SLOT_CURSOR].valid());
  EXPECT_EQ(StorageGui.list->visibleCount, carried) << "the list follows the body's items";
  // F closes both.
  tap(SDL_SCANCODE_F);
  EXPECT_FALSE(StorageGui.isShown());
  EXPECT_FALSE(InventoryGui.isShown());
  // Walking 4 units away closes both.
  p.talk(body);
  ASSERT_TRUE(StorageGui.isShown());
  p.setPos(body.pos() + Vec(4.5f, 0.5f, 0));
  frame();
  EXPECT_FALSE(StorageGui.isShown());
  EXPECT_FALSE(InventoryGui.isShown());
  // The other's identifier gone (its memory reused or deleted): the next refresh closes the window.
  p.setPos(body.pos() + Vec(1.5f, 0.5f, 0));
  p.talk(body);
  ASSERT_TRUE(StorageGui.isShown());
  body.id.generate();
  StorageGui.refresh();
  EXPECT_FALSE(StorageGui.isShown());
  EXPECT_EQ(StorageGui.list->dataCount, 0);
}

} // namespace
} // namespace Test
} // namespace KV
