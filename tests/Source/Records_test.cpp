// The records of the game's items, computer characters, players, fireballs, horses, doors and
// torch holders: save, load and save again give the same bytes, and every shortened record fails
// to load (nothing read past its end).
#include "Characters.h"

#include "Source/Door.h"
#include "Source/Fireball.h"
#include "Source/Horse.h"
#include "Source/Save.h"

#include "misc/File.h"

#include <cmath>
#include <cstring>

namespace KV {
namespace Test {
namespace {

using Records = Land;

std::vector<Byte> Saved(Game::Obj &o) {
  File f;
  f.writeMemory();
  o.save(f);
  std::vector<Byte> b(size_t(f.size()));
  f.pos(0);
  f.get(b.data(), Int(b.size()));
  return b;
}

template <typename T> void RoundTripAndCuts(Game::Obj &original, Int cutStep) {
  const std::vector<Byte> bytes = Saved(original);
  ASSERT_GT(bytes.size(), 17u);
  {
    File f;
    f.readMemory(bytes.data(), Int(bytes.size()));
    T copy;
    ASSERT_TRUE(copy.load(f));
    EXPECT_EQ(f.left(), 0);
    EXPECT_TRUE(Saved(copy) == bytes) << typeid(T).name();
  }
  for (size_t n = 0; n < bytes.size(); n += size_t(cutStep)) {
    File f;
    f.readMemory(bytes.data(), Int(n));
    T cut;
    EXPECT_FALSE(cut.load(f)) << typeid(T).name() << " cut at " << n << " of " << bytes.size();
  }
  // The last bytes one by one: the name's end is the last field.
  for (size_t n = bytes.size() > 64 ? bytes.size() - 64 : 0; n < bytes.size(); n++) {
    File f;
    f.readMemory(bytes.data(), Int(n));
    T cut;
    EXPECT_FALSE(cut.load(f)) << typeid(T).name() << " cut at " << n << " of " << bytes.size();
  }
}

TEST_F(Records, ItemsComputerCharactersAndPlayers) {
  Player &rogue = enter("rogue");
  const Vec at = rogue.pos() + Vec(5, 0, 5);
  ObjectParams ip = At(u"obj/sword.obj", at);
  Item *sword = dynamic_cast<Item *>(TheWorld.spawnObject(ip, ip.matrix));
  ASSERT_TRUE(sword);
  ASSERT_TRUE(sword->icon.resource());
  RoundTripAndCuts<Item>(*sword, 1);
  AI &goblin = spawn(u"obj/goblin-chalice.obj", at + Vec(2, 0, 0));
  ASSERT_EQ(goblin.inventory.count(), 3);
  goblin.health = 12.5f;
  goblin.attack(rogue);
  goblin.startSwingRight();
  goblin.wanderTimer = 3.25f;
  RoundTripAndCuts<AI>(goblin, 7);
  rogue.breath = 0.5f;
  RoundTripAndCuts<Player>(rogue, 7);
}

// What burns and shines: a torch's flame and loop, the spells' particles, a fireball in flight
// and one bursting.
TEST_F(Records, FlamesSpellsAndFireballs) {
  Player &p = enter("sorceress");
  ObjectParams tp = At(u"obj/torch.obj", p.pos() + Vec(4, 0.5f, 0));
  Item *torch = dynamic_cast<Item *>(TheWorld.spawnObject(tp, tp.matrix));
  ASSERT_TRUE(torch);
  ASSERT_NE(torch->particles.sourceKind, PARTICLE_SOURCE_NONE);
  p.mana = p.maxMana;
  ASSERT_TRUE(p.cast(0));
  p.mana = p.maxMana;
  ASSERT_TRUE(p.cast(1));
  p.mana = p.maxMana;
  ASSERT_TRUE(p.cast(2));
  Fireball &flying = Fireballs.elm(Fireballs.count() - 1);
  for (Int i = 0; i < 5; i++) frame();
  ASSERT_NE(p.lightParticles.sourceKind, PARTICLE_SOURCE_NONE);
  ASSERT_NE(p.healParticles.sourceKind, PARTICLE_SOURCE_NONE);
  RoundTripAndCuts<Item>(*torch, 5);
  RoundTripAndCuts<Player>(p, 13);
  RoundTripAndCuts<Fireball>(flying, 5);
  flying.hit(nullptr);
  RoundTripAndCuts<Fireball>(flying, 5);
}

TEST_F(Records, HorsesDoorsAndTorchHolders) {
  Player &p = enter();
  ASSERT_EQ(Horses.count(), 1);
  Horse &horse = Horses.elm(0);
  QuestDone = true;
  p.mount(horse);
  for (Int i = 0; i < 5; i++) frame();
  horse.runBlend = 0.5f;
  horse.bodyTurn = -0.25f;
  RoundTripAndCuts<Horse>(horse, 7);
  ASSERT_GE(Doors.count(), 1);
  RoundTripAndCuts<Door>(Doors.elm(0), 3);
  ObjectParams tp = At(u"obj/torchiere.obj", p.pos() + Vec(3, 1, 0));
  Torchiere *t = dynamic_cast<Torchiere *>(TheWorld.spawnObject(tp, tp.matrix));
  ASSERT_TRUE(t);
  ASSERT_EQ(t->held.count(), 1);
  RoundTripAndCuts<Torchiere>(*t, 5);
}

TEST_F(Records, TheSorceressKeepsHerBodyRagdoll) {
  Player &p = enter("sorceress");
  ASSERT_GT(p.bodyRagdoll.bones.count, 0);
  RoundTripAndCuts<Player>(p, 11);
}

// A body lying in the world (killed, its ragdoll fallen for a while, its controller kinematic): the
// record of a dead goblin and of a dead hero come back byte for byte, and every cut fails.
TEST_F(Records, DeadBodiesRoundTrip) {
  Player &p = enter();
  AI &goblin = spawn(u"obj/goblin.obj", p.pos() + Vec(4, 0, 4));
  for (Int i = 0; i < 5; i++) frame();
  goblin.damage(1000, nullptr);
  p.damage(1000, nullptr);
  for (Int i = 0; i < 20; i++) frame();
  ASSERT_FALSE(goblin.alive());
  ASSERT_FALSE(p.alive());
  ASSERT_TRUE(goblin.ctrl.actor.isKinematic());
  RoundTripAndCuts<AI>(goblin, 7);
  RoundTripAndCuts<Player>(p, 11);
}

// Killed before its first update (spawned and struck in the same frame): the ragdoll starts from
// the rest pose at its place, not from a skeleton never posed, and the body's record loads, so the
// world keeps the body.
TEST_F(Records, KilledBeforeItsFirstUpdateKeepsItsBody) {
  Player &p = enter();
  const Vec at = p.pos() + Vec(4, 0, 4);
  AI &goblin = spawn(u"obj/goblin.obj", at);
  const UID id = goblin.id;
  goblin.damage(1000, nullptr);
  ASSERT_FALSE(goblin.alive());
  ASSERT_EQ(goblin.ragdollMode, 2);
  ASSERT_GT(goblin.ragdoll.bones.count, 0);
  for (Int i = 0; i < goblin.ragdoll.bones.count; i++) {
    const Vec b = goblin.ragdoll.bones[i].actor.getPosition();
    EXPECT_TRUE(std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.z)) << i;
    EXPECT_LT((b - at).length(), 3) << i;
  }
  {
    const std::vector<Byte> bytes = Saved(goblin);
    File f;
    f.readMemory(bytes.data(), Int(bytes.size()));
    AI copy;
    ASSERT_TRUE(copy.load(f)) << "the body's record";
    EXPECT_EQ(f.left(), 0);
    ASSERT_EQ(copy.ragdoll.bones.count, goblin.ragdoll.bones.count);
    for (Int i = 0; i < copy.ragdoll.bones.count; i++)
      EXPECT_LT((copy.ragdoll.bones[i].actor.getPosition() - goblin.ragdoll.bones[i].actor.getPosition()).length(), 1e-4f) << i;
  }
  for (Int i = 0; i < 5; i++) frame();
  Bool kept = false;
  for (Int i = 0; i < AIs.count(); i++) kept = kept || !std::memcmp(AIs.elm(i).id.b, id.b, 16);
  EXPECT_TRUE(kept);
}

} // namespace
} // namespace Test
} // namespace KV
