// The world build on small test worlds made with the editor's own records in a temporary folder:
// the block walk, the id check, large embeds, the game files read back by the game's reader
// (terrain, object lists, grass groups, decals and overlays, cut embeds, water, path meshes),
// waypoint names, stops, refusal of a used folder and byte-identical rebuilds.
#include "edit/world/PathMode.h"
#include "edit/world/WorldBuild.h"

#include "game/ObjFixtures.h"
#include "game/PathMesh.h"
#include "graphics/DisplayFixture.h"
#include "graphics/MainShader.h"
#include "misc/ChunkFile.h"
#include "misc/Cpu.h"
#include "misc/File.h"
#include "misc/FileSystem.h"
#include "physics/PhysBody.h"
#include "physics/Physics.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace KV {
namespace Edit {
namespace {

// Name and version of each chunk in file order. A chunk that was appended twice shows up twice,
// which is what count() relies on.
typedef std::vector<std::pair<std::string, UInt>> ChunkList;

// Keeps only the low byte of each character, which is enough for the plain ASCII chunk names
// compared here.
std::string Narrow(const Str &s) {
  std::string out;
  for (Int i = 0; i < s.length(); i++) out += char(s.charAt(i));
  return out;
}

// The three hooks answer null for every material set, so meshes and materials load without looking
// up a shader. SetUp installs them and TearDown takes them out again.
ShaderTech *NoTech(Int, const MaterialSet *, UInt, Int, Bool) { return nullptr; }
ForwardTechSet *NoForward(const MaterialSet *, UInt, Int, Bool) { return nullptr; }
BlendLightTechSet *NoBlendLight(const MaterialSet *, UInt) { return nullptr; }
// Only its address is used, to make WaterShader.shader non-null.
Shader WaterStandIn; // loaded in the water shader's place: the build makes water but draws none

// Area data of a derived editor: its own chunk in the game file, and Escape pushed meanwhile.
struct StoppingData : Area::Data {
  explicit StoppingData(Area *owner) : Data(owner) {}
  // Runs inside the build while it writes the area's terrain chunks. The payload is the area's x
  // cell, and the stop is requested even when no chunk could be opened, so the stop test doesn't
  // depend on the write.
  void saveGameChunks(ChunkFileWriter &w) override {
    if (File *c = w.beginChunk("Custom", 7)) c->putInt(owner->xy.x);
    WorldBuildStop();
  }
  // Has the signature areaDataFactory expects. The factory must be set before area() loads the
  // data, or the area gets the plain kind.
  static Area::Data *Create(Area &a) { return new StoppingData(&a); }
};

// A decal object of the tests: the decal takes the object's material and placement.
struct TestDecal : ObjDecal {
  // Copies the values as they are at the time of the call, so a test that sets a material later
  // has to call changed() on the object again. An object without a material gives a decal with a
  // null one.
  void setup(Obj &obj) override {
    decal.material = obj.params.material;
    decal.matrix = obj.matrix();
  }
  // Goes into classTable at the index of an object type and hands the new object back through the
  // reference.
  static void Create(ObjClass *&out) { out = new TestDecal; }
};

// Gives each test a small open world in its own folder, which is also the current folder. Most
// tests place areas and objects, run a whole build and read the files back. The editor, the
// stores, the physics and the build state are globals shared by the tests, so SetUp sets what it
// needs afresh and TearDown undoes it.
class WorldBuildTest : public RecordedDisplay {
 protected:
  KV::Test::TempDir dir{"kv_worldbuild"};
  std::string oldCwd;
  WorldEditor &we = WorldEditorObj;
  // These references point into the global stores and have to be released before TearDown deletes
  // the stores.
  MeshRef box, bigBox;
  PhysBodyRef boxPhys, ballPhys, otherPhys;
  MaterialRef grass, rock;

  void SetUp() override {
    RecordedDisplay::SetUp();
    // No shaders on the recording device: techniques stay empty.
    Display.setTechHook(NoTech);
    Display.setTechHook2(NoForward);
    Display.setTechHook3(NoBlendLight);
    WaterShader.shader = &WaterStandIn;
    ASSERT_TRUE(Physics.createTry(1, false, Str(u"Bin"))); // physical meshes are cooked
    char buf[4096];
    // Read before the chdir below, so that TearDown can go back.
    oldCwd = getcwd(buf, sizeof(buf)) ? buf : "/";
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    KV::Test::WriteObjTypeEnum(dir.path);
    std::filesystem::create_directories(dir / "w/Edit/Area");
    we.registerGlobalTypes();
    we.openSession(S(dir / "w"), S(dir / "w/Temp build"));
    // An area is 32 units wide with 33 height samples, so samples lie one unit apart and both
    // edges have one. The cell of a position is its x and z divided by 32 and rounded down: (40,
    // 0, 4) lies in area (1, 0).
    we.settings.world.setAreaSize(32);
    we.settings.world.setHeightmapRes(33);
    we.settings.world.setPathRes(32);
    we.settings.path.setAreaSize(32);
    // Keeps the built height image at the full 33 samples; the detail test lowers it to 1.
    we.terrainDetail = 255;
    for (Bool &s : we.physStorage) s = false;
    we.classTable.clear();
    // The resources are saved under relative names, so this must come after the chdir into the
    // test's folder.
    grass = material("grass.mtrl");
    rock = material("rock.mtrl");
    box = mesh("box.mesh", Box(Vec(-1, 0, -1), Vec(1, 2, 1)));
    // 40 units wide against areas of 32, so wherever it stands it reaches into a neighbouring
    // area.
    bigBox = mesh("big.mesh", Box(Vec(-20, 0, -20), Vec(20, 4, 20)));
    boxPhys = body("box.phys", Shape(Box(Vec(-1, 0, -1), Vec(1, 2, 1))));
    ballPhys = body("ball.phys", Shape(Ball(1, Vec(0, 1, 0))));
    otherPhys = body("other.phys", Shape(Box(Vec(-2, 0, -2), Vec(2, 1, 2))));
  }
  // Runs from the users to the used: the build ends first, in case a failed assertion left one
  // open, then the world closes, the references are released, and only then are the stores, the
  // physics and the display hooks taken away.
  void TearDown() override {
    WorldBuildEnd();
    we.closeWorld();
    we.classTable.clear();
    // The stop test resets this itself, but a fatal assertion there would return before it does.
    we.areaDataFactory = nullptr;
    box.release(), bigBox.release(), boxPhys.release(), ballPhys.release(), otherPhys.release();
    grass.release(), rock.release();
    MeshStore.del();
    PhysBodyStore.del();
    MaterialStore.del();
    EnumStoreClear();
    // The fixture's members, the temporary folder among them, are destroyed after TearDown, so the
    // process has left the folder by then.
    EXPECT_EQ(chdir(oldCwd.c_str()), 0);
    WaterShader.shader = nullptr;
    Physics.del();
    Display.setTechHook(nullptr);
    Display.setTechHook2(nullptr);
    Display.setTechHook3(nullptr);
    RecordedDisplay::TearDown();
  }

  static Str S(const std::string &s) { return KV::Test::S(s); }

  // Saves a default material and loads it back by name. The reference then comes from the store,
  // and a name read from a built file resolves to the same resource, which lets the tests compare
  // resource() pointers.
  MaterialRef material(const char *name) {
    Material m;
    m.reset();
    EXPECT_TRUE(m.save(S(name)));
    MaterialRef r;
    r.load(S(name));
    return r;
  }
  // The saved mesh holds geometry and no render, unlike that of renderOnlyMesh(), so a build with
  // it starts from the geometry.
  MeshRef mesh(const char *name, const Box &b) {
    Mesh m;
    m.createParts(1);
    m.parts[0].geometry.createBox(b);
    m.computeBox();
    EXPECT_TRUE(m.save(S(name)));
    MeshRef r;
    r.load(S(name));
    return r;
  }
  // As the data build writes them: the render only, in its own material.
  MeshRef renderOnlyMesh(const char *name, const Box &b, const MaterialRef &m) {
    Mesh mesh;
    mesh.createParts(1);
    mesh.parts[0].geometry.createBox(b);
    mesh.parts[0].setMaterial(m, 0);
    // The render is made from the geometry, so it has to be built before the geometry is deleted.
    mesh.parts[0].buildRender(true);
    mesh.delGeometry();
    mesh.computeBox();
    // In the test's own folder: tests run side by side.
    const std::string path = dir / name;
    EXPECT_TRUE(mesh.save(S(path)));
    MeshRef r;
    r.load(S(path));
    return r;
  }
  // A body of a single part. Its shape may differ from the mesh it is paired with, which the grass
  // and path tests use to tell the two apart.
  PhysBodyRef body(const char *name, const Shape &shape) {
    PhysBody b;
    b.newPart().create(shape, 1);
    EXPECT_TRUE(b.save(S(name)));
    PhysBodyRef r;
    r.load(S(name));
    return r;
  }

  // Gets or makes the area of a cell, loads it and, on request, gives it a heightmap. The changed
  // flag is cleared last, since the steps before it may set it.
  Area &area(VecI2 cell, Bool heightmap) {
    Area *a = we.getArea(cell);
    a->loadData();
    if (heightmap) a->ensureHeightmap(false, false);
    a->setChanged(false);
    return *a;
  }
  // Makes an object and attaches it to the area under its position. In the built file access 0
  // goes to "Object", 1 to "Const Object", 2 is embedded and 3 becomes grass; an object with a
  // decal class goes to the decals instead. The build unloads objects, so don't use the returned
  // reference after build().
  Obj &object(const Vec &pos, Int access, const MeshRef &m, const PhysBodyRef &p, const char *type = "OBJ_STATIC") {
    Obj &o = we.newObject();
    o.params.matrix.identity();
    o.params.matrix.pos = pos;
    o.params.setType(true, S(type));
    o.params.setInt1(true, access);
    o.params.setMesh(true, m);
    o.params.setPhys(true, p);
    o.id.generate();
    // Comes after all parameters are set, so that what the object derives from them is up to date
    // before it is attached.
    o.changed(false);
    o.attach(false);
    if (o.area) {
      // Covers a position in an area that the test did not prepare with area().
      if (!o.area->loaded) o.area->loadData();
      o.area->setChanged(false);
    }
    return o;
  }

  std::string out(const char *name = "out") { return dir / name; }
  // Runs a whole build and ends it, returning the result of the run. The default rectangle has its
  // maximum below its minimum and so is empty; it goes with allAreas. One rectangle serves for
  // both scan and build, so tests that need them to differ fill in the setup themselves.
  Bool build(Bool allAreas = true, RectangleI scan = RectangleI(0, 0, -1, -1), const char *name = "out") {
    WorldBuildSetup s;
    s.allAreas = allAreas;
    s.buildCells = s.scanCells = scan;
    s.gameWorldPath = S(out(name));
    s.gameDataPath = s.gameWorldPath + "/Game/";
    // Assigns only the setup part of WorldBuild and leaves its running state alone.
    // StopBeforeTheTerrainWritesSettingsOnly needs this: its stop flag must survive until the run.
    static_cast<WorldBuildSetup &>(WorldBuild) = s;
    const Bool ok = WorldBuildRun();
    // Ended after a failed run too, so that the next build can start. The end reports failure on
    // duplicate ids, so the duplicate test can't use this helper.
    EXPECT_TRUE(WorldBuildEnd());
    return ok;
  }
  // Area files are named after their cell, with a comma and a space: cell (2, -3) is "2, -3".
  std::string areaPath(VecI2 c, const char *name = "out") {
    return out(name) + "/Game/Area/" + std::to_string(c.x) + ", " + std::to_string(c.y);
  }
  // A missing file or one with a bad header gives an empty list, so a count of 0 alone doesn't
  // show that the file was written.
  ChunkList chunks(VecI2 c) {
    ChunkList list;
    File f;
    if (!f.read(S(areaPath(c)))) return list;
    ChunkFileReader r;
    if (!r.init(f)) return list;
    while (r.next()) list.push_back({Narrow(r.name()), r.version()});
    return list;
  }
  // Matches the name only; a chunk of another version counts as well.
  Int count(const ChunkList &list, const char *name) {
    Int n = 0;
    for (auto &c : list) n += c.first == name;
    return n;
  }
  // The game's reader on the built file.
  struct Read {
    // Declared before data, which is built with its address. Because of that pointer a Read must
    // stay where it was made, so read() returns it on the heap. The cell is (0, 0) whichever file
    // is loaded; the mesh boxes the tests compare are in world units.
    Game::Area area{VecI2(0, 0)};
    Game::Area::Data data{&area};
  };
  std::unique_ptr<Read> read(VecI2 c) {
    auto r = std::make_unique<Read>();
    File f;
    EXPECT_TRUE(f.read(S(areaPath(c)))) << areaPath(c);
    r->data.load(f);
    return r;
  }
};

// --- pieces ---

TEST(WorldBuildBlocks, SerpentineRowsOfEightCutToTheRectangle) {
  Memc<RectangleI> blocks;
  // 17 by 10 cells. The first row runs left to right: 0 to 7, 8 to 15, then 16 alone. The second
  // row has only two cells in height and runs back from the right edge, so its blocks are 9 to 16,
  // 1 to 8 and 0, not aligned with those above.
  WorldBuildBlocks(RectangleI(0, 0, 16, 9), blocks);
  const RectangleI want[] = {{0, 0, 7, 7},   {8, 0, 15, 7},  {16, 0, 16, 7},
                             {9, 8, 16, 9},  {1, 8, 8, 9},   {0, 8, 0, 9}};
  ASSERT_EQ(blocks.count, 6);
  for (Int i = 0; i < blocks.count; i++) {
    EXPECT_EQ(blocks[i].min, want[i].min) << i;
    EXPECT_EQ(blocks[i].max, want[i].max) << i;
  }
  // An empty rectangle also has to clear the six blocks left in the container.
  WorldBuildBlocks(RectangleI(0, 0, -1, -1), blocks);
  EXPECT_EQ(blocks.count, 0);
}

TEST(WorldBuildIds, HighHalfFirstAndEachDuplicateOnce) {
  auto id = [](Byte low0, Byte high15) {
    UID u;
    u.b[0] = low0;
    u.b[15] = high15;
    return u;
  };
  EXPECT_LT(CompareBuildId(id(0xFF, 0), id(0, 1)), 0); // byte 15 outweighs byte 0
  EXPECT_LT(CompareBuildId(id(1, 1), id(2, 1)), 0);
  EXPECT_EQ(CompareBuildId(id(3, 3), id(3, 3)), 0);
  // Both lists are globals that a build fills too, so the test starts them empty and frees them at
  // the end.
  builtIds.clear();
  duplicateIds.clear();
  // Seven ids, four of them distinct. (5, 0) comes three times and (0, 9) twice, which must give
  // two duplicates, not three.
  const UID ids[] = {id(5, 0), id(0, 9), id(1, 0), id(5, 0), id(5, 0), id(0, 9), id(7, 7)};
  for (const UID &u : ids) CheckBuildId(u);
  ASSERT_EQ(builtIds.count, 4);
  // Strictly ascending, so the list is sorted and free of repeats: (1, 0), (5, 0), (7, 7), (0, 9).
  for (Int i = 1; i < builtIds.count; i++) EXPECT_LT(CompareBuildId(builtIds[i - 1], builtIds[i]), 0);
  EXPECT_EQ(duplicateIds.count, 2);
  builtIds.del();
  duplicateIds.del();
}

TEST_F(WorldBuildTest, LargeEmbedsByScaleAndReach) {
  Area &a = area(VecI2(0, 0), false);
  const Box unit(Vec(-0.5f, 0, -0.5f), Vec(0.5f, 1, 0.5f));
  Obj &small = object(Vec(16, 0, 16), 2, box, boxPhys);
  EXPECT_FALSE(IsLargeEmbed(small, unit, a));
  // Rotated and stretched on y: a candidate however small.
  Obj &stretched = object(Vec(16, 0, 16), 2, box, boxPhys);
  // A turn of 45 degrees about z, with x of length 1 and y of length 2.
  stretched.params.matrix.x = Vec(0.7071f, 0.7071f, 0);
  stretched.params.matrix.y = Vec(-1.4142f, 1.4142f, 0);
  stretched.params.matrix.z = Vec(0, 0, 1);
  EXPECT_TRUE(IsLargeEmbed(stretched, unit, a));
  // A box reaching 0.4 of an area beyond the area stays local; 0.6 makes a candidate.
  const Flt s = 32;
  struct Case {
    Box box;
    Bool large;
  } cases[] = {
      {Box(Vec(-16 - 0.4f * s, 0, -1), Vec(1, 1, 1)), false},
      {Box(Vec(-16 - 0.6f * s, 0, -1), Vec(1, 1, 1)), true},
      {Box(Vec(-1, 0, -1), Vec(16 + 0.4f * s, 1, 1)), false},
      {Box(Vec(-1, 0, -1), Vec(16 + 0.6f * s, 1, 1)), true},
      {Box(Vec(-1, 0, -16 - 0.6f * s), Vec(1, 1, 1)), true},
      {Box(Vec(-1, 0, -1), Vec(1, 1, 16 + 0.6f * s)), true},
  };
  for (const Case &c : cases) EXPECT_EQ(IsLargeEmbed(small, c.box, a), c.large) << c.box.min.x << " " << c.box.max.x;
}

// --- whole builds ---

TEST_F(WorldBuildTest, EmptyAreaFoldersWriteSettingsAndSafeWaypointsOnly) {
  // As paths below Game/Waypoint, "../x" would land in Game, "a/b" would need a folder of its own
  // and the empty name has no file at all.
  const char *names[] = {"start", "../x", "a/b", ""};
  for (const char *n : names) {
    Waypoint &w = we.waypoints.add();
    w.name = S(n);
    w.waypoint.points.setNum(1);
    WaypointPoint &p = w.waypoint.points[0];
    p.pos = Vec(1, 2, 3);
    p.distance = 0;
    w.changed();
    we.waypointList.add(&w);
  }
  // The names that can't be used are left out without failing the build.
  EXPECT_TRUE(build());
  EXPECT_TRUE(std::filesystem::exists(out() + "/Game/Settings"));
  EXPECT_TRUE(KV::Test::FolderNames(out() + "/Game/Area").empty());
  EXPECT_EQ(KV::Test::FolderNames(out() + "/Game/Waypoint"), std::vector<std::string>{"start"});
  EXPECT_FALSE(std::filesystem::exists(out() + "/Game/x"));
  EXPECT_FALSE(std::filesystem::exists(out() + "/Game/Waypoint/a"));
  Game::Waypoint back;
  ASSERT_TRUE(back.load(S(out() + "/Game/Waypoint/start")));
  ASSERT_EQ(back.points.count, 1);
  EXPECT_EQ(back.points[0].pos, Vec(1, 2, 3));
  WorldSettings ws;
  EXPECT_TRUE(ws.loadFile(S(out() + "/Game/Settings")));
  EXPECT_EQ(ws.areaSize, 32);
}

TEST_F(WorldBuildTest, TerrainChunksAndObjectListsReadByTheGame) {
  Area &t = area(VecI2(0, 0), true);
  // Two materials painted on a texel each: both slots stay used through the build.
  const Int grassSlot = t.heightmap->paletteIndex(grass);
  t.heightmap->indexAt(2, 2)[0] = Byte(grassSlot);
  t.heightmap->weightAt(2, 2)[0] = 1;
  const Int rockSlot = t.heightmap->paletteIndex(rock);
  t.heightmap->indexAt(3, 3)[0] = Byte(rockSlot);
  t.heightmap->weightAt(3, 3)[0] = 1;
  // Heights are kept in units of the area size: 0.25 comes out as 0.25 * 32 = 8 in the built
  // image.
  t.heightmap->h(5, 5) = 0.25f;
  const UID dynId = object(Vec(4, 0, 4), 0, box, boxPhys).id; // the build unloads the objects
  object(Vec(6, 0, 6), 1, box, boxPhys);
  object(Vec(7, 0, 7), 1, MeshRef(), boxPhys); // no mesh: first in its list
  object(Vec(8, 0, 8), 2, box, boxPhys);
  object(Vec(9, 0, 9), 2, MeshRef(), PhysBodyRef()); // nothing to embed: left out
  area(VecI2(1, 0), false);
  object(Vec(40, 0, 4), 0, box, boxPhys);
  ASSERT_TRUE(build());

  const ChunkList c0 = chunks(VecI2(0, 0));
  std::string names;
  for (auto &c : c0) names += c.first + ";";
  // Later passes may append more chunks after these six. The assertion guards the indexing below.
  ASSERT_GE(c0.size(), 6u) << names;
  EXPECT_EQ(c0[0], std::make_pair(std::string("Heightmap"), 0u));
  EXPECT_EQ(c0[1], std::make_pair(std::string("Mesh"), 0u));
  EXPECT_EQ(c0[2], std::make_pair(std::string("Phys"), 0u));
  EXPECT_EQ(c0[3], std::make_pair(std::string("Object"), 1u));
  EXPECT_EQ(c0[4], std::make_pair(std::string("Const Object"), 1u));
  EXPECT_EQ(c0[5], std::make_pair(std::string("Embed Object"), 1u));
  // Without a heightmap: the object chunks only.
  const ChunkList c1 = chunks(VecI2(1, 0));
  EXPECT_EQ(count(c1, "Heightmap") + count(c1, "Mesh") + count(c1, "Phys"), 0);
  EXPECT_EQ(count(c1, "Object"), 1);

  auto r = read(VecI2(0, 0));
  const Game::Area::Data &d = r->data;
  EXPECT_EQ(d.heightImage.w, 33);
  EXPECT_EQ(d.heightImage.type, F32);
  EXPECT_EQ(d.materialImage.type, I8);
  EXPECT_NEAR(d.heightImage.getPixelF(5, 5), 0.25f * 32, 1e-4f);
  // The image holds the slot itself, so it only means something together with the material list
  // checked next.
  EXPECT_EQ(d.materialImage.getPixel(3, 3), UInt(rockSlot));
  // The names go from the last slot to the first; the reader puts them back in slot order.
  ASSERT_EQ(d.materials.count, 3);
  EXPECT_EQ(d.materials[0].resource(), nullptr);
  EXPECT_EQ(d.materials[1].resource(), grass.resource());
  EXPECT_EQ(d.materials[2].resource(), rock.resource());
  EXPECT_GT(d.meshes.meshes.count, 0);
  // One cooked mesh for the area; the objects' boxes don't show up as parts of their own.
  EXPECT_EQ(d.phys.parts.count, 1);
  EXPECT_EQ(d.phys.parts[0].type, PHYS_MESH);
  ASSERT_EQ(d.objects.count, 1);
  EXPECT_EQ(CompareBuildId(d.objects[0].id, dynId), 0);
  ASSERT_EQ(d.constObjects.count, 2);
  // The object without a mesh was placed second but sorts to the front.
  EXPECT_EQ(d.constObjects[0].params.mesh.resource(), nullptr);
  EXPECT_EQ(d.constObjects[1].params.mesh.resource(), box.resource());
  ASSERT_EQ(d.embedded.count, 1);
  EXPECT_EQ(d.embedded[0].mesh.resource(), box.resource());
  // The embedded box stands at 8 and reaches 1 to each side, so 7 to 9.
  EXPECT_NEAR(d.embeddedBox.min.x, 7, 1e-4f);
  EXPECT_NEAR(d.embeddedBox.max.x, 9, 1e-4f);
}

TEST_F(WorldBuildTest, TerrainDetailOneHalvesTheHeights) {
  area(VecI2(0, 0), true);
  we.terrainDetail = 1;
  ASSERT_TRUE(build());
  auto r = read(VecI2(0, 0));
  // 33 samples span 32 cells; halved that is 16 cells, which need 17 samples. The material image
  // shrinks along with the heights.
  EXPECT_EQ(r->data.heightImage.w, 17);
  EXPECT_EQ(r->data.heightImage.h, 17);
  EXPECT_EQ(r->data.materialImage.w, 17);
}

TEST_F(WorldBuildTest, GrassGroupsByMeshMaterialAndBody) {
  area(VecI2(0, 0), false);
  object(Vec(2, 0, 2), 3, box, boxPhys);
  object(Vec(3, 0, 3), 3, box, boxPhys);
  object(Vec(4, 0, 4), 3, box, otherPhys);
  ASSERT_TRUE(build());
  auto r = read(VecI2(0, 0));
  const Memc<GrassEntry> &g = r->data.grass;
  ASSERT_EQ(g.count, 2);
  // The test doesn't depend on the order of the groups: it finds the one with two instances and
  // takes the other as the single one.
  Int two = g[0].instances.count == 2 ? 0 : 1;
  EXPECT_EQ(g[two].instances.count, 2);
  EXPECT_EQ(g[two].phys.resource(), boxPhys.resource());
  EXPECT_EQ(g[1 - two].instances.count, 1);
  EXPECT_EQ(g[1 - two].phys.resource(), otherPhys.resource());
  EXPECT_FALSE(g[0].fadeNearRange); // no materials at all
  EXPECT_NEAR(r->data.grassBox.min.x, 1, 1e-4f);
  // From the mesh of the last object, 4 + 1. Its body would reach to 6 and so has no part in this
  // box.
  EXPECT_NEAR(r->data.grassBox.max.x, 5, 1e-4f);
}

TEST_F(WorldBuildTest, AreaOutsideTheScanRectangleIsNotRead) {
  area(VecI2(0, 0), false);
  object(Vec(2, 0, 2), 0, box, boxPhys);
  area(VecI2(5, 5), false);
  object(Vec(5 * 32 + 2, 0, 5 * 32 + 2), 0, box, boxPhys);
  // The rectangle includes both corners, so it covers cells 0 to 1 on each axis and leaves out (5,
  // 5).
  ASSERT_TRUE(build(false, RectangleI(0, 0, 1, 1)));
  EXPECT_EQ(KV::Test::FolderNames(out() + "/Game/Area"), std::vector<std::string>{"0, 0"});
  EXPECT_EQ(WorldBuild.areaCount, 1);
}

// Read but not built: an area of the scan rectangle outside the build rectangle gives only its
// large embeds, cut to the build rectangle.
TEST_F(WorldBuildTest, ScannedAreaOutsideTheBuildGivesItsLargeEmbedsOnly) {
  area(VecI2(0, 0), false);
  object(Vec(4, 0, 4), 0, box, boxPhys);
  area(VecI2(1, 0), false);
  object(Vec(40, 0, 4), 0, box, boxPhys);
  object(Vec(34, 0, 16), 2, bigBox, boxPhys); // 14..54 in x: more than half an area into area 0
  // Filled in by hand because build() would use one rectangle for both scanning and building.
  WorldBuildSetup s;
  s.allAreas = false;
  s.scanCells = RectangleI(0, 0, 1, 0);
  s.buildCells = RectangleI(0, 0, 0, 0);
  s.gameWorldPath = S(out());
  s.gameDataPath = s.gameWorldPath + "/Game/";
  static_cast<WorldBuildSetup &>(WorldBuild) = s;
  ASSERT_TRUE(WorldBuildRun());
  EXPECT_TRUE(WorldBuildEnd());
  // The big box also spans -4 to 36 in z, so it overlaps cells above and below area 0. They lie
  // outside the build rectangle and must not get files either.
  EXPECT_EQ(KV::Test::FolderNames(out() + "/Game/Area"), std::vector<std::string>{"0, 0"});
  auto r = read(VecI2(0, 0));
  ASSERT_EQ(r->data.objects.count, 1);
  ASSERT_EQ(r->data.meshes.meshes.count, 1);
  EXPECT_NEAR(r->data.meshes.box.min.x, 14, 1e-3f);
  // Cut at the area's edge; uncut, the box would reach 54.
  EXPECT_NEAR(r->data.meshes.box.max.x, 32, 1e-3f);
}

// 17 x 3 areas: three blocks per row, so at most a block and its ring (10 x 3 existing areas) are
// loaded at once, also when the editor held all of them before.
TEST_F(WorldBuildTest, BlockWalkBoundsTheLoadedAreas) {
  for (Int y = 0; y < 3; y++)
    for (Int x = 0; x < 17; x++) {
      area(VecI2(x, y), false);
      // One object in each area, so that every one of the 51 has something to write.
      object(Vec(Flt(x) * 32 + 4, 0, Flt(y) * 32 + 4), 0, box, PhysBodyRef());
    }
  ASSERT_TRUE(build());
  EXPECT_EQ(KV::Test::FolderNames(out() + "/Game/Area").size(), 51u);
  // Shows that the counter was kept at all; without it the upper limit would also pass at 0.
  EXPECT_GT(WorldBuild.mostLoaded, 0);
  EXPECT_LE(WorldBuild.mostLoaded, 30);
}

TEST_F(WorldBuildTest, DuplicateIdsInTwoAreasFailTheEnd) {
  area(VecI2(0, 0), false);
  Obj &a = object(Vec(2, 0, 2), 0, box, boxPhys);
  area(VecI2(1, 0), false);
  Obj &b = object(Vec(34, 0, 2), 1, box, boxPhys);
  Obj &c = object(Vec(36, 0, 2), 0, box, boxPhys);
  // Three objects share one id: one in area (0, 0) and two in area (1, 0), in the constant list
  // and in the plain one.
  b.id = a.id;
  c.id = a.id;
  b.area->setChanged(false);
  WorldBuildSetup s;
  s.gameWorldPath = S(out());
  s.gameDataPath = s.gameWorldPath + "/Game/";
  // Started on the build's thread and waited for, so that the list of duplicates can be looked at
  // before WorldBuildEnd() clears it.
  ASSERT_TRUE(WorldBuildStart(s));
  EXPECT_TRUE(WorldBuildThread.waitEnd(60000));
  // One entry for the id, however many objects carry it.
  EXPECT_EQ(duplicateIds.count, 1);
  EXPECT_FALSE(WorldBuildEnd());
  EXPECT_EQ(duplicateIds.count, 0);
}

TEST_F(WorldBuildTest, EmbedAcrossFourAreasIsCutIntoEach) {
  for (Int y = -1; y <= 0; y++)
    for (Int x = -1; x <= 0; x++) area(VecI2(x, y), false);
  // The big box (40 wide) at the corner of four areas, with a ball part copied into each.
  Obj &o = object(Vec(0, 0, 0), 2, bigBox, ballPhys);
  o.params.setMaterial(true, rock);
  o.area->setChanged(false);
  ASSERT_TRUE(build());
  for (Int y = -1; y <= 0; y++)
    for (Int x = -1; x <= 0; x++) {
      const ChunkList c = chunks(VecI2(x, y));
      EXPECT_EQ(count(c, "Mesh"), 1) << x << "," << y;
      EXPECT_EQ(count(c, "Phys"), 1) << x << "," << y;
      auto r = read(VecI2(x, y));
      ASSERT_EQ(r->data.meshes.meshes.count, 1);
      const Box &b = r->data.meshes.box;
      EXPECT_GE(b.min.x, Flt(x) * 32 - 1e-3f);
      EXPECT_LE(b.max.x, Flt(x + 1) * 32 + 1e-3f);
      EXPECT_GE(b.min.z, Flt(y) * 32 - 1e-3f);
      EXPECT_LE(b.max.z, Flt(y + 1) * 32 + 1e-3f);
      // The object's own material is used for every piece of its mesh.
      EXPECT_EQ(r->data.meshes.meshes[0].parts[0].materials[0].resource(), rock.resource());
      ASSERT_EQ(r->data.phys.parts.count, 1);
      EXPECT_EQ(r->data.phys.parts[0].type, PHYS_SHAPE);
      // Unlike the mesh, the ball isn't cut: each area holds the whole shape with its radius of 1.
      EXPECT_EQ(r->data.phys.parts[0].shape.type, SHAPE_BALL);
      EXPECT_NEAR(r->data.phys.parts[0].shape.ball.radius, 1, 1e-5f);
    }
}

// Meshes read from their files hold only renders: cut into four areas, or copied whole into one
// (a stretched box), they keep their own materials when the object names none.
TEST_F(WorldBuildTest, RenderOnlyEmbedsKeepTheirMeshesMaterials) {
  for (Int y = -1; y <= 0; y++)
    for (Int x = -1; x <= 0; x++) area(VecI2(x, y), false);
  const MeshRef big = renderOnlyMesh("big_render.mesh", Box(Vec(-20, 0, -20), Vec(20, 4, 20)), rock);
  const MeshRef small = renderOnlyMesh("small_render.mesh", Box(Vec(-1, 0, -1), Vec(1, 2, 1)), grass);
  object(Vec(0, 0, 0), 2, big, PhysBodyRef()).area->setChanged(false);
  Obj &stretched = object(Vec(-16, 0, -16), 2, small, PhysBodyRef());
  // Stretched on y only, which makes it a large embed although it spans just -17 to -15 and stays
  // inside area (-1, -1). It is copied into that area's mesh chunk instead of being listed as an
  // embedded object.
  stretched.params.matrix.y = Vec(0, 3, 0);
  stretched.area->setChanged(false);
  ASSERT_TRUE(build());
  for (Int y = -1; y <= 0; y++)
    for (Int x = -1; x <= 0; x++) {
      auto r = read(VecI2(x, y));
      ASSERT_EQ(r->data.meshes.meshes.count, 1) << x << "," << y;
      const Mesh &m = r->data.meshes.meshes[0];
      const Bool withSmall = x == -1 && y == -1;
      ASSERT_EQ(m.parts.count, withSmall ? 2 : 1) << x << "," << y;
      EXPECT_EQ(m.parts[0].materials[0].resource(), withSmall ? grass.resource() : rock.resource());
      if (withSmall) {
        EXPECT_EQ(m.parts[1].materials[0].resource(), rock.resource());
        EXPECT_NEAR(r->data.meshes.box.max.y, 6, 1e-4f); // the stretched box, 3 times 2 high
      }
      // The pieces are cut from renders alone and must still have triangles.
      EXPECT_GT(m.parts[0].render.tris, 0u);
    }
}

// Boxes over 256 cells on a side, or not finite, are dropped instead of making areas for them.
TEST_F(WorldBuildTest, OversizedAndNonFiniteEmbedsAndLakesAreDropped) {
  area(VecI2(0, 0), false);
  Obj &huge = object(Vec(16, 0, 16), 2, box, boxPhys);
  // 2 units times 5000 make 10000, or about 312 cells of 32, over the limit of 256.
  huge.params.matrix.x *= 5000, huge.params.matrix.y *= 5000, huge.params.matrix.z *= 5000;
  Obj &broken = object(Vec(20, 0, 20), 2, box, boxPhys);
  // One bad component of the matrix is enough to spoil the whole transformed box.
  broken.params.matrix.x.x = NAN;
  object(Vec(8, 0, 8), 0, box, boxPhys);
  huge.area->setChanged(false);
  Lake &lake = we.lakes.add();
  Memc<Memc<Vec>> &polys = lake.polys;
  Memc<Vec> &poly = polys.New();
  // 9000 units are about 281 cells, also over the limit.
  for (Vec v : {Vec(0, 1, 0), Vec(0, 1, 9000), Vec(9000, 1, 9000), Vec(9000, 1, 0)}) poly.add(v);
  lake.updateBounds();
  we.lakeList.add(&lake);
  ASSERT_TRUE(build());
  // Only the small object's area has a file. The lake covers that area too, yet gives it no water:
  // it is dropped whole, not clipped.
  EXPECT_EQ(KV::Test::FolderNames(out() + "/Game/Area"), std::vector<std::string>{"0, 0"});
  EXPECT_EQ(count(chunks(VecI2(0, 0)), "Water"), 0);
}

TEST_F(WorldBuildTest, RiverAndLakeShareTheAreasWaterChunk) {
  area(VecI2(0, 0), false);
  object(Vec(2, 0, 2), 0, box, boxPhys);
  Lake &lake = we.lakes.add();
  Memc<Vec> &poly = lake.polys.New();
  // A square from 2 to 10, well clear of the river, which runs along x = 16 with a radius of 2.
  // Both lie inside area (0, 0).
  for (Vec v : {Vec(2, 1, 2), Vec(2, 1, 10), Vec(10, 1, 10), Vec(10, 1, 2)}) poly.add(v);
  lake.updateBounds();
  we.lakeList.add(&lake);
  River &river = we.rivers.add();
  for (Vec v : {Vec(16, 1, 4), Vec(16, 1, 28)}) {
    RiverVtx &rv = river.vtxs.New();
    rv.pos = v;
    rv.radius = 2;
  }
  RiverEdge &e = river.edges.New();
  // The ends of an edge are indices into vtxs, so the vertices are added first.
  e.from = 0, e.to = 1;
  river.updateBounds();
  we.riverList.add(&river);
  ASSERT_TRUE(build());
  EXPECT_EQ(count(chunks(VecI2(0, 0)), "Water"), 1);
  auto r = read(VecI2(0, 0));
  ASSERT_EQ(r->data.water.count, 2);
  Int lakes = 0;
  // The flag adds 1 for a lake and 0 for a river, so a sum of 1 of two means one of each.
  for (Int i = 0; i < r->data.water.count; i++) lakes += r->data.water[i].lake;
  EXPECT_EQ(lakes, 1);
}

TEST_F(WorldBuildTest, PathModesOfConstantObjects) {
  area(VecI2(0, 0), true);
  Obj &ignored = object(Vec(8, 0, 8), 1, box, otherPhys);
  // The second integer is the path mode: 1 leaves the object out of the path geometry, 2 makes it
  // block.
  ignored.params.setInt2(true, 1);
  Obj &blocking = object(Vec(20, 0, 20), 1, box, boxPhys);
  blocking.params.setInt2(true, 2);
  blocking.area->setChanged(false);
  ASSERT_TRUE(build());
  EXPECT_EQ(count(chunks(VecI2(0, 0)), "PathMesh"), 1);
  auto r = read(VecI2(0, 0));
  ASSERT_NE(r->data.pathMesh, nullptr);
  EXPECT_TRUE(r->data.pathMesh->is());

  // The path geometry of the built file: the terrain's faces walkable, the box's blocked, the
  // ignored object's absent.
  static_cast<WorldBuildSetup &>(WorldBuild).gameDataPath = S(out() + "/Game/");
  Area &a = *we.findArea(VecI2(0, 0));
  // The geometry pass is called by hand here, outside a build. It leaves indices into the global
  // pathGeometry in buildItems, so the list starts empty and both are cleared at the end.
  a.buildItems.clear();
  BuildAreaPathGeometry(a, 0, nullptr, nullptr);
  ASSERT_EQ(a.buildItems.count, 1);
  const MeshGeometry &g = pathGeometry[a.buildItems[0]];
  Int blocked = 0;
  // Starts inside out, so that the first point included sets both corners.
  Box blockedBox(Vec(1e9f, 1e9f, 1e9f), Vec(-1e9f, -1e9f, -1e9f));
  // Takes a triangle or a quad through its first index and the number of corners. A flag of 0
  // means blocked; walkable faces are skipped.
  auto take = [&](const Int *ind, Int n, const Byte *flag, Int i) {
    if (flag[i]) return;
    blocked++;
    for (Int k = 0; k < n; k++) blockedBox.include(g.vtx.pos[ind[k]]);
  };
  // Flags may be absent only when there are no such faces, since take() reads them without asking.
  ASSERT_TRUE(g.tri.count == 0 || g.tri.flag);
  ASSERT_TRUE(g.quad.count == 0 || g.quad.flag);
  for (Int i = 0; i < g.tri.count; i++) take(&g.tri.ind[i].x, 3, g.tri.flag, i);
  for (Int i = 0; i < g.quad.count; i++) take(&g.quad.ind[i].x, 4, g.quad.flag, i);
  EXPECT_GT(blocked, 0);
  // The blocking box at 20 reaches from 19 to 21. The ignored body at 8 would pull the minimum
  // down to 6.
  EXPECT_NEAR(blockedBox.min.x, 19, 1e-3f); // the blocking box only: the ignored one is absent
  EXPECT_NEAR(blockedBox.max.x, 21, 1e-3f);
  pathGeometry.del();
  a.buildItems.clear();
}

// A path setting changed through the path settings' steps stamps its time, marks the world
// changed, and the next build makes the areas' path meshes with it.
TEST_F(WorldBuildTest, AChangedPathSettingRebuildsThePathMeshes) {
  area(VecI2(0, 0), true);
  object(Vec(20, 0, 20), 1, box, boxPhys).params.setInt2(true, 2);
  ASSERT_TRUE(build());
  // Copies the payload of the area's path mesh chunk, or returns nothing if the file has no such
  // chunk. The bytes are taken before next() moves the reader on.
  auto pathChunk = [&](const char *name) {
    File f;
    EXPECT_TRUE(f.read(S(areaPath(VecI2(0, 0), name))));
    ChunkFileReader r;
    std::vector<Byte> data;
    if (!r.init(f)) return data;
    while (File *c0 = r.next())
      if (Narrow(r.name()) == "PathMesh") {
        File &c = *c0;
        data.resize(size_t(c.left()));
        if (!data.empty()) c.get(data.data(), Int(data.size()));
      }
    return data;
  };
  const std::vector<Byte> before = pathChunk("out");
  ASSERT_FALSE(before.empty());
  we.worldChanged = false;
  // Cleared, so that a valid time afterwards can only come from the settings calls below.
  we.settings.times[4] = DateTime();
  we.settings.setCellSize(1);
  PathMeshProps::MoreCellsPerMeter();
  // From 1 cell per unit the step goes to 1.5, so the cell size becomes about 0.667.
  EXPECT_NEAR(1 / we.settings.path.cellSize, 1.5f, 1e-4f);
  EXPECT_TRUE(we.settings.times[4].isValid());
  // Needs another folder, since the build refuses one that is already used.
  ASSERT_TRUE(build(true, RectangleI(0, 0, -1, -1), "finer"));
  const std::vector<Byte> after = pathChunk("finer");
  ASSERT_FALSE(after.empty());
  EXPECT_NE(after, before);
}

TEST_F(WorldBuildTest, DecalsAndOverlaysByTheirClass) {
  we.classTable.resize(16);
  // The table is indexed by object type. It has to be filled before any object is made, because
  // that is when the class object is created.
  for (Int i = 0; i < we.classTable.count; i++) we.classTable[i] = nullptr;
  we.classTable[10] = TestDecal::Create; // OBJ_PARTICLES: a decal
  we.classTable[11] = TestDecal::Create; // OBJ_MESH_OVERLAY
  area(VecI2(0, 0), true);
  Obj &d1 = object(Vec(4, 0, 4), 0, MeshRef(), PhysBodyRef(), "OBJ_PARTICLES");
  d1.params.setMaterial(true, rock);
  // Runs setup() again. The decal was made before the material was set and would otherwise keep a
  // null one.
  d1.changed(false);
  object(Vec(5, 0, 5), 0, MeshRef(), PhysBodyRef(), "OBJ_PARTICLES"); // no material: first
  Obj &ov = object(Vec(16, 0, 16), 0, MeshRef(), PhysBodyRef(), "OBJ_MESH_OVERLAY");
  ov.params.matrix.x = Vec(4, 0, 0), ov.params.matrix.y = Vec(0, 4, 0), ov.params.matrix.z = Vec(0, 0, 4);
  ov.params.setMaterial(true, grass);
  ov.changed(false);
  ov.area->setChanged(false);
  ASSERT_NE(dynamic_cast<ObjDecal *>(ov.classObj), nullptr);
  ASSERT_TRUE(build());
  const ChunkList c = chunks(VecI2(0, 0));
  EXPECT_EQ(count(c, "Decal"), 1);
  EXPECT_EQ(count(c, "Mesh Overlay"), 1);
  EXPECT_EQ(count(c, "Object"), 0); // decal objects are no area objects
  auto r = read(VecI2(0, 0));
  ASSERT_EQ(r->data.decals.count, 2);
  // Placed second, but the decal without a material comes first in the file.
  EXPECT_EQ(r->data.decals[0].material.resource(), nullptr);
  EXPECT_EQ(r->data.decals[1].material.resource(), rock.resource());
  ASSERT_GE(r->data.overlays.count, 1);
  EXPECT_EQ(r->data.overlays[0].material.resource(), grass.resource());
}

// Also with one thread: large embeds of two source areas land in the same order.
TEST_F(WorldBuildTest, UsedFolderIsRefusedAndAFreshOneIsByteIdentical) {
  area(VecI2(0, 0), true);
  object(Vec(2, 0, 2), 0, box, boxPhys);
  for (Int i = 0; i < 5; i++) object(Vec(Flt(3 + i), 0, 3), 3, box, boxPhys);
  // Spans 10 to 50 in x, so it reaches 18 units into area (1, 0). The big box placed below at 34
  // spans 14 to 54 and reaches 18 units back into area (0, 0), so each file receives pieces from
  // two source areas.
  object(Vec(30, 0, 20), 2, bigBox, boxPhys);
  area(VecI2(1, 0), false);
  object(Vec(40, 0, 2), 1, box, boxPhys);
  object(Vec(34, 0, 12), 2, bigBox, ballPhys);
  ASSERT_TRUE(build());
  auto bytes = [&](const std::string &path) {
    File f;
    EXPECT_TRUE(f.read(S(path)));
    std::vector<Byte> b(size_t(f.size()));
    f.get(b.data(), Int(b.size()));
    return b;
  };
  const std::vector<Byte> first = bytes(areaPath(VecI2(0, 0)));
  EXPECT_FALSE(build()); // appending would double every chunk
  // Tells a refusal from a build that failed for some other reason.
  EXPECT_TRUE(WorldBuild.refused.load());
  EXPECT_EQ(bytes(areaPath(VecI2(0, 0))), first);
  ASSERT_TRUE(build(true, RectangleI(0, 0, -1, -1), "again"));
  EXPECT_EQ(bytes(areaPath(VecI2(0, 0), "again")), first);
  EXPECT_EQ(bytes(areaPath(VecI2(1, 0), "again")), bytes(areaPath(VecI2(1, 0))));
  const Int cores = Cpu.cores;
  ASSERT_GT(cores, 1); // the builds above ran on several threads
  Cpu.cores = 1;
  const Bool single = build(true, RectangleI(0, 0, -1, -1), "single");
  // Put back before the result is asserted, since a failed assertion returns at once and would
  // leave one core set for the tests that follow.
  Cpu.cores = cores;
  ASSERT_TRUE(single);
  // Compares whole folders, so areas that exist only because a big box hangs over into them are
  // covered as well.
  const std::vector<std::string> names = KV::Test::FolderNames(out() + "/Game/Area");
  EXPECT_EQ(KV::Test::FolderNames(out("single") + "/Game/Area"), names);
  for (const std::string &n : names)
    EXPECT_EQ(bytes(out("single") + "/Game/Area/" + n), bytes(out() + "/Game/Area/" + n)) << n;
}

// The frame by hand: the magic, one "Object" chunk of version 1 holding the object's record, and
// no end byte, so that later passes can append.
TEST_F(WorldBuildTest, OneObjectAreaFileBytes) {
  area(VecI2(2, -3), false);
  // In a negative row: z is -91, and -91 / 32 must round down to -3, not towards zero to -2.
  // Without a heightmap, mesh embeds or a body the file has a single chunk.
  Obj &o = object(Vec(2 * 32 + 5, 1, -3 * 32 + 5), 0, box, PhysBodyRef());
  // Made before the build, which unloads the object. The parameters are sorted because the built
  // record has them in sorted order.
  AreaObject record;
  record.params = o.params;
  record.params.sortParams();
  record.id = o.id;
  File body;
  body.writeMemory();
  record.save(body);
  std::vector<Byte> want = {'C', 'H', 'N', 'K', 1, 6, 0, 0, 0, 'O', 'b', 'j', 'e', 'c', 't', 1, 0, 0, 0};
  const UInt size = UInt(body.size());
  // Lowest byte first: a size of 300 would give 44, 1, 0, 0.
  for (Int i = 0; i < 4; i++) want.push_back(Byte(size >> (8 * i)));
  std::vector<Byte> bytes(size_t(body.size()));
  // Saving left the position at the end, so it goes back to the start before reading.
  body.pos(0);
  body.get(bytes.data(), Int(bytes.size()));
  want.insert(want.end(), bytes.begin(), bytes.end());
  ASSERT_TRUE(build());
  File f;
  ASSERT_TRUE(f.read(S(areaPath(VecI2(2, -3)))));
  std::vector<Byte> got(size_t(f.size()));
  f.get(got.data(), Int(got.size()));
  EXPECT_EQ(got, want);
}

// A stop during "Generating Terrain" ends the thread after that stage: the derived data's chunk
// is in the area file, but no later pass ran and no waypoint was saved.
TEST_F(WorldBuildTest, StopDuringTheTerrainEndsAfterItsStage) {
  // Set before area(), which creates the area's data.
  we.areaDataFactory = StoppingData::Create;
  area(VecI2(0, 0), true);
  object(Vec(4, 0, 4), 0, box, boxPhys);
  Waypoint &w = we.waypoints.add();
  w.name = S("start");
  w.waypoint.points.setNum(1);
  w.changed();
  we.waypointList.add(&w);
  WorldBuildSetup s;
  s.gameWorldPath = S(out());
  s.gameDataPath = s.gameWorldPath + "/Game/";
  ASSERT_TRUE(WorldBuildStart(s));
  EXPECT_TRUE(WorldBuildThread.waitEnd(60000));
  // A stop isn't an error for the end; it fails on duplicate ids.
  EXPECT_TRUE(WorldBuildEnd());
  we.areaDataFactory = nullptr;
  // The stage keeps its last value after the end, so it shows where the build stopped.
  EXPECT_EQ(WorldBuild.stage.load(), 3);
  const ChunkList c = chunks(VecI2(0, 0));
  EXPECT_EQ(count(c, "Custom"), 1);
  // The area has a heightmap, so a full build would have gone on to its path mesh.
  EXPECT_EQ(count(c, "PathMesh"), 0);
  EXPECT_FALSE(std::filesystem::exists(out() + "/Game/Waypoint"));
}

TEST_F(WorldBuildTest, StopBeforeTheTerrainWritesSettingsOnly) {
  Area &a = area(VecI2(0, 0), true);
  // A stopped build's per-area work returns at once.
  a.buildMark = true;
  static_cast<WorldBuildSetup &>(WorldBuild).gameDataPath = S(out() + "/Game/");
  static_cast<WorldBuildSetup &>(WorldBuild).buildCells = RectangleI(0, 0, 0, 0);
  WorldBuild.stop.store(true);
  HeightmapBuildWork work;
  BuildAreaTerrain(a, 0, &work, nullptr);
  EXPECT_FALSE(std::filesystem::exists(areaPath(VecI2(0, 0))));
  // The flag is still set, because build() replaces the setup part alone. The settings are written
  // before the stop is noticed, and the area folder stays empty.
  EXPECT_FALSE(build());
  EXPECT_TRUE(std::filesystem::exists(out() + "/Game/Settings"));
  EXPECT_TRUE(KV::Test::FolderNames(out() + "/Game/Area").empty());
  EXPECT_FALSE(WorldBuild.stop.load()); // the end clears it
}

} // namespace
} // namespace Edit
} // namespace KV
