// Meshes drawn by the renderer on the GL device at 64 × 64 with the built material families: the
// simple path's box in its material colour with the clear colour around it, glass blended over
// it, the deferred normal target of a camera-facing face, a split skinned mesh at rest against the
// unsplit one, and a checker-textured box against its golden (2/255 for every pixel; regenerated
// only with KV_WRITE_GOLDENS=1, then looked at). The shapes in these materials go to the build
// folder as a PNG.
#include "mesh/MeshDraw.h"

#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/DrawBatch.h"
#include "graphics/RenderState.h"
#include "graphics/Renderer.h"
#include "graphics/ShaderMatrices.h"
#include "graphics/View.h"
#include "math/Ball.h"
#include "math/Solids.h"
#include "mesh/MaterialTech.h"

#include "graphics/HeadlessDisplay.h"
#include "Golden.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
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

const Matrix Identity(Matrix3x3(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)), Vec(0, 0, 0));
const Vec Zero(0, 0, 0);

// What the frame's prepare pass submits, and what its solid pass draws directly.
std::vector<const Mesh *> Submitted;
void (*SolidDraw)() = nullptr;
void Draw() {
  if (Renderer.drawPass == PASS_PREPARE)
    for (const Mesh *m : Submitted) m->submit(Identity, Zero, Zero, false);
  if (Renderer.drawPass == PASS_SOLID && SolidDraw) SolidDraw();
}

class MeshDrawGpu : public HeadlessDisplay {
 protected:
  // The first frames fill the shader store, the declarations and the stores' tables, which keep
  // their entries for the run: the suite's block count is taken after one pass of every scene.
  static void SetUpTestSuite() {
    InstallMaterialTechHooks(); // before the display creates the renderer: the fallback materials
    HeadlessDisplay::SetUpTestSuite();
    {
      KV::Test::TempDir dir("kv_meshgpu");
      Prepare();
      SimpleScenes(dir);
      DeferredNormal(dir);
      SkinnedScenes(dir);
      CheckerAndShapes(dir);
      BlendedAfterSingle(dir, false);
      BlendedAfterSingle(dir, true);
      Finish();
    }
    Display.del();
    liveBefore = LiveAllocCount();
    Display.create();
  }

  KV::Test::TempDir dir{"kv_meshgpu"};

  static void Prepare() {
    DisplayLockScope lock;
    InstallMeshDrawHooks();
    // 90 degrees vertically over a square target: a point (x, y, z) lands at 32 + 32 x / z.
    Display.view(RectangleI(0, 0, 64, 64), 0.1f, 100, Vec2(0, 1.5707964f), 0);
    Camera c;
    c.matrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
    c.makeActive();
    Renderer.clearColor = Color(0, 0, 0, 255);
    Submitted.clear();
    SolidDraw = nullptr;
  }
  void SetUp() override { Prepare(); }
  void TearDown() override { Finish(); }
  static void Finish() {
    DisplayLockScope lock;
    Submitted.clear();
    SolidDraw = nullptr;
    Renderer.path = Renderer.pathSetting = RENDER_DEFERRED;
    EXPECT_EQ(D3DDevice->takeError(), 0u);
  }

  static MaterialRef material(const KV::Test::TempDir &dir, const char *name, MaterialTechnique tech, const Vec4 &color,
                              Byte cull = 0) {
    Material m;
    m.reset();
    m.technique = tech;
    m.color = color;
    m.cull = cull;
    Str file = KV::Test::S(dir / name);
    EXPECT_TRUE(m.save(file));
    MaterialRef r;
    r.load(file);
    return r;
  }
  // A box of one part; normals only when lit.
  static void box(Mesh &mesh, const Box &b, const MaterialRef &m, Bool normals) {
    MeshPart &p = mesh.createParts(1).parts[0];
    p.geometry.createBox(b);
    if (normals)
      p.geometry.computeNormals(true);
    else
      p.geometry.dropComponents(VTX_NRM | VTX_TAN | VTX_BIN);
    p.buildRender(false);
    p.setMaterial(m, 0);
    mesh.computeBox();
  }
  static std::vector<Byte> frame(Int path) {
    DisplayLockScope lock;
    Renderer.path = Renderer.pathSetting = path;
    Renderer.render(Draw);
    std::vector<Byte> p(size_t(64) * 64 * 4);
    EXPECT_TRUE(D3DDevice->readBackBuffer(0, 0, 64, 64, p.data()));
    return p;
  }
  struct Frames {
    std::vector<Byte> first, second;
    Int splits = 0, wholeSplits = 0;
  };
  static Frames SimpleScenes(const KV::Test::TempDir &dir);
  static Color DeferredNormal(const KV::Test::TempDir &dir);
  static Frames SkinnedScenes(const KV::Test::TempDir &dir);
  static Frames CheckerAndShapes(const KV::Test::TempDir &dir);
  static std::vector<Byte> BlendedAfterSingle(const KV::Test::TempDir &dir, Bool images);

  static const Byte *at(const std::vector<Byte> &p, Int x, Int y) { return &p[(size_t(y) * 64 + x) * 4]; }
  // Pictures are written opaque: the back buffer's alpha is not part of what is compared.
  static Bool writePng(const std::vector<Byte> &p, const std::string &path) {
    std::vector<Byte> o = p;
    for (size_t i = 3; i < o.size(); i += 4) o[i] = 255;
    return stbi_write_png(path.c_str(), 64, 64, 4, o.data(), 64 * 4) != 0;
  }
  static void save(const std::vector<Byte> &p, const std::string &name) {
    writePng(p, std::string(KV_TEST_OUTPUT) + "/" + name);
  }
  // Every pixel inside [lo, hi) on both axes is inside, every one farther than a pixel from it is
  // outside; the band between is the edge.
  static void expectSquare(const std::vector<Byte> &p, Int lo, Int hi, const Byte in[3], const Byte out[3], Int tol,
                           const char *what) {
    Int bad = 0;
    for (Int y = 0; y < 64; y++)
      for (Int x = 0; x < 64; x++) {
        Bool inside = x >= lo + 1 && x < hi - 1 && y >= lo + 1 && y < hi - 1;
        Bool outside = x < lo - 1 || x >= hi + 1 || y < lo - 1 || y >= hi + 1;
        if (!inside && !outside) continue;
        const Byte *want = inside ? in : out;
        for (Int c = 0; c < 3; c++)
          if (std::abs(Int(at(p, x, y)[c]) - Int(want[c])) > tol) bad++;
      }
    EXPECT_EQ(bad, 0) << what;
  }
};

// The box's front face at z 4 spans x and y of -1 .. 1: pixels 24 .. 40.
const Box FrontBox(Vec(-1, -1, 4), Vec(1, 1, 6));

// A ribbon of 130 quads facing the camera, each column skinned to its own bones.
MeshGeometry Ribbon(Bool manyBones) {
  MeshGeometry g;
  const Int quads = 130;
  g.create(2 * (quads + 1), 0, 0, quads, VTX_MATRIX | VTX_BLEND);
  for (Int i = 0; i <= quads; i++)
    for (Int k = 0; k < 2; k++) {
      Int v = 2 * i + k;
      g.vtx.pos[v] = Vec(-1.3f + Flt(i) * 0.02f, k ? 0.5f : -0.5f, 3);
      Byte b = manyBones ? Byte(i + 1) : Byte(1 + i % 50);
      g.vtx.matrix[v] = {{b, Byte(manyBones ? i : 0), 0, 0}};
      g.vtx.blend[v] = 0.6f;
    }
  for (Int q = 0; q < quads; q++) g.quad.ind[q] = VecI4(2 * q, 2 * q + 1, 2 * q + 3, 2 * q + 2);
  return g;
}

MeshRender *SkinnedRender = nullptr;
ShaderTech *SkinnedTech = nullptr;
const Material *SkinnedMaterial = nullptr;
void DrawSkinnedRender() {
  ResetActiveMaterials();
  SkinnedMaterial->makeCurrentForList();
  for (Int b = 0; b < 132; b++) SetDrawBoneMatrix(Byte(b), Identity);
  BoneMatrixCount = 132;
  SetCullMode(0);
  SetNormalDecode(true);
  SkinnedTech->apply();
  UploadDrawMatrices();
  SkinnedTech->uploadConstants();
  SkinnedRender->setBuffers();
  SkinnedRender->drawAll();
  ResetSamplers();
}

} // namespace

// The simple path's box alone, then with a glass pane in front covering its middle (pixels
// 27 .. 37).
MeshDrawGpu::Frames MeshDrawGpu::SimpleScenes(const KV::Test::TempDir &dir) {
  MaterialRef white = material(dir, "white.mtrl", MTECH_DEFAULT, Vec4(0.8f, 0.4f, 0.2f, 1));
  MaterialRef glass = material(dir, "glass.mtrl", MTECH_BLEND, Vec4(0, 0, 1, 0.5f), 1);
  Mesh solid, pane;
  box(solid, FrontBox, white, false);
  box(pane, Box(Vec(-0.5f, -0.5f, 3), Vec(0.5f, 0.5f, 3.5f)), glass, false);
  Frames out;
  Submitted = {&solid};
  out.first = frame(RENDER_SIMPLE);
  Submitted = {&solid, &pane};
  out.second = frame(RENDER_SIMPLE);
  Submitted.clear();
  return out;
}

// A square facing the camera with its normal toward the eye, on the deferred path: the normal
// target's pixel at the centre.
Color MeshDrawGpu::DeferredNormal(const KV::Test::TempDir &dir) {
  MaterialRef white = material(dir, "white.mtrl", MTECH_DEFAULT, Vec4(1, 1, 1, 1));
  Mesh solid;
  MeshPart &p = solid.createParts(1).parts[0];
  p.geometry.create(4, 0, 0, 1, VTX_NRM);
  const Vec corners[4] = {Vec(-1, -1, 4), Vec(-1, 1, 4), Vec(1, 1, 4), Vec(1, -1, 4)};
  for (Int i = 0; i < 4; i++) {
    p.geometry.vtx.pos[i] = corners[i];
    p.geometry.vtx.nrm[i] = Vec(0, 0, -1);
  }
  p.geometry.quad.ind[0] = VecI4(0, 1, 2, 3);
  p.buildRender(false);
  p.setMaterial(white, 0);
  solid.computeBox();
  Submitted = {&solid};
  frame(RENDER_DEFERRED);
  Submitted.clear();
  DisplayLockScope lock;
  Color c(0, 0, 0, 0);
  if (Renderer.capture(&Renderer.mainNormal) && Renderer.captureImage.lock(IMAGE_LOCK_READ)) {
    c = Renderer.captureImage.getColor(32, 32);
    Renderer.captureImage.unlock();
  }
  return c;
}

// The ribbon with bones 0 .. 131 (split) and with bones 0 .. 50 (whole), every bone at rest.
MeshDrawGpu::Frames MeshDrawGpu::SkinnedScenes(const KV::Test::TempDir &dir) {
  MaterialRef white = material(dir, "white.mtrl", MTECH_DEFAULT, Vec4(0.9f, 0.6f, 0.3f, 1));
  Frames out;
  MeshRender split, whole;
  {
    DisplayLockScope lock;
    split.create(Ribbon(true), ~0u, true, true);
    whole.create(Ribbon(false), ~0u, true, true);
  }
  out.splits = split.splitCount;
  out.wholeSplits = whole.splitCount;
  MaterialSet set;
  set.m[0] = white.resource();
  SkinnedTech = GetMaterialTech(PASS_SIMPLE, &set, split.components, 0, true);
  if (SkinnedTech) {
    SkinnedMaterial = white.resource();
    SolidDraw = DrawSkinnedRender;
    SkinnedRender = &whole;
    out.first = frame(RENDER_SIMPLE);
    SkinnedRender = &split;
    out.second = frame(RENDER_SIMPLE);
    SolidDraw = nullptr;
  }
  DisplayLockScope lock;
  split.del();
  whole.del();
  return out;
}

// A box in a material whose base image is a 16 × 16 checker of 4-texel light (224) and dark (64)
// cells, face-on at one texel a pixel; then the shapes in the demo materials (white, two-sided red, checker, glass).
MeshDrawGpu::Frames MeshDrawGpu::CheckerAndShapes(const KV::Test::TempDir &dir) {
  Frames out;
  Image cells;
  cells.create(16, 16, 1, B8G8R8A8, IMAGE_SOFT, 1);
  for (Int y = 0; y < 16; y++)
    for (Int x = 0; x < 16; x++) {
      Byte v = ((x / 4) + (y / 4)) & 1 ? 64 : 224;
      cells.color(x, y, Color(v, v, v, 255));
    }
  Material m;
  m.reset();
  m.cull = 0;
  if (!m.buildBase(&cells, nullptr, nullptr, nullptr, nullptr, nullptr, KV::Test::S(dir / "checker"), false, false, false) ||
      !m.save(KV::Test::S(dir / "checker.mtrl")))
    return out;
  MaterialRef checker;
  checker.load(KV::Test::S(dir / "checker.mtrl"));
  MaterialRef white = material(dir, "white.mtrl", MTECH_DEFAULT, Vec4(1, 1, 1, 1));
  MaterialRef red = material(dir, "red.mtrl", MTECH_DEFAULT, Vec4(1, 0, 0, 1));
  MaterialRef glass = material(dir, "glass.mtrl", MTECH_BLEND, Vec4(0.6f, 0.8f, 1, 0.5f), 1);

  Mesh box;
  MeshPart &p = box.createParts(1).parts[0];
  p.geometry.createBoxGrid(FrontBox, VTX_TEX0 | VTX_NRM, 2); // lit: unlit parts draw flat
  p.buildRender(false);
  p.setMaterial(checker, 0);
  box.computeBox();
  Submitted = {&box};
  out.first = frame(RENDER_SIMPLE);

  // Shapes at z 6 in two rows.
  Mesh shapes[6];
  const MaterialRef *mats[6] = {&white, &red, &checker, &white, &red, &glass};
  for (Int i = 0; i < 6; i++) {
    Vec c(Flt(i % 3) * 2 - 2, i < 3 ? 1.1f : -1.1f, 6);
    MeshPart &s = shapes[i].createParts(1).parts[0];
    MeshGeometry &g = s.geometry;
    switch (i) {
      case 0: g.createBall(Ball(0.8f, c), VTX_NRM | VTX_TEX0, 24, 16); break;
      case 1: g.createCapsule(Capsule(0.4f, 1.6f, c, Vec(0, 1, 0)), VTX_NRM | VTX_TEX0); break;
      case 2: g.createTube(Tube(0.6f, 1.4f, c, Vec(0, 1, 0)), VTX_NRM | VTX_TEX0); break;
      case 3: g.createCone(Cone(0.7f, 0.1f, 1.4f, c, Vec(0, 1, 0)), VTX_NRM | VTX_TEX0); break;
      case 4: g.createTorus(Torus(0.6f, 0.2f, c, Vec(0, 0, 1)), VTX_NRM | VTX_TEX0); break;
      default: g.createBoxGrid(Box(c - Vec(0.6f, 0.6f, 0.6f), c + Vec(0.6f, 0.6f, 0.6f)), VTX_NRM | VTX_TEX0, 2); break;
    }
    s.buildRender(true);
    s.setMaterial(*mats[i], 0);
    shapes[i].computeBox();
  }
  Submitted = {&shapes[0], &shapes[1], &shapes[2], &shapes[3], &shapes[4], &shapes[5]};
  out.second = frame(RENDER_SIMPLE);
  Submitted.clear();
  return out;
}

// One mesh of two camera-facing parts on the deferred path, as the terrain builds them: a part in
// plain brown, then a blended part of green and grey whose left quad (pixels 34 .. 42) weighs
// only the green material and whose right quad (42 .. 50) only the grey one. With images the
// second material counts and the part mixes by its weights; without, it draws in its main
// material alone.
std::vector<Byte> MeshDrawGpu::BlendedAfterSingle(const KV::Test::TempDir &dir, Bool images) {
  // The parts pick their deferred techniques only while the deferred path is the setting.
  {
    DisplayLockScope lock;
    Renderer.path = Renderer.pathSetting = RENDER_DEFERRED;
  }
  MaterialRef brown = material(dir, "brown.mtrl", MTECH_DEFAULT, Vec4(0.55f, 0.42f, 0.27f, 1));
  MaterialRef mixed[2];
  const char *names[2] = {"green.mtrl", "grey.mtrl"};
  const Vec4 colors[2] = {Vec4(0.2f, 0.8f, 0.2f, 1), Vec4(0.5f, 0.5f, 0.5f, 1)};
  for (Int i = 0; i < 2; i++) {
    Material m;
    m.reset();
    m.color = colors[i];
    if (images) {
      Image white;
      white.create(4, 4, 1, B8G8R8A8, IMAGE_SOFT, 1);
      for (Int y = 0; y < 4; y++)
        for (Int x = 0; x < 4; x++) white.color(x, y, Color(255, 255, 255, 255));
      EXPECT_TRUE(m.buildBase(&white, nullptr, nullptr, nullptr, nullptr, nullptr, KV::Test::S(dir / (std::string(names[i]) + "_img")),
                              false, false, false));
      m.color = colors[i];
      m.refreshDerived();
    }
    Str file = KV::Test::S(dir / names[i]);
    EXPECT_TRUE(m.save(file));
    mixed[i].load(file);
  }
  Mesh mesh;
  Mesh &lod = mesh.createParts(2);
  auto quads = [](MeshPart &p, Int count, const Flt *x0, const Byte *weight) {
    p.geometry.create(4 * count, 0, 0, count, VTX_NRM | (weight ? VTX_MATERIAL : 0u));
    for (Int q = 0; q < count; q++) {
      const Vec corners[4] = {Vec(x0[q], -0.75f, 4), Vec(x0[q], 0.75f, 4), Vec(x0[q] + 1, 0.75f, 4), Vec(x0[q] + 1, -0.75f, 4)};
      for (Int i = 0; i < 4; i++) {
        p.geometry.vtx.pos[4 * q + i] = corners[i];
        p.geometry.vtx.nrm[4 * q + i] = Vec(0, 0, -1);
        if (weight) p.geometry.vtx.material[4 * q + i] = {{weight[2 * q], weight[2 * q + 1], 0, 0}};
      }
      p.geometry.quad.ind[q] = VecI4(4 * q, 4 * q + 1, 4 * q + 2, 4 * q + 3);
    }
    p.buildRender(false);
  };
  const Flt singleX[1] = {-2}, mixedX[2] = {0.25f, 1.25f};
  const Byte weights[4] = {255, 0, 0, 255};
  quads(lod.parts[0], 1, singleX, nullptr);
  lod.parts[0].setMaterial(brown, 0);
  quads(lod.parts[1], 2, mixedX, weights);
  lod.parts[1].setMaterials(mixed[0], mixed[1], MaterialRef(), MaterialRef(), 0);
  mesh.computeBox();
  Submitted = {&mesh};
  std::vector<Byte> out = frame(RENDER_DEFERRED);
  Submitted.clear();
  return out;
}

namespace {

TEST_F(MeshDrawGpu, SimpleBoxInItsColourAndGlassBlendedOverIt) {
  Frames f = SimpleScenes(dir);
  save(f.first, "mesh_simple_box.png");
  save(f.second, "mesh_glass_box.png");
  const Byte boxColor[3] = {204, 102, 51}, clear[3] = {0, 0, 0};
  expectSquare(f.first, 24, 40, boxColor, clear, 1, "simple box");
  // Half blue over the box.
  for (Int y = 28; y < 36; y++)
    for (Int x = 28; x < 36; x++) {
      const Byte *c = at(f.second, x, y);
      ASSERT_NEAR(c[0], 102, 2) << x << "," << y;
      ASSERT_NEAR(c[1], 51, 2) << x << "," << y;
      ASSERT_NEAR(c[2], 153, 2) << x << "," << y;
    }
  EXPECT_NEAR(at(f.second, 25, 32)[2], 51, 1); // the box beside the pane
}

TEST_F(MeshDrawGpu, DeferredNormalTargetHoldsTheViewNormal) {
  // The view normal (0, 0, -1), stored as n / 2 + 1 / 2.
  Color c = DeferredNormal(dir);
  EXPECT_NEAR(c.r, 128, 1);
  EXPECT_NEAR(c.g, 128, 1);
  EXPECT_NEAR(c.b, 0, 1);
}

TEST_F(MeshDrawGpu, SplitSkinnedMeshAtRestDrawsTheUnsplitPixels) {
  Frames f = SkinnedScenes(dir);
  ASSERT_GT(f.splits, 1);
  ASSERT_EQ(f.wholeSplits, 0);
  ASSERT_FALSE(f.first.empty());
  save(f.second, "mesh_split_skinned.png");
  EXPECT_NEAR(at(f.first, 32, 32)[0], 230, 1); // the ribbon is there at all
  Int differing = 0;
  for (size_t i = 0; i < f.first.size(); i++) differing += std::abs(Int(f.first[i]) - Int(f.second[i])) > 1;
  EXPECT_EQ(differing, 0);
}

TEST_F(MeshDrawGpu, CheckerBoxMatchesItsGoldenAndTheShapesArePictured) {
  Frames f = CheckerAndShapes(dir);
  ASSERT_FALSE(f.first.empty());
  save(f.second, "mesh_shapes.png");
  // Probes: the face's texture coordinates run 0 .. 1 over pixels 24 .. 40, a cell every four
  // pixels. Light and dark cells (224 and 64) under the same light keep their ratio of 3.5 at the
  // cells' centres; the clear colour is around the face.
  Int lightCells = 0, darkCells = 0;
  for (Int y = 26; y < 40; y += 4)
    for (Int x = 26; x < 40; x += 4) {
      Int v = at(f.first, x, y)[0];
      (((x - 24) / 4 + (y - 24) / 4) & 1 ? darkCells : lightCells) += v;
    }
  ASSERT_GT(darkCells, 0);
  EXPECT_NEAR(Dbl(lightCells) / darkCells, 3.5, 0.2);
  for (Int c = 0; c < 3; c++) EXPECT_EQ(at(f.first, 4, 4)[c], 0);
  const std::string golden = KV::Test::GoldenFolder(__FILE__) + "checker_box.png";
  if (std::getenv("KV_WRITE_GOLDENS")) {
    ASSERT_TRUE(writePng(f.first, golden));
    return;
  }
  Int w = 0, h = 0, n = 0;
  Byte *g = stbi_load(golden.c_str(), &w, &h, &n, 4);
  ASSERT_NE(g, nullptr) << golden;
  ASSERT_EQ(w, 64);
  ASSERT_EQ(h, 64);
  Int off = 0;
  std::vector<Byte> diff(f.first.size(), 255);
  for (size_t i = 0; i < f.first.size(); i += 4)
    for (Int c = 0; c < 3; c++) {
      Int d = std::abs(Int(f.first[i + c]) - Int(g[i + c]));
      diff[i + c] = Byte(std::min(255, d * 8));
      off += d > 2;
    }
  stbi_image_free(g);
  EXPECT_EQ(off, 0) << "pixels beyond 2/255 of " << golden;
  if (off) {
    save(f.first, "drawn_checker_box.png");
    save(diff, "diff_checker_box.png");
  }
}

TEST_F(MeshDrawGpu, DeferredBlendedPartAfterASingleOneShowsItsOwnMaterials) {
  // Green: g well above r and b; grey: the three channels alike; brown: r above g above b.
  auto green = [](const Byte *c) { return c[1] > c[0] + 40 && c[1] > c[2] + 40; };
  auto grey = [](const Byte *c) { return c[1] > 30 && std::abs(Int(c[0]) - Int(c[2])) <= 6 && std::abs(Int(c[0]) - Int(c[1])) <= 6; };
  auto brown = [](const Byte *c) { return c[0] > c[1] + 10 && c[1] > c[2] + 10; };
  const struct {
    Bool images;
    const char *file;
  } cases[] = {{false, "mesh_blended_plain.png"}, {true, "mesh_blended_images.png"}};
  // The case goes into each message: a scoped trace keeps a block past the suite's count.
  for (const auto &k : cases) {
    std::vector<Byte> p = BlendedAfterSingle(dir, k.images);
    save(p, k.file);
    for (Int y = 28; y < 37; y += 4) {
      EXPECT_TRUE(brown(at(p, 22, y))) << k.file << ": single part at y " << y;
      EXPECT_TRUE(green(at(p, 38, y))) << k.file << ": first material at y " << y;
      // Without images the second material does not count: the main one covers the part.
      const Byte *right = at(p, 46, y);
      EXPECT_TRUE(k.images ? grey(right) : green(right)) << k.file << ": second material at y " << y << ": " << Int(right[0]) << ","
                                                        << Int(right[1]) << "," << Int(right[2]);
    }
  }
}

} // namespace
