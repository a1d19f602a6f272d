// SkelInstance: set-up, lookups, blending keys into bone states, root and bone matrices, points,
// velocities and lag, the upload for skinned drawing, the saved form.
#include "mesh/AnimatedSkeleton.h"

#include "graphics/Camera.h"
#include "graphics/Renderer.h"
#include "graphics/ShaderMatrices.h"
#include "math/ScalarVec.h"
#include "mesh/AnimationState.h"
#include "misc/Clock.h"

#include <cmath>
#include <cstring>

namespace KV {

SkelPhysicsHooks SkelPhysics;

namespace {

// Accumulators that are exactly zero skip their step; the sign bit does not count.
inline Bool Zero(Flt f) {
  UInt u;
  std::memcpy(&u, &f, 4);
  return (u & 0x7FFFFFFFu) == 0;
}
inline Bool Zero(const Vec &v) { return Zero(v.x) && Zero(v.y) && Zero(v.z); }

void ZeroStates(Mems<BoneState> &states) {
  if (states.count) std::memset(static_cast<void *>(states.data), 0, size_t(states.count) * sizeof(BoneState));
}

// Matrix3x3::setRotate, inline: a bone turns by one or two, and a call's result would pass
// through memory.
[[gnu::always_inline]] inline void SetRotate(Matrix3x3 &m, const Vec &axis, Flt angle) {
  Flt s, c;
  SinCos(s, c, angle);
  Flt t = 1 - c;
  const Flt ax = axis.x, ay = axis.y, az = axis.z;
  m.x = Vec(t * ax * ax + c, t * ax * ay + az * s, t * ax * az - ay * s);
  m.y = Vec(t * ax * ay - az * s, t * ay * ay + c, t * ay * az + ax * s);
  m.z = Vec(t * ax * az + ay * s, t * ay * az - ax * s, t * az * az + c);
}

// Orientation::mul (normalized) and Orientation::inverse, inline for the same reason.
inline void TurnUnit(Orientation &o, const Matrix3x3 &m) {
  o.dir.mul3x3(m);
  o.perp.mul3x3(m);
}
inline void RestInverse(const Orientation &o, Matrix3x3 &dest) {
  const Vec c = Cross(o.perp, o.dir);
  dest = Matrix3x3(Vec(c.x, o.perp.x, o.dir.x), Vec(c.y, o.perp.y, o.dir.y), Vec(c.z, o.perp.z, o.dir.z));
}

// The rotation of axis-times-angle after a roll about rollAxis.
Matrix3x3 Rotation(const Vec &axisAngle, Flt roll, const Vec *rollAxis) {
  Vec a = axisAngle;
  Flt angle = a.normalize();
  Matrix3x3 m;
  if (Zero(roll)) {
    SetRotate(m, a, angle);
    return m;
  }
  if (rollAxis) SetRotate(m, *rollAxis, roll);
  else m.setRotateZ(roll);
  if (angle == 0) return m; // as Matrix3x3::rotate
  Matrix3x3 r;
  SetRotate(r, a, angle);
  m.mul(r, m);
  return m;
}

// Empty lists are skipped before the call: most tracks key one or two of the five.
[[gnu::always_inline]] inline void ApplyKeys(BoneState &s, const AnimationKeys &keys, const AnimSampleParams &p) {
  if (s.frozen) return;
  const KeySampling at = {p.loop, p.linear, p.length, p.time};
  Orientation o;
  if (keys.orns.count && keys.sample(o, at)) {
    if (p.replace) s.orient *= p.keep;
    s.orient += o * p.blend;
  }
  Vec axis;
  Flt roll;
  if (keys.rots.count && keys.sample(axis, roll, at)) {
    if (p.replace) {
      s.rotAxis *= p.keep;
      s.rotRoll *= p.keep;
    }
    s.rotAxis += axis * p.blend;
    s.rotRoll += roll * p.blend;
  }
  Vec v;
  if (keys.poss.count && keys.samplePos(v, at)) {
    if (p.replace) s.pos *= p.keep;
    s.pos += v * p.blend;
  }
  if (keys.scales.count && keys.sampleScale(v, at)) {
    if (p.replace) s.scale *= p.keep;
    s.scale += v * p.blend;
  }
  Vec4 v4;
  if (keys.vec4s.count && keys.sample(v4, at)) s.vec4 = s.vec4 * p.keep + v4 * p.blend;
}

inline Vec BoneCentre(const SkeletonBone &b, const Matrix &m) { return (b.pos + b.dir * (b.length * 0.5f)) * m; }

} // namespace

// --- bone state ---
void BoneState::clear() {
  orient.dir = orient.perp = Vec(0, 0, 0);
  rotAxis = Vec(0, 0, 0);
  rotRoll = 0;
  pos = scale = Vec(0, 0, 0);
  vec4 = Vec4(1, 1, 1, 1);
  useMatrix = useExtra = 0;
}

void AnimSampleParams::set(const Animation &anim, Flt t, Flt b, Bool r) {
  // A looping animation of length 0 plays unlooped: its wrap would divide by zero.
  loop = anim.loop() && anim.length > 0;
  linear = anim.linear();
  length = anim.length;
  time = loop ? t - length * FloorValue(t / length) : t;
  blend = b;
  keep = 1 - b;
  replace = r;
}

// --- set-up ---
SkelInstance &SkelInstance::operator=(const SkelInstance &src) {
  if (this == &src) return *this;
  del();
  scale = src.scale;
  skeleton = src.skeleton;
  if (src.skeletonCounted) SkeletonStore.addRef(skeleton);
  skeletonCounted = src.skeletonCounted;
  bones = src.bones;
  points = src.points;
  root = src.root;
  lagBase = src.lagBase;
  lagLift = src.lagLift;
  lagVelocity = src.lagVelocity;
  velocitiesReady = src.velocitiesReady;
  return *this;
}

SkelInstance::~SkelInstance() {
  releaseSkeleton();
  points.del();
  bones.del();
}

void SkelInstance::releaseSkeleton() {
  if (skeletonCounted) SkeletonStore.release(skeleton);
  skeletonCounted = false;
}

void SkelInstance::create(const Skeleton *skel, Flt s, const Matrix &initial) {
  del();
  scale = s;
  skeleton = skel;
  if (skel) {
    bones.setNum(skel->bones.count);
    ZeroStates(bones);
    setPointCount(skel->points.count);
  }
  lagBase = 0.0001f;
  lagLift = -1;
  lagVelocity = -0.75f;
  root.prevPos = initial.pos;
  root.matrix = initial;
  root.matrix.setAxesLength(s);
}

void SkelInstance::del() {
  bones.del();
  points.del();
  lagBase = lagLift = lagVelocity = 0;
  std::memset(static_cast<void *>(&root), 0, sizeof(root));
  velocitiesReady = false;
  releaseSkeleton();
  skeleton = nullptr;
  scale = 0;
}

void SkelInstance::setPointCount(Int n) {
  Int old = points.count;
  points.setNum(n);
  if (points.count > old)
    std::memset(static_cast<void *>(points.data + old), 0, size_t(points.count - old) * sizeof(OrientationPos));
}

// --- lookups ---
Int SkelInstance::boneIndex(CChar8 *name) const { return skeleton ? skeleton->boneIndex(name) : -1; }

OrientationPos *SkelInstance::pointByName(CChar8 *name) {
  Int i = skeleton ? skeleton->pointIndex(name) : -1;
  return i >= 0 && i < points.count ? &points[i] : nullptr;
}

SkelAnim *SkelInstance::skelAnim(const Str &animation) const {
  if (!skeleton) return nullptr;
  // The cache keeps its records for the skeleton's life: states hold them uncounted.
  return const_cast<Skeleton *>(skeleton)->skelAnims.get(animation, Str(), false);
}

Str SkelInstance::skeletonLocation() const {
  CChar *file = skeleton ? SkeletonStore.fileName(skeleton) : nullptr;
  return Str(u" \"") + (file ? file : u"") + u"\".";
}

Int SkelInstance::requirePointIndex(CChar8 *name) const {
  Int i = skeleton ? skeleton->pointIndex(name) : -1;
  if (i < 0) ExitWithError((Str(u"Point \"") + name + u"\" not found in skeleton" + skeletonLocation()).text());
  return i;
}

SkelAnim &SkelInstance::requireSkelAnim(const Str &animation) const {
  SkelAnim *s = skelAnim(animation);
  if (!s) ExitWithError((Str(u"SkelAnim \"") + animation + u"\" not found in skeleton" + skeletonLocation()).text());
  return *s;
}

// --- posing ---
void SkelInstance::resetPose() {
  root.clear();
  for (Int i = 0; i < bones.count; i++) bones[i].clear();
}

void SkelInstance::applyAnim(const SkelAnim *sa, Flt time, Flt blend, Bool replace) {
  if (!sa || !(blend > EPS) || !sa->animation) return;
  const Animation &anim = *sa->animation;
  AnimSampleParams p;
  p.set(anim, time, blend, replace);
  ApplyKeys(root, anim.root, p);
  for (Int t = Min(anim.tracks.count, sa->boneOfTrack.count) - 1; t >= 0; t--) {
    Byte b = sa->boneOfTrack[t];
    if (b < bones.count) ApplyKeys(bones[b], anim.tracks[t].keys, p);
  }
}

void SkelInstance::applyState(const AnimationState &state, Bool replace) {
  if (state.skelAnim) applyAnim(state.skelAnim, state.time, SmoothCubic(state.blend), replace);
}

void SkelInstance::applyAnimByName(CChar *animation, Flt time, Flt blend, Bool replace) {
  if (blend > EPS) applyAnim(&requireSkelAnim(Str(animation)), time, blend, replace);
}

// --- matrices ---
void SkelInstance::computeRootMatrix(const Matrix &initial) {
  BoneState &r = root;
  Matrix &m = r.matrix;
  if (r.frozen) {
    m = initial;
    m.orn().scale(scale);
    return;
  }
  Matrix3x3 rot;
  Orientation o = r.orient;
  const Bool rotated = !Zero(r.rotAxis) || !Zero(r.rotRoll);
  if (rotated) {
    rot = Rotation(r.rotAxis, r.rotRoll, nullptr);
    if (o.orthonormalize()) rot.mul(Matrix3x3::fromOrientation(o), rot);
  } else if (o.orthonormalize()) {
    rot = Matrix3x3::fromOrientation(o);
  } else {
    m = initial;
    if (!Zero(r.scale)) {
      m.x *= ScaleFactor(r.scale.x);
      m.y *= ScaleFactor(r.scale.y);
      m.z *= ScaleFactor(r.scale.z);
    }
    m.orn().scale(scale);
    if (!Zero(r.pos)) m.pos += r.pos * m.orn();
    return;
  }
  if (!Zero(r.scale)) {
    rot.x *= ScaleFactor(r.scale.x);
    rot.y *= ScaleFactor(r.scale.y);
    rot.z *= ScaleFactor(r.scale.z);
  }
  Matrix local(rot, r.pos);
  local.scale(scale);
  local.mul(initial, m);
}

void SkelInstance::computeBone(Int i) {
  const SkeletonBone &b = skeleton->bones[i];
  BoneState &s = bones[i];
  const Bool hasParent = b.parent < bones.count;
  const Matrix &pm = hasParent ? bones[b.parent].matrix : root.matrix;
  if (s.frozen) {
    s.matrix = pm;
    return;
  }
  Matrix &m = s.matrix;
  if (!s.useMatrix) {
    const Bool rotated = !Zero(s.rotAxis) || !Zero(s.rotRoll), moved = !Zero(s.pos);
    // A zero direction never orthonormalises: most bones blend rotations only.
    const Bool oriented = !Zero(s.orient.dir);
    // The parent's rest matrix, built here rather than through a call, and only where a step reads it.
    Matrix3x3 p{}, restInv; // restInv only where an orientation was blended in
    if (hasParent && (rotated || oriented || moved)) {
      const SkeletonBone &rest = skeleton->bones[b.parent];
      p = Matrix3x3(Cross(rest.perp, rest.dir), rest.perp, rest.dir);
    }
    Orientation o;
    if (oriented) o = s.orient;
    auto unit = [&o, oriented] { return oriented && o.orthonormalize(); };
    Matrix3x3 turn;
    if (rotated) {
      Vec axis = s.rotAxis;
      if (hasParent) axis.mul3x3(p);
      turn = Rotation(axis, s.rotRoll, &b.dir);
      if (unit()) {
        if (hasParent) TurnUnit(o, p); // a unit orientation turned by a rotation stays unit
        RestInverse(b, restInv);
        turn.mul(restInv, turn);
        turn.mul(Matrix3x3(Cross(o.perp, o.dir), o.perp, o.dir), turn);
      }
    } else if (unit()) {
      if (hasParent) TurnUnit(o, p);
      RestInverse(b, restInv);
      restInv.mul(Matrix3x3(Cross(o.perp, o.dir), o.perp, o.dir), turn);
    } else {
      turn.identity();
    }
    if (!Zero(s.scale)) {
      Vec d = Normalize(b.dir * turn), pp = Normalize(b.perp * turn), x = Cross(pp, d);
      turn.scaleAlong(x, ScaleFactor(s.scale.x));
      turn.scaleAlong(pp, ScaleFactor(s.scale.y));
      turn.scaleAlong(d, ScaleFactor(s.scale.z));
    }
    m.orn() = turn;
    m.pos = b.pos - b.pos * turn; // turns and scales about the rest position
    if (moved) m.pos += hasParent ? s.pos * p : s.pos;
    m.mul(pm, m);
  } else {
    m = s.customMatrix;
  }
  if (s.useExtra) {
    Vec t = b.pos * m;
    m.pos -= t;
    m.mul(s.extraMatrix, m);
    m.pos += t;
  }
}

void SkelInstance::computePoints() {
  if (!skeleton) return;
  for (Int i = Min(points.count, skeleton->points.count) - 1; i >= 0; i--) {
    const SkeletonPoint &sp = skeleton->points[i];
    const Matrix &m = sp.bone < bones.count ? bones[sp.bone].matrix : root.matrix;
    points[i] = OrientationPos(sp.dir, sp.perp, sp.pos);
    points[i].mul(m);
  }
}

void SkelInstance::computeMatrices(const Matrix &initial) {
  computeRootMatrix(initial);
  if (!skeleton) return;
  for (Int i = 0, n = Min(bones.count, skeleton->bones.count); i < n; i++) computeBone(i);
  computePoints();
}

void SkelInstance::computeBoneMatrix(const Matrix &initial, Int bone) {
  if (!skeleton || bone < 0 || bone >= bones.count || bone >= skeleton->bones.count) return;
  computeRootMatrix(initial);
  Int chain[SKEL_MAX_BONES + 1], n = 0;
  // Parents are followed at most 255 steps: a damaged skeleton may hold a cycle.
  for (Int b = bone; b < bones.count && n <= SKEL_MAX_BONES; b = skeleton->bones[b].parent) chain[n++] = b;
  while (n > 0) computeBone(chain[--n]);
}

// --- velocities ---
void SkelInstance::computeVelocities(Bool physicsTime) {
  const Int n = skeleton ? Min(bones.count, skeleton->bones.count) : 0;
  if (!velocitiesReady) {
    root.prevPos = root.matrix.pos;
    for (Int i = 0; i < n; i++) bones[i].prevPos = BoneCentre(skeleton->bones[i], bones[i].matrix);
    velocitiesReady = true;
    return;
  }
  Flt rate;
  if (physicsTime && SkelPhysics.fixedSteps && SkelPhysics.fixedSteps()) {
    Flt simulated = SkelPhysics.simulatedTime ? SkelPhysics.simulatedTime() : 0;
    if (!(simulated > 0)) return; // the physics did not step this frame
    rate = 1 / simulated;
  } else {
    rate = Clock.gameDelta > EPS ? 1 / Clock.gameDelta : 1;
  }
  // ApproachExp with its factor taken once a frame.
  const Flt keep = std::pow(lagBase, Clock.gameDelta);
  auto lagTowards = [&](BoneState &s) {
    Vec target(lagVelocity * s.vel.x, lagLift + lagVelocity * s.vel.y, lagVelocity * s.vel.z);
    target.clampLength(0, 0.92f);
    s.lag = target + (s.lag - target) * keep;
  };
  root.vel = (root.matrix.pos - root.prevPos) * rate;
  root.prevPos = root.matrix.pos;
  lagTowards(root);
  for (Int i = 0; i < n; i++) {
    const SkeletonBone &b = skeleton->bones[i];
    BoneState &s = bones[i];
    if (b.flags & BONE_RAGDOLL) {
      Vec centre = BoneCentre(b, s.matrix);
      s.vel = (centre - s.prevPos) * rate;
      lagTowards(s);
      s.prevPos = centre;
    } else {
      const BoneState &p = b.parent < n ? bones[b.parent] : root;
      s.vel = p.vel;
      s.lag = p.lag;
      s.prevPos = p.prevPos;
    }
  }
}

// --- upload ---
void SkelInstance::uploadMatrices() const {
  const Int n = skeleton ? Min(bones.count, SKEL_MAX_BONES) : 0;
  const Int pass = Renderer.drawPass;
  auto put = [pass](Int slot, const BoneState &s) {
    if (pass == PASS_SOLID) SetDrawBoneMatrixViewVel(Byte(slot), s.matrix, s.vel);
    else if (pass == PASS_BLEND) SetDrawBoneMatrixLocalVel(Byte(slot), s.matrix, s.lag);
    else SetDrawBoneMatrix(Byte(slot), s.matrix);
  };
  put(0, root);
  for (Int i = n - 1; i >= 0; i--) put(i + 1, bones[i]);
  // The counts are bytes: 256 slots (255 bones) count as 255, still the skinned mode.
  const Byte slots = Byte(Min(n + 1, 255));
  BoneMatrixCount = slots;
  // The draw's own state, else a skinned draw inherits the last rigid draw's matrix and spin.
  CurrentDrawMatrix = root.matrix;
  SetDrawMatrixCount(slots);
  SetDrawVelocity(Vec(0, 0, 0));
}

// --- other operations ---
void SkelInstance::setBoneMode(Int bone, Byte frozen) {
  if (bone >= 0 && bone < bones.count) bones[bone].frozen = frozen;
}

void SkelInstance::setChildrenMode(Int bone, Byte value) {
  if (!skeleton || bone < 0 || bone >= bones.count || bones[bone].childrenFrozen == value) return;
  bones[bone].childrenFrozen = value;
  const Int n = Min(bones.count, skeleton->bones.count);
  for (Int i = bone + 1; i < n; i++) {
    Int p = skeleton->bones[i].parent;
    // Bounded: a damaged skeleton's parents may form a cycle above bone.
    for (Int steps = 0; p >= bone && p != bone && p < n && steps < SKEL_MAX_BONES; steps++)
      p = skeleton->bones[p].parent;
    if (p == bone) bones[i].frozen = value;
  }
}

void SkelInstance::shift(const Vec &delta) {
  root.matrix.pos += delta;
  for (Int i = 0; i < bones.count; i++) bones[i].matrix.pos += delta;
  for (Int i = 0; i < points.count; i++) points[i].pos += delta;
}

void SkelInstance::shiftAll(const Vec &delta) {
  shift(delta);
  root.prevPos += delta;
  for (Int i = 0; i < bones.count; i++) bones[i].prevPos += delta;
}

// --- saved form ---
static Bool AxesOfLength(const Matrix &m, Flt s) {
  if (!(s > 0)) return false;
  const Flt s2 = s * s;
  for (const Vec *a : {&m.x, &m.y, &m.z})
    if (!(Abs(a->length2() - s2) <= s2 * 1e-5f)) return false;
  return true;
}

Bool SkelInstance::save(File &f) const {
  f.putVarUInt(0);
  f.put(scale);
  f.put(root.matrix);
  CChar *file = skeleton ? SkeletonStore.fileName(skeleton) : nullptr;
  f.putStr(file ? file : u"");
  f.put(lagBase).put(lagLift).put(lagVelocity);
  return true;
}

Bool SkelInstance::load(File &f) {
  UInt version;
  Flt s, lag[3];
  Matrix m;
  Str name;
  if (!f.getVarUInt(version) || version != 0 || !f.get(&s, 4) || !f.get(&m, Int(sizeof(m))) || !f.getStr(name) ||
      !f.get(lag, Int(sizeof(lag)))) {
    del();
    return false;
  }
  const Skeleton *loaded = name.length() ? SkeletonStore.getOrExit(name) : nullptr;
  create(loaded, s, m); // gives back a reference held before
  // Axes that already have the scale's length up to rounding keep their stored bits: an axis set
  // to a length and set again can move by a unit in the last place, and a record loaded and saved
  // again gives the same bytes (a ragdoll's body poses its root unnormalised).
  if (AxesOfLength(m, s)) root.matrix = m;
  skeletonCounted = loaded != nullptr;
  lagBase = lag[0];
  lagLift = lag[1];
  lagVelocity = lag[2];
  return true;
}

} // namespace KV
