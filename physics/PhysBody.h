// Physical bodies: the collision geometry of an object as a density and a list of parts, each a
// shape or a shared physical mesh (a convex hull or a triangle mesh), and their ".phys" files
// ("PHYS", older one-part "PHSB"/"PHSP").
// Meshes keep their geometry in up to three forms: the engine's own geometry (the universal mesh),
// cooked bytes (port/physics/Sdk.h gives the layout, stored in the files unchanged) and Bullet's
// serialised tree; they make the simulation's mesh from the bytes, or cook the universal mesh.
// Sections: PhysMesh, PhysPart, PhysBody, the store, destructible pieces.
#pragma once
#include "math/Color.h"
#include "math/Shape.h"
#include "misc/Mems.h"
#include "misc/ResourceStore.h"

#include <atomic>
#include <vector>

namespace KV {

namespace Phys {
struct ConvexMesh;
struct TriangleMesh;
} // namespace Phys
struct MeshGeometry;
struct Mesh;

enum PhysPartType : Int {
  PHYS_NONE = 0,
  PHYS_SHAPE = 1,
  PHYS_CONVEX = 2,
  PHYS_MESH = 3,
};

// --- PhysMesh ---
// Shared through counted references (interlocked). Made by PhysMesh::make, freed by the last
// release. Creation and release of the simulation meshes run under PhysicsLock; cooking outside.
struct PhysMesh {
  struct Scaled {
    Flt scale;
    Ptr mesh; // Phys::ConvexMesh or Phys::TriangleMesh by kind
  };
  std::vector<Scaled> scaled; // guarded by PhysicsLock
  Int kind = PHYS_NONE;
  MeshGeometry *universal = nullptr; // owned; positions and faces
  std::atomic<Int> refs{0};
  Mems<Byte> cooked;
  Mems<Byte> bulletData; // Bullet's bytes start at bulletOffset (a 16-byte boundary)
  Int bulletOffset = 0, bulletSize = 0;
  Phys::ConvexMesh *convex = nullptr;
  Phys::TriangleMesh *triangles = nullptr;

  PhysMesh() = default;
  PhysMesh(const PhysMesh &) = delete;
  PhysMesh &operator=(const PhysMesh &) = delete;
  ~PhysMesh() { del(); }

  // A new shared mesh with one reference, its fields taken from src (left empty).
  static PhysMesh *make(PhysMesh &src);
  static void addRef(PhysMesh *mesh);
  // At 0 references the mesh is deleted; below 0 the program ends. The pointer is cleared.
  static void release(PhysMesh *&mesh);
  static Int live(); // meshes that exist (tests)

  void del();
  void swap(PhysMesh &other); // everything but the count
  PhysMesh *copy() const;     // a new mesh with the same data, built
  void copySources(PhysMesh &dest) const; // kind, universal mesh, cooked and Bullet bytes
  // Deleted first; an empty geometry gives an empty mesh and true. Cooked, built, and the universal
  // mesh made from the simulation mesh (so a computed hull is what it keeps).
  Bool createConvex(const MeshGeometry &geometry, Bool fromFaces);
  Bool createMesh(const MeshGeometry &geometry);
  // Only without cooked bytes; the end of the program without physics. fromFaces with faces: the
  // faces are the hull, else the hull of the points is computed.
  Bool cookConvex(const MeshGeometry &geometry, Bool fromFaces);
  Bool cookMesh(const MeshGeometry &geometry);
  Bool universalFromSdk(); // the simulation mesh's points and triangles; false without one
  // The simulation mesh from the cooked bytes, when physics is created; then the source forms are
  // freed when the application asks for it (APP_RELEASE_PHYS_SOURCE).
  void build();
  // The mesh at scale, cooked once per scale; the unscaled one for 1, or when that fails.
  Phys::ConvexMesh *convexFor(Flt scale);
  Phys::TriangleMesh *meshFor(Flt scale);
  Bool getBox(Box &box) const;
  Bool hasBullet() const { return bulletSize > 0; }
  const Byte *bullet() const { return bulletData.data + bulletOffset; }
  void setBullet(const Byte *bytes, Int size); // copied to a 16-byte boundary
  // The forms present for drawing and rescaling: the points and triangles of the simulation mesh.
  Bool meshData(std::vector<Vec> &points, std::vector<UInt> &triangles) const;
  void draw(const Color &color) const; // wire lines (physics/DebugDraw.cpp)
  // Keeps the forms asked for (bullet implies universal; asking neither universal nor physx keeps
  // universal), makes the missing ones it can and frees the others; true when exactly the asked
  // forms are present.
  Bool setStorage(Bool universal, Bool physx, Bool bullet, Bool *changed = nullptr);
};

// --- PhysPart ---
struct PhysPart {
  Flt density = 0;
  Shape shape;
  Int type = PHYS_NONE;
  PhysMesh *mesh = nullptr; // one counted reference for convex and mesh parts

  PhysPart() = default;
  PhysPart(const PhysPart &src) { *this = src; }
  PhysPart &operator=(const PhysPart &src); // the mesh is copied, not shared
  ~PhysPart() { del(); }

  PhysPart &create(const Shape &shape, Flt density);
  PhysPart &create(const Box &box, Flt density) { return create(Shape(box), density); }
  PhysPart &create(const Capsule &capsule, Flt density) { return create(Shape(capsule), density); }
  // From a geometry's positions and faces (quads split in two), cooked: the faces are the hull with
  // fromFaces, else the hull of the points is computed. An empty geometry gives an empty part and
  // true.
  Bool createConvex(const MeshGeometry &geometry, Flt density, Bool fromFaces);
  Bool createMesh(const MeshGeometry &geometry); // density 0
  // The level-0 parts joined, coplanar triangles made quads and flat faces merged first.
  Bool createMesh(const Mesh &mesh);
  PhysPart &createMeshOrExit(const MeshGeometry &geometry); // "PhysPart::createMesh" on failure
  PhysPart &del();
  void build();
  Phys::ConvexMesh *convexFor(Flt scale);
  Phys::TriangleMesh *meshFor(Flt scale);
  // On a copy of the mesh, swapped in: a shared mesh stays as the other holders have it.
  Bool setStorage(Bool universal, Bool physx, Bool bullet, Bool *changed = nullptr);

  // The part form (version 3). A load clears the part first; counts are bounded by the bytes left.
  Bool save(File &f) const;
  Bool load(File &f);
  Bool saveFile(File &f) const; // "PHSP" and the part form
  Bool loadFile(File &f);       // "PHSB"/"PHSP": the part form; "PHYS": the body's first part
};

// --- PhysBody ---
struct PhysBody {
  Flt density = 1;
  Mems<PhysPart> parts;

  PhysBody &del(); // no parts, density 1
  PhysPart &newPart();
  Bool getBox(Box &box) const; // the union of the parts' boxes; false and a zero box for none

  Bool save(File &f) const;       // "PHYS" and the body form
  Bool save(const Str &name) const; // replaces the file atomically
  Bool load(File &f);
  Bool load(const Str &name); // pak set first, then disk
  Bool loadAdd(File &f);      // the parts of another body appended, the densities averaged
  void draw(const Color &color) const; // every part, wire (physics/DebugDraw.cpp)
  // Every part from the last to the first; true when all reached the asked forms.
  Bool setStorage(Bool universal, Bool physx, Bool bullet, Bool *changed = nullptr);
};

// --- the store ---
extern ResourceStoreOf<PhysBody> PhysBodyStore;

// --- destructible pieces ---
// The physical parts of destructible pieces ("DSTR") are PhysParts, made, read and freed through
// the mesh layer's DestructibleReaders; start-up installs them.
void InstallDestructibleReaders();

} // namespace KV
