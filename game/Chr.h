// The engine's walking character: a skinned mesh on an animated skeleton, moved by a capsule
// controller, with a ragdoll for falls and hit reactions, a grab joint for carried items, and a
// path on the world's path mesh for walking to a target. A driver writes `input` each frame or
// gives an action; every update runs the action, animates (ChrAnim.cpp) and steps the controller.
//
// Relocatable like every world class: `relocated` re-points the actor and ragdoll owners and the
// holder of a carried item. Threads: the world's driving thread.
#pragma once
#include "game/ObjClasses.h"
#include "mesh/AnimatedSkeleton.h"
#include "physics/Controller.h"
#include "physics/Joint.h"
#include "physics/Ragdoll.h"

namespace KV {
namespace Game {

// What the driver wants this frame.
struct ChrInput {
  Bool crouch = false, walk = false;
  Flt jump = 0;            // upward speed of a jump, 0 none
  Int dodge = 0;           // -1 or 1 starts a dodge
  VecI move = VecI(0, 0, 0); // x -1 left / 1 right, y -1 down / 1 up (flying), z -1 back / 1 forward
  VecI2 turn = VecI2(0, 0);  // x 1 turns left / -1 right, y pitch direction
};

// Motion weights of the animation; saved whole (84 bytes, field order as written).
struct ChrAnimState {
  Flt turnLeft = 0, turnLeftTime = 0, turnRight = 0, turnRightTime = 0;
  Flt crouch = 0, move = 0, run = 0, back = 0, right = 0, strafe = 0, diagonal = 0, lean = 0;
  Flt time = 0, timeSpeed = 0, phase = 0;
  Flt fly = 0, flyRoll = 0, flyPitch = 0, flyBank = 0, flyYaw = 0, flyForward = 0;
};
static_assert(sizeof(ChrAnimState) == 84, "the saved animation state is 21 floats");

// The standard animations every character skeleton carries, and the bones the pose corrects.
struct ChrAnims {
  SkelAnim *fistLeft = nullptr, *fistRight = nullptr, *stand = nullptr, *crouch = nullptr;
  SkelAnim *turnLeft = nullptr, *turnRight = nullptr, *walk = nullptr, *run = nullptr;
  SkelAnim *crouchForward = nullptr, *crouchLeft = nullptr, *crouchRight = nullptr;
  SkelAnim *walkStrafeLeft = nullptr, *walkStrafeRight = nullptr, *strafeLeft = nullptr, *strafeRight = nullptr;
  SkelAnim *dodgeLeft = nullptr, *dodgeRight = nullptr, *floating = nullptr;
  Int head = -1, neck = -1, pelvis = -1, spine = -1, armRU = -1, armLU = -1;
  Int thighL = -1, thighR = -1, calfL = -1, calfR = -1, handL = -1, handR = -1, toeL = -1, toeR = -1;

  void load(const SkelInstance &skel); // a missing animation ends the program
};

struct Chr : Obj {
  Int action = 0; // 0 none (input as given), 1 walk to actionTarget along path, 2 walk along actionDir
  Byte actionWalk = 0;
  Flt speed = 4.1f, turnSpeed = 3.5f, flySpeed = 25;
  Flt yaw = 0, pitch = 0; // faces the x-z direction of angle yaw + pi/2
  ChrInput input;
  Controller ctrl;
  SkelInstance skel;
  MeshRef mesh;
  MaterialRef material;
  Ragdoll ragdoll;
  Vec moveSmooth = Vec(0, 0, 0); // x side, y up, z forward
  Vec2 turnVel = Vec2(0, 0);     // x yaw, y pitch
  Int dodgeDir = 0;
  Flt dodgeTime = 0, dodgeDelay = 0;
  Vec2 actionDir = Vec2(0, 0);
  Vec actionTarget = Vec(0, 0, 0);
  Memc<Vec> path; // the next point last
  Int ragdollMode = 0; // 0 none, 1 blended hit reaction, 2 full ragdoll
  Flt ragdollTime = 0;
  ChrAnimState animState;
  ChrAnims anims;
  GrabJoint grab;

  Chr();
  ~Chr() override;

  void create(ObjectParams &params) override;
  void setPos(const Vec &pos) override;
  Vec pos() override { return skel.root.matrix.pos; }
  void setMatrix(const Matrix &m) override { setPos(m.pos); }
  Matrix matrix() override { return skel.root.matrix; }
  Obj *drop(Obj &item, const Matrix *matrix) override;
  void relocated() override;
  Bool update() override;
  UInt drawMain() override;
  void drawShadowMap() override;
  void freeze() override;
  void unfreeze() override;
  void save(File &f) override;
  Bool load(File &f) override;

  virtual Flt nearFade();
  virtual Bool nearCamera();
  virtual Flt feetAlignFactor();
  virtual void onStep() {}
  virtual void animateBody();
  virtual void updateSkeleton(const Matrix &root) { skel.computeMatrices(root); }
  void poseIfUnposed(); // the rest pose at the controller for a skeleton never posed
  virtual void ensureRagdoll();
  virtual void startRagdoll();
  virtual void stopRagdoll();
  virtual Bool startRagdollBlend();

  Bool moveTo(const Vec &target); // false: no path, and no action
  void stopAction();
  void walkDirection(const Vec2 &dir);
  // Steers turnVel toward the target angle; whether the target lies inside the walking cone.
  Bool turnTowards(Flt target, Flt current, Flt turnSpeed, Flt moveSpeed);
  Flt moveSpeed();
  void grabItem(Item &item, const Vec &localPos, Flt power);
  void releaseGrab();

  // The frame's parts, in the order update runs them.
  void updateAction();
  void followPath();
  void updateMotion();
  void animate();
  void move();

  Matrix dropMatrix(Item &item); // where drop puts an item given no place
};

// The share of the ragdoll in the blended hit reaction at seconds t after it started (t < 0.34).
Flt ChrRagdollBlend(Flt t);

// Lifts the skeleton so that the lower toe stands on the capsule's bottom, by weight.
void AlignFeet(Chr &chr, Flt weight);

} // namespace Game
} // namespace KV
