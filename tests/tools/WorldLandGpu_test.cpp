// The demo land as the game finds it in the built data.pak: GameWorld::load("world/land.world")
// with its settings (32 m areas, 33 heights, 32 path cells), all 144 areas in streaming mode 1
// with their heights and path tiles, the "start" waypoint on the ground, a path from it to the
// door; then the land drawn from "start" (640 x 360, the eye 1.7 m up, facing the door, the
// engine's atmospheric sky) into world-land.png in the build folder, with probes of the sky above
// the mountains, the terrain before the eye and the door. Everything runs once in the suite's set-up,
// before the display's block count is taken; the tests check what it found.
#include "Source/GameSettings.h"
#include "game/ObjClasses.h"
#include "game/PathMesh.h"
#include "game/Waypoint.h"
#include "game/World.h"
#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/Frustum.h"
#include "graphics/Light.h"
#include "graphics/Renderer.h"
#include "mesh/MaterialTech.h"
#include "mesh/MeshDraw.h"
#include "mesh/Sky.h"
#include "misc/Clock.h"
#include "misc/PakSet.h"
#include "misc/Secure.h"
#include "physics/Physics.h"

#include "graphics/HeadlessDisplay.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

using namespace KV;

namespace {

constexpr Int W = 640, H = 360;
constexpr Flt FovY = 1.0f, Eye = 1.7f;
const Color Clear(0, 0, 0, 255);

MemvOf<Game::Static> Statics(32);
MemvOf<Game::Item> Items(32);
MemvOf<Game::Door> Doors(32);

struct Found {
  Bool loaded = false;
  WorldSettings settings;
  Int areas = 0, withHeights = 0, withTiles = 0, heightSide = 0;
  Vec start = Vec(0, 0, 0), door = Vec(0, 0, 0);
  Int doors = 0, statics = 0, items = 0;
  Flt startGround = 0;
  Bool path = false;
  Memc<Vec> points;
  // Paths from before the door to behind it, shut and then opened by the world's frames.
  Bool shutPath = false, openPath = false, opened = false;
  Memc<Vec> shutPoints, openPoints;
  std::vector<Byte> pixels;
  Vec2 doorPixel = Vec2(0, 0);
};
Found Land, LandForward;

Vec Unit(Vec v) {
  v.normalize();
  return v;
}
Flt Dist(const Vec &a, const Vec &b) { return (a - b).length(); }
Flt Dist(const Vec2 &a, const Vec2 &b) { return (a - b).length(); }

GameWorld *Drawn = nullptr;
WorldView DrawnView;
void Draw() {
  if (Renderer.drawPass == PASS_PREPARE) {
    LightDir sun;
    sun.dir = Unit(Vec(0.5f, -0.6f, 0.6f));
    sun.color = Vec(0.6f, 0.6f, 0.55f);
    sun.submit(false, nullptr);
  }
  if (Drawn) Drawn->draw(Renderer.drawPass == PASS_SHADOW_MAP ? WorldView::Current() : DrawnView);
}

// The terrain's height under (x, z) from the area's height image (metres), as built.
Flt GroundAt(GameWorld &world, Flt x, Flt z) {
  const VecI2 cell = world.areaCell(Vec2(x, z));
  Game::Area *a = world.areaAt(cell);
  if (!a || !a->data || !a->data->heightImage.w) return NAN;
  const Image &img = a->data->heightImage;
  const Flt s = world.settings.areaSize;
  return img.pixelFLinear((x / s - cell.x) * (img.w - 1), (z / s - cell.y) * (img.h - 1), true);
}

class WorldLandGpu : public HeadlessDisplay {
 protected:
  static void SetUpTestSuite() {
    InstallMaterialTechHooks();
    InstallSkyHooks();
    HeadlessDisplay::SetUpTestSuite();
    Display.del();
    Display.width = W;
    Display.height = H;
    Display.create();
    ASSERT_TRUE(Paks.add(KV::Test::S(KV_DATA_PAK), &cipher));
    ASSERT_TRUE(Physics.createTry(1, false, Str(u"Bin")));
    Visit(Land, RENDER_DEFERRED, "world-land.png");
    Visit(LandForward, RENDER_FORWARD, "world-land-forward.png");
    Renderer.path = Renderer.pathSetting = RENDER_DEFERRED;
    Display.resetShaders();
    Physics.del();
    Display.del();
    liveBefore = LiveAllocCount();
    Display.create();
  }
  inline static Secure cipher = DataPakSecure();

  // The path is set before the load, as the game's settings are: the meshes pick its techniques.
  static void Visit(Found &found, Int path, const char *file) {
    Renderer.path = Renderer.pathSetting = RENDER_DEFERRED;
    Display.resetShaders(); // what an earlier visit left in the stores
    GameWorld &world = TheWorld;
    world.setStreamingMode(1, 100);
    world.registerObjType(Statics, 0).registerObjType(Items, 2).registerObjType(Doors, 7);
    found.loaded = world.loadTry(u"world/land.world");
    if (!found.loaded) return;
    found.settings = world.settings;
    world.update(Vec2(0, 0));
    for (Int i = 0; i < world.activeAreas.count; i++) {
      const Game::Area &a = *world.activeAreas[i];
      found.areas++;
      if (!a.data) continue;
      if (a.data->heightImage.w) found.withHeights++;
      found.heightSide = a.data->heightImage.w;
      if (a.data->pathMesh) found.withTiles++;
    }
    found.statics = Statics.count();
    found.items = Items.count();
    found.doors = Doors.count();
    Game::Waypoint start;
    if (start.load(u"world/land.world/Game/Waypoint/start") && start.points.count) found.start = start.points[0].pos;
    found.startGround = GroundAt(world, found.start.x, found.start.z);
    if (Doors.count()) found.door = Doors.elm(0).pos();
    // To the ground before the door, on the road's side.
    const Vec before = found.door - Vec(0, 0, 1.2f);
    found.path = world.path.findPath(found.start, before, found.points, -1, 1);
    if (Doors.count() && &found == &Land) {
      Game::Door &door = Doors.elm(0);
      const Vec behind = found.door + Vec(0, 0, 1.5f);
      found.shutPath = world.path.findPath(before, behind, found.shutPoints, -1, 1);
      door.open();
      Clock.gameDelta = 1.f / 60;
      for (Int frame = 0; frame < 600 && door.state == Game::DOOR_MOVING; frame++) world.update(Vec2(0, 0));
      Clock.gameDelta = 0;
      found.opened = door.state == Game::DOOR_OPEN;
      found.openPath = world.path.findPath(before, behind, found.openPoints, -1, 1);
      door.close();
      Clock.gameDelta = 1.f / 60;
      for (Int frame = 0; frame < 600 && door.state == Game::DOOR_MOVING; frame++) world.update(Vec2(0, 0));
      Clock.gameDelta = 0;
    }

    {
      DisplayLockScope lock;
      InstallMeshDrawHooks();
      Display.view(RectangleI(0, 0, W, H), 0.1f, 600, Vec2(0, FovY), 0);
      const Vec eye = found.start + Vec(0, Eye, 0);
      const Vec z = Unit(found.door + Vec(0, 1.05f, 0) - eye);
      const Vec x = Unit(Cross(Vec(0, 1, 0), z)), y = Cross(z, x);
      Camera c;
      c.matrix = Matrix(x, y, z, eye);
      c.makeActive();
      Renderer.clearColor = Clear;
      // Switched after the load, as a settings change does: every mesh re-picks its techniques.
      Renderer.setPath(path);
      KV::Sky.useAtmosphere();
      KV::Sky.setColors(Vec4(0.62f, 0.75f, 0.9f, 1), Vec4(0.3f, 0.5f, 0.85f, 1));
      KV::Sky.on = true;
      Frustum::setFromCamera();
      DrawnView = WorldView::Current();
      world.collectDrawAreas(DrawnView);
      Drawn = &world;
      Renderer.render(Draw);
      Drawn = nullptr;
      found.pixels.resize(size_t(W) * H * 4);
      EXPECT_TRUE(D3DDevice->readBackBuffer(0, 0, W, H, found.pixels.data()));
      // The door's middle on the picture.
      const Vec v = found.door + Vec(0, 1.05f, 0) - eye;
      const Flt k = (H / 2) / std::tan(FovY / 2);
      found.doorPixel = Vec2(W / 2 + Dot(v, x) / Dot(v, z) * k, H / 2 - Dot(v, y) / Dot(v, z) * k);
      EXPECT_EQ(D3DDevice->takeError(), 0u);
    }
    std::vector<Byte> o = found.pixels;
    for (size_t i = 3; i < o.size(); i += 4) o[i] = 255;
    stbi_write_png((std::string(KV_TEST_OUTPUT) + "/" + file).c_str(), W, H, 4, o.data(), W * 4);
    KV::Sky.on = false;
    world.setStreamingMode(0, 0); // the world emptied, no rows left at the test's containers
    world.del();
  }
  static const Byte *At(Int x, Int y, const Found &f = Land) { return &f.pixels[(size_t(y) * W + size_t(x)) * 4]; }
};

TEST_F(WorldLandGpu, LoadsFromTheDataPakWithItsSettings) {
  ASSERT_TRUE(Land.loaded);
  EXPECT_EQ(Land.settings.areaSize, 32);
  EXPECT_EQ(Land.settings.heightmapRes, 33);
  EXPECT_EQ(Land.settings.pathRes, 32);
}

TEST_F(WorldLandGpu, ModeOneLoadsEveryAreaWithHeightsAndTiles) {
  ASSERT_TRUE(Land.loaded);
  EXPECT_EQ(Land.areas, 144);
  EXPECT_EQ(Land.withHeights, 144);
  EXPECT_EQ(Land.heightSide, 33);
  EXPECT_EQ(Land.withTiles, 144);
  EXPECT_EQ(Land.doors, 1);
  EXPECT_EQ(Land.items, 8);     // the barrels, a sword, two potions and a torch
  EXPECT_GT(Land.statics, 100); // the trees
}

TEST_F(WorldLandGpu, StartStandsOnTheGroundAndAPathLeadsToTheDoor) {
  ASSERT_TRUE(Land.loaded);
  EXPECT_NEAR(Land.start.x, 232, 1e-3f);
  EXPECT_NEAR(Land.start.z, 205, 1e-3f);
  EXPECT_NEAR(Land.start.y, Land.startGround, 0.05f);
  ASSERT_TRUE(Land.path);
  ASSERT_GE(Land.points.count, 2);
  const Vec end = Land.points[Land.points.count - 1];
  EXPECT_LT(Dist(Vec2(end.x, end.z), Vec2(Land.door.x, Land.door.z - 1.2f)), 1.0f);
  Flt length = 0;
  for (Int i = 1; i < Land.points.count; i++) length += Dist(Land.points[i - 1], Land.points[i]);
  EXPECT_GE(length, Dist(Land.start, Land.door) - 2);
}

// Whether a path crosses the wall's line (z of the door) within 2 m of the door.
Bool ThroughTheDoorway(const Memc<Vec> &path, const Vec &door) {
  for (Int i = 1; i < path.count; i++) {
    const Vec &a = path[i - 1], &b = path[i];
    if ((a.z - door.z) * (b.z - door.z) > 0 || a.z == b.z) continue;
    const Flt x = a.x + (b.x - a.x) * (door.z - a.z) / (b.z - a.z);
    if (std::fabs(x - door.x) < 2) return true;
  }
  return false;
}

// The characters walk through the door: the open door lets a path through its doorway, straight
// to the ground behind it; the shut one lets none through.
TEST_F(WorldLandGpu, APathLeadsThroughTheOpenDoorAndNoneThroughTheShutOne) {
  ASSERT_TRUE(Land.loaded);
  ASSERT_EQ(Land.doors, 1);
  EXPECT_FALSE(Land.shutPath && ThroughTheDoorway(Land.shutPoints, Land.door)) << Land.shutPoints.count << " points";
  ASSERT_TRUE(Land.opened);
  ASSERT_TRUE(Land.openPath);
  EXPECT_TRUE(ThroughTheDoorway(Land.openPoints, Land.door)) << Land.openPoints.count << " points";
  const Vec end = Land.openPoints[Land.openPoints.count - 1];
  EXPECT_LT(Dist(Vec2(end.x, end.z), Vec2(Land.door.x, Land.door.z + 1.5f)), 0.5f);
  Flt length = 0;
  for (Int i = 1; i < Land.openPoints.count; i++) length += Dist(Land.openPoints[i - 1], Land.openPoints[i]);
  EXPECT_LT(length, 6);
}

// Probes: the sky's blue at the top; the clearing's grass at the bottom right; the door's wood at
// its projected middle (red well above green above blue: the road's dirt, the other brown there,
// has green nearer red).
TEST_F(WorldLandGpu, DrawsTheLandFromTheStart) {
  ASSERT_EQ(Land.pixels.size(), size_t(W) * H * 4);
  const Byte *sky = At(W / 2, 2);
  EXPECT_GT(sky[2], 150) << "sky " << Int(sky[0]) << " " << Int(sky[1]) << " " << Int(sky[2]);
  EXPECT_GT(sky[2], sky[1]);
  EXPECT_GT(sky[1], sky[0]);
  const Byte *ground = At(W / 2 + 150, H - 10);
  EXPECT_GT(ground[1], ground[0] + 30) << "terrain " << Int(ground[0]) << " " << Int(ground[1]) << " " << Int(ground[2]);
  EXPECT_GT(ground[1], ground[2] + 30);
  const Int dx = Int(Land.doorPixel.x), dy = Int(Land.doorPixel.y);
  ASSERT_TRUE(dx > 0 && dx < W && dy > 0 && dy < H) << dx << " " << dy;
  const Byte *door = At(dx, dy);
  EXPECT_GT(door[0], door[1] * 1.45f) << "door " << Int(door[0]) << " " << Int(door[1]) << " " << Int(door[2]);
  EXPECT_GT(door[1], door[2]);
  EXPECT_GT(door[0], 60);
}

// The forward path, switched to after the load, draws the same land: the terrain, the road's slabs
// on it, the trees and the wall behind the hills where the deferred path has them. Lighting differs
// a little between the paths; a pixel counts as different beyond 40 in a channel.
TEST_F(WorldLandGpu, ForwardDrawsTheLandAsDeferredDoes) {
  ASSERT_EQ(Land.pixels.size(), size_t(W) * H * 4);
  ASSERT_EQ(LandForward.pixels.size(), Land.pixels.size());
  Int differ = 0;
  for (Int y = 0; y < H; y++)
    for (Int x = 0; x < W; x++) {
      const Byte *a = At(x, y), *b = At(x, y, LandForward);
      Int d = 0;
      for (Int c = 0; c < 3; c++) d = std::max(d, std::abs(Int(a[c]) - Int(b[c])));
      differ += d > 40;
    }
  EXPECT_LT(differ, W * H / 100) << "pixels that differ, of " << W * H;
  // The road's dirt before the eye (brown: red over green over blue).
  const Byte *road = At(W / 2 - 100, H - 20, LandForward);
  EXPECT_GT(road[0], road[1] + 20) << "road " << Int(road[0]) << " " << Int(road[1]) << " " << Int(road[2]);
  EXPECT_GT(road[1], road[2]);
}

} // namespace
