// COLLADA skeleton and animation: the passes over the node tree (bones, joint maps, world
// matrices), the skeleton from the bone nodes, and the channels baked into one animation by
// sampling every animated node at the union of its key times.
#include "import/DaeDocument.h"

#include "import/ImportText.h"
#include "misc/Text.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace KV {

namespace {

constexpr Flt DEG_TO_RAD = 0.017453292519943295f;
const Matrix IDENTITY(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));

// Scenes in file order, roots in order, depth-first with children in order.
template <typename F> void EachNode(const Memc<DaeNode *> &nodes, F &f) {
  // Each node is handed to f before its children. DaeNumberBones depends on this order: a child's
  // world matrix is built from its parent's finished one, and a parent bone gets a lower index
  // than the bones below it.
  for (Int i = 0; i < nodes.count; i++) {
    f(*nodes[i]);
    EachNode(nodes[i]->children, f);
  }
}
template <typename F> void EachNode(const DaeDocument &doc, F f) {
  for (Int s = 0; s < doc.visualScenes.count; s++) EachNode(doc.visualScenes[s].nodes, f);
}

// The nearest ancestor's bone, BONE_NONE without one.
Int ParentBone(const DaeNode &n) {
  // The search starts above the node itself and steps over nodes that are not bones. It reads
  // boneIndex, so DaeNumberBones must have run before.
  for (const DaeNode *p = n.parent; p; p = p->parent)
    if (p->boneIndex >= 0) return p->boneIndex;
  return BONE_NONE;
}

// --- sampling ---

// A time source's key k.
Flt KeyTime(const DaeSource &times, Int k) { return times.holds(k, 1) ? times.floats[k * times.stride] : 0; }

// A key that the source does not hold reads as 0, so a value list shorter than its time list does
// not stop the sampling.
Flt Value(const DaeSource &s, Int k) { return s.holds(k, 1) ? s.floats[k * s.stride] : 0; }
Vec ValueVec(const DaeSource &s, Int k) {
  if (!s.holds(k, 3)) return Vec(0, 0, 0);
  const Flt *f = &s.floats[k * s.stride];
  return Vec(f[0], f[1], f[2]);
}
Flt Blend(Flt a, Flt b, Flt t) { return a + (b - a) * t; }

// The node's local transform, colour and rotation at time t.
void Sample(DaeNode &n, Flt t) {
  n.color = Vec4(1, 1, 1, 1);
  // Each call starts again from the rest pose, so a sample does not depend on the one taken before
  // it.
  n.local = n.restLocal;
  Matrix3x3 r(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1));
  Bool rotated = false;
  // Channels run from last to first. Values that are simply assigned (translation, matrix,
  // transparency) therefore end up with those of the first channel in the list, while rotations
  // and scales of all channels accumulate in r.
  for (Int c = n.channels.count - 1; c >= 0; c--) {
    const DaeChannel &ch = *n.channels[c];
    const DaeSource *times = ch.input;
    if (!times || times->elements() <= 0) continue;
    Int keys = times->elements(), lower = 0, upper = 0;
    Flt blend = 0;
    // Outside the key range the first or last key is held; nothing is extrapolated.
    if (t <= KeyTime(*times, 0)) {
      lower = upper = 0;
    } else if (t >= KeyTime(*times, keys - 1)) {
      lower = upper = keys - 1;
    } else {
      Int lo = 0, hi = keys - 1; // the first time greater than t lies in (lo, hi]
      // With key times 0, 1, 2, 4 and t = 2.5, lo goes 0, 1, 2 while hi stays 3. Keys 2 and 3
      // enclose t, the span is 2 and blend becomes 0.25.
      while (hi - lo > 1) {
        Int mid = (lo + hi) / 2;
        if (KeyTime(*times, mid) > t) hi = mid;
        else lo = mid;
      }
      upper = hi;
      lower = hi - 1;
      Flt span = KeyTime(*times, upper) - KeyTime(*times, lower);
      // Times out of order can give a span that is not positive; the lower key is then used
      // without dividing.
      blend = span > 0 ? Sat((t - KeyTime(*times, lower)) / span) : 0;
    }
    auto one = [&](Int m) { return Blend(Value(*ch.members[m], lower), Value(*ch.members[m], upper), blend); };
    if (ch.members[DAE_TRANSPARENCY]) n.color.w = one(DAE_TRANSPARENCY);
    if (const DaeSource *s = ch.members[DAE_TRANSLATION]) {
      Vec a = ValueVec(*s, lower), b = ValueVec(*s, upper);
      n.local.pos = a + (b - a) * blend;
    }
    // Single axes come after the whole translation, so they replace just their own component of
    // it.
    if (ch.members[DAE_TRANSLATE_X]) n.local.pos.x = one(DAE_TRANSLATE_X);
    if (ch.members[DAE_TRANSLATE_Y]) n.local.pos.y = one(DAE_TRANSLATE_Y);
    if (ch.members[DAE_TRANSLATE_Z]) n.local.pos.z = one(DAE_TRANSLATE_Z);
    if (ch.members[DAE_ROTATE_X]) {
      r.rotateX(one(DAE_ROTATE_X) * DEG_TO_RAD);
      rotated = true;
    }
    if (ch.members[DAE_ROTATE_Y]) {
      r.rotateY(one(DAE_ROTATE_Y) * DEG_TO_RAD);
      rotated = true;
    }
    if (ch.members[DAE_ROTATE_Z]) {
      r.rotateZ(one(DAE_ROTATE_Z) * DEG_TO_RAD);
      rotated = true;
    }
    if (ch.members[DAE_SCALE]) {
      r.scale(one(DAE_SCALE));
      rotated = true;
    }
    if (const DaeSource *s = ch.members[DAE_MATRIX]) {
      Matrix a = DaeSourceMatrix(*s, lower);
      if (lower == upper) {
        n.local = a;
      } else {
        Matrix b = DaeSourceMatrix(*s, upper);
        // Blends all twelve floats in one loop, which relies on Matrix storing x, y, z and pos
        // without gaps. Blended axes may lose unit length and right angles; DaeBuildAnimation
        // orthonormalizes them for its orientation keys.
        const Flt *fa = &a.x.x, *fb = &b.x.x;
        Flt *out = &n.local.x.x;
        for (Int i = 0; i < 12; i++) out[i] = Blend(fa[i], fb[i], blend);
      }
    }
  }
  // The gathered rotation and scale replace the whole 3x3 part, including one set by a matrix
  // channel; the position stays. Without such channels the rest or matrix orientation remains.
  if (rotated) n.local.orn() = r;
}

// r - 1 from 1 up, 1 - 1/r below: the scale key of a length ratio.
Flt ScaleKeyValue(Flt now, Flt rest) {
  // A ratio of 2 gives 1, a ratio of 0.5 gives 1 - 2 = -1, and an unchanged length gives 0. A rest
  // length of 0 counts as unchanged, and a current length of 0 gives an infinity that is turned
  // into 0.
  Flt r = rest > 0 ? now / rest : 1;
  return FiniteOr0(r >= 1 ? r - 1 : 1 - 1 / r);
}

} // namespace

// --- passes over the nodes ---

Bool DaeNumberBones(DaeDocument &doc) {
  doc.bones.clear();
  Bool fits = true;
  EachNode(doc, [&](DaeNode &n) {
    n.boneIndex = -1;
    if (!n.isBone) return;
    // Past the limit the walk still goes on, so every node gets its boneIndex reset. The function
    // then returns false before it touches joint maps or world matrices.
    if (doc.bones.count >= SKEL_MAX_BONES) {
      fits = false;
      return;
    }
    n.boneIndex = doc.bones.count;
    doc.bones.add(&n);
  });
  if (!fits) return false;

  // Joint maps: joints match nodes by sid only; a joint that matches none maps to bone 0.
  for (Int c = 0; c < doc.controllers.count; c++)
    for (Int k = 0; k < doc.controllers[c].skins.count; k++) {
      DaeSkin &sk = doc.controllers[c].skins[k];
      sk.jointMap.clear();
      if (sk.jointNames)
        for (Int j = sk.jointNames->nameElements(); j > 0; j--) sk.jointMap.add(Byte(0));
    }
  EachNode(doc, [&](DaeNode &n) {
    if (n.boneIndex < 0 || !n.sid.length()) return;
    for (Int c = 0; c < doc.controllers.count; c++)
      for (Int k = 0; k < doc.controllers[c].skins.count; k++) {
        DaeSkin &sk = doc.controllers[c].skins[k];
        const DaeSource *names = sk.jointNames;
        if (!names) continue;
        // All joints are checked without stopping at a match, so repeated names all get the bone.
        // When several bones share a sid, the last one in walk order wins.
        for (Int j = names->nameElements() - 1; j >= 0; j--) {
          if (!EqualText(names->names[j * names->stride].text(), n.sid.text())) continue;
          sk.jointMap[j] = Byte(n.boneIndex);
        }
      }
  });

  EachNode(doc, [&](DaeNode &n) {
    if (n.parent)
      n.restLocal.mul(n.parent->world, n.world);
    else
      n.world = n.restLocal;
    n.local = n.restLocal;
  });
  return true;
}

// --- skeleton ---

void DaeBuildSkeleton(const DaeDocument &doc, Skeleton &skel) {
  skel.del();
  skel.setBoneCount(doc.bones.count);
  for (Int i = 0; i < doc.bones.count; i++) {
    const DaeNode &n = *doc.bones[i];
    SkeletonBone &b = skel.bones[i];
    AnsiStr narrow(n.name);
    // A long name is cut to SKEL_NAME - 1 characters, and strncpy writes no terminator then, so
    // the next line sets it.
    std::strncpy(b.name, narrow.text(), SKEL_NAME - 1);
    b.name[SKEL_NAME - 1] = 0;
    b.pos = n.world.pos;
    // The bone points along the node's world x axis with y as its perpendicular. Axes that cannot
    // be orthonormalized leave dir and perp as they were.
    Orientation o(n.world.x, n.world.y);
    if (o.orthonormalize()) {
      b.dir = o.dir;
      b.perp = o.perp;
    }
    b.parent = Byte(ParentBone(n));
  }
  skel.setAutoBoneLengths();
}

// --- animation ---

void DaeBuildAnimation(DaeDocument &doc, const Skeleton &skel, Animation &anim) {
  anim.del();
  for (Int i = 0; i < doc.bones.count && i < skel.bones.count; i++) {
    DaeNode &n = *doc.bones[i];
    // A bone without channels gets no track.
    if (!n.channels.count) continue;
    const SkeletonBone &bone = skel.bones[i];
    anim.setTrackCount(anim.tracks.count + 1);
    AnimationTrack &track = anim.tracks[anim.tracks.count - 1];
    std::memcpy(track.name, bone.name, SKEL_NAME);
    Bool hasParentBone = bone.parent < skel.bones.count;
    Matrix3x3 parentInv(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1));
    if (hasParentBone) Matrix3x3::fromOrientation(skel.bones[bone.parent]).inverse(parentInv);
    Matrix3x3 restInv(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)), parentRest;
    // World is rest local times parent world, so multiplying the inverse of rest local by world
    // leaves the parent node's world rotation.
    n.restLocal.orn().inverseFull(restInv);
    restInv.mul(n.world.orn(), parentRest);

    std::vector<Flt> times;
    for (Int c = 0; c < n.channels.count; c++) {
      const DaeSource *src = n.channels[c]->input;
      if (!src) continue;
      for (Int k = 0; k < src->elements(); k++) times.push_back(KeyTime(*src, k));
    }
    // Equal times once each.
    std::sort(times.begin(), times.end());
    // unique merges only neighbours, hence the sort before it: times 0, 1 and 0, 0.5 become 0,
    // 0.5, 1.
    times.erase(std::unique(times.begin(), times.end()), times.end());
    Int keys = Int(times.size());
    AnimationKeys &k = track.keys;
    k.orns.setNum(keys);
    k.poss.setNum(keys);
    k.scales.setNum(keys);
    k.vec4s.setNum(keys);
    for (Int t = 0; t < keys; t++) {
      Flt time = times[size_t(t)];
      k.orns[t].time = k.poss[t].time = k.scales[t].time = k.vec4s[t].time = time;
      Sample(n, time);
      const Matrix &l = n.local;
      // The x and z rows trade places, so o.z follows the node's x axis and o.y its y axis, the
      // same axes DaeBuildSkeleton takes for dir and perp.
      Matrix3x3 m(l.z, l.y, l.x), o;
      m.mul(parentRest, o);
      if (hasParentBone) {
        Matrix3x3 p;
        o.mul(parentInv, p);
        o = p;
      }
      Orientation orn(o.z, o.y);
      if (!orn.orthonormalize()) orn = Orientation(Vec(0, 0, 1), Vec(0, 1, 0));
      k.orns[t].orn = orn;
      k.orns[t].tan.zero();
      // The position key is an offset from the rest position. It is turned from the parent node's
      // space into world space, then into the parent bone's; the two parents differ when plain
      // nodes lie between the bones.
      Vec pos = l.pos - n.restLocal.pos;
      if (n.parent) pos.mul3x3(n.parent->world.orn());
      if (hasParentBone) pos.mul3x3(parentInv);
      k.poss[t].pos = FiniteOr0(pos);
      k.poss[t].tan = Vec(0, 0, 0);
      const Matrix &rest = n.restLocal;
      // The components go z, y, x to match the swapped rows above.
      k.scales[t].scale = Vec(ScaleKeyValue(l.z.length(), rest.z.length()),
                              ScaleKeyValue(l.y.length(), rest.y.length()),
                              ScaleKeyValue(l.x.length(), rest.x.length()));
      k.scales[t].tan = Vec(0, 0, 0);
      k.vec4s[t].value = n.color;
      k.vec4s[t].tan = Vec4(0, 0, 0, 0);
    }
    // Sample overwrote local, so the rest pose is put back.
    n.local = n.restLocal;
  }
  // An endTime of 0 counts as given; only a negative one falls back to the last key time.
  anim.length = doc.endTime >= 0 ? doc.endTime : doc.lastKeyTime;
  anim.applyLoopFlag();
}

} // namespace KV
