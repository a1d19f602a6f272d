// The stores of animations and skeletons, as the application's shutdown empties them.
#pragma once
#include "misc/Types.h"

namespace KV {

void AnimationStoreClear();
void SkeletonStoreClear();

} // namespace KV
