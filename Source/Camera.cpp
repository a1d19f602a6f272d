// The game camera with a player (Source/Camera.h).
#include "Source/Camera.h"
#include "Source/GameState.h"
#include "Source/Inventory.h"
#include "Source/Player.h"
#include "Source/StartUp.h"
#include "game/World.h"
#include "graphics/Camera.h"
#include "input/Mouse.h"
#include "math/Ball.h"
#include "mesh/Skeleton.h"
#include "misc/Clock.h"
#include "misc/Text.h"
#include "physics/Physics.h"
#include "physics/Query.h"
#include "sound/SoundBuffer.h"

#include <algorithm>
#include <cmath>

using namespace KV;

// Places the shared CurrentCamera around the player once per call, by the rule of the current view
// mode, then derives its velocity, activates it and puts the sound listener to match. The
// third-person rule keeps its state between frames in these globals: the held free-look angles,
// how far they still count, the pull toward the body and the chosen zoom. The two orbiting modes
// first set the wanted orbit and then shorten it when a sweep from the player's side hits
// something.
Flt FreeLookPitch = 0, FreeLookYaw = 0, FreeLookHold = 0, CameraPull = 0, CameraZoom = 0;

static constexpr UInt CAMERA_GROUPS = ~(0x1Eu | (1u << 28)); // every group but 1 to 4 and 28

// Opposite turns of the wheel cancel out: 2 steps up give 1 / 1.4 and 2 steps down give 1.4, while
// 0 gives 1.
static Flt WheelFactor(Int wheel) { return wheel > 0 ? 1 / (1 + 0.2f * wheel) : 1 + 0.2f * -wheel; }

static void ThirdPerson(Player &p, Bool zoom) {
  const Vec P = p.lastPos;
  const Bool riding = p.horse.valid();
  const Bool free = FreeMouse || InventoryGui.isShown();
  ApproachExp(CameraPull, free ? 1.0f : 0.0f, 0.001f, Clock.gameDelta);
  CameraPull = Clamp(CameraPull, 0.0f, 1.0f); // a step of a clock set back must not throw it out
  if (free) {
    // The first free frame starts from the angles the camera has now, even halfway through a blend
    // back, so the view does not jump.
    if (FreeLookHold < 1) {
      FreeLookHold = 1;
      FreeLookYaw = CurrentCamera.yaw;
      FreeLookPitch = CurrentCamera.pitch;
    }
    if (FreeMouse) {
      FreeLookYaw -= Mouse.smoothDelta.x;
      FreeLookPitch += Mouse.smoothDelta.y;
      Mouse.keepInPlace();
    }
    FreeLookPitch = Clamp(FreeLookPitch, -1.3089969f, 0.87266463f);
    CurrentCamera.yaw = FreeLookYaw;
    CurrentCamera.pitch = FreeLookPitch;
  } else {
    // The hold runs out in half a second, and the camera swings from the free-look angles back
    // behind the player, 15 degrees below the player's own pitch.
    FreeLookHold = std::max(FreeLookHold - 2 * Clock.delta, 0.0f);
    const Flt s = LerpSmoothSin(0, 1, FreeLookHold);
    CurrentCamera.yaw = AngleLerp(p.yaw, FreeLookYaw, s);
    CurrentCamera.pitch = AngleLerp(p.pitch - 0.2617994f, FreeLookPitch, s);
  }
  if (zoom) CameraZoom *= WheelFactor(Mouse.wheel);
  CameraZoom = Clamp(CameraZoom, 0.5f, 3.5f);
  CurrentCamera.dist = std::max(CameraZoom, (riding ? 1.0f : 0.0f) + CameraPull);
  // Stored before the sweeps below shorten the orbit, so a wall does not change the chosen zoom.
  // The riding minimum is kept, though: a zoom of 0.5 becomes 1 on a horse.
  if (zoom) CameraZoom = CurrentCamera.dist;
  // The look-at point: above the head, turned with the player, toward the body when crouching.
  Vec target = P;
  const Skeleton *skel = p.skel.skeleton;
  const Int head = skel ? skel->pointIndex("Head") : -1, body = skel ? skel->boneIndex("Body") : -1;
  if (head >= 0 && body >= 0) {
    // The offset comes from the shared skeleton and not from the posed instance, so the animated
    // motion of the head does not shake the view.
    Vec local = skel->points[head].pos + Vec(0, 0.18f, -0.05f) - skel->bones[body].pos;
    local *= p.skel.scale;
    Matrix3x3 r;
    r.setRotateXY(-(riding ? p.pitch * 0.4f : p.pitch * 0.6f), -p.yaw);
    target = P + local * r;
  }
  target += (P - target) * (0.5f * p.animState.crouch);
  target += (P + Vec(0, 0.2f, 0) - target) * CameraPull;
  QueryHit hit;
  // The look-at point itself may lie behind a wall. In that case the camera stays at the point of
  // contact with an orbit of 0.1, and the second sweep is not needed.
  if (Physics.sweep(Ball(0.1f, P), target - P, &hit, CAMERA_GROUPS)) {
    CurrentCamera.setOrbit(P + (target - P) * hit.frac, CurrentCamera.yaw, CurrentCamera.pitch, 0, 0.1f);
    return;
  }
  CurrentCamera.setOrbit(target, CurrentCamera.yaw, CurrentCamera.pitch, 0, CurrentCamera.dist);
  if (Physics.sweep(Ball(0.1f, target), CurrentCamera.matrix.pos - target, &hit, CAMERA_GROUPS))
    CurrentCamera.setOrbit(target, CurrentCamera.yaw, CurrentCamera.pitch, 0, CurrentCamera.dist * hit.frac);
}

static void Overhead(Player &p, Bool zoom) {
  if (FreeMouse) {
    CurrentCamera.yaw -= Mouse.smoothDelta.x;
    CurrentCamera.pitch += Mouse.smoothDelta.y;
    Mouse.keepInPlace();
  }
  Flt dist = CurrentCamera.dist;
  if (zoom) dist *= WheelFactor(Mouse.wheel);
  dist = Clamp(dist, 2.0f, 12.0f);
  const Flt pitch = Clamp(CurrentCamera.pitch, -1.5707964f, -0.2617994f);
  CurrentCamera.setOrbit(p.lastPos, CurrentCamera.yaw, pitch, 0, dist);
  QueryHit hit;
  if (TextContains(TheWorld.name.text(), u"Dungeon") &&
      Physics.sweep(Ball(0.1f, p.lastPos), CurrentCamera.matrix.pos - p.lastPos, &hit, CAMERA_GROUPS))
    CurrentCamera.setOrbit(p.lastPos, CurrentCamera.yaw, pitch, 0, dist * hit.frac);
}

static void FirstPerson(Player &p) {
  const OrientationPos *head = p.skel.pointByName("Head");
  if (!head) return;
  Vec dir = head->dir, up = head->perp;
  dir.normalize();
  Vec level = Vec(0, 1, 0);
  level.normalize();
  // Half of the roll is levelled out while |dir.y| is up to 0.75; then the share falls, to 0.2 at
  // 0.9 and 0 when looking straight up or down, where the world's up gives no usable direction.
  const Flt share = 0.5f * Clamp((1 - std::fabs(dir.y)) * 4, 0.0f, 1.0f);
  up += (level - up) * share;
  up -= dir * Dot(up, dir);
  up.normalize();
  CurrentCamera.lookFrom(head->pos, dir, up);
}

Bool UpdatePlayerCamera(Bool zoom) {
  Player *p = ThePlayer();
  if (!p) return false;
  if (p->grab.is()) zoom = false;
  if (ViewMode == 1) ThirdPerson(*p, zoom);
  else if (ViewMode == 2) Overhead(*p, zoom);
  else FirstPerson(*p);
  CurrentCamera.computeVelocities(2).makeActive();
  if (ViewMode == 0) {
    SoundListener.pos(CurrentCamera.matrix.pos, CurrentCamera.vel);
    SoundListener.orient(CurrentCamera.matrix.z, CurrentCamera.matrix.y);
  } else {
    // The listener sits at the look-at point and turns with the yaw alone, so tilting the camera
    // or zooming out does not change how things sound.
    const Flt a = CurrentCamera.yaw + PI_2;
    SoundListener.pos(CurrentCamera.at, CurrentCamera.vel);
    SoundListener.orient(Vec(std::cos(a), 0, std::sin(a)), Vec(0, 1, 0));
  }
  return true;
}
