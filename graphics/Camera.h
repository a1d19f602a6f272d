// The camera: an orbit (angles, distance, target) with the matrix built from it and its
// velocities; the camera in effect and its matrices; conversions between the world and the
// screen; the mouse camera of the editors. Main thread only; the globals are not guarded.
// Sections: camera, the camera in effect, hooks, screen and world.
#pragma once
#include "math/Matrix.h"
#include "math/Rectangle.h"

namespace KV {

struct Ball;
struct File;

// --- camera ---

struct Camera {
  Flt yaw = 0, pitch = 0, roll = 0; // radians; a negative pitch looks down
  Flt dist = 1;                     // from at to the eye
  Vec at = Vec(0, 0, 0);
  // Camera to world: z the view direction, y up, x right, pos the eye. The default sits at
  // (0, 0, -1) looking along +z at the origin.
  Matrix matrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, -1));
  Vec vel = Vec(0, 0, 0);    // world units per second
  Vec angVel = Vec(0, 0, 0); // axis times angle per second
  Matrix matrixPrev = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, -1));

  Camera &setOrbit(const Vec &at, Flt yaw, Flt pitch, Flt roll, Flt dist);
  Camera &rebuildMatrix();
  Camera &moveBy(const Vec &delta);
  // dir and up are taken as they are, neither normalised nor made perpendicular.
  Camera &lookFrom(const Vec &pos, const Vec &dir, const Vec &up);
  // Velocities from matrixPrev to matrix. Mode 1 steps with the physics of this frame, mode 2
  // with the physics step the world's objects saw; other modes with the game delta.
  Camera &computeVelocities(Int mode);
  // Becomes CurrentCamera: matrices, "MatrixCam", the view frustum, "MatrixAngVelCam".
  Camera &makeActive();

  // Version 0, the orbit, at and the matrix: 77 bytes.
  Bool save(File &f) const;
  // False with the camera unchanged for another version or a truncated record; the velocities
  // become zero and matrixPrev the loaded matrix.
  Bool load(File &f);
};

// --- the camera in effect ---

extern Camera CurrentCamera;
extern Matrix CameraMatrix;       // camera to world of the view in effect (a shadow pass replaces it)
extern Matrix CameraMatrixInv;    // world to view space
extern Matrix ActiveCameraMatrix; // of the camera made active last
extern Matrix CurrentDrawMatrix;  // object to world of the object being drawn

// CameraMatrix and its inverse, "MatrixCam", and the view frustum when asked; CurrentCamera and
// ActiveCameraMatrix stay.
void SetCamera(const Matrix &m, Bool frustum);
// At renderer start: repairs a zero distance, rebuilds the matrix, zeroes the velocities and
// makes CurrentCamera active.
void InitCurrentCamera();

// --- hooks ---

// What the velocity step needs of the physics and of the world, which stand above: they install
// these at start-up. Unset, there is no physics and the game delta is used.
struct CameraPhysicsStep {
  Bool stepped = false;     // the physics simulated in this frame
  Flt time = 0;             // the seconds it simulated in this frame
  Bool steppedPrev = false; // the same for the previous frame
  Flt timePrev = 0;
};
struct CameraHookSet {
  // False when there is no physics or its time-step mode is not 0.
  Bool (*physicsStep)(CameraPhysicsStep &step) = nullptr;
  Bool (*worldUpdatesAfterPhysics)() = nullptr;
  // The mouse wheel steps (positive forward) and the motion of this frame in screen units.
  void (*mouse)(Int &wheel, Vec2 &delta) = nullptr;
};
extern CameraHookSet CameraHooks;

// --- screen and world ---

// World position to screen units; false unless the point lies beyond the near distance. The
// screen position is written either way.
Bool ProjectToScreen(const Vec &pos, Vec2 &screen);
Bool ProjectLocalToScreen(const Vec &pos, Vec2 &screen); // pos in CurrentDrawMatrix's space
Vec2 PosToScreen(const Vec &pos);
// The world offset that moves a point at the view depth by delta on the screen.
Vec ScreenDeltaToWorld(const Vec2 &delta, Flt depth);
Vec UnprojectAtDepth(const Vec2 &screen, Flt depth);
void ScreenToRay(const Vec2 &screen, Vec &pos, Vec &dir);
// The screen rectangle a ball covers; false when it is not seen.
Bool BallScreenRect(const Ball &ball, Rectangle &rect);

enum MouseCameraFlag : UInt {
  MOUSE_CAMERA_ZOOM = 1,
  MOUSE_CAMERA_TURN = 2,
  MOUSE_CAMERA_PAN = 4,        // in the view plane
  MOUSE_CAMERA_PAN_GROUND = 8, // on the ground
  MOUSE_CAMERA_NO_VELOCITY = 16,
};
// Mouse control of CurrentCamera through CameraHooks.mouse.
Camera &MouseCamera(Flt minDist, Flt maxDist, UInt flags);

} // namespace KV
