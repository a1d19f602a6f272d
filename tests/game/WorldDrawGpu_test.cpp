// A 2 × 2-area world drawn from above on the GL device at 64 × 64, deferred path: each area's
// terrain in its own colour, grass on area (0, 0) at half the amount (instances 4 down to 0 of
// ten), a decal of area (1, 0), an embedded box on area (1, 1) in its instance's material, two
// timed decals (2.5 s left: alpha 1, over area (1, 1); 0.25 s: alpha 0.25, over area (0, 1)) and
// a timed overlay at alpha 0.5 on area (1, 0). Probes for every area and mark, and a golden
// (2/255 on all but 1 % of the pixels; regenerated only with KV_WRITE_GOLDENS=1, then looked at);
// the picture goes to the build folder. A second scene lights them with a shadowed sun (an
// embedded box's shadow), holds a lake drawn in water mode 0 and grass fading near its range; a
// forward frame shows the renderer suppressing filing while it prepares again for more lights. A
// third draws one area of TheWorld deferred, then forward after switching the path.
#include "game/World.h"

#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/Frustum.h"
#include "graphics/Light.h"
#include "graphics/Renderer.h"
#include "mesh/MaterialTech.h"
#include "mesh/MeshDraw.h"
#include "misc/ChunkFile.h"

#include "graphics/HeadlessDisplay.h"
#include "mesh/GroundQuad.h"
#include "Golden.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

using namespace KV;

namespace {

typedef std::vector<Byte> Pixels;

GameWorld *DrawnWorld = nullptr;
WorldView DrawnView;
void (*SubmitLights)() = nullptr;
void Draw() {
  if (Renderer.drawPass == PASS_PREPARE && SubmitLights) SubmitLights();
  // The shadow pass collects its areas for the light's view, as a game's callback would.
  if (DrawnWorld) DrawnWorld->draw(Renderer.drawPass == PASS_SHADOW_MAP ? WorldView::Current() : DrawnView);
}

// The camera 40 m above the world's middle (32, 32), looking down with +z up the picture and a
// field of 90 degrees: ground point (x, z) lands at pixel (32 + 0.8 (x - 32), 32 - 0.8 (z - 32)).
Flt Chan(const Vec4 &v, Int c) { return c == 0 ? v.x : c == 1 ? v.y : v.z; }
VecI2 Pixel(Flt x, Flt z) { return VecI2(Int(std::floor(32 + 0.8f * (x - 32))), Int(std::floor(32 - 0.8f * (z - 32)))); }

const Vec4 AreaColor[4] = {Vec4(0.2f, 0.8f, 0.2f, 1), Vec4(0.8f, 0.8f, 0.8f, 1), Vec4(0.8f, 0.8f, 0.2f, 1),
                           Vec4(0.2f, 0.4f, 0.8f, 1)}; // cells (0, 0), (1, 0), (0, 1), (1, 1)

struct Scene {
  Pixels pixels;
  Int drawAreas = 0;
};

class WorldDrawGpu : public HeadlessDisplay {
 protected:
  // The first frame fills tables that keep their entries for the run: the suite's block count is
  // taken after one.
  static void SetUpTestSuite() {
    InstallMaterialTechHooks();
    InstallDecalHooks();
    HeadlessDisplay::SetUpTestSuite();
    for (Int scene = 0; scene < 3; scene++) {
      KV::Test::TempDir dir("kv_worldgpu");
      Enter(dir);
      if (scene == 2) {
        DrawSwitchScene(dir); // TheWorld keeps storage for the run
      } else if (scene) {
        DrawShadowScene(dir);
        ForwardFrame();
      } else {
        DrawScene(dir);
      }
      Leave();
    }
    Display.del();
    liveBefore = LiveAllocCount();
    Display.create();
  }
  static Scene DrawScene(const KV::Test::TempDir &dir);
  static Scene DrawShadowScene(const KV::Test::TempDir &dir);
  // One area in TheWorld drawn deferred, then forward after a switch of the path.
  inline static Pixels SwitchDeferred, SwitchForward;
  inline static Bool SwitchTerrainForward = false; // the terrain part's forward techniques after it
  static void DrawSwitchScene(const KV::Test::TempDir &dir);
  // A forward frame lit by the sun and a lamp, noting per prepare pass whether filing was
  // suppressed (1).
  inline static std::vector<Int> PrepareFiling;
  static void ForwardFrame() {
    PrepareFiling.clear();
    DisplayLockScope lock;
    Renderer.path = Renderer.pathSetting = RENDER_FORWARD;
    Frustum::setFromCamera();
    Renderer.render([] {
      if (Renderer.drawPass != PASS_PREPARE) return;
      PrepareFiling.push_back(Renderer.noListFiling ? 1 : 0);
      if (Renderer.noListFiling) return;
      LightDir sun;
      sun.submit(false, nullptr);
      LightPoint lamp;
      lamp.power = 40;
      lamp.pos = Vec(32, 5, 32);
      lamp.submit(0, nullptr);
    });
    Renderer.path = Renderer.pathSetting = RENDER_DEFERRED;
  }

  KV::Test::TempDir dir{"kv_worldgpu"};
  inline static std::string oldCwd;

  void SetUp() override { Enter(dir); }
  void TearDown() override { Leave(); }
  static void Enter(const KV::Test::TempDir &dir) {
    char buf[4096];
    oldCwd = getcwd(buf, sizeof(buf)) ? buf : "/";
    EXPECT_EQ(chdir(dir.path.c_str()), 0);
    std::filesystem::create_directories(dir / "w/Game/Area");
    DisplayLockScope lock;
    InstallMeshDrawHooks();
    Display.view(RectangleI(0, 0, 64, 64), 0.1f, 100, Vec2(0, 1.5707964f), 0);
    Camera c;
    c.matrix = Matrix(Vec(1, 0, 0), Vec(0, 0, 1), Vec(0, -1, 0), Vec(32, 40, 32));
    c.makeActive();
    Renderer.clearColor = Color(0, 0, 0, 255);
    Renderer.path = Renderer.pathSetting = RENDER_DEFERRED;
  }
  static void Leave() {
    DrawnWorld = nullptr;
    EXPECT_EQ(chdir(oldCwd.c_str()), 0);
    DisplayLockScope lock;
    EXPECT_EQ(D3DDevice->takeError(), 0u);
  }

  static MaterialRef colorMaterial(const KV::Test::TempDir &dir, const char *name, const Vec4 &color) {
    Material m;
    m.reset();
    m.color = color;
    const Str file = KV::Test::S(dir / name);
    EXPECT_TRUE(m.save(file));
    MaterialRef r;
    r.load(file);
    return r;
  }
  static MaterialRef imageMaterial(const KV::Test::TempDir &dir, const char *name, const Color &color) {
    Image base;
    base.create(4, 4, 1, B8G8R8A8, IMAGE_SOFT, 1);
    for (Int y = 0; y < 4; y++)
      for (Int x = 0; x < 4; x++) base.color(x, y, color);
    Material m;
    m.reset();
    EXPECT_TRUE(m.buildBase(&base, nullptr, nullptr, nullptr, nullptr, nullptr, KV::Test::S(dir / name), false, false, false));
    const Str file = KV::Test::S(dir / (std::string(name) + ".mtrl"));
    EXPECT_TRUE(m.save(file));
    MaterialRef r;
    r.load(file);
    return r;
  }
  // A flat square from (x0, z0), side s, at height y, facing up.
  static void ground(Mesh &mesh, Flt x0, Flt z0, Flt s, const MaterialRef &m) { KV::Test::GroundQuad(mesh, x0, z0, s, m); }
  static void areaFile(const KV::Test::TempDir &dir, const Game::Area::Data &d, VecI2 cell) {
    File f;
    f.writeMemory();
    d.save(f);
    f.pos(0);
    std::ofstream o(dir / ("w/Game/Area/" + std::to_string(cell.x) + ", " + std::to_string(cell.y)), std::ios::binary);
    std::vector<Byte> b(size_t(f.size()));
    f.get(b.data(), Int(b.size()));
    o.write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
  }
  static Decal decalAt(Flt x, Flt z, const MaterialRef &m) {
    Decal d;
    d.matrix = Matrix(Vec(4, 0, 0), Vec(0, 2, 0), Vec(0, 0, 4), Vec(x, 0, z));
    d.material = m;
    d.pickTechniques();
    return d;
  }
  static Pixels frame(GameWorld &world) {
    DisplayLockScope lock;
    Frustum::setFromCamera();
    DrawnView = WorldView::Current();
    world.collectDrawAreas(DrawnView);
    DrawnWorld = &world;
    Renderer.render(Draw);
    DrawnWorld = nullptr;
    Pixels p(size_t(64) * 64 * 4);
    EXPECT_TRUE(D3DDevice->readBackBuffer(0, 0, 64, 64, p.data()));
    return p;
  }
  static Pixels compareGolden(const Pixels &p, const std::string &name) {
    const std::string golden = KV::Test::GoldenFolder(__FILE__) + name;
    save(p, std::string(KV_TEST_OUTPUT) + "/" + name);
    if (std::getenv("KV_WRITE_GOLDENS")) {
      save(p, golden);
      return p;
    }
    Int gw = 0, gh = 0, gn = 0;
    Byte *g = stbi_load(golden.c_str(), &gw, &gh, &gn, 4);
    EXPECT_NE(g, nullptr) << golden;
    if (!g) return p;
    EXPECT_EQ(gw, 64);
    EXPECT_EQ(gh, 64);
    Int off = 0;
    Pixels diff(p.size(), 255);
    for (size_t i = 0; i < p.size() && gw == 64 && gh == 64; i += 4) {
      Bool differs = false;
      for (Int c = 0; c < 3; c++) {
        const Int d = std::abs(Int(p[i + c]) - Int(g[i + c]));
        diff[i + c] = Byte(std::min(255, d * 8));
        differs = differs || d > 2;
      }
      off += differs;
    }
    stbi_image_free(g);
    EXPECT_LE(off, 64 * 64 / 100) << "pixels beyond 2/255 of " << golden;
    if (off) {
      save(p, std::string(KV_TEST_OUTPUT) + "/drawn_" + name);
      save(diff, std::string(KV_TEST_OUTPUT) + "/diff_" + name);
    }
    return diff;
  }
  static const Byte *at(const Pixels &p, VecI2 c) { return &p[(size_t(c.y) * 64 + c.x) * 4]; }
  static void save(const Pixels &p, const std::string &path) {
    Pixels o = p;
    for (size_t i = 3; i < o.size(); i += 4) o[i] = 255;
    stbi_write_png(path.c_str(), 64, 64, 4, o.data(), 64 * 4);
  }
};

// The world: each area's terrain square, the grass and the decals, drawn once.
Scene WorldDrawGpu::DrawScene(const KV::Test::TempDir &dir) {
  const Flt grassRange = Display.settings.grassRange, grassRangeSqr = Display.settings.grassRangeSqr;
  Display.settings.grassRange = 100;
  Display.settings.grassRangeSqr = 10000;
  const Flt amount = GrassAmount;
  GrassAmount = 0.5f;
  MaterialRef red = imageMaterial(dir, "red", Color(255, 0, 0, 255)), grassColor = colorMaterial(dir, "grass.mtrl", Vec4(1, 0, 1, 1));
  {
    // Grass: a 1.5 m box every 3 m along z = 8 of area (0, 0).
    Mesh blade;
    MeshPart &p = blade.createParts(1).parts[0];
    p.geometry.createBox(Box(Vec(-0.75f, 0, -0.75f), Vec(0.75f, 1.5f, 0.75f)));
    p.geometry.computeNormals(true);
    p.buildRender(false);
    p.setMaterial(grassColor, 0);
    blade.computeBox();
    EXPECT_TRUE(blade.save(KV::Test::S(dir / "blade.mesh")));
    for (Int a = 0; a < 4; a++) {
      const VecI2 cell(a & 1, a >> 1);
      Game::Area area(cell);
      Game::Area::Data d(&area);
      d.meshes.meshes.setNum(1);
      const std::string name = "m" + std::to_string(a) + ".mtrl";
      ground(d.meshes.meshes[0], Flt(cell.x) * 32, Flt(cell.y) * 32, 32, colorMaterial(dir, name.c_str(), AreaColor[a]));
      d.meshes.computeBox(false);
      if (a == 0) {
        GrassEntry &g = d.grass.New();
        g.mesh.load(KV::Test::S(dir / "blade.mesh"));
        for (Int i = 0; i < 10; i++)
          g.instances.New().matrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(2 + 3 * Flt(i), 0, 8));
        d.grassBox = Box(Vec(0, 0, 7), Vec(30, 1.5f, 9));
      }
      if (a == 1) d.decals.add(decalAt(48, 16, red));
      if (a == 3) {
        // An embedded box in another material than its mesh's.
        EmbedInstance &e = d.embedded.New();
        e.mesh.load(KV::Test::S(dir / "blade.mesh"));
        e.material = colorMaterial(dir, "embed.mtrl", Vec4(1, 1, 0, 1));
        e.matrix = Matrix(Vec(2, 0, 0), Vec(0, 1, 0), Vec(0, 0, 2), Vec(58, 0, 58));
        d.embeddedBox = Box(Vec(56.5f, 0, 56.5f), Vec(59.5f, 1.5f, 59.5f));
      }
      areaFile(dir, d, cell);
    }
  }
  GameWorld world;
  world.setStreamingMode(1, 100);
  EXPECT_TRUE(world.loadTry("w"));
  world.update(Vec2(32, 32));
  EXPECT_EQ(world.activeAreas.count, 4);
  TimedDecal &full = world.timedDecals.New();
  full.timeLeft = 2.5f;
  full.decal = decalAt(48, 48, red);
  TimedDecal &quarter = world.timedDecals.New();
  quarter.timeLeft = 0.25f;
  quarter.decal = decalAt(16, 48, red);
  // A timed overlay with 0.5 s left, cut from a copy of area (1, 0)'s terrain.
  MaterialRef blue = imageMaterial(dir, "blue", Color(0, 0, 255, 255));
  Mesh terrain;
  ground(terrain, 32, 0, 32, blue);
  TimedOverlay &half = world.timedOverlays.New();
  half.timeLeft = 0.5f;
  EXPECT_TRUE(half.overlay.create(terrain, blue, Matrix(Vec(2, 0, 0), Vec(0, 1, 0), Vec(0, 0, 2), Vec(40, 0, 24))));

  Scene out;
  out.pixels = frame(world);
  out.drawAreas = world.drawAreas.count;
  world.del();
  GrassAmount = amount;
  Display.settings.grassRange = grassRange;
  Display.settings.grassRangeSqr = grassRangeSqr;
  MeshStore.del();
  return out;
}

TEST_F(WorldDrawGpu, TwoByTwoAreasFromAbove) {
  const Scene scene = DrawScene(dir);
  const Pixels &p = scene.pixels;
  ASSERT_FALSE(p.empty());
  EXPECT_EQ(scene.drawAreas, 4);

  // The light of an unmarked white area, then each area's colour under it.
  const Byte *white = at(p, Pixel(40, 8));
  ASSERT_GT(white[0], 40);
  const Flt light = Flt(white[0]) / 0.8f; // area (1, 0) is 0.8 grey
  const VecI2 probes[4] = {Pixel(24, 24), Pixel(40, 8), Pixel(8, 56), Pixel(56, 40)};
  for (Int a = 0; a < 4; a++)
    for (Int c = 0; c < 3; c++) EXPECT_NEAR(at(p, probes[a])[c], light * Chan(AreaColor[a], c), 3) << "area " << a << " channel " << c;
  // The decals: the area's own (alpha 1) and the 2.5 s one red; the 0.25 s one a quarter red.
  for (VecI2 c : {Pixel(48, 16), Pixel(48, 48)}) {
    EXPECT_NEAR(at(p, c)[0], light, 3);
    EXPECT_NEAR(at(p, c)[1], 0, 3);
  }
  const Byte *q = at(p, Pixel(16, 48));
  EXPECT_NEAR(q[0], light * (0.75f * 0.8f + 0.25f), 3);
  EXPECT_NEAR(q[1], light * 0.75f * 0.8f, 3);
  // The timed overlay at alpha 0.5: half blue over the grey.
  const Byte *o = at(p, Pixel(40, 24));
  EXPECT_NEAR(o[0], light * 0.4f, 3);
  EXPECT_NEAR(o[2], light * 0.9f, 3);
  // The embedded box in its instance's yellow, not the mesh's magenta.
  const Byte *e = at(p, Pixel(58, 58));
  EXPECT_GT(e[1], e[2] + 20);
  EXPECT_GT(e[0], e[2] + 20);
  // Grass: instances 0 .. 4 (x 2 .. 14) are there in magenta, 5 .. 9 are not.
  for (Int i = 0; i < 10; i++) {
    const Byte *g = at(p, Pixel(2 + 3 * Flt(i), 8));
    if (i <= 4) {
      EXPECT_GT(g[2], g[1] + 20) << "grass " << i;
    } else {
      EXPECT_NEAR(g[1], light * 0.8f, 3) << "grass " << i;
    }
  }

  compareGolden(p, "world_2x2.png");
}

} // namespace

namespace {

// Grass of a flat 8 x 8 m tile, 0.2 m high, at (x, z) in rows of areas (0, 0) (fading near the
// range) and (0, 1) (not fading).
Flt GrassHalf = 4;

} // namespace

// The same four areas lit by a slanted sun with shadow maps: a tall embedded box on area (1, 0)
// casts its shadow through the areas' shadow-map drawing; a lake on area (1, 1) drawn by water
// mode 0; grass with a range of 50 m seen from 40 m above: a fading row (area (0, 0)) and a
// plain one (area (0, 1)), each with an instance well inside the range (full size), one near it
// (r = 0.92: the fading one at 0.42 of its size) and one past it (not drawn). Probes and a golden
// (2/255 on all but 1 % of the pixels).
Scene WorldDrawGpu::DrawShadowScene(const KV::Test::TempDir &dir) {
  const DisplaySettings oldSettings = Display.settings;
  Display.settings.grassRange = 50;
  Display.settings.grassRangeSqr = 2500;
  Display.settings.shadowMapNum = 1;
  Display.settings.bloomScale = 0;
  MaterialRef tile = colorMaterial(dir, "tile.mtrl", Vec4(1, 0, 1, 1)), caster = colorMaterial(dir, "caster.mtrl", Vec4(1, 1, 1, 1));
  {
    Mesh m;
    MeshPart &p = m.createParts(1).parts[0];
    p.geometry.createBox(Box(Vec(-GrassHalf, 0, -GrassHalf), Vec(GrassHalf, 0.2f, GrassHalf)));
    p.geometry.computeNormals(true);
    p.buildRender(false);
    p.setMaterial(tile, 0);
    m.computeBox();
    EXPECT_TRUE(m.save(KV::Test::S(dir / "tile.mesh")));
    Mesh tall;
    MeshPart &t = tall.createParts(1).parts[0];
    t.geometry.createBox(Box(Vec(-1, 0, -1), Vec(1, 10, 1)));
    t.geometry.computeNormals(true);
    t.buildRender(false);
    t.setMaterial(caster, 0);
    tall.computeBox();
    EXPECT_TRUE(tall.save(KV::Test::S(dir / "tall.mesh")));
  }
  // Rows at z = 24 and 40 (8 m from the camera's ground point in z): x = 22 (d² 1764), 57.2
  // (d² 2299: r = 0.92), 2 (d² 2564, past the range).
  const Flt xs[3] = {22, 57.2f, 2};
  for (Int a = 0; a < 4; a++) {
    const VecI2 cell(a & 1, a >> 1);
    Game::Area area(cell);
    Game::Area::Data d(&area);
    d.meshes.meshes.setNum(1);
    const std::string name = "m" + std::to_string(a) + ".mtrl";
    ground(d.meshes.meshes[0], Flt(cell.x) * 32, Flt(cell.y) * 32, 32, colorMaterial(dir, name.c_str(), AreaColor[a]));
    d.meshes.computeBox(false);
    if (cell.x == 0) {
      const Flt z = cell.y ? 40 : 24;
      GrassEntry &g = d.grass.New();
      g.fadeNearRange = cell.y == 0;
      g.mesh.load(KV::Test::S(dir / "tile.mesh"));
      for (Flt x : xs) g.instances.New().matrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(x, 0, z));
      d.grassBox = Box(Vec(-2, 0, z - GrassHalf), Vec(62, 0.2f, z + GrassHalf));
    }
    if (a == 1) {
      EmbedInstance &e = d.embedded.New();
      e.mesh.load(KV::Test::S(dir / "tall.mesh"));
      e.matrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(40, 0, 8));
      d.embeddedBox = Box(Vec(39, 0, 7), Vec(41, 10, 9));
    }
    if (a == 3) {
      MeshGeometry g;
      g.create(4, 0, 0, 1, VTX_TEX0);
      const Vec c[4] = {Vec(36, 0.5f, 46), Vec(52, 0.5f, 46), Vec(52, 0.5f, 60), Vec(36, 0.5f, 60)};
      for (Int i = 0; i < 4; i++) {
        g.vtx.pos[i] = c[i];
        g.vtx.tex0[i] = Vec2(c[i].x, c[i].z);
      }
      g.quad.ind[0] = VecI4(0, 3, 2, 1); // facing up
      d.water.New().create(g, true, 2, nullptr);
    }
    areaFile(dir, d, cell);
  }
  // The lake's material: plain images of our own (the default water images are the data's).
  WaterMaterial lake;
  {
    auto image = [&](const char *name, const Color &c) {
      Image soft, tex;
      soft.create(4, 4, 1, B8G8R8A8, IMAGE_SOFT, 1);
      for (Int y = 0; y < 4; y++)
        for (Int x = 0; x < 4; x++) soft.color(x, y, c);
      EXPECT_TRUE(soft.copyTry(tex, -1, -1, -1, B8G8R8A8, IMAGE_2D, 0, 1, true));
      const Str file = KV::Test::S(dir / name);
      EXPECT_TRUE(tex.saveFile(file));
      ImageRef r;
      r.load(file);
      return r;
    };
    lake.colorMap = image("lake.gfx", Color(40, 200, 60, 255));
    lake.normalMap = image("lake.n.gfx", Color(128, 128, 255, 255));
  }
  GameWorld world;
  world.setStreamingMode(1, 100);
  EXPECT_TRUE(world.loadTry("w"));
  world.update(Vec2(32, 32));
  EXPECT_EQ(world.activeAreas.count, 4);
  Game::Area *lakeArea = world.areaActiveAt(VecI2(1, 1));
  if (lakeArea && lakeArea->data && lakeArea->data->water.count == 1) lakeArea->data->water[0].material = &lake;
  else ADD_FAILURE() << "no lake";

  auto oldWaterPlane = RendererHooks.drawWaterPlane;
  RendererHooks.drawWaterPlane = [] { Water.drawPlane(); };
  Water.lastSet = nullptr;
  SubmitLights = [] {
    LightDir sun;
    sun.dir = Vec(1, -1, 0);
    sun.dir.normalize();
    sun.color = Vec(0.6f, 0.6f, 0.6f);
    sun.submit(true, nullptr);
  };
  Scene out;
  out.pixels = frame(world);
  out.drawAreas = world.shadowAreas.count;
  SubmitLights = nullptr;
  RendererHooks.drawWaterPlane = oldWaterPlane;
  Water.lastSet = nullptr;
  world.del();
  lake.del();
  Display.settings = oldSettings;
  MeshStore.del();
  return out;
}

TEST_F(WorldDrawGpu, ShadowWaterAndGrassFade) {
  const Scene scene = DrawShadowScene(dir);
  const Pixels &p = scene.pixels;
  ASSERT_FALSE(p.empty());

  EXPECT_GT(scene.drawAreas, 0); // the shadow pass's areas
  // Shadow: behind the box (light travelling +x) the grey ground gets the ambient only.
  const Byte *lit = at(p, Pixel(47, 14)), *shaded = at(p, Pixel(47, 8));
  EXPECT_GT(lit[0], shaded[0] + 20) << "lit " << Int(lit[0]) << " shaded " << Int(shaded[0]);
  EXPECT_NEAR(shaded[0], shaded[1], 3); // still grey
  const Byte *before = at(p, Pixel(34, 8)); // the lit side of the box
  EXPECT_NEAR(before[0], lit[0], 3);
  // The lake differs from the terrain beside it, which stays the area's blue.
  const Byte *water = at(p, Pixel(44, 53)), *bank = at(p, Pixel(44, 42));
  Int diff = 0;
  for (Int c = 0; c < 3; c++) diff = std::max(diff, std::abs(Int(water[c]) - Int(bank[c])));
  EXPECT_GT(diff, 20) << "water " << Int(water[0]) << "," << Int(water[1]) << "," << Int(water[2]);
  EXPECT_GT(bank[2], bank[0] + 40);
  // Grass: the near instances full size in both rows (an edge 3.4 m out is covered), the one
  // at r = 0.92 full in the plain row and at 0.42 (half width 1.7 m) in the fading one; past the
  // range nothing.
  auto tileAt = [&](Flt x, Flt z) {
    const Byte *c = at(p, Pixel(x, z));
    return c[0] > c[1] + 30 && c[2] > c[1] + 30; // magenta
  };
  for (Flt z : {24.0f, 40.0f}) {
    const Bool fades = z < 32;
    EXPECT_TRUE(tileAt(22, z)) << z;
    EXPECT_TRUE(tileAt(22 + 3.4f, z)) << z;
    EXPECT_TRUE(tileAt(57.2f, z)) << z;
    EXPECT_EQ(tileAt(57.2f - 3.4f, z), !fades) << z;
    EXPECT_FALSE(tileAt(2, z)) << z;
  }
  compareGolden(p, "world_shadow_water_grass.png");
}

namespace {

// The forward path draws every further light by running the prepare pass again: there the
// renderer suppresses filing (the objects' lists hold them already), and lifts it afterwards.
TEST_F(WorldDrawGpu, ForwardLightsPrepareAgainWithoutFiling) {
  ForwardFrame();
  ASSERT_GE(PrepareFiling.size(), 2u);
  EXPECT_EQ(PrepareFiling[0], 0);
  for (size_t i = 1; i < PrepareFiling.size(); i++) EXPECT_EQ(PrepareFiling[i], 1) << i;
  EXPECT_FALSE(Renderer.noListFiling);
}

} // namespace

namespace {

// The render path switched to forward after the world loaded (a settings change): the display's
// shader reset reaches the areas' own terrain as well as the stores' meshes, so the terrain, an
// embedded box in its instance's yellow and a grass box in its magenta cover the same pixels as in
// the deferred frame before.
void WorldDrawGpu::DrawSwitchScene(const KV::Test::TempDir &dir) {
  const MaterialRef grassColor = colorMaterial(dir, "grass.mtrl", Vec4(1, 0, 1, 1));
  Mesh blade;
  MeshPart &bp = blade.createParts(1).parts[0];
  bp.geometry.createBox(Box(Vec(-0.75f, 0, -0.75f), Vec(0.75f, 1.5f, 0.75f)));
  bp.geometry.computeNormals(true);
  bp.buildRender(false);
  bp.setMaterial(grassColor, 0);
  blade.computeBox();
  EXPECT_TRUE(blade.save(KV::Test::S(dir / "blade.mesh")));
  {
    Game::Area area(VecI2(0, 0));
    Game::Area::Data d(&area);
    d.meshes.meshes.setNum(1);
    ground(d.meshes.meshes[0], 0, 0, 32, colorMaterial(dir, "m0.mtrl", AreaColor[0]));
    d.meshes.computeBox(false);
    GrassEntry &g = d.grass.New();
    g.mesh.load(KV::Test::S(dir / "blade.mesh"));
    g.instances.New().matrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(8, 0, 8));
    d.grassBox = Box(Vec(7, 0, 7), Vec(9, 1.5f, 9));
    EmbedInstance &e = d.embedded.New();
    e.mesh.load(KV::Test::S(dir / "blade.mesh"));
    e.material = colorMaterial(dir, "embed.mtrl", Vec4(1, 1, 0, 1));
    e.matrix = Matrix(Vec(2, 0, 0), Vec(0, 1, 0), Vec(0, 0, 2), Vec(24, 0, 24));
    d.embeddedBox = Box(Vec(22.5f, 0, 22.5f), Vec(25.5f, 1.5f, 25.5f));
    areaFile(dir, d, VecI2(0, 0));
  }
  const Flt grassRange = Display.settings.grassRange, grassRangeSqr = Display.settings.grassRangeSqr;
  Display.settings.grassRange = 100;
  Display.settings.grassRangeSqr = 10000;
  SubmitLights = [] {
    LightDir sun;
    sun.dir = Vec(0, -1, 0);
    sun.color = Vec(0.8f, 0.8f, 0.8f);
    sun.submit(false, nullptr);
  };
  GameWorld &world = TheWorld;
  world.setStreamingMode(1, 100);
  EXPECT_TRUE(world.loadTry("w"));
  world.update(Vec2(32, 32));
  SwitchDeferred = frame(world);
  {
    DisplayLockScope lock;
    Renderer.setPath(RENDER_FORWARD);
    const Game::Area *a = world.areaAt(VecI2(0, 0));
    SwitchTerrainForward = a && a->data && a->data->meshes.meshes.count && a->data->meshes.meshes[0].parts.count &&
                           a->data->meshes.meshes[0].parts[0].forward;
  }
  SwitchForward = frame(world);
  {
    DisplayLockScope lock;
    Renderer.path = Renderer.pathSetting = RENDER_DEFERRED;
    Display.resetShaders();
  }
  SubmitLights = nullptr;
  world.setStreamingMode(0, 0);
  world.del();
  Display.settings.grassRange = grassRange;
  Display.settings.grassRangeSqr = grassRangeSqr;
  MeshStore.del();
  save(SwitchForward, std::string(KV_TEST_OUTPUT) + "/world_forward_switch.png");
}

TEST_F(WorldDrawGpu, ForwardAfterASwitchDrawsTheAreaAsDeferred) {
  const Pixels &deferred = SwitchDeferred, &forward = SwitchForward;
  ASSERT_EQ(deferred.size(), size_t(64) * 64 * 4);
  ASSERT_EQ(forward.size(), deferred.size());
  EXPECT_TRUE(SwitchTerrainForward);
  const VecI2 terrain = Pixel(16, 24), embed = Pixel(24, 24), grass = Pixel(8, 8);
  for (const Pixels *p : {&deferred, &forward}) {
    const char *path = p == &forward ? "forward" : "deferred";
    const Byte *t = at(*p, terrain), *e = at(*p, embed), *g = at(*p, grass);
    EXPECT_GT(t[1], t[0] + 40) << path << " terrain " << Int(t[0]) << " " << Int(t[1]) << " " << Int(t[2]);
    EXPECT_GT(e[0], e[2] + 40) << path << " embedded " << Int(e[0]) << " " << Int(e[1]) << " " << Int(e[2]);
    EXPECT_GT(e[1], e[2] + 40) << path << " embedded";
    EXPECT_GT(g[0], g[1] + 40) << path << " grass " << Int(g[0]) << " " << Int(g[1]) << " " << Int(g[2]);
    EXPECT_GT(g[2], g[1] + 40) << path << " grass";
  }
}

} // namespace
