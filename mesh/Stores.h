// The stores of animations and skeletons, as the application's shutdown empties them.
// Stand-in until skeletons and animation land: nothing can load into them yet.
#pragma once
#include "misc/Types.h"

namespace KV {

void AnimationStoreClear();
void SkeletonStoreClear();

} // namespace KV
