// World manager: life, frame, streaming, the loader thread, saved state and queries.
#include "game/World.h"

#include "game/PathMesh.h"
#include "game/WorldObj.h"
#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/Frustum.h"
#include "graphics/Renderer.h"
#include "graphics/ShaderMatrices.h"
#include "graphics/View.h"
#include "misc/App.h"
#include "misc/ChunkFile.h"
#include "misc/Clock.h"
#include "misc/EngineLocks.h"
#include "misc/FileSystem.h"
#include "misc/PakSet.h"
#include "misc/Text.h"
#include "physics/Physics.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace KV {

// Keeps a window of areas loaded around a moving centre, saves and restores their state, and picks
// the ones to draw. stream() notices that the centre moved, and planAreas gives the cells in reach
// a state from 0 to 3 (unloaded, data in memory, loaded but frozen, active), which setAreaState
// brings about. A loader thread reads files of the outer ring ahead of need and shares the preload
// queue and the area lists with the planner under areaLock. Once the states are settled a plan
// rebuilds the grid behind areaAt, which the queries and the view collection read.
GameWorld TheWorld;


// The smallest 32-bit value, stored twice where a cell position would stand, ends the area records
// in save and is what loadState looks for.
static constexpr Int WORLD_END = Int(0x80000000u);
// Bounds max - min on each axis, so at most 16384 cells across; the (w + 1) * (h + 1) grid then
// stays within 268435456 cells, which an Int holds.
static constexpr Int COVERAGE_LIMIT = 16384;
static void CheckCoverage(const RectangleI &r, Long w, Long h);

// --- construction ---

Game::Area::Data *GameWorld::CreateAreaData(Game::Area &area) { return new Game::Area::Data(&area); }

// A failed allocation gives null data instead of an exception, so the walkers over cells test
// cell.data before using it.
void GameWorld::newAreaCell(_Cell &cell, VecI2 pos, Ptr) { cell.data = new (std::nothrow) Game::Area(pos); }

void GameWorld::deleteAreaCell(_Cell &cell) {
  delete static_cast<Game::Area *>(cell.data);
  cell.data = nullptr;
}

GameWorld::GameWorld() {
  cells.create = newAreaCell;
  cells.dataDtor = deleteAreaCell;
  cells.user = this;
  loaderEvent.create();
}

GameWorld::~GameWorld() {
  del();
  loader.del(-1);
  loaderEvent.del();
}

// --- life ---

static Bool LoaderTurn(Thread &thread) {
  static_cast<GameWorld *>(thread.user())->loaderThread();
  return true;
}

// Returns false with no world loaded when the name is empty or its folders are missing. del() runs
// before areaLock is taken because it waits for the loader thread, which may need that lock to
// finish its turn. The settings are read before path.create, which needs the area size.
Bool GameWorld::loadTry(const Str &world) {
  del();
  {
    ThreadLockGuard guard(areaLock);
    if (!world.length() || !PathExists(world) || !PathExists(world + "/Game")) return false;
    name = world;
    dataPath = world + "/Game/";
    settings.reset();
    File f;
    if (f.read(dataPath + "Settings")) settings.load(f);
    if (!path.create(settings.areaSize)) ExitWithError("Can't initialize PathWorld");
    miniMap.load(world);
  }
  loader.create(LoaderTurn, 0, 0, 0, this);
  Clock.skipSmoothing();
  return true;
}

GameWorld &GameWorld::load(const Str &world) {
  if (!loadTry(world)) {
    const Str text = Str(LangText(u"Can't load world ", LANG_POLISH, u"Nie można wczytać świata ")) + "\"" + world + "\".";
    ExitWithError(text.text());
  }
  return *this;
}

static void UnloadCell(_Cell &cell, Ptr world) {
  if (cell.data) static_cast<GameWorld *>(world)->unloadArea(*static_cast<Game::Area *>(cell.data));
}

// The loader is ended outside areaLock: its turn takes that lock, so waiting for it with the lock
// held could go on for ever.
void GameWorld::del() {
  // The stop request comes first: a loader that took the signal must see it, not wait again.
  loader.requestStop();
  loader.resume();
  loaderEvent.signal();
  loader.del(-1);
  {
    ThreadLockGuard guard(areaLock);
    refileObjects();
    // Unloading comes before the clearing below because it still needs those members: unloadArea
    // writes changed data under dataPath, takes its tile out of path and its area out of a state
    // list.
    cells.forEachCell(UnloadCell, this);
    clearContainers();
    activeRect = gridRect = RectangleI(0, 0, -1, -1);
    rowSpans.del();
    activeAreas.del();
    inactiveAreas.del();
    dataAreas.del();
    preloadQueue.del();
    drawAreas.del();
    mirrorAreas.del();
    shadowAreas.del();
    grid.del();
    newObjects.del();
    path.del();
    cells.del();
    pathNodes.del();
    pathLinks.del();
    timedDecals.del();
    timedOverlays.del();
    miniMap.del();
    name.clear();
    dataPath.clear();
  }
  plannedPos = Vec2(0, 0);
  centreCell = VecI2(0, 0);
  hasCentre = updated = false;
}

// --- the frame ---

static void CreateCellOf(const Str &entry, CellGrid &cells) {
  // Turns a file name such as "3, -4" into cell (3, -4). The extra %c catches trailing text: "3,
  // -4.bak" converts three values instead of two and is ignored, as is a name with a character
  // above 127.
  Int x, y;
  Char8 rest;
  char buffer[64];
  Int n = 0;
  for (Int i = 0; i < entry.length() && n < 63; i++) {
    const Char c = entry.charAt(i);
    if (c > 127) return;
    buffer[n++] = char(c);
  }
  buffer[n] = 0;
  if (std::sscanf(buffer, "%d, %d%c", &x, &y, &rest) == 2) cells.getCell(VecI2(x, y));
}

void GameWorld::update(const Vec2 &centre) {
  stream(centre);
  tellClockOfLoads();
  if (newObjects.count) linkNewObjects();
  // The flag moves the object update from before the physics step to after it, when refileObjects
  // has run.
  if (!updateAfterPhysics) updateObjects();
  const Flt dt = Clock.gameDelta;
  Physics.beginStep(dt);
  for (Int i = timedDecals.count - 1; i >= 0; i--)
    if ((timedDecals[i].timeLeft -= dt) <= 0) timedDecals.removeAt(i, true);
  for (Int i = timedOverlays.count - 1; i >= 0; i--)
    if ((timedOverlays[i].timeLeft -= dt) <= 0) timedOverlays.removeAt(i, true);
  AnimateShaderTime();
  Physics.endStep();
  refileObjects();
  if (updateAfterPhysics) updateObjects();
}

void GameWorld::stream(const Vec2 &centre) {
  updateStamp++;
  updated = true;
  holdAreasFlag = false;
  loadProgress.store(0, std::memory_order_relaxed);
  if (mode == 0) {
    // The larger axis distance from the last planned position must exceed one area; crossing a
    // border is not enough. With areas of 64 planned at x = 10, a centre at x = 70 is in the next
    // cell but has moved 60, so nothing happens; at x = 75 it has moved 65 and a plan is made. A
    // centre swaying over a border thus causes no reloading.
    const Flt moved = Max(Abs(centre.x - plannedPos.x), Abs(centre.y - plannedPos.y));
    if (!hasCentre || moved > settings.areaSize) {
      const VecI2 cell = areaCell(centre);
      if (!hasCentre || cell != centreCell) {
        plannedPos = centre;
        centreCell = cell;
        hasCentre = true;
        planAreas();
      }
    }
  } else if (mode == 1 && !hasCentre) {
    // Mode 1 gets here once per world: it makes a cell for each area file found and plans them all
    // as active. The flag must be up before planAreas, since wantedState answers 0 without a
    // centre.
    hasCentre = true;
    // The disk folders, then the pak set's (a world shipped in data.pak).
    auto list = [&](const Str &folder) {
      for (FileSearch search(folder); search.next();)
        if (search.type() == FINFO_FILE) CreateCellOf(search.name(), cells);
    };
    const Bool full = dataPath.charAt(0) == '/' || dataPath.charAt(0) == '\\';
    if (!full && DataFolder().length()) list(DataFolder() + dataPath + "Area");
    list(dataPath + "Area");
    if (!full) {
      Memc<Str> names; // taken under the set's lock, the cells made after it
      {
        ThreadLockGuard guard(Paks.lock());
        if (const PakSetElm *folder = Paks.find(dataPath + "Area"))
          for (Int i = 0; i < folder->children; i++) {
            const PakEntry &e = *Paks.index()[folder->firstChild + i].entry;
            if (!e.folder() && !e.removed()) names.add(Str(e.name));
          }
      }
      for (Int i = 0; i < names.count; i++) CreateCellOf(names[i], cells);
    }
    planAreas();
  }
}

void GameWorld::tellClockOfLoads() {
  if (!areasLoaded) return;
  areasLoaded = false;
  Clock.skipSmoothing();
}

// --- streaming ---

void GameWorld::setStreamingMode(Int newMode, Flt range) {
  // A change of mode empties the world, so one has to be loaded again afterwards. del() also
  // lowers hasCentre, which keeps setStreamingRange from starting a plan, and so from taking
  // areaLock again, under the guard below.
  del();
  ThreadLockGuard guard(areaLock);
  objTypes.del();
  mode = newMode;
  setStreamingRange(range);
}

void GameWorld::setStreamingRange(Flt range) {
  if (rangeSet && Equal(range, streamRange, 3.5e-5f)) return;
  rangeSet = true;
  const Int old = streamRadius;
  streamRange = range;
  // Turns the range into squared cell distances for wantedState. Range 100 with areas of 64 gives
  // 100 / 64 + 2.2 = 3.76, so r = 3; the near limit is 3.5 squared plus 0.5, cut to 12. The other
  // two add a cell's diagonal, 1.414, to r + 0.5 and r + 1.5: 4.914 squared gives 24 and 5.914
  // squared gives 35.
  const Int r = TruncToInt(range / settings.areaSize + 2.2f);
  streamRadius = r;
  radius2Near = TruncToInt((Flt(r) + 0.5f) * (Flt(r) + 0.5f) + 0.5f);
  const Dbl a = Dbl(r) + 0.5 + 1.414213562373095, b = Dbl(r) + 1.5 + 1.414213562373095;
  radius2Loaded = TruncToInt(a * a + 0.5);
  radius2Keep = TruncToInt(b * b + 0.5);
  if (mode == 0 && hasCentre && streamRadius != old) {
    planAreas();
    tellClockOfLoads();
  }
}

Int GameWorld::wantedState(VecI2 cell) const {
  if (!hasCentre) return 0;
  if (mode == 1) return 3;
  if (mode != 0) return 0;
  // With limits 12, 24 and 35, offset (3, 1) has 10 and is active, (3, 2) has 13 and is frozen,
  // (5, 0) has 25 and keeps its data, and (6, 0) has 36 and is unloaded. Int squares would
  // overflow from a distance of 46341 cells.
  const Long dx = Long(cell.x) - centreCell.x, dz = Long(cell.y) - centreCell.y;
  const Long d2 = dx * dx + dz * dz;
  if (d2 <= radius2Near) return 3;
  if (d2 <= radius2Loaded) return 2;
  if (d2 <= radius2Keep) return 1;
  return 0;
}

struct PlanWalk {
  GameWorld *world;
  File *file;
  void (*func)(PlanWalk &, Game::Area &);
};

static void PlanCell(_Cell &cell, Ptr user) {
  PlanWalk &w = *static_cast<PlanWalk *>(user);
  if (cell.data) w.func(w, *static_cast<Game::Area *>(cell.data));
}

void GameWorld::planAreas() {
  if (mode != 0 && mode != 1) return;
  if (mode == 0) {
    // Before the ring's cells are made: a ring too wide gives the coverage message, not a failed
    // allocation.
    const Long e = Long(streamRadius) + 2;
    CheckCoverage(RectangleI(Int(centreCell.x - e), Int(centreCell.y - e), Int(centreCell.x + e), Int(centreCell.y + e)), 2 * e, 2 * e);
  }
  // Raised before waiting for the lock: the loader holds areaLock over its whole queue and tests
  // this flag between files, so the wait lasts for at most the file being read.
  stopLoading.store(true, std::memory_order_release);
  {
    ThreadLockGuard guard(areaLock);
    const Int e = streamRadius + 1;
    RectangleI r(centreCell.x - e, centreCell.y - e, centreCell.x + e, centreCell.y + e);
    File file;
    PlanWalk walk{this, &file, nullptr};
    auto overCells = [&](void (*func)(PlanWalk &, Game::Area &)) {
      walk.func = func;
      if (mode == 1) cells.forEachCell(PlanCell, &walk);
      else cells.forEachCellCreate(r, PlanCell, &walk);
    };
    // Counted before the states change, so that each load can add its share to loadProgress.
    loadCount = 0;
    overCells([](PlanWalk &w, Game::Area &a) {
      const Int want = w.world->wantedState(a.cell()), s = a.state.load(std::memory_order_relaxed);
      if (want >= 2 && s <= 1) w.world->loadCount++;
    });
    refileObjects();
    // Areas already in a list are settled first, wherever they lie: after a long move they may be
    // outside r, and the walk over r below would leave them loaded. The loops run backwards
    // because a transition takes the area out of its list.
    for (Memc<Game::Area *> *list : {&activeAreas, &inactiveAreas, &dataAreas})
      for (Int i = list->count - 1; i >= 0; i--) {
        if (i >= list->count) continue; // a transition took more than one element out
        Game::Area &a = *(*list)[i];
        setAreaState(a, wantedState(a.cell()), file);
      }
    overCells([](PlanWalk &w, Game::Area &a) { w.world->setAreaState(a, w.world->wantedState(a.cell()), *w.file); });
    r.extend(1);
    preloadQueue.clear();
    if (preloadAreas && mode == 0) {
      walk.func = [](PlanWalk &w, Game::Area &a) {
        if (a.state.load(std::memory_order_relaxed) == 0 && w.world->wantedState(a.cell()) == 1) w.world->preloadQueue.add(&a);
      };
      // The outer row's cells are made here: the keep ring reaches into it, and an area the
      // loader never saw is read on this thread once it comes within the loaded ring.
      cells.forEachCellCreate(r, PlanCell, &walk);
    }
    if (preloadQueue.count) loaderEvent.signal();
    // Lowered while the lock is still held. The loader signalled above waits for areaLock, and if
    // it came through with the flag still up it would read nothing and empty the queue.
    stopLoading.store(false, std::memory_order_release);
  }
  updateAreaGrid();
  buildAreaPathGraph();
  if (mode == 0) {
    const Int e = streamRadius + 2;
    const RectangleI tiles(miniMap.tileCell(VecI2(centreCell.x - e, centreCell.y - e)),
                           miniMap.tileCell(VecI2(centreCell.x + e, centreCell.y + e)));
    if (miniMap.areasPerImage > 0) miniMap.dropTilesOutside(&tiles);
  }
}

// An area already in the wanted state is left alone. A wanted 1 with state 0 does nothing, because
// reading ahead is the loader's part. Once holdAreasFlag is up the remaining transitions are
// skipped, until stream() lowers it.
void GameWorld::setAreaState(Game::Area &area, Int wanted, File &file) {
  if (holdAreasFlag) return;
  const Int s = area.state.load(std::memory_order_relaxed);
  switch (wanted) {
    case 0:
      if (s) unloadArea(area);
      break;
    case 1:
      if (s >= 2) releaseArea(area);
      break;
    case 2:
      if (s <= 1) loadArea(area, false, file);
      else if (s == 3) deactivateArea(area);
      break;
    case 3:
      if (s <= 1) loadArea(area, true, file);
      else if (s == 2) activateArea(area);
      break;
  }
}

// The name must have the form CreateCellOf parses: cell (3, -4) under "W/Game/" is "W/Game/Area/3,
// -4".
Str GameWorld::areaFile(VecI2 cell) const {
  Str s = dataPath + "Area/";
  s += cell.x;
  s += ", ";
  s += cell.y;
  return s;
}

// Reads the area's file into new data, or leaves it without data.
static void ReadData(GameWorld &w, Game::Area &area, File &file) {
  if (file.read(w.areaFile(area.cell()), w.secure)) {
    Game::Area::Data *data = w.createAreaData(area);
    data->load(file);
    area.data = data;
  }
  file.close();
}

// An area without a file also goes to state 1, with null data, so it is not looked for again until
// it has been unloaded.
void GameWorld::readAreaFile(Game::Area &area, File &file) {
  if (area.state.load(std::memory_order_relaxed) != 0) return;
  ReadData(*this, area, file);
  dataAreas.add(&area);
  area.state.store(1, std::memory_order_release); // after the data: areaAt reads it unlocked
}

void GameWorld::leaveList(Game::Area &area) {
  Memc<Game::Area *> *list = nullptr;
  // The present state names the list to search, so this must be called before the new state is
  // stored.
  switch (area.state.load(std::memory_order_relaxed)) {
    case 1: list = &dataAreas; break;
    case 2: list = &inactiveAreas; break;
    case 3: list = &activeAreas; break;
    default: return;
  }
  const Int i = list->find(&area);
  if (i >= 0) list->removeAt(i);
}

static void MakeInstanceActor(Actor &actor, PhysBody *body, const Matrix &m) {
  if (!body) return;
  const Flt scale = m.x.length();
  // The scale is taken from the x axis alone and handed to the actor, while the pose keeps unit
  // axes: an x axis of (0, 0, 2) gives scale 2 and (0, 0, 1).
  actor.create(*body, 0, scale, false);
  Matrix pose = m;
  static_cast<Matrix3x3 &>(pose).normalize();
  actor.setPose(pose).setGroup(31);
}

// Brings an area from state 0 or 1 to 2 or 3. Data the loader has read ahead is used as it is;
// otherwise the file is read here. Without a file the area still gets its stored objects and its
// new state.
void GameWorld::loadArea(Game::Area &area, Bool active, File &file) {
  const Int s = area.state.load(std::memory_order_relaxed);
  if (s >= 2) return;
  if (s == 0) ReadData(*this, area, file);
  Game::Area::Data *data = area.data;
  if (data) {
    for (Int i = data->constObjects.count - 1; i >= 0; i--) createFromArea(area, active, data->constObjects[i], true);
    // On later loads the ordinary objects come from area.stored, where saveAreaObjects put them;
    // making them from the file again would double them. Constant objects are not stored, so the
    // file supplies them each time.
    if (!area.visited)
      for (Int i = data->objects.count - 1; i >= 0; i--) createFromArea(area, active, data->objects[i], false);
  }
  area.stored.pos(0);
  {
    ChunkFileReader r;
    if (area.stored.size() && r.init(area.stored))
      while (File *c = r.next()) loadFromArea(area, active, r.name(), *c);
  }
  // The objects are live again, so their saved form is dropped until the next save writes a new
  // one.
  area.stored.resetMemory();
  leaveList(area);
  (active ? activeAreas : inactiveAreas).add(&area);
  area.state.store(active ? 3 : 2, std::memory_order_release);
  if (data) {
    if (data->phys.parts.count) {
      data->physActor.create(data->phys, 0, 1, false);
      data->physActor.setGroup(31);
    }
    for (Int i = 0; i < data->embedded.count; i++) {
      EmbedInstance &e = data->embedded[i];
      MakeInstanceActor(e.actor, e.phys.resource(), e.matrix);
    }
    for (Int g = 0; g < data->grass.count; g++) {
      GrassEntry &entry = data->grass[g];
      for (Int i = 0; i < entry.instances.count; i++)
        MakeInstanceActor(entry.instances[i].actor, entry.phys.resource(), entry.instances[i].matrix);
    }
    // Rebuilt around the obstacles already over it: the area's objects registered theirs
    // above, when the tile was not there to be marked.
    if (path.areaSize > 0) path.setAreaMesh(data->pathMesh, area.x, area.y, true);
    data->loaded();
    if (active) data->activated();
    else data->deactivated();
  }
  area.visited = true;
  // With four areas to load each adds 0.25; Min holds the sum at 1 when rounding or a further load
  // would pass it.
  if (loadCount) loadProgress.store(Min(1.0f, loadProgress.load(std::memory_order_relaxed) + 1.0f / Flt(loadCount)));
  areasLoaded = true; // the clock hears of it from the main thread (tellClockOfLoads)
}

void GameWorld::activateArea(Game::Area &area) {
  if (area.state.load(std::memory_order_relaxed) != 2) return;
  for (Int i = area.objects.count - 1; i >= 0; i--) area.objects[i]->unfreeze();
  leaveList(area);
  activeAreas.add(&area);
  area.state.store(3, std::memory_order_release);
  if (area.data) area.data->activated();
}

void GameWorld::deactivateArea(Game::Area &area) {
  if (area.state.load(std::memory_order_relaxed) != 3) return;
  for (Int i = area.objects.count - 1; i >= 0; i--) area.objects[i]->freeze();
  leaveList(area);
  inactiveAreas.add(&area);
  area.state.store(2, std::memory_order_release);
  if (area.data) area.data->deactivated();
}

static void DropActors(Game::Area::Data &data) {
  data.physActor.del();
  for (Int i = 0; i < data.embedded.count; i++) data.embedded[i].actor.del();
  for (Int g = 0; g < data.grass.count; g++)
    for (Int i = 0; i < data.grass[g].instances.count; i++) data.grass[g].instances[i].actor.del();
}

// Rebuilds area.stored from the live objects, so it may be called only while they exist.
void GameWorld::saveAreaObjects(Game::Area &area) {
  area.stored.resetMemory();
  for (Int i = 0; i < area.objects.count; i++) {
    Game::Obj &o = *area.objects[i];
    if (!o.constant && o.savable()) area.saveObject(o);
  }
}

void GameWorld::removeObjects(Game::Area &area) {
  // Removing one object can shrink the list by more than one, hence the second test of the index.
  for (Int i = area.objects.count - 1; i >= 0; i--)
    if (i < area.objects.count) removeObject(*area.objects[i]);
  area.objects.del();
}

static void RemoveTile(PathWorld &path, const Game::Area &area) {
  if (path.areaSize > 0) path.setAreaMesh(nullptr, area.x, area.y, false);
}

// The objects are saved before they are removed, since loadArea will make them again from
// area.stored; area.data stays, so coming back needs no file read.
void GameWorld::releaseArea(Game::Area &area) {
  if (area.state.load(std::memory_order_relaxed) < 2) return;
  if (area.data) {
    area.data->released();
    DropActors(*area.data);
  }
  saveAreaObjects(area);
  RemoveTile(path, area);
  removeObjects(area);
  leaveList(area);
  dataAreas.add(&area);
  area.state.store(1, std::memory_order_release);
}

void GameWorld::unloadArea(Game::Area &area) {
  const Int s = area.state.load(std::memory_order_relaxed);
  if (s == 0) return;
  // At state 1 no objects are live, and saving now would replace the contents of area.stored with
  // nothing.
  if (s >= 2) {
    saveAreaObjects(area);
    if (area.data) DropActors(*area.data);
  }
  RemoveTile(path, area);
  if (area.data) {
    if (area.data->changed()) {
      // Replaced whole or not at all: a failed write keeps the old file.
      FolderCreate(dataPath + "Area/");
      File f;
      f.writeMemory(65536, secure);
      area.data->save(f);
      f.pos(0);
      const Str file = areaFile(area.cell());
      if (!FileReplace(f, file, nullptr, Str())) std::fprintf(stderr, "Can't write the area file %s\n", AnsiStr(file).text());
    }
  }
  removeObjects(area);
  leaveList(area);
  // Lowered before the data is deleted, so that areaAt answers null from here on.
  area.state.store(0, std::memory_order_release);
  delete area.data;
  area.data = nullptr;
}

static void IncludeCell(_Cell &cell, Ptr user) {
  RectangleI &r = *static_cast<RectangleI *>(user);
  // A min above max marks the rectangle as still empty. The first cell replaces it, because
  // including would draw in the origin: a lone cell (5, 7) must give (5, 7) to (5, 7).
  if (r.min.x > r.max.x) r = RectangleI(cell.pos(), cell.pos());
  else r.include(cell.pos());
}

static void PutCell(_Cell &cell, Ptr user) {
  GameWorld &w = *static_cast<GameWorld *>(user);
  const VecI2 p = cell.pos();
  const Int width = w.gridRect.max.x - w.gridRect.min.x + 1;
  // Row by row from the grid's corner: with gridRect starting at (-2, 3) and 5 wide, cell (0, 4)
  // goes to 1 * 5 + 2 = 7. areaAt computes the same index.
  w.grid[(p.y - w.gridRect.min.y) * width + (p.x - w.gridRect.min.x)] = static_cast<Game::Area *>(cell.data);
}

// The grid over r (w by h cells across) must fit: wider or taller than the limit ends the program
// with the coverage.
static void CheckCoverage(const RectangleI &r, Long w, Long h) {
  if (w < COVERAGE_LIMIT && h < COVERAGE_LIMIT) return;
  Str text("Loaded Game::Area coverage exceeds allowed memory limits!\nLoaded Area coordinates:\nMin: ");
  text += r.min.x;
  text += ", ";
  text += r.min.y;
  text += ", Max: ";
  text += r.max.x;
  text += ", ";
  text += r.max.y;
  text += "\nWidth: ";
  text += Int(w);
  text += ", Height: ";
  text += Int(h);
  text += "\nTotal Areas: ";
  text += Int(w * h);
  ExitWithError(text.text());
}

void GameWorld::updateAreaGrid() {
  if (mode == 0) {
    // With radius 3 around cell (10, 10) the active rectangle is 7 to 13 and the grid 5 to 15 on
    // each axis, 121 entries. The two extra rows per side hold frozen and data-only cells, which
    // areaAt can find.
    activeRect = RectangleI(centreCell.x - streamRadius, centreCell.y - streamRadius, centreCell.x + streamRadius,
                            centreCell.y + streamRadius);
    gridRect = activeRect;
    gridRect.extend(2);
  } else {
    RectangleI r(0, 0, -1, -1);
    cells.forEachCell(IncludeCell, &r);
    if (r.min.x > r.max.x) r = RectangleI(0, 0, 0, 0);
    gridRect = activeRect = r;
  }
  CheckCoverage(gridRect, Long(gridRect.max.x) - gridRect.min.x, Long(gridRect.max.y) - gridRect.min.y);
  const Long w = Long(gridRect.max.x) - gridRect.min.x, h = Long(gridRect.max.y) - gridRect.min.y;
  grid.clear();
  grid.resizeZeroed(Int((w + 1) * (h + 1)));
  cells.forEachCellIn(gridRect, PutCell, this);
  // One span per active row plus a spare one on each side; collectVisibleAreas writes into the
  // spares.
  rowSpans.resize(activeRect.max.y - activeRect.min.y + 3);
}

// One turn of the loader: wait for a signal, then read queued files until done or until a plan
// raises stopLoading. The wait stands outside areaLock, so a sleeping loader does not block the
// planner.
void GameWorld::loaderThread() {
  loaderEvent.wait(-1);
  if (loader.stopping()) return;
  File file;
  ThreadLockGuard guard(areaLock);
  for (Int i = preloadQueue.count - 1; i >= 0 && !stopLoading.load(std::memory_order_acquire); i--)
    readAreaFile(*preloadQueue[i], file);
  preloadQueue.clear(); // the unread ones too: a re-plan queues them again
}

static Int FindActive(VecI2 cell, Ptr user) {
  const Memc<AreaPathGraphArea> &areas = *static_cast<Memc<AreaPathGraphArea> *>(user);
  for (Int i = 0; i < areas.count; i++)
    if (areas[i].cell == cell) return i;
  return -1;
}

void GameWorld::buildAreaPathGraph() {
  Memc<AreaPathGraphArea> areas;
  for (Int i = 0; i < activeAreas.count; i++) {
    Game::Area &a = *activeAreas[i];
    // FindActive gives positions in this same list, so an area left out here is answered with -1.
    if (!a.data) continue;
    areas.add(AreaPathGraphArea{a.cell(), a.data->pathGrid, &a.data->firstPathNode});
  }
  BuildAreaPathGraph(pathNodes, pathLinks, settings.pathRes, areas, FindActive, &areas);
}

// --- state ---

struct SaveWalk {
  GameWorld *world;
  File *file;
};

static void SaveCell(_Cell &cell, Ptr user) {
  SaveWalk &w = *static_cast<SaveWalk *>(user);
  Game::Area *area = static_cast<Game::Area *>(cell.data);
  if (!area) return;
  // Areas with live objects have their stored form refreshed first; the others are written from
  // what area.stored already holds.
  if (area->state.load(std::memory_order_relaxed) >= 2) w.world->saveAreaObjects(*area);
  area->saveStored(*w.file, cell.pos());
}

// Writes version 0, the world name, the stored objects of the cells whether loaded or not, the end
// pair, and then what extra adds. loadState reads in the same order.
void GameWorld::save(File &f, void (*extra)(File &)) {
  Clock.skipSmoothing();
  refileObjects();
  f.putVarUInt(0);
  f.putStr(name);
  SaveWalk walk{this, &f};
  cells.forEachCell(SaveCell, &walk);
  f.putInt(WORLD_END).putInt(WORLD_END);
  if (extra) extra(f);
}

// A saved world name must stay inside the data folders: no root, drive or ".." part.
static Bool SafeWorldName(const Str &n) {
  if (!n.length()) return false;
  const Char first = n.charAt(0);
  if (first == '/' || first == '\\' || (n.length() >= 2 && n.charAt(1) == ':')) return false;
  Int partStart = 0;
  // Runs one index past the last character so that the final part is tested too. In "a/../b" the
  // slash at 4 closes a part of two dots that began at 2, and the name is refused; "a..b" passes.
  for (Int i = 0; i <= n.length(); i++) {
    const Char c = n.charAt(i);
    if (c == '/' || c == '\\' || c == 0) {
      if (i - partStart == 2 && n.charAt(partStart) == '.' && n.charAt(partStart + 1) == '.') return false;
      partStart = i + 1;
    }
  }
  return true;
}

// The cells get just their stored objects here; the areas load with the next stream(), as loadTry
// has left no centre. A failure at any point ends in del(), so even a refused header leaves no
// world loaded.
Bool GameWorld::loadState(File &f, Bool (*extra)(File &)) {
  UInt version;
  Str world;
  Bool ok = f.getVarUInt(version) && version == 0 && f.getStr(world) && SafeWorldName(world) && loadTry(world);
  while (ok) {
    Int xy[2];
    if (!f.get(xy, 8)) {
      ok = false;
      break;
    }
    if (xy[0] == WORLD_END && xy[1] == WORLD_END) {
      if (extra && !extra(f)) ok = false;
      break;
    }
    _Cell *cell = cells.getCell(VecI2(xy[0], xy[1]));
    if (!cell || !cell->data || !static_cast<Game::Area *>(cell->data)->loadStored(f)) ok = false;
  }
  if (!ok) del();
  return ok;
}

// --- queries ---

Game::Area *GameWorld::areaAt(VecI2 c) const {
  if (c.x < gridRect.min.x || c.x > gridRect.max.x || c.y < gridRect.min.y || c.y > gridRect.max.y || !grid.count)
    return nullptr;
  const Int width = gridRect.max.x - gridRect.min.x + 1;
  Game::Area *a = grid[(c.y - gridRect.min.y) * width + (c.x - gridRect.min.x)];
  // The acquire pairs with the release in readAreaFile: whoever sees the state stored there also
  // sees the data stored before it.
  return a && a->state.load(std::memory_order_acquire) != 0 ? a : nullptr;
}

Game::Area *GameWorld::areaActiveAt(VecI2 c) const {
  if (c.x < activeRect.min.x || c.x > activeRect.max.x || c.y < activeRect.min.y || c.y > activeRect.max.y) return nullptr;
  Game::Area *a = areaAt(c);
  return a && a->state.load(std::memory_order_acquire) == 3 ? a : nullptr;
}

WaterMaterial *GameWorld::waterAt(const Vec &pos, Flt *depth) const {
  // The global plane wins over the area's own bodies. Its depth is zero or negative, since the
  // point lies on the plane or behind it.
  if (Water.planeOn) {
    const Flt d = DistPointPlane(pos, Water.planePos, Water.planeNormal);
    if (d <= 0) {
      if (depth) *depth = d;
      return &Water;
    }
  }
  const Game::Area *a = areaAt(areaCell(pos));
  if (!a || !a->data) return nullptr;
  const Memc<WaterBody> &bodies = a->data->water;
  for (Int i = bodies.count - 1; i >= 0; i--)
    if (bodies[i].heightAt(pos, depth)) return bodies[i].material;
  return nullptr;
}

void GameWorld::resetAreaShaders() {
  ThreadLockGuard guard(areaLock);
  for (Memc<Game::Area *> *list : {&activeAreas, &inactiveAreas, &dataAreas})
    for (Int i = list->count - 1; i >= 0; i--) (*list)[i]->resetShaders();
}

namespace {
// A shading change (the render path among them) re-picks the areas' own meshes too, as the
// stores' meshes are: without it the terrain keeps techniques made for the former settings. The
// area lock comes before DisplayLock, which the display's reset may hold.
void ResetWorldShaders() {
  DisplayLockStepOut out;
  TheWorld.resetAreaShaders();
}
// The comma expression sets the hook while statics are initialised; the Bool just carries it.
[[maybe_unused]] const Bool WorldShadersHookSet = (ResetShadersHooks.world = ResetWorldShaders, true);
} // namespace

} // namespace KV

// --- drawing ---

namespace KV {

WorldView WorldView::Box(const Vec &camera, const Vec &dir, Flt range, Flt halfWidth) {
  WorldView v;
  v.camera = camera;
  v.dir = dir;
  v.range = range;
  // For a view straight up or down the horizontal perpendicular is zero, and the 1e-6 floor keeps
  // the division finite; dir itself must not be zero.
  const Vec f = dir * (1 / dir.length()), side = Vec(-f.z, 0, f.x) * (1 / Max(1e-6f, Vec2(f.x, f.z).length()));
  const Vec up(0, halfWidth, 0);
  for (Int i = 0; i < 8; i++)
    v.corners[i] = camera + f * ((i & 4) ? range : 0) + side * ((i & 1) ? halfWidth : -halfWidth) + ((i & 2) ? up : -up);
  // Each pair differs in one bit of the corner number: the first four edges in bit 0, the next
  // four in bit 1, the last four in bit 2.
  const Byte e[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3}, {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  std::memcpy(v.edges, e, sizeof(e));
  return v;
}

WorldView WorldView::Current() {
  WorldView v;
  const Frustum &f = ViewFrustum;
  // Corner i: bit 0 the +x side, bit 1 the +y side, bit 2 the far side, as Box makes them.
  static const Byte persp[8] = {0, 0, 0, 0, 4, 3, 1, 2}, box[8] = {3, 2, 0, 1, 7, 6, 4, 5};
  // In perspective the four near corners are all point 0, so the edges between them have no
  // length; WalkSegment visits at most one cell for such an edge.
  const Byte *map = f.persp ? persp : box;
  for (Int i = 0; i < 8; i++) v.corners[i] = f.points[map[i]];
  v.camera = CameraMatrix.pos;
  v.dir = CameraMatrix.z;
  v.range = ActiveView.range;
  const Byte e[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3}, {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  std::memcpy(v.edges, e, sizeof(e));
  return v;
}

// Calls visit for every cell a segment passes through (cell-centre coordinates), clipped first to
// the rows lo.y..hi.y so that far or non-finite points cost nothing; the parts beyond the columns
// lo.x..hi.x visit the border column of their side in every row they cross.
template <typename F> static void WalkSegment(Vec2 a, Vec2 b, const Vec2 &lo, const Vec2 &hi, F visit) {
  const Vec2 d(b.x - a.x, b.y - a.y);
  // Keeps t0..t1 of the segment where lo <= a + d t <= hi along one axis.
  auto clip = [](Flt a0, Flt d0, Flt low, Flt high, Flt &t0, Flt &t1) {
    // From 0 moving 10 with bounds 2 and 6, -2 / -10 raises t0 to 0.2 and 6 / 10 lowers t1 to 0.6.
    // A NaN fails the self-comparison, and a segment parallel to the bounds is kept when it lies
    // between them.
    const Flt p[2] = {-d0, d0}, q[2] = {a0 - low, high - a0};
    for (Int i = 0; i < 2; i++) {
      if (!(q[i] == q[i])) return false;
      if (p[i] == 0) {
        if (q[i] < 0) return false;
        continue;
      }
      const Flt t = q[i] / p[i];
      if (p[i] < 0) t0 = Max(t0, t);
      else t1 = Min(t1, t);
    }
    return t0 <= t1;
  };
  Flt t0 = 0, t1 = 1;
  if (!(d.x == d.x) || !clip(a.y, d.y, lo.y, hi.y, t0, t1)) return;
  auto at = [&](Flt t) { return Vec2(a.x + d.x * t, a.y + d.y * t); };
  auto beside = [&](Flt ta, Flt tb) { // a part wholly beyond one side of the columns
    if (!(ta < tb)) return;
    const Vec2 p = at(ta), q = at(tb);
    const Int col = (p.x + q.x) * 0.5f < lo.x ? Floor(lo.x) : Floor(hi.x);
    for (Int y = Floor(Min(p.y, q.y)), y1 = Floor(Max(p.y, q.y)); y <= y1; y++) visit(col, y);
  };
  // Copies, because a failed clip may already have changed them; beside then needs the whole part
  // from t0 to t1, which lies on one side of the columns.
  Flt u0 = t0, u1 = t1;
  if (!clip(a.x, d.x, lo.x, hi.x, u0, u1)) {
    beside(t0, t1);
    return;
  }
  beside(t0, u0);
  beside(u1, t1);
  const Vec2 s = at(u0), e = at(u1);
  Int x = Floor(s.x), y = Floor(s.y);
  const Int ex = Floor(e.x), ey = Floor(e.y);
  const Int sx = e.x > s.x ? 1 : -1, sy = e.y > s.y ? 1 : -1;
  const Flt dx = Abs(e.x - s.x), dy = Abs(e.y - s.y);
  // tx and ty are the fractions of the way at which the next column and row borders are crossed.
  // From (0.5, 0.5) to (2.5, 1.5) they start at 0.25 and 0.5 with steps 0.5 and 1, and the cells
  // are (0, 0), (1, 0), (1, 1), (2, 1). An axis without movement gets 2, beyond the end at 1, so
  // the other is stepped.
  Flt tx = dx > 0 ? ((sx > 0 ? Flt(x + 1) - s.x : s.x - Flt(x)) / dx) : 2.0f;
  Flt ty = dy > 0 ? ((sy > 0 ? Flt(y + 1) - s.y : s.y - Flt(y)) / dy) : 2.0f;
  const Flt stepX = dx > 0 ? 1 / dx : 2.0f, stepY = dy > 0 ? 1 / dy : 2.0f;
  visit(x, y);
  for (Int n = Abs(ex - x) + Abs(ey - y); n > 0; n--) {
    if (tx < ty) {
      x += sx;
      tx += stepX;
    } else {
      y += sy;
      ty += stepY;
    }
    visit(x, y);
  }
}

// Projects the view's edges onto the ground, keeps the leftmost and rightmost cell of each row,
// and adds the active areas between them; a convex volume covers a row without gaps. With sorted
// the areas come out from near to far along the rounded view direction and are also limited by
// distance.
void GameWorld::collectVisibleAreas(Memc<Game::Area *> &out, Bool sorted, const WorldView &view) {
  if (!name.length() || !rowSpans.count) return;
  out.clear();
  const Flt size = settings.areaSize;
  Vec2 pts[8];
  Int firstRow = 0x7FFFFFFF, lastRow = -0x7FFFFFFF;
  for (Int i = 0; i < 8; i++) {
    // Whole numbers fall on cell centres here. With areas of 64, x = 100 gives 1.06, between the
    // centres of cells 1 and 2, which is why a visit below widens by x and x + 1, and in two rows.
    pts[i] = Vec2(view.corners[i].x / size - 0.5f, view.corners[i].z / size - 0.5f);
    firstRow = Min(firstRow, Floor(pts[i].y));
    lastRow = Max(lastRow, Floor(pts[i].y) + 1);
  }
  firstRow = Max(firstRow, activeRect.min.y);
  lastRow = Min(lastRow, activeRect.max.y);
  const Int base = activeRect.min.y - 1;
  for (Int i = 0; i < rowSpans.count; i++) rowSpans[i] = AreaRowSpan{0, -1};
  if (firstRow > lastRow) return;
  auto widen = [&](Int row, Int x) {
    AreaRowSpan &s = rowSpans[row - base];
    if (s.min > s.max) s = AreaRowSpan{x, x + 1};
    else {
      s.min = Min(s.min, x);
      s.max = Max(s.max, x + 1);
    }
  };
  const Vec2 lo(Flt(activeRect.min.x) - 2, Flt(firstRow) - 2), hi(Flt(activeRect.max.x) + 2, Flt(lastRow) + 2);
  for (auto &e : view.edges)
    WalkSegment(pts[e[0]], pts[e[1]], lo, hi, [&](Int cx, Int cz) {
      if (cz < firstRow - 1 || cz > lastRow) return;
      widen(cz, cx);
      widen(cz + 1, cx);
    });
  Int colMin = 0x7FFFFFFF, colMax = -0x7FFFFFFF;
  for (Int r = firstRow; r <= lastRow; r++) {
    const AreaRowSpan &s = rowSpans[r - base];
    if (s.min <= s.max) {
      colMin = Min(colMin, s.min);
      colMax = Max(colMax, s.max);
    }
  }
  colMin = Max(colMin, activeRect.min.x);
  colMax = Min(colMax, activeRect.max.x);
  if (colMin > colMax) return;
  auto inSpan = [&](Int x, Int y) {
    const AreaRowSpan &s = rowSpans[y - base];
    return x >= s.min && x <= s.max;
  };
  if (!sorted) {
    for (Int y = firstRow; y <= lastRow; y++)
      for (Int x = Max(rowSpans[y - base].min, colMin); x <= Min(rowSpans[y - base].max, colMax); x++)
        if (Game::Area *a = areaActiveAt(VecI2(x, y))) out.add(a);
    return;
  }
  // The direction is rounded to one of eight steps: (0.9, 0.3) divided by 0.9 gives (1, 0). w
  // leads away from the camera and u runs along a line across the view; a view straight down takes
  // (0, 1).
  const Flt m = Max(Abs(view.dir.x), Abs(view.dir.z));
  VecI2 w = m > 0 ? VecI2(Round(view.dir.x / m), Round(view.dir.z / m)) : VecI2(0, 1);
  if (w == VecI2(0, 0)) w = VecI2(0, 1);
  VecI2 u(w.y, -w.x);
  // For these four directions u is turned round so that it leads from the starting edges into the
  // rectangle. For w = (1, 1) the start is the low corner and u becomes (-1, 1); the opposite sign
  // would leave by the first row at once.
  if (w == VecI2(1, 1) || w == VecI2(1, 0) || w == VecI2(-1, -1) || w == VecI2(0, -1)) u = VecI2(-u.x, -u.y);
  const Int D = TruncToInt(view.range / size + 2.2f);
  const Long D2 = Long(D) * D;
  const VecI2 cam(Floor(view.camera.x / size), Floor(view.camera.z / size));
  auto inRange = [&](const VecI2 &c) { return c.x >= colMin && c.x <= colMax && c.y >= firstRow && c.y <= lastRow; };
  VecI2 start(w.x < 0 ? colMax : colMin, w.y < 0 ? lastRow : firstRow);
  for (;;) {
    for (VecI2 c = start; inRange(c); c = VecI2(c.x + u.x, c.y + u.y)) {
      const Long dx = Long(c.x) - cam.x, dz = Long(c.y) - cam.y;
      if (!inSpan(c.x, c.y) || dx * dx + dz * dz > D2) continue;
      if (Game::Area *a = areaActiveAt(c)) out.add(a);
    }
    if (w.x && inRange(VecI2(start.x + w.x, start.y))) start.x += w.x;
    else if (w.y && inRange(VecI2(start.x, start.y + w.y))) start.y += w.y;
    else break;
  }
}

static const Matrix WorldIdentity(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));

static void DrawWaterOf(Game::Area &area) {
  if (!area.data) return;
  for (Int i = area.data->water.count - 1; i >= 0; i--) area.data->water[i].draw();
}

void GameWorld::draw(const WorldView &view) {
  switch (Renderer.drawPass) {
    case PASS_OVERLAY:
      for (Int i = 0; i < drawAreas.count; i++) drawAreas[i]->drawOverlays();
      SetDrawMatrixSingle(WorldIdentity);
      // Sat turns the last second into a fade: 3 seconds left draw at 1, a quarter second at 0.25.
      for (Int i = 0; i < timedOverlays.count; i++) {
        const TimedOverlay &t = timedOverlays[i];
        if (ViewFrustum.testBox(t.overlay.box)) t.overlay.draw(Sat(t.timeLeft));
      }
      for (Int i = 0; i < timedDecals.count; i++) timedDecals[i].decal.draw(Sat(timedDecals[i].timeLeft));
      break;
    case PASS_SHADOW_MAP: {
      collectShadowAreas(view);
      for (Int i = 0; i < shadowAreas.count; i++) {
        Game::Area &a = *shadowAreas[i];
        for (Int k = a.objects.count - 1; k >= 0; k--) a.objects[k]->drawShadowMap();
      }
      // GrassAmount outlives this pass, so the value in force before the areas draw with 1 has to
      // be put back.
      const Flt amount = GrassAmount;
      GrassAmount = 1;
      for (Int i = 0; i < shadowAreas.count; i++) shadowAreas[i]->drawShadowMap();
      GrassAmount = amount;
      break;
    }
    case PASS_WATER:
      switch (Water.mode) {
        case 0:
          for (Int i = 0; i < drawAreas.count; i++) DrawWaterOf(*drawAreas[i]);
          break;
        case 1:
          // Reflection requests: the first chosen plane ends the search.
          for (Int i = 0; i < drawAreas.count; i++) {
            if (Renderer.reflectionRequested && Renderer.reflectionPriority >= 0) break;
            DrawWaterOf(*drawAreas[i]);
          }
          break;
        case 2:
          if (Game::Area *a = areaActiveAt(VecI2(Floor(view.camera.x / settings.areaSize), Floor(view.camera.z / settings.areaSize))))
            DrawWaterOf(*a);
          break;
      }
      break;
    case PASS_PREPARE:
      for (Int i = 0; i < drawAreas.count; i++) prepareArea(*drawAreas[i]);
      break;
    default: break;
  }
}

namespace {
void (*OuterPrepareFrame)() = nullptr;
void PrepareFrame() {
  if (OuterPrepareFrame) OuterPrepareFrame();
  if (TheWorld.name.length()) TheWorld.collectDrawAreas(WorldView::Current());
}
void (*OuterMirrorDrawAreas)(Bool) = nullptr;
void MirrorDrawAreas(Bool mirrored) {
  if (OuterMirrorDrawAreas) OuterMirrorDrawAreas(mirrored);
  if (!TheWorld.name.length()) return;
  // The call with true sets the main view's list aside in mirrorAreas and collects one for the
  // reflection; the call with false swaps it back. The calls must come in such pairs.
  std::swap(TheWorld.drawAreas, TheWorld.mirrorAreas);
  // No list is kept past its view: areas may unload before the next reflection.
  if (mirrored) {
    TheWorld.drawAreas.clear();
    TheWorld.collectDrawAreas(WorldView::Current());
  } else {
    TheWorld.mirrorAreas.clear();
  }
}
} // namespace

void InstallWorldDrawHooks() {
  static Bool installed = false;
  // A second run would store PrepareFrame and MirrorDrawAreas as their own outer hooks, and they
  // would call themselves without end.
  if (installed) return;
  installed = true;
  OuterPrepareFrame = RendererHooks.prepareFrame;
  RendererHooks.prepareFrame = PrepareFrame;
  OuterMirrorDrawAreas = RendererHooks.mirrorDrawAreas;
  RendererHooks.mirrorDrawAreas = MirrorDrawAreas;
}

void RenderBlendAddArea(Memc<BlendEntry> &list, Game::Area::Data &data, Flt areaSize) {
  const Game::Area &a = *data.area;
  BlendEntry &e = list.New();
  e.kind = 6;
  e.distance = 0;
  if (Renderer.sortBlend) {
    // The area's middle at the camera's height. With areas of 64, area (2, 0) has x = 160 and z =
    // 32, which for a camera at the origin facing +z gives a distance of 32.
    const Vec mid((Flt(a.x) + 0.5f) * areaSize, CameraMatrix.pos.y, (Flt(a.y) + 0.5f) * areaSize);
    e.distance = DistPointPlane(mid, CameraMatrix.pos, CameraMatrix.z);
  }
  e.key2 = e.key3 = 0;
  e.object = &data;
  e.draw = [](Ptr d, Int) { static_cast<Game::Area::Data *>(d)->drawHook3(); };
}

void RenderBlendAddObject(Memc<BlendEntry> &list, Game::Obj &obj) {
  BlendEntry &e = list.New();
  e.kind = 5;
  e.distance = Renderer.sortBlend ? DistPointPlane(obj.pos(), CameraMatrix.pos, CameraMatrix.z) : 0;
  e.key2 = e.key3 = 0;
  e.object = &obj;
  e.draw = [](Ptr o, Int) { static_cast<Game::Obj *>(o)->drawBlend(); };
}

namespace {
// The object lists by the pass bit that asks for them, and the operation each pass calls.
struct ObjPassList {
  UInt bit;
  Int list;
  void (*draw)(Ptr object);
};
const ObjPassList ObjPassLists[] = {
    {Game::OBJ_PASS_OVERLAY, LIST_OVERLAY, [](Ptr o) { static_cast<Game::Obj *>(o)->drawOverlayPass(); }},
    {Game::OBJ_PASS_PALETTE0, LIST_PALETTE0, [](Ptr o) { static_cast<Game::Obj *>(o)->drawPalettePass0(); }},
    {Game::OBJ_PASS_PALETTE1, LIST_PALETTE1, [](Ptr o) { static_cast<Game::Obj *>(o)->drawPalettePass1(); }},
    {Game::OBJ_PASS_SOLID_EXTRA, LIST_SOLID_EXTRA, [](Ptr o) { static_cast<Game::Obj *>(o)->drawSolidExtra(); }},
    {Game::OBJ_PASS_AMBIENT, LIST_AMBIENT, [](Ptr o) { static_cast<Game::Obj *>(o)->drawAmbientPass(); }},
    {Game::OBJ_PASS_SET_COLOR, LIST_SET_COLOR, [](Ptr o) { static_cast<Game::Obj *>(o)->drawSetColorPass(); }},
    {Game::OBJ_PASS_BEHIND, LIST_BEHIND, [](Ptr o) { static_cast<Game::Obj *>(o)->drawBehindPass(); }},
};
} // namespace

// An object can ask for several passes at once and is then filed in each list whose bit is set.
void FileObjectForPasses(Game::Obj &obj, UInt bits) {
  if (bits & Game::OBJ_PASS_BLEND) RenderBlendAddObject(BlendList, obj);
  for (const ObjPassList &l : ObjPassLists)
    if (bits & l.bit) ObjectLists[l.list].add(PassObject{&obj, l.draw});
}

void GameWorld::prepareArea(Game::Area &area) {
  const Bool filing = !Renderer.noListFiling;
  for (Int i = area.objects.count - 1; i >= 0; i--) {
    Game::Obj &o = *area.objects[i];
    // drawMain is called even with filing off; its bits are then left unused.
    const UInt bits = o.drawMain();
    if (bits && filing) FileObjectForPasses(o, bits);
  }
  Game::Area::Data *data = area.data;
  if (!data) return;
  if (const UInt bits = data->drawMain(); bits && filing) {
    if (bits & 0x200) RenderBlendAddArea(BlendList, *data, settings.areaSize);
    if (bits & 0x4000)
      ObjectLists[LIST_PALETTE0_AREAS].add(PassObject{data, [](Ptr d) { static_cast<Game::Area::Data *>(d)->drawHook4(); }});
    if (bits & 0x8000)
      ObjectLists[LIST_PALETTE1_AREAS].add(PassObject{data, [](Ptr d) { static_cast<Game::Area::Data *>(d)->drawHook5(); }});
  }
  Renderer.instanceMark = 128; // the terrain's stencil mark, which flagged decals test
  DrawAreaEmbedded(*data, false);
  DrawAreaGrass(*data, false);
  DrawAreaTerrain(*data, false);
  // Put back so that what is drawn after this area does not carry the mark.
  Renderer.instanceMark = 0;
}

} // namespace KV
