// Playback states: fading in and out, events of the last step, binding through the skeleton's
// cache, and the saved form.
#include "mesh/AnimationState.h"

#include "misc/Clock.h"

#include "SkelTestUtil.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

using namespace KV;
using namespace KV::Test;

namespace {

// Runs a playback state through fading, events, saving and blending against a two-bone chain and a
// clip 0.25 long with events at 0 and 0.15. The setup fills the animation before binding it,
// because the binding matches tracks to bones. It also fixes the global clock's step at 0.1, so
// the rates passed to the fades become exact blend steps, and teardown sets that step back to 0
// for other tests. States point at the fixture's binding or at one from the skeleton's cache.
class AnimationStateTest : public testing::Test {
 protected:
  Skeleton skel;
  Animation anim;
  SkelAnim bound;
  void SetUp() override {
    MakeChain(skel, 2, 1);
    anim.length = 0.25f;
    anim.setEventCount(2);
    std::strcpy(anim.events[0].name, "hit-from");
    anim.events[0].time = 0;
    std::strcpy(anim.events[1].name, "hit-to");
    anim.events[1].time = 0.15f;
    bound.create(skel, &anim);
    Clock.gameDelta = 0.1f;
  }
  void TearDown() override { Clock.gameDelta = 0; }
};

TEST_F(AnimationStateTest, FadeInHoldsTheTimeUntilFullyBlended) {
  AnimationState s;
  EXPECT_FALSE(s.fadeIn(4, 1)); // idle
  s.skelAnim = &bound;
  EXPECT_TRUE(s.fadeIn(4, 1)); // 0.4
  EXPECT_FALSE(s.hitEvent("hit-from")); // not while fading in, though the event is at 0
  EXPECT_TRUE(s.fadeIn(4, 1)); // 0.8
  EXPECT_EQ(s.time, 0);
  EXPECT_TRUE(s.fadeIn(4, 1)); // 1: the time moves
  // A third step of 0.4 would give 1.2, so the blend is capped at 1, and that same call already
  // advances the time by 0.1.
  EXPECT_EQ(s.blend, 1);
  EXPECT_FLOAT_EQ(s.time, 0.1f);
  EXPECT_EQ(s.prevTime, 0);
  EXPECT_TRUE(s.hitEvent("hit-from"));
  EXPECT_FALSE(s.hitEvent("hit-to"));
  EXPECT_TRUE(s.inEventWindow("hit-from", "hit-to"));
  EXPECT_TRUE(s.fadeIn(4, 1)); // 0.2
  // This step covers 0.1 to 0.2, which contains the event at 0.15.
  EXPECT_TRUE(s.hitEvent("hit-to"));
  EXPECT_FALSE(s.fadeIn(4, 1)); // 0.3: past the length
  EXPECT_FALSE(s.fadeIn(4, 1)); // and it stays so, the time moving on
  EXPECT_FLOAT_EQ(s.time, 0.4f);
  EXPECT_FALSE(s.inEventWindow("hit-from", "hit-to"));
}

TEST_F(AnimationStateTest, FadeOutEndsIdle) {
  AnimationState s;
  EXPECT_FALSE(s.fadeOut(5));
  s.skelAnim = &bound;
  s.blend = 0.5f;
  s.time = 0.2f;
  EXPECT_TRUE(s.fadeOut(2)); // 0.3
  EXPECT_FALSE(s.fadeOut(5)); // -0.2
  EXPECT_EQ(s.blend, 0);
  // Dropping below zero clears the binding, which makes the state idle, but leaves the time alone.
  EXPECT_EQ(s.skelAnim, nullptr);
  EXPECT_FLOAT_EQ(s.time, 0.2f);
}

TEST_F(AnimationStateTest, SavedFormsAndTheirLoad) {
  AnimationState idle;
  File f;
  f.writeMemory();
  ASSERT_TRUE(idle.save(f));
  EXPECT_EQ(Written(f), std::vector<Byte>{0});

  TempDir dir;
  Str path = S(dir / "punch.anim");
  ASSERT_TRUE(anim.save(path));
  SkelInstance inst;
  inst.create(&skel, 1, Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0)));
  AnimationState s;
  s.bind(inst, path);
  ASSERT_TRUE(s.skelAnim && s.skelAnim->animation);
  s.blend = 0.75f;
  s.time = 0.125f;
  s.prevTime = 0.0625f;
  s.step = 0.0625f;
  File out;
  out.writeMemory();
  ASSERT_TRUE(s.save(out));
  std::vector<Byte> bytes = Written(out);
  EXPECT_EQ(bytes[0], 1);
  AnimationState back;
  File in(bytes.data(), Long(bytes.size()));
  ASSERT_TRUE(back.load(in, inst));
  // Pointer equality holds because both bindings come from the same skeleton's cache under the
  // same path.
  EXPECT_EQ(back.skelAnim, s.skelAnim);
  EXPECT_EQ(back.blend, 0.75f);
  EXPECT_EQ(back.time, 0.125f);
  EXPECT_EQ(back.prevTime, 0.0625f);
  EXPECT_EQ(back.step, 0.0625f);
  std::vector<Byte> zero{0};
  File idleIn(zero.data(), 1);
  ASSERT_TRUE(back.load(idleIn, inst));
  EXPECT_EQ(back.skelAnim, nullptr);
  std::vector<Byte> v2 = bytes;
  v2[0] = 2;
  // Refilled first, so that a rejected load has a binding it could wrongly clear.
  back = s;
  File bad(v2.data(), Long(v2.size()));
  EXPECT_FALSE(back.load(bad, inst));
  EXPECT_EQ(back.skelAnim, s.skelAnim); // unchanged
  std::vector<Byte> cut(bytes.begin(), bytes.end() - 1);
  File shortIn(cut.data(), Long(cut.size()));
  EXPECT_FALSE(back.load(shortIn, inst));
  SkelInstance none;
  EXPECT_TRUE([&] { File again(bytes.data(), Long(bytes.size())); return back.load(again, none); }());
  EXPECT_EQ(back.skelAnim, nullptr); // an instance without a skeleton binds nothing
  skel.del();
  AnimationStore.del();
}

TEST_F(AnimationStateTest, ApplyStateBlendsThroughSmoothCubic) {
  AnimationKeys &k = anim.getTrack("b1").keys;
  k.poss.setNum(1);
  k.poss[0] = {0, Vec(1, 0, 0), Vec(0, 0, 0)};
  // The track was added after the fixture bound the animation, so the binding is made again to map
  // it to bone 1.
  bound.create(skel, &anim);
  SkelInstance inst;
  inst.create(&skel, 1, Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0)));
  AnimationState s;
  s.skelAnim = &bound;
  s.blend = 0.25f;
  inst.resetPose();
  inst.applyState(s);
  // The weight is 3b² - 2b³: for 0.25 that is 0.0625 * 2.5 = 0.15625, applied to an offset of 1.
  EXPECT_FLOAT_EQ(inst.bones[1].pos.x, 0.25f * 0.25f * (3 - 0.5f));
  s.reset();
  // An idle state adds nothing, so the pose keeps its earlier value.
  inst.applyState(s);
  EXPECT_FLOAT_EQ(inst.bones[1].pos.x, 0.25f * 0.25f * (3 - 0.5f));
}

} // namespace
