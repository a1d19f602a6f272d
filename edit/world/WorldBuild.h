// The world build: the editor world (areas, objects, lakes, rivers, waypoints) into the game's
// world data: "Game/Settings", one game area file per built area, one file per waypoint.
//
// It runs on WorldBuildThread; per-area work on the processor's threads. Lock order:
// WorldBuildLock, then the resource stores, then DisplayLock (misc/EngineLocks.h).
#pragma once
#include "edit/world/WorldEditor.h"
#include "mesh/MeshGeometry.h"
#include "misc/Memb.h"

namespace KV {
namespace Edit {

struct EmbedCandidate {
  MeshRef mesh;
  MaterialRef material;
  PhysBodyRef phys;
  Matrix matrix;
};
struct OverlayCandidate {
  MaterialRef material;
  Matrix matrix;
};

struct WorldBuildSetup {
  Bool allAreas = true;
  RectangleI buildCells = RectangleI(0, 0, -1, -1), scanCells = RectangleI(0, 0, -1, -1);
  Str gameWorldPath, gameDataPath; // gameDataPath: the prefix of "Area/x, y" and "Waypoint/name"
};

struct WorldBuildRecord : WorldBuildSetup {
  Int areaCount = 0;
  Int progressTotal = 0;
  std::atomic<Int> progressDone{0};
};
extern WorldBuildRecord WorldBuild;

// Guarded by WorldBuildLock while parallel work adds to them.
extern ThreadLock WorldBuildLock;
extern Thread WorldBuildThread;
extern Memb<EmbedCandidate> embedList;
extern Memb<OverlayCandidate> overlayList;
extern Memc<MeshGeometry> pathGeometry;
extern Memc<UID> builtIds, duplicateIds;

// Starts the build thread with the setup (false when it cannot start).
Bool WorldBuildStart(const WorldBuildSetup &setup);
// The build thread runs; ask it to stop (it ends after its current stage).
Bool WorldBuildActive();
void WorldBuildStop();
// Waits for the thread, then empties the lists and unloads every area; false when duplicate ids
// were found ("Multiple objects with same UID were found.").
Bool WorldBuildEnd();
// The whole build on the calling thread (what the thread runs).
void WorldBuildRun();

} // namespace Edit
} // namespace KV
