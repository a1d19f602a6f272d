// Destructible meshes ("DSTR"): a model broken into pieces, each a drawable mesh with the physical
// part that simulates it, and the 8-byte link records stored with them.
//
// A piece's mesh is read by Mesh::loadAny, names without a folder. Its physical part is a PhysPart
// of the physics layer, above this one: it is made, read and freed through the hooks that start-up
// installs (InstallDestructibleReaders); without them every piece fails to load.
#pragma once
#include "mesh/Mesh.h"
#include "misc/ResourceStore.h"
#include "misc/Str.h"

namespace KV {

class File;

// Set once at start-up, before any load; read without a lock afterwards.
struct DestructiblePieceReaders {
  Ptr (*physNew)() = nullptr;                  // an empty physical part
  void (*physDelete)(Ptr phys) = nullptr;      // releases it and its physical mesh
  Bool (*physLoad)(Ptr phys, File &f) = nullptr;
};
extern DestructiblePieceReaders DestructibleReaders;

struct DestructiblePiece {
  Mesh mesh;
  Ptr phys = nullptr; // the physical part, made and freed through DestructibleReaders

  DestructiblePiece() = default;
  DestructiblePiece(const DestructiblePiece &) = delete;
  DestructiblePiece &operator=(const DestructiblePiece &) = delete;
  ~DestructiblePiece();
};

struct DestructibleLink {
  Byte data[8]; // kept exactly as stored
};
static_assert(sizeof(DestructibleLink) == 8, "links are 8-byte records");

struct DestructiblePieces : Mems<DestructiblePiece> {
  DestructiblePieces() = default;
  DestructiblePieces(const DestructiblePieces &) = delete;
  DestructiblePieces &operator=(const DestructiblePieces &) = delete;
};

struct DestructibleMesh {
  DestructiblePieces pieces;
  Mems<DestructibleLink> links;

  DestructibleMesh() = default;
  DestructibleMesh(const DestructibleMesh &) = delete;
  DestructibleMesh &operator=(const DestructibleMesh &) = delete;
  ~DestructibleMesh() { del(); }

  DestructibleMesh &del();
  // False for a wrong magic, a version other than 0, counts beyond the bytes left, a piece that
  // fails or missing bytes; what was read before the failure stays.
  Bool load(File &f);
  Bool load(const Str &name); // paks first
};

// Loads under the store's own lock.
extern ResourceStoreOf<DestructibleMesh> DestructibleMeshStore;

} // namespace KV
