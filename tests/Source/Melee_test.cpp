// Melee combat on the built data, seeded: the swing tables and the redraw rule, the weapon bonus
// and the punch, the hit reaction of a survivor and of a killed victim, one hit per swing, never
// the swinging character or the dead, the last of equally near candidates, and the end when a
// candidate's controller is no capsule.
#include "Characters.h"

#include "math/Solids.h"
#include "mesh/Animation.h"
#include "misc/Clock.h"

#include <cmath>

namespace KV {
namespace Test {
namespace {

struct Melee : Land {
  // A character made (not placed in the world) from a set at pos.
  template <typename T> static void Make(T &chr, CChar *set, const Vec &pos) {
    ObjectParams p = At(set, pos);
    chr.create(p);
  }
  // The swing in its hit window with the right hand's blade across the point c (its centre is c).
  static void SwingThrough(Chr &a, const Vec &c) {
    a.swingCur.anim.bind(a.skel, u"anim/swing/r-l.anim");
    a.swingCur.anim.blend = 1;
    a.swingCur.anim.time = 0.3f;
    a.swingCur.left = false;
    a.swingCur.dir = Vec(1, 0, 0);
    a.bladeRight.p[0] = c + Vec(0, 0, -1);
    a.bladeRight.p[1] = c + Vec(-1, 0, 0.5f);
    a.bladeRight.p[2] = c + Vec(1, 0, 0.5f);
  }
  static Item &Give(Chr &chr, CChar *set, Int slot) {
    Item &item = chr.inventory.add();
    ObjectParams p = At(set, chr.pos());
    item.create(p);
    if (slot >= 0) chr.slots[slot].set(&item);
    return item;
  }
};

TEST_F(Melee, SwingTablesAndTheRedrawRule) {
  const Vec at = enter().pos() + Vec(30, 0, 0);
  Heard<AI> a;
  Make(a, u"obj/shopkeeper.obj", at);
  const Byte ids[4] = {0, 1, 255, 1};
  const Vec dirs[4] = {Vec(-1, 0, 0), Vec(1, 0, 0), Normalize(Vec(-1, -1, 0)), Normalize(Vec(1, -1, 0))};
  const char *sides[2][4] = {{"r-l", "r-r", "r-ld", "r-rd"}, {"l-l", "l-r", "l-ld", "l-rd"}};
  for (UInt seed = 1; seed <= 40; seed++) {
    const Bool left = seed & 1;
    a.swingNext.clear();
    a.swingCur.clear();
    a.swingPrev.clear();
    // Every second round a swing of id 1 is in play: its id is drawn again, at most three times.
    const Byte playing = seed % 4 < 2 ? 1 : 0;
    a.swingPrev.id = playing;
    RandomGen.seed(seed, seed * 7, seed * 13);
    RandomGenerator g = RandomGen;
    UInt row = g.below(4);
    for (Int tries = 0; tries < 3 && ids[row] == playing; tries++) row = g.below(4);
    left ? a.startSwingLeft() : a.startSwingRight();
    EXPECT_EQ(a.swingNext.id, ids[row]) << seed;
    EXPECT_NEAR((a.swingNext.dir - dirs[row]).length(), 0, 1e-6f);
    EXPECT_EQ(a.swingNext.left, left);
    EXPECT_EQ(a.swingNext.anim.skelAnim, a.skel.skelAnim(Str((std::string("anim/swing/") + sides[left][row] + ".anim").c_str())));
    EXPECT_EQ(a.swingNext.anim.blend, 0);
    EXPECT_EQ(a.swingNext.anim.time, 0);
    EXPECT_EQ(RandomGen.s0, g.s0);
    // Queued: another start does nothing and draws nothing.
    a.startSwingRight();
    EXPECT_EQ(RandomGen.s0, g.s0);
    EXPECT_EQ(a.swingNext.id, ids[row]);
  }
  // The queued swing starts once none is playing, and fades in by 4 x dexterity a second.
  a.swingCur.clear();
  Clock.gameDelta = 0.05f;
  a.swingUpdate();
  EXPECT_TRUE(a.swingCur.anim.skelAnim);
  EXPECT_FALSE(a.swingNext.anim.skelAnim);
  a.swingUpdate();
  EXPECT_NEAR(a.swingCur.anim.blend, 0.05f * 4 * a.dexterity, 1e-5f);
}

TEST_F(Melee, WeaponBonusPunchAndOneHitPerSwing) {
  Player &player = enter();
  const Vec c = player.pos() + Vec(6, 0, 6);
  AI &victim = spawn(u"obj/goblin.obj", c);
  const Flt before = victim.health;
  ASSERT_GT(before, 0);
  Heard<AI> a;
  Make(a, u"obj/shopkeeper.obj", c + Vec(0, 0, -1.2f));
  Item &sword = Give(a, u"obj/sword.obj", SLOT_ARM_R);
  sword.power = 20;
  RandomGen.seed(9, 8, 7);
  RandomGenerator g = RandomGen;
  const Flt k = g.range(0.8333333f, 1.2f);
  SwingThrough(a, victim.pos());
  a.swingUpdate();
  EXPECT_NEAR(before - victim.health, a.strength * k * 2, 1e-3f) << "power 20 doubles the damage";
  EXPECT_EQ(victim.ragdollMode, 1) << "a survivor blends into its ragdoll";
  EXPECT_FALSE(a.swingCur.anim.skelAnim) << "the hit ends the swing";
  EXPECT_TRUE(a.swingPrev.anim.skelAnim);
  for (const std::string &s : a.sounds) EXPECT_EQ(s.find("sound/hit/punch/"), std::string::npos) << s;
  // With an empty hand the same blow does 1 x and punches: after the victim's hit sound's draw.
  const Flt health = victim.health = 100;
  a.slots[SLOT_ARM_R].clear();
  a.sounds.clear();
  victim.ragdollMode = 0;
  RandomGen.seed(3, 4, 5);
  g = RandomGen;
  const Flt k2 = g.range(0.8333333f, 1.2f);
  g.below(2); // the goblin's hit sound
  const UInt punch = g.below(3);
  SwingThrough(a, victim.pos());
  a.swingUpdate();
  EXPECT_NEAR(health - victim.health, a.strength * k2, 1e-3f);
  EXPECT_EQ(a.sounds, (std::vector<std::string>{"sound/hit/punch/" + std::to_string(punch) + ".wav"}));
}

// The built swings as they play, not a blade laid by hand: every one of the eight, from either bare
// hand of the unarmed sorceress, lands on a goblin standing at her reach. (Swings raised to
// shoulder height carried the fist over a goblin's head.)
TEST_F(Melee, EveryBareHandSwingHitsAGoblin) {
  Player &p = enter("sorceress");
  ASSERT_FALSE(p.slotItem(SLOT_ARM_L));
  ASSERT_FALSE(p.slotItem(SLOT_ARM_R));
  const Flt f = p.yaw + PI_2;
  const Vec ahead(std::cos(f), 0, std::sin(f));
  const char *anims[8] = {"r-l", "r-r", "r-ld", "r-rd", "l-l", "l-r", "l-ld", "l-rd"};
  p.dexterity = 1; // her swings at full speed: the pose is under test, not their pace
  for (Int i = 0; i < 8; i++) {
    AI &goblin = spawn(u"obj/goblin.obj", p.pos() + ahead * 3);
    frame();
    goblin.setPos(p.pos() + ahead * (p.ctrl.radius + goblin.ctrl.radius + 0.15f) + Vec(0, goblin.pos().y - p.pos().y, 0));
    goblin.swingTimer = 100; // it stands and takes it
    frame();
    ASSERT_TRUE(p.inAttackRange(&goblin)) << anims[i];
    const Flt before = goblin.health;
    p.health = p.maxHealth;
    p.swingNext.clear();
    p.swingPrev.clear();
    p.swingCur.clear();
    p.swingCur.anim.bind(p.skel, Str((std::string("anim/swing/") + anims[i] + ".anim").c_str()));
    p.swingCur.left = i >= 4;
    p.swingCur.dir = Vec(1, 0, 0);
    for (Int k = 0; k < 120 && p.swingCur.anim.skelAnim && goblin.health == before; k++) frame();
    EXPECT_LT(goblin.health, before) << anims[i] << ": the bare " << (i >= 4 ? "left" : "right") << " hand lands";
    goblin.setPos(goblin.pos() + Vec(0, 0, 40)); // out of the way of the next
    frame();
  }
}

TEST_F(Melee, NeverSelfNorTheDeadAndTheLastOfEquallyNearOnes) {
  Player &player = enter();
  const Vec c(std::floor(player.pos().x) + 6, std::floor(player.pos().y), std::floor(player.pos().z) + 6);
  // Its own blade through itself: no hit, the swing goes on.
  AI &self = spawn(u"obj/goblin.obj", c);
  SwingThrough(self, self.pos());
  const Flt own = self.health;
  self.swingUpdate();
  EXPECT_EQ(self.health, own);
  EXPECT_TRUE(self.swingCur.anim.skelAnim);
  // A dead one is no candidate either.
  self.health = 0;
  Heard<AI> a;
  Make(a, u"obj/shopkeeper.obj", c + Vec(0, 0, -3));
  SwingThrough(a, self.pos());
  a.swingUpdate();
  EXPECT_TRUE(a.swingCur.anim.skelAnim);
  // Two at the same distance from the blade's centre: the last of the found list wins, which is
  // the first one placed in the area (the search walks each area's list from its end).
  AI &first = spawn(u"obj/goblin.obj", c + Vec(20.5f, 0, 0));
  AI &second = spawn(u"obj/goblin.obj", c + Vec(19.5f, 0, 0));
  const Vec mid = c + Vec(20, 0, 0);
  ASSERT_EQ((first.pos() - mid).length(), (second.pos() - mid).length());
  const Flt h1 = first.health, h2 = second.health;
  SwingThrough(a, mid);
  a.swingUpdate();
  EXPECT_LT(first.health, h1);
  EXPECT_EQ(second.health, h2);
}

TEST_F(Melee, KilledVictimsGetThreeTimesThePushAndNoHitSound) {
  const Vec at = enter().pos() + Vec(30, 0, 0);
  struct Case {
    Flt health;
    Int ragdoll;
    Flt pushTimes;
    const char *sound; // the victim's
  };
  const Case cases[] = {{100, 1, 1, "sound/hit/goblin/"}, {1, 2, 3, "sound/death/goblin/"}};
  for (const Case &c : cases) {
    Heard<AI> v;
    Make(v, u"obj/goblin.obj", at);
    v.health = c.health;
    const Vec push(0, 0, 2);
    v.takeHit(5, push, nullptr);
    EXPECT_EQ(v.ragdollMode, c.ragdoll);
    ASSERT_GT(v.ragdoll.bones.count, 0);
    EXPECT_NEAR(v.ragdoll.bones[0].actor.getVelocity().z, push.z * c.pushTimes, 0.5f) << c.health;
    // A survivor's hit sound; a killed one's death sound (and its dropped axe's), no hit sound.
    Int hits = 0, matching = 0;
    for (const std::string &s : v.sounds) hits += s.rfind("sound/hit/", 0) == 0, matching += s.rfind(c.sound, 0) == 0;
    EXPECT_EQ(matching, 1) << c.health;
    EXPECT_EQ(hits, c.ragdoll == 1 ? 1 : 0);
    // Dead: no more hits.
    if (c.ragdoll == 2) {
      const size_t n = v.sounds.size();
      v.takeHit(5, push, nullptr);
      EXPECT_EQ(v.sounds.size(), n);
    }
  }
  // The quest giver is never hit; no damage, no sound.
  Heard<AI> giver;
  Make(giver, u"obj/shopkeeper.obj", at);
  giver.takeHit(5, Vec(1, 0, 0), nullptr);
  EXPECT_FLOAT_EQ(giver.health, giver.maxHealth);
  EXPECT_TRUE(giver.sounds.empty());
}

TEST_F(Melee, ACandidateWithoutACapsuleEndsTheProgram) {
  Player &player = enter();
  const Vec c = player.pos() + Vec(6, 0, 6);
  EXPECT_DEATH(
      {
        AI &victim = spawn(u"obj/goblin.obj", c);
        victim.ctrl.actor.del();
        victim.ctrl.actor.createTry(Box(c - Vec(0.3f, 0.5f, 0.3f), c + Vec(0.3f, 0.5f, 0.3f)), 1);
        Heard<AI> a;
        Make(a, u"obj/shopkeeper.obj", c + Vec(0, 0, -1.2f));
        SwingThrough(a, c);
        a.swingUpdate();
      },
      "Controller Shape is not a Capsule\nFile: \"\\.\\\\Source\\\\Chr\"\nLine: 743");
}

} // namespace
} // namespace Test
} // namespace KV
