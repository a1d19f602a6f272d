// Fur drawn by the renderer on the GL device (Mesa, 64 × 64, deferred path): a quad of a fur
// material facing the camera gets its shells from the blend list. With layers that have hairs on
// their left half only, the left half composes the shells over the darkened skin exactly as
// computed from "Step" (47 shells near, 24 at half detail), the right half keeps the skin's colour;
// a skinned quad filed under its skeleton draws every shell where its root matrix puts it; with the engine's own layers the near quad matches its golden (per channel within 2, at most
// 1% of the pixels beyond).
//
// Goldens live in tests/mesh/golden/; KV_WRITE_GOLDENS=1 writes them from what is drawn.
#include "mesh/MeshDraw.h"

#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/Fur.h"
#include "graphics/Renderer.h"
#include "graphics/View.h"
#include "mesh/AnimatedSkeleton.h"
#include "mesh/MaterialTech.h"

#include "graphics/HeadlessDisplay.h"
#include "Golden.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace KV {
namespace {

constexpr Int W = 64, H = 64;
typedef std::vector<Byte> Pixels;

const Matrix Identity(Matrix3x3(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)), Vec(0, 0, 0));
const Vec4 FurColor(1, 0.5f, 0.25f, 1);

// The mesh the prepare pass submits, placed by Placement (its position gives the fur's detail).
// With Skel set the mesh goes in skinned, under that skeleton.
const Mesh *Submitted = nullptr;
Matrix Placement = Identity;
SkelInstance *Skel = nullptr;
void Draw() {
  if (Renderer.drawPass != PASS_PREPARE || !Submitted) return;
  if (Skel)
    Submitted->submitSkinned(*Skel);
  else
    Submitted->submit(Placement, Vec(0, 0, 0), Vec(0, 0, 0), false);
}

void ExpectGolden(const Pixels &px, const std::string &name, Int tolerance, Flt maxShare) {
  KV::Test::ExpectGoldenRgba(px, W, H, KV::Test::GoldenFolder(__FILE__), name, tolerance, maxShare);
}

// One shell-composed channel over skin of channel value skin: each shell of "Step" s adds the
// colour × s (intensity 1) at alpha 1 − s.
Flt Composed(Flt color, Flt skin, Flt a) {
  Int layer[FUR_LAYERS];
  Flt step[FUR_LAYERS];
  const Int n = FurShells(a, layer, step);
  Flt c = skin;
  for (Int i = 0; i < n; i++) c = c * step[i] + color * step[i] * (1 - step[i]);
  return c;
}

class FurGpu : public HeadlessDisplay {
 protected:
  static void SetUpTestSuite() {
    InstallMaterialTechHooks(); // before the display creates the renderer
    HeadlessDisplay::SetUpTestSuite();
    { // the stores' and lists' tables grow for good on a first pass of both kinds of layers, static and skinned
      KV::Test::TempDir dir("kv_furgpu");
      HalfLayers(dir);
      Scene(dir, 4, 1).frame();
      SkelInstance skel; // and the skinned lists
      skel.root.matrix = Identity;
      Scene(dir, 4, 1, true).frame(&skel);
      EngineLayers();
      Scene(dir, 4, 1).frame();
    }
    Display.del();
    liveBefore = LiveAllocCount();
    Display.create();
  }

  // A fur quad facing the camera placed at depth z, x and y within ±0.3 z, texture 0..1 over it.
  struct Scene {
    MaterialRef material;
    Mesh mesh;
    Flt z;
    // skinned: every vertex follows matrix 0 (the skeleton's root) alone.
    Scene(const KV::Test::TempDir &dir, Flt depth, Flt intensity, Bool skinned = false) : z(depth) {
      DisplayLockScope lock;
      InstallMeshDrawHooks();
      // 90 degrees vertically over a square target: a point (x, y, z) lands at 32 + 32 x / z.
      Display.view(RectangleI(0, 0, W, H), 0.1f, 100, Vec2(0, 1.5707964f), 0);
      Camera c;
      c.matrix = Identity;
      c.makeActive();
      Renderer.clearColor = Color(0, 0, 0, 255);
      Renderer.path = Renderer.pathSetting = RENDER_DEFERRED;
      Display.settings.ambientColor = Vec(1, 1, 1); // the light on the skin: 1 everywhere
      Material m;
      m.reset();
      m.technique = MTECH_FUR;
      m.color = FurColor;
      m.cull = 0;
      m.detailScale = intensity;
      m.detailPower = 0.05f * z; // the fur length
      Str file = KV::Test::S(dir / "fur.mtrl");
      EXPECT_TRUE(m.save(file));
      material.load(file);
      const Flt half = 0.3f * z;
      MeshPart &p = mesh.createParts(1).parts[0];
      p.geometry.create(4, 0, 0, 1, VTX_NRM | VTX_TEX0 | (skinned ? VTX_MATRIX | VTX_BLEND : 0));
      const Vec corners[4] = {Vec(-half, half, 0), Vec(half, half, 0), Vec(half, -half, 0), Vec(-half, -half, 0)};
      const Vec2 uv[4] = {Vec2(0, 0), Vec2(1, 0), Vec2(1, 1), Vec2(0, 1)};
      for (Int i = 0; i < 4; i++) {
        p.geometry.vtx.pos[i] = corners[i];
        p.geometry.vtx.nrm[i] = Vec(0, 0, -1); // toward the camera
        p.geometry.vtx.tex0[i] = uv[i];
        if (skinned) {
          p.geometry.vtx.matrix[i] = VecB4{};
          p.geometry.vtx.blend[i] = 1;
        }
      }
      p.geometry.quad.ind[0] = VecI4(0, 1, 2, 3);
      p.buildRender(false);
      p.setMaterial(material, 0);
      mesh.computeBox();
    }
    ~Scene() {
      DisplayLockScope lock;
      Submitted = nullptr;
      Skel = nullptr;
      Display.settings.ambientColor = Vec(0.4f, 0.4f, 0.4f);
      EXPECT_EQ(D3DDevice->takeError(), 0u);
    }
    // skel: submitted skinned under it, placed by its root matrix.
    Pixels frame(SkelInstance *skel = nullptr) {
      DisplayLockScope lock;
      Submitted = &mesh;
      Skel = skel;
      Placement = Identity;
      Placement.pos = Vec(0, 0, z);
      Renderer.render(Draw);
      Submitted = nullptr;
      Skel = nullptr;
      Pixels p(size_t(W) * H * 4);
      EXPECT_TRUE(D3DDevice->readBackBuffer(0, 0, W, H, p.data()));
      return p;
    }
  };

  static const Byte *At(const Pixels &p, Int x, Int y) { return &p[(size_t(y) * W + x) * 4]; }

  // Layers 0..47 with hairs (alpha 255) on the left half of 16 × 16 texels only, in place of the
  // engine's: the shells' alpha then follows "Step" alone.
  static void HalfLayers(const KV::Test::TempDir &dir) {
    DisplayLockScope lock;
    Fur.del();
    for (Int i = 0; i < FUR_LAYERS; i++) {
      Image img;
      ASSERT_TRUE(img.createTry(16, 16, 1, B8G8R8A8, IMAGE_2D, 1, false));
      ASSERT_TRUE(img.lock(IMAGE_LOCK_WRITE));
      for (Int y = 0; y < 16; y++)
        for (Int x = 0; x < 16; x++) img.color(x, y, Color(255, 255, 255, x < 8 ? 255 : 0));
      img.unlock();
      const Str name = KV::Test::S(dir / ("layer" + std::to_string(i) + ".gfx"));
      ASSERT_TRUE(img.saveFile(name));
      Fur.layers[i].load(name);
      ASSERT_TRUE(Fur.layers[i]);
    }
    Fur.layersLoaded = true;
  }
  // The engine's layers again, as the renderer's creation left them.
  static void EngineLayers() {
    DisplayLockScope lock;
    Fur.del();
    Fur.create();
  }
  void TearDown() override { EngineLayers(); }
};

TEST_F(FurGpu, ShellsComposeByStepNearAndAtHalfDetail) {
  KV::Test::TempDir dir("kv_furgpu");
  HalfLayers(dir);
  struct Case {
    Flt z, detail;
    Int shells;
  };
  // Near (z 4: 5 / z above 1) every shell; at z 10 detail 0.5, 24 shells.
  const Case cases[] = {{4, 1, 47}, {10, 0.5f, 24}};
  Int composed[2] = {};
  for (Int k = 0; k < 2; k++) {
    const Case &c = cases[k];
    Int layer[FUR_LAYERS];
    Flt step[FUR_LAYERS];
    ASSERT_EQ(FurShells(c.detail, layer, step), c.shells);
    Scene scene(dir, c.z, 1);
    {
      DisplayLockScope lock;
      Matrix at = Identity;
      at.pos = Vec(0, 0, c.z);
      ASSERT_NEAR(FurDetail(at), c.detail, 1e-4f);
    }
    const Pixels px = scene.frame();
    // The quad spans pixels 22.4 .. 41.6; its left half has hairs, its right half none.
    for (Int y : {26, 32, 37}) {
      for (Int x : {24, 26, 28}) {
        const Byte *p = At(px, x, y);
        for (Int ch = 0; ch < 3; ch++) {
          const Flt want = Composed((&FurColor.x)[ch], 0, c.detail) * 255;
          EXPECT_NEAR(p[ch], want, 4) << "hairs at " << x << ", " << y << " channel " << ch << " z " << c.z;
        }
        if (x == 26 && y == 32) composed[k] = p[0];
      }
      for (Int x : {36, 38, 39}) {
        const Byte *p = At(px, x, y);
        // Bare skin: its colour, the shells transparent over it.
        EXPECT_NEAR(p[0], 255, 1) << x << ", " << y;
        EXPECT_NEAR(p[1], 128, 1) << x << ", " << y;
        EXPECT_NEAR(p[2], 64, 1) << x << ", " << y;
      }
    }
    // Outside the quad and its outer shells: the clear colour.
    for (Int x : {2, 61})
      for (Int y : {2, 32, 61}) EXPECT_EQ(At(px, x, y)[0] + At(px, x, y)[1] + At(px, x, y)[2], 0) << x << ", " << y;
  }
  // Fewer, coarser shells leave a different sum: the count by detail is what was drawn.
  EXPECT_GT(composed[0], composed[1] + 8);
}

TEST_F(FurGpu, EngineLayersMatchTheGolden) {
  KV::Test::TempDir dir("kv_furgpu");
  Scene scene(dir, 4, 0.5f);
  const Pixels px = scene.frame();
  {
    DisplayLockScope lock;
    EXPECT_TRUE(Fur.layersLoaded);
    for (Int i = 0; i < FUR_LAYERS; i++) EXPECT_TRUE(Fur.layers[i]) << i;
  }
  // Somewhere inside the quad the fur shows through lighter and darker than the shaded skin.
  Int lo = 255, hi = 0;
  for (Int y = 25; y < 39; y++)
    for (Int x = 25; x < 39; x++) {
      lo = std::min(lo, Int(At(px, x, y)[0]));
      hi = std::max(hi, Int(At(px, x, y)[0]));
    }
  EXPECT_GT(hi - lo, 20);
  EXPECT_EQ(At(px, 2, 2)[0], 0);
  ExpectGolden(px, "fur_near.png", 2, 0.01f);
}

// The skinned quad at z 4 under a skeleton whose root moves it a quarter of its depth right (8
// pixels): its hairs over 30.4 .. 40, bare skin 40 .. 49.6, the clear colour where the unmoved quad
// would have been.
TEST_F(FurGpu, SkinnedFurDrawsEveryShellUnderItsSkeleton) {
  KV::Test::TempDir dir("kv_furgpu");
  HalfLayers(dir);
  Scene scene(dir, 4, 1, true);
  {
    DisplayLockScope lock;
    ASSERT_NE(scene.mesh.parts[0].techs[PASS_FUR], nullptr);
  }
  SkelInstance skel;
  skel.root.matrix = Identity;
  skel.root.matrix.pos = Vec(1, 0, 4);
  const Pixels px = scene.frame(&skel);
  for (Int y : {26, 32, 37}) {
    for (Int x : {32, 34, 36}) {
      const Byte *p = At(px, x, y);
      for (Int ch = 0; ch < 3; ch++)
        EXPECT_NEAR(p[ch], Composed((&FurColor.x)[ch], 0, 1) * 255, 4) << "hairs at " << x << ", " << y << " channel " << ch;
    }
    for (Int x : {44, 46, 47}) {
      const Byte *p = At(px, x, y);
      EXPECT_NEAR(p[0], 255, 1) << x << ", " << y;
      EXPECT_NEAR(p[1], 128, 1) << x << ", " << y;
      EXPECT_NEAR(p[2], 64, 1) << x << ", " << y;
    }
    for (Int x : {2, 24}) EXPECT_EQ(At(px, x, y)[0] + At(px, x, y)[1] + At(px, x, y)[2], 0) << x << ", " << y;
  }
}

} // namespace
} // namespace KV
