// A bundle of meshes with one bounding box, as the world build keeps the meshes it cut, its
// "MSHG" stream (MeshFile.cpp), and MeshStore.
#pragma once
#include "mesh/Mesh.h"
#include "misc/ResourceStore.h"
#include "misc/Str.h"

namespace KV {

struct MeshBundle {
  Box box = Box(Vec(0, 0, 0), Vec(0, 0, 0));
  Mems<Mesh> meshes;

  MeshBundle() = default;
  MeshBundle(const MeshBundle &) = delete;
  MeshBundle &operator=(const MeshBundle &) = delete;

  // The mesh operations on every mesh, from the last to the first (MeshClip.cpp); renders are
  // built compressed.
  MeshBundle &delGeometry();
  MeshBundle &joinParts(Bool byMaterial, Bool byName);
  MeshBundle &buildRender();
  MeshBundle &pickTechniques();
  MeshBundle &sortByMaterial();
  // With recompute, every mesh's box first; then the union of the boxes of the meshes that have a
  // level-0 part with vertexes in its geometry or its render. False and a zero box when none has.
  Bool computeBox(Bool recompute);

  // False for an empty bundle or one outside the view; a bundle of one mesh tests only its mesh
  // (MeshDraw.cpp).
  Bool submitVisible(const Matrix &m, const Vec &vel, const Vec &angVel, Bool earlyZ) const;
  Bool submitShadowVisible(const Matrix &m) const;

  // --- files ---
  Bool saveBody(File &f, CChar *folder) const; // u16 version 0, the count, the box, the meshes
  Bool loadBody(File &f, CChar *folder);       // a failure leaves the bundle empty
  Bool save(const Str &name) const;            // "MSHG" and the stream; replaces the file atomically
  // "MSHG" or "MESH"; into an empty bundle, else appended after the meshes held (box extended).
  Bool load(File &f, CChar *folder);
  void del();
};

struct Animation;
// Import clean-up: every childless bone whose name ends in "Nub" (any case) leaves the skeleton,
// its tracks leave the animations and its vertexes go to its parent. A bound mesh's bone map is
// made again from the skeleton.
void RemoveNubBones(Mesh *mesh, Skeleton &skel, Animation *const *anims, Int animCount);

// Meshes by file name, loaded on the asking thread under the store's own lock; buffers are made
// under DisplayLock.
extern ResourceStoreOf<Mesh> MeshStore;
typedef ResourceRef<Mesh, MeshStore> MeshRef;

} // namespace KV
