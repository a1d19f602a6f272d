// The game camera around the player: zoom and overhead limits, walls before and behind the
// player, free looking easing back, the listener per view mode, and the first person's hidden head.
#include "Characters.h"

#include "Source/Camera.h"
#include "Source/Inventory.h"
#include "game/Waypoint.h"
#include "graphics/Camera.h"
#include "input/Mouse.h"
#include "mesh/Mesh.h"
#include "misc/Clock.h"
#include "physics/Actor.h"
#include "physics/Physics.h"
#include "sound/SoundBuffer.h"

#include <cmath>

namespace KV {
namespace Test {
namespace {

using View = Land;

TEST_F(View, ANewGameStartsAtThePlayerInTheThirdPersonView) {
  ViewMode = 1;
  NewGameHero = Set(u"obj/chr/fantasy/rogue/0.obj");
  GameState.setNow();
  ASSERT_TRUE(runUntil(GameState, 3));
  // Made at the start from the first; the loader streams around the camera, which stands there.
  const Game::Waypoint *start = FindWaypoint(u"start");
  ASSERT_TRUE(start && start->points.count);
  const Vec at = start->points[0].pos;
  EXPECT_NEAR(CurrentCamera.matrix.pos.x, at.x, 1e-3f);
  EXPECT_NEAR(CurrentCamera.matrix.pos.z, at.z, 1e-3f);
  for (Int i = 0; i < 2000 && (!TheWorld.updated || WorldLoaderRunning()); i++) frame();
  // The first frame of play: the player is there and its camera looks over its shoulder.
  frame();
  ASSERT_EQ(Players.count(), 1);
  const Player &p = *ThePlayer();
  EXPECT_NEAR(p.lastPos.x, at.x, 0.05f);
  EXPECT_NEAR(p.lastPos.z, at.z, 0.05f);
  EXPECT_NEAR(AngleWrap(CurrentCamera.yaw - p.yaw), 0, 1e-3f);
  EXPECT_NEAR(CurrentCamera.pitch, p.pitch - 0.2617994f, 1e-3f);
  EXPECT_LT((CurrentCamera.at - p.lastPos).length(), 2.5f);
  EXPECT_GE(CurrentCamera.dist, 0.1f);
  EXPECT_LE(CurrentCamera.dist, 3.5f);
}

TEST_F(View, ZoomWallsAndTheOverheadLimits) {
  Player &p = enter();
  Clock.gameDelta = Clock.delta = 1.0f / 60;
  ViewMode = 1;
  FreeMouse = false;
  CameraPull = FreeLookHold = 0;
  // The wheel zooms within 0.5..3.5.
  Mouse.wheel = -1;
  for (Int i = 0; i < 40; i++) UpdatePlayerCamera(true);
  EXPECT_FLOAT_EQ(CameraZoom, 3.5f);
  Mouse.wheel = 1;
  for (Int i = 0; i < 40; i++) UpdatePlayerCamera(true);
  EXPECT_FLOAT_EQ(CameraZoom, 0.5f);
  Mouse.wheel = 0;
  CameraZoom = 3;
  UpdatePlayerCamera(false);
  const Flt free = CurrentCamera.dist;
  EXPECT_NEAR(free, 3, 1e-4f);
  // A wall behind the player shortens the distance.
  const Vec on = CurrentCamera.at + (CurrentCamera.matrix.pos - CurrentCamera.at) * (2.0f / 3);
  Actor wall;
  ASSERT_TRUE(wall.createTry(Box(on - Vec(0.5f, 0.5f, 0.5f), on + Vec(0.5f, 0.5f, 0.5f)), 0, nullptr, true));
  Physics.beginStep(1.0f / 60);
  Physics.endStep();
  UpdatePlayerCamera(false);
  EXPECT_LT(CurrentCamera.dist, free - 0.5f);
  EXPECT_GT(CurrentCamera.dist, 0.1f);
  wall.del();
  // A wall between the player and the look-at point puts the camera at the wall, 0.1 away.
  Actor plate;
  ASSERT_TRUE(plate.createTry(Box(p.lastPos + Vec(-1, 0.05f, -1), p.lastPos + Vec(1, 0.08f, 1)), 0, nullptr, true));
  Physics.beginStep(1.0f / 60);
  Physics.endStep();
  UpdatePlayerCamera(false);
  EXPECT_FLOAT_EQ(CurrentCamera.dist, 0.1f);
  EXPECT_LT(CurrentCamera.at.y, p.lastPos.y + 0.1f);
  plate.del();
  // Overhead: 2..12 and no higher than 15 degrees below the horizon.
  ViewMode = 2;
  CurrentCamera.pitch = 0.5f;
  CurrentCamera.dist = 30;
  UpdatePlayerCamera(false);
  EXPECT_FLOAT_EQ(CurrentCamera.pitch, -0.2617994f);
  EXPECT_FLOAT_EQ(CurrentCamera.dist, 12);
  Mouse.wheel = 1;
  for (Int i = 0; i < 40; i++) UpdatePlayerCamera(true);
  EXPECT_FLOAT_EQ(CurrentCamera.dist, 2);
  Mouse.wheel = 0;
  CurrentCamera.pitch = -3;
  UpdatePlayerCamera(false);
  EXPECT_FLOAT_EQ(CurrentCamera.pitch, -1.5707964f);
  ViewMode = 1;
}

TEST_F(View, FreeLookEasesBackWithinHalfASecondAndTheListenerFollows) {
  Player &p = enter();
  Clock.gameDelta = Clock.delta = 1.0f / 60;
  ViewMode = 1;
  CameraZoom = 2;
  FreeMouse = true;
  Mouse.smoothDelta = Vec2(0.05f, 0);
  for (Int i = 0; i < 30; i++) UpdatePlayerCamera(false);
  Mouse.smoothDelta = Vec2(0, 0);
  EXPECT_EQ(FreeLookHold, 1);
  EXPECT_GT(std::fabs(AngleWrap(CurrentCamera.yaw - p.yaw)), 1) << "looked around";
  FreeMouse = false;
  Int frames = 0;
  while (FreeLookHold > 0 && frames < 100) UpdatePlayerCamera(false), frames++;
  EXPECT_LE(frames, 31) << "back within half a second";
  EXPECT_NEAR(AngleWrap(CurrentCamera.yaw - p.yaw), 0, 1e-4f);
  // Listener: the look-at point and the horizontal facing in modes 1 and 2, the camera in mode 0.
  for (Int mode : {1, 2, 0}) {
    ViewMode = mode;
    UpdatePlayerCamera(false);
    const Vec expected = mode == 0 ? CurrentCamera.matrix.pos : CurrentCamera.at;
    EXPECT_NEAR((SoundListener.position - expected).length(), 0, 1e-3f) << mode;
    if (mode) {
      const Flt a = CurrentCamera.yaw + PI_2;
      EXPECT_NEAR(SoundListener.forward.x, std::cos(a), 1e-3f);
      EXPECT_NEAR(SoundListener.forward.y, 0, 1e-3f);
    } else {
      EXPECT_NEAR(Dot(SoundListener.forward, CurrentCamera.matrix.z), 1, 1e-3f);
    }
  }
  ViewMode = 1;
}

} // namespace
} // namespace Test
} // namespace KV
