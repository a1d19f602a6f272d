// Ragdolls of a small standing skeleton with the standard bone names: the records, shapes and
// joint table, kinematic ragdolls, neighbours that overlap, a fall onto the ground, driving the
// skeleton back, and the saved state.
#include "PhysFixtures.h"
#include "PhysicsFixture.h"
#include "physics/Ragdoll.h"
#include "mesh/AnimatedSkeleton.h"
#include "mesh/Skeleton.h"
#include "port/physics/Sdk.h"

#include <cmath>
#include <cstring>

namespace KV {
namespace Test {

namespace {

// One row of the skeleton table. The parent is given by name, null for the root. width is a factor
// of the length and not a distance: FootL with length 0.2 and width 0.3 gives 0.06.
struct BoneSpec {
  const char *name;
  const char *parent;
  Vec pos, dir;
  Flt length, width;
  Bool ragdoll;
};

// Standing in a T pose on y = 0, facing +z. The pelvis is not the first ragdoll bone; the right
// foot has a toe, the left one none.
const BoneSpec Humanoid[] = {
    {"Root", nullptr, {0, 0.9f, 0}, {0, 1, 0}, 0.1f, 0.2f, false},
    {"Bag", "Root", {0, 1.2f, -0.3f}, {0, 1, 0}, 0.3f, 0.3f, true},
    {"Body", "Root", {0, 0.9f, 0}, {0, 1, 0}, 0.25f, 0.4f, true},
    {"BodyU", "Body", {0, 1.15f, 0}, {0, 1, 0}, 0.35f, 0.35f, true},
    {"Neck", "BodyU", {0, 1.5f, 0}, {0, 1, 0}, 0.1f, 0.3f, true},
    {"Head", "Neck", {0, 1.6f, 0}, {0, 1, 0}, 0.25f, 0.45f, true},
    {"ArmLU", "BodyU", {0.2f, 1.45f, 0}, {1, 0, 0}, 0.3f, 0.2f, true},
    {"ArmLD", "ArmLU", {0.5f, 1.45f, 0}, {1, 0, 0}, 0.28f, 0.2f, true},
    {"HandL", "ArmLD", {0.78f, 1.45f, 0}, {1, 0, 0}, 0.1f, 0.4f, true},
    {"ArmRU", "BodyU", {-0.2f, 1.45f, 0}, {-1, 0, 0}, 0.3f, 0.2f, true},
    {"ArmRD", "ArmRU", {-0.5f, 1.45f, 0}, {-1, 0, 0}, 0.28f, 0.2f, true},
    {"HandR", "ArmRD", {-0.78f, 1.45f, 0}, {-1, 0, 0}, 0.1f, 0.4f, true},
    {"LegLU", "Body", {0.12f, 0.9f, 0}, {0, -1, 0}, 0.42f, 0.2f, true},
    {"LegLD", "LegLU", {0.12f, 0.48f, 0}, {0, -1, 0}, 0.38f, 0.2f, true},
    {"FootL", "LegLD", {0.12f, 0.1f, 0}, {0, 0, 1}, 0.2f, 0.3f, true},
    {"LegRU", "Body", {-0.12f, 0.9f, 0}, {0, -1, 0}, 0.42f, 0.2f, true},
    {"LegRD", "LegRU", {-0.12f, 0.48f, 0}, {0, -1, 0}, 0.38f, 0.2f, true},
    {"FootR", "LegRD", {-0.12f, 0.1f, 0}, {0, 0, 1}, 0.2f, 0.3f, true},
    {"FootR0", "FootR", {-0.12f, 0.1f, 0.2f}, {0, 0, 1}, 0.1f, 0.2f, false},
};

// Fills the skeleton from the table in one pass, so a row must come after the row of its parent.
void MakeHumanoid(Skeleton &s) {
  const Int n = Int(sizeof(Humanoid) / sizeof(Humanoid[0]));
  s.setBoneCount(n);
  for (Int i = 0; i < n; i++) {
    const BoneSpec &b = Humanoid[i];
    SkeletonBone &k = s.bones[i];
    std::strcpy(k.name, b.name);
    k.pos = b.pos;
    k.dir = b.dir;
    // perp has to be at a right angle to dir. Upright bones take +z; the arms along x and the feet
    // along z can both take +y.
    k.perp = std::fabs(b.dir.y) > 0.5f ? Vec(0, 0, 1) : Vec(0, 1, 0);
    k.length = b.length;
    k.width = b.width;
    k.flags = b.ragdoll ? BONE_RAGDOLL : 0;
    // The parent is looked up by name among the bones filled so far, which is why the table's
    // order matters.
    k.parent = b.parent ? Byte(s.boneIndex(b.parent)) : BONE_NONE;
  }
}

// Adds one humanoid and a posed instance of it to the scene of each test. The instance points at
// skel, so skel must stay alive and in place as long as inst is used.
struct RagdollTest : PhysicsTest {
  Skeleton skel;
  SkelInstance inst;
  void SetUp() override {
    // The scene comes first, then the skeleton and its instance. The matrices are computed last
    // because the ragdolls are placed from them.
    PhysicsTest::SetUp();
    MakeHumanoid(skel);
    inst.create(&skel, 1, Matrix().identity());
    inst.computeMatrices(Matrix().identity());
  }
  // Ragdolls are locals of the test body and are gone before this runs. The instance is then
  // deleted while the scene still exists, the reverse of SetUp.
  void TearDown() override {
    inst.del();
    PhysicsTest::TearDown();
  }
};

// Finds the joint that ties a bone to its parent: the child is actor 0 of the joint. Gives null
// for an unknown name, and for the root bone, which has no such joint. The result points into the
// joint and is valid only as long as the ragdoll keeps it.
const Phys::JointDesc *JointOf(const Ragdoll &r, CChar8 *bone) {
  const Int i = r.findBoneIndex(bone);
  for (const auto &j : r.joints)
    if (i >= 0 && j->is() && j->joint->actor(0) == r.bones[i].actor.actor) return &j->joint->desc();
  return nullptr;
}

} // namespace

TEST_F(RagdollTest, RecordsShapesAndTheJointTable) {
  Ragdoll r;
  ASSERT_TRUE(r.createTry(inst, 1, false));
  // 19 bones in the table less Root and FootR0, which lack the ragdoll flag. Each record but the
  // root's has one joint to its parent, hence 16 joints.
  ASSERT_EQ(r.bones.count, 17);
  EXPECT_STREQ(r.bones[0].name, "Body"); // swapped to the front
  EXPECT_EQ(r.bones[0].skelBone, skel.boneIndex("Body"));
  EXPECT_EQ(r.joints.size(), 16u);
  // parent is an index into the ragdoll's records, not into the skeleton's bones. The swap that
  // brings the pelvis to the front must keep these indexes right.
  EXPECT_EQ(r.bones[r.findBoneIndex("LegLD")].parent, r.findBoneIndex("LegLU"));
  EXPECT_EQ(r.bones[r.findBoneIndex("Bag")].parent, 0); // its parent has no record: the root's
  // Names are found whatever the case of their letters.
  EXPECT_EQ(r.findBoneIndex("bodyu"), r.findBoneIndex("BodyU"));
  // A skeleton bone without a record of its own is answered with the record of its parent.
  EXPECT_EQ(r.boneForSkelBone(skel.boneIndex("FootR0")), r.findBoneIndex("FootR"));
  // An index beyond the skeleton's bones falls back to record 0, the root.
  EXPECT_EQ(r.boneForSkelBone(400), 0);
  ASSERT_EQ(r.resetBones.count, 3); // Root, FootR0 and the pelvis
  EXPECT_FLOAT_EQ(r.bones[r.findBoneIndex("Head")].actor.angularDamping(), 4);
  EXPECT_FLOAT_EQ(r.bones[r.findBoneIndex("Neck")].actor.angularDamping(), 7);

  struct JointCase {
    const char *bone;
    Int kind;
    Flt a, b; // hinge: low, high; spherical: swing, twist
  };
  // Angles in radians. The elbow ArmLD bends from 0 to 140° and the knee LegRD from 0 to 150°, in
  // one direction only, while FootL turns 45° both ways.
  const JointCase cases[] = {
      {"ArmLD", Phys::JOINT_HINGE, 0, 2.443461f},     {"LegRD", Phys::JOINT_HINGE, 0, 2.6179938f},
      {"FootL", Phys::JOINT_HINGE, -0.7853982f, 0.7853982f}, {"Head", Phys::JOINT_SPHERICAL, 0.5235988f, 0.6108652f},
      {"ArmLU", Phys::JOINT_SPHERICAL, 1.2566371f, 0.5235988f}, {"LegLU", Phys::JOINT_SPHERICAL, 1.2566371f, 0.43633232f},
      {"Bag", Phys::JOINT_SPHERICAL, 0.6981317f, 0.5235988f},
  };
  for (const JointCase &c : cases) {
    const Phys::JointDesc *d = JointOf(r, c.bone);
    ASSERT_NE(d, nullptr) << c.bone;
    EXPECT_EQ(d->kind, c.kind) << c.bone;
    if (c.kind == Phys::JOINT_HINGE) {
      EXPECT_FLOAT_EQ(d->low, c.a) << c.bone;
      EXPECT_FLOAT_EQ(d->high, c.b) << c.bone;
    } else {
      EXPECT_FLOAT_EQ(d->swing, c.a) << c.bone;
      // A spherical joint keeps its twist limit in high, the field that is the upper limit of a
      // hinge.
      EXPECT_FLOAT_EQ(d->high, c.b) << c.bone;
    }
  }
  // A foot without a toe keeps its segment at 0.8 of its width; one with a toe runs to the toe's end.
  const Shape left = r.bones[r.findBoneIndex("FootL")].actor.firstShape(false);
  ASSERT_EQ(left.type, SHAPE_CAPSULE);
  // 0.2 · 0.3 · 0.8 = 0.048.
  EXPECT_NEAR(left.capsule.radius, 0.2f * 0.3f * 0.8f, 1e-5f);
  const Shape right = r.bones[r.findBoneIndex("FootR")].actor.firstShape(false);
  // The foot starts at z = 0 and is 0.2 long, so its middle is at 0.1. The toe runs from 0.2 to
  // 0.3, which makes the segment 0.2 long. The radius uses half the mean of both widths: 0.125 ·
  // 0.2 = 0.025.
  const Flt seg = 0.2f, w = (0.3f + 0.2f) / 4; // from the foot's middle to the toe's end
  EXPECT_NEAR(right.capsule.radius, seg * w, 1e-5f);
  EXPECT_EQ(r.bones[0].actor.firstShape(false).type, SHAPE_BALL); // the pelvis is wide
}

TEST_F(RagdollTest, KinematicRagdollsHaveNoJointsAndNeighboursIgnoreEachOther) {
  Ragdoll k;
  ASSERT_TRUE(k.createTry(inst, 1, true));
  EXPECT_TRUE(k.joints.empty());
  EXPECT_TRUE(k.bones[0].actor.isKinematic());
  // Switching to simulated makes the bodies dynamic but adds no joints. Whether a ragdoll has
  // joints is settled when it is created.
  k.setSimulated(true);
  EXPECT_TRUE(k.joints.empty());
  EXPECT_FALSE(k.bones[0].actor.isKinematic());
  auto actor = [&](CChar8 *n) { return k.bones[k.findBoneIndex(n)].actor.actor; };
  // Capsules of neighbouring bones overlap at their common end, so their contacts would push the
  // limbs apart. A hand and the opposite foot must still collide.
  EXPECT_TRUE(Physics.pairFlagsIgnore(actor("LegLU"), actor("LegLD")));
  EXPECT_TRUE(Physics.pairFlagsIgnore(actor("ArmLU"), actor("ArmLD")));
  EXPECT_FALSE(Physics.pairFlagsIgnore(actor("HandL"), actor("FootR")));

  Ragdoll none;
  SkelInstance empty;
  EXPECT_FALSE(none.createTry(empty));
  // create() ends the process where createTry() returns false. EXPECT_EXIT runs it in a child
  // process, so the tests after it go on.
  EXPECT_EXIT(none.create(empty), testing::ExitedWithCode(255), "Can't create Ragdoll");
  // Without bones there is no root to ask: the position is zero, and the lookup gives -1 and not
  // the fallback 0 of a created ragdoll.
  EXPECT_EQ(none.getPosition(), Vec(0, 0, 0));
  EXPECT_EQ(none.boneForSkelBone(0), -1);
}

TEST_F(RagdollTest, DroppedItSettlesOnTheGroundInOnePiece) {
  Physics.setGravity(Vec(0, -10, 0)).setStepMode(1);
  Actor ground;
  Ground(ground);
  Ragdoll r;
  ASSERT_TRUE(r.createTry(inst, 1, false));
  // Lifts the instance by 1 after the ragdoll was made. matchPose then moves the bodies to the new
  // matrices.
  inst.computeMatrices(Matrix(Matrix3x3().identity(), Vec(0, 1, 0)));
  r.matchPose(inst, Vec(0, 0, 0), true);
  // bonePose() is the movement from the skeleton's rest pose, not the bone's place. The pelvis
  // starts at 0.9 and now stands at 1.9, yet this gives (0, 1, 0).
  EXPECT_LT((r.bones[0].bonePose().pos - Vec(0, 1, 0)).length(), 1e-5f);
  EXPECT_NEAR(r.getPosition().y, 1 + 0.9f + 0.125f, 1e-4f); // the pelvis ball's centre
  Run(240);
  for (Int i = 0; i < r.bones.count; i++) {
    Box b;
    // The box around each bone's shape must stay above the ground, with 0.03 allowed for the depth
    // that resting contacts sink in.
    b.fromShape(r.bones[i].actor.firstShape(false));
    EXPECT_GT(b.min.y, -0.03f) << r.bones[i].name;
  }
  // Every joint still holds its two anchors together.
  for (const auto &j : r.joints) {
    const Phys::JointDesc &d = j->joint->desc();
    // Each anchor is stored in the space of its own actor, so both are brought to the world by
    // their actors' poses before they are compared. In an intact joint they meet at one point.
    const Vec a = d.localAnchor[0] * j->joint->actor(0)->pose(), b = d.localAnchor[1] * j->joint->actor(1)->pose();
    EXPECT_LT((a - b).length(), 0.05f);
  }
  EXPECT_LT(r.getPosition().y, 0.4f); // it fell
}

TEST_F(RagdollTest, DrivingTheSkeletonGivesTheRagdollsPose) {
  Ragdoll r;
  // Kinematic, so neither gravity nor joints can change the pose between matching it and reading
  // it back.
  ASSERT_TRUE(r.createTry(inst, 1, true));
  // Posed by hand: the whole figure turned and moved, the left forearm bent.
  Matrix turn;
  turn.setRotateY(0.7f);
  turn.pos = Vec(3, 0.5f, -2);
  SkelInstance posed;
  posed.create(&skel, 1, turn);
  const Int forearm = skel.boneIndex("ArmLD");
  // Points the forearm halfway between x and z, a bend of 45° from its straight position. Matrices
  // are computed only afterwards, or the bend would not be in them.
  posed.bones[forearm].orient = Orientation(Normalize(Vec(1, 0, 1)), Vec(0, 1, 0));
  posed.computeMatrices(turn);
  r.matchPose(posed, Vec(0, 0, 0), true);
  SkelInstance driven;
  // Starts unturned at the origin, so the pose compared below can only have come from the ragdoll.
  driven.create(&skel, 1, Matrix().identity());
  r.applyToSkel(driven);
  for (Int i = 0; i < r.bones.count; i++) {
    const Int b = r.bones[i].skelBone;
    const Vec end = skel.bones[b].end();
    // The bone's end in the rest pose is carried by both matrices. Comparing the end rather than
    // the origin shows errors in a bone's direction as well as in its place.
    EXPECT_LT((end * driven.bones[b].matrix - end * posed.bones[b].matrix).length(), 1e-3f) << r.bones[i].name;
  }
  // Another skeleton: nothing.
  Skeleton other;
  // The same table, but another Skeleton object. Equal bones are not enough: a ragdoll drives only
  // instances of the skeleton it was made from.
  MakeHumanoid(other);
  SkelInstance foreign;
  foreign.create(&other, 1, Matrix().identity());
  const Matrix before = foreign.root.matrix;
  r.applyToSkel(foreign);
  EXPECT_EQ(foreign.root.matrix.pos, before.pos);
}

TEST_F(RagdollTest, SavedStateAndPosesOfAnotherCount) {
  Ragdoll r;
  ASSERT_TRUE(r.createTry(inst, 1, false));
  Int user = 7;
  r.setUserData(&user).setGroup(9).setMaterial(3);
  File f;
  f.writeMemory();
  ASSERT_TRUE(r.save(f, true));
  const Bytes saved = [&] {
    Bytes b(size_t(f.size()));
    f.pos(0);
    f.get(b.data(), Int(b.size()));
    return b;
  }();
  // A version byte, a block of 15 bytes, a byte that tells whether poses follow, the bone count,
  // and 72 bytes for each bone: 21 + 1224 = 1245 in all.
  ASSERT_EQ(saved.size(), 1u + 15 + 1 + 4 + 17u * 72);
  EXPECT_EQ(saved[1], 9);
  EXPECT_EQ(saved[3], 3);
  // The user pointer was set to a real address above, and its place in the block must still be
  // written as zero, since an address means nothing in another run.
  EXPECT_EQ(std::memcmp(&saved[4], "\0\0\0\0", 4), 0); // no pointer in the file
  Ragdoll again;
  // load() doesn't build a ragdoll. It sets the state of one that was already created from a
  // skeleton.
  ASSERT_TRUE(again.createTry(inst, 1, false));
  File in(saved.data(), Long(saved.size()));
  ASSERT_TRUE(again.load(in));
  EXPECT_EQ(again.bones[0].actor.getGroup(), 9u);
  EXPECT_EQ(again.bones[5].actor.material(), 3u);
  EXPECT_EQ(again.bones[5].actor.pose().pos, r.bones[5].actor.pose().pos);

  // Two poses for a ragdoll of 17 bones: every bone takes the first.
  ByteWriter w;
  w.u8(0);
  for (Int i = 0; i < 15; i++) w.u8(i == 7 ? 0xC0 : 0); // ray hits and collision on
  w.u8(1).u32(2);
  for (Int p = 0; p < 2; p++) {
    for (Int i = 0; i < 6; i++) w.f32(0);
    // Three rows of an identity rotation, then the position: (1, 4, 5) in the first pose and (2,
    // 4, 5) in the second, so that x tells which of them was used.
    const Flt m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, Flt(p + 1), 4, 5};
    for (Flt v : m) w.f32(v);
  }
  File two(w.b.data(), Long(w.b.size()));
  ASSERT_TRUE(again.load(two));
  for (Int i = 0; i < again.bones.count; i++) EXPECT_LT((again.bones[i].actor.getPosition() - Vec(1, 4, 5)).length(), 1e-5f) << i;

  // Three streams that must be refused: an unknown version, one that ends inside the block of 15
  // bytes, and one that promises 17 poses but holds a single one.
  Bytes v1 = saved, shortBlock(saved.begin(), saved.begin() + 10), pastEnd(saved.begin(), saved.begin() + 1 + 15 + 1 + 4 + 72);
  v1[0] = 1;
  for (const Bytes &b : {v1, shortBlock, pastEnd}) {
    File bf(b.data(), Long(b.size()));
    EXPECT_FALSE(again.load(bf)) << b.size();
  }
}

// Saved asleep, with continuous collision on, a ragdoll loads asleep, with its poses and without;
// switched off (kinematic), its bones sleep.
TEST_F(RagdollTest, SavedAsleepLoadsAsleep) {
  Ragdoll r;
  ASSERT_TRUE(r.createTry(inst, 1, false));
  r.setContinuousCollision(true).setSleeping(true);
  // Makes sure the source is asleep before it is saved; otherwise the checks on the loaded copy
  // would say nothing about saving.
  ASSERT_TRUE(r.bones[0].actor.isSleeping());
  // Without poses the file holds only the common state, so the sleep and the continuous collision
  // must be restored from that alone.
  for (Bool withPoses : {true, false}) {
    File f;
    f.writeMemory();
    ASSERT_TRUE(r.save(f, withPoses));
    Ragdoll again;
    ASSERT_TRUE(again.createTry(inst, 1, false));
    // The same memory file is written and then read, so it has to be rewound first.
    f.pos(0);
    ASSERT_TRUE(again.load(f)) << withPoses;
    for (Int i = 0; i < again.bones.count; i++) {
      EXPECT_TRUE(again.bones[i].actor.isSleeping()) << withPoses << " " << again.bones[i].name;
      EXPECT_TRUE(again.bones[i].actor.continuousCollision()) << withPoses << " " << again.bones[i].name;
    }
  }

  Ragdoll k;
  ASSERT_TRUE(k.createTry(inst, 1, false));
  // Turns a ragdoll that was created simulated, joints included, into a kinematic one.
  k.setSimulated(false);
  for (Int i = 0; i < k.bones.count; i++) {
    EXPECT_TRUE(k.bones[i].actor.isKinematic()) << k.bones[i].name;
    EXPECT_TRUE(k.bones[i].actor.isSleeping()) << k.bones[i].name;
  }
  // Saved so, it loads kinematic and asleep onto a simulated ragdoll.
  File f;
  f.writeMemory();
  ASSERT_TRUE(k.save(f, true));
  Ragdoll again;
  ASSERT_TRUE(again.createTry(inst, 1, false));
  f.pos(0);
  ASSERT_TRUE(again.load(f));
  for (Int i = 0; i < again.bones.count; i++) {
    EXPECT_TRUE(again.bones[i].actor.isKinematic()) << again.bones[i].name;
    EXPECT_TRUE(again.bones[i].actor.isSleeping()) << again.bones[i].name;
  }
  // Undoes both effects of setSimulated(false): the bodies are dynamic again, and they are woken,
  // as a sleeping body would hang in place until something touched it.
  k.setSimulated(true);
  EXPECT_FALSE(k.bones[0].actor.isKinematic());
  EXPECT_FALSE(k.bones[0].actor.isSleeping());
}

} // namespace Test
} // namespace KV
