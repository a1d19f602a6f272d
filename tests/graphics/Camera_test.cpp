// The camera: orbit and look-from matrices, velocities and their physics modes, the 77-byte
// record, projections to and from the screen, a ball's screen rectangle and the mouse camera.
#include "graphics/Camera.h"

#include "graphics/Display.h"
#include "graphics/Frustum.h"
#include "graphics/Renderer.h"
#include "graphics/View.h"
#include "math/Ball.h"
#include "misc/Clock.h"
#include "misc/File.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace KV;

namespace {

// The tolerance is absolute and applies to each component. Callers pass 1e-4 where a direction's
// rounding error is multiplied by a distance, as in `pos + z * 4`.
void ExpectVec(const Vec &a, const Vec &b, Flt tol = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// Camera, view, hooks and clock are process-wide globals, so each test starts from the same 800 ×
// 600 screen with a perspective view and unset hooks, and TearDown puts defaults back. Tests that
// build their own `Camera` must call `makeActive()` before using the projection functions, since
// those take no camera and read the active state.
class CameraTest : public testing::Test {
 protected:
  void SetUp() override {
    Display = DisplayClass();
    Renderer.reset();
    Display.width = 800;
    Display.height = 600;
    Display.extent = Vec2(4.0f / 3, 1);
    view(0);
    CameraHooks = CameraHookSet();
    // Mode 0 of `computeVelocities` divides by this delta: a move of 1 unit in 0.5 s must give 2
    // units per second.
    Clock.gameDelta = 0.5f;
  }
  void TearDown() override {
    CameraHooks = CameraHookSet();
    Clock.gameDelta = 0;
    Display = DisplayClass();
    DisplayView = ActiveView = View();
    // A default camera replaces the test's one as the active camera, so its matrices don't carry
    // over into the next test.
    Camera().makeActive();
  }
  // 90° vertically (mode 0) or 6 units high (mode 3) on the whole 800 × 600 screen.
  static void view(Int mode) {
    // The second component is the vertical size: an angle of π/2 for the perspective modes, a
    // height in world units for mode 3. Near and far are 0.1 and 100; the near value matters to
    // the edge case in ProjectionAndItsInverse.
    Display.view(RectangleI(0, 0, 800, 600), 0.1f, 100, mode < 3 ? Vec2(0, 1.5707964f) : Vec2(0, 6), mode);
    DisplayView.apply();
    CurrentCamera.makeActive();
  }
};

TEST_F(CameraTest, OrbitLooksAtItsTarget) {
  Camera c;
  ExpectVec(c.matrix.pos, Vec(0, 0, -1));
  ExpectVec(c.matrixPrev.pos, Vec(0, 0, -1));
  // The position is the target minus the z axis times the distance: (1, 2, 3) - (0, 0, 1) * 2 =
  // (1, 2, 1).
  c.setOrbit(Vec(1, 2, 3), 0, 0, 0, 2);
  ExpectVec(c.matrix.pos, Vec(1, 2, 1));
  ExpectVec(c.matrix.z, Vec(0, 0, 1));
  c.setOrbit(Vec(1, 2, 3), 0.7f, -0.6f, 0.3f, 4);
  // Following z for the orbit distance must lead back to the target whatever the angles, so this
  // checks yaw, pitch and roll without repeating the rotation formula.
  ExpectVec(c.matrix.pos + c.matrix.z * 4, Vec(1, 2, 3), 1e-4f);
  EXPECT_NEAR(c.matrix.z.y, -std::sin(0.6f), 1e-5f); // a negative pitch looks down
  EXPECT_NEAR(Dot(c.matrix.x, c.matrix.y), 0, 1e-5f);
  // `at` and the matrix have to move together, otherwise the next orbit update would jump back to
  // the old target.
  c.moveBy(Vec(1, 0, 0));
  ExpectVec(c.at, Vec(2, 2, 3));
  ExpectVec(c.matrix.pos + c.matrix.z * 4, Vec(2, 2, 3), 1e-4f);
  c.setOrbit(Vec(0, 0, 0), 0, 0, 0, 0); // accepted as it is
  ExpectVec(c.matrix.pos, Vec(0, 0, 0));
}

TEST_F(CameraTest, LookFromKeepsTheDirectionUnnormalised) {
  Camera c;
  // A non-zero yaw is set beforehand so that the check below shows `lookFrom` clearing it.
  c.yaw = 1;
  c.lookFrom(Vec(1, 0, 0), Vec(0, 0, 2), Vec(0, 1, 0));
  // The target is the position plus the direction as given: (1, 0, 0) + (0, 0, 2). As z keeps its
  // length of 2 and `dist` becomes 1, position + z * dist still equals `at`, while the x axis
  // comes out at unit length.
  ExpectVec(c.at, Vec(1, 0, 2));
  ExpectVec(c.matrix.z, Vec(0, 0, 2));
  ExpectVec(c.matrix.x, Vec(1, 0, 0));
  EXPECT_EQ(c.yaw, 0);
  EXPECT_EQ(c.dist, 1);
}

TEST_F(CameraTest, VelocitiesByPhysicsMode) {
  // Static, because the hooks below are lambdas without captures and could not reach ordinary
  // local variables.
  static CameraPhysicsStep physics;
  static Bool afterPhysics;
  CameraHooks.physicsStep = [](CameraPhysicsStep &s) { s = physics; return true; };
  CameraHooks.worldUpdatesAfterPhysics = [] { return afterPhysics; };
  struct Case {
    Int mode;
    // The first pair tells whether physics stepped this frame and for how many seconds; the second
    // pair tells the same of the previous frame.
    CameraPhysicsStep step;
    Bool after;
    Bool moves;
    // The time the move is divided by; unused when `moves` is false.
    Flt seconds;
  };
  const Case cases[] = {
      {0, {false, 0, false, 0}, false, true, 0.5f},   // the game delta
      {1, {false, 0, true, 0.25f}, false, false, 0},  // no step this frame: nothing changes
      {1, {true, 0.25f, false, 0}, false, true, 0.25f},
      {2, {true, 0.25f, false, 0}, true, true, 0.25f}, // objects updated after the physics
      {2, {true, 0.25f, false, 0}, false, false, 0},   // else the previous frame's step
      {2, {false, 0, true, 0.125f}, false, true, 0.125f},
  };
  for (const Case &k : cases) {
    physics = k.step;
    afterPhysics = k.after;
    Camera c;
    c.vel = Vec(9, 9, 9);
    // A new camera has equal current and previous positions, so this makes the move exactly 1 unit
    // along x and the expected speed 1 / seconds, for example 8 for a step of 0.125 s.
    c.matrix.pos += Vec(1, 0, 0);
    Matrix before = c.matrixPrev;
    c.computeVelocities(k.mode);
    if (k.moves) {
      ExpectVec(c.vel, Vec(1 / k.seconds, 0, 0));
      // The current matrix becomes the previous one, so the next call measures only what moved
      // since this one.
      ExpectVec(c.matrixPrev.pos, c.matrix.pos);
    } else {
      ExpectVec(c.vel, Vec(9, 9, 9));
      // Without a usable step the previous matrix must stay, so that the movement is kept for the
      // frame that does have one. The velocity keeps its old value instead of dropping to zero.
      ExpectVec(c.matrixPrev.pos, before.pos);
    }
  }
}

// Version 0, yaw, pitch, roll, dist, at, then the matrix's x, y, z axes and position.
std::vector<Byte> CameraRecord(Byte version, Int length = 77) {
  // 19 floats of 4 bytes after the version byte make 77. The angles deliberately disagree with the
  // unrotated axes, so a loader that rebuilt the matrix from them would fail the check of z.
  const Flt values[19] = {0.5f, -0.25f, 0.125f, 3, 1, 2, 3, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 0};
  std::vector<Byte> bytes(77);
  bytes[0] = version;
  std::memcpy(bytes.data() + 1, values, sizeof(values));
  // Cuts the record short for the truncation cases; a length of 0 leaves no version byte either.
  bytes.resize(size_t(length));
  return bytes;
}

TEST_F(CameraTest, RecordLoadsFromHandMadeBytes) {
  std::vector<Byte> bytes = CameraRecord(0);
  File f(bytes.data(), Long(bytes.size()));
  Camera c;
  // Velocities are not in the record, so loading has to clear these old values.
  c.vel = Vec(1, 1, 1);
  c.angVel = Vec(2, 2, 2);
  ASSERT_TRUE(c.load(f));
  EXPECT_EQ(c.yaw, 0.5f);
  EXPECT_EQ(c.pitch, -0.25f);
  EXPECT_EQ(c.roll, 0.125f);
  EXPECT_EQ(c.dist, 3);
  ExpectVec(c.at, Vec(1, 2, 3));
  ExpectVec(c.matrix.z, Vec(0, 0, 1));
  ExpectVec(c.matrix.pos, Vec(1, 2, 0));
  ExpectVec(c.vel, Vec(0, 0, 0));
  ExpectVec(c.angVel, Vec(0, 0, 0));
  // With the previous matrix equal to the loaded one, the jump to the loaded place does not count
  // as movement.
  ExpectVec(c.matrixPrev.pos, c.matrix.pos);

  File out;
  out.writeMemory();
  ASSERT_TRUE(c.save(out));
  ASSERT_EQ(out.size(), 77);
  std::vector<Byte> saved(77);
  out.pos(0);
  ASSERT_TRUE(out.get(saved.data(), 77));
  // Comparing whole records also fixes the order of the fields, which reading back through `load`
  // alone would not show.
  EXPECT_EQ(saved, bytes);
}

TEST_F(CameraTest, RecordOfAnotherVersionOrTruncatedIsRefused) {
  // In turn: an unknown version, one byte short, the version byte alone, and an empty file.
  const std::vector<Byte> bad[] = {CameraRecord(1), CameraRecord(0, 76), CameraRecord(0, 1), CameraRecord(0, 0)};
  for (const std::vector<Byte> &bytes : bad) {
    File f(bytes.data(), Long(bytes.size()));
    Camera c;
    c.setOrbit(Vec(5, 5, 5), 0.1f, 0.2f, 0, 7);
    c.vel = Vec(1, 2, 3);
    EXPECT_FALSE(c.load(f)) << bytes.size();
    // A refused record must leave the camera as it was, including when the data runs out only at
    // the last float.
    EXPECT_EQ(c.dist, 7);
    ExpectVec(c.at, Vec(5, 5, 5));
    ExpectVec(c.vel, Vec(1, 2, 3));
  }
}

TEST_F(CameraTest, SavedAndLoadedCameraLosesItsVelocities) {
  Camera c;
  c.setOrbit(Vec(1, 0, 0), 0.3f, 0.2f, 0.1f, 5);
  c.vel = Vec(1, 2, 3);
  c.angVel = Vec(0, 1, 0);
  File f;
  f.writeMemory();
  c.save(f);
  f.pos(0);
  Camera d;
  ASSERT_TRUE(d.load(f));
  ExpectVec(d.matrix.pos, c.matrix.pos);
  ExpectVec(d.vel, Vec(0, 0, 0));
  ExpectVec(d.angVel, Vec(0, 0, 0));
  ExpectVec(d.matrixPrev.z, d.matrix.z);
}

TEST_F(CameraTest, ProjectionAndItsInverse) {
  for (Int mode : {0, 3}) {
    view(mode);
    Camera c;
    c.setOrbit(Vec(0, 1, 0), 0.4f, -0.3f, 0, 5);
    c.makeActive();
    const Vec p(0.5f, 1.2f, 0.3f);
    Vec2 s;
    ASSERT_TRUE(ProjectToScreen(p, s)) << mode;
    // The inverse camera matrix takes the point into camera space, where z is the depth that the
    // unprojecting functions need.
    Vec local = p * CameraMatrixInv;
    ExpectVec(UnprojectAtDepth(s, local.z), p, 1e-4f);
    Vec pos, dir;
    ScreenToRay(s, pos, dir);
    Vec toP = p - pos;
    // The cross product of two unit vectors vanishes when they are parallel, so the point lies on
    // the ray's line. Measuring from the returned `pos` makes the check hold in both modes,
    // wherever the ray starts.
    EXPECT_NEAR(Cross(Normalize(toP), Normalize(dir)).length(), 0, 1e-4f) << mode;
    // A screen step moves the point by the matching world offset at its depth.
    Vec2 s2;
    ProjectToScreen(p + ScreenDeltaToWorld(Vec2(0.1f, -0.05f), local.z), s2);
    EXPECT_NEAR(s2.x - s.x, 0.1f, 1e-4f);
    EXPECT_NEAR(s2.y - s.y, -0.05f, 1e-4f);
  }
  // 90° vertically: a point at 45° up lands on the top edge.
  view(0);
  Camera c;
  c.matrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
  c.makeActive();
  Vec2 s;
  EXPECT_TRUE(ProjectToScreen(Vec(0, 2, 2), s));
  EXPECT_NEAR(s.y, 1, 1e-5f);
  // The depth must be greater than the near distance; being equal is already refused.
  EXPECT_FALSE(ProjectToScreen(Vec(0, 0, 0.1f), s)); // exactly at the near distance
  // A marker value: the result is written even when the function returns false, so callers must
  // look at the return value and not at `s`.
  s = Vec2(9, 9);
  EXPECT_FALSE(ProjectToScreen(Vec(1, 0, -2), s)); // behind
  EXPECT_NE(s.x, 9);
  view(3);
  c.makeActive();
  s = Vec2(9, 9);
  EXPECT_FALSE(ProjectToScreen(Vec(1, 0, -2), s));
  EXPECT_NE(s.x, 9);
}

TEST_F(CameraTest, BallScreenRectangle) {
  Camera c;
  c.matrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
  c.makeActive();
  Rectangle r;
  ASSERT_TRUE(BallScreenRect(Ball(2, Vec(0.5f, 0, 0)), r)); // holds the camera
  EXPECT_EQ(r.min.x, DisplayView.screenRect.min.x);
  EXPECT_EQ(r.max.y, DisplayView.screenRect.max.y);
  EXPECT_FALSE(BallScreenRect(Ball(1, Vec(0, 0, -10)), r)); // behind
  // A ball straight ahead: symmetric, and its edges are where the tangent rays meet the screen.
  ASSERT_TRUE(BallScreenRect(Ball(1, Vec(0, 0, 10)), r));
  // The tangent ray's half angle has sine 1/10, hence tangent 1/√(100 - 1) ≈ 0.1005. Simply
  // dividing radius by distance gives 0.1, which the tolerance of 1e-4 rejects. At 90° with a
  // vertical extent of 1, screen units equal tangents.
  Flt tangent = 1 / std::sqrt(99.0f); // tan of the half angle the ball covers
  EXPECT_NEAR(r.max.x, tangent, 1e-4f);
  EXPECT_NEAR(r.min.x, -tangent, 1e-4f);
  EXPECT_NEAR(r.max.y, tangent, 1e-4f);
  EXPECT_NEAR(r.min.y, -tangent, 1e-4f);
}

TEST_F(CameraTest, MouseZoomStepsAndStops) {
  static Int wheel;
  CameraHooks.mouse = [](Int &w, Vec2 &d) {
    w = wheel;
    d = Vec2(0, 0);
  };
  CurrentCamera = Camera();
  CurrentCamera.dist = 10;
  wheel = 1;
  // One wheel step forward divides the distance by 1.3 and one step back multiplies it: 10 → 7.69
  // → 10. The result is kept in `CurrentCamera`, so the calls build on each other.
  EXPECT_NEAR(MouseCamera(0.1f, 1000, MOUSE_CAMERA_ZOOM).dist, 10 / 1.3f, 1e-4f);
  wheel = -1;
  EXPECT_NEAR(MouseCamera(0.1f, 1000, MOUSE_CAMERA_ZOOM).dist, 10, 1e-4f);
  // About 18 steps take 10 to 1000, and about 36 lead from there to 0.1. The remaining steps push
  // against the limit, which must be met exactly.
  for (Int i = 0; i < 40; i++) MouseCamera(0.1f, 1000, MOUSE_CAMERA_ZOOM);
  EXPECT_EQ(CurrentCamera.dist, 1000);
  wheel = 1;
  for (Int i = 0; i < 60; i++) MouseCamera(0.1f, 1000, MOUSE_CAMERA_ZOOM);
  EXPECT_EQ(CurrentCamera.dist, 0.1f);
  ExpectVec(CameraMatrix.pos + CameraMatrix.z * 0.1f, CurrentCamera.at, 1e-5f);
}

TEST_F(CameraTest, InitRepairsTheDistanceAndStopsTheCamera) {
  CurrentCamera = Camera();
  // A distance of 0 would put the camera on its target; initialising replaces it with 1, which
  // gives the position (0, 0, -1) checked below.
  CurrentCamera.dist = 0;
  CurrentCamera.vel = Vec(5, 0, 0);
  CurrentCamera.matrixPrev.pos = Vec(9, 9, 9);
  InitCurrentCamera();
  EXPECT_EQ(CurrentCamera.dist, 1);
  ExpectVec(CurrentCamera.vel, Vec(0, 0, 0));
  ExpectVec(CurrentCamera.angVel, Vec(0, 0, 0));
  ExpectVec(CameraMatrix.pos, Vec(0, 0, -1));
  ExpectVec(ActiveCameraMatrix.pos, Vec(0, 0, -1));
  // The frustum must be rebuilt too: from z = -1 the first point is 6 units ahead and the second 4
  // units behind.
  EXPECT_TRUE(ViewFrustum.testPoint(Vec(0, 0, 5)));
  EXPECT_FALSE(ViewFrustum.testPoint(Vec(0, 0, -5)));
}

} // namespace
