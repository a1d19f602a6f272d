// The world records, world changes and the save file.
#include "Source/Save.h"
#include "Source/AreaLook.h"
#include "Source/GameState.h"
#include "Source/Player.h"
#include "Source/Storage.h"
#include "Source/StartUp.h"
#include "game/Waypoint.h"
#include "game/World.h"
#include "graphics/Camera.h"
#include "misc/FileSystem.h"
#include "misc/Text.h"
#include "sound/SoundBuffer.h"

using namespace KV;

Bool QuestDone = false;
GameSaveClass GameSave;

static constexpr Int SAVE_NAME_MAX = 1024; // characters of a world name in the save file
static constexpr Long CAMERA_BYTES = 77;  // a saved camera of version 0
static constexpr Int PLAYERS_ROW = 4;     // the player's row of the world's type table

Str SaveFilePath() {
  Str folder = UserFolder(USER_DATA);
  return folder.length() ? folder + u"save.sav" : Str();
}

Bool IsDungeonWorld() { return TextContains(TheWorld.name.text(), u"Dungeon"); }

void ResetGameState() {
  CursorTarget.clear();
  StorageGui.setOther(nullptr);
  SoundListener.pos(Vec(1e16f, 1e16f, 1e16f), Vec(0, 0, 0));
  SetAreaLook(IsDungeonWorld());
}

// --- records ---

WorldRecord *GameSaveClass::worldRecord(const Str &name) {
  for (Int i = worlds.count - 1; i >= 0; i--)
    if (!ComparePath(worlds[i].name, name)) return &worlds[i];
  return nullptr;
}

void GameSaveClass::storeCurrentWorld() {
  if (!TheWorld.name.length()) return;
  WorldRecord *r = worldRecord(TheWorld.name);
  if (!r) {
    r = &worlds.New();
    r->name = TheWorld.name;
  }
  r->data.writeMemory(65536);
  TheWorld.save(r->data);
}

void GameSaveClass::startWorld(const Str &world) {
  unload();
  TheWorld.load(world);
  currentWorld = world;
  QuestDone = false;
  ResetGameState();
}

void GameSaveClass::requestChange(const Str &world, const Str &waypoint) {
  pendingWorld = world;
  pendingWaypoint = waypoint;
}

void GameSaveClass::update() {
  if (!pendingWorld.length()) return;
  Str world = pendingWorld, waypoint = pendingWaypoint;
  pendingWorld.clear();
  pendingWaypoint.clear();
  changeWorld(world, waypoint);
}

// The player leaves with its state: saved out of the world left (which is stored without it) and
// loaded into the world entered at the waypoint. The camera moves with it, so the view keeps its
// relation to the player.
void GameSaveClass::changeWorld(const Str &world, const Str &waypoint) {
  File player;
  player.writeMemory(65536);
  Bool carried = false;
  Vec was(0, 0, 0);
  Flt height = 0;
  if (Player *p = ThePlayer()) {
    was = p->pos();
    height = p->ctrl.height;
    p->save(player);
    const Int k = TheWorld.newObjects.find(p);
    if (k >= 0) TheWorld.newObjects.removeAt(k);
    Players.removeAt(0, false);
    carried = true;
  }
  storeCurrentWorld();
  currentWorld = world;
  WorldRecord *r = worldRecord(world);
  if (r && r->data.pos(0)) {
    if (!TheWorld.loadState(r->data)) TheWorld.load(world);
  } else {
    TheWorld.load(world);
  }
  if (carried) {
    const Game::Waypoint *w =
        waypoint.length() ? WaypointStore.get((TheWorld.dataPath + u"Waypoint/" + waypoint).text(), nullptr, false) : nullptr;
    Vec target(0, 0, 0);
    const Bool placed = w && w->points.count;
    if (placed) {
      target = w->points[0].pos + Vec(0, height * 0.5f, 0);
      CurrentCamera.moveBy(target - was);
    }
    if (player.pos(0)) TheWorld.loadObject(PLAYERS_ROW, player, placed ? &target : nullptr);
  }
  ResetGameState();
}

void GameSaveClass::unload() {
  pendingWorld.clear();
  pendingWaypoint.clear();
  currentWorld.clear();
  worlds.del();
  TheWorld.del();
}

// --- the save file ---

// A string as putStr writes it, checked: the bytes must all go in.
static Bool PutStr(File &f, const Str &s) {
  const Long before = f.pos();
  f.putStr(s);
  return f.pos() >= before + 4 + s.length();
}

Bool SaveGame(const Str &name) {
  if (!name.length()) return false;
  GameSave.storeCurrentWorld();
  File out;
  out.writeMemory(65536);
  Bool ok = CurrentCamera.save(out) && out.pos() == CAMERA_BYTES;
  const Byte values[2] = {Byte(QuestDone ? 1 : 0), Byte(ViewMode & 0xFF)};
  ok = ok && out.put(values, 2) && PutStr(out, GameSave.currentWorld);
  const UInt count = UInt(GameSave.worlds.count);
  ok = ok && out.put(&count, 4);
  for (Int i = 0; ok && i < GameSave.worlds.count; i++) {
    WorldRecord &r = GameSave.worlds[i];
    const UInt size = UInt(r.data.size());
    ok = PutStr(out, r.name) && out.put(&size, 4) && r.data.pos(0) && (!size || r.data.copy(out));
  }
  return ok && FileReplace(out, name, nullptr, u"@new");
}

// A saved world name: within the bytes left, at most SAVE_NAME_MAX characters, relative, without
// a ".." part.
static Bool GetName(File &f, Str &out) {
  UInt head;
  if (!f.get(&head, 4)) return false;
  const UInt chars = head & 0x7FFFFFFFu;
  const Long bytes = Long(chars) * ((head & 0x80000000u) ? 2 : 1);
  if (chars > UInt(SAVE_NAME_MAX) || bytes > f.left() || !f.pos(f.pos() - 4) || !f.getStr(out)) return false;
  if (out.length() && (out.charAt(0) == '/' || out.charAt(0) == '\\')) return false;
  if (out.length() >= 2 && out.charAt(1) == ':') return false;
  Int partStart = 0;
  for (Int i = 0; i <= out.length(); i++) {
    const Char c = i < out.length() ? out.charAt(i) : Char(0);
    if (c == '/' || c == '\\' || c == 0) {
      if (i - partStart == 2 && out.charAt(partStart) == '.' && out.charAt(partStart + 1) == '.') return false;
      partStart = i + 1;
    }
  }
  return true;
}

Bool LoadGame(const Str &name) {
  File f;
  if (!name.length() || !f.readDisk(name)) return false;
  Camera camera;
  Byte values[2];
  Str current;
  UInt count;
  if (!camera.load(f) || !f.get(values, 2) || values[1] > 2 || !GetName(f, current) || !f.get(&count, 4)) return false;
  if (count > UInt(f.left() / 8)) return false; // a record takes at least its name's and size's words
  Memb<WorldRecord> records(32);
  for (UInt i = 0; i < count; i++) {
    WorldRecord &r = records.New();
    UInt size;
    if (!GetName(f, r.name) || !f.get(&size, 4) || Long(size) > f.left()) return false;
    r.data.writeMemory(65536);
    if (size && !f.copy(r.data, 0, nullptr, Long(size))) return false;
  }
  // Whole: now it takes effect.
  CurrentCamera = camera;
  QuestDone = values[0] != 0;
  ViewMode = values[1];
  GameSave.currentWorld = current;
  GameSave.pendingWorld.clear(); // the loaded game must not go through a door
  GameSave.pendingWaypoint.clear();
  GameSave.worlds.del();
  for (Int i = 0; i < records.count; i++) {
    WorldRecord &r = GameSave.worlds.New();
    r.name = records[i].name;
    r.data.swap(records[i].data);
  }
  WorldRecord *r = GameSave.worldRecord(current);
  if (r) {
    if (!r->data.pos(0) || !TheWorld.loadState(r->data)) return false;
    ResetGameState();
    UpdateCursorVisibility();
  }
  return true;
}
