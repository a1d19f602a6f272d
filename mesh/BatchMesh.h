// Batch meshes: ready-made GPU geometry from an "SFBD" file, per level of detail a list of
// elements with their own buffers, material and technique slots, beside two tables and physics
// actors that the mesh releases on deletion. Nothing in this system requests one; the store takes
// part in the display's technique refresh.
//
// The actors are added by whoever owns the mesh (nothing in this system does); deletion releases
// them through BatchMeshActorRelease, which the physics layer installs at start-up
// (InstallBatchMeshActorRelease).
//
// Loading runs under the store's lock; actors are released under PhysicsLock.
#pragma once
#include "graphics/VertexBuffer.h"
#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "misc/Memc.h"
#include "misc/Mems.h"

namespace KV {

class File;

struct BatchMeshRecord {
  Byte data[36];
};

struct BatchMeshElement {
  Mems<BatchMeshRecord> instances;
  Int value = 0;
  VertexBuffer vtx;
  IndexBuffer idx;
  MaterialRef material;
  ShaderTech *techs[PART_TECHS] = {};
  ForwardTechSet *forward = nullptr;

  void pickTechniques(Int lod);
};

struct BatchMeshLevel {
  Int value = 0;
  Mems<BatchMeshElement> elements;
};

// An actor entry: a word of the owner's and the scene's actor.
struct BatchMeshActor {
  Ptr owner, actor;
};
// Releases one actor from the physics scene, called under PhysicsLock; unset: the list is only
// emptied.
extern void (*BatchMeshActorRelease)(Ptr actor);

struct BatchMesh {
  Int countA = 0, countB = 0;
  Byte *tableA = nullptr; // countA records of 12 bytes
  Byte *tableB = nullptr; // countB records of 16 bytes
  Memc<BatchMeshActor> actors;
  Mems<BatchMeshLevel> levels;

  BatchMesh() = default;
  BatchMesh(const BatchMesh &) = delete;
  BatchMesh &operator=(const BatchMesh &) = delete;
  ~BatchMesh() { del(); }

  Int levelCount() const { return levels.count; }
  void del();
  // Material names are relative to folder. False on a wrong magic or version, a count larger than
  // the bytes left could hold, or a buffer that does not load; what was read stays until del.
  Bool load(File &f, CChar *folder);
  Bool load(const Str &name);
  void pickTechniques(); // every level's elements with the level's index as the lod
};

extern ResourceStoreOf<BatchMesh> BatchMeshStore;

} // namespace KV
