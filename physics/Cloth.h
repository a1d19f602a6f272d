// Cloth meshes (".clothmesh" files, "CLMS") and cloth: the rest shape of a piece of cloth with its
// geometry, render mesh, material, skeleton binding and one cooked simulation mesh per scale; a
// cloth is one simulated instance of it, read back into 32-byte vertices and drawn from them
// through the renderer's cloth lists (graphics/InstanceLists.h). Main thread; cloths and cooked
// meshes are made and freed under PhysicsLock, drawing is under DisplayLock.
// Sections: parameters, ClothMesh, the store, Cloth.
#pragma once
#include "math/Box.h"
#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "mesh/MeshGeometry.h"
#include "mesh/MeshRender.h"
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
struct ForwardTechSet;
struct ShaderTech;
struct SkelInstance;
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
  MeshRender render; // drawn when the mesh is drawn skinned, without simulation
  std::vector<Cooked> cooked;
  MaterialRef material; // may be null
  // Per draw slot: for the render mesh's own layout, and for the cloth's vertices.
  ShaderTech *techniques[PART_TECHS] = {}, *clothTechniques[PART_TECHS] = {};
  ForwardTechSet *forwardTechnique = nullptr, *clothForwardTechnique = nullptr;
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
  // The render mesh posed by skel in place of a simulation, into the instance's lists by the render
  // path (the material as Cloth::draw chooses it); the shadow form into its shadow list.
  void draw(SkelInstance &skel) const;
  void drawShadow(SkelInstance &skel) const;
  // The techniques of the render mesh's layout and of the cloth's vertices (CLOTH_COMPONENTS) for
  // the material; none without a display (the shaders come with it).
  void pickTechniques();
  // The simulation mesh at a scale, cooked once; ends the program without physics.
  Phys::ClothMesh *cookedFor(Flt scale);
  CChar8 *boneName(Int i) const; // null outside the map
  Byte boneParent(Int i) const;  // 255 outside the map
};

// --- the store ---
extern ResourceStoreOf<ClothMesh> ClothMeshStore;

// --- Cloth ---

// The cloth's vertices: position, normal, texture coordinate (VTX_POS | VTX_NRM | VTX_TEX0).
constexpr UInt CLOTH_COMPONENTS = 19;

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

  // File the cloth into the renderer's cloth lists, when it has vertices and is in the view: the
  // solid list by the render path's technique (v kept with it), the shadow list with the shadow
  // technique. The material is MaterialOverride, else the mesh's, else FallbackMaterial.
  void draw(const Vec &v);
  void drawShadow();
  // One triangle list straight from the vertices (read back first), under the technique the caller
  // set; the renderer calls it for each recorded cloth.
  void drawBuffers();
};

} // namespace KV
