// The areas of a world: one Game::Area per grid cell the world touches, and its loaded content,
// Game::Area::Data, read from and written to the area's chunk file.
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
#include "mesh/MeshBundle.h"
#include "mesh/MeshOverlay.h"
#include "mesh/Water.h"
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
  Byte flags = 0; // the object's path-mesh mode (its params' int2); stored, not read by the world
  Matrix matrix;
  MaterialRef material;
  MeshRef mesh;
  PhysBodyRef phys;
  Actor actor; // while the area is loaded

  // An object baked into a plain instance (the world build): its path-mesh mode, aligned
  // placement and resources.
  void setFromParams(const ObjectParams &params);
};

struct GrassInstance {
  Matrix matrix;
  Actor actor;
};

struct GrassEntry {
  Bool fadeNearRange = false;
  MaterialRef material;
  MeshRef mesh;
  PhysBodyRef phys;
  Memc<GrassInstance> instances;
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
  // Drawing of the data (game/AreaDraw.cpp): the shadow-map pass (embedded instances, grass, the
  // terrain, then data slot 2) and the overlay pass (mesh overlays, then decals, alpha 1).
  void drawShadowMap();
  void drawOverlays();

  struct Data {
    MeshBundle meshes; // the terrain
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
    Memc<WaterBody> water;
    Memc<Decal> decals;
    Memc<MeshOverlay> overlays;
    Memc<AreaObject> constObjects, objects;

    explicit Data(Area *area);
    virtual ~Data();
    Data(const Data &) = delete;
    Data &operator=(const Data &) = delete;

    virtual void shadersReset() {}
    virtual UInt drawMain() { return 0; }
    virtual void drawShadowMap() {}
    // What the renderer calls for data that drawMain filed: the blend pass (0x200) and the two
    // palette passes (0x4000, 0x8000).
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

// --- drawing (game/AreaDraw.cpp) ---

// The display's grass density (below 0.0002 no grass) and amount (the share of each entry's
// instances drawn); the shadow pass draws with amount 1.
extern Flt GrassDensity, GrassAmount;
// Prepare-pass and shadow-pass pieces of an area's data, against the view frustum in effect:
// embedded instances (each with its material as the override), grass within the grass range
// (fadeNear: entries that ask fade out near the range), the terrain's visible parts.
void DrawAreaEmbedded(const Game::Area::Data &data, Bool shadow);
void DrawAreaGrass(const Game::Area::Data &data, Bool shadow);
void DrawAreaTerrain(const Game::Area::Data &data, Bool shadow);

// The list writers and readers of area content, shared with the world build.
void SaveEmbedList(File &f, const Memc<EmbedInstance> &list);
Bool LoadEmbedList(File &f, Memc<EmbedInstance> &list); // version 1 records
void SaveMeshList(File &f, const Memc<GrassEntry> &list);
Bool LoadMeshList(File &f, Memc<GrassEntry> &list);
// Each a count and the records; a reader stops at the first record that fails, which leaves the
// list, and reports false.
Bool SaveDecalList(File &f, const Memc<Decal> &list);
Bool LoadDecalList(File &f, Memc<Decal> &list);
Bool SaveMeshOverlayList(File &f, const Memc<MeshOverlay> &list);
Bool LoadMeshOverlayList(File &f, Memc<MeshOverlay> &list);
Bool SaveWaterList(File &f, const Memc<WaterBody> &list);
Bool LoadWaterList(File &f, Memc<WaterBody> &list);

} // namespace KV
