// Ragdolls: building from a skeleton (shapes by bone names, the root first, parents, damping,
// joints by bone names, neighbours that overlap), the setters, following the animation, driving
// the skeleton, the saved state.
#include "physics/Ragdoll.h"
#include "physics/Physics.h"
#include "mesh/AnimatedSkeleton.h"
#include "mesh/Skeleton.h"
#include "misc/File.h"
#include "misc/Text.h"

#include <cstring>
#include <vector>

namespace KV {

namespace {

// Builds one physics actor per BONE_RAGDOLL skeleton bone and converts poses between the actors
// and the skeleton. createTry shapes each bone with Segment and BoneShape, moves the root to
// record 0, resolves parents, then adds the joints JointFor picks and switches off collisions
// between overlapping pairs. That order matters, because parents, joints and shapes are matched by
// record index. Each record's local frame links the two sides: matchPose multiplies by it to place
// the actors, bonePose by its inverse to read them back. applyToSkel and blendToSkel pose the
// skeleton from those matrices; save and load carry the first actor's settings and, when asked,
// the motion of each actor.
Bool Named(CChar8 *name, CChar8 *a, CChar8 *b = nullptr) { return EqualText(name, a, false) || (b && EqualText(name, b, false)); }

// The first of the names the skeleton has; -1 for none.
Int FirstBone(const Skeleton &s, std::initializer_list<CChar8 *> names) {
  for (CChar8 *n : names) {
    Int i = s.boneIndex(n);
    if (i >= 0) return i;
  }
  return -1;
}

// The bone's segment and width, adjusted by its name.
void Segment(const Skeleton &s, Int index, Vec &p, Vec &e, Flt &w, Bool &root) {
  const SkeletonBone &b = s.bones[index];
  p = b.pos;
  e = b.end();
  // Width is a share of the segment's length, not a distance: BoneShape multiplies the two.
  // Whoever lengthens the segment below therefore also thickens the shape unless w is lowered.
  w = b.width;
  root = false;
  const Bool left = Named(b.name, "FootL", "Bip01_L_Foot"), right = Named(b.name, "FootR", "Bip01_R_Foot");
  if (left || right) {
    const Int toe = left ? FirstBone(s, {"FootL0", "Bip01_L_Toe0"}) : FirstBone(s, {"FootR0", "Bip01_R_Toe0"});
    if (toe >= 0) {
      const SkeletonBone &t = s.bones[toe];
      // The foot's shape runs from the middle of the foot bone to the toe's end, with half the
      // average of both widths. The shift then moves it back along the foot by half its radius:
      // length 0.2 and widths 0.3 and 0.3 give w 0.15, radius 0.03 and a shift of 0.015.
      p = (b.pos + b.end()) * 0.5f;
      e = t.end();
      w = (b.width + t.width) / 4;
      const Vec shift = b.dir * ((e - p).length() * w * 0.5f);
      p -= shift;
      e -= shift;
    } else {
      w *= 0.8f;
    }
  } else if (Named(b.name, "HandL", "Bip01_L_Hand") || Named(b.name, "HandR", "Bip01_R_Hand")) {
    // The finger names are tried in order, so the outer joint wins where the skeleton has it.
    // Without any of them the hand keeps its own segment and full width.
    const Int finger = Named(b.name, "HandL", "Bip01_L_Hand")
                           ? FirstBone(s, {"FingerL21", "FingerL20", "Bip01_L_Finger21", "Bip01_L_Finger2"})
                           : FirstBone(s, {"FingerR21", "FingerR20", "Bip01_R_Finger21", "Bip01_R_Finger2"});
    if (finger >= 0) {
      e = s.bones[finger].end();
      w *= 0.6f;
    }
  } else if (Named(b.name, "Neck", "Bip01_Neck")) {
    w *= 1.5f;
  } else if (Named(b.name, "BodyU")) {
    w *= 1.2f;
  } else if (Named(b.name, "Body", "Bip01_Pelvis")) {
    // The widening can turn the capsule into a ball: a width of 0.35 becomes 0.525, past the 0.5
    // limit in BoneShape.
    w *= 1.5f;
    root = true;
  }
}

// Wide bones become a ball around the segment's middle, the others a capsule. With length 0.4 and
// w 0.1 the radius is 0.04 and the full height 0.48. The capsule's radius is kept at 0.01 or more,
// and a segment of zero length points up, which avoids a division by zero.
Shape BoneShape(const Vec &p, const Vec &e, Flt w) {
  const Vec d = e - p;
  const Flt length = d.length();
  if (w >= 0.5f) return Shape(Ball(length * w, (p + e) * 0.5f));
  const Flt r = Max(length * w, 0.01f);
  // The segment runs between the caps' centres.
  return Shape(Capsule(r, length + 2 * r, (p + e) * 0.5f, length > 0 ? d / length : Vec(0, 1, 0)));
}

struct JointKind {
  Bool hinge;
  Vec axis; // hinges
  Flt a, b; // hinge: lower and upper angle; spherical: swing and twist
};

// Picks the limits, in radians, by the bone's name; the parent's name matters only for the head,
// which gets 30 degrees of swing on a neck and 50 on anything else. Hinge axes of hands and
// forearms are mirrored between left and right, so one angle range serves both sides. Names not
// listed get the loose spherical joint at the end.
JointKind JointFor(CChar8 *name, CChar8 *parent) {
  if (Named(name, "Head", "Bip01_Head"))
    return Named(parent, "Neck", "Bip01_Neck") ? JointKind{false, {}, 0.5235988f, 0.6108652f}
                                               : JointKind{false, {}, 0.87266463f, 0.69813168f};
  if (Named(name, "Neck", "Bip01_Neck")) return {false, {}, 0.34906584f, 0.08726646f};
  if (Named(name, "ShoulderL", "Bip01_L_Clavicle") || Named(name, "ShoulderR", "Bip01_R_Clavicle"))
    return {false, {}, 0.08726646f, 0.08726646f};
  if (Named(name, "ArmLU", "Bip01_L_UpperArm") || Named(name, "ArmRU", "Bip01_R_UpperArm")) return {false, {}, 1.3962634f, 0.5235988f};
  if (Named(name, "LegLU", "Bip01_L_Thigh") || Named(name, "LegRU", "Bip01_R_Thigh")) return {false, {}, 2.7052603f, 0.43633232f};
  if (Named(name, "BodyU")) return {false, {}, 0.6981317f, 0.5235988f};
  if (Named(name, "FootL", "Bip01_L_Foot") || Named(name, "FootR", "Bip01_R_Foot")) return {true, Vec(1, 0, 0), -0.7853982f, 0.7853982f};
  if (Named(name, "HandL", "Bip01_L_Hand")) return {true, Vec(0, 1, 0), -1.3962634f, 1.3962634f};
  if (Named(name, "HandR", "Bip01_R_Hand")) return {true, Vec(0, -1, 0), -1.3962634f, 1.3962634f};
  if (Named(name, "ArmLD", "Bip01_L_Forearm")) return {true, Vec(0, 1, 0), 0, 2.443461f};
  if (Named(name, "ArmRD", "Bip01_R_Forearm")) return {true, Vec(0, -1, 0), 0, 2.443461f};
  if (Named(name, "LegLD", "Bip01_L_Calf") || Named(name, "LegRD", "Bip01_R_Calf")) return {true, Vec(1, 0, 0), 0, 2.6179938f};
  return {false, {}, 0.6981317f, 0.5235988f};
}

// Copies through memcpy because the saved block is packed: its flags start at byte 7 and its sleep
// energy at byte 11, neither aligned for a 4-byte value.
template <typename T> void PutAt(Byte *b, Int at, const T &v) { std::memcpy(b + at, &v, sizeof(T)); }
template <typename T> T GetAt(const Byte *b, Int at) {
  T v;
  std::memcpy(&v, b + at, sizeof(T));
  return v;
}

// The actor flags the saved block carries, taken from the first bone.
constexpr UInt BLOCK_FLAGS = ACTOR_SAVE_KINEMATIC | ACTOR_SAVE_GRAVITY | ACTOR_SAVE_RAY_HITS | ACTOR_SAVE_COLLISION |
                             ACTOR_SAVE_SLEEPING | ACTOR_SAVE_CCD;
// Two vectors of three floats and a matrix of twelve: 18 values of 4 bytes.
constexpr Int POSE_BYTES = 72;

} // namespace

// --- building ---

Matrix RagdollBone::bonePose() const {
  // Undoes the rest frame first and applies the actor's pose second, so an actor still standing in
  // its rest pose gives the identity. The result is thus the bone's movement away from rest, which
  // is what matchPose takes in.
  Matrix inv, out;
  local.inverse(inv, true);
  inv.mul(actor.pose(), out);
  return out;
}

// Joints go first, while the actors they connect still exist. createTry calls this both to start
// afresh and to drop a half-built ragdoll.
Ragdoll &Ragdoll::del() {
  joints.clear();
  bones.del();
  resetBones.del();
  scale = 0;
  skeleton = nullptr;
  return *this;
}

Bool Ragdoll::createTry(const SkelInstance &skel, Flt density, Bool kinematic) {
  del();
  if (!skel.skeleton) return false;
  const Skeleton &s = *skel.skeleton;
  // Set before the parents are resolved, since boneForSkelBone walks this skeleton.
  skeleton = skel.skeleton;
  scale = skel.scale;
  Int flagged = 0;
  for (Int i = 0; i < s.bones.count; i++) flagged += (s.bones[i].flags & BONE_RAGDOLL) != 0;
  bones.setNum(flagged);
  std::vector<Shape> shapes;
  // Stays -1 when no bone carries a root name; record 0 is then simply the first flagged bone.
  Int root = -1;
  for (Int i = 0, r = 0; i < s.bones.count; i++) {
    const SkeletonBone &b = s.bones[i];
    if (!(b.flags & BONE_RAGDOLL)) {
      resetBones.add(i);
      continue;
    }
    Vec p, e;
    Flt w;
    Bool isRoot;
    Segment(s, i, p, e, w, isRoot);
    if (isRoot) {
      root = r;
      // The root bone is reset as well, because its movement reaches the skeleton through the root
      // matrix and would otherwise count twice.
      resetBones.add(i);
    }
    // The unscaled shape is kept for the overlap test at the end, while the actor gets the scaled
    // one.
    shapes.push_back(BoneShape(p, e, w));
    RagdollBone &rb = bones[r++];
    std::memcpy(rb.name, b.name, sizeof(rb.name));
    rb.name[sizeof(rb.name) - 1] = 0;
    rb.skelBone = Byte(i);
    rb.parent = 255;
    if (!rb.actor.createTry(shapes.back().scaled(scale), density, nullptr, kinematic)) {
      del();
      return false;
    }
    // Taken right after creation, while the actor still stands in rest space; later the pose would
    // include movement.
    rb.local = rb.actor.pose();
  }
  // Brings the root to record 0, where the joints, getPosition and the skeleton driving expect it.
  // Parents need no swap, as they are all still 255, but the shapes must follow to keep matching
  // their records.
  if (root > 0) {
    std::swap(bones[0].actor.actor, bones[root].actor.actor);
    std::swap(bones[0].actor.meshes.data, bones[root].actor.meshes.data);
    std::swap(bones[0].actor.meshes.count, bones[root].actor.meshes.count);
    std::swap(bones[0].name, bones[root].name);
    std::swap(bones[0].skelBone, bones[root].skelBone);
    std::swap(bones[0].local, bones[root].local);
    std::swap(shapes[0], shapes[root]);
  }
  // Parents are record indices, so this has to come after the swap. Starting at 1 leaves the root
  // without a parent. A bone whose skeleton parent is not simulated hangs on the nearest simulated
  // ancestor, or on record 0 if there is none.
  for (Int r = 1; r < bones.count; r++) {
    const Byte parent = s.bones[bones[r].skelBone].parent;
    if (parent != BONE_NONE) {
      const Int p = boneForSkelBone(parent);
      if (p >= 0) bones[r].parent = Byte(p);
    }
  }
  for (Int r = 0; r < bones.count; r++)
    bones[r].actor.setAngularDamping(Named(bones[r].name, "Head", "Bip01_Head") ? 4.f : 7.f).setDamping(0.5f).setSleepEnergy(0.1f);
  // Joints are made only here, so a ragdoll created kinematic has none even if setKinematic or
  // setSimulated later releases it.
  if (!kinematic)
    for (Int r = bones.count - 1; r >= 1; r--) {
      RagdollBone &rb = bones[r];
      RagdollBone &other = bones[rb.parent == 255 ? 0 : rb.parent];
      const SkeletonBone &b = s.bones[rb.skelBone];
      // The anchor is the bone's start in scaled rest space, which fits because the actors have
      // not been moved yet.
      const Vec anchor = b.pos * scale;
      const JointKind k = JointFor(rb.name, other.name);
      auto j = std::make_unique<Joint>();
      if (k.hinge) j->makeBoneHinge(rb.actor, other.actor, anchor, k.axis, k.a, k.b);
      else j->makeBoneBall(rb.actor, other.actor, anchor, b.dir, k.a, k.b);
      joints.push_back(std::move(j));
    }
  // Shapes that already overlap at rest would push each other apart for ever, so those pairs stop
  // colliding. Testing unscaled shapes gives the same answer, as one scale applies to all.
  for (Int a = 0; a < bones.count; a++)
    for (Int b = a + 1; b < bones.count; b++)
      if (Cuts(shapes[a], shapes[b])) bones[a].actor.ignorePair(bones[b].actor, true);
  return true;
}

Ragdoll &Ragdoll::create(const SkelInstance &skel, Flt density, Bool kinematic) {
  if (!createTry(skel, density, kinematic)) ExitWithError("Can't create Ragdoll");
  return *this;
}

// --- setters ---

#define KV_EACH(call)                                                    \
  for (Int i = bones.count - 1; i >= 0; i--) bones[i].actor.call;        \
  return *this;

// The macro is the whole body, including the return, so nothing written after it would run.
Ragdoll &Ragdoll::setDamping(Flt d) { KV_EACH(setDamping(d)) }
Ragdoll &Ragdoll::setKinematic(Bool on) { KV_EACH(setKinematic(on)) }
Ragdoll &Ragdoll::setGravity(Bool on) { KV_EACH(setGravity(on)) }
Ragdoll &Ragdoll::setRayHits(Bool on) { KV_EACH(setRayHits(on)) }
Ragdoll &Ragdoll::setCollision(Bool on) { KV_EACH(setCollision(on)) }
Ragdoll &Ragdoll::setSleeping(Bool sleep) { KV_EACH(setSleeping(sleep)) }
Ragdoll &Ragdoll::setSleepEnergy(Flt e) { KV_EACH(setSleepEnergy(e)) }
Ragdoll &Ragdoll::setContinuousCollision(Bool on) { KV_EACH(setContinuousCollision(on)) }
Ragdoll &Ragdoll::setUserData(Ptr user) { KV_EACH(setUserData(user)) }
Ragdoll &Ragdoll::setOwner(Game::Obj *owner) { KV_EACH(setOwner(owner)) }
Ragdoll &Ragdoll::setGroup(Byte g) { KV_EACH(setGroup(g)) }
Ragdoll &Ragdoll::setDominanceGroup(Byte g) { KV_EACH(setDominanceGroup(g)) }
Ragdoll &Ragdoll::setMaterial(Byte index) { KV_EACH(setMaterial(index)) }
Ragdoll &Ragdoll::ignorePair(Actor &other, Bool ignore) { KV_EACH(ignorePair(other, ignore)) }
#undef KV_EACH

Ragdoll &Ragdoll::setSimulated(Bool on) {
  for (Int i = bones.count - 1; i >= 0; i--) {
    Actor &a = bones[i].actor;
    // Kinematic is switched before the velocities are zeroed, so they are set on an actor that is
    // already simulated. Switching off leaves the velocities alone.
    a.setCollision(on).setRayHits(on).setKinematic(!on).setSleeping(!on);
    if (on) a.setVelocity(Vec(0, 0, 0)).setAngularVelocity(Vec(0, 0, 0));
  }
  return *this;
}

Vec Ragdoll::getPosition() const { return bones.count ? bones[0].actor.getPosition() : Vec(0, 0, 0); }

Ragdoll &Ragdoll::moveTo(const Vec &pos) {
  if (!bones.count) return *this;
  // Worked out once before the loop, since the first step already moves bone 0. With the root at
  // (0, 1, 0) and a target of (5, 1, 0), each actor shifts by 5 along x and the pose stays the
  // same.
  const Vec delta = pos - bones[0].actor.getPosition();
  for (Int i = 0; i < bones.count; i++) bones[i].actor.setPosition(bones[i].actor.getPosition() + delta);
  return *this;
}

// --- lookups ---

Int Ragdoll::findBoneIndex(CChar8 *name) const {
  for (Int i = bones.count - 1; i >= 0; i--)
    if (EqualText(bones[i].name, name, false)) return i;
  return -1;
}
RagdollBone *Ragdoll::findBone(CChar8 *name) {
  Int i = findBoneIndex(name);
  return i >= 0 ? &bones[i] : nullptr;
}

Int Ragdoll::boneForSkelBone(Int skelBone) const {
  if (!bones.count) return -1;
  if (!skeleton || skelBone < 0 || skelBone >= skeleton->bones.count) return 0;
  // Parents are followed at most 255 steps: a damaged skeleton may hold a cycle.
  for (Int b = skelBone, steps = 0; b < skeleton->bones.count && steps <= SKEL_MAX_BONES; steps++) {
    // A flagged bone without a record does not end the search; the walk goes on to its parent.
    if (skeleton->bones[b].flags & BONE_RAGDOLL)
      for (Int r = 0; r < bones.count; r++)
        if (bones[r].skelBone == b) return r;
    const Byte parent = skeleton->bones[b].parent;
    if (parent == BONE_NONE) break;
    b = parent;
  }
  return 0;
}

// --- poses ---

Ragdoll &Ragdoll::matchPose(const SkelInstance &skel, const Vec &velocity, Bool immediate) {
  if (skel.skeleton != skeleton || !skeleton) return *this;
  // The first bone decides for all. Kinematic actors are moved towards the pose and ignore the
  // given velocity; otherwise, or when immediate, they are placed there and start with that
  // velocity and no spin.
  const Bool kinematic = !immediate && bones.count && bones[0].actor.isKinematic();
  for (Int r = 0; r < bones.count; r++) {
    const Int b = bones[r].skelBone;
    if (b >= skel.bones.count) continue;
    Matrix m = skel.bones[b].matrix;
    // Skeleton matrices carry the scale in their axes, but an actor's pose must not: its shape was
    // scaled at creation. The test for 0 guards the division.
    if (scale != 1 && scale != 0) m.orn().scale(1 / scale);
    Actor &a = bones[r].actor;
    Matrix pose;
    bones[r].local.mul(m, pose);
    if (kinematic) {
      a.movePose(pose);
    } else {
      a.setPose(pose).setVelocity(velocity).setAngularVelocity(Vec(0, 0, 0));
    }
  }
  return *this;
}

namespace {
// What the record's bone state becomes when its actor drives the skeleton.
Orientation DrivenOrientation(const Ragdoll &rd, Int r, const Matrix3x3 &rootInv) {
  const Skeleton &s = *rd.skeleton;
  const RagdollBone &rb = rd.bones[r];
  const SkeletonBone &b = s.bones[rb.skelBone];
  Orientation out;
  const Matrix3x3 own = rb.bonePose().orn();
  // The turn is measured against the ragdoll parent's actor, though the rest orientation comes
  // from the direct skeleton parent. Bones between the two are not simulated and are reset, so
  // they follow the ragdoll parent. Without a parent the turn is taken relative to the root.
  if (rb.parent != 255 && b.parent < s.bones.count) {
    const Matrix3x3 parent = rd.bones[rb.parent].bonePose().orn();
    const Orientation &base = s.bones[b.parent];
    TransformOrientation(out, b, own, &base, &parent);
  } else {
    Matrix3x3 relative;
    own.mul(rootInv, relative);
    TransformOrientation(out, b, relative, nullptr, nullptr);
  }
  return out;
}
} // namespace

void Ragdoll::applyToSkel(SkelInstance &skel) const {
  if (skel.skeleton != skeleton || !skeleton || !bones.count) return;
  skel.root.clear();
  for (Int i = 0; i < resetBones.count; i++)
    if (resetBones[i] < skel.bones.count) skel.bones[resetBones[i]].clear();
  const Matrix rootMatrix = bones[0].bonePose();
  Matrix3x3 rootInv;
  rootMatrix.orn().inverse(rootInv, true);
  // Record 0 is left out because its pose enters as the root matrix below. For the others only the
  // rotation is taken from the actor, not its position, so actors drifting apart at a joint do not
  // stretch the skeleton.
  for (Int r = 1; r < bones.count; r++) {
    const Int b = bones[r].skelBone;
    if (b >= skel.bones.count) continue;
    BoneState &st = skel.bones[b];
    st.clear();
    st.orient = DrivenOrientation(*this, r, rootInv);
  }
  skel.computeMatrices(rootMatrix);
}

void Ragdoll::blendToSkel(SkelInstance &skel, Flt blend) const {
  if (skel.skeleton != skeleton || !skeleton || !bones.count) return;
  const Skeleton &s = *skeleton;
  // The weights add up to 1: a blend of 0.25 keeps 0.75 of the animation. The value is used as
  // given, without clamping.
  const Flt keep = 1 - blend;
  for (Int i = 0; i < resetBones.count; i++) {
    const Int b = resetBones[i];
    if (b >= skel.bones.count) continue;
    BoneState &st = skel.bones[b];
    // Bones without an actor fade towards their rest orientation relative to the parent, instead
    // of being cleared at once as in applyToSkel.
    st.orient *= keep;
    Orientation rest;
    const SkeletonBone &sb = s.bones[b];
    OrientationRelative(rest, sb, sb.parent < s.bones.count ? &s.bones[sb.parent] : nullptr);
    st.orient += rest * blend;
  }
  const Matrix first = bones[0].bonePose();
  Matrix3x3 rootInv;
  first.orn().inverse(rootInv, true);
  for (Int r = 1; r < bones.count; r++) {
    const Int b = bones[r].skelBone;
    if (b >= skel.bones.count) continue;
    BoneState &st = skel.bones[b];
    st.orient *= keep;
    st.orient += DrivenOrientation(*this, r, rootInv) * blend;
  }
  // Read before the root is cleared below, and freed of scale so that it can be mixed with the
  // unscaled actor matrix.
  Matrix present = skel.root.matrix;
  if (skel.scale != 0 && skel.scale != 1) present.orn().scale(1 / skel.scale);
  Matrix root;
  root.x = present.x * keep + first.x * blend;
  root.y = present.y * keep + first.y * blend;
  root.z = present.z * keep + first.z * blend;
  root.pos = present.pos * keep + first.pos * blend;
  // Mixing axes shortens them: two perpendicular unit axes at half each give a length of about
  // 0.71.
  root.orn().normalize();
  skel.root.clear();
  skel.computeMatrices(root);
}

// --- saved state ---

Bool Ragdoll::save(File &f, Bool withPoses) const {
  f.putVarUInt(0);
  // An empty ragdoll writes the block as zeros, so the layout after it does not change.
  Byte b[15] = {};
  if (bones.count) {
    const Actor &a = bones[0].actor;
    b[0] = Byte(a.getGroup());
    b[1] = Byte(a.getDominanceGroup());
    b[2] = Byte(a.material());
    // 3..6: the user pointer, written as 0 (stale in the next run)
    PutAt(b, 7, UInt(a.savedFlags() & BLOCK_FLAGS));
    PutAt(b, 11, a.sleepEnergy());
  }
  f.put(b, 15);
  f.putByte(withPoses);
  if (withPoses) {
    f.putInt(bones.count);
    for (Int i = 0; i < bones.count; i++) {
      const Actor &a = bones[i].actor;
      const Vec v = a.getVelocity(), w = a.getAngularVelocity();
      const Matrix m = a.pose();
      f.put(v);
      f.put(w);
      f.put(m);
    }
  }
  return f.is();
}

Bool Ragdoll::load(File &f) {
  UInt version;
  Byte b[15], poses;
  if (!f.getVarUInt(version) || version != 0 || !f.get(b, 15) || !f.get(&poses, 1)) return false;
  setGroup(b[0]).setDominanceGroup(b[1]).setMaterial(b[2]).setSleepEnergy(GetAt<Flt>(b, 11));
  // The user pointer stays what it is: a saved one is stale.
  ActorSavedState state;
  // These flags came from one actor and go to every bone; the carried mask names the bits the
  // block holds.
  state.flags = GetAt<UInt>(b, 7);
  state.carried = BLOCK_FLAGS;
  state.clearsKinematic = true;
  struct Pose {
    Vec v, w;
    Matrix m;
  };
  // save writes the three values one after another, while load reads them as one struct, which
  // works only without padding.
  static_assert(sizeof(Pose) == POSE_BYTES, "72 bytes a pose");
  // Poses are read before anything is applied: each bone takes its pose and its flags together,
  // the sleep state last, so that a pose does not wake a bone saved asleep.
  std::vector<Pose> read;
  if (poses) {
    Int count;
    // The product is taken in Long: 30,000,000 poses make 2,160,000,000 bytes, more than a 32-bit
    // Int holds. Checking against the bytes left also stops a damaged count before memory is
    // reserved for it.
    if (!f.get(&count, 4) || count < 0 || Long(count) * POSE_BYTES > f.left()) return false;
    // Another bone count: every bone takes the first stored pose.
    if (count) read.resize(count == bones.count ? size_t(count) : 1);
    for (Pose &p : read) f.get(&p, POSE_BYTES);
    // Passes over the unused poses so that the file stands behind this block for the next reader.
    // With 12 stored poses and 14 bones, one is read and 11 are skipped, 792 bytes.
    if (count > Int(read.size())) f.skip(Long(count - Int(read.size())) * POSE_BYTES);
  }
  for (Int i = bones.count - 1; i >= 0; i--) {
    // Without stored poses only the flags are applied, and the bones keep their place.
    if (!read.empty()) {
      const Pose &p = read[read.size() == 1 ? 0 : size_t(i)];
      state.motion = true;
      state.pose = p.m;
      state.velocity = p.v;
      state.angularVelocity = p.w;
    }
    bones[i].actor.loadState(state);
  }
  return true;
}

} // namespace KV
