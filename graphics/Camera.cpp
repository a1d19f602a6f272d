// Camera: orbit and matrix, velocities, activation, the file record; the camera in effect;
// projections between the world and the screen; the mouse camera.
#include "graphics/Camera.h"

#include "graphics/Frustum.h"
#include "graphics/MainShader.h"
#include "graphics/Renderer.h"
#include "graphics/View.h"
#include "math/Ball.h"
#include "misc/Clock.h"
#include "misc/File.h"

#include <cmath>

namespace KV {

// Turns orbit parameters into a camera matrix, publishes that matrix with its inverse to the
// shaders and the frustum, and converts between world and screen with it. A frame normally goes
// from changing the orbit to rebuildMatrix, computeVelocities and makeActive, in that order, as
// MouseCamera does. The projection functions read the global matrices and not CurrentCamera, so an
// orbit change has no effect on them until makeActive or SetCamera runs.
Camera CurrentCamera;
Matrix CameraMatrix = Camera().matrix;
// The inverse of the default matrix: its eye is at z = -1, so world points shift by +1 in view
// space.
Matrix CameraMatrixInv = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 1));
Matrix ActiveCameraMatrix = Camera().matrix;
Matrix CurrentDrawMatrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
CameraHookSet CameraHooks;

// --- camera ---

Camera &Camera::setOrbit(const Vec &target, Flt y, Flt p, Flt r, Flt d) {
  at = target;
  yaw = y;
  pitch = p;
  roll = r;
  dist = d;
  return rebuildMatrix();
}

// Builds the eye at -dist on z, turns it about the origin and only then adds the target, so the
// rotations swing the eye around at. With zero angles, dist = 5 and at = (0, 2, 0), the eye ends
// at (0, 2, -5).
Camera &Camera::rebuildMatrix() {
  matrix.setPosition(Vec(0, 0, -dist));
  matrix.rotateZ(-roll);
  matrix.rotateXY(-pitch, -yaw);
  matrix.pos += at;
  return *this;
}

// Shifts target and eye together, so no rebuild is needed. matrixPrev stays behind, and the next
// computeVelocities sees the move as motion.
Camera &Camera::moveBy(const Vec &delta) {
  at += delta;
  matrix.pos += delta;
  return *this;
}

Camera &Camera::lookFrom(const Vec &pos, const Vec &dir, const Vec &up) {
  at = pos + dir;
  // The angles do not describe dir here. A later rebuildMatrix would replace this view with one
  // along +z, its eye one unit behind at.
  yaw = pitch = roll = 0;
  dist = 1;
  matrix.setAxes(pos, dir, up, CrossNormalized(up, dir));
  return *this;
}

Camera &Camera::computeVelocities(Int mode) {
  Flt step = Clock.gameDelta;
  CameraPhysicsStep physics;
  if ((mode == 1 || mode == 2) && CameraHooks.physicsStep && CameraHooks.physicsStep(physics)) {
    // Mode 2 follows what the world's objects saw: this frame's step when they update after the
    // physics, else the previous frame's.
    Bool thisFrame = mode == 1 || (CameraHooks.worldUpdatesAfterPhysics && CameraHooks.worldUpdatesAfterPhysics());
    Bool stepped = thisFrame ? physics.stepped : physics.steppedPrev;
    // Without a physics step matrixPrev is kept too, so the next step measures the whole motion
    // since the last one.
    if (!stepped) return *this;
    step = thisFrame ? physics.time : physics.timePrev;
  }
  MatrixDelta(vel, angVel, matrixPrev, matrix, step);
  matrixPrev = matrix;
  return *this;
}

static void SetMatrixCam() {
  // Our shaders take "MatrixCam" as world to view, the way they transform positions.
  if (ShaderParam *p = MainShader.params.param(SLOT_MATRIX_CAM)) p->setMatrix(CameraMatrixInv);
  Renderer.viewMatrix = CameraMatrixInv; // the clip plane's way into clip space
}

// The inverse must be ready before SetMatrixCam and the angular velocity, which both use it. The
// velocity is sent as it stands, so computeVelocities has to run before this.
Camera &Camera::makeActive() {
  CurrentCamera = *this;
  ActiveCameraMatrix = CameraMatrix = matrix;
  matrix.inverse(CameraMatrixInv, true);
  SetMatrixCam();
  Frustum::setFromCamera();
  // The rotation into view space works on a temporary copy, which leaves angVel in world axes.
  if (ShaderParam *p = MainShader.params.param(SLOT_MATRIX_ANG_VEL_CAM)) p->setVec(Vec(angVel).mul3x3(CameraMatrixInv.orn()));
  return *this;
}

// --- the file record ---

Bool Camera::save(File &f) const {
  f.putVarUInt(0);
  f.put(yaw).put(pitch).put(roll).put(dist).put(at);
  f.put(matrix.x).put(matrix.y).put(matrix.z).put(matrix.pos);
  return true;
}

Bool Camera::load(File &f) {
  UInt version;
  if (!f.getVarUInt(version) || version != 0) return false;
  struct Record {
    Flt yaw, pitch, roll, dist;
    Vec at, x, y, z, pos;
  } r;
  // Four floats and five vectors of three floats make 16 + 60 = 76 bytes. Without padding, one
  // read matches the separate puts in save, provided the members keep that order.
  static_assert(sizeof(Record) == 76, "the camera record after its version");
  if (!f.get(&r, Int(sizeof(r)))) return false; // truncated: the camera stays as it was
  yaw = r.yaw;
  pitch = r.pitch;
  roll = r.roll;
  dist = r.dist;
  at = r.at;
  matrix = Matrix(r.x, r.y, r.z, r.pos);
  vel = angVel = Vec(0, 0, 0);
  // Otherwise the next computeVelocities would take the jump from the old place to the loaded one
  // for motion.
  matrixPrev = matrix;
  return true;
}

// --- the camera in effect ---

void SetCamera(const Matrix &m, Bool frustum) {
  CameraMatrix = m;
  m.inverse(CameraMatrixInv, true);
  SetMatrixCam();
  if (frustum) Frustum::setFromCamera();
}

void InitCurrentCamera() {
  if (CurrentCamera.dist <= EPS) CurrentCamera.dist = 1;
  CurrentCamera.rebuildMatrix();
  // The first call brings matrixPrev up to the rebuilt matrix; the second then finds no difference
  // between the two and gets zero velocities.
  CurrentCamera.computeVelocities(2).computeVelocities(2);
  CurrentCamera.makeActive();
}

// --- screen and world ---

Bool ProjectToScreen(const Vec &pos, Vec2 &screen) {
  Vec p = pos * CameraMatrixInv;
  if (DisplayView.perspective()) {
    // View x is divided by scale times depth: with scale 0.5, p.x = 1 and p.z = 4, the offset from
    // the centre is 0.5. A zero divisor gives the centre itself. Behind the camera the signs flip,
    // so the position is meaningful only when true is returned.
    Flt dx = ViewScreenScale.x * p.z, dy = ViewScreenScale.y * p.z;
    screen.x = dx != 0 ? p.x / dx : 0;
    screen.y = dy != 0 ? p.y / dy : 0;
  } else {
    screen.x = ViewScreenScale.x != 0 ? p.x / ViewScreenScale.x : 0;
    screen.y = ViewScreenScale.y != 0 ? p.y / ViewScreenScale.y : 0;
  }
  screen += DisplayView.centre;
  return p.z > DisplayView.from;
}

Bool ProjectLocalToScreen(const Vec &pos, Vec2 &screen) { return ProjectToScreen(pos * CurrentDrawMatrix, screen); }

Vec2 PosToScreen(const Vec &pos) {
  Vec2 s;
  ProjectToScreen(pos, s);
  return s;
}

Vec ScreenDeltaToWorld(const Vec2 &delta, Flt depth) {
  Flt f = DisplayView.perspective() ? depth : 1;
  return CameraMatrix.x * (ViewScreenScale.x * delta.x * f) + CameraMatrix.y * (ViewScreenScale.y * delta.y * f);
}

// Reverses ProjectToScreen. depth is measured along the view axis, not along the ray, so equal
// depths lie on a plane parallel to the screen.
Vec UnprojectAtDepth(const Vec2 &screen, Flt depth) {
  Flt a = ViewScreenScale.x * (screen.x - DisplayView.centre.x), b = ViewScreenScale.y * (screen.y - DisplayView.centre.y);
  if (DisplayView.perspective())
    return CameraMatrix.pos + CameraMatrix.x * (a * depth) + CameraMatrix.y * (b * depth) + CameraMatrix.z * depth;
  return CameraMatrix.pos + CameraMatrix.x * a + CameraMatrix.y * b + CameraMatrix.z * depth;
}

// In perspective the rays fan out from the eye; otherwise they are parallel and start at different
// points of the camera's plane.
void ScreenToRay(const Vec2 &screen, Vec &pos, Vec &dir) {
  Flt a = ViewScreenScale.x * (screen.x - DisplayView.centre.x), b = ViewScreenScale.y * (screen.y - DisplayView.centre.y);
  if (DisplayView.perspective()) {
    pos = CameraMatrix.pos;
    dir = Normalize(CameraMatrix.x * a + CameraMatrix.y * b + CameraMatrix.z);
  } else {
    pos = CameraMatrix.pos + CameraMatrix.x * a + CameraMatrix.y * b;
    dir = CameraMatrix.z;
  }
}

// One extent of a ball's screen rectangle: across the axis perpendicular to keep (the camera's y
// for the horizontal extent, x for the vertical). lo and hi are the projections of t - b and
// t + b; a point that does not project in front takes the view rectangle's edge.
static void BallExtent(const Ball &ball, const Vec &keep, Bool horizontal, Flt &lo, Flt &hi) {
  const Rectangle &view = DisplayView.screenRect;
  Flt viewLo = horizontal ? view.min.x : view.max.y, viewHi = horizontal ? view.max.x : view.min.y;
  Vec d = ball.pos - CameraMatrix.pos;
  Vec a = d - keep * Dot(d, keep);
  Flt L = a.length();
  // The sine of the half angle the ball fills seen from the eye, within the plane across keep. At
  // 1 or more there is no tangent, so the view's edges are used; L = 0 is sent the same way.
  Flt f = L > 0 ? ball.radius / L : 1;
  if (f >= 1) {
    lo = viewLo;
    hi = viewHi;
    return;
  }
  a /= L;
  Flt s = std::sqrt(1 - f * f);
  // With the view along z, y cross z gives x, so t + b is the right edge; x cross z gives -y, so t
  // + b is the bottom. For radius 3 and L = 5, f is 0.6 and s is 0.8: t lies 1.8 nearer the eye
  // and b is 2.4 long, which puts both points 3 from the centre.
  Vec b = Cross(keep, a);
  Flt bl = b.length();
  if (bl > 0) b *= ball.radius * s / bl;
  Vec t = ball.pos - a * (ball.radius * f);
  if (horizontal && Renderer.mirror) b = -b; // the mirror flips x only
  Vec2 p;
  lo = ProjectToScreen(t - b, p) ? (horizontal ? p.x : p.y) : viewLo;
  hi = ProjectToScreen(t + b, p) ? (horizontal ? p.x : p.y) : viewHi;
}

// The eye inside the ball is settled before the extents, since no tangents exist there. rect may
// already be written when the last test returns false, so use it only on true.
Bool BallScreenRect(const Ball &ball, Rectangle &rect) {
  if (!ViewFrustum.testBall(ball)) return false;
  if (Distance2(CameraMatrix.pos, ball.pos) <= ball.radius * ball.radius) {
    rect = DisplayView.screenRect;
    return true;
  }
  Flt left, right, top, bottom;
  BallExtent(ball, CameraMatrix.y, true, left, right);
  if (right < left) return false;
  BallExtent(ball, CameraMatrix.x, false, top, bottom);
  rect = Rectangle(left, bottom, right, top);
  return !(top < bottom);
}

Camera &MouseCamera(Flt minDist, Flt maxDist, UInt flags) {
  Int wheel = 0;
  Vec2 delta(0, 0);
  if (CameraHooks.mouse) CameraHooks.mouse(wheel, delta);
  Camera &c = CurrentCamera;
  if (flags & MOUSE_CAMERA_ZOOM) {
    Flt w = wheel * -0.3f;
    // Opposite wheel steps cancel: one step back multiplies by 1.3 and one forward divides by 1.3,
    // and dist never changes sign.
    c.dist *= w >= 0 ? 1 + w : 1 / (1 - w);
    if (c.dist < minDist) c.dist = minDist;
    else if (c.dist > maxDist) c.dist = maxDist;
  }
  if (flags & MOUSE_CAMERA_TURN) {
    c.yaw -= delta.x;
    c.pitch += delta.y;
  }
  // Runs after the zoom, so it uses the new distance, but CameraMatrix is still the one last put
  // in effect.
  if (flags & MOUSE_CAMERA_PAN) c.at -= ScreenDeltaToWorld(delta, c.dist);
  if (flags & MOUSE_CAMERA_PAN_GROUND) {
    Flt dx = delta.x * ViewMouseScale.x, dy = delta.y * ViewMouseScale.y;
    if (DisplayView.perspective()) {
      dx *= c.dist;
      dy *= c.dist;
    }
    // Uses the yaw already turned above and leaves at.y alone, so the target keeps its height
    // whatever the pitch.
    c.at.x -= std::cos(c.yaw) * dx + std::cos(c.yaw + PI_2) * dy;
    c.at.z -= std::sin(c.yaw) * dx + std::sin(c.yaw + PI_2) * dy;
  }
  c.rebuildMatrix();
  if (!(flags & MOUSE_CAMERA_NO_VELOCITY)) c.computeVelocities(0);
  c.makeActive();
  return c;
}

} // namespace KV
