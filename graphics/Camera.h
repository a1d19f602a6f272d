// The camera in effect, as far as drawing needs it: its matrices, its velocity and the projection
// of world positions to the screen. The renderer's camera (orbit, velocities from motion, mouse
// control) builds on these globals. Main thread only.
#pragma once
#include "math/Matrix.h"

namespace KV {

struct Camera {
  Flt yaw = 0, pitch = 0, roll = 0, dist = 1;
  Vec at = Vec(0, 0, 0);
  // Camera to world: z the view direction, y up, x right, pos the eye. The default sits at
  // (0, 0, -1) looking along +z at the origin.
  Matrix matrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, -1));
  Vec vel = Vec(0, 0, 0);    // world units per second
  Vec angVel = Vec(0, 0, 0); // axis times angle per second
  Matrix matrixPrev = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, -1));

  // Copies the camera into CurrentCamera and its matrix into CameraMatrix and CameraMatrixInv.
  Camera &makeActive();
};

extern Camera CurrentCamera;
extern Matrix CameraMatrix;    // camera to world of the view in effect
extern Matrix CameraMatrixInv; // world to view space

// World position to screen units (view centre added); false when the point is not in front of
// the near distance. The screen position is written either way.
Bool ProjectToScreen(const Vec &pos, Vec2 &screen);

} // namespace KV
