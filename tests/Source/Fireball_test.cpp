// The fire spell's ball on the built data, seeded: never its caster (even spawned inside its
// capsule), the damage by the distance from a capsule's surface, the flight's end after 20 s and
// the burst's after 1.5 s, one burst for two hits, the struck goblin turning on the caster, and a
// ball flown into a goblin through the world's own updates (pictures of its flight and burst are
// left in the build folder).
#include "Characters.h"

#include "Source/Fireball.h"
#include "misc/Clock.h"

namespace KV {
namespace Test {
namespace {

struct Fire : Land {
  static Fireball &Spawn(const Vec &at, Game::Obj *owner) {
    ObjectParams params;
    params.setType(true, u"OBJ_FIREBALL");
    Matrix m;
    m.identity();
    m.pos = at;
    Fireball *fb = dynamic_cast<Fireball *>(TheWorld.spawnObject(params, m));
    EXPECT_TRUE(fb);
    if (owner) fb->owner.set(owner);
    return *fb;
  }
};

TEST_F(Fire, NeverItsCasterEvenFromInsideTheCapsule) {
  Player &p = enter();
  Clock.gameDelta = 1.0f / 60;
  Fireball &own = Spawn(p.pos(), &p);
  EXPECT_TRUE(own.particles.sourceKind != PARTICLE_SOURCE_NONE);
  EXPECT_FLOAT_EQ(own.ball.radius, 0.1f);
  for (Int i = 0; i < 10; i++) ASSERT_TRUE(own.update());
  EXPECT_FALSE(own.exploded) << "the caster's capsule is passed over";
  // Anyone else's ball bursts there at once.
  Fireball &other = Spawn(p.pos(), nullptr);
  other.update();
  EXPECT_TRUE(other.exploded);
}

TEST_F(Fire, DamageByTheDistanceFromTheCapsulesSurface) {
  Player &p = enter();
  struct Case {
    Flt gap; // from the capsule's surface to the centre
    Flt share; // of the damage
  };
  const Case cases[] = {{0.2f, 1}, {0.5f, 1}, {1.0f, 0.5f}, {1.25f, 0.25f}, {1.5f, 0}, {1.51f, 0}, {3, 0}};
  Int n = 0;
  for (const Case &c : cases) {
    // Each far from the others and from the hero, so that only its goblin is near the burst.
    AI &goblin = spawn(u"obj/goblin.obj", p.pos() + Vec(12.0f * Flt(++n), 0, 25));
    frame();
    const Flt before = goblin.health;
    ASSERT_GT(before, 11);
    Fireball &fb = Spawn(goblin.pos() - Vec(goblin.ctrl.radius + c.gap, 0, 0), &p);
    fb.damage = 10;
    RandomGen.seed(7, 8, Int(n));
    fb.hit(nullptr);
    EXPECT_TRUE(fb.exploded);
    EXPECT_NEAR(goblin.health, before - 10 * c.share, 1e-3f) << c.gap;
    if (c.share > 0) {
      EXPECT_EQ(goblin.ragdollMode, 1) << "a survivor blends into its ragdoll: " << c.gap;
      EXPECT_EQ(goblin.action, ACTION_ATTACK) << "the struck goblin fights the caster";
      EXPECT_FALSE(goblin.target.differs(&p));
    } else if (c.gap > 1.5f) {
      // At 1.5 itself the float distance may leave a share of 1e-7: past it, surely nothing.
      EXPECT_EQ(goblin.ragdollMode, 0) << "not pushed: " << c.gap;
      EXPECT_NE(goblin.action, ACTION_ATTACK);
    }
    // A second hit of the same ball does nothing.
    const Flt after = goblin.health;
    fb.hit(nullptr);
    EXPECT_FLOAT_EQ(goblin.health, after);
  }
  EXPECT_FLOAT_EQ(p.health, p.maxHealth) << "the caster is never hurt";
}

TEST_F(Fire, TwentySecondsOfFlightOrOneAndAHalfAfterTheBurst) {
  Player &p = enter();
  Fireball &flying = Spawn(p.pos() + Vec(0, 60, 0), &p); // high above everything, standing still
  Clock.gameDelta = 0.5f;
  for (Int i = 1; i < 40; i++) ASSERT_TRUE(flying.update()) << i * 0.5f << " s";
  EXPECT_FALSE(flying.update()) << "gone after 20 s";
  EXPECT_FALSE(flying.exploded);

  Fireball &burst = Spawn(p.pos() + Vec(3, 60, 0), &p);
  burst.velocity = Vec(0, 0, 20);
  Clock.gameDelta = 0.25f;
  burst.update();
  burst.hit(nullptr);
  EXPECT_FALSE(burst.sound.channel) << "the flight's hiss ends";
  EXPECT_FALSE(burst.particles.emit);
  EXPECT_EQ(burst.particles.accel, Vec(0, -12, 0));
  for (Int i = 1; i < 6; i++) ASSERT_TRUE(burst.update()) << i * 0.25f << " s";
  EXPECT_FALSE(burst.update()) << "gone 1.5 s after the burst";
}

TEST_F(Fire, FlownIntoAGoblinByTheWorld) {
  Player &p = enter();
  for (Int i = 0; i < 70; i++) frame(); // past the fade
  const Flt f = p.yaw + PI_2;
  const Vec ahead(std::cos(f), 0, std::sin(f)), side(-ahead.z, 0, ahead.x); // off the hero's back in the picture
  AI &goblin = spawn(u"obj/goblin.obj", p.pos() + ahead * 6 + side * 1.5f);
  frame();
  const Flt before = goblin.health;
  Fireball &fb = Spawn(p.pos() + ahead * 1.0f + side * 0.8f + Vec(0, 0.2f, 0), &p);
  fb.damage = 8;
  fb.velocity = Normalize(goblin.pos() - fb.pos()) * 20;
  frame();
  save(picture(), "fireball_flying.png");
  for (Int i = 0; i < 60 && !fb.exploded; i++) frame();
  ASSERT_TRUE(fb.exploded);
  frame();
  save(picture(), "fireball_burst.png");
  ASSERT_TRUE(fb.exploded);
  EXPECT_LT((fb.pos() - goblin.pos()).length(), goblin.ctrl.radius + 0.6f) << "burst at the goblin";
  EXPECT_LT(goblin.health, before);
  EXPECT_EQ(goblin.action, ACTION_ATTACK);
  EXPECT_FALSE(goblin.target.differs(&p));
}

TEST_F(Fire, TheSpellMakesOneAimedFromTheRightHand) {
  Player &p = enter("sorceress");
  const Int before = Fireballs.count();
  p.mana = 20;
  EXPECT_FALSE(p.cast(2)) << "exactly the cost is not enough";
  EXPECT_EQ(Fireballs.count(), before);
  EXPECT_FLOAT_EQ(p.mana, 20);
  p.mana = 21;
  ASSERT_TRUE(p.cast(2));
  EXPECT_FLOAT_EQ(p.mana, 1);
  ASSERT_EQ(Fireballs.count(), before + 1);
  Fireball &fb = Fireballs.elm(Fireballs.count() - 1);
  EXPECT_FALSE(fb.owner.differs(&p));
  EXPECT_NEAR(fb.velocity.length(), 20, 1e-3f);
  EXPECT_GE(fb.damage, 18 * p.magic - 1e-4f);
  EXPECT_LE(fb.damage, 22 * p.magic + 1e-4f);
  const OrientationPos *hand = p.skel.pointByName("HandR");
  ASSERT_TRUE(hand);
  EXPECT_LT((fb.pos() - hand->pos).length(), 1e-3f);
}

} // namespace
} // namespace Test
} // namespace KV
