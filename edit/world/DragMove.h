// Mouse drags of the water and waypoint modes as world moves: the drag scale of the view in effect
// and the step of one frame's mouse motion along the ground and up.
//
// Threads: the Gui thread only (the camera and view in effect are the Gui thread's).
#pragma once
#include "math/Vec.h"

namespace KV {
namespace Edit {

// 1 in an orthographic view (false); the orbit distance of the camera in effect otherwise (false).
// True only in a first-person view, which the caller measures itself: the views here have none.
Bool DragScale(Flt &scale);

// One frame's mouse motion delta (screen units), scaled by g, as a move along the ground (the
// camera's right and forward axes flattened; forward turned to point away when the camera looks
// up) and a vertical move. upWhenFlat: a forward axis with no length on the ground becomes the
// camera's up axis.
void DragStep(const Vec2 &delta, Flt g, Bool upWhenFlat, Vec &ground, Flt &vertical);

} // namespace Edit
} // namespace KV
