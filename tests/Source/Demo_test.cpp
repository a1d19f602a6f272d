// The demo played from its intro to its end text on the built data, by pushed events only: Space
// past the intro, "New" in the menu, a hero clicked and "OK", the loading screen, the land; in the
// overhead view an item clicked (walked to and picked up), the shopkeeper clicked (his request),
// F2, the item thrown out of the inventory, F3 (the item back, the player where saved); walked to
// the door and through it into the dungeon, a goblin fought (each went for the other, the hero's
// blows landing), back up to the land and down again, and on to the last door, where the quest
// window reads the end of the demo. The walk reads positions to aim the pointer, never moves an
// object; a picture of every state goes into the build folder, and the longest frame of the walk
// is printed.
#include "Characters.h"

#include "Source/Door.h"
#include "Source/Inventory.h"
#include "Source/NewGame.h"
#include "Source/Quest.h"
#include "Source/Save.h"
#include "graphics/Camera.h"
#include "gui/List.h"
#include "gui/Text.h"
#include "misc/FileSystem.h"
#include "misc/Text.h"

#include <chrono>
#include <initializer_list>
#include <cstdio>

namespace KV {
namespace Test {
namespace {

class Demo : public Land {
 protected:
  static double longest; // seconds of the slowest frame

  static void tick(Int n = 1) {
    for (Int i = 0; i < n; i++) {
      const auto t0 = std::chrono::steady_clock::now();
      frame();
      longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
  }
  static void pointAt(const Vec2 &p) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(static_cast<SDL_Window *>(Wnd::NativeWindow()));
    e.motion.x = Int((p.x / Display.extent.x + 1) * 0.5f * Display.width);
    e.motion.y = Int((1 - p.y / Display.extent.y) * 0.5f * Display.height);
    // The device reads the cursor's place from the window system, which the warp moves.
    SDL_WarpMouseInWindow(static_cast<SDL_Window *>(Wnd::NativeWindow()), e.motion.x, e.motion.y);
    push(e);
    tick(2);
  }
  static void clickAt(const Vec2 &p) {
    pointAt(p);
    button(SDL_BUTTON_LEFT, true);
    tick();
    button(SDL_BUTTON_LEFT, false);
    tick();
  }
  static Vec2 centre(GuiObj *o) {
    EXPECT_TRUE(o);
    return o ? o->screenPos() + Vec2(o->rect.width() * 0.5f, -o->rect.height() * 0.5f) : Vec2(0, 0);
  }
  // A click on the world's point; false when it is off the screen.
  static Bool clickOn(const Vec &at) {
    Vec2 s;
    if (!ProjectToScreen(at, s) || Abs(s.x) > Display.extent.x * 0.95f || Abs(s.y) > Display.extent.y * 0.95f) return false;
    clickAt(s);
    return true;
  }
  static void pushMotion(Int dx, Int dy) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(static_cast<SDL_Window *>(Wnd::NativeWindow()));
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    push(e);
  }
  static void pushWheel(Int steps) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = SDL_GetWindowID(static_cast<SDL_Window *>(Wnd::NativeWindow()));
    e.wheel.y = steps;
    push(e);
  }
  // The overhead camera tilted down to pitch (with the Windows key held, the mouse turns it) and
  // pulled out by the wheel.
  static void lookDown(Flt pitch) {
    key(SDL_SCANCODE_LGUI, true);
    tick();
    for (Int i = 0; i < 200 && CurrentCamera.pitch > pitch; i++) {
      pushMotion(0, 4);
      tick();
    }
    key(SDL_SCANCODE_LGUI, false);
    tick(10);
    zoom(12);
  }
  // The wheel turned until the overhead camera is about dist away.
  static void zoom(Flt dist) {
    for (Int i = 0; i < 30 && Abs(CurrentCamera.dist - dist) > dist * 0.15f; i++) {
      pushWheel(CurrentCamera.dist > dist ? 1 : -1);
      tick();
    }
    tick(5);
  }
  static void tapKey(SDL_Scancode code) {
    key(code, true);
    tick();
    key(code, false);
    tick();
  }
  static void shot(const std::string &name) {
    tick();
    save(picture(), "demo_" + name + ".png");
  }
  static std::string questText() {
    Text *t = static_cast<Text *>(QuestSet.get(u"Text", GO_TEXT));
    return t ? std::string(AnsiStr(t->text).text()) : std::string();
  }
  static void settle() {
    for (Int i = 0; i < 2000 && (WorldLoaderRunning() || !TheWorld.updated || !ThePlayer()); i++) tick();
  }
  static Door *doorTo(const char *world) {
    for (Int i = 0; i < Doors.count(); i++)
      if (std::string(AnsiStr(Doors.elm(i).world).text()) == world) return &Doors.elm(i);
    return nullptr;
  }
  // Clicks on the ground toward goal, a few metres a leg, until the player is within reach of it;
  // false when off the screen or stuck.
  static Bool walkNear(const Vec &goal, Flt reach) {
    zoom(12);
    Vec last(1e9f, 0, 0);
    for (Int leg = 0; leg < 30; leg++) {
      Player *p = ThePlayer();
      if (!p) return false;
      Vec d = goal - p->pos();
      d.y = 0;
      if (d.length() <= reach) return true;
      if ((p->pos() - last).length() < 0.2f) return false;
      last = p->pos();
      if (d.length() > 6) d.setLength(6);
      if (!clickOn(p->pos() + d - Vec(0, p->ctrl.height * 0.5f, 0))) return false;
      for (Int i = 0; i < 150 && p->action == ACTION_MOVE; i++) tick();
    }
    return false;
  }
  // The same through the points of a route.
  static Bool walkRoute(std::initializer_list<Vec2> route, Flt reach) {
    for (const Vec2 &at : route)
      if (!walkNear(Vec(at.x, 0, at.y), reach)) return false;
    return true;
  }
  // The door clicked until the world is to; true when it is.
  static Bool throughDoor(Door &door, const Str &to) {
    for (Int tries = 0; tries < 5 && ComparePath(TheWorld.name, to); tries++) {
      if (!clickOn(door.pos() + Vec(0, 0.2f, 0))) return false;
      for (Int i = 0; i < 600 && ComparePath(TheWorld.name, to); i++) tick();
    }
    settle();
    return !ComparePath(TheWorld.name, to);
  }
};
double Demo::longest = 0;

TEST_F(Demo, FromTheIntroToTheEndText) {
  RandomGen.seed(1, 2, 3);
  IntroState.setNow();
  ASSERT_TRUE(runUntil(IntroState));
  tick(30);
  shot("0_intro");
  tapKey(SDL_SCANCODE_SPACE);
  ASSERT_TRUE(runUntil(MenuState, 120));
  tick(200); // the ripple has died out
  shot("1_menu");
  clickAt(centre(MainMenuSet.get(u"New", GO_BUTTON)));
  tick(30);
  ASSERT_TRUE(Gui.activeWindow && Gui.activeWindow == NewGameSet.find(Str(), GO_WINDOW)) << "the new-game window";
  GuiObj *view = NewGameSet.get(Str(), GO_VIEWPORT);
  ASSERT_TRUE(view);
  // The rogue, on the left: his backpack's list holds only what he picks up (his axe is in his hand).
  clickAt(view->screenPos() + Vec2(view->rect.width() * 0.17f, -view->rect.height() * 0.5f));
  EXPECT_EQ(NewGameSet.selected, 0);
  shot("2_new_game");
  clickAt(centre(NewGameSet.get(u"OK", GO_BUTTON)));
  ASSERT_TRUE(runUntil(GameState, 60));
  shot("3_loading");
  settle();
  tick(90);
  ASSERT_TRUE(ThePlayer());
  EXPECT_EQ(std::string(AnsiStr(TheWorld.name).text()), "world/land.world");
  EXPECT_EQ(std::string(AnsiStr(ThePlayer()->name).text()), "Rogue");
  shot("4_land");

  // The overhead view, where the cursor shows.
  tapKey(SDL_SCANCODE_GRAVE);
  ASSERT_EQ(ViewMode, 2);
  tick(30);
  lookDown(-1.1f);
  EXPECT_LE(CurrentCamera.pitch, -1.05f);
  EXPECT_GT(CurrentCamera.dist, 8);
  shot("5_overhead");

  // The nearest item that can be picked up, clicked: walked to and picked up.
  Player *p = ThePlayer();
  Item *item = nullptr;
  for (Int i = 0; i < Items.count(); i++) {
    Item &it = Items.elm(i);
    if (it.icon.resource() && (!item || (it.pos() - p->pos()).length() < (item->pos() - p->pos()).length())) item = &it;
  }
  ASSERT_TRUE(item);
  const Str itemName = item->name;
  const Int carried = p->inventory.count();
  zoom(3); // small things are hit closer up
  ASSERT_TRUE(clickOn(item->pos()));
  EXPECT_EQ(p->action, ACTION_APPROACH) << "the item under the pointer";
  for (Int i = 0; i < 600 && p->inventory.count() == carried; i++) tick();
  ASSERT_EQ(p->inventory.count(), carried + 1) << "walked to and picked up";
  shot("6_picked_up");

  zoom(8);
  // The shopkeeper clicked: his request.
  AI *keeper = nullptr;
  for (Int i = 0; i < AIs.count(); i++)
    if (AIs.elm(i).type == CHR_QUEST_GIVER) keeper = &AIs.elm(i);
  ASSERT_TRUE(keeper);
  ASSERT_TRUE(clickOn(keeper->pos()));
  for (Int i = 0; i < 600 && !IsQuestShown(); i++) tick();
  ASSERT_TRUE(IsQuestShown());
  EXPECT_EQ(questText(), AnsiStr(QuestRequest).text());
  shot("7_request");
  clickAt(centre(QuestSet.get(u"OK", GO_BUTTON)));
  tick(30);
  EXPECT_FALSE(IsQuestShown());

  // F2; the item thrown out of the inventory; F3 brings the saved game back.
  const Vec saved = p->pos();
  tapKey(SDL_SCANCODE_F2);
  tapKey(SDL_SCANCODE_TAB);
  ASSERT_TRUE(InventoryGui.isShown());
  tick(10);
  Int row = -1;
  for (Int r = 0; r < InventoryGui.list->visibleCount && row < 0; r++)
    if (const Item *shown = static_cast<const Item *>(InventoryGui.list->visibleElement(r)))
      if (EqualText(shown->name.text(), itemName.text())) row = r;
  ASSERT_GE(row, 0) << "the item is listed";
  const _List &list = *InventoryGui.list;
  clickAt(list.screenPos() + Vec2(0.3f, -(list.columnHeight + list.rowHeight * (row + 0.5f))));
  ASSERT_TRUE(p->slots[SLOT_CURSOR].valid()) << "on the cursor";
  clickAt(Vec2(-Display.extent.x + 0.1f, -Display.extent.y + 0.1f)); // on nothing: thrown
  EXPECT_EQ(p->inventory.count(), carried);
  tapKey(SDL_SCANCODE_TAB);
  tick(30);
  shot("8_thrown");
  tapKey(SDL_SCANCODE_F3);
  settle();
  tick(30);
  p = ThePlayer();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->inventory.count(), carried + 1) << "the item back";
  EXPECT_LT((p->pos() - saved).length(), 0.3f) << "where saved";
  shot("9_loaded");

  // To the door at the road's end and down into the dungeon.
  Door *down = doorTo("dungeon");
  ASSERT_TRUE(down);
  // Beside the road (its slabs stand higher than a step), then before the door.
  ASSERT_TRUE(walkRoute({Vec2(240, 211), Vec2(252, 226), Vec2(263, 241), Vec2(261, 247.5f)}, 1.5f)) << "walked to the door";
  ASSERT_TRUE(throughDoor(*down, u"world/dungeon.world"));
  tick(30);
  shot("10_dungeon");

  // A goblin fought.
  p = ThePlayer();
  AI *goblin = nullptr;
  for (Int i = 0; i < AIs.count(); i++)
    if (AIs.elm(i).type == CHR_GOBLIN && (!goblin || (AIs.elm(i).pos() - p->pos()).length() < (goblin->pos() - p->pos()).length()))
      goblin = &AIs.elm(i);
  ASSERT_TRUE(goblin);
  walkNear(goblin->pos(), 6); // into sight (it may come to meet the hero first)
  zoom(5);
  Bool heroAttacked = false, goblinAttacked = false;
  const Flt goblinHealth = goblin->health;
  for (Int i = 0; i < 240 && p->alive(); i++) {
    if (p->action != ACTION_ATTACK && i % 30 == 0) clickOn(goblin->pos());
    heroAttacked = heroAttacked || (p->action == ACTION_ATTACK && !p->target.differs(goblin));
    goblinAttacked = goblinAttacked || (goblin->action == ACTION_ATTACK && !goblin->target.differs(p));
    tick();
  }
  EXPECT_TRUE(heroAttacked) << "the hero went for the goblin";
  EXPECT_TRUE(goblinAttacked) << "the goblin fought back";
  EXPECT_LT(goblin->health, goblinHealth) << "the hero's blows landed";
  ASSERT_TRUE(p->alive());
  shot("11_fought");

  // Back up to the land, and down again.
  Door *up = doorTo("land");
  ASSERT_TRUE(up);
  ASSERT_TRUE(walkNear(up->pos() + Vec(3, 0, 0), 3));
  ASSERT_TRUE(throughDoor(*up, u"world/land.world"));
  shot("12_back");
  down = doorTo("dungeon");
  ASSERT_TRUE(down);
  ASSERT_TRUE(throughDoor(*down, u"world/dungeon.world"));

  // On to the last door, through the gap in the middle wall.
  Door *last = nullptr;
  for (Int i = 0; i < Doors.count(); i++)
    if (!Doors.elm(i).world.length()) last = &Doors.elm(i);
  ASSERT_TRUE(last);
  ASSERT_TRUE(walkNear(Vec(46, 0, 32), 2.5f)) << "before the gap";
  ASSERT_TRUE(walkNear(last->pos() - Vec(3, 0, 0), 4)) << "before the last door";
  for (Int tries = 0; tries < 5 && !IsQuestShown(); tries++) {
    clickOn(last->pos() + Vec(0, 0.2f, 0));
    for (Int i = 0; i < 300 && !IsQuestShown(); i++) tick();
  }
  ASSERT_TRUE(IsQuestShown());
  EXPECT_EQ(questText(), "Congratulations!\nYou have completed the demo.");
  shot("13_end");
  std::printf("the walk's longest frame: %.1f ms\n", longest * 1000);
}

} // namespace
} // namespace Test
} // namespace KV
