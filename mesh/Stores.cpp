// Animation and skeleton stores. Nothing can load into them yet.
#include "mesh/Stores.h"

namespace KV {

void AnimationStoreClear() {}
void SkeletonStoreClear() {}

} // namespace KV
