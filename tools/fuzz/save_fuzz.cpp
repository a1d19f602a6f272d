// The game's save file: one that loads saves a file that loads back and saves the same bytes; one
// that is refused changes nothing (camera, the two bytes, the current world, the records, a pending
// door change), unless it was whole and only its world could not be rebuilt: then the world is
// unloaded. The target runs in an empty folder, so no saved world name finds a world there.
// Seeds: a file without records and one with two records, as SaveGame writes them.
#include "tools/fuzz/Fuzz.h"
#include "Source/Save.h"
#include "Source/StartUp.h"
#include "game/World.h"
#include "graphics/Camera.h"
#include "misc/Text.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstring>

using namespace KVFuzz;

namespace {

Bool InEmptyFolder() {
  static Int state = 0; // 0 not tried, 1 ready, 2 failed
  static char folder[] = "/tmp/kvsavefuzz_XXXXXX";
  if (!state) {
    state = mkdtemp(folder) && chdir(folder) == 0 ? 1 : 2;
    if (state == 1) std::atexit([] { rmdir(folder); }); // empty: nothing is written there
  }
  return state == 1;
}

Bytes ReadBack(const std::string &path) {
  File f;
  if (!f.readDisk(Str(path.c_str()))) return Bytes();
  return FileBytes(f);
}

// The state a refused file must leave as it was.
void SetKnownState() {
  GameSave.unload();
  CurrentCamera.setOrbit(Vec(1, 2, 3), 0.5f, -0.25f, 0, 4);
  QuestDone = true;
  ViewMode = 2;
  GameSave.currentWorld = u"kept";
  GameSave.requestChange(u"door world", u"waypoint");
}

Bool KnownStateKept(const Camera &camera) {
  return !std::memcmp(&CurrentCamera, &camera, sizeof(Camera)) && QuestDone && ViewMode == 2 &&
         EqualText(GameSave.currentWorld.text(), u"kept", true) && EqualText(GameSave.pendingWorld.text(), u"door world", true) && !GameSave.worlds.count;
}

} // namespace

void WriteSeeds(const std::string &folder) {
  if (!InEmptyFolder()) return;
  const std::string path = ScratchPath(".sav");
  GameSave.unload();
  CurrentCamera.setOrbit(Vec(10, 5, 10), 0.5f, -0.3f, 0, 6);
  ViewMode = 1;
  GameSave.currentWorld = u"world/land.world";
  if (SaveGame(Str(path.c_str()))) SaveSeed(folder, "no-record", ReadBack(path));
  for (CChar *name : {u"world/land.world", u"world/Old Dungeon.world"}) {
    WorldRecord &r = GameSave.worlds.New();
    r.name = name;
    r.data.writeMemory(65536);
    r.data.putVarUInt(0);
    r.data.putStr(Str(name));
    r.data.putInt(Int(0x80000000u)).putInt(Int(0x80000000u));
  }
  GameSave.currentWorld = u"world/Old Dungeon.world";
  QuestDone = true;
  if (SaveGame(Str(path.c_str()))) SaveSeed(folder, "two-records", ReadBack(path));
  unlink(path.c_str());
  GameSave.unload();
}

FUZZ_TARGET(data, size) {
  if (!InEmptyFolder()) return 0;
  const std::string path = ScratchPath(".sav"), again = ScratchPath("-again.sav");
  WriteBytes(path, data, size);
  SetKnownState();
  const Camera before = CurrentCamera;
  if (!LoadGame(Str(path.c_str()))) {
    // Whole, but its world is nowhere: the records were taken and the world unloaded.
    const Bool rebuildFailed = GameSave.worldRecord(GameSave.currentWorld) && !TheWorld.name.length();
    if (!rebuildFailed && !KnownStateKept(before)) Finding("a refused save file changed the game");
    return 0;
  }
  if (GameSave.pendingWorld.length()) Finding("a loaded game kept the pending door change");
  if (!SaveGame(Str(again.c_str()))) Finding("a loaded game does not save");
  const Bytes first = ReadBack(again);
  SetKnownState();
  if (!LoadGame(Str(again.c_str()))) Finding("a saved game does not load");
  if (!SaveGame(Str(again.c_str())) || ReadBack(again) != first) Finding("a saved game loads and saves other bytes");
  unlink(again.c_str());
  return 0;
}
