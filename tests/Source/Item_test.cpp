// A burning torch on the built data: its flame rises at the top of the stick with its loop, and
// draws with the glow and a light; under water the flame, glow and light go out while the sound
// plays on; picked up its sound stops, and equipped the flame is born anew in the hand. A picture of
// the torch burning before the hero is left in the build folder.
#include "Characters.h"

#include "Source/Inventory.h"
#include "graphics/Renderer.h"
#include "misc/Clock.h"

namespace KV {
namespace Test {
namespace {

using Torches = Land;

TEST_F(Torches, FlameLightAndLoopAboveWaterAndOnlyTheLoopBelow) {
  Player &p = enter();
  for (Int i = 0; i < 70; i++) frame(); // past the fade
  p.pitch = -0.3f;
  const Flt f = p.yaw + PI_2;
  ObjectParams tp = At(u"obj/torch.obj", p.pos() + Vec(std::cos(f), 0, std::sin(f)) * 2.5f + Vec(0, 0.3f, 0));
  Item *torch = dynamic_cast<Item *>(TheWorld.spawnObject(tp, tp.matrix));
  ASSERT_TRUE(torch);
  ASSERT_NE(torch->particles.sourceKind, PARTICLE_SOURCE_NONE) << "the torch carries its flame";
  EXPECT_TRUE(torch->particles.emit);
  ASSERT_TRUE(torch->sound.channel);
  EXPECT_TRUE(torch->sound.playing());
  for (Int i = 0; i < 30; i++) frame();
  save(picture(), "item_torch.png"); // lying before the hero, burning
  // The flame sits 0.8 up the torch's own axis (its shape moved there, the item's matrix on it).
  torch->update(); // the flame follows the matrix the last physics step left
  const Matrix m = torch->matrix();
  EXPECT_LT((ParticlesSourceCentre(torch->particles) - (Vec(0, 0.8f, 0) * m)).length(), 1e-3f);
  EXPECT_FALSE(torch->particlesInWater);
  const UInt bits = torch->drawMain();
  EXPECT_TRUE(bits & Game::OBJ_PASS_BLEND);
  EXPECT_TRUE(bits & ParticlesPassBit(torch->particles));
  Vec centre;
  EXPECT_GT(torch->particles.lightCenter(&centre), 0) << "the flame has lit particles";

  // In the pond (surface -2.5): the flame goes out, the loop plays on.
  const Vec deep(300, -4.2f, 112);
  torch->actor.setKinematic(true);
  torch->setPos(deep);
  Clock.gameDelta = 1.0f / 60;
  torch->update();
  EXPECT_TRUE(torch->particlesInWater);
  EXPECT_FALSE(torch->drawMain() & Game::OBJ_PASS_BLEND) << "no flame, glow or light";
  EXPECT_TRUE(torch->sound.playing());
  torch->setPos(p.pos() + Vec(1, 0.3f, 0));
  torch->actor.setKinematic(false);
  torch->update();
  EXPECT_FALSE(torch->particlesInWater);

  // Picked up (its loop stops) into a free hand, where it is equipped: the flame is born anew
  // there and the loop plays again.
  p.pickUp(*torch);
  Item *held = p.slotItem(SLOT_ARM_L) && p.slotItem(SLOT_ARM_L)->isTorch() ? p.slotItem(SLOT_ARM_L) : p.slotItem(SLOT_ARM_R);
  ASSERT_TRUE(held && held->isTorch()) << "in a hand";
  EXPECT_TRUE(held->sound.playing());
  for (Int i = 0; i < held->particles.particles.count; i++) {
    const Particle &q = held->particles.particles[i];
    EXPECT_TRUE(q.life <= 0 || q.age >= q.life) << "every live particle expired";
  }
  held->stopEffects();
  EXPECT_FALSE(held->sound.playing());
}

} // namespace
} // namespace Test
} // namespace KV
