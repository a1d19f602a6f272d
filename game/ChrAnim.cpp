// The character's pose: motion weights eased from the input, the standard animations blended by
// products of them, the footstep, the spine and head bends, the lean and flying root, the planted
// crouching foot, the falling legs, the feet on the capsule's bottom and the ragdoll hit reaction.
#include "game/Chr.h"

#include "math/ScalarVec.h"
#include "mesh/Skeleton.h"
#include "misc/App.h"
#include "misc/Clock.h"

#include <cmath>

namespace KV {
namespace Game {

// --- the standard set ---

void ChrAnims::load(const SkelInstance &skel) {
  // The two arrays run in parallel: entry i of files names the animation for slot i. A new
  // animation needs its entry at the same place in both, and the loop's bound of 18 raised with
  // them.
  SkelAnim **const slots[] = {&fistLeft,      &fistRight,      &stand,          &crouch,         &turnLeft,
                              &turnRight,     &walk,           &run,            &crouchForward,  &crouchLeft,
                              &crouchRight,   &walkStrafeLeft, &walkStrafeRight, &strafeLeft,    &strafeRight,
                              &dodgeLeft,     &dodgeRight,     &floating};
  static const char16_t *const files[] = {
      u"anim/fist-l.anim",    u"anim/fist-r.anim",    u"anim/stand2.anim",   u"anim/crouch.anim",
      u"anim/turn-l.anim",    u"anim/turn-r.anim",    u"anim/walk.anim",     u"anim/run.anim",
      u"anim/crouch-f.anim",  u"anim/crouch-l.anim",  u"anim/crouch-r.anim", u"anim/strafe-wl.anim",
      u"anim/strafe-wr.anim", u"anim/strafe-l.anim",  u"anim/strafe-r.anim", u"anim/dodge-l.anim",
      u"anim/dodge-r.anim",   u"anim/float.anim"};
  for (Int i = 0; i < 18; i++) {
    // The animation store would end the program in its own words on a missing file; a character
    // names the skeleton that lacks it.
    if (skel.skeleton && !AnimationStore.get(files[i], nullptr, false)) {
      CChar *where = SkeletonStore.fileName(skel.skeleton);
      ExitWithError((Str(u"SkelAnim \"") + files[i] + u"\" not found in skeleton \"" + (where ? where : u"") + u"\".").text());
    }
    *slots[i] = &skel.requireSkelAnim(Str(files[i]));
  }

  // Each bone is tried by its first name and then by the fallback. A skeleton with neither leaves
  // the index negative, which is why the pose code tests an index for >= 0 before it uses the
  // bone.
  struct BoneName {
    Int *index;
    CChar8 *name, *fallback;
  };
  const BoneName bones[] = {{&head, "Bip01_Head", "Head"},
                            {&neck, "Bip01_Neck", "Neck"},
                            {&pelvis, "Bip01_Pelvis", "Body"},
                            {&spine, "Bip01_Spine1", "BodyU"},
                            {&armRU, "Bip01_R_UpperArm", "ArmRU"},
                            {&armLU, "Bip01_L_UpperArm", "ArmLU"},
                            {&thighL, "Bip01_L_Thigh", "LegLU"},
                            {&thighR, "Bip01_R_Thigh", "LegRU"},
                            {&calfL, "Bip01_L_Calf", "LegLD"},
                            {&calfR, "Bip01_R_Calf", "LegRD"},
                            {&handL, "Bip01_L_Hand", "HandL"},
                            {&handR, "Bip01_R_Hand", "HandR"},
                            {&toeL, "Bip01_L_Toe0", "FootL0"},
                            {&toeR, "Bip01_R_Toe0", "FootR0"}};
  for (const BoneName &b : bones) {
    *b.index = skel.boneIndex(b.name);
    if (*b.index < 0) *b.index = skel.boneIndex(b.fallback);
  }
}

// --- weights ---

void Chr::updateMotion() {
  ChrAnimState &s = animState;
  const Flt dt = Clock.gameDelta;
  const Bool fly = ctrl.fly, crouched = ctrl.crouched;
  // Taken before s.move is eased below, so it tells whether the last frame ended without motion.
  // In the first frame of a walk s.time therefore still becomes 0, and the cycle starts from its
  // beginning.
  const Bool still = s.move == 0;

  // Far away the toes and fingers stop moving; beyond the fade the head's subtree too.
  const Bool near = nearCamera();
  if (anims.toeL >= 0) skel.setBoneMode(anims.toeL, !near);
  if (anims.toeR >= 0) skel.setBoneMode(anims.toeR, !near);
  if (anims.handL >= 0) skel.setChildrenMode(anims.handL, !near);
  if (anims.handR >= 0) skel.setChildrenMode(anims.handR, !near);
  if (anims.head >= 0) skel.setChildrenMode(anims.head, nearFade() <= 0);

  FadeStep(s.turnLeft, input.turn.x == 1 && !fly, dt * 15, dt * 4);
  FadeStep(s.turnRight, input.turn.x == -1 && !fly, dt * 15, dt * 4);
  // The turn animations advance by the angle turned, not by the clock: 0.5 s at a speed of 2 adds
  // 1. A weight faded to 0 rewinds its time for the next turn.
  s.turnLeftTime = s.turnLeft == 0 ? 0 : s.turnLeftTime + dt * Abs(turnVel.x);
  s.turnRightTime = s.turnRight == 0 ? 0 : s.turnRightTime + dt * Abs(turnVel.x);

  Bool r = false;
  // Run, back, right and strafe change only while there is matching input. When the keys are let
  // go they keep their values, so the same cycle fades out with s.move instead of swinging to
  // another direction.
  if (input.move.x || input.move.z || (input.move.y && fly)) {
    r = !(input.walk || input.crouch || crouched);
    FadeStep(s.run, r, still, dt * 6);
  }
  if (input.move.z) FadeStep(s.back, input.move.z == -1, still, dt * 4);
  // 1 for forward-right and back-left, -1 for the other two diagonals. It runs every frame, so it
  // returns to 0 on a straight course or in flight.
  AxisApproach(s.diagonal, (fly ? 0 : 1) * input.move.z * input.move.x, dt * 6);
  if (input.move.x) FadeStep(s.right, input.move.x == 1, still, dt * 6);
  if (input.move.x || input.move.z) FadeStep(s.strafe, input.move.z == 0 && input.move.x != 0, still, dt * 6);
  FadeStep(s.crouch, input.crouch || crouched, dt * 2, dt * 1.5f);
  FadeStep(s.move, (input.move.x || input.move.z) && !fly, dt * 6);
  // At full movement and a turn speed of 1 or more the lean aims at 0.12 when running and 0.035
  // when walking.
  ApproachExp(s.lean, (fly ? 0 : 1) * (s.run * 0.085f + 0.035f) * Clamp(turnVel.x, -1.0f, 1.0f) * s.move, 1e-6f, dt);
  ApproachExp(s.fly, fly ? 1.0f : 0.0f, 0.001f, dt);

  if (s.fly > 2e-4f) {
    Flt roll, pitchT, bank, forward, yawT;
    if (input.move.z == 1 && r) {
      roll = 0;
      // Fast forward flight lies almost flat, 0.2 short of PI / 2. Climbing at moveSmooth.y = 1
      // takes PI / 4 off; diving adds at most PI / 8, as y is held at -0.5.
      pitchT = 1.3707963f - Max(moveSmooth.y, -0.5f) * (PI / 4);
      bank = moveSmooth.x * (PI / 4);
      forward = 1;
      yawT = input.turn.x * (PI / 6);
    } else {
      roll = moveSmooth.x * -0.3f;
      pitchT = moveSmooth.z * 0.3f;
      bank = 0;
      forward = 0;
      yawT = 0;
    }
    ApproachExp(s.flyRoll, roll, 0.02f, dt);
    ApproachExp(s.flyPitch, pitchT, 0.02f, dt);
    ApproachExp(s.flyBank, bank, 0.02f, dt);
    ApproachExp(s.flyForward, forward, 0.02f, dt);
    ApproachExp(s.flyYaw, yawT, 0.05f, dt);
  } else {
    // With the flight faded out the angles are cleared, so the next flight starts level.
    s.flyRoll = s.flyPitch = s.flyBank = s.flyYaw = s.flyForward = 0;
  }
  s.time = still ? 0 : s.time + s.timeSpeed * dt;
}

// --- blending ---

void Chr::animateBody() {
  const ChrAnimState &st = animState;
  const Flt dt = Clock.gameDelta;
  const Flt c = st.crouch, f = st.move, b = st.run, s = st.strafe, rt = st.right, bk = st.back;
  // The idle and moving weights are products of shares, so stand, the idle crouch and the nine
  // cycles add up to 1. With f = 1, b = 0.25 and c = s = 0, walk gets 0.75, run 0.25 and the rest
  // 0.
  const Flt stand = (1 - c) * (1 - f);
  // Scaled by stand, the turn steps vanish for a character that walks or is fully crouched.
  const Flt turnL = LerpSmoothPow(0, 1, st.turnLeft * stand, 2.5f);
  const Flt turnR = LerpSmoothPow(0, 1, st.turnRight * stand, 2.5f);
  const Flt walk = (1 - b) * (1 - c) * f * (1 - s);
  const Flt run = b * (1 - c) * f * (1 - s);
  const Flt crouchF = (1 - s) * c * f;
  const Flt crouchL = c * f * (1 - rt) * s, crouchR = c * f * rt * s;
  const Flt walkSL = (1 - rt) * s * (1 - b) * (1 - c) * f, walkSR = rt * s * (1 - b) * (1 - c) * f;
  const Flt strafeL = (1 - rt) * s * b * (1 - c) * f, strafeR = rt * s * b * (1 - c) * f;

  // Only the heaviest cycle is asked for its step event, so blended cycles don't each report the
  // same footfall. weights and cycles share their order.
  if (ctrl.onGround && st.move > 0.25f) {
    const Flt weights[9] = {crouchF, walk, run, crouchL, crouchR, walkSL, walkSR, strafeL, strafeR};
    SkelAnim *const cycles[9] = {anims.crouchForward, anims.walk,          anims.run,
                                 anims.crouchLeft,    anims.crouchRight,   anims.walkStrafeLeft,
                                 anims.walkStrafeRight, anims.strafeLeft,  anims.strafeRight};
    Int best = 0;
    for (Int i = 1; i < 9; i++)
      if (weights[i] > weights[best]) best = i;
    // updateMotion has already advanced st.time, so the stretch played in this frame begins at
    // st.time - step.
    const Flt step = st.timeSpeed * dt;
    if (weights[best] > 0.25f && cycles[best] && cycles[best]->animation &&
        cycles[best]->animation->eventInRange("step", st.time - step, step))
      onStep();
  }

  // phase sets characters apart in their idle motion. animate measures its anchor with the same
  // expression; the two must stay equal, or the anchor would belong to another pose.
  const Flt idle = st.phase * 10 + Clock.gameTime;
  skel.resetPose();
  skel.applyAnim(anims.fistRight, idle, 1, false);
  skel.applyAnim(anims.fistLeft, idle, 1, false);
  skel.applyAnim(anims.stand, idle, stand, false);
  skel.applyAnim(anims.crouch, idle, c * (1 - f), false);
  skel.applyAnim(anims.turnLeft, st.turnLeftTime, turnL, true);
  skel.applyAnim(anims.turnRight, st.turnRightTime, turnR, true);
  // Backward movement plays the forward cycles backward.
  skel.applyAnim(anims.walk, st.time, (1 - bk) * walk, false);
  skel.applyAnim(anims.walk, -st.time, bk * walk, false);
  skel.applyAnim(anims.run, st.time, (1 - bk) * run, false);
  skel.applyAnim(anims.run, -st.time, bk * run, false);
  skel.applyAnim(anims.crouchForward, st.time, (1 - bk) * crouchF, false);
  skel.applyAnim(anims.crouchForward, -st.time, bk * crouchF, false);
  skel.applyAnim(anims.crouchLeft, st.time, crouchL, false);
  skel.applyAnim(anims.crouchRight, st.time, crouchR, false);
  skel.applyAnim(anims.walkStrafeLeft, st.time, walkSL, false);
  skel.applyAnim(anims.walkStrafeRight, st.time, walkSR, false);
  skel.applyAnim(anims.strafeLeft, st.time, strafeL, false);
  skel.applyAnim(anims.strafeRight, st.time, strafeR, false);
  skel.applyAnim(anims.floating, idle, st.fly, true);
  // The weight is 0 at both ends of the dodge, about 0.56 at dodgeTime 0.1 and 0.9, and 1 at 0.5.
  // Max keeps a sine rounded just below 0 from turning the root into NaN.
  if (dodgeDir)
    skel.applyAnim(dodgeDir < 0 ? anims.dodgeLeft : anims.dodgeRight, 1 - dodgeTime,
                   std::sqrt(Max(0.0f, std::sin(dodgeTime * PI))), true);
}

// --- the pose ---

static Vec ToePosition(const SkelInstance &skel, Int bone) { return skel.skeleton->bones[bone].pos * skel.bones[bone].matrix; }

// A bone state that no orientation key reached holds a zero orientation, which no turn can
// change: it starts from the rest orientation in its parent's frame (what computeBone reads as
// no change), so the bends also apply over rotation-key animations.
static BoneState &Posed(SkelInstance &skel, Int i) {
  BoneState &b = skel.bones[i];
  if (b.orient.dir.length2() == 0 && b.orient.perp.length2() == 0) {
    const SkeletonBone &bone = skel.skeleton->bones[i];
    b.orient = bone;
    // A parent index outside the bone array means there is no parent frame to take out, and the
    // rest orientation stays as it is.
    if (bone.parent < skel.skeleton->bones.count)
      b.orient.div3x3(Matrix3x3::fromOrientation(skel.skeleton->bones[bone.parent]));
  }
  return b;
}

// Turns accumulate on the orientation, so the order of calls for one bone matters.
static void Turn(BoneState &b, const Vec &axis, Flt angle) {
  Matrix3x3 m;
  b.orient.mul(m.setRotate(axis, angle));
}

// The cross product of parallel or zero axes has no direction; the fallback avoids a division by
// zero.
static Vec UnitOr(const Vec &v, const Vec &fallback) {
  const Flt l = v.length();
  return l > 0 ? v / l : fallback;
}

Flt ChrRagdollBlend(Flt t) {
  // The share climbs to 0.4455 at x = 0.1 (0.034 s), where both branches give 0.99, then falls to
  // 0 at x = 1. Past that it would be negative, so the caller must stop first.
  const Flt x = t * 2.941176f; // over 0.34 s
  const Flt w = x < 0.1f ? (1 - x * x) * x * 10 : 1 - x * x;
  return w * 0.45f;
}

Flt Chr::feetAlignFactor() {
  const ChrAnimState &s = animState;
  if (s.fly >= 0.9998f) return 0;
  // e is full from a crouch of 0.1 on. strafe keeps its last value after a stop, so g multiplies
  // it by move. Upright standing or running forward gives 0; a full strafe or full crouch on the
  // ground gives 1.
  const Flt e = Sat(s.crouch * 10), g = s.strafe * s.move;
  return (g + (1 - (1 - s.crouch) * s.move) * e * (1 - g)) * (1 - s.fly);
}

void AlignFeet(Chr &chr, Flt weight) {
  const ChrAnims &a = chr.anims;
  if (weight <= 2e-4f || a.toeL < 0 || a.toeR < 0) return;
  // Needs the bone matrices of this frame. With the bottom at 0.10, the lower toe at 0.05 and
  // weight 0.5 the skeleton rises by 0.04; a toe too high gives a negative shift. The 0.03 keeps
  // the toe bone that far above the bottom.
  const Flt bottom = chr.ctrl.actor.getPosition().y + chr.ctrl.offset.y - chr.ctrl.height * 0.5f;
  const Flt lower = Min(ToePosition(chr.skel, a.toeL).y, ToePosition(chr.skel, a.toeR).y);
  chr.skel.shift(Vec(0, (bottom - lower + 0.03f) * weight, 0));
}

// The order is fixed: the weights come first because all later steps read them, the bends follow
// animateBody because it resets the pose, and the feet and the ragdoll come after updateSkeleton
// because they work on finished matrices.
void Chr::animate() {
  ChrAnimState &st = animState;
  const Flt dt = Clock.gameDelta;
  updateMotion();

  // A crouch moves the feet; the shift keeps the left toe where standing put it.
  Bool anchored = false;
  Vec anchor(0, 0, 0);
  if (st.fly < 0.9998f && anims.toeL >= 0 && st.crouch > 2e-4f) {
    // An identity root gives toe positions in the character's own frame. This is a trial pose,
    // which animateBody resets.
    Matrix id;
    id.identity();
    const Flt t = st.phase * 10 + Clock.gameTime;
    skel.resetPose();
    skel.applyAnim(anims.stand, t, 1);
    skel.computeBoneMatrix(id, anims.toeL);
    const Vec p1 = ToePosition(skel, anims.toeL);
    // Applied on top of the standing pose, without a reset, so p2 is where this much crouch takes
    // the toe.
    skel.applyAnim(anims.crouch, t, st.crouch, true);
    skel.computeBoneMatrix(id, anims.toeL);
    const Vec p2 = ToePosition(skel, anims.toeL);
    // With the toe going from z 0.10 to 0.25 the root moves by -0.15. The height is left to
    // AlignFeet.
    anchor = Vec(p1.x - p2.x, 0, p1.z - p2.z);
    anchored = true;
  }

  animateBody();

  const Flt s = anims.pelvis >= 0 ? Flt(Sign(skel.skeleton->bones[anims.pelvis].perp.z)) : 1.0f;
  // In full forward flight the root takes over the pitch, so nothing is left here for the spine.
  const Flt h0 = (1 - st.fly * st.flyForward) * s * pitch;
  // Pelvis, spine, neck and head each take one share. On foot that is h0 / 4 and uses h0 up;
  // hovering it is h0 / 5, and the root's X rotation below takes the remaining fifth.
  const Flt spineBend = h0 / (st.fly + 4);
  // Neck and head both turn by this, so together they carry the whole flyPitch.
  const Flt headBend = s * st.fly * st.flyPitch * 0.5f + spineBend;
  // Four bones turn by PI / 16 against the root's PI / 4, so the legs point along the diagonal
  // while the head keeps facing ahead.
  const Flt twist = st.diagonal * -(PI / 16);

  const Vec up(0, 1, 0), forward(0, 0, 1);
  {
    Vec n = Cross(skel.root.orient.perp, skel.root.orient.dir);
    n.z = -n.z;
    n = UnitOr(n, Vec(1, 0, 0));
    if (anims.pelvis >= 0) {
      BoneState &p = Posed(skel, anims.pelvis);
      Turn(p, n, -s * spineBend);
      Turn(p, up, twist);
    }
  }
  if (anims.head >= 0) {
    BoneState &head = Posed(skel, anims.head);
    // Taken before any of these bones turns, so spine, neck and head bend about one axis. Without
    // a head bone there is no axis, and all three stay unbent.
    const Vec k = UnitOr(Cross(head.orient.perp, head.orient.dir), Vec(1, 0, 0));
    if (anims.spine >= 0) {
      Turn(Posed(skel, anims.spine), k, spineBend);
      Turn(skel.bones[anims.spine], forward, twist);
    }
    if (anims.neck >= 0) {
      Turn(Posed(skel, anims.neck), k, headBend);
      Turn(skel.bones[anims.neck], forward, twist);
    }
    Turn(head, k, headBend);
    Turn(head, forward, twist);
    head.pos.z -= st.flyBank * st.fly;
  }

  Matrix M;
  // Roll and tilt come before the yaw, so they act about the character's own axes whichever way it
  // faces.
  M.orn().setRotateY(st.flyYaw * st.fly + st.diagonal * (PI / 4));
  M.orn().rotateZ((st.flyRoll - st.flyBank) * st.fly + (1 - st.strafe) * st.lean);
  M.orn().rotateX((st.flyPitch - st.flyForward * pitch) * st.fly + (2 * st.right - 1) * st.strafe * st.lean -
                  (h0 - 4 * spineBend) * s);
  M.orn().rotateY(-yaw);
  // Keeps the local point ctrl.offset at the actor's position plus offset under any rotation, so
  // leaning pivots about that point.
  M.pos = ctrl.actor.getPosition() + ctrl.offset - ctrl.offset * M.orn();
  if (anchored) M.pos += anchor * M.orn();

  // Falling: the legs trail behind the fall.
  if (st.fly > 2e-4f) {
    Vec v = ctrl.actor.getVelocity();
    // A fixed downward part leaves only the horizontal speed to set the angle, and v is never
    // zero. Horizontal speed 6 gives PI / 4 and, in full hover, L of about 0.21.
    v.y = -6;
    const Vec down(0, -1, 0);
    Flt L = (1 - st.flyForward) * std::log2(1 + 0.2f * AngleBetween(v, down)) * st.fly;
    // A straight fall has angle 0 and L = 0 and stops here, before the cross product of two
    // parallel vectors.
    if (L > 2e-4f) {
      L = Min(L, 0.4f);
      Vec d = CrossNormalized(v, down);
      d.div3x3(M.orn(), false);
      if (anims.thighL >= 0) skel.bones[anims.thighL].pos += d * L;
      if (anims.thighR >= 0) skel.bones[anims.thighR].pos += d * L;
      if (d.x * L > 2e-4f) {
        if (anims.calfL >= 0) skel.bones[anims.calfL].pos.x += d.x * L;
        if (anims.calfR >= 0) skel.bones[anims.calfR].pos.x += d.x * L;
      }
    }
  }

  updateSkeleton(M);
  AlignFeet(*this, feetAlignFactor());

  if (ragdollMode == 1) {
    // Advanced before the test, so the blend function never sees a time of 0.34 or more.
    ragdollTime += dt;
    if (ragdollTime >= 0.34f) {
      ragdollMode = 0;
      ragdoll.setSimulated(false);
    } else {
      ragdoll.blendToSkel(skel, ChrRagdollBlend(ragdollTime));
    }
  }
}

} // namespace Game
} // namespace KV
