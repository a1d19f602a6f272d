// 2D drawing of images and shapes in screen units, and the 2D layer's screen transform.
#pragma once
#include "math/Color.h"
#include "math/Rectangle.h"
#include "math/Vec.h"
#include "misc/Types.h"

namespace KV {

// "Coords" from the Gui scale and the base extent, after every view change. The renderer's
// viewport record (its own flag and offsets) is not read yet: 2D drawing always covers the
// display.
void UpdateScreenTransform2D();

} // namespace KV
