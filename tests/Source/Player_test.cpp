// The player on the built data: regeneration, the spells' costs, breath and drowning in the pond,
// the grab's distance under the wheel, and no looking or swinging by mouse while the cursor is
// free or shown.
#include "Characters.h"

#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "input/Touch.h"
#include "Source/Inventory.h"
#include "misc/Clock.h"

#include <algorithm>

namespace KV {
namespace Test {
namespace {

using Hero = Land;

TEST_F(Hero, RegenerationAndTheSpellsCosts) {
  Player &p = enter("sorceress");
  ASSERT_EQ(p.type, CHR_SORCERESS);
  ASSERT_FLOAT_EQ(p.maxMana, 50);
  Clock.gameDelta = 0.5f;
  p.health = 10;
  p.mana = 0;
  p.update();
  EXPECT_FLOAT_EQ(p.health, 10.25f);
  EXPECT_FLOAT_EQ(p.mana, 0.5f);
  p.health = p.maxHealth;
  p.mana = p.maxMana;
  p.update();
  EXPECT_FLOAT_EQ(p.health, p.maxHealth) << "regeneration stops at the maximum";
  EXPECT_FLOAT_EQ(p.mana, p.maxMana);
  struct Case {
    Int spell;
    Flt mana, health;
    Bool cast;
    Flt manaAfter, healthAfter;
  };
  const Flt full = p.maxHealth;
  ASSERT_FLOAT_EQ(full, 20);
  const Case cases[] = {
      {0, 15, full, false, 15, full},        {0, 15.5f, full, true, 0.5f, full},
      {1, 25, 4, false, 25, 4},              {1, 26, 1, true, 1, full}, // she has 20 at most
      {1, 30, full, true, 5, full},          {1, 40, full - 5, true, 15, full},
      {2, 20, full, false, 20, full},        {2, 50, full, true, 30, full}, // a fireball made: 20 spent
  };
  for (const Case &c : cases) {
    p.mana = c.mana;
    p.health = c.health;
    EXPECT_EQ(p.cast(c.spell), c.cast) << c.spell << " " << c.mana;
    EXPECT_FLOAT_EQ(p.mana, c.manaAfter) << c.spell << " " << c.mana;
    EXPECT_FLOAT_EQ(p.health, c.healthAfter) << c.spell << " " << c.mana;
  }
  // The middle button casts the selected spell.
  SelectedSpell = 1;
  p.mana = 40;
  p.health = 2;
  button(SDL_BUTTON_MIDDLE, true);
  frame();
  button(SDL_BUTTON_MIDDLE, false);
  frame();
  EXPECT_NEAR(p.mana, 15, 0.2f);
  EXPECT_FLOAT_EQ(p.health, full);
}

// The game state's touch roles read as the keys they stand for: the stick walks past its dead
// zone, the bottom-right corner jumps, the top-right one opens the inventory, a tap of the spell
// zone casts, the action buttons swing.
TEST_F(Hero, TouchZonesActAsTheirKeys) {
  Player &p = enter("sorceress");
  Clock.gameDelta = 1.0f / 60;
  auto touch = [](UInt role, Byte state, const Vec2 &from, const Vec2 &to) {
    Touch &t = Touches.New();
    t = Touch(from, nullptr);
    t.pos = to;
    t.reserved[0] = role;
    t.state = state;
    t.startTime = Clock.appTime;
  };
  struct Stick {
    Vec2 to;
    Flt strafe, forward;
  };
  const Stick sticks[] = {{Vec2(0.1f, 0.2f), 1, 1}, {Vec2(-0.05f, -0.3f), -1, -1}, {Vec2(0.03f, -0.035f), 0, 0}};
  for (const Stick &c : sticks) {
    Touches.clear();
    touch(TOUCH_STICK, BUTTON_ON, Vec2(-0.7f, -0.5f), Vec2(-0.7f, -0.5f) + c.to);
    p.update();
    EXPECT_EQ(p.input.move.x, c.strafe) << c.to.x;
    EXPECT_EQ(p.input.move.z, c.forward) << c.to.y;
  }
  Touches.clear();
  touch(TOUCH_BOTTOM_RIGHT, BUTTON_ON, Vec2(1, -0.9f), Vec2(1, -0.9f));
  p.update();
  EXPECT_EQ(p.input.jump, 5) << "while the corner is touched";
  Touches.clear();
  p.update();
  EXPECT_EQ(p.input.jump, 0);

  SelectedSpell = 0;
  p.mana = 20;
  touch(TOUCH_SPELL, BUTTON_RELEASED, Vec2(1, -0.6f), Vec2(1, -0.6f));
  p.update();
  EXPECT_NEAR(p.mana, 5, 0.1f) << "a tap casts the light";
  Touches.clear();

  ASSERT_FALSE(InventoryGui.isShown());
  touch(TOUCH_TOP_RIGHT, BUTTON_ON | BUTTON_PUSHED, Vec2(1, 0.9f), Vec2(1, 0.9f));
  p.update();
  EXPECT_TRUE(InventoryGui.isShown());
  Touches[0].state = BUTTON_ON;
  p.update();
  EXPECT_TRUE(InventoryGui.isShown()) << "only the push toggles";
  Touches.clear();
  InventoryGui.toggle();
  UpdateCursorVisibility();
  ASSERT_FALSE(Mouse.visible());

  p.swingNext.clear();
  p.swingCur.clear();
  touch(TOUCH_ACTION_1, BUTTON_ON | BUTTON_PUSHED, Vec2(0.9f, -0.6f), Vec2(0.9f, -0.6f));
  p.update();
  EXPECT_TRUE(p.swingCur.anim.skelAnim || p.swingNext.anim.skelAnim) << "the action button swings";
  EXPECT_FALSE(p.swingCur.anim.skelAnim ? p.swingCur.left : p.swingNext.left) << "the right hand";
  Touches.clear();
}

// The sorceress's cape: cloth whose held top row hangs on her body ragdoll, the rest falling
// below it and staying with her.
TEST_F(Hero, TheSorceresssCapeHangsBelowItsPins) {
  Player &p = enter("sorceress");
  ASSERT_TRUE(p.cape.cloth);
  ASSERT_TRUE(p.cape.mesh);
  const MeshGeometry &g = p.cape.mesh->geometry;
  ASSERT_EQ(p.cape.vertexCount(), UInt(g.vtx.count));
  for (Int i = 0; i < 90; i++) frame();
  Flt pinned = 0, lowest = 1e9f;
  Int held = 0;
  for (Int i = 0; i < g.vtx.count; i++) {
    const Vec v = p.cape.vertexPosition(UInt(i));
    EXPECT_LT((v - p.pos()).length(), 1.5f) << "vertex " << i << " stays with her";
    if (g.vtx.flag[i] & 1) {
      lowest = std::min(lowest, v.y);
    } else {
      pinned += v.y;
      held++;
    }
  }
  ASSERT_GT(held, 0);
  pinned /= Flt(held);
  EXPECT_LT(lowest, pinned - 0.2f) << "the free cloth hangs below the held row";
  EXPECT_GT(pinned, p.pos().y) << "held at the shoulders";
}

TEST_F(Hero, BreathFallsOnlyWithBodyAndHeadInWater) {
  const Vec deep(300, -4.2f, 112), shallow(300, -2.6f, 112); // the pond: surface -2.5, bottom -5
  enter();
  ASSERT_TRUE(TheWorld.waterAt(deep, nullptr));
  Clock.gameDelta = 0.3f;
  Heard<AI> c;
  ObjectParams params = At(u"obj/shopkeeper.obj", deep);
  c.create(params);
  c.setPos(deep);
  c.update();
  ASSERT_TRUE(c.inWater);
  EXPECT_TRUE(c.ctrl.fly) << "swimming";
  EXPECT_NEAR(c.breath, 1 - 0.3f / 15, 1e-5f);
  c.update();
  EXPECT_NEAR(c.breath, 1 - 0.6f / 15, 1e-5f);
  // The head above the surface: the lungs refill.
  c.setPos(shallow);
  c.update();
  ASSERT_TRUE(c.inWater);
  EXPECT_NEAR(c.breath, std::min(1.0f, 1 - 0.6f / 15 + 0.3f / 3), 1e-5f);
  // Drowning: 10 health a second once the breath is gone, none once it refills.
  c.setPos(deep);
  c.breath = 0.01f;
  const Flt health = c.health;
  c.update();
  EXPECT_EQ(c.breath, 0);
  EXPECT_NEAR(health - c.health, 3, 1e-4f);
  c.setPos(shallow);
  c.update();
  EXPECT_GT(c.breath, 0);
  EXPECT_NEAR(health - c.health, 3, 1e-4f);
  // Out of the water: walking again.
  c.setPos(deep + Vec(0, 0, 80));
  c.update();
  EXPECT_FALSE(c.inWater);
  EXPECT_FALSE(c.ctrl.fly);
}

TEST_F(Hero, GrabHoldsTheItemWithinTheWheelsLimits) {
  Player &p = enter();
  ObjectParams ip = At(u"obj/health-potion.obj", p.pos() + Vec(0.5f, 0.3f, 0.5f));
  Item *item = dynamic_cast<Item *>(TheWorld.spawnObject(ip, ip.matrix));
  ASSERT_TRUE(item);
  Mouse.visible(false);
  Keyboard.keyState[PKEY_LALT] = KEY_ON;
  CursorTarget.obj.set(item);
  CursorTarget.valid = true;
  CursorTarget.pos = item->pos();
  p.update(); // posed
  p.updateGrab();
  ASSERT_TRUE(p.grab.is());
  EXPECT_EQ(item->holder, &p);
  const Flt r = p.ctrl.radius;
  struct Step {
    Int wheel;
    Flt expected; // -1: r + 1, -2: r
  };
  p.grabDistance = r + 0.5f;
  Mouse.wheel = 1;
  p.updateGrab();
  EXPECT_NEAR(p.grabDistance, std::min((r + 0.5f) * 1.2f, r + 1), 1e-5f);
  for (Int i = 0; i < 10; i++) p.updateGrab();
  EXPECT_NEAR(p.grabDistance, r + 1, 1e-5f);
  Mouse.wheel = -1;
  for (Int i = 0; i < 30; i++) p.updateGrab();
  EXPECT_NEAR(p.grabDistance, r, 1e-5f);
  // Alt let go: the item is released.
  Mouse.wheel = 0;
  Keyboard.keyState[PKEY_LALT] = 0;
  p.updateGrab();
  EXPECT_FALSE(p.grab.is());
  EXPECT_EQ(item->holder, nullptr);
  CursorTarget.clear();
}

TEST_F(Hero, NoMouseLookWithTheCursorFreeNoMouseSwingsWithItShown) {
  Player &p = enter();
  Clock.gameDelta = 1.0f / 60;
  struct Case {
    Bool shown, freeMouse;
    Bool turns, swings;
  };
  const Case cases[] = {{false, false, true, true}, {false, true, false, true}, {true, false, false, false}};
  for (const Case &c : cases) {
    Mouse.visible(c.shown);
    FreeMouse = c.freeMouse;
    p.swingNext.clear();
    p.swingCur.clear();
    p.stopActions();
    const Flt yaw = p.yaw;
    Mouse.smoothDelta = Vec2(0.1f, 0);
    Mouse.buttons[1] = BUTTON_ON | BUTTON_PUSHED;
    p.readKeys();
    EXPECT_EQ(p.yaw != yaw, c.turns) << c.shown << c.freeMouse;
    if (c.turns) {
      EXPECT_NEAR(yaw - p.yaw, 0.17f, 1e-5f) << "1.7 x the movement";
      Mouse.smoothDelta = Vec2(1, 0);
      const Flt before = p.yaw;
      p.readKeys();
      EXPECT_NEAR(before - p.yaw, 15.707963f / 60, 1e-5f) << "limited to 900 degrees a second";
    }
    EXPECT_EQ(p.swingNext.anim.skelAnim != nullptr, c.swings) << c.shown << c.freeMouse;
  }
  Mouse.smoothDelta = Vec2(0, 0);
  Mouse.buttons[1] = 0;
  FreeMouse = false;
  // Keys still move the player with the cursor shown.
  Mouse.visible(true);
  Keyboard.keyState[PKEY_W] = KEY_ON;
  p.readKeys();
  EXPECT_EQ(p.input.move.z, 1);
  Keyboard.keyState[PKEY_W] = 0;
}

} // namespace
} // namespace Test
} // namespace KV
