// Animation and skeleton stores. Both live in this file so that the skeletons (whose SkelAnim
// records hold counted animations) are destroyed before the animations they release.
#include "mesh/Stores.h"

#include "mesh/Animation.h"
#include "mesh/Skeleton.h"

namespace KV {

ResourceStoreOf<Animation> AnimationStore(64, [](Animation &a, ResourceElm &elm) { return a.loadFile(elm.name); });
ResourceStoreOf<Skeleton> SkeletonStore(64, [](Skeleton &s, ResourceElm &elm) { return s.loadFile(elm.name); });

void AnimationStoreClear() { AnimationStore.del(); }
void SkeletonStoreClear() { SkeletonStore.del(); }

void ClearAnimationStores() {
  AnimationStoreClear();
  SkeletonStoreClear();
}

} // namespace KV
