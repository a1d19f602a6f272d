// The world build: its globals, the thread, the stages in order, the block walk, the duplicate id
// check and the waypoint files.
#include "edit/world/WorldBuild.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "misc/Cpu.h"
#include "misc/FileSystem.h"
#include "misc/Map.h"

namespace KV {
namespace Edit {

// Turns the edited world into game data on a worker thread, stage by stage, while other threads
// may ask it to stop. WorldBuildStart copies the setup and starts the thread, and WorldBuildEnd
// must follow to wait for it, report duplicate ids and free the shared lists. Terrain and paths
// walk the cells in blocks with a moving window of loaded areas. Embeds, overlays and water first
// hand item indices to the areas they touch, then run one parallel pass over the areas. The stop
// request is tested between stages and between blocks.
WorldBuildRecord WorldBuild;
ThreadLock WorldBuildLock;
Thread WorldBuildThread;
Memb<EmbedCandidate> embedList(32);
Memb<OverlayCandidate> overlayList(32);
Memc<MeshGeometry> pathGeometry;
Memc<UID> builtIds, duplicateIds;

// --- small pieces ---

Bool WorldBuildStopping() {
  // Either source ends the build: the flag, whose acquire pairs with the release in
  // WorldBuildStop, or a stop request on the thread itself.
  return WorldBuild.stop.load(std::memory_order_acquire) || WorldBuildThread.stopping();
}

Int BuildTerrainDetail() {
  const Int d = WorldEditorObj.terrainDetail;
  // Limits the detail to 0 to 2: -1 gives 0 and 5 gives 2.
  return d < 0 ? 0 : d > 2 ? 2 : d;
}

Str BuildAreaFile(VecI2 cell) { return WorldBuild.gameDataPath + "Area/" + AreaFileName(cell); }

void OpenBuildAreaFile(File &f, ChunkFileWriter &w, VecI2 cell) {
  f.appendOrExit(BuildAreaFile(cell));
  w.beginFile(f); // "CHNK" only at position 0
}

void BuildProgressStep() {
  Int done, total;
  {
    ThreadLockGuard guard(WorldBuildLock);
    // fetch_add returns the count before the step, so one is added: the first of 10 steps reports
    // 1 of 10.
    done = WorldBuild.progressDone.fetch_add(1) + 1;
    total = WorldBuild.progressTotal.load();
  }
  // The progress setters take the Gui lock, which comes before WorldBuildLock.
  WorldEditorObj.setProgress(done, total);
}

void AreaSquarePlanes(VecI2 cell, Flt s, Plane planes[4]) {
  // Two opposite corners are enough, as each plane passes through one of them. Cell (2, 3) with
  // size 32 spans x 64 to 96 and z 96 to 128; the normals point out of the square.
  const Vec lo(Flt(cell.x) * s, 0, Flt(cell.y) * s), hi(Flt(cell.x + 1) * s, 0, Flt(cell.y + 1) * s);
  planes[0] = Plane(lo, Vec(-1, 0, 0));
  planes[1] = Plane(lo, Vec(0, 0, -1));
  planes[2] = Plane(hi, Vec(1, 0, 0));
  planes[3] = Plane(hi, Vec(0, 0, 1));
}

// --- the block walk ---

void WorldBuildBlocks(const RectangleI &r, Memc<RectangleI> &blocks) {
  blocks.clear();
  if (r.max.x < r.min.x || r.max.y < r.min.y) return;
  Bool right = true;
  // Rows alternate in direction so that each block lies beside the previous one and the loading
  // window can keep areas. Cells x 0 to 19, y 0 to 9 give 0-7, 8-15, 16-19 for y 0-7, then 12-19,
  // 4-11, 0-3 for y 8-9. The Long counters let the step pass the last Int without overflow.
  for (Long y = r.min.y; y <= r.max.y; y += 8, right = !right) {
    const Int y0 = Int(y), y1 = Int(std::min(Long(r.max.y), y + 7));
    if (right)
      for (Long x = r.min.x; x <= r.max.x; x += 8)
        blocks.add(RectangleI(Int(x), y0, Int(std::min(Long(r.max.x), x + 7)), y1));
    else
      for (Long x = r.max.x; x >= r.min.x; x -= 8)
        blocks.add(RectangleI(Int(std::max(Long(r.min.x), x - 7)), y0, Int(x), y1));
  }
}

// --- duplicate ids ---

static ULong IdWord(const UID &id, Int at) {
  // Reads eight bytes with the lowest first: 01 02 followed by zeros gives 0x0201.
  ULong v = 0;
  for (Int i = 7; i >= 0; i--) v = (v << 8) | id.b[at + i];
  return v;
}

Int CompareBuildId(const UID &a, const UID &b) {
  const ULong ah = IdWord(a, 8), bh = IdWord(b, 8);
  // Compares instead of subtracting, because a 64 bit difference does not fit the Int result.
  if (ah != bh) return ah < bh ? -1 : 1;
  const ULong al = IdWord(a, 0), bl = IdWord(b, 0);
  return al < bl ? -1 : al > bl ? 1 : 0;
}

void CheckBuildId(const UID &id) {
  // Binary search in builtIds, which stays sorted because a new id is inserted where the search
  // ends. An id seen three times is listed once in duplicateIds. No lock is taken here, so callers
  // on several threads must take turns.
  Int lo = 0, hi = builtIds.count;
  while (lo < hi) {
    const Int mid = (lo + hi) / 2;
    const Int c = CompareBuildId(builtIds[mid], id);
    if (c == 0) {
      for (Int i = 0; i < duplicateIds.count; i++)
        if (CompareBuildId(duplicateIds[i], id) == 0) return;
      duplicateIds.add(id);
      return;
    }
    if (c < 0) lo = mid + 1;
    else hi = mid;
  }
  builtIds.insertAt(lo) = id;
}

// --- loading by blocks ---

namespace {

// Declared ahead because Loader uses it as an initial value.
RectangleI AllCells();

struct Loader {
  RectangleI loaded = AllCells(); // the first window unloads what the editor held loaded

  static Bool Inside(const RectangleI &r, VecI2 p) {
    return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y;
  }
  // Unloads what lies outside the block grown by one, loads what lies inside.
  void window(const RectangleI &block) {
    // The ring of one cell gives the block's border areas loaded neighbours. Block x 0 to 7 loads
    // -1 to 8; the next, 8 to 15, loads 7 to 16, so columns 7 and 8 stay loaded between the two.
    RectangleI grown = block;
    grown.extend(1);
    struct Ctx {
      RectangleI grown;
    } ctx{grown};
    // Unloading comes before loading, so the old and the new window are not both held in full.
    // Only the previous window is searched.
    if (loaded.max.x >= loaded.min.x)
      WorldEditorObj.areas.forEachCellIn(loaded, [](_Cell &cell, Ptr user) {
        Area *a = static_cast<Area *>(cell.data);
        if (a && a->loaded && !Inside(static_cast<Ctx *>(user)->grown, a->xy)) a->unload(true);
      }, &ctx);
    WorldEditorObj.areas.forEachCellIn(grown, [](_Cell &cell, Ptr) {
      if (Area *a = static_cast<Area *>(cell.data))
        if (!a->loaded) a->loadData();
    }, nullptr);
    loaded = grown;
    Int count = 0;
    WorldEditorObj.areas.forEachCell([](_Cell &cell, Ptr user) {
      if (Area *a = static_cast<Area *>(cell.data)) *static_cast<Int *>(user) += a->loaded;
    }, &count);
    WorldBuild.mostLoaded = Max(WorldBuild.mostLoaded, count);
  }
};

void SetStage(Int stage, CChar8 *text) {
  WorldBuild.stage.store(stage);
  WorldEditorObj.setProgressText(Str(text));
  WorldEditorObj.setProgress(0);
}

void ResetCounters(Int total) {
  WorldBuild.progressDone.store(0);
  WorldBuild.progressTotal.store(total);
}

// Every existing area inside r, in cell order.
template <typename F> void EachArea(const RectangleI &r, F f) {
  struct Ctx {
    F *f;
  } ctx{&f};
  WorldEditorObj.areas.forEachCellIn(r, [](_Cell &cell, Ptr user) {
    if (Area *a = static_cast<Area *>(cell.data)) (*static_cast<Ctx *>(user)->f)(*a);
  }, &ctx);
}

RectangleI AllCells() {
  RectangleI r;
  // A maximum below the minimum marks an empty rectangle, which Empty() tests for.
  if (!WorldEditorObj.areas.bounds(r)) return RectangleI(0, 0, -1, -1);
  return r;
}

Bool Empty(const RectangleI &r) { return r.max.x < r.min.x || r.max.y < r.min.y; }

// Candidates by source cell and list place: the order does not depend on the threads.
template <typename T> void SortCandidates(Memb<T> &list) {
  std::vector<T> items(size_t(list.count));
  for (Int i = 0; i < list.count; i++) items[size_t(i)] = list[i];
  std::stable_sort(items.begin(), items.end(), [](const T &a, const T &b) {
    if (a.cell.y != b.cell.y) return a.cell.y < b.cell.y;
    if (a.cell.x != b.cell.x) return a.cell.x < b.cell.x;
    return a.place < b.place;
  });
  for (Int i = 0; i < list.count; i++) list[i] = items[size_t(i)];
}

// Boxes further than this many cells on a side are dropped, as are non-finite ones.
constexpr Dbl MAX_BOX_CELLS = 256;

Bool CellRange(const Box &box, RectangleI &out) {
  // The floor is needed for negative positions: with size 32, x from -5 to 40 covers cells -1 to
  // 1, while plain truncation would start at 0. Range and finiteness are tested as Dbl, before the
  // conversion to Int, which is undefined for values that do not fit.
  const Dbl s = WorldEditorObj.areaSize();
  const Dbl v[4] = {std::floor(box.min.x / s), std::floor(box.min.z / s), std::floor(box.max.x / s),
                    std::floor(box.max.z / s)};
  for (Dbl d : v)
    if (!std::isfinite(d) || d < -2147483647.0 || d > 2147483647.0) return false;
  if (v[2] - v[0] + 1 > MAX_BOX_CELLS || v[3] - v[1] + 1 > MAX_BOX_CELLS) return false;
  out = RectangleI(Int(v[0]), Int(v[1]), Int(v[2]), Int(v[3]));
  return !Empty(out);
}

// Appends index to every area of range (created when missing); an area's first item raises the
// stage's total.
void AddItems(RectangleI range, Int index) {
  if (!WorldBuild.allAreas) range.intersect(WorldBuild.buildCells);
  if (Empty(range)) return;
  for (Int y = range.min.y; y <= range.max.y; y++)
    for (Int x = range.min.x; x <= range.max.x; x++) {
      Area *a = WorldEditorObj.getArea(VecI2(x, y));
      if (!a) continue;
      // The total counts areas, not items: three items over the same two cells raise it by 2. This
      // relies on the area's list being empty before its first item.
      if (!a->buildItems.count) WorldBuild.progressTotal.fetch_add(1);
      a->buildItems.add(index);
    }
}

Bool FolderHasEntries(const Str &folder) {
  for (FileSearch s(folder); s.next();) return true;
  return false;
}

// A pass with nothing listed starts no threads.
void ParallelAll(WorldEditor::AreaFunc func) {
  if (!WorldBuild.progressTotal.load()) return;
  Memc<Byte> none;
  const RectangleI all = AllCells();
  if (!Empty(all)) WorldEditorObj.forEachAreaParallel(all, func, nullptr, none);
}

void SaveWaypoints() {
  const Str folder = WorldBuild.gameDataPath + "Waypoint/";
  FolderCreate(folder);
  for (Int i = 0; i < WorldEditorObj.waypointList.count; i++) {
    const Waypoint *w = WorldEditorObj.waypointList[i];
    if (!w || !WaypointNameSafe(w->name)) continue; // nothing outside the folder
    // A failed file is reported and the loop goes on with the next waypoint.
    if (!w->waypoint.save(folder + w->name)) std::fprintf(stderr, "Can't save a waypoint file.\n");
  }
}

} // namespace

// --- the build function ---

Bool WorldBuildRun() {
  // False means refused or stopped; the refused flag tells the two apart.
  WorldEditor &we = WorldEditorObj;
  WorldBuild.refused.store(false);
  WorldBuild.mostLoaded = 0;
  if (FolderHasEntries(WorldBuild.gameDataPath + "Area") || FolderHasEntries(WorldBuild.gameDataPath + "Waypoint")) {
    // Area files are appended to: building over old ones would double their chunks.
    WorldBuild.refused.store(true);
    std::fprintf(stderr, "The game world folder is not empty; the world build needs an empty one.\n");
    return false;
  }
  if (!Cpu.cores) Cpu.detect(); // areas on all cores, also in a host without the application frame
  if (we.terrainDetail > 2) we.terrainDetail = 0; // the start value is no detail: game data are full detail

  // 1
  SetStage(1, "Flushing Temporary Data");
  // Saving comes first because stage 2 finds the areas by listing their files.
  we.saveAll();
  // Marks and items from an earlier run would otherwise be counted again.
  EachArea(AllCells(), [](Area &a) {
    a.buildMark = false;
    a.buildItems.clear();
  });

  // 2
  SetStage(2, "Detecting Existing Areas");
  WorldBuild.areaCount = 0;
  {
    Memc<VecI2> cells;
    we.listAreaFiles(cells);
    RectangleI bounds(0, 0, -1, -1);
    for (Int i = 0; i < cells.count; i++) {
      const VecI2 c = cells[i];
      if (!WorldBuild.allAreas && !Loader::Inside(WorldBuild.scanCells, c)) continue;
      if (Empty(bounds)) bounds = RectangleI(c, c);
      else bounds.include(c);
      Area *a = we.getArea(c);
      // The mark keeps a cell that is listed twice from being counted twice.
      if (a && !a->buildMark) {
        a->buildMark = true;
        WorldBuild.areaCount++;
      }
    }
    // A full build takes its rectangles from the files found: cells (2, 5) and (-1, 7) give (-1,
    // 5) to (2, 7). With no files both stay empty and the block walks do nothing.
    if (WorldBuild.allAreas) WorldBuild.buildCells = WorldBuild.scanCells = bounds;
  }
  ResetCounters(WorldBuild.areaCount);
  if (!SaveWorldSettings(WorldBuild.gameWorldPath, we.settings.world))
    std::fprintf(stderr, "Can't write the game world settings.\n");
  FolderCreate(WorldBuild.gameDataPath + "Area");
  if (WorldBuildStopping()) return false;

  // 3
  SetStage(3, "Generating Terrain");
  {
    Memc<RectangleI> blocks;
    WorldBuildBlocks(WorldBuild.scanCells, blocks);
    Loader loader;
    for (Int b = 0; b < blocks.count && !WorldBuildStopping(); b++) {
      loader.window(blocks[b]);
      Memc<HeightmapBuildWork> work;
      we.forEachAreaParallel(blocks[b], BuildAreaTerrain, nullptr, work);
    }
    // Sorting must happen before stages 4 and 5, whose areas store indices into these lists.
    SortCandidates(embedList);
    SortCandidates(overlayList);
    // Each pass loads what it needs itself.
    EachArea(AllCells(), [](Area &a) {
      if (a.loaded) a.unload(true);
    });
  }
  if (WorldBuildStopping()) return false;

  // 4
  SetStage(4, "Embedding Objects");
  // ParallelAll takes a total of zero as no work, so the total restarts at zero and AddItems
  // raises it.
  ResetCounters(0);
  // Walking from the end puts the higher indices first in each area's list.
  for (Int i = embedList.count - 1; i >= 0; i--) {
    const EmbedCandidate &e = embedList[i];
    Box box;
    RectangleI range;
    if (!ObjectBox(e.mesh, e.phys, box)) continue;
    if (CellRange(box.transformed(e.matrix), range)) AddItems(range, i);
  }
  ParallelAll(BuildAreaEmbeds);
  if (WorldBuildStopping()) return false;

  // 5
  SetStage(5, "Applying Mesh Overlays");
  ResetCounters(0);
  for (Int i = overlayList.count - 1; i >= 0; i--) {
    RectangleI range;
    // The overlay's volume is the cube from -1 to 1 on each axis, placed by its matrix.
    if (CellRange(Box(Vec(-1, -1, -1), Vec(1, 1, 1)).transformed(overlayList[i].matrix), range)) AddItems(range, i);
  }
  ParallelAll(BuildAreaOverlays);
  if (WorldBuildStopping()) return false;

  // 6
  SetStage(6, "Applying Water");
  ResetCounters(0);
  {
    auto waterRange = [](const ObjGlobal &o, RectangleI &range) {
      const Rectangle &r = o.rect;
      if (!std::isfinite(r.min.x) || !std::isfinite(r.min.y) || !std::isfinite(r.max.x) || !std::isfinite(r.max.y))
        return false;
      range = o.cells;
      // The widths are computed as Dbl because the difference of two Int cells can overflow.
      if (Empty(range) || Dbl(range.max.x) - range.min.x + 1 > MAX_BOX_CELLS ||
          Dbl(range.max.y) - range.min.y + 1 > MAX_BOX_CELLS)
        return false;
      return true;
    };
    // A range cut to nothing builds no mesh.
    auto cut = [](RectangleI r) {
      if (!WorldBuild.allAreas) r.intersect(WorldBuild.buildCells);
      return r;
    };
    lakeWater.del();
    riverWater.del();
    // One slot for each list entry, so that index i names both the lake and its mesh. Skipped
    // lakes keep their slot.
    lakeWater.resize(we.lakeList.count);
    riverWater.resize(we.riverList.count);
    for (Int i = we.lakeList.count - 1; i >= 0; i--) {
      RectangleI range;
      if (we.lakeList[i] && waterRange(*we.lakeList[i], range) && !Empty(cut(range)) &&
          we.lakeList[i]->buildMesh(lakeWater[i]))
        AddItems(range, i);
    }
    for (Int i = we.riverList.count - 1; i >= 0; i--) {
      RectangleI range;
      if (we.riverList[i] && waterRange(*we.riverList[i], range) && !Empty(cut(range)) &&
          we.riverList[i]->buildMesh(riverWater[i]))
        AddItems(range, Int(UInt(i) | 0x80000000u));
    }
  }
  ParallelAll(BuildAreaWater);
  lakeWater.del();
  riverWater.del();
  if (WorldBuildStopping()) return false;

  // 7
  SetStage(7, "Generating Paths");
  {
    Int total = 0;
    // Only marked areas count towards the total, although the passes below also visit others.
    EachArea(WorldBuild.buildCells, [&](Area &a) { total += a.buildMark; });
    ResetCounters(total);
    EachArea(AllCells(), [](Area &a) { a.buildItems.clear(); });
    Memc<RectangleI> blocks;
    WorldBuildBlocks(WorldBuild.buildCells, blocks);
    Loader loader;
    for (Int b = 0; b < blocks.count && !WorldBuildStopping(); b++) {
      loader.window(blocks[b]);
      // The geometry pass covers the block and its ring and finishes before the mesh pass over the
      // block alone, so the mesh pass can use neighbouring geometry. Items and geometry are
      // dropped after each block, which bounds the memory, and the ring is done again for the next
      // block.
      RectangleI grown = blocks[b];
      grown.extend(1);
      Memc<Byte> none;
      we.forEachAreaParallel(grown, BuildAreaPathGeometry, nullptr, none);
      we.forEachAreaParallel(blocks[b], BuildAreaPathMesh, nullptr, none);
      EachArea(grown, [](Area &a) { a.buildItems.clear(); });
      pathGeometry.del();
    }
  }
  if (WorldBuildStopping()) return false;

  // 8
  SetStage(8, "Saving Waypoints");
  SaveWaypoints();

  // 9
  SetStage(9, "Done");
  we.setProgress(1);
  return true;
}

// --- the thread ---

static Bool BuildThreadFunc(Thread &) {
  // The result is dropped here; a refusal stays readable in WorldBuild.refused.
  WorldBuildRun();
  return false; // one turn
}

Bool WorldBuildStart(const WorldBuildSetup &setup) {
  if (WorldBuildActive()) return false;
  // Assigns just the setup part of the record; the stop flag and the stage are reset separately,
  // before the thread exists, so an earlier stop cannot end the new run.
  static_cast<WorldBuildSetup &>(WorldBuild) = setup;
  WorldBuild.stop.store(false);
  WorldBuild.stage.store(0);
  WorldEditorObj.setProgressText(Str());
  WorldEditorObj.setProgress(0);
  WorldEditorObj.showProgress(true);
  return WorldBuildThread.create(BuildThreadFunc);
}

Bool WorldBuildActive() { return WorldBuildThread.created() && WorldBuildThread.active(); }

void WorldBuildStop() {
  // Only requests the stop and returns; WorldBuildEnd does the waiting.
  WorldBuild.stop.store(true, std::memory_order_release);
  if (WorldBuildThread.created()) WorldBuildThread.requestStop();
}

Bool WorldBuildEnd() {
  // The wait must come first, as the worker uses the lists freed below.
  WorldBuildThread.del(); // waits without a limit
  // Read before duplicateIds is freed. The result speaks only of duplicate ids, not of a refused
  // or stopped build.
  const Bool ok = duplicateIds.count == 0;
  if (!ok) std::fprintf(stderr, "Error: Multiple objects with same UID were found.\n");
  embedList.del();
  overlayList.del();
  pathGeometry.del();
  builtIds.del();
  duplicateIds.del();
  WorldBuild.stop.store(false);
  EachArea(AllCells(), [](Area &a) {
    if (a.loaded) a.unload(true);
  });
  WorldEditorObj.showProgress(false);
  return ok;
}

} // namespace Edit
} // namespace KV
