// The stores of animations and skeletons, as the application's shutdown empties them.
#pragma once
#include "misc/Types.h"

namespace KV {

void AnimationStoreClear(); // every animation of AnimationStore
void SkeletonStoreClear();  // every skeleton of SkeletonStore

} // namespace KV
