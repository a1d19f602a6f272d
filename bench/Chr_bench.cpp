// One character's animation frame against a raw blend of the same work.
// Case: the figure (18 bones, the 18 standard animations of the data builder) crouching, running,
// strafing, turning, dodging and slightly flying, so that every animation has weight, the bends
// and the feet run; against plain arrays of the same keys blended with the same weights (binary
// search, the keys' cubic, replace as keep-and-add) and posed by parent-first products, with the
// rest of the character's frame done the plain way: the crouching foot's anchor (stand, then
// crouch, over the toe's chain), the spine and head bends as rotations about the parents' rest
// axes, the root's turns, the falling legs and the feet on the capsule's bottom. The reference
// reports the largest difference of its bone matrices from the character's for one frame.
// The frame time is 0 so that the weights stay as set; times advance by hand.
#include "game/Chr.h"
#include "math/ScalarVec.h"
#include "mesh/Skeleton.h"
#include "mesh/Stores.h"
#include "misc/Clock.h"
#include "physics/Physics.h"
#include "tools/databuild/skeletons/CharacterAnimations.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace KV;

namespace {

Game::ChrAnimState BusyState() {
  Game::ChrAnimState s;
  s.turnLeft = 0.5f;
  s.turnLeftTime = 0.3f;
  s.turnRight = 0.2f;
  s.turnRightTime = 0.1f;
  s.crouch = 0.3f;
  s.move = 0.6f;
  s.run = 0.5f;
  s.back = 0.3f;
  s.right = 0.6f;
  s.strafe = 0.4f;
  s.diagonal = 0.3f;
  s.lean = 0.02f;
  s.time = 0;
  s.timeSpeed = 4.1f / 6;
  s.phase = 0.25f;
  s.fly = 0.1f;
  return s;
}

struct Scene {
  std::string dir;
  Mesh mesh;
  Game::Chr chr;
  Bool ok = false;
  Scene() {
    char pattern[] = "/tmp/kvchrbench_XXXXXX";
    if (!mkdtemp(pattern)) return;
    dir = pattern;
    if (!BuildCharacterAnimations(dir) || chdir(dir.c_str()) != 0) return;
    if (!Physics.createTry(1, false, Str(u"Bin"))) return;
    mesh.createParts(1);
    mesh.box = Box(Vec(-0.4f, 0, -0.3f), Vec(0.4f, 1.8f, 0.3f));
    mesh.skeleton = SkeletonStore.get(u"obj/chr/figure/0.skel", nullptr, false);
    if (!mesh.skeleton) return;
    ObjectParams p;
    p.matrix.identity();
    p.setMesh(true, MeshRef::Of(&mesh));
    chr.create(p);
    ok = true;
  }
  void setFrame(Flt t) {
    chr.animState = BusyState();
    chr.animState.time = t;
    chr.input = Game::ChrInput();
    chr.input.move = VecI(1, 0, 1);
    chr.input.turn = VecI2(1, 0);
    chr.dodgeDir = 1;
    chr.dodgeTime = 0.5f;
    Clock.gameTime = t;
  }
};

Scene &TheScene() {
  static Scene s;
  return s;
}

void BM_ChrAnimate(benchmark::State &state) {
  Scene &s = TheScene();
  if (!s.ok) {
    state.SkipWithError("no figure");
    return;
  }
  Clock.gameDelta = 0;
  Flt t = 0;
  for (auto _ : state) {
    t += 0.0137f;
    s.setFrame(t);
    s.chr.animate();
    benchmark::DoNotOptimize(s.chr.skel.bones[s.chr.skel.bones.count - 1].matrix);
  }
}
BENCHMARK(BM_ChrAnimate);

// The raw blend: the samples animateBody applies, with the same animations, times and weights.
struct Sample {
  const Animation *anim;
  Flt time, weight;
  Bool replace;
};

constexpr size_t SAMPLES = 20;

std::array<Sample, SAMPLES> Samples(const Game::Chr &c, Flt T) {
  const Game::ChrAnimState &st = c.animState;
  const Game::ChrAnims &a = c.anims;
  const Flt cr = st.crouch, f = st.move, b = st.run, s = st.strafe, rt = st.right, bk = st.back;
  const Flt stand = (1 - cr) * (1 - f);
  const Flt walk = (1 - b) * (1 - cr) * f * (1 - s), run = b * (1 - cr) * f * (1 - s), crouchF = (1 - s) * cr * f;
  const Flt idle = st.phase * 10 + T;
  auto S = [](const SkelAnim *sa, Flt time, Flt w, Bool r) { return Sample{sa->animation, time, w, r}; };
  return {S(a.fistRight, idle, 1, false),
          S(a.fistLeft, idle, 1, false),
          S(a.stand, idle, stand, false),
          S(a.crouch, idle, cr * (1 - f), false),
          S(a.turnLeft, st.turnLeftTime, LerpSmoothPow(0, 1, st.turnLeft * stand, 2.5f), true),
          S(a.turnRight, st.turnRightTime, LerpSmoothPow(0, 1, st.turnRight * stand, 2.5f), true),
          S(a.walk, st.time, (1 - bk) * walk, false),
          S(a.walk, -st.time, bk * walk, false),
          S(a.run, st.time, (1 - bk) * run, false),
          S(a.run, -st.time, bk * run, false),
          S(a.crouchForward, st.time, (1 - bk) * crouchF, false),
          S(a.crouchForward, -st.time, bk * crouchF, false),
          S(a.crouchLeft, st.time, cr * f * (1 - rt) * s, false),
          S(a.crouchRight, st.time, cr * f * rt * s, false),
          S(a.walkStrafeLeft, st.time, (1 - rt) * s * (1 - b) * (1 - cr) * f, false),
          S(a.walkStrafeRight, st.time, rt * s * (1 - b) * (1 - cr) * f, false),
          S(a.strafeLeft, st.time, (1 - rt) * s * b * (1 - cr) * f, false),
          S(a.strafeRight, st.time, rt * s * b * (1 - cr) * f, false),
          S(a.floating, idle, st.fly, true),
          S(a.dodgeRight, 1 - c.dodgeTime, std::sqrt(std::sin(c.dodgeTime * PI)), true)};
}

void BM_ChrAnimateRaw(benchmark::State &state) {
  Scene &s = TheScene();
  if (!s.ok) {
    state.SkipWithError("no figure");
    return;
  }
  const Skeleton &skel = *s.mesh.skeleton;
  const Int bones = skel.bones.count;
  // Per animation and bone: the rotation and position keys as plain arrays.
  struct RawTrack {
    std::vector<Flt> rotTimes, posTimes;
    std::vector<RotationKey> rots;
    std::vector<PositionKey> poss;
  };
  struct RawAnim {
    Flt length;
    Bool loop;
    std::vector<RawTrack> tracks; // one per bone; empty lists where no track moves it
  };
  s.setFrame(0);
  std::array<Sample, SAMPLES> samples = Samples(s.chr, 0);
  std::vector<RawAnim> anims(samples.size());
  for (size_t i = 0; i < samples.size(); i++) {
    const Animation &an = *samples[i].anim;
    RawAnim &r = anims[i];
    r.length = an.length;
    r.loop = an.loop() && an.length > 0;
    r.tracks.resize(size_t(bones));
    for (Int t = 0; t < an.tracks.count; t++) {
      const Int b = skel.boneIndex(an.tracks[t].name);
      if (b < 0) continue;
      const AnimationKeys &k = an.tracks[t].keys;
      RawTrack &rt = r.tracks[size_t(b)];
      for (Int j = 0; j < k.rots.count; j++) {
        rt.rotTimes.push_back(k.rots[j].time);
        rt.rots.push_back(k.rots[j]);
      }
      for (Int j = 0; j < k.poss.count; j++) {
        rt.posTimes.push_back(k.poss[j].time);
        rt.poss.push_back(k.poss[j]);
      }
    }
  }
  // The segment of a key list at x: lo, hi and the fraction (the loop's wrap included).
  auto segment = [](const std::vector<Flt> &times, Flt x, Flt length, Bool loop, Int &lo, Int &hi) -> Flt {
    const Int n = Int(times.size());
    if (n == 1) {
      lo = hi = 0;
      return 0;
    }
    if (x <= times[0] || x >= times[size_t(n - 1)]) {
      if (!loop) {
        lo = hi = x <= times[0] ? 0 : n - 1;
        return 0;
      }
      lo = n - 1;
      hi = 0;
      const Flt span = length - times[size_t(n - 1)] + times[0];
      return span == 0 ? 0 : (x >= times[size_t(n - 1)] ? x - times[size_t(n - 1)] : length - times[size_t(n - 1)] + x) / span;
    }
    hi = Int(std::upper_bound(times.begin(), times.end(), x) - times.begin());
    lo = hi - 1;
    const Flt d = times[size_t(hi)] - times[size_t(lo)];
    return d == 0 ? 0 : (x - times[size_t(lo)]) / d;
  };
  auto cubic = [](Flt a, Flt b, Flt ta, Flt tb, Flt f) {
    const Flt f2 = f * f, f3 = f2 * f;
    return a * (1 + 2 * f3 - 3 * f2) + b * (3 * f2 - 2 * f3) + ta * (f3 - 2 * f2 + f) + tb * (f3 - f2);
  };
  std::vector<Vec> axis(static_cast<size_t>(bones)), pos(static_cast<size_t>(bones));
  std::vector<Flt> roll(static_cast<size_t>(bones));
  std::vector<Matrix3x3> parentRest(static_cast<size_t>(bones)), bend(static_cast<size_t>(bones));
  std::vector<Byte> bent(static_cast<size_t>(bones));
  for (Int i = 0; i < bones; i++)
    if (skel.bones[i].parent < bones) parentRest[size_t(i)] = Matrix3x3::fromOrientation(skel.bones[skel.bones[i].parent]);
  std::vector<Matrix> mats(static_cast<size_t>(bones));
  const Game::ChrAnims &ca = s.chr.anims;
  // The animations of the crouch anchor: stand and crouch, among the samples.
  const RawAnim &standAnim = anims[2], &crouchAnim = anims[3];
  // The toe's chain, root first.
  std::vector<Int> toeChain;
  for (Int b = ca.toeL; b >= 0 && b < bones; b = skel.bones[b].parent) toeChain.insert(toeChain.begin(), b);
  // The bends turn a bone about an axis of its parent's rest space: in the skeleton's space that is
  // the axis turned by the parent's rest orientation. The head's axis is its rest orientation's
  // x axis in its parent's space, the pelvis's the root's (none here: x).
  auto parentAxis = [&](Int b, const Vec &v) {
    Vec a = v;
    if (skel.bones[b].parent < bones) a.mul3x3(parentRest[size_t(b)]);
    return a;
  };
  Vec headAxis(1, 0, 0);
  if (ca.head >= 0) {
    Orientation o = skel.bones[ca.head];
    if (skel.bones[ca.head].parent < bones) o.div3x3(parentRest[size_t(ca.head)]);
    Vec k = Cross(o.perp, o.dir);
    const Flt l = k.length();
    if (l > 0) headAxis = k / l;
  }
  Matrix root;
  auto apply = [&](const RawAnim &ra, Flt time, Flt weight, Bool replace) {
    if (!(weight > EPS)) return;
    const Flt x = ra.loop ? time - ra.length * std::floor(time / ra.length) : time;
    const Flt keep = 1 - weight;
    for (Int i = 0; i < bones; i++) {
      const RawTrack &r = ra.tracks[size_t(i)];
      if (!r.rots.empty()) {
        Int lo, hi;
        const Flt f = segment(r.rotTimes, x, ra.length, ra.loop, lo, hi);
        const RotationKey &ka = r.rots[size_t(lo)], &kb = r.rots[size_t(hi)];
        const Vec v = Hermite(ka.axis, kb.axis, f, ka.tanAxis, kb.tanAxis);
        const Flt rl = cubic(ka.roll, kb.roll, ka.tanRoll, kb.tanRoll, f);
        if (replace) {
          axis[size_t(i)] *= keep;
          roll[size_t(i)] *= keep;
        }
        axis[size_t(i)] += v * weight;
        roll[size_t(i)] += rl * weight;
      }
      if (!r.poss.empty()) {
        Int lo, hi;
        const Flt f = segment(r.posTimes, x, ra.length, ra.loop, lo, hi);
        const PositionKey &ka = r.poss[size_t(lo)], &kb = r.poss[size_t(hi)];
        if (replace) pos[size_t(i)] *= keep;
        pos[size_t(i)] += Hermite(ka.pos, kb.pos, f, ka.tan, kb.tan) * weight;
      }
    }
  };
  auto reset = [&]() {
    for (Int i = 0; i < bones; i++) {
      axis[size_t(i)] = pos[size_t(i)] = Vec(0, 0, 0);
      roll[size_t(i)] = 0;
      bent[size_t(i)] = 0;
    }
  };
  auto pose = [&](Int i, const Matrix &top) {
    const SkeletonBone &b = skel.bones[i];
    const Bool hasParent = b.parent < bones;
    Vec ax = axis[size_t(i)];
    if (hasParent) ax.mul3x3(parentRest[size_t(i)]);
    Vec unit = ax;
    const Flt angle = unit.normalize();
    Matrix3x3 turn;
    turn.setRotate(b.dir, roll[size_t(i)]);
    if (angle > 0) turn.rotate(unit, angle);
    if (bent[size_t(i)]) turn.mul(bend[size_t(i)], turn);
    Matrix m(turn, b.pos - b.pos * turn + (hasParent ? pos[size_t(i)] * parentRest[size_t(i)] : pos[size_t(i)]));
    m.mul(hasParent ? mats[b.parent] : top, mats[size_t(i)]);
  };
  auto toe = [&]() { return skel.bones[ca.toeL].pos * mats[size_t(ca.toeL)]; };
  auto turnBone = [&](Int b, const Vec &ax, Flt angle) {
    if (b < 0 || angle == 0) return;
    Matrix3x3 r;
    r.setRotate(parentAxis(b, ax), angle);
    if (bent[size_t(b)]) bend[size_t(b)].mul(r, bend[size_t(b)]);
    else bend[size_t(b)] = r;
    bent[size_t(b)] = 1;
  };
  auto frame = [&](Flt t) {
    s.setFrame(t);
    samples = Samples(s.chr, t);
    const Game::ChrAnimState &st = s.chr.animState;
    const Flt idle = st.phase * 10 + t;
    // The crouch anchor: the toe under stand, then with the crouch replacing it.
    Vec anchor(0, 0, 0);
    const Bool anchored = st.fly < 0.9998f && ca.toeL >= 0 && st.crouch > 2e-4f;
    if (anchored) {
      Matrix id;
      id.identity();
      reset();
      apply(standAnim, idle, 1, false);
      for (Int b : toeChain) pose(b, id);
      const Vec p1 = toe();
      apply(crouchAnim, idle, st.crouch, true);
      for (Int b : toeChain) pose(b, id);
      const Vec p2 = toe();
      anchor = Vec(p1.x - p2.x, 0, p1.z - p2.z);
    }
    reset();
    for (size_t a = 0; a < samples.size(); a++) apply(anims[a], samples[a].time, samples[a].weight, samples[a].replace);
    // The bends of the pelvis, spine, neck and head.
    const Flt sg = ca.pelvis >= 0 ? Flt(Sign(skel.bones[ca.pelvis].perp.z)) : 1.0f;
    const Flt h0 = (1 - st.fly * st.flyForward) * sg * s.chr.pitch;
    const Flt spineBend = h0 / (st.fly + 4), headBend = sg * st.fly * st.flyPitch * 0.5f + spineBend;
    const Flt twist = st.diagonal * -(PI / 16);
    turnBone(ca.pelvis, Vec(1, 0, 0), -sg * spineBend);
    turnBone(ca.pelvis, Vec(0, 1, 0), twist);
    if (ca.head >= 0) {
      turnBone(ca.spine, headAxis, spineBend);
      turnBone(ca.spine, Vec(0, 0, 1), twist);
      turnBone(ca.neck, headAxis, headBend);
      turnBone(ca.neck, Vec(0, 0, 1), twist);
      turnBone(ca.head, headAxis, headBend);
      turnBone(ca.head, Vec(0, 0, 1), twist);
      pos[size_t(ca.head)].z -= st.flyBank * st.fly;
    }
    // The root: the flying and leaning turns, the yaw, the anchor.
    root.identity();
    root.orn().setRotateY(st.flyYaw * st.fly + st.diagonal * (PI / 4));
    root.orn().rotateZ((st.flyRoll - st.flyBank) * st.fly + (1 - st.strafe) * st.lean);
    root.orn().rotateX((st.flyPitch - st.flyForward * s.chr.pitch) * st.fly + (2 * st.right - 1) * st.strafe * st.lean -
                       (h0 - 4 * spineBend) * sg);
    root.orn().rotateY(-s.chr.yaw);
    const Controller &ctrl = s.chr.ctrl;
    root.pos = ctrl.actor.getPosition() + ctrl.offset - ctrl.offset * root.orn();
    if (anchored) root.pos += anchor * root.orn();
    // The falling legs.
    if (st.fly > 2e-4f) {
      Vec v = ctrl.actor.getVelocity();
      v.y = -6;
      Flt L = (1 - st.flyForward) * std::log2(1 + 0.2f * AngleBetween(v, Vec(0, -1, 0))) * st.fly;
      if (L > 2e-4f) {
        L = Min(L, 0.4f);
        Vec d = CrossNormalized(v, Vec(0, -1, 0));
        d.div3x3(root.orn(), false);
        for (Int b : {ca.thighL, ca.thighR})
          if (b >= 0) pos[size_t(b)] += d * L;
        if (d.x * L > 2e-4f)
          for (Int b : {ca.calfL, ca.calfR})
            if (b >= 0) pos[size_t(b)].x += d.x * L;
      }
    }
    for (Int i = 0; i < bones; i++) pose(i, root);
    // The feet on the capsule's bottom.
    const Flt e = Sat(st.crouch * 10), g = st.strafe * st.move;
    const Flt align = st.fly >= 0.9998f ? 0 : (g + (1 - (1 - st.crouch) * st.move) * e * (1 - g)) * (1 - st.fly);
    if (align > 2e-4f && ca.toeL >= 0 && ca.toeR >= 0) {
      const Flt bottom = ctrl.actor.getPosition().y + ctrl.offset.y - ctrl.height * 0.5f;
      const Flt lower = Min((skel.bones[ca.toeL].pos * mats[size_t(ca.toeL)]).y, (skel.bones[ca.toeR].pos * mats[size_t(ca.toeR)]).y);
      const Flt dy = (bottom - lower + 0.03f) * align;
      for (Int i = 0; i < bones; i++) mats[size_t(i)].pos.y += dy;
    }
  };
  // The same frame through the character: the largest difference of a bone matrix's number.
  s.setFrame(0.5f);
  s.chr.animate();
  frame(0.5f);
  Flt diff = 0;
  for (Int i = 0; i < bones; i++) {
    const Flt *ours = &s.chr.skel.bones[i].matrix.x.x, *raw = &mats[size_t(i)].x.x;
    for (Int k = 0; k < 12; k++) diff = Max(diff, Abs(ours[k] - raw[k]));
  }
  state.counters["maxDiff"] = diff;
  Flt t = 0;
  for (auto _ : state) {
    t += 0.0137f;
    frame(t);
    benchmark::DoNotOptimize(mats[size_t(bones - 1)]);
  }
}
BENCHMARK(BM_ChrAnimateRaw);

} // namespace
