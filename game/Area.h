// The areas of a world: one Game::Area per grid cell the world touches, and its loaded content,
// Game::Area::Data, read from and written to the area's chunk file.
//
// Stand-ins until their subsystems land (each says what it keeps):
// - Terrain mesh bundles, decals, mesh overlays and water bodies have no file form yet: their chunks
//   ("Mesh", "Decal", "Mesh Overlay", "Water") are kept as raw bytes and written back unchanged;
//   "Terrain" needs the mesh bundle's reader and is skipped.
// - Embedded and grass instances keep their mesh by name (no mesh store yet).
//
// Threads: an area's fields belong to the world's driving thread, except that the area loader
// reads the file of an area in state 0 under the world's area lock, making its data; state is
// atomic and written after the data (release), so the driving thread may read it unlocked.
#pragma once
#include "game/AreaPath.h"
#include "game/ObjectParams.h"
#include "graphics/Image.h"
#include "math/Matrix.h"
#include "math/Shape.h"
#include "mesh/Material.h"
#include "misc/File.h"
#include "misc/Memc.h"
#include "misc/Uid.h"
#include "physics/Actor.h"
#include "physics/PhysBody.h"

#include <atomic>

namespace KV {

class ChunkFileWriter;
struct _PathMesh;

// An object record of an area: its parameters and its UID.
struct AreaObject {
  ObjectParams params;
  UID id;

  void save(File &f) const;     // varint 0, the UID, the parameter body
  Bool load(File &f);           // varint 0 required
  Bool loadWithoutId(File &f);  // older records: a new UID, then the body
  void copyWithId(const AreaObject &src);
};

struct EmbedInstance {
  Byte flags = 0;
  Matrix matrix;
  MaterialRef material;
  Str mesh; // by name until the mesh store lands
  PhysBodyRef phys;
  Actor actor; // while the area is loaded
};

struct GrassInstance {
  Matrix matrix;
  Actor actor;
};

struct GrassEntry {
  Bool fadeNearRange = false;
  MaterialRef material;
  Str mesh;
  PhysBodyRef phys;
  Memc<GrassInstance> instances;
};

// A chunk kept as it was read until its reader lands.
struct AreaRawChunk {
  UInt version = 0;
  Memc<Byte> data;
  Bool is() const { return data.count > 0; }
};

namespace Game {

struct Obj;

struct Area {
  Bool visited = false;
  Int x = 0, y = 0;
  std::atomic<Int> state{0}; // 0 unloaded, 1 data read, 2 loaded inactive, 3 active
  Memc<Obj *> objects;
  File stored; // growable memory, a chunk file without the end byte
  struct Data;
  Data *data = nullptr;

  explicit Area(VecI2 cell);
  virtual ~Area();
  Area(const Area &) = delete;
  Area &operator=(const Area &) = delete;

  VecI2 cell() const { return VecI2(x, y); }

  // Appends the object's save to stored as a chunk named by its obj_type name; nothing when its
  // type has no name.
  void saveObject(Obj &obj);
  // Cell, visited, the stored file's size and bytes; false (nothing written) when not visited and
  // stored is empty.
  Bool saveStored(File &f, VecI2 cell);
  // Visited, the size and that many bytes appended to stored; false when cut short.
  Bool loadStored(File &f);
  void resetShaders();

  struct Data {
    AreaRawChunk meshChunk; // the terrain meshes, kept as read until mesh bundles load
    Memc<EmbedInstance> embedded;
    Box embeddedBox = Box(Vec(0, 0, 0), Vec(0, 0, 0));
    Memc<GrassEntry> grass;
    Box grassBox = Box(Vec(0, 0, 0), Vec(0, 0, 0));
    Area *area;
    Int firstPathNode = 0;
    Image heightImage, materialImage;
    PhysBody phys;
    Actor physActor;
    _PathMesh *pathMesh = nullptr;
    AreaPath *pathGrid = nullptr;
    Memc<MaterialRef> materials;
    AreaRawChunk water, decals, overlays;       // stand-ins for their lists
    Memc<AreaObject> constObjects, objects;

    explicit Data(Area *area);
    virtual ~Data();
    Data(const Data &) = delete;
    Data &operator=(const Data &) = delete;

    virtual void shadersReset() {}
    virtual UInt drawMain() { return 0; }
    virtual void drawShadowMap() {}
    virtual void drawHook3() {}
    virtual void drawHook4() {}
    virtual void drawHook5() {}
    virtual void loadChunk(File &, const Str &, UInt) {}
    virtual void released() {}
    virtual void loaded() {}
    virtual void deactivated() {}
    virtual void activated() {}
    virtual Bool changed() { return false; }
    virtual void saveChunks(ChunkFileWriter &) {}

    // Reads the chunks in any order; a file that is no chunk file leaves the data empty. Always
    // true; a damaged chunk stops the walk with what was read kept.
    Bool load(File &f);
    void save(File &f) const;
    // The "PathMesh" chunk's content.
    void savePathMesh(File &f) const;
  };
};

} // namespace Game

// The list writers and readers of area content, shared with the world build.
void SaveEmbedList(File &f, const Memc<EmbedInstance> &list);
Bool LoadEmbedList(File &f, Memc<EmbedInstance> &list); // version 1 records
void SaveMeshList(File &f, const Memc<GrassEntry> &list);
Bool LoadMeshList(File &f, Memc<GrassEntry> &list);

} // namespace KV
