// The World Editor: the open world (folders and settings), the grid of editor areas, the editor's
// objects and world-global objects (lakes, rivers, waypoints), the undo snapshots, and what the
// world build needs of it. One instance, WorldEditorObj.
//
// Windows, views, drawing, menus and the cursor belong to the editor's own windows; this object
// keeps the data they edit. Progress is kept in atomics that a waiting thread shows.
//
// Threads: the main thread; the build thread while the main thread waits. snapshotLock guards
// `snapshots` and each area's snapshotTaken; areaLock the technique picking of rebuilt terrain.
#pragma once
#include <atomic>
#include "edit/world/EditArea.h"
#include "edit/world/EditObj.h"
#include "edit/world/EditWater.h"
#include "edit/world/EditWaypoint.h"
#include "edit/world/ObjGlobal.h"
#include "game/PathSettings.h"
#include "game/WorldSettings.h"
#include "misc/CellGrid.h"
#include "misc/Thread.h"

namespace KV {
namespace Edit {

struct EditWorldSettings {
  WorldSettings world;
  PathSettings path;
  DateTime times[6]; // controller radius, controller height, max climb, max slope, cell size, cell height

  EditWorldSettings() { reset(); }
  void reset();
  void save(File &f) const;
  Bool load(File &f);

  void setControllerRadius(Flt v);
  void setControllerHeight(Flt v);
  void setMaxClimbHeight(Flt v);
  void setMaxSlopeAngle(Flt v);
  void setCellSize(Flt v);
  Bool newerThan(const EditWorldSettings &other) const;
  Bool merge(const EditWorldSettings &other);
};

struct WorldEditor {
  // --- world and areas ---
  CellGrid areas;       // cells to Area
  Bool worldDataPending = true, worldChanged = false;
  Str sessionFolder, worldFolder, worldEditFolder, pendingOpen;
  EditWorldSettings settings;
  Byte terrainDetail = 255;
  Int mode = -1; // the active edit mode: 0 terrain, 1 objects, 2 waypoints, 3 water, 4 paths
  Flt gridLevel = 0;
  RectangleI loadedCells = RectangleI(0, 0, -1, -1);
  Flt gridStepH = 0, gridStepV = 0; // the object grid in metres, 0: no aligning
  Bool physStorage[3] = {false, false, false}; // geometry, cooked forms: the build's storage switches
  Area::Data *(*areaDataFactory)(Area &area) = nullptr; // null: a plain Area::Data

  // --- containers ---
  MemvOf<Obj> objects{32};
  Memc<Obj *> selection, pendingObjects;
  Int changeDepth = 0;
  Memc<ObjClass::Create> classTable;
  MemvOf<GlobalType> globalTypes{32};
  MemvOf<Lake> lakes{32};
  MemvOf<River> rivers{32};
  MemvOf<Waypoint> waypoints{32};
  Memc<Lake *> lakeList;
  Memc<River *> riverList;
  Memc<Waypoint *> waypointList;
  Memb<AreaSnapshot> snapshots{32};
  ThreadLock snapshotLock, areaLock;
  MaterialRef brushMaterial; // the material brush's current material: a new heightmap's material

  // --- progress (any thread) ---
  std::atomic<Flt> progress{0};
  std::atomic<Int> progressVersion{0}; // raised by every text change
  mutable ThreadLock progressLock;     // guards progressText
  Str progressText;

  WorldEditor();
  ~WorldEditor();

  Flt areaSize() const { return settings.world.areaSize; }
  VecI2 areaCell(const Vec &pos) const;
  RectangleI areaRect(const Rectangle &r) const;
  Matrix areaMatrix(VecI2 cell) const;
  Flt heightAt(const Vec2 &xz, Bool *found = nullptr) const;
  Area *findArea(VecI2 cell) const;
  Area *getArea(VecI2 cell); // created when missing
  typedef void (*AreaFunc)(Area &area, Int thread, Ptr threadData, Ptr user);
  // func on every existing area inside cells, on the processor's threads, with threadData element
  // t (of the caller's type) belonging to thread t.
  void forEachAreaParallel(const RectangleI &cells, AreaFunc func, Ptr user, _Memc &threadData);

  void clearSnapshots();
  void setProgress(Flt v);
  void setProgress(Int done, Int total);
  void setProgressText(const Str &text);
  Str getProgressText() const;

  // --- folders, sessions, settings ---
  void saveSettings();
  Bool loadSettings(const Str &folder);
  void setPaths(const Str &world, const Str &session);
  void createFolders();
  void closeWorld();
  void newWorld(Int areaSize, Int heightmapRes, Int pathRes);
  void openSession(const Str &world, const Str &session);
  void loadWorldData();
  void saveAll();
  void saveAndUnloadAll();
  Bool saveWorld(const Str &path);
  void listAreaFiles(Memc<VecI2> &cells) const;
  void del();

  // --- world-global objects ---
  GlobalType &registerGlobalType(const Str &name, Memv &objects, _Memc &list, GlobalType::CopyFunc copy);
  // "Lakes", "Rivers" and "Waypoints", as the water and waypoint modes do when they are built.
  void registerGlobalTypes();
  Bool loadGlobals(GlobalType &type, const Str &folder);
  void saveGlobals(GlobalType &type, const Str &folder);

  // --- selection ---
  void setSelected(Obj *obj, Bool on);
  void deselectAll();
  void select(Obj *obj);
  void selectOnly(Obj *obj);
  void endChange();
  // Inserting at pos: a copy of src placed and selected alone, or without src copies of the
  // selection laid out around pos (only the copies stay selected). The object mode's menu options
  // (random angle, grid aligning with gridStepH, terrain-normal aligning) come as arguments.
  void insertObject(const Vec &pos, const ObjectParams *src, Bool randomAngle = false, Bool gridAlign = false,
                    Bool normalAlign = false);
  Obj &newObject(); // an object added to `objects`
  void removeObject(Obj &obj);
};
extern WorldEditor WorldEditorObj;

} // namespace Edit
} // namespace KV
