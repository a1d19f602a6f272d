// Cloth meshes (".clothmesh" files, "CLMS") and cloth: the rest shape of a piece of cloth with its
// geometry, skeleton binding and one cooked simulation mesh per scale; a cloth is one simulated
// instance of it, read back into 32-byte vertices. Main thread; cloths and cooked meshes are made
// and freed under PhysicsLock.
//
// Stand-ins until render meshes, materials and the renderer's cloth lists land: the render mesh is
// kept as the bytes of its stream (version 4 only) and written back unchanged, the material as its
// name; draw and drawShadow record nothing; the techniques are not picked.
// Sections: parameters, ClothMesh, the store, Cloth.
#pragma once
#include "math/Box.h"
#include "mesh/MeshGeometry.h"
#include "misc/Mems.h"
#include "misc/ResourceStore.h"
#include "misc/Str.h"

#include <vector>

namespace KV {

namespace Phys {
class Cloth;
struct ClothMesh;
} // namespace Phys
struct Actor;
struct Skeleton;

// --- parameters ---

enum ClothFlag : UInt {
  CLOTH_FLAG_NO_COLLISION = 0x1,
  CLOTH_FLAG_NO_SELF_COLLISION = 0x2,
  CLOTH_FLAG_COM_DAMPING = 0x4,
  CLOTH_FLAG_HARDWARE = 0x8,
};

struct ClothParams {
  UInt flags = 0;
  Flt thickness = 0.1f, density = 1, bending = 0, stretching = 0, damping = 0, friction = 0.5f, adhere = 0;
  Flt collisionResponse = 0.2f, attachmentResponse = 0.2f, pressure = 0;
};

// --- ClothMesh ---

struct ClothMesh {
  struct Cooked {
    Flt scale;
    Phys::ClothMesh *mesh;
  };
  MeshGeometry geometry;
  Mems<Byte> render; // stand-in: the render stream's bytes
  std::vector<Cooked> cooked;
  Str material;      // stand-in: the material's name, relative to the file
  const Skeleton *skeleton = nullptr;
  // boneCount records of {Byte parent, u32 name offset}, then the names, each ended by a zero.
  Mems<Byte> boneMap;
  Int boneCount = 0;

  ClothMesh() = default;
  ClothMesh(const ClothMesh &) = delete;
  ClothMesh &operator=(const ClothMesh &) = delete;
  ~ClothMesh() { del(); }

  ClothMesh &del();
  // path: the folder the file's skeleton name is relative to. Empty on failure.
  Bool load(File &f, const Str &path = Str());
  Bool load(const Str &name);
  // Re-binds the bone indexes to another skeleton by the stored names; a bone it lacks takes its
  // stored parent's new index.
  void setSkeleton(const Skeleton *skeleton);
  // The simulation mesh at a scale, cooked once; ends the program without physics.
  Phys::ClothMesh *cookedFor(Flt scale);
  CChar8 *boneName(Int i) const; // null outside the map
  Byte boneParent(Int i) const;  // 255 outside the map
};

// --- the store ---
extern ResourceStoreOf<ClothMesh> ClothMeshStore;

// --- Cloth ---

struct ClothVertex {
  Vec pos, nrm;
  Vec2 tex;
};
static_assert(sizeof(ClothVertex) == 32, "32 bytes a vertex");

struct Cloth {
  Int vertexTotal = 0;
  Int drawStamp = 0;
  Flt scale = 0;
  ClothMesh *mesh = nullptr;
  std::vector<UInt> indices;       // three a triangle
  std::vector<UInt> parents;       // one a vertex
  std::vector<ClothVertex> vertices;
  Phys::Cloth *cloth = nullptr;
  std::vector<Byte> drawList; // drawBuffers' triangles laid out flat; under DisplayLock

  Cloth() = default;
  Cloth(const Cloth &) = delete;
  Cloth &operator=(const Cloth &) = delete;
  ~Cloth() { del(); }

  // False without a scene or when no simulation mesh can be had; pose's x axis length is the scale.
  Bool create(ClothMesh &mesh, const Matrix &pose, const ClothParams &params);
  Cloth &del();

  UInt vertexCount() const; // 0 without a simulated cloth
  Vec vertexPosition(UInt i) const;
  Cloth &setVertexPosition(UInt i, const Vec &pos);
  // Without an actor the vertex is pinned at pos; with one it hangs on the actor at pos (world
  // space with globalFrame, else the actor's own).
  Cloth &attachVertex(UInt i, const Vec &pos, Actor *actor, Bool tearable = false, Bool globalFrame = true);
  Cloth &setAdhere(Flt v);
  Cloth &setGroup(Byte group); // the collision group against actors
  Box getBox() const;          // zero without a simulated cloth
  // The simulation's positions and normals into vertices (done by the draws once a step).
  void update();

  // Stand-ins until the renderer's cloth lists land: they only read the simulation back.
  void draw(const Vec &v);
  void drawShadow();
  // One triangle list straight from the vertices (read back first), under the technique the caller
  // set; the renderer calls it for each recorded cloth.
  void drawBuffers();
};

} // namespace KV
