// A new game as each hero, driven by pushed events on the built data: it walks with W, picks an item
// up with F, opens the inventory with Tab and fights a goblin; a picture of each view mode is left
// in the build folder.
#include "Characters.h"

#include "Source/Inventory.h"
#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "input/Mouse.h"
#include "physics/Physics.h"
#include "physics/Query.h"

namespace KV {
namespace Test {
namespace {

class Playing : public Land, public testing::WithParamInterface<const char *> {
 protected:
  static void clickAt(const Vec2 &p) {
    const Int x = Int((p.x / Display.extent.x + 1) * 0.5f * Display.width), y = Int((1 - p.y / Display.extent.y) * 0.5f * Display.height);
    // The device reads the cursor's place from the window system, which the warp moves.
    SDL_WarpMouseInWindow(static_cast<SDL_Window *>(Wnd::NativeWindow()), x, y);
    frame();
    frame();
    button(SDL_BUTTON_LEFT, true);
    frame();
    button(SDL_BUTTON_LEFT, false);
    frame();
  }
};

TEST_P(Playing, WalkPickUpInventoryFightAndThreeViews) {
  const std::string hero = GetParam();
  Player &p = enter(hero.c_str());
  for (Int i = 0; i < 70; i++) frame(); // past the fade
  EXPECT_EQ(ViewMode, 1);
  EXPECT_FALSE(Mouse.visible());
  EXPECT_GT(p.health, 0);
  // W walks forward (away from the road, whose slabs stand higher than a step).
  p.yaw = PI;
  const Vec start = p.pos();
  const Flt a = p.yaw + PI_2;
  hold(SDL_SCANCODE_W, 60);
  const Vec moved = p.pos() - start;
  EXPECT_GT(Vec(moved.x, 0, moved.z).length(), 0.8f);
  EXPECT_GT(Dot(Normalize(Vec(moved.x, 0, moved.z)), Vec(std::cos(a), 0, std::sin(a))), 0.8f);
  for (Int i = 0; i < 30; i++) frame();

  // An item where the crosshair meets the ground, picked up with F.
  p.pitch = -0.45f;
  frame();
  Vec from, dir;
  ScreenToRay(Vec2(0, 0), from, dir);
  QueryHit hit;
  ASSERT_TRUE(Physics.rayCast(from, dir * 20, &hit, ~0x1Eu)) << "the ground under the crosshair";
  ObjectParams ip = At(u"obj/shield.obj", hit.pos + Vec(0, 0.05f, 0));
  Item *shield = dynamic_cast<Item *>(TheWorld.spawnObject(ip, ip.matrix));
  ASSERT_TRUE(shield);
  frame(); // found under the crosshair at the frame's start, before it settles
  EXPECT_FALSE(CursorTarget.obj.differs(shield)) << "under the crosshair";
  const Int carried = p.inventory.count();
  tap(SDL_SCANCODE_F);
  EXPECT_EQ(p.inventory.count(), carried + 1);
  p.pitch = 0;

  // Tab opens the inventory and shows the cursor; Tab closes it.
  tap(SDL_SCANCODE_TAB);
  EXPECT_TRUE(InventoryGui.isShown());
  EXPECT_TRUE(Mouse.visible());
  for (Int i = 0; i < 10; i++) frame();
  save(picture(), "chr_" + hero + "_inventory.png");
  tap(SDL_SCANCODE_TAB);
  EXPECT_FALSE(InventoryGui.isShown());

  // The sorceress carries no weapon: she fights with her bare hands.
  // A goblin within reach of a use, clicked in the overhead view: the hero attacks and they fight.
  const Flt f = p.yaw + PI_2;
  AI &goblin = spawn(u"obj/goblin.obj", p.pos() + Vec(std::cos(f), 0, std::sin(f)) * 1.6f);
  const Flt goblinHealth = goblin.health, heroHealth = p.health;
  ViewMode = 2;
  UpdateCursorVisibility();
  for (Int i = 0; i < 5; i++) frame();
  Vec2 at;
  ASSERT_TRUE(ProjectToScreen(goblin.pos(), at));
  clickAt(at);
  EXPECT_EQ(p.action, ACTION_ATTACK);
  EXPECT_FALSE(p.target.differs(&goblin));
  Bool noticed = false;
  for (Int i = 0; i < 600 && goblin.health == goblinHealth; i++) {
    frame();
    noticed = noticed || (goblin.action == ACTION_ATTACK && !goblin.target.differs(&p));
  }
  EXPECT_LT(goblin.health, goblinHealth) << "the hero's blows land";
  EXPECT_TRUE(noticed) << "the goblin turned on the hero";
  for (Int i = 0; i < 200 && p.health >= heroHealth && goblin.alive(); i++) frame();

  // The three views: third person, overhead, first person.
  for (Int mode : {1, 2, 0}) {
    ViewMode = mode;
    UpdateCursorVisibility();
    for (Int i = 0; i < 10; i++) frame();
    save(picture(), "chr_" + hero + "_view" + std::to_string(mode) + ".png");
  }
  ViewMode = 1;
}

INSTANTIATE_TEST_SUITE_P(Heroes, Playing, testing::Values("rogue", "warrior", "sorceress"));

} // namespace
} // namespace Test
} // namespace KV
