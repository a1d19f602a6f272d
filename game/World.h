// The manager of the running world: loads a world folder, streams its areas around a centre on
// the driving thread with an area loader thread reading files ahead, runs the frame's order of
// object updates around the physics step, answers area queries, collects the visible areas and
// saves and restores the state of the visited areas.
//
// Threads: one thread drives the world (the main one, or the game's loading thread while the main
// one waits; that thread only streams, since the frame time is the main thread's). The loader
// thread reads area files of areas in state 0 and fills dataAreas, both under areaLock; areaLock
// comes first in the lock order (misc/EngineLocks.h). Every other field belongs to the driving
// thread; stopLoading and loadProgress are atomic. The rows of the object type table are written
// under areaLock and point at the game's containers; the objects are the driving thread's, and
// work on TheWorld (the world objects' world).
#pragma once
#include "game/Area.h"
#include "game/MiniMap.h"
#include "game/PathWorld.h"
#include "game/WorldSettings.h"
#include "graphics/InstanceLists.h"
#include "math/Ball.h"
#include "math/Rectangle.h"
#include "misc/CellGrid.h"
#include "misc/Memv.h"
#include "misc/Thread.h"

#include <atomic>
#include <typeinfo>

namespace KV {

class Secure;

// A row of the object type table: the exact class of its objects and their container (the game's);
// a row without a container is empty.
struct ObjTypeEntry {
  const std::type_info *type;
  Memv *container;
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
  Bool areasLoaded = false; // since the clock last heard of it: a long frame, not to be smoothed
  Byte updateStamp = 0;
  std::atomic<Flt> loadProgress{0};
  Int streamRadius = 0, radius2Near = 0, radius2Loaded = 0, radius2Keep = 0;
  Flt streamRange = 0;
  Vec2 plannedPos = Vec2(0, 0);
  VecI2 centreCell = VecI2(0, 0);
  Memc<ObjTypeEntry> objTypes; // row = obj_type value
  Memc<Game::Obj *> newObjects;
  Memc<Game::Obj *> objectsById; // sorted by UID, only while new objects are linked
  Memc<AreaRowSpan> rowSpans;
  RectangleI activeRect = RectangleI(0, 0, -1, -1), gridRect = RectangleI(0, 0, -1, -1);
  Memc<Game::Area *> activeAreas, grid, drawAreas, shadowAreas, inactiveAreas;
  Memc<Game::Area *> mirrorAreas; // the mirrored view's draw areas, exchanged with drawAreas while it draws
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

  GameWorld();
  ~GameWorld();
  GameWorld(const GameWorld &) = delete;
  GameWorld &operator=(const GameWorld &) = delete;

  // --- life ---
  GameWorld &load(const Str &world); // loadTry, else the end of the program
  Bool loadTry(const Str &world);
  void del();
  void update(const Vec2 &centre); // stream, then the frame: objects, physics, shader time
  // The streaming half of update: plans and loads the areas around centre. It reads and writes no
  // frame time, so a loading thread may run it while the main thread keeps the clock.
  void stream(const Vec2 &centre);
  // After loads: the clock keeps its delta for the next frame (main thread).
  void tellClockOfLoads();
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

  // --- objects (WorldObjects.cpp) ---
  // Row objType holds the objects of the exact class type in container (negative: nothing).
  GameWorld &registerObjType(Memv &container, Int objType, const std::type_info &type);
  template <typename T> GameWorld &registerObjType(MemvOf<T> &container, Int objType) {
    return registerObjType(container, objType, typeid(T));
  }
  Int objTypeIndex(Game::Obj &obj);
  Bool createFromArea(Game::Area &area, Bool active, AreaObject &record, Bool constant);
  Bool loadFromArea(Game::Area &area, Bool active, const Str &typeName, File &f);
  Bool loadObject(Int objType, File &f, const Vec *pos = nullptr);
  Bool createObject(ObjectParams &params, const Matrix &matrix, const UID *id = nullptr);
  Game::Obj *spawnObject(ObjectParams &params, const Matrix &matrix, const UID *id = nullptr);
  Bool placeObject(Game::Area &area, Game::Obj &obj, Int oldState);
  void refileObjects();
  void linkNewObjects();
  void updateObjects();
  void updateObjectFirst(Game::Obj &obj); // its dependency first, then the object
  Int findById(Int &first, const UID &id) const; // during linking
  void findInBall(Memc<Game::Obj *> &out, const Ball &ball, Int objType);
  Game::Area *areaOfCell(VecI2 cell); // from the cell grid, made when missing
  RectangleI cellRectOf(const Vec2 &min, const Vec2 &max) const;

  // --- state ---
  void save(File &f, void (*extra)(File &) = nullptr);
  Bool loadState(File &f, Bool (*extra)(File &) = nullptr);

  // --- queries ---
  Game::Area *areaAt(VecI2 cell) const;
  Game::Area *areaActiveAt(VecI2 cell) const;
  VecI2 areaCell(const Vec2 &pos) const { return settings.cell(pos.x, pos.y); }
  VecI2 areaCell(const Vec &pos) const { return settings.cell(pos.x, pos.z); }
  // Under the global water plane its material (depth: the signed distance, 0 or less), else the
  // first of the area's water bodies, from the last, that holds pos.
  WaterMaterial *waterAt(const Vec &pos, Flt *depth) const;
  void resetAreaShaders();

  // --- drawing ---
  void collectVisibleAreas(Memc<Game::Area *> &out, Bool sorted, const WorldView &view);
  void collectDrawAreas(const WorldView &view) { collectVisibleAreas(drawAreas, true, view); }
  void collectShadowAreas(const WorldView &view) { collectVisibleAreas(shadowAreas, false, view); }
  // The world's part of the renderer's current pass: overlays (the areas' marks, then the timed
  // ones), the shadow map (the shadow areas' objects and data), water (by Water.mode) and
  // prepare (prepareArea over the draw areas). view is the pass's own (WorldView::Current()):
  // the shadow pass collects its areas from the light's.
  void draw(const WorldView &view);
  // The prepare pass of one area: its objects' main drawing, each filed into the lists of the
  // passes its bits ask for, the data's hook (its bits file the data for the blend pass and the
  // palette passes), then with the terrain's mark the embedded instances, grass and the terrain
  // meshes. Nothing is filed while Renderer.noListFiling is set.
  void prepareArea(Game::Area &area);

  static Game::Area::Data *CreateAreaData(Game::Area &area);
  static void newAreaCell(_Cell &cell, VecI2 pos, Ptr user);
  static void deleteAreaCell(_Cell &cell);

 private:
  Bool rangeSet = false; // the radii were computed once
  void removeObjects(Game::Area &area);
  Game::Obj *newObject(Int objType, Bool constant);
  void removeObject(Game::Obj &obj);
  void clearContainers();
  void leaveList(Game::Area &area);
  void forPlanCells(const RectangleI &r, void (*func)(Game::Area &, Ptr), Ptr user);
};
extern GameWorld TheWorld;

// Files area data for the blend pass (entry kind 6; distance from the camera plane of its cell's
// middle at the camera's height); the renderer later calls its data slot 3. The palette lists
// call slots 4 and 5.
void RenderBlendAddArea(Memc<BlendEntry> &list, Game::Area::Data &data, Flt areaSize);

// Files an object for the blend pass (entry kind 5; distance of its position from the camera
// plane, while the renderer sorts); the blend walk calls its drawBlend.
void RenderBlendAddObject(Memc<BlendEntry> &list, Game::Obj &obj);
// Files an object into the list of every pass its drawMain bits ask for (Game::ObjDrawPass).
void FileObjectForPasses(Game::Obj &obj, UInt bits);

// The renderer collects TheWorld's draw areas for the view in effect before its passes; once.
void InstallWorldDrawHooks();

// Empty the object-parameter and enumeration stores (game/ObjectParams.cpp).
void ObjectParamsStoreClear();
void EnumStoreClear();

} // namespace KV
