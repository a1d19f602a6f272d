// BVH motion capture: the joint hierarchy into bones, the motion into one track per joint with
// channels. Sections: joints, bones, motion, import.
#include "import/ImportSkin.h"
#include "import/ImportText.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace KV {

namespace {

// --- joints ---

enum BvhChannel { X_POS, Y_POS, Z_POS, X_ROT, Y_ROT, Z_ROT };

// A joint owns its children; parent is a plain back pointer. restPos is the sum of the offsets
// from the root down. trackIndex stays -1 for a joint without channels.
struct BvhJoint {
  std::string name;
  Bool hasEndSite = false;
  Byte boneIndex = BONE_NONE;
  Int trackIndex = -1;
  Vec offset = Vec(0, 0, 0), endSiteOffset = Vec(0, 0, 0), restPos = Vec(0, 0, 0);
  std::vector<Int> channels;
  std::vector<std::unique_ptr<BvhJoint>> children;
  BvhJoint *parent = nullptr;
};

struct BvhReader {
  ImportWords &words;
  // Counts over all roots, since they share one skeleton and its limit.
  Int joints = 0;
  Bool tooMany = false; // bone indexes are bytes and 255 is none

  Vec readVec() {
    Flt x = words.number(), y = words.number();
    return Vec(x, y, words.number());
  }

  void joint(BvhJoint &j) {
    if (++joints > SKEL_MAX_BONES) {
      // The flag ends the item loops of all enclosing joints, and ImportBVH then fails.
      tooMany = true;
      return;
    }
    j.name = AnsiStr(words.restOfLine()).text();
    if (!words.enterBlock()) return;
    ImportWords::Word w;
    while (!tooMany && words.nextItem(w)) {
      if (w.is("OFFSET")) {
        j.offset = readVec();
        // Needs the parent's restPos, so a joint's OFFSET has to come before its child joints.
        // Parent (0, 10, 0) and offset (0, 5, 0) give (0, 15, 0).
        j.restPos = j.parent ? j.offset + j.parent->restPos : j.offset;
      } else if (w.is("CHANNELS")) {
        Int n = words.integer();
        static const char *const names[] = {"Xposition", "Yposition", "Zposition", "Xrotation", "Yrotation", "Zrotation"};
        for (Int i = 0; i < n; i++) {
          ImportWords::Word c;
          // Only peeks, so a count larger than the list stops at the brace and leaves it for the
          // item loop.
          if (!words.peek(c) || c.first() == '{' || c.first() == '}') break;
          words.next(c);
          // Each name has nine characters, and its place in names is its BvhChannel value. Other
          // words are consumed without adding a channel.
          for (Int k = 0; k < 6; k++)
            if (c.length() == 9 && ImportWords::Word::SameIgnoringCase(c.b, names[k], 9)) j.channels.push_back(k);
        }
      } else if (w.is("JOINT")) {
        j.children.emplace_back(new BvhJoint);
        // Set before the child is read, because its OFFSET line uses the parent.
        j.children.back()->parent = &j;
        joint(*j.children.back());
      } else if (w.is("End")) {
        if (!words.enterBlock()) continue;
        while (words.nextItem(w))
          if (w.is("OFFSET")) {
            j.endSiteOffset = readVec();
            j.hasEndSite = true;
          }
      }
    }
  }
};

// --- bones ---

void MakeBones(BvhJoint &j, Byte parent, Skeleton &skel) {
  // The index is taken before the children are added, so a parent's index is below theirs.
  j.boneIndex = Byte(skel.bones.count);
  skel.setBoneCount(skel.bones.count + 1);
  SkeletonBone &b = skel.bones[j.boneIndex];
  ImportSetName(b.name, j.name);
  b.parent = parent;
  b.pos = j.restPos;
  b.dir = Vec(0, 0, 1);
  b.perp = Vec(0, 1, 0);
  Bool target = !j.children.empty() || j.hasEndSite;
  if (target) {
    Vec to(0, 0, 0);
    if (!j.children.empty()) {
      // The bone points at the average of its children: for a joint at the origin, children at
      // (-1, 2, 0) and (1, 2, 0) give (0, 2, 0) and a length of 2. The end site counts only
      // without children.
      for (const auto &c : j.children) to += c->restPos;
      to /= Flt(j.children.size());
    } else {
      to = j.restPos + j.endSiteOffset;
    }
    Vec d = to - j.restPos;
    Flt length = d.length();
    // With hardly any distance there is no direction to divide out, so the bone keeps +z and only
    // gets the minimum length below.
    if (length > EPS) {
      d /= length;
      Matrix3x3 turn;
      // Straight back along -z the shortest turn has no one axis: a half turn about y.
      if (Dot(d, Vec(0, 0, 1)) < -0.99999f)
        turn.setRotateY(PI);
      else
        turn.setRotateTowards(Vec(0, 0, 1), d, 1, 0);
      b.dir = Normalize(b.dir * turn);
      b.perp = Normalize(b.perp * turn);
    }
    b.length = Max(length, 0.02f);
  }
  // Adding bones may move the array, so b must not be used after this.
  for (auto &c : j.children) MakeBones(*c, j.boneIndex, skel);
}

// --- motion ---

template <typename F> void EachJoint(BvhJoint &j, F f) {
  // Parent first, then the children in file order. ReadMotion relies on this order to match
  // numbers to joints.
  f(j);
  for (auto &c : j.children) EachJoint(*c, f);
}

void ReadMotion(ImportWords &words, size_t fileSize, std::vector<std::unique_ptr<BvhJoint>> &roots, const Skeleton &skel,
                Animation &anim) {
  words.skipWord(); // Frames:
  Int frames = Max(0, words.integer());
  words.skipWord();
  words.skipWord(); // Frame Time:
  Flt frameTime = 1;
  if (!words.numberIf(frameTime)) frameTime = 1;
  if (!frames) return;
  Int channels = 0;
  for (auto &r : roots) EachJoint(*r, [&](BvhJoint &j) { channels += j.boneIndex != BONE_NONE ? Int(j.channels.size()) : 0; });
  anim.length = Flt(frames);
  if (!channels) { // no track to key
    anim.rescaleLength(Flt(frames) * frameTime, true);
    return;
  }
  // Each number takes a character and a blank at least: no more frames than the file holds.
  frames = Int(std::min<Long>(frames, Long(fileSize / (2 * size_t(channels))) + 1));

  for (auto &r : roots)
    EachJoint(*r, [&](BvhJoint &j) {
      if (j.channels.empty() || j.boneIndex == BONE_NONE) return;
      // The joint keeps an index rather than a pointer, as adding further tracks may move them.
      j.trackIndex = anim.tracks.count;
      anim.setTrackCount(anim.tracks.count + 1);
      AnimationTrack &t = anim.tracks[j.trackIndex];
      ImportSetName(t.name, j.name);
      Bool pos = false, rot = false;
      for (Int c : j.channels) (c <= Z_POS ? pos : rot) = true;
      if (pos) t.keys.poss.setNum(frames);
      if (rot) t.keys.rots.setNum(frames);
    });

  for (Int i = 0; i < frames; i++)
    for (auto &r : roots)
      EachJoint(*r, [&](BvhJoint &j) {
        // Such a joint has no numbers in the file, so nothing is read for it.
        if (j.trackIndex < 0) return;
        AnimationKeys &k = anim.tracks[j.trackIndex].keys;
        Vec position(0, 0, 0);
        Matrix3x3 frame;
        frame.identity();
        for (Int c : j.channels) {
          Flt v = words.number();
          if (c <= Z_POS) {
            (&position.x)[c] = v;
            continue;
          }
          // Degrees to radians: 90 becomes about 1.5708.
          Flt angle = v * 0.017453292519943295f;
          Matrix3x3 turn;
          if (c == X_ROT) turn.setRotateX(angle);
          else if (c == Y_ROT) turn.setRotateY(angle);
          else turn.setRotateZ(angle);
          // The channel listed last acts first on a vector.
          turn.mul(frame, frame);
        }
        if (k.poss.count) {
          PositionKey &p = k.poss[i];
          p = PositionKey{};
          p.time = Flt(i);
          p.pos = position;
        }
        if (k.rots.count) {
          RotationKey &rk = k.rots[i];
          rk = RotationKey{};
          rk.time = Flt(i);
          Vec axis;
          Flt angle = frame.axisAngle(axis, true);
          // Stored as one vector, the axis scaled by the angle.
          rk.axis = axis * angle;
          const Byte parent = skel.bones[j.boneIndex].parent;
          // Moves the rotation vector into the space of the parent's bone. For a root, BONE_NONE
          // is not below the bone count, so its vector stays as it is.
          if (parent < skel.bones.count) rk.axis.div3x3(Matrix3x3::fromOrientation(skel.bones[parent]), true);
        }
      });

  // frames may have been cut above, so the length is set again to what was read. It then goes from
  // frames to seconds: 120 frames of 0.025 last 3 seconds.
  anim.length = Flt(frames);
  anim.rescaleLength(Flt(frames) * frameTime, true);
  anim.convertRotations(skel);
  anim.applyLoopFlag();
}

} // namespace

// --- import ---

Bool ImportBVH(const Str &name, Skeleton *skel, Animation *anim) {
  if (skel) skel->del();
  if (anim) anim->del();
  ImportText text;
  if (!text.open(name)) return false;
  ImportWords words(text, false);
  BvhReader reader{words};
  Skeleton local;
  std::vector<std::unique_ptr<BvhJoint>> roots;
  ImportWords::Word w;
  while (words.next(w)) {
    if (w.is("ROOT")) {
      roots.emplace_back(new BvhJoint);
      reader.joint(*roots.back());
      if (reader.tooMany) return false;
      // Bones are made per root right after reading, so the roots follow each other in one
      // skeleton and ReadMotion finds every boneIndex set.
      MakeBones(*roots.back(), BONE_NONE, local);
    } else if (w.is("MOTION")) {
      if (anim) ReadMotion(words, text.bytes.size(), roots, local, *anim);
      break;
    }
  }
  if (skel) {
    *skel = local;
    // Mirrored only now, because ReadMotion worked with the unmirrored bones. Skeleton and
    // animation are both mirrored so that they still fit each other.
    skel->mirrorX();
  }
  if (anim) anim->mirrorX();
  return true;
}

} // namespace KV
