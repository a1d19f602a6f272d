// Gathers the shape descriptors of an actor (the rules by which engine shapes become simulation
// shapes) and the mesh references its mesh shapes take, then makes the actor. Used by actor
// creation only.
#pragma once
#include "physics/Actor.h"
#include "port/physics/Sdk.h"

#include <vector>

namespace KV {

struct ActorBuilder {
  Phys::ActorDesc desc;
  std::vector<PhysMesh *> meshRefs; // one per mesh shape; the actor takes its own references

  // Sizes at least four skin widths.
  static Phys::ShapeDesc BoxDesc(const Vec &halfExtents);
  static Phys::ShapeDesc BallDesc(Flt radius);
  static Phys::ShapeDesc CapsuleDesc(Flt radius, Flt height); // height: the whole length

  // At the shape's centre minus origin; tubes become four boxes of a quarter of density each.
  void addShape(const Shape &shape, Flt density, const Vec &origin);
  void addMesh(PhysMesh *mesh, Phys::ConvexMesh *convex, Phys::TriangleMesh *triangles, Flt density);
  void applyBodyRule(Flt density, Bool kinematic);
  // Under PhysicsLock: deletes what actor held; true when nothing was added (actor empty) or
  // the actor was made.
  Bool create(Actor &actor, Flt density, Bool kinematic);
};

Str ShapeCountText(); // "\nActor Shapes: N / 65536"
[[noreturn]] void ExitNoPhysics();

} // namespace KV
