// One area cell of the World Editor, its data holder for derived editors, its undo snapshot, and
// the editor area file ("CHNK": "Heightmap", "Object", "AreaPath", then kept custom chunks).
//
// Threads: an area is worked on by one thread at a time (the main thread, the build or sync
// thread, or one worker of WorldEditor::forEachAreaParallel). WorldEditor::snapshotLock guards
// the snapshot list and snapshotTaken; WorldEditor::areaLock the technique picking.
#pragma once
#include "edit/world/AreaHeightmap.h"
#include "misc/DateTime.h"
#include "misc/File.h"
#include "misc/Memc.h"

namespace KV {

class ChunkFileWriter;
struct AreaPath;

namespace Edit {

struct Obj;
struct Area;

struct AreaCustomChunk {
  UInt version = 0;
  Int size = 0;
  Str name;
  Memc<Byte> data;
};

struct AreaSnapshot {
  VecI2 xy = VecI2(0, 0);
  DateTime modified;
  File content; // the area with all its objects, a memory file of 64 KiB blocks

  AreaSnapshot();
  ~AreaSnapshot(); // clears snapshotTaken of the area at xy
};

struct Area {
  // Data of derived editors; the base keeps the path map and the chunks it does not read.
  struct Data {
    Area *owner = nullptr;
    AreaPath *pathMap = nullptr; // owned
    Memc<AreaCustomChunk> customChunks;

    explicit Data(Area *owner) : owner(owner) {}
    virtual ~Data();
    virtual void hook0() {}
    virtual void hook1(Ptr, Ptr, Ptr, Ptr) {}
    virtual void hook2() {}
    virtual void hook3() {}
    virtual void hook4() {}
    virtual Int keepChunk(File &f, const Str &name, UInt version); // 1: keep as custom
    virtual void saveChunks(ChunkFileWriter &w);
    virtual void saveGameChunks(ChunkFileWriter &w) {} // after saveChunks: chunks of the game file
  };

  VecI2 xy;
  Bool loaded = false, changed = false, unloading = false, snapshotTaken = false;
  Bool buildMark = false;          // the world build
  Memc<Int> buildItems;            // the world build's per-stage indices
  DateTime modified;               // cleared: not valid
  Data *data = nullptr;            // while loaded
  AreaHeightmap *heightmap = nullptr; // owned
  Area *left = nullptr, *right = nullptr, *down = nullptr, *up = nullptr;
  Area *leftDown = nullptr, *leftUp = nullptr, *rightDown = nullptr, *rightUp = nullptr;
  Memc<Obj *> objectList; // the editor objects standing in this cell

  explicit Area(VecI2 xy);
  Area(const Area &) = delete;
  Area &operator=(const Area &) = delete;
  ~Area();

  HeightmapNeighbours neighbours() const;

  Bool loadData();
  Bool loadFile(const Str &folder);
  Bool load(File &f);
  Bool save(File &f, Bool all) const; // true when selected objects were left out
  Bool saveFile(const Str &folder);
  void save();
  Bool needsSave() const;
  void saveIfChanged();
  void unload(Bool all);
  void unloadData();

  void setChanged(Bool snapshot, const DateTime *time = nullptr);
  void ensureHeightmap(Bool flatBorders, Bool snapshot);
  void snapshot();

  Vec2 worldPos() const;
  Flt heightAt(const Vec2 &xz) const;
  Vec normalAt(const Vec2 &xz, Flt radius) const;
  Vec normalAtPos(const Vec &p, Flt radius) const { return normalAt(Vec2(p.x, p.z), radius); }
  void updateBox();
  void buildMesh(Bool colors, Bool removeUnused, Bool makeBuffers, HeightmapBuildWork &work);
  void updateNormals();
  // The terrain drawn again in the blend pass with the cursor's technique (WorldEditorScreen.cpp).
  void drawOverlay() const;
  // A loaded area's cursor overlay, or an unloaded cell's faint white quad.
  void drawBlend() const;
};

// "x, y": the area file's name.
Str AreaFileName(VecI2 cell);
// Exactly what AreaFileName writes for a cell with |x|, |y| <= 32767; other files are no areas.
Bool AreaFileNameValid(const Str &name);
Bool AreaFileCell(const Str &name, VecI2 &cell); // the cell of a valid area file name

} // namespace Edit
} // namespace KV
