// The world build: the editor world (areas, objects, lakes, rivers, waypoints) into the game's
// world data: "Game/Settings", one game area file per built area, one file per waypoint.
// Stages and the thread in WorldBuild.cpp; an area's terrain and objects in WorldBuildArea.cpp;
// the embedding, overlay, water and path passes in WorldBuildPasses.cpp.
//
// It runs on WorldBuildThread; per-area work on the processor's threads. Lock order:
// WorldBuildLock, then the resource stores, then DisplayLock (misc/EngineLocks.h).
//
// The build fills an empty game folder: area files are opened for appending, so a folder that
// already holds area or waypoint files is refused (WorldBuildRun is false and writes nothing);
// a host builds into a fresh folder and renames it when done.
#pragma once
#include <atomic>
#include "edit/world/WorldEditor.h"
#include "game/Area.h"
#include "mesh/MeshGeometry.h"
#include "misc/ChunkFile.h"
#include "misc/Memb.h"

namespace KV {
namespace Edit {

// Candidates of the later passes, with the cell and list place of their source object so that
// the lists can be put into an order that does not depend on the threads.
struct EmbedCandidate {
  MeshRef mesh;
  MaterialRef material;
  PhysBodyRef phys;
  Matrix matrix;
  VecI2 cell = VecI2(0, 0);
  Int place = 0;
};
struct OverlayCandidate {
  MaterialRef material;
  Matrix matrix;
  VecI2 cell = VecI2(0, 0);
  Int place = 0;
};

struct WorldBuildSetup {
  Bool allAreas = true;
  RectangleI buildCells = RectangleI(0, 0, -1, -1), scanCells = RectangleI(0, 0, -1, -1);
  Str gameWorldPath, gameDataPath; // gameDataPath: the prefix of "Area/x, y" and "Waypoint/name"
};

struct WorldBuildRecord : WorldBuildSetup {
  Int areaCount = 0;
  std::atomic<Int> progressTotal{0};
  std::atomic<Int> progressDone{0};
  std::atomic<Int> stage{0};       // 1..9 while running, the stage shown
  std::atomic<Bool> stop{false};   // a stop request (also for a build run on the caller's thread)
  std::atomic<Bool> refused{false}; // the last run found a non-empty game folder
  Int mostLoaded = 0;                // the most areas loaded at once by the last run's block walks
};
extern WorldBuildRecord WorldBuild;

// Guarded by WorldBuildLock while parallel work adds to them.
extern ThreadLock WorldBuildLock;
extern Thread WorldBuildThread;
extern Memb<EmbedCandidate> embedList;
extern Memb<OverlayCandidate> overlayList;
extern Memc<MeshGeometry> pathGeometry;
extern Memc<UID> builtIds, duplicateIds;
// The water meshes of lakeList and riverList (by index), made in the water stage.
extern Memc<MeshGeometry> lakeWater, riverWater;

// Starts the build thread with the setup (false when it cannot start or one runs).
Bool WorldBuildStart(const WorldBuildSetup &setup);
// The build thread runs; ask it to stop (it ends after its current stage). Escape is a stop.
Bool WorldBuildActive();
void WorldBuildStop();
// Waits for the thread, then empties the lists and unloads every area; false when duplicate ids
// were found ("Multiple objects with same UID were found." is then on standard error).
Bool WorldBuildEnd();
// The whole build on the calling thread (what the thread runs). False when the game folder was
// not empty (nothing written) or the build was stopped.
Bool WorldBuildRun();

// --- pieces, exposed for tests ---

// The 8 x 8 blocks of r in serpentine order, each cut to r.
void WorldBuildBlocks(const RectangleI &r, Memc<RectangleI> &blocks);
// Ids as unsigned 128-bit little-endian numbers: bytes 8..15 first, then 0..7.
Int CompareBuildId(const UID &a, const UID &b);
// Into builtIds at its sorted place; a second sighting into duplicateIds, once. Caller holds
// WorldBuildLock.
void CheckBuildId(const UID &id);
// The object's box reaches more than half an area beyond its area, or it is not uniformly scaled.
Bool IsLargeEmbed(const Obj &obj, const Box &box, const Area &area);
// The four planes of the area's square, outward.
void AreaSquarePlanes(VecI2 cell, Flt areaSize, Plane planes[4]);
// Whether the build should stop: a stop request or the build thread's.
Bool WorldBuildStopping();
// The terrain shift of the game heightmap: terrainDetail clamped to 0..2.
Int BuildTerrainDetail();

// Per-area work (WorldEditor::forEachAreaParallel functions).
void BuildAreaTerrain(Area &area, Int thread, Ptr threadData, Ptr user);
void BuildAreaEmbeds(Area &area, Int thread, Ptr threadData, Ptr user);
void BuildAreaOverlays(Area &area, Int thread, Ptr threadData, Ptr user);
void BuildAreaWater(Area &area, Int thread, Ptr threadData, Ptr user);
void BuildAreaPathGeometry(Area &area, Int thread, Ptr threadData, Ptr user);
void BuildAreaPathMesh(Area &area, Int thread, Ptr threadData, Ptr user);

// The game area file of a cell.
Str BuildAreaFile(VecI2 cell);
// Opens the game area file for appending and starts a chunk file on it ("CHNK" only into an
// empty file); the writer is detached at the end (no end byte) so later chunks are read.
void OpenBuildAreaFile(File &f, ChunkFileWriter &w, VecI2 cell);

// Raises progressDone and sets the progress bar; takes WorldBuildLock.
void BuildProgressStep();

} // namespace Edit
} // namespace KV
