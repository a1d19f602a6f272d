// Animation and skeleton stores. Stand-in until skeletons and animation land: nothing loads yet.
#include "mesh/Stores.h"

namespace KV {

void AnimationStoreClear() {}
void SkeletonStoreClear() {}

} // namespace KV
