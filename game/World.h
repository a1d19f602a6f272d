// The manager of the running world: loads a world folder, streams its areas around a centre on
// the driving thread with an area loader thread reading files ahead, runs the frame's order of
// object updates around the physics step, answers area queries, collects the visible areas and
// saves and restores the state of the visited areas.
//
// Stand-ins until their subsystems land:
// - The object type table keeps a name and a maker per type; objects live in their areas' lists
//   (no per-type containers yet); areaObjectType gives the type row of an area record.
// - waterAt asks waterHook (no renderer water plane yet); the prepare pass calls the objects'
//   drawMain without filing them into the renderer's pass lists (the objects have no pass
//   operations yet).
//
// Threads: one thread drives the world (the main one, or the game's loading thread while the main
// one waits). The loader thread reads area files of areas in state 0 and fills dataAreas, both
// under areaLock; areaLock comes first in the lock order (misc/EngineLocks.h). Every other field
// belongs to the driving thread; stopLoading and loadProgress are atomic.
#pragma once
#include "game/Area.h"
#include "game/MiniMap.h"
#include "game/PathWorld.h"
#include "game/WorldSettings.h"
#include "graphics/InstanceLists.h"
#include "math/Rectangle.h"
#include "misc/CellGrid.h"
#include "misc/Thread.h"

#include <atomic>

namespace KV {

class Secure;

struct ObjTypeEntry {
  Str name;
  Game::Obj *(*make)() = nullptr;
};

// Marks that fade out: drawn with alpha = the time left clamped to 0..1, removed at 0.
struct TimedDecal {
  Flt timeLeft = 0;
  Decal decal;
};
struct TimedOverlay {
  Flt timeLeft = 0;
  MeshOverlay overlay;
};

struct AreaRowSpan {
  Int min, max;
};

// What the visibility collection needs of the view: the frustum's eight corners and twelve
// edges (pairs of corner indexes), the camera and its view direction, and the view range.
struct WorldView {
  Vec corners[8];
  Byte edges[12][2];
  Vec camera, dir;
  Flt range;
  static WorldView Box(const Vec &camera, const Vec &dir, Flt range, Flt halfWidth); // a simple one for tests
  // Of the view in effect: ViewFrustum's corners (a perspective one's apex four times), the
  // camera and the view range.
  static WorldView Current();
};

struct GameWorld {
  Bool updateAfterPhysics = true;
  Bool preloadAreas = true;
  Bool terrainDrawFlag = false;
  MiniMap miniMap;
  Secure *secure = nullptr;
  void (*objectsCreated)() = nullptr;
  Str name, dataPath;
  Bool hasCentre = false;
  std::atomic<Bool> stopLoading{false};
  Int loadCount = 0;
  Int mode = 0;
  Bool updated = false;
  Bool holdAreasFlag = false;
  Byte updateStamp = 0;
  std::atomic<Flt> loadProgress{0};
  Int streamRadius = 0, radius2Near = 0, radius2Loaded = 0, radius2Keep = 0;
  Flt streamRange = 0;
  Vec2 plannedPos = Vec2(0, 0);
  VecI2 centreCell = VecI2(0, 0);
  Memc<ObjTypeEntry> objTypes;
  Int (*areaObjectType)(const AreaObject &record) = nullptr; // type row of a record, -1 none
  Memc<Game::Obj *> newObjects;
  Memc<AreaRowSpan> rowSpans;
  RectangleI activeRect = RectangleI(0, 0, -1, -1), gridRect = RectangleI(0, 0, -1, -1);
  Memc<Game::Area *> activeAreas, grid, drawAreas, shadowAreas, inactiveAreas;
  Memc<Game::Area *> dataAreas, preloadQueue; // under areaLock
  Game::Area::Data *(*createAreaData)(Game::Area &area) = CreateAreaData;
  CellGrid cells;
  PathWorld path; // the world's path world
  WorldSettings settings;
  Memc<AreaPathNode> pathNodes;
  Memc<AreaPathLink> pathLinks;
  ThreadLock areaLock;
  Thread loader;
  ThreadEvent loaderEvent;
  Memc<TimedDecal> timedDecals;
  Memc<TimedOverlay> timedOverlays;
  Flt objectUpdateTime = 0;
  void *(*waterHook)(const Vec &pos, Flt *depth) = nullptr;

  GameWorld();
  ~GameWorld();
  GameWorld(const GameWorld &) = delete;
  GameWorld &operator=(const GameWorld &) = delete;

  // --- life ---
  GameWorld &load(const Str &world); // loadTry, else the end of the program
  Bool loadTry(const Str &world);
  void del();
  void update(const Vec2 &centre);
  void holdAreas() { holdAreasFlag = true; }

  // --- streaming ---
  void setStreamingMode(Int mode, Flt range);
  void setStreamingRange(Flt range);
  Int wantedState(VecI2 cell) const;
  void planAreas();
  void setAreaState(Game::Area &area, Int wanted, File &file);
  void loadAreaNow(Game::Area &area, File &file) { setAreaState(area, wantedState(area.cell()), file); }
  void readAreaFile(Game::Area &area, File &file);
  void loadArea(Game::Area &area, Bool active, File &file);
  void activateArea(Game::Area &area);
  void deactivateArea(Game::Area &area);
  void releaseArea(Game::Area &area);
  void unloadArea(Game::Area &area);
  void saveAreaObjects(Game::Area &area);
  void updateAreaGrid();
  void loaderThread();
  void buildAreaPathGraph();
  Str areaFile(VecI2 cell) const; // dataPath + "Area/x, y"

  // --- objects (the type table's stand-in) ---
  Int registerObjType(const Str &name, Game::Obj *(*make)());
  Str typeName(Int type) const;
  Int findType(const Str &name) const;
  Game::Obj *createFromArea(Game::Area &area, const AreaObject &record, Bool constant);
  Game::Obj *loadFromArea(Game::Area &area, const Str &typeName, File &f);
  void refileObjects();
  void updateObjects();
  void linkNewObjects();

  // --- state ---
  void save(File &f, void (*extra)(File &) = nullptr);
  Bool loadState(File &f, Bool (*extra)(File &) = nullptr);

  // --- queries ---
  Game::Area *areaAt(VecI2 cell) const;
  Game::Area *areaActiveAt(VecI2 cell) const;
  VecI2 areaCell(const Vec2 &pos) const { return settings.cell(pos.x, pos.y); }
  void *waterAt(const Vec &pos, Flt *depth) const;
  void resetAreaShaders();

  // --- drawing ---
  void collectVisibleAreas(Memc<Game::Area *> &out, Bool sorted, const WorldView &view);
  void collectDrawAreas(const WorldView &view) { collectVisibleAreas(drawAreas, true, view); }
  void collectShadowAreas(const WorldView &view) { collectVisibleAreas(shadowAreas, false, view); }
  // The world's part of the renderer's current pass: overlays (the areas' marks, then the timed
  // ones), the shadow map (the shadow areas' objects and data), water (by Water.mode) and
  // prepare (prepareArea over the draw areas).
  void draw(const WorldView &view);
  // The prepare pass of one area: its objects' main drawing, the data's hook (its bits file the
  // data for the blend pass and the palette passes), then with the terrain's mark the embedded
  // instances, grass and the terrain meshes.
  void prepareArea(Game::Area &area);

  static Game::Area::Data *CreateAreaData(Game::Area &area);
  static void newAreaCell(_Cell &cell, VecI2 pos, Ptr user);
  static void deleteAreaCell(_Cell &cell);

 private:
  Bool rangeSet = false; // the radii were computed once
  void removeObjects(Game::Area &area);
  void leaveList(Game::Area &area);
  void forPlanCells(const RectangleI &r, void (*func)(Game::Area &, Ptr), Ptr user);
};
extern GameWorld TheWorld;

// Files area data for the blend pass (entry kind 6; distance from the camera plane of its cell's
// middle at the camera's height); the renderer later calls its data slot 3. The palette lists
// call slots 4 and 5.
void RenderBlendAddArea(Memc<BlendEntry> &list, Game::Area::Data &data, Flt areaSize);

// The renderer collects TheWorld's draw areas for the view in effect before its passes; once.
void InstallWorldDrawHooks();

// Empty the object-parameter and enumeration stores (game/ObjectParams.cpp).
void ObjectParamsStoreClear();
void EnumStoreClear();

} // namespace KV
