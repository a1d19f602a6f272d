// Answers of the scene's queries: the hit record, and the callbacks that receive every hit of a
// sweep or every actor of a cut.
#pragma once
#include "math/Vec.h"
#include "physics/Physics.h"
#include "port/physics/Sdk.h"

namespace KV {

struct QueryHit {
  Int group = 0;   // the hit actor's group
  UInt face = 0;   // triangle index on triangle meshes
  Flt frac = 0;    // of the query vector
  Flt dist = 0;    // along the query vector
  Vec pos = Vec(0, 0, 0), normal = Vec(0, 0, 0);
  Ptr user = nullptr;
  Game::Obj *owner = nullptr;
  Phys::Actor *actor = nullptr;
};

// False from hit stops the query.
struct PhysHitCallback {
  virtual Bool hit(QueryHit &hit) = 0;
};
struct PhysCutsCallback {
  virtual Bool hit(ActorBrief &actor) = 0;
};

// Turns the scene's shape reports of a cut into actors: consecutive shapes of one actor are
// reported once, so an actor whose shapes another actor's shape comes between is reported again.
struct CutsCallback : Phys::ShapeReport {
  Phys::Actor *last = nullptr;
  PhysCutsCallback &callback;
  explicit CutsCallback(PhysCutsCallback &callback) : callback(callback) {}
  Bool onShape(Phys::Actor *a, Int shape) override;
};

} // namespace KV
