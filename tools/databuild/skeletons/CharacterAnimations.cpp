// The figure's skeleton and the characters' standard animations. Sections: the skeleton, swings,
// the animations, writing.
//
// Model space: x right, y up, z forward; the figure stands on y = 0, 1.8 tall. Each animation is
// a set of sine swings of named bones (an angle about a model-space axis, or a shift), sampled into
// keys and given the key code's tangents. Swings of one bone add as rotation vectors, which is
// close enough for these small angles. About x a positive angle turns +y toward +z: it tips the
// spine forward and swings a hanging limb backward.
#include "tools/databuild/skeletons/CharacterAnimations.h"

#include "mesh/Animation.h"
#include "mesh/Skeleton.h"
#include "misc/FileSystem.h"
#include "port/os/Utf8.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace KV {

const char *const FigureBoneNames[18] = {"Body",  "BodyU", "Neck",  "Head",  "ArmRU", "ArmRD",
                                         "HandR", "ArmLU", "ArmLD", "HandL", "LegLU", "LegLD",
                                         "FootL", "FootL0", "LegRU", "LegRD", "FootR", "FootR0"};

const char *const CharacterAnimationFiles[18] = {
    "anim/fist-l.anim",    "anim/fist-r.anim",    "anim/stand2.anim",   "anim/crouch.anim",   "anim/turn-l.anim",
    "anim/turn-r.anim",    "anim/walk.anim",      "anim/run.anim",      "anim/crouch-f.anim", "anim/crouch-l.anim",
    "anim/crouch-r.anim",  "anim/strafe-wl.anim", "anim/strafe-wr.anim", "anim/strafe-l.anim", "anim/strafe-r.anim",
    "anim/dodge-l.anim",   "anim/dodge-r.anim",   "anim/float.anim"};

namespace {

constexpr Flt TAU = 6.2831853f;

void SetName(Char8 (&dest)[SKEL_NAME], const char *name) {
  std::memset(dest, 0, SKEL_NAME);
  std::strncpy(dest, name, SKEL_NAME - 1);
}

Str Text(const std::string &utf8) { return Str(OS::TextFromUtf8(utf8.c_str()).c_str()); }

// --- the skeleton ---
struct BoneDesc {
  const char *name, *parent;
  Vec pos, dir, perp;
  Flt length, width;
};

const Vec UP(0, 1, 0), DOWN(0, -1, 0), FORWARD(0, 0, 1);

// Parents before children. The sides mirror each other; the right side is +x.
std::vector<BoneDesc> FigureBones() {
  const Vec footDir = Normalize(Vec(0, -0.05f, 0.14f)), footPerp = Normalize(Cross(footDir, Vec(1, 0, 0)));
  std::vector<BoneDesc> bones = {
      {"Body", nullptr, Vec(0, 1.0f, 0), UP, FORWARD, 0.15f, 0.16f},
      {"BodyU", "Body", Vec(0, 1.15f, 0), UP, FORWARD, 0.30f, 0.18f},
      {"Neck", "BodyU", Vec(0, 1.45f, 0), UP, FORWARD, 0.10f, 0.06f},
      {"Head", "Neck", Vec(0, 1.55f, 0), UP, FORWARD, 0.25f, 0.11f},
  };
  for (Int side = 0; side < 2; side++) {
    const Flt x = side == 0 ? 0.2f : -0.2f;
    static const char *const arms[2][3] = {{"ArmRU", "ArmRD", "HandR"}, {"ArmLU", "ArmLD", "HandL"}};
    const char *const *arm = arms[side];
    bones.push_back({arm[0], "BodyU", Vec(x, 1.42f, 0), DOWN, FORWARD, 0.30f, 0.06f});
    bones.push_back({arm[1], arm[0], Vec(x, 1.12f, 0), DOWN, FORWARD, 0.27f, 0.05f});
    bones.push_back({arm[2], arm[1], Vec(x, 0.85f, 0), DOWN, FORWARD, 0.10f, 0.045f});
  }
  for (Int side = 0; side < 2; side++) {
    const Flt x = side == 0 ? -0.1f : 0.1f;
    static const char *const legs[2][4] = {{"LegLU", "LegLD", "FootL", "FootL0"}, {"LegRU", "LegRD", "FootR", "FootR0"}};
    const char *const *leg = legs[side];
    bones.push_back({leg[0], "Body", Vec(x, 0.98f, 0), DOWN, FORWARD, 0.46f, 0.08f});
    bones.push_back({leg[1], leg[0], Vec(x, 0.52f, 0), DOWN, FORWARD, 0.44f, 0.065f});
    bones.push_back({leg[2], leg[1], Vec(x, 0.08f, 0), footDir, footPerp, 0.149f, 0.05f});
    bones.push_back({leg[3], leg[2], Vec(x, 0.03f, 0.14f), FORWARD, UP, 0.06f, 0.04f});
  }
  return bones;
}

} // namespace

void MakeFigureSkeleton(Skeleton &skel) {
  const std::vector<BoneDesc> desc = FigureBones();
  skel.setBoneCount(Int(desc.size()));
  for (Int i = 0; i < skel.bones.count; i++) {
    const BoneDesc &d = desc[size_t(i)];
    SkeletonBone &b = skel.bones[i];
    SetName(b.name, d.name);
    b.parent = d.parent ? Byte(skel.boneIndex(d.parent)) : BONE_NONE;
    b.pos = d.pos;
    b.dir = d.dir;
    b.perp = d.perp;
    b.length = d.length;
    b.width = d.width;
    // The limbs, trunk and head carry the ragdoll's bodies; hands, neck and feet ride on them.
    static const char *const ragdoll[] = {"Body", "BodyU", "Head", "ArmRU", "ArmRD", "ArmLU",
                                          "ArmLD", "LegLU", "LegLD", "LegRU", "LegRD"};
    for (const char *r : ragdoll)
      if (std::strcmp(r, d.name) == 0) b.flags = BONE_RAGDOLL;
  }
  // What the hands hold, in the middle of each hand, its dir along the fingers.
  skel.setPointCount(4);
  const char *const hands[2] = {"HandL", "HandR"};
  for (Int i = 0; i < 2; i++) {
    SkeletonPoint &p = skel.points[i];
    const SkeletonBone &hand = skel.bones[skel.boneIndex(hands[i])];
    SetName(p.name, hands[i]);
    p.bone = Byte(skel.boneIndex(hands[i]));
    p.pos = hand.pos + hand.dir * (hand.length * 0.5f);
    p.dir = hand.dir;
    p.perp = hand.perp;
  }
  // Where the eyes are, looking forward: the first-person camera, the look of the computer
  // characters and the grab hang on it.
  SkeletonPoint &eyes = skel.points[2];
  const SkeletonBone &head = skel.bones[skel.boneIndex("Head")];
  SetName(eyes.name, "Head");
  eyes.bone = Byte(skel.boneIndex("Head"));
  eyes.pos = head.pos + head.dir * (head.length * 0.45f) + FORWARD * (head.width * 0.6f);
  eyes.dir = FORWARD;
  eyes.perp = UP;
  // Where a rider sits: under the pelvis, between the thighs.
  SkeletonPoint &seat = skel.points[3];
  SetName(seat.name, "Saddle");
  seat.bone = Byte(skel.boneIndex("Body"));
  seat.pos = Vec(0, 0.9f, 0);
  seat.dir = FORWARD;
  seat.perp = UP;
}

// The horse: its capsule's centre is the origin, its hooves stand on y = -1, it looks along +z.
void MakeHorseSkeleton(Skeleton &skel) {
  std::vector<BoneDesc> desc = {
      {"Body", nullptr, Vec(0, 0.25f, -0.75f), FORWARD, UP, 1.5f, 0.62f},
      {"Neck", "Body", Vec(0, 0.35f, 0.7f), Normalize(Vec(0, 1, 0.6f)), FORWARD, 0.65f, 0.26f},
      {"Head", "Neck", Vec(0, 0.9f, 1.04f), Normalize(Vec(0, -0.5f, 1)), UP, 0.55f, 0.22f},
      {"Tail", "Body", Vec(0, 0.4f, -0.78f), Normalize(Vec(0, -1, -0.35f)), FORWARD, 0.6f, 0.08f},
  };
  static const char *const legs[4][2] = {{"LegFLU", "LegFLD"}, {"LegFRU", "LegFRD"}, {"LegBLU", "LegBLD"}, {"LegBRU", "LegBRD"}};
  for (Int i = 0; i < 4; i++) {
    const Flt x = (i & 1) ? 0.2f : -0.2f, z = i < 2 ? 0.55f : -0.6f;
    desc.push_back({legs[i][0], "Body", Vec(x, 0.15f, z), DOWN, FORWARD, 0.58f, 0.16f});
    desc.push_back({legs[i][1], legs[i][0], Vec(x, -0.43f, z), DOWN, FORWARD, 0.57f, 0.1f});
  }
  skel.setBoneCount(Int(desc.size()));
  for (Int i = 0; i < skel.bones.count; i++) {
    const BoneDesc &d = desc[size_t(i)];
    SkeletonBone &b = skel.bones[i];
    SetName(b.name, d.name);
    b.parent = d.parent ? Byte(skel.boneIndex(d.parent)) : BONE_NONE;
    b.pos = d.pos;
    b.dir = d.dir;
    b.perp = Normalize(d.perp - d.dir * Dot(d.perp, d.dir));
    b.length = d.length;
    b.width = d.width;
    if (std::strcmp(d.name, "Tail") != 0) b.flags = BONE_RAGDOLL;
  }
  // Where the rider sits: on the back, a little behind the withers.
  skel.setPointCount(1);
  SkeletonPoint &seat = skel.points[0];
  SetName(seat.name, "Saddle");
  seat.bone = Byte(skel.boneIndex("Body"));
  seat.pos = Vec(0, 0.56f, 0.05f);
  seat.dir = FORWARD;
  seat.perp = UP;
}

namespace {

// --- swings ---
// angle(t) = offset + amplitude * sin(tau * (cycles * t / length + phase)) about axis; a shift moves
// the bone by offsetPos + amplitudePos * the same sine.
struct Swing {
  const char *bone;
  Vec axis;
  Flt offset, amplitude, cycles, phase;
  Bool shift = false;
  Vec offsetPos = Vec(0, 0, 0), amplitudePos = Vec(0, 0, 0);
};

Swing Turn(const char *bone, const Vec &axis, Flt offset, Flt amplitude, Flt cycles = 1, Flt phase = 0) {
  return Swing{bone, axis, offset, amplitude, cycles, phase};
}
Swing Shift(const char *bone, const Vec &offset, const Vec &amplitude, Flt cycles = 1, Flt phase = 0) {
  Swing s{bone, Vec(0, 0, 0), 0, 0, cycles, phase};
  s.shift = true;
  s.offsetPos = offset;
  s.amplitudePos = amplitude;
  return s;
}

const Vec AX(1, 0, 0), AY(0, 1, 0), AZ(0, 0, 1);

struct AnimDesc {
  const char *file;
  Flt length;
  Bool loop;
  std::vector<Swing> swings;
  std::vector<std::pair<const char *, Flt>> events;
};

// The walking cycles share a length of 1: they are blended at one cycle time. About x, the left
// foot lands in front at 0.75 and the right one at 0.25, where their "step" events are; a knee
// bends most while its leg swings through, the arms swing against the legs.
std::vector<Swing> Legs(const Vec &axis, Flt thigh, Flt calf, Flt arms) {
  return {Turn("LegLU", axis, 0, thigh), Turn("LegRU", axis, 0, thigh, 1, 0.5f),
          Turn("LegLD", AX, calf, calf, 1, 0.75f), Turn("LegRD", AX, calf, calf, 1, 0.25f),
          Turn("ArmLU", AX, 0, arms, 1, 0.5f), Turn("ArmRU", AX, 0, arms)};
}

// Knees forward and down, the feet kept flat, the trunk leaning over them, the pelvis lowered by
// what the bent legs lose in height.
std::vector<Swing> CrouchPose() {
  return {Turn("LegLU", AX, -1.0f, 0), Turn("LegRU", AX, -1.0f, 0), Turn("LegLD", AX, 1.6f, 0),
          Turn("LegRD", AX, 1.6f, 0),  Turn("FootL", AX, -0.6f, 0), Turn("FootR", AX, -0.6f, 0),
          Turn("BodyU", AX, 0.4f, 0),  Turn("ArmLU", AX, -0.3f, 0), Turn("ArmRU", AX, -0.3f, 0),
          Shift("Body", Vec(0, -0.29f, -0.14f), Vec(0, 0, 0))};
}

std::vector<Swing> Join(std::vector<Swing> a, const std::vector<Swing> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// --- the animations ---
std::vector<AnimDesc> Animations() {
  const std::vector<std::pair<const char *, Flt>> steps = {{"step", 0.25f}, {"step", 0.75f}};
  // A punch: the upper arm raised forward and back in half a sine, the forearm straightening from
  // the guard; the body turns into it.
  auto fist = [](const char *upper, const char *lower, Flt twist) {
    return std::vector<Swing>{Turn(upper, AX, 0, -1.4f, 0.5f), Turn(lower, AX, -1.2f, 1.2f, 0.5f),
                              Turn("BodyU", AY, 0, twist, 0.5f)};
  };
  const std::vector<std::pair<const char *, Flt>> punch = {{"sound", 0.1f}, {"hit-from", 0.3f}, {"hit-to", 0.5f}};
  // A dodge: half a sine of leaning and stepping aside, side -1 to the left.
  auto dodge = [](Flt side) {
    return std::vector<Swing>{Turn("Body", AZ, 0, -0.5f * side, 0.5f), Shift("Body", Vec(0, 0, 0), Vec(0.3f * side, -0.1f, 0), 0.5f),
                              Turn("LegLU", AZ, 0, 0.4f * side, 0.5f), Turn("LegRU", AZ, 0, 0.4f * side, 0.5f)};
  };
  auto turn = [](Flt side) {
    return std::vector<Swing>{Turn("Body", AY, 0, 0.15f * side), Turn("LegLU", AX, 0, -0.25f), Turn("LegRU", AX, 0, -0.25f, 1, 0.5f),
                              Turn("LegLD", AX, 0.2f, 0.2f, 1, 0.5f), Turn("LegRD", AX, 0.2f, 0.2f)};
  };
  const std::vector<Swing> idle = {Turn("BodyU", AX, 0, 0.03f), Turn("ArmLU", AZ, 0, 0.04f), Turn("ArmRU", AZ, 0, 0.04f, 1, 0.5f),
                                   Turn("Head", AY, 0, 0.1f, 1, 0.25f)};
  const std::vector<Swing> breathe = {Turn("Neck", AX, 0, 0.03f)};
  std::vector<AnimDesc> all = {
      {"anim/fist-l.anim", 0.8f, false, fist("ArmLU", "ArmLD", 0.25f), punch},
      {"anim/fist-r.anim", 0.8f, false, fist("ArmRU", "ArmRD", -0.25f), punch},
      {"anim/stand2.anim", 4, true, idle, {}},
      // Standing still but for the breath and a slow look around (the new-game window's heroes).
      {"anim/stand.anim", 6, true, Join(breathe, {Turn("Head", AY, 0, 0.15f, 1, 0.25f), Turn("BodyU", AY, 0, 0.04f)}), {}},
      {"anim/crouch.anim", 4, true, Join(CrouchPose(), breathe), {}},
      {"anim/turn-l.anim", 1, true, turn(-1), {}},
      {"anim/turn-r.anim", 1, true, turn(1), {}},
      {"anim/walk.anim", 1, true, Join(Legs(AX, 0.45f, 0.25f, 0.3f), {Turn("Body", AY, 0, 0.08f)}), steps},
      {"anim/run.anim", 1, true,
       Join(Legs(AX, 0.8f, 0.5f, 0.55f), {Turn("ArmLD", AX, -1.2f, 0), Turn("ArmRD", AX, -1.2f, 0), Turn("BodyU", AX, 0.15f, 0)}),
       steps},
      {"anim/crouch-f.anim", 1, true, Join(CrouchPose(), Legs(AX, 0.3f, 0.15f, 0.1f)), steps},
      {"anim/crouch-l.anim", 1, true, Join(CrouchPose(), Legs(AZ, 0.2f, 0.1f, 0)), steps},
      {"anim/crouch-r.anim", 1, true, Join(CrouchPose(), Legs(AZ, -0.2f, 0.1f, 0)), steps},
      {"anim/strafe-wl.anim", 1, true, Legs(AZ, 0.3f, 0.15f, 0.1f), steps},
      {"anim/strafe-wr.anim", 1, true, Legs(AZ, -0.3f, 0.15f, 0.1f), steps},
      {"anim/strafe-l.anim", 1, true, Legs(AZ, 0.5f, 0.35f, 0.25f), steps},
      {"anim/strafe-r.anim", 1, true, Legs(AZ, -0.5f, 0.35f, 0.25f), steps},
      {"anim/dodge-l.anim", 1, false, dodge(-1), {}},
      {"anim/dodge-r.anim", 1, false, dodge(1), {}},
      // The ready stance of an arm holding a weapon or a torch: the forearm held forward. (Keys turn in
  // the parent's frame: a negative turn about x brings an upper arm forward, a positive one a forearm.)
      {"anim/hold ready-L.anim", 1, true, {Turn("ArmLU", AX, -0.35f, 0), Turn("ArmLD", AX, 1.0f, 0)}, {}},
      {"anim/hold ready-r.anim", 1, true, {Turn("ArmRU", AX, -0.35f, 0), Turn("ArmRD", AX, 1.0f, 0)}, {}},
      // Sitting in a saddle: thighs forward and apart, knees bent.
      {"anim/ride.anim", 1, true,
       {Turn("LegLU", AX, -1.4f, 0), Turn("LegRU", AX, -1.4f, 0), Turn("LegLU", AZ, -0.35f, 0), Turn("LegRU", AZ, 0.35f, 0),
        Turn("LegLD", AX, 1.3f, 0), Turn("LegRD", AX, 1.3f, 0)},
       {}},
      // Arms spread, legs paddling slowly.
      {"anim/float.anim", 4, true,
       {Turn("ArmLU", AZ, -1.2f, 0.15f), Turn("ArmRU", AZ, 1.2f, 0.15f, 1, 0.5f), Turn("LegLU", AX, 0, 0.2f, 2),
        Turn("LegRU", AX, 0, 0.2f, 2, 0.5f)},
       {}},
  };
  // Swings: the arm raised, the trunk turning through the blow from one side to the other
  // (half a sine from -1 to 1), a diagonal one also bringing the arm down. The arm is raised only
  // a little and the forearm nearly straight: a bare fist's reach is 0.5 along the hand, and from
  // an arm raised higher it passed over the head of a goblin as the worlds place it (its set's
  // scale 0.8: a capsule 0.8 high).
  const std::vector<std::pair<const char *, Flt>> blow = {{"sound", 0.1f}, {"hit-from", 0.25f}, {"hit-to", 0.45f}};
  struct SwingDesc {
    const char *file;
    Bool left;
    Flt side; // 1 toward the left, -1 toward the right
    Bool down;
  };
  const SwingDesc swings[8] = {{"anim/swing/l-l.anim", true, 1, false},   {"anim/swing/l-r.anim", true, -1, false},
                               {"anim/swing/l-ld.anim", true, 1, true},   {"anim/swing/l-rd.anim", true, -1, true},
                               {"anim/swing/r-l.anim", false, 1, false},  {"anim/swing/r-r.anim", false, -1, false},
                               {"anim/swing/r-ld.anim", false, 1, true},  {"anim/swing/r-rd.anim", false, -1, true}};
  for (const SwingDesc &d : swings) {
    const char *upper = d.left ? "ArmLU" : "ArmRU", *lower = d.left ? "ArmLD" : "ArmRD";
    std::vector<Swing> moves = {Turn("BodyU", AY, 0, -0.7f * d.side, 0.5f, -0.25f), Turn(lower, AX, 0.1f, 0),
                                Turn(upper, AX, d.down ? -0.4f : -0.35f, d.down ? 0.45f : 0, 0.5f, -0.25f)};
    all.push_back({d.file, 0.6f, false, moves, blow});
  }
  return all;
}

// The horse's two: standing with a slow breath and a nod, and a gallop of a second whose hooves
// land in pairs at 0.25 and 0.75, where its "step" events are.
std::vector<AnimDesc> HorseAnimations() {
  return {
      {"anim/horse/stand.anim", 4, true, {Turn("Neck", AX, 0, 0.05f), Turn("Head", AX, 0, 0.08f, 1, 0.25f), Turn("Tail", AZ, 0, 0.2f, 2)}, {}},
      {"anim/horse/run.anim", 1, true,
       {Turn("LegFLU", AX, 0, 0.6f), Turn("LegFRU", AX, 0, 0.6f, 1, 0.1f), Turn("LegBLU", AX, 0, 0.55f, 1, 0.5f),
        Turn("LegBRU", AX, 0, 0.55f, 1, 0.6f), Turn("LegFLD", AX, -0.4f, 0.4f, 1, 0.25f), Turn("LegFRD", AX, -0.4f, 0.4f, 1, 0.35f),
        Turn("LegBLD", AX, 0.4f, 0.4f, 1, 0.75f), Turn("LegBRD", AX, 0.4f, 0.4f, 1, 0.85f), Turn("Neck", AX, 0.15f, 0.12f, 2),
        Turn("Tail", AX, -0.5f, 0.15f, 2), Shift("Body", Vec(0, 0, 0), Vec(0, 0.06f, 0), 2)},
       {{"step", 0.25f}, {"step", 0.75f}}},
  };
}

// A model-space rotation vector as a key's axis: in the parent bone's rest frame (the pose code
// turns it by the parent's rest orientation), in model space for a root bone.
Vec KeyAxis(const Skeleton &skel, Int bone, const Vec &modelAxis) {
  const Byte parent = skel.bones[bone].parent;
  if (parent >= skel.bones.count) return modelAxis;
  const Matrix3x3 p = Matrix3x3::fromOrientation(skel.bones[parent]);
  return Vec(Dot(modelAxis, p.x), Dot(modelAxis, p.y), Dot(modelAxis, p.z));
}

Bool MakeAnimation(const AnimDesc &d, const Skeleton &skel, Animation &anim) {
  anim.del();
  anim.length = d.length;
  anim.flags = d.loop ? ANIM_LOOP : 0;
  // Sixteen keys a cycle; a loop leaves out the key at its length, which is its first.
  Flt cycles = 0;
  for (const Swing &s : d.swings) cycles = std::fmax(cycles, s.cycles);
  const Int keys = std::max(2, Int(std::ceil(cycles * 16)) + (d.loop ? 0 : 1));
  const Flt spacing = d.length / Flt(d.loop ? keys : keys - 1);
  for (const Swing &s : d.swings) {
    const Int bone = skel.boneIndex(s.bone);
    if (bone < 0) return false;
    AnimationKeys &k = anim.getTrack(s.bone).keys;
    const Bool first = s.shift ? k.poss.count == 0 : k.rots.count == 0;
    if (s.shift && first) k.poss.setNum(keys);
    if (!s.shift && first) k.rots.setNum(keys);
    for (Int i = 0; i < keys; i++) {
      const Flt t = i * spacing, wave = std::sin(TAU * (s.cycles * t / d.length + s.phase));
      if (s.shift) {
        PositionKey &key = k.poss[i];
        if (first) key = PositionKey{t, Vec(0, 0, 0), Vec(0, 0, 0)};
        key.pos += s.offsetPos + s.amplitudePos * wave;
      } else {
        RotationKey &key = k.rots[i];
        if (first) key = RotationKey{t, Vec(0, 0, 0), 0, Vec(0, 0, 0), 0};
        key.axis += KeyAxis(skel, bone, s.axis) * (s.offset + s.amplitude * wave);
      }
    }
  }
  anim.setEventCount(Int(d.events.size()));
  for (Int i = 0; i < anim.events.count; i++) {
    SetName(anim.events[i].name, d.events[size_t(i)].first);
    anim.events[i].time = d.events[size_t(i)].second;
  }
  anim.applyLoopFlag();
  return true;
}

} // namespace

// --- writing ---
bool BuildCharacterAnimations(const std::string &out_dir) {
  Skeleton skel;
  MakeFigureSkeleton(skel);
  const Str root = Text(out_dir);
  if (!FolderCreate(root + u"/obj/chr/figure") || !FolderCreate(root + u"/anim/swing")) return false;
  if (!skel.save(root + u"/obj/chr/figure/0.skel")) return false;
  for (const AnimDesc &d : Animations()) {
    Animation anim;
    if (!MakeAnimation(d, skel, anim) || !anim.save(root + u"/" + Text(d.file))) return false;
  }
  Skeleton horse;
  MakeHorseSkeleton(horse);
  if (!FolderCreate(root + u"/anim/horse")) return false; // its skeleton file is the heroes' step's
  for (const AnimDesc &d : HorseAnimations()) {
    Animation anim;
    if (!MakeAnimation(d, horse, anim) || !anim.save(root + u"/" + Text(d.file))) return false;
  }
  return true;
}

} // namespace KV
