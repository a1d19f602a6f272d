// Posed skeleton instances: blending, replacing, frozen bones and roots, chains turned by keys,
// rotation keys against converted ones, velocities and lag, shifts, the upload into the bone
// store over the recording device, and the saved form.
#include "mesh/AnimatedSkeleton.h"

#include "graphics/Camera.h"
#include "graphics/ShaderMatrices.h"
#include "math/Random.h"
#include "mesh/Mesh.h"
#include "misc/Clock.h"
#include "misc/Text.h"

#include "SkelTestUtil.h"
#include "TestUtil.h"
#include "graphics/BatchFixture.h"

#include <gtest/gtest.h>

using namespace KV;
using namespace KV::Test;

namespace {

// Gives each test a fresh chain of three bones and a start matrix at (1, 2, 3), so a result that
// lost the initial position can't pass for a correct one. The clock and the physics hooks are
// globals; the fixture sets the game step and puts both back afterwards.
class SkelInstanceTest : public testing::Test {
 protected:
  Skeleton skel;
  Matrix initial;
  void SetUp() override {
    MakeChain(skel, 3, 1);
    initial.setPosition(Vec(1, 2, 3));
    // The velocity checks divide by this step: a move of 1 unit reads as a velocity of 2.
    Clock.gameDelta = 0.5f;
  }
  void TearDown() override {
    Clock.gameDelta = 0;
    // Drops hooks that a test has plugged in; otherwise later tests would take their time from
    // them.
    SkelPhysics = SkelPhysicsHooks();
  }
  // An animation on the bound skeleton whose bone track holds one orientation key.
  static void OrientKeyOn(Animation &a, CChar8 *bone, const Vec &dir, const Vec &perp) {
    // Asking for a track by bone name also creates it, so this works on an empty animation. The
    // single key stands at 0, where the tests sample it, so no interpolation takes part.
    AnimationKeys &k = a.getTrack(bone).keys;
    k.orns.setNum(1);
    k.orns[0] = {0, Orientation(dir, perp), Orientation(Vec(0, 0, 0), Vec(0, 0, 0))};
  }
  static void PosKeyOn(AnimationKeys &k, const Vec &pos) {
    k.poss.setNum(1);
    k.poss[0] = {0, pos, Vec(0, 0, 0)};
  }
};

TEST_F(SkelInstanceTest, CreateSizesTheStatesAndSetsTheRootMatrix) {
  SkelInstance s;
  // The axes have lengths 2, 3 and 1, but the root below has 1.5 on each: create keeps the
  // directions and replaces the lengths by the scale.
  Matrix m(Vec(2, 0, 0), Vec(0, 3, 0), Vec(0, 0, 1), Vec(5, 0, 0));
  s.create(&skel, 1.5f, m);
  EXPECT_EQ(s.bones.count, 3);
  EXPECT_EQ(s.lagBase, 0.0001f);
  EXPECT_EQ(s.lagLift, -1);
  EXPECT_EQ(s.lagVelocity, -0.75f);
  ExpectNear(s.root.matrix, Matrix(Vec(1.5f, 0, 0), Vec(0, 1.5f, 0), Vec(0, 0, 1.5f), Vec(5, 0, 0)));
  ExpectNear(s.root.prevPos, Vec(5, 0, 0), 0);
  // An axis of zero length has no direction to keep, yet the root must still come out with a
  // usable x axis of the scaled length.
  s.create(&skel, 2, Matrix(Vec(0, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0))); // a zero axis
  ExpectNear(s.root.matrix.x, Vec(2, 0, 0), 0);
  SkelInstance none;
  // An instance without a skeleton must answer lookups with -1 or null and still upload its root,
  // which is the one matrix counted below.
  none.create(nullptr, 1, m);
  EXPECT_EQ(none.boneIndex("b0"), -1);
  EXPECT_EQ(none.skelAnim(Str(u"x.anim")), nullptr);
  none.computeMatrices(m); // nothing to pose but the root
  none.uploadMatrices();
  EXPECT_EQ(BoneMatrixCount, 1);
}

TEST_F(SkelInstanceTest, ATinyBlendChangesNothingAndUnposedBonesFollowTheirParent) {
  Animation a;
  OrientKeyOn(a, "b0", Vec(1, 0, 0), Vec(0, 1, 0));
  SkelAnim bound;
  bound.create(skel, &a);
  SkelInstance s;
  s.create(&skel, 1, initial);
  s.resetPose();
  // The weight is under the tolerance, so the key must be skipped completely: the check that
  // follows allows no error at all.
  s.applyAnim(&bound, 0, 0.00003f);
  s.computeMatrices(initial);
  for (Int i = 0; i < 3; i++) ExpectNear(s.bones[i].matrix, initial, 0);
  s.resetPose();
  s.applyAnim(&bound, 0, 1);
  s.computeMatrices(initial);
  // Bones 1 and 2 have no keys and take over the matrix of bone 0 exactly, without a rounding step
  // in between.
  ExpectNear(s.bones[1].matrix, s.bones[0].matrix, 0);
  ExpectNear(s.bones[2].matrix, s.bones[0].matrix, 0);
  // Bone 0 turned its z axis from +z to +x, and the tips of two perpendicular unit vectors are
  // sqrt(2), about 1.41, apart.
  EXPECT_GT(Distance(s.bones[0].matrix.z, initial.z), 1);
}

TEST_F(SkelInstanceTest, ReplaceOverwritesOnlyTheChannelsItHasKeysFor) {
  Animation first, second;
  OrientKeyOn(first, "b1", Vec(1, 0, 0), Vec(0, 1, 0));
  PosKeyOn(first.getTrack("b1").keys, Vec(0, 0.5f, 0));
  // This animation has no position key, so the position set by the first one has to survive the
  // replacing pass.
  OrientKeyOn(second, "b1", Vec(0, 1, 0), Vec(0, 0, -1));
  SkelAnim a, b;
  a.create(skel, &first);
  b.create(skel, &second);
  SkelInstance s;
  s.create(&skel, 1, initial);
  s.resetPose();
  s.applyAnim(&a, 0, 1);
  s.applyAnim(&b, 0, 1, true);
  // A reference, so it also shows the state after the later applyAnim.
  const BoneState &st = s.bones[1];
  ExpectNear(st.orient.dir, Vec(0, 1, 0), 0);
  ExpectNear(st.orient.perp, Vec(0, 0, -1), 0);
  ExpectNear(st.pos, Vec(0, 0.5f, 0), 0);
  s.applyAnim(&a, 0, 1); // without replace the weights add up
  // The sum (0, 1, 0) + (1, 0, 0) is stored as it is, not normalised, so more animations can still
  // be added with their weights.
  ExpectNear(st.orient.dir, Vec(1, 1, 0), 0);
}

TEST_F(SkelInstanceTest, AFrozenRootIsTheInitialMatrixScaled) {
  Animation a;
  PosKeyOn(a.root, Vec(3, 0, 0));
  a.root.orns.setNum(1);
  a.root.orns[0] = {0, Orientation(Vec(1, 0, 0), Vec(0, 1, 0)), Orientation()};
  SkelAnim bound;
  bound.create(skel, &a);
  SkelInstance s;
  s.create(&skel, 2, initial);
  // Has to be set before the keys are applied, because a frozen root skips them at that point and
  // not when the matrices are computed.
  s.root.frozen = 1;
  s.resetPose();
  s.applyAnim(&bound, 0, 1);
  s.computeMatrices(initial);
  ExpectNear(s.root.matrix, Matrix(Vec(2, 0, 0), Vec(0, 2, 0), Vec(0, 0, 2), Vec(1, 2, 3)), 0);
  s.root.frozen = 0; // a frozen root took no keys: apply them again
  s.resetPose();
  s.applyAnim(&bound, 0, 1);
  s.computeMatrices(initial); // the keys move and turn it now: +z looks along +x, pos 3 on x, scaled
  // The position key 3 and the unit step along the bone are both doubled by the scale: 1 + 6 + 2 =
  // 9 on x, with y and z left at 2 and 3.
  ExpectNear(Vec(0, 0, 1) * s.root.matrix, Vec(1, 2, 3) + Vec(6, 0, 0) + Vec(2, 0, 0));
}

TEST_F(SkelInstanceTest, AChainTurnedByOrientationKeysEndsWhereTheBonesPoint) {
  Animation a;
  OrientKeyOn(a, "b0", Vec(1, 0, 0), Vec(0, 1, 0));  // the root bone turns from +z to +x
  OrientKeyOn(a, "b1", Vec(0, 1, 0), Vec(0, 0, -1)); // the middle one to its parent's +y
  SkelAnim bound;
  bound.create(skel, &a);
  SkelInstance s;
  s.create(&skel, 1, initial);
  s.resetPose();
  s.applyAnim(&bound, 0, 1);
  s.computeMatrices(initial);
  ExpectNear(Vec(0, 0, 1) * s.bones[0].matrix, Vec(1, 2, 3) + Vec(1, 0, 0));
  // Bone matrices take points of the rest pose, not bone-local ones. The chain's end rests at z =
  // 3: the first unit now runs along +x to the joint, the other two along +y, and bone 2 follows
  // bone 1.
  ExpectNear(Vec(0, 0, 3) * s.bones[2].matrix, Vec(1, 2, 3) + Vec(1, 2, 0));
  Matrix only = s.bones[2].matrix;
  // Wipes the result so that the single-bone path has to rebuild it; it must match the full pass
  // exactly.
  s.bones[2].matrix.identity();
  s.computeBoneMatrix(initial, 2);
  ExpectNear(s.bones[2].matrix, only, 0);
}

TEST_F(SkelInstanceTest, RotationKeysPoseAsTheirConvertedOrientations) {
  // The rest directions are tilted off the axes on purpose: with aligned bones, a conversion that
  // ignored the rest pose could still pass.
  Skeleton bent;
  bent.setBoneCount(2);
  bent.bones[0].dir = Normalize(Vec(0, 1, 1));
  bent.bones[0].perp = Normalize(Vec(0, 1, -1));
  std::strcpy(bent.bones[0].name, "a");
  bent.bones[1].parent = 0;
  bent.bones[1].pos = Vec(0, 0.7f, 0.7f);
  bent.bones[1].dir = Vec(1, 0, 0);
  bent.bones[1].perp = Vec(0, 0, 1);
  std::strcpy(bent.bones[1].name, "b");
  Animation rotated;
  for (CChar8 *name : {"a", "b"}) {
    AnimationKeys &k = rotated.getTrack(name).keys;
    k.rots.setNum(1);
    k.rots[0] = {0, Vec(0.3f, -0.4f, 0.9f), name[0] == 'a' ? 0.6f : -0.2f, Vec(), 0};
  }
  rotated.root.rots.setNum(1);
  rotated.root.rots[0] = {0, Vec(0, 0.5f, 0), 0.25f, Vec(), 0};
  // A copy, because the conversion works in place and the unconverted keys are needed for the
  // comparison.
  Animation converted = rotated;
  converted.convertRotations(bent);
  ASSERT_EQ(converted.tracks[1].keys.rots.count, 0);
  ASSERT_EQ(converted.tracks[1].keys.orns.count, 1);
  SkelInstance r, c;
  // Pairs of pointers, so that the loop poses r and c themselves and not copies. The bound
  // animation may die at the end of each round, since the matrices are already computed by then.
  for (auto [inst, anim] : {std::pair<SkelInstance *, Animation *>{&r, &rotated}, {&c, &converted}}) {
    SkelAnim bound;
    bound.create(bent, anim);
    inst->create(&bent, 1, initial);
    inst->resetPose();
    inst->applyAnim(&bound, 0, 1);
    inst->computeMatrices(initial);
  }
  ExpectNear(r.root.matrix, c.root.matrix);
  for (Int i = 0; i < 2; i++) ExpectNear(r.bones[i].matrix, c.bones[i].matrix);
}

TEST_F(SkelInstanceTest, VelocitiesFirstRecordThenFollowTheClock) {
  skel.bones[1].flags = BONE_RAGDOLL;
  SkelInstance s;
  s.create(&skel, 1, initial);
  s.resetPose();
  s.computeMatrices(initial);
  // The first call has no earlier position to compare with, so it only records one and reports
  // zero velocity.
  s.computeVelocities();
  EXPECT_TRUE(s.velocitiesReady);
  ExpectNear(s.root.vel, Vec(0, 0, 0), 0);
  Matrix moved = initial;
  moved.pos += Vec(1, 0, 0);
  s.computeMatrices(moved);
  s.computeVelocities();
  ExpectNear(s.root.vel, Vec(2, 0, 0)); // 1 unit in the game step of 0.5 s
  ExpectNear(s.bones[1].vel, Vec(2, 0, 0));
  ExpectNear(s.bones[2].vel, s.bones[1].vel, 0);
  // The lag approaches lagVelocity × vel, lifted and clamped to 0.92.
  Vec target(-1.5f, -1, 0);
  // The velocity 2 times -0.75 gives -1.5 on x and the lift gives -1 on y. That length, about
  // 1.80, is cut to 0.92, leaving about (-0.77, -0.51, 0).
  target.clampLength(0, 0.92f);
  // The lag starts at zero and keeps 0.0001^0.5 = 0.01 of its gap to the target, so one step
  // covers 99 % of the way.
  ExpectNear(s.root.lag, target - target * std::pow(0.0001f, 0.5f));

  // Teleports keep velocities; shifts add to them.
  SkelInstance t = s;
  s.computeMatrices(moved);
  t.computeMatrices(moved);
  s.computeVelocities();
  // Moves the remembered positions along with the matrices, so the jump of 5 doesn't show up as
  // speed and t matches the unmoved s.
  t.shiftAll(Vec(5, 5, 5));
  t.computeVelocities();
  ExpectNear(t.root.vel, s.root.vel);
  ExpectNear(t.bones[1].vel, s.bones[1].vel);
  // Moves the matrices alone, so the next velocity contains it: 1 unit in 0.5 s is 2 on y.
  t.shift(Vec(0, 1, 0));
  t.computeVelocities();
  ExpectNear(t.root.vel, Vec(0, 2, 0));
  ExpectNear(t.bones[2].matrix.pos, s.bones[2].matrix.pos + Vec(5, 6, 5));
}

// These three are plugged into SkelPhysics by the next test, to control when a physics step
// happens and how long it lasts.
Bool FixedSteps() { return true; }
Flt NoStep() { return 0; }
Flt QuarterStep() { return 0.25f; }

TEST_F(SkelInstanceTest, PhysicsTimeInFixedStepsWaitsForAStep) {
  SkelInstance s;
  s.create(&skel, 1, initial);
  s.resetPose();
  s.computeMatrices(initial);
  s.computeVelocities(true);
  Matrix moved = initial;
  moved.pos += Vec(1, 0, 0);
  s.computeMatrices(moved);
  SkelPhysics.fixedSteps = FixedSteps;
  SkelPhysics.simulatedTime = NoStep;
  // No time has passed, so there is nothing to divide by. The call must also leave the recorded
  // position alone, or the move would be lost.
  s.computeVelocities(true);
  ExpectNear(s.root.vel, Vec(0, 0, 0), 0);
  ExpectNear(s.root.lag, Vec(0, 0, 0), 0);
  SkelPhysics.simulatedTime = QuarterStep;
  s.computeVelocities(true);
  // The whole unit moved before the idle call is still seen: 1 / 0.25 = 4. Had that call recorded
  // the new position, this would be 0.
  ExpectNear(s.root.vel, Vec(4, 0, 0));
}

TEST_F(SkelInstanceTest, FrozenSubtreesMoveWithTheirBone) {
  MakeChain(skel, 5, 1);
  // Makes two branches, 0-1-2 and 0-3-4, so that freezing below bone 1 can be seen to stay within
  // its own branch.
  skel.bones[3].parent = 0; // a second branch off the root bone
  SkelInstance s;
  s.create(&skel, 1, initial);
  s.setChildrenMode(1, 1);
  EXPECT_EQ(s.bones[1].frozen, 0);
  EXPECT_EQ(s.bones[2].frozen, 1);
  EXPECT_EQ(s.bones[3].frozen, 0);
  EXPECT_EQ(s.bones[4].frozen, 0);
  s.setChildrenMode(1, 0);
  EXPECT_EQ(s.bones[2].frozen, 0);
  s.setBoneMode(4, 1);
  // Index 9 is past the five bones and must be ignored.
  s.setBoneMode(9, 1);
  EXPECT_EQ(s.bones[4].frozen, 1);
}

TEST_F(SkelInstanceTest, PointsFollowTheirBones) {
  skel.setPointCount(2);
  std::strcpy(skel.points[0].name, "tip");
  skel.points[0].pos = Vec(0, 0, 3);
  skel.points[0].bone = 2;
  skel.points[1].bone = 200; // past the bones: the root
  Animation a;
  OrientKeyOn(a, "b0", Vec(1, 0, 0), Vec(0, 1, 0));
  SkelAnim bound;
  bound.create(skel, &a);
  SkelInstance s;
  s.create(&skel, 1, initial);
  s.resetPose();
  s.applyAnim(&bound, 0, 1);
  s.computeMatrices(initial);
  // The lookup ignores case: the stored name is "tip".
  ASSERT_TRUE(s.pointByName("TIP"));
  // Three units along the chain now point to +x, so the point lands at (1 + 3, 2, 3).
  ExpectNear(s.pointByName("tip")->pos, Vec(4, 2, 3));
  ExpectNear(s.pointByName("tip")->dir, Vec(1, 0, 0));
  ExpectNear(s.points[1].pos, Vec(1, 2, 3));
  EXPECT_EQ(s.requirePointIndex("tip"), 0);
  // The call ends the process, so it runs in a child process and leaves this one alive for the
  // next check.
  EXPECT_EXIT(s.requirePointIndex("nose"), testing::ExitedWithCode(255),
              "Point \"nose\" not found in skeleton \"\"\\.");
  EXPECT_EXIT(s.requireSkelAnim(Str(u"")), testing::ExitedWithCode(255), "SkelAnim \"\" not found in skeleton");
}

// --- saved form ---

TEST_F(SkelInstanceTest, SavedBytesAndTheirLoad) {
  TempDir dir;
  Str path = S(dir / "body.skel");
  ASSERT_TRUE(skel.save(path));
  const Skeleton *stored = SkeletonStore.get(path);
  ASSERT_TRUE(stored);
  SkelInstance s;
  s.create(stored, 1.25f, initial);
  // Differs from the value create sets, so a load that skipped the field would be noticed.
  s.lagBase = 0.5f;
  File f;
  f.writeMemory();
  ASSERT_TRUE(s.save(f));
  CChar *name = SkeletonStore.fileName(stored);
  Int nameLength = TextLength(name);
  ByteWriter w;
  // The expected bytes are built by hand, which pins the format: a leading 0 byte, the scale, the
  // root's three axes and position, the name and the three lag values. A change to this order
  // breaks files already saved.
  w.u8(0).f32(1.25f);
  for (Flt v : {1.25f, 0.f, 0.f, 0.f, 1.25f, 0.f, 0.f, 0.f, 1.25f, 1.f, 2.f, 3.f}) w.f32(v);
  // The name length fills four bytes, low byte first; writing it this way holds for names under
  // 256 characters. The name itself takes one byte per character.
  w.u8(nameLength).zeros(3);
  for (Int i = 0; i < nameLength; i++) w.u8(Byte(name[i]));
  w.f32(0.5f).f32(-1).f32(-0.75f);
  EXPECT_EQ(Written(f), w.bytes);
  f.pos(0);
  SkelInstance back;
  ASSERT_TRUE(back.load(f));
  EXPECT_EQ(back.skeleton, stored);
  EXPECT_EQ(back.bones.count, 3);
  EXPECT_EQ(back.lagBase, 0.5f);
  EXPECT_EQ(back.scale, 1.25f);
  std::vector<Byte> v1 = w.bytes;
  // A leading byte other than 0 is refused, and the skeleton and bones from the successful load
  // before must be gone, not left half valid.
  v1[0] = 1;
  File one(v1.data(), Long(v1.size()));
  EXPECT_FALSE(back.load(one));
  EXPECT_EQ(back.skeleton, nullptr);
  EXPECT_EQ(back.bones.count, 0);
  // Cuts into the last float, so the failure comes only after the other fields have been read.
  std::vector<Byte> cut(w.bytes.begin(), w.bytes.end() - 2);
  File shortFile(cut.data(), Long(cut.size()));
  EXPECT_FALSE(back.load(shortFile));
  SkeletonStore.del();
}

// A loaded instance holds its skeleton counted: the store's entry goes when the last instance
// (and copy) lets go of it.
TEST_F(SkelInstanceTest, ALoadedInstanceCountsItsSkeleton) {
  // A counted look that gives its reference back (an uncounted one would make the entry permanent).
  auto held = [](const Str &name) {
    // The returned pointer is for comparing only: the reference is already given back, so nothing
    // here keeps the skeleton alive.
    const Skeleton *s = SkeletonStore.find(name);
    SkeletonStore.release(s);
    return s;
  };
  TempDir dir;
  Str path = S(dir / "counted.skel");
  ASSERT_TRUE(skel.save(path));
  File f;
  f.writeMemory();
  {
    const Skeleton *stored = SkeletonStore.get(path);
    ASSERT_TRUE(stored);
    SkelInstance s;
    s.create(stored, 1, initial);
    ASSERT_TRUE(s.save(f));
    // Balances the get above. Without it the entry would stay held and the null check below would
    // fail.
    SkeletonStore.release(stored);
  }
  ASSERT_EQ(held(path), nullptr); // nothing holds it
  {
    f.pos(0);
    SkelInstance a;
    ASSERT_TRUE(a.load(f));
    ASSERT_TRUE(a.skeleton);
    EXPECT_EQ(held(path), a.skeleton);
    SkelInstance copy(a);
    // Lets go of the first reference while the copy still lives, so the entry must survive on the
    // copy's own count.
    a.del();
    EXPECT_EQ(held(path), copy.skeleton) << "the copy holds its own reference";
    f.pos(0);
    // Loads over an instance that already holds the skeleton. If the old reference leaked, the
    // entry would outlive this block and the last check would find it.
    ASSERT_TRUE(copy.load(f)); // loading again gives back the reference held before
  }
  EXPECT_EQ(held(path), nullptr);
  SkeletonStore.del();
}

// Points on a skinned mesh follow the instance's bone matrices, read in place: the same as the
// matrices handed over as an array, bone byte 0 taking the root.
TEST_F(SkelInstanceTest, PointsOnAMeshPosedByTheInstance) {
  Mesh mesh;
  mesh.createParts(1);
  MeshGeometry &g = mesh.parts[0].geometry;
  g.createBox(Box(Vec(0, 0, 0), Vec(1, 1, 1)));
  g.addComponents(VTX_MATRIX | VTX_BLEND);
  // Byte 0 stands for the root, so bone i is stored as i + 1 and 3 means bone 2. The full weight
  // on it keeps other bones out of the result.
  for (Int i = 0; i < g.vtx.count; i++) g.vtx.matrix[i] = VecB4{{3, 0, 0, 0}}, g.vtx.blend[i] = 1; // bone 2
  SkelInstance s;
  s.create(&skel, 1, initial);
  s.resetPose();
  s.computeMatrices(initial);
  // Overwrites the computed poses with positions 10 apart, so the x of a point tells which bone
  // moved it: bone 2 gives 20 to 21.
  for (Int i = 0; i < s.bones.count; i++) s.bones[i].matrix.setPosition(Vec(Flt(10 * i), 0, 0));
  Matrix matrices[3];
  for (Int i = 0; i < 3; i++) matrices[i] = s.bones[i].matrix;
  // Equal seeds make both generators pick the same points, provided both calls draw equally many
  // numbers. They have to be used in step, one call each.
  RandomGenerator a, b;
  a.seed(4, 5, 6);
  b.seed(4, 5, 6);
  for (Int i = 0; i < 50; i++) {
    const Vec p = a.pointOnMesh(mesh, &s);
    EXPECT_EQ(p, b.pointOnMesh(mesh, matrices, 3, s.root.matrix)) << i;
    EXPECT_TRUE(p.x >= 20 - 1e-5f && p.x <= 21 + 1e-5f) << i; // on the box moved with bone 2
  }
  for (Int i = 0; i < g.vtx.count; i++) g.vtx.matrix[i] = VecB4{{0, 0, 0, 0}}; // no bone: the root
  const Vec p = a.pointOnMesh(mesh, &s);
  EXPECT_EQ(p, b.pointOnMesh(mesh, matrices, 3, s.root.matrix));
  EXPECT_TRUE(p.z >= 3 - 1e-5f && p.z <= 4 + 1e-5f); // the root stands at (1, 2, 3)
}

// --- upload ---

class SkelUpload : public RecordedDisplay {
 protected:
  void SetUp() override {
    // The base fixture has to come first, as the constants and the camera set up below rely on it.
    // Clearing the global bone store keeps matrices of an earlier test from matching by chance.
    RecordedDisplay::SetUp();
    DefineMainConstants();
    std::memset(BoneMatrices, 0, sizeof(BoneMatrices));
    BoneMatrixCount = 0;
    Camera().makeActive();
  }
};

TEST_F(SkelUpload, TheRootAndAtMost255BonesFillTheBoneStore) {
  Skeleton big;
  // The largest case: with the root in slot 0, bone i goes to slot i + 1, so bone 254 fills slot
  // 255. The count checked below reads 255, while slots 0 to 255 are compared.
  MakeChain(big, 255, 0.1f);
  SkelInstance s;
  Matrix initial;
  initial.setPosition(Vec(0, 0, 4));
  s.create(&big, 1, initial);
  s.resetPose();
  s.computeMatrices(initial);
  for (Int i = 0; i < 255; i++) s.bones[i].matrix.pos.x = Flt(i); // tell the slots apart
  // The upload must give the same result in each of these passes.
  for (Int pass : {0, 2, 9}) {
    Renderer.drawPass = pass;
    s.uploadMatrices();
    EXPECT_EQ(BoneMatrixCount, 255) << pass;
    Flt rows[12];
    MulTransposed3x4(rows, s.root.matrix, CameraMatrixInv);
    // Compares all twelve floats bit for bit, so the upload has to use the same arithmetic as
    // MulTransposed3x4 with the inverse camera matrix.
    EXPECT_EQ(std::memcmp(rows, BoneMatrices[0].v, sizeof(rows)), 0) << pass;
    MulTransposed3x4(rows, s.bones[254].matrix, CameraMatrixInv);
    EXPECT_EQ(std::memcmp(rows, BoneMatrices[255].v, sizeof(rows)), 0) << pass;
  }
  Renderer.drawPass = 0;

  Skeleton small;
  MakeChain(small, 3, 1);
  // Marks the slots with a pattern that reads as a finite float, about 3.4e38. A NaN pattern would
  // make the equality check below fail, since NaN never equals itself.
  std::memset(BoneMatrices, 0x7F, sizeof(BoneMatrices));
  SkelInstance t;
  t.create(&small, 1, initial);
  t.resetPose();
  t.computeMatrices(initial);
  t.uploadMatrices();
  EXPECT_EQ(BoneMatrixCount, 4);
  EXPECT_EQ(BoneMatrices[4].v[0], BoneMatrices[255].v[0]); // untouched past the bones
  // Slot 3 holds the last of the three bones and must have lost the marker, while slot 4 still has
  // it.
  EXPECT_NE(BoneMatrices[3].v[0], BoneMatrices[4].v[0]);
}

} // namespace
