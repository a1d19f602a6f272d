// The save file byte for byte, damaged save files, and the world records kept across world
// changes; the object references the saved objects use.
#include "Characters.h"
#include "GameRun.h"

#include "Source/GameState.h"
#include "Source/Save.h"
#include "Source/StartUp.h"
#include "Source/Inventory.h"
#include "Source/Storage.h"
#include "game/Waypoint.h"
#include "game/World.h"
#include "graphics/Camera.h"
#include "misc/FileSystem.h"
#include "misc/Text.h"
#include "sound/Music.h"
#include "sound/SoundBuffer.h"

#include "Source/Objects.h"
#include "game/ObjClasses.h"
#include "game/ObjectParams.h"

#include <unistd.h>

#include <sys/resource.h>
#include <csignal>

namespace KV {
namespace Test {
namespace {

std::string S(const Str &s) { return AnsiStr(s).text(); }

using Bytes = std::vector<Byte>;

// Little-endian pieces of the save file as its table lays them out.
struct Writer {
  Bytes b;
  Writer &u8(Byte v) { b.push_back(v); return *this; }
  Writer &u32(UInt v) { for (Int i = 0; i < 4; i++) b.push_back(Byte(v >> (8 * i))); return *this; }
  Writer &f32(Flt v) { UInt u; std::memcpy(&u, &v, 4); return u32(u); }
  Writer &str(const std::string &s) { u32(UInt(s.size())); b.insert(b.end(), s.begin(), s.end()); return *this; }
  Writer &raw(const Bytes &r) { b.insert(b.end(), r.begin(), r.end()); return *this; }
  // The default camera: version 0, yaw, pitch, roll, distance 1, at the origin, the matrix at (0, 0, -1).
  Writer &camera() {
    u8(0);
    for (Flt v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, -1.f}) f32(v);
    return *this;
  }
};

// The world manager's record of a world before any area was visited.
Bytes UnvisitedRecord(const std::string &world) { return Writer().u8(0).str(world).u32(0x80000000u).u32(0x80000000u).b; }

Bytes NoRecordFile() { return Writer().camera().u8(0).u8(1).str("world/land.world").u32(0).b; }
Bytes OneRecordFile() {
  const Bytes rec = UnvisitedRecord("world/land.world");
  return Writer().camera().u8(0).u8(1).str("world/land.world").u32(1).str("world/land.world").u32(UInt(rec.size())).raw(rec).b;
}

Bytes ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteAll(const std::string &path, const Bytes &b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
}

class Save : public SmallGameRun {
 protected:
  std::string file;
  void SetUp() override {
    SmallGameRun::SetUp();
    file = dir / "save.sav";
    CurrentCamera = Camera();
    QuestDone = false;
    ViewMode = 1;
    GameSave.unload();
    TheWorld.setStreamingMode(0, 30);
    RegisterGameObjects();
  }
  void TearDown() override {
    GameSave.unload();
    ViewMode = 1;
    SmallGameRun::TearDown();
  }
  static void setState(Flt yaw, Bool quest, Int view) {
    CurrentCamera.setOrbit(Vec(1, 2, 3), yaw, -0.5f, 0, 4);
    QuestDone = quest;
    ViewMode = view;
  }
};

TEST_F(Save, FilesByteForByteAndBack) {
  // No world loaded: no record.
  GameSave.currentWorld = u"world/land.world";
  ASSERT_TRUE(SaveGame(file.c_str()));
  EXPECT_EQ(ReadAll(file), NoRecordFile());
  // The world loaded, no area visited: its record.
  TheWorld.load(u"world/land.world");
  ASSERT_TRUE(SaveGame(file.c_str()));
  EXPECT_EQ(ReadAll(file), OneRecordFile());
  EXPECT_FALSE(std::filesystem::exists(file + "@new"));

  // Loading the file without a record restores camera and bytes and keeps the world.
  WriteAll(file, NoRecordFile());
  setState(1, true, 2);
  ASSERT_TRUE(LoadGame(file.c_str()));
  EXPECT_EQ(CurrentCamera.yaw, 0);
  EXPECT_EQ(CurrentCamera.dist, 1);
  EXPECT_EQ(CurrentCamera.matrix.pos.z, -1);
  EXPECT_FALSE(QuestDone);
  EXPECT_EQ(ViewMode, 1);
  EXPECT_EQ(GameSave.worlds.count, 0);
  EXPECT_EQ(S(TheWorld.name), "world/land.world");

  // Records match world names as paths in any case.
  WriteAll(file, OneRecordFile());
  ASSERT_TRUE(LoadGame(file.c_str()));
  EXPECT_NE(GameSave.worldRecord(u"World\\Land.world"), nullptr);
  EXPECT_NE(GameSave.worldRecord(u"WORLD/LAND.WORLD"), nullptr);
  EXPECT_EQ(GameSave.worldRecord(u"world/land"), nullptr);
  EXPECT_EQ(S(TheWorld.name), "world/land.world"); // rebuilt from the record

  // Save, load, save: the same bytes; trailing bytes are ignored.
  setState(0.25f, true, 0);
  ASSERT_TRUE(SaveGame(file.c_str()));
  Bytes first = ReadAll(file);
  Bytes longer = first;
  longer.push_back(7);
  WriteAll(file, longer);
  setState(2, false, 2);
  ASSERT_TRUE(LoadGame(file.c_str()));
  EXPECT_EQ(CurrentCamera.yaw, 0.25f);
  EXPECT_TRUE(QuestDone);
  EXPECT_EQ(ViewMode, 0);
  ASSERT_TRUE(SaveGame(file.c_str()));
  EXPECT_EQ(ReadAll(file), first);
}

TEST_F(Save, DamagedFilesChangeNothing) {
  const Bytes good = OneRecordFile();
  const size_t cameraEnd = 77, worldName = cameraEnd + 2, count = worldName + 4 + 16, record = count + 4;
  std::vector<std::pair<std::string, Bytes>> cases;
  for (size_t n = 0; n < good.size(); n++) cases.push_back({"cut at " + std::to_string(n), Bytes(good.begin(), good.begin() + long(n))});
  auto patched = [&](const char *what, size_t at, std::initializer_list<Byte> bytes) {
    Bytes b = good;
    size_t i = at;
    for (Byte v : bytes) b[i++] = v;
    cases.push_back({what, b});
  };
  patched("count 0xFFFFFFFF", count, {0xFF, 0xFF, 0xFF, 0xFF});
  patched("record size past the end", record + 4 + 16, {0xFF, 0, 0, 0});
  patched("camera version 1", 0, {1});
  patched("view mode 3", cameraEnd + 1, {3});
  patched("name length past the end", worldName, {0xFF, 0xFF, 0, 0});
  patched("name with ..", worldName + 4, {'.', '.', '/'});
  patched("record name with ..", record + 4, {'.', '.', '\\'});
  patched("absolute name", worldName + 4, {'/'});
  {
    Writer w; // a name of 1,025 characters
    w.camera().u8(0).u8(1).str(std::string(1025, 'a')).u32(0);
    cases.push_back({"name of 1025 characters", w.b});
  }
  for (auto &c : cases) {
    SCOPED_TRACE(c.first);
    WriteAll(file, c.second);
    GameSave.unload();
    GameSave.currentWorld = u"kept";
    GameSave.requestChange(u"door world", u"w");
    setState(0.75f, true, 2);
    EXPECT_FALSE(LoadGame(file.c_str()));
    EXPECT_EQ(CurrentCamera.yaw, 0.75f);
    EXPECT_TRUE(QuestDone);
    EXPECT_EQ(ViewMode, 2);
    EXPECT_EQ(S(GameSave.currentWorld), "kept");
    EXPECT_EQ(S(GameSave.pendingWorld), "door world");
    EXPECT_EQ(GameSave.worlds.count, 0);
  }
  // A missing file changes nothing either; a good one drops the pending door change.
  EXPECT_FALSE(LoadGame((dir / "none.sav").c_str()));
  EXPECT_EQ(S(GameSave.currentWorld), "kept");
  WriteAll(file, NoRecordFile());
  EXPECT_TRUE(LoadGame(file.c_str()));
  EXPECT_EQ(S(GameSave.pendingWorld), "");
}

TEST_F(Save, FailedWriteKeepsTheOldFile) {
  TheWorld.load(u"world/land.world");
  GameSave.currentWorld = u"world/land.world";
  ASSERT_TRUE(SaveGame(file.c_str()));
  const Bytes old = ReadAll(file);
  // A file-size limit below the file: the write fails part way.
  struct rlimit was;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &before);
  struct rlimit small = was;
  small.rlim_cur = 40;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  setState(1.5f, true, 0);
  const Bool saved = SaveGame(file.c_str());
  setrlimit(RLIMIT_FSIZE, &was);
  sigaction(SIGXFSZ, &before, nullptr);
  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadAll(file), old);
  EXPECT_FALSE(std::filesystem::exists(file + "@new"));
  EXPECT_FALSE(SaveGame((dir / "no folder/save.sav").c_str()));
}

TEST_F(Save, ResetPutsTheListenerFarAndPicksTheLookByName) {
  TheWorld.load(u"world/land.world");
  CursorTarget.valid = CursorTarget.highlight = true;
  ResetGameState();
  EXPECT_FALSE(CursorTarget.valid);
  EXPECT_FALSE(CursorTarget.highlight);
  EXPECT_EQ(SoundListener.position.x, 1e16f);
  EXPECT_EQ(SoundListener.velocity.x, 0);
  EXPECT_FALSE(IsDungeonWorld());
  EXPECT_EQ(Display.settings.viewFar, 650);
  // The storage window forgets the character it showed.
  Game::Static body;
  StorageGui.other.set(&body);
  ResetGameState();
  EXPECT_EQ(StorageGui.other.object, nullptr);
  EXPECT_FALSE(HoldsId(StorageGui.other));
  TheWorld.name = u"world/Old DUNGEON 2.world";
  EXPECT_TRUE(IsDungeonWorld());
  ResetGameState();
  EXPECT_EQ(Display.settings.viewFar, 30);
  TheWorld.name = u"world/land.world";
}

TEST_F(Save, WorldChangesKeepTheWorldLeftAndTheMusicFollowsTheName) {
  // A dungeon beside the land, in a folder of the test's own under the working folder (the world
  // names in records are relative).
  const std::string folder = "save_test_" + std::to_string(getpid());
  struct Remove {
    std::string path;
    ~Remove() { std::error_code ec; std::filesystem::remove_all(path, ec); }
  } remove{folder};
  std::filesystem::create_directories(folder + "/Old Dungeon.world/Game");
  const Str dungeon = Str((folder + "/Old Dungeon.world").c_str());
  GameSave.startWorld(u"world/land.world");
  EXPECT_EQ(Display.settings.viewFar, 650);
  UpdateAreaMusic();
  Playlist *outdoor = Music.playlist;
  GameSave.requestChange(dungeon, u"entry");
  EXPECT_EQ(S(TheWorld.name), "world/land.world") << "carried out by the next frame";
  GameSave.update();
  EXPECT_EQ(S(GameSave.pendingWorld), "");
  EXPECT_EQ(S(TheWorld.name), S(dungeon));
  EXPECT_EQ(S(GameSave.currentWorld), S(dungeon));
  EXPECT_TRUE(IsDungeonWorld());
  EXPECT_EQ(Display.settings.viewFar, 30);
  EXPECT_EQ(SoundListener.position.y, 1e16f);
  UpdateAreaMusic();
  EXPECT_NE(Music.playlist, outdoor);
  ASSERT_EQ(GameSave.worlds.count, 1);
  EXPECT_EQ(S(GameSave.worlds[0].name), "world/land.world");
  // Back: the land is rebuilt from its record, and the dungeon left is stored too.
  GameSave.changeWorld(u"WORLD/LAND.WORLD", u"");
  EXPECT_EQ(S(TheWorld.name), "world/land.world");
  EXPECT_FALSE(IsDungeonWorld());
  EXPECT_EQ(Display.settings.viewFar, 650);
  EXPECT_EQ(GameSave.worlds.count, 2);
  EXPECT_NE(GameSave.worldRecord(Str((folder + "/OLD DUNGEON.world").c_str())), nullptr);
  UpdateAreaMusic();
  EXPECT_EQ(Music.playlist, outdoor);
  // A save made in the land, then a change: loading brings the land back.
  ASSERT_TRUE(SaveGame(file.c_str()));
  GameSave.changeWorld(dungeon, u"");
  EXPECT_EQ(S(TheWorld.name), S(dungeon)) << "rebuilt from its record";
  ASSERT_TRUE(LoadGame(file.c_str()));
  EXPECT_EQ(S(TheWorld.name), "world/land.world");
  EXPECT_EQ(GameSave.worlds.count, 2);
  GameSave.unload();
  EXPECT_EQ(GameSave.worlds.count, 0);
  EXPECT_EQ(S(TheWorld.name), "");
}

// Statics that can be told to go: their next update deletes them, as a game object leaves.
struct Doomed : Game::Static {
  Bool gone = false;
  Bool update() override { return !gone; }
};
MemvOf<Doomed> DoomedStatics(32);

// The static object of that identifier, null when none.
Doomed *StaticById(const UID &id) {
  for (Int i = 0; i < DoomedStatics.count(); i++)
    if (!std::memcmp(DoomedStatics.elm(i).id.b, id.b, sizeof(id.b))) return &DoomedStatics.elm(i);
  return nullptr;
}

TEST_F(Save, TheWorldLeftIsFoundAsItWasLeft) {
  const std::string folder = "save_test_objects_" + std::to_string(getpid());
  struct Remove {
    std::string path;
    ~Remove() { std::error_code ec; std::filesystem::remove_all(path, ec); }
  } remove{folder};
  std::filesystem::create_directories(folder + "/Old Dungeon.world/Game");
  const Str dungeon = Str((folder + "/Old Dungeon.world").c_str());
  TheWorld.registerObjType(DoomedStatics, 0);
  GameSave.startWorld(u"world/land.world");
  const Vec2 start(232, 205);
  TheWorld.update(start);
  // Two slabs made in the land: one is moved, the other deleted before leaving.
  ObjectParams &slab = *static_cast<ObjectParams *>(ObjectParamsStore.getOrExit(u"obj/road.obj", nullptr, false));
  const Int before = DoomedStatics.count();
  for (Flt x : {230.0f, 234.0f}) {
    Matrix m;
    m.identity();
    m.pos = Vec(x, 3, 205);
    ASSERT_TRUE(TheWorld.createObject(slab, m));
  }
  TheWorld.update(start);
  ASSERT_EQ(DoomedStatics.count(), before + 2);
  Doomed *moved = nullptr, *deleted = nullptr;
  for (Int i = 0; i < DoomedStatics.count(); i++) {
    const Vec p = DoomedStatics.elm(i).pos();
    if (p.z == 205 && (p.x == 230 || p.x == 234)) (p.x < 232 ? moved : deleted) = &DoomedStatics.elm(i);
  }
  ASSERT_TRUE(moved && deleted);
  const UID movedId = moved->id, deletedId = deleted->id;
  moved->setPos(Vec(228, 4, 207));
  deleted->gone = true;
  TheWorld.update(start);

  GameSave.changeWorld(dungeon, u"");
  EXPECT_EQ(StaticById(movedId), nullptr) << "the land's objects left with it";
  GameSave.changeWorld(u"world/land.world", u"");
  TheWorld.update(start);
  const Doomed *back = StaticById(movedId);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->placement.pos, Vec(228, 4, 207));
  EXPECT_EQ(StaticById(deletedId), nullptr);
  EXPECT_EQ(DoomedStatics.count(), before + 1);
}

using WorldChange = Land;

// The player's inventory, item names in order.
std::vector<std::string> ItemNames(const Player &p) {
  std::vector<std::string> names;
  for (Int i = 0; i < p.inventory.count(); i++) names.push_back(S(p.inventory.elm(i).name));
  return names;
}

TEST_F(WorldChange, ThePlayerArrivesAtTheWaypointWithItsState) {
  // A dungeon beside the land with the waypoint "entry" over its cell (10, 10).
  const std::string folder = "save_test_player_" + std::to_string(getpid());
  struct Remove {
    std::string path;
    ~Remove() { std::error_code ec; std::filesystem::remove_all(path, ec); }
  } remove{folder};
  std::filesystem::create_directories(folder + "/Old Dungeon.world/Game/Waypoint");
  const Str dungeon = Str((folder + "/Old Dungeon.world").c_str());
  {
    Game::Waypoint w;
    w.points.setNum(1);
    w.points[0].pos = Vec(10, 5, 10);
    w.updateDistances();
    ASSERT_TRUE(w.save(Str((folder + "/Old Dungeon.world/Game/Waypoint/entry").c_str())));
  }
  Player &hero = enter("rogue");
  const Flt health = hero.maxHealth * 0.5f;
  hero.health = health;
  const UID id = hero.id;
  const std::vector<std::string> items = ItemNames(hero);
  ASSERT_FALSE(items.empty());
  const Flt height = hero.ctrl.height;
  ASSERT_GT(height, 0);
  struct Arrival {
    Str world, waypoint;
  };
  for (const Arrival &a : {Arrival{dungeon, u"entry"}, Arrival{u"world/land.world", u"start"}}) {
    SCOPED_TRACE(S(a.world));
    const Vec was = ThePlayer()->pos(), cameraWas = CurrentCamera.matrix.pos;
    GameSave.requestChange(a.world, a.waypoint); // as a door asks
    frame();
    ASSERT_EQ(S(TheWorld.name), S(a.world));
    const Game::Waypoint *w = FindWaypoint(a.waypoint);
    ASSERT_TRUE(w && w->points.count);
    const Vec target = w->points[0].pos + Vec(0, height * 0.5f, 0);
    const Vec moved = CurrentCamera.matrix.pos - cameraWas;
    EXPECT_NEAR((moved - (target - was)).length(), 0, 1e-3f) << "the camera keeps its relation to the player";
    for (Int i = 0; i < 2000 && (WorldLoaderRunning() || !TheWorld.updated); i++) frame();
    frame();
    // One player: the world left does not keep a copy (the land's record was stored without it).
    ASSERT_EQ(Players.count(), 1);
    Player &p = *ThePlayer();
    EXPECT_FALSE(std::memcmp(p.id.b, id.b, sizeof(id.b)));
    EXPECT_NEAR(p.pos().x, target.x, 0.01f);
    EXPECT_NEAR(p.pos().z, target.z, 0.01f);
    EXPECT_NEAR(p.pos().y, target.y, 0.3f);
    EXPECT_NEAR(p.health, health, 0.1f) << "regenerating only over the frames since";
    EXPECT_EQ(ItemNames(p), items);
    EXPECT_EQ(InventoryGui.owner, &p);
  }
  // Each world left was stored without the player: its record holds no player's chunk.
  ASSERT_NE(GameSave.worldRecord(dungeon), nullptr);
  GameSave.storeCurrentWorld();
  for (Int i = 0; i < GameSave.worlds.count; i++) {
    File &f = GameSave.worlds[i].data;
    std::string bytes(size_t(f.size()), '\0');
    ASSERT_TRUE(f.pos(0) && f.get(bytes.data(), Int(bytes.size())));
    const Bool current = !ComparePath(GameSave.worlds[i].name, TheWorld.name);
    EXPECT_EQ(bytes.find("OBJ_PLAYER") != std::string::npos, current) << S(GameSave.worlds[i].name);
  }
}

} // namespace
} // namespace Test
} // namespace KV
