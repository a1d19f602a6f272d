// Marks on the GL device at 64 × 64, deferred path: a white wall at z 4 facing the camera, a decal
// projecting a red image onto its left part and an overlay cut from the wall's right part in a
// blue image. Probes: the decal's pixels take its colour at alpha 1 and half of it at 0.5, the
// overlay's take its material, the rest of the wall stays white; a camera inside the decal still
// sees it; a flagged decal draws only on the terrain's mark; a decal with a normal image turns the
// G-buffer's normal by its own, blended by its alpha; one drawn in a palette pass changes its own
// pixels only, less at a lower fade. The scene is compared with its golden
// (2/255 on every pixel; regenerated only with KV_WRITE_GOLDENS=1, then looked at).
#include "mesh/MeshOverlay.h"

#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/MainShader.h"
#include "graphics/Renderer.h"
#include "graphics/ShaderMatrices.h"
#include "mesh/MaterialTech.h"
#include "mesh/MeshDraw.h"

#include "graphics/HeadlessDisplay.h"
#include "Golden.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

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

typedef std::vector<Byte> Pixels;
const Matrix Identity(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
const Vec Zero(0, 0, 0);

// What the frame draws: the wall in the prepare pass (with the terrain's mark when asked), the
// marks in the overlay pass.
const Mesh *Wall = nullptr;
Byte WallMark = 0;
const Decal *TheDecal = nullptr;
const MeshOverlay *TheOverlay = nullptr;
const Decal *ThePaletteDecal = nullptr; // drawn in the first palette pass
Flt Alpha = 1;
void Draw() {
  if (Renderer.drawPass == PASS_PREPARE && Wall) {
    Renderer.instanceMark = WallMark;
    Wall->submit(Identity, Zero, Zero, false);
    Renderer.instanceMark = 0;
  }
  if (Renderer.drawPass == PASS_PALETTE0 && ThePaletteDecal) ThePaletteDecal->draw(Alpha);
  if (Renderer.drawPass == PASS_OVERLAY) {
    SetDrawMatrixSingle(Identity);
    if (TheOverlay) TheOverlay->draw(Alpha);
    if (TheDecal) TheDecal->draw(Alpha);
  }
}

class MeshOverlayGpu : public HeadlessDisplay {
 protected:
  // The first frame with marks fills tables that keep their entries for the run: the suite's block
  // count is taken after one.
  static void SetUpTestSuite() {
    InstallMaterialTechHooks();
    InstallDecalHooks();
    HeadlessDisplay::SetUpTestSuite();
    {
      KV::Test::TempDir dir("kv_overlaygpu");
      Prepare();
      MaterialRef white = plainMaterial(dir, "white.mtrl"), red = imageMaterial(dir, "red", Color(255, 0, 0, 255), false);
      Mesh mesh;
      wall(mesh, white);
      MeshOverlay o;
      o.create(mesh, red, Matrix(Vec(0.5f, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(1, 0, 4)));
      Decal d = leftDecal(red);
      Wall = &mesh;
      TheOverlay = &o;
      TheDecal = &d;
      frame();
      Wall = nullptr;
      TheOverlay = nullptr;
      TheDecal = nullptr;
    }
    Display.del();
    liveBefore = LiveAllocCount();
    Display.create();
  }
  KV::Test::TempDir dir{"kv_overlaygpu"};

  void SetUp() override { Prepare(); }
  static void Prepare() {
    DisplayLockScope lock;
    InstallMeshDrawHooks();
    // 90 degrees over the square target: (x, y, z) lands at 32 + 32 x / z.
    Display.view(RectangleI(0, 0, 64, 64), 0.1f, 100, Vec2(0, 1.5707964f), 0);
    camera(Vec(0, 0, 0));
    Renderer.clearColor = Color(0, 0, 0, 255);
    Renderer.path = Renderer.pathSetting = RENDER_DEFERRED;
    Wall = nullptr;
    WallMark = 0;
    TheDecal = nullptr;
    TheOverlay = nullptr;
    ThePaletteDecal = nullptr;
    Alpha = 1;
  }
  void TearDown() override {
    DisplayLockScope lock;
    Wall = nullptr;
    TheDecal = nullptr;
    TheOverlay = nullptr;
    ThePaletteDecal = nullptr;
    camera(Vec(0, 0, 0));
    EXPECT_EQ(D3DDevice->takeError(), 0u);
  }
  static void camera(const Vec &pos) {
    Camera c;
    c.matrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), pos);
    c.makeActive();
  }

  // A material of one colour image (and a flat normal image when asked).
  static MaterialRef imageMaterial(const KV::Test::TempDir &dir, const char *name, const Color &color, Bool normal) {
    Image base, nrm;
    base.create(4, 4, 1, B8G8R8A8, IMAGE_SOFT, 1);
    nrm.create(4, 4, 1, B8G8R8A8, IMAGE_SOFT, 1);
    for (Int y = 0; y < 4; y++)
      for (Int x = 0; x < 4; x++) {
        base.color(x, y, color);
        nrm.color(x, y, Color(128, 128, 255, 255));
      }
    Material m;
    m.reset();
    m.cull = 0;
    EXPECT_TRUE(m.buildBase(&base, nullptr, nullptr, normal ? &nrm : nullptr, nullptr, nullptr, KV::Test::S(dir / name), false,
                            false, false));
    const Str file = KV::Test::S(dir / (std::string(name) + ".mtrl"));
    EXPECT_TRUE(m.save(file));
    MaterialRef r;
    r.load(file);
    return r;
  }
  static MaterialRef plainMaterial(const KV::Test::TempDir &dir, const char *name) {
    Material m;
    m.reset();
    const Str file = KV::Test::S(dir / name);
    EXPECT_TRUE(m.save(file));
    MaterialRef r;
    r.load(file);
    return r;
  }
  // The wall: x and y -2 .. 2 at z 4, normal toward the eye, texture coordinates 0 .. 1.
  static void wall(Mesh &mesh, const MaterialRef &m) {
    MeshPart &p = mesh.createParts(1).parts[0];
    p.geometry.create(4, 0, 0, 1, VTX_NRM | VTX_TEX0);
    const Vec corners[4] = {Vec(-2, -2, 4), Vec(-2, 2, 4), Vec(2, 2, 4), Vec(2, -2, 4)};
    for (Int i = 0; i < 4; i++) {
      p.geometry.vtx.pos[i] = corners[i];
      p.geometry.vtx.nrm[i] = Vec(0, 0, -1);
      p.geometry.vtx.tex0[i] = Vec2(corners[i].x > 0 ? 1.0f : 0.0f, corners[i].y > 0 ? 0.0f : 1.0f);
    }
    p.geometry.quad.ind[0] = VecI4(0, 1, 2, 3);
    p.buildRender(false);
    p.setMaterial(m, 0);
    mesh.computeBox();
  }
  static Pixels frame() {
    DisplayLockScope lock;
    Renderer.render(Draw);
    Pixels p(size_t(64) * 64 * 4);
    EXPECT_TRUE(D3DDevice->readBackBuffer(0, 0, 64, 64, p.data()));
    return p;
  }
  static const Byte *at(const Pixels &p, Int x, Int y) { return &p[(size_t(y) * 64 + x) * 4]; }
  static void save(const Pixels &p, const std::string &name) {
    Pixels o = p;
    for (size_t i = 3; i < o.size(); i += 4) o[i] = 255;
    stbi_write_png((std::string(KV_TEST_OUTPUT) + "/" + name).c_str(), 64, 64, 4, o.data(), 64 * 4);
  }
  // The left decal: centre (-1, 0, 4), half extents 0.5 across and 1 in depth.
  MaterialRef imageMaterial(const char *name, const Color &color, Bool normal) { return imageMaterial(dir, name, color, normal); }
  MaterialRef plainMaterial(const char *name) { return plainMaterial(dir, name); }
  static Decal leftDecal(const MaterialRef &m) {
    Decal d;
    d.matrix = Matrix(Vec(0.5f, 0, 0), Vec(0, 0.5f, 0), Vec(0, 0, 1), Vec(-1, 0, 4));
    d.material = m;
    d.pickTechniques();
    return d;
  }
};

// Decal pixels: x 32 + 32 · (-1.5 .. -0.5) / 4 = 20 .. 28, y 28 .. 36.
const Int DecalX = 24, DecalY = 32, WallX = 44, WallY = 20;

TEST_F(MeshOverlayGpu, DecalTakesItsColourAndFades) {
  MaterialRef white = plainMaterial("white.mtrl"), red = imageMaterial("red", Color(255, 0, 0, 255), false);
  Mesh mesh;
  wall(mesh, white);
  Decal d = leftDecal(red);
  ASSERT_NE(d.tech, nullptr);
  EXPECT_EQ(d.tech, DecalTechniques().plain);
  EXPECT_EQ(d.paletteTech, DecalTechniques().palette);
  Wall = &mesh;
  const Pixels bare = frame();
  TheDecal = &d;
  const Pixels full = frame();
  Alpha = 0.5f;
  const Pixels half = frame();
  save(full, "decal_full.png");
  const Byte *w = at(bare, DecalX, DecalY), *f = at(full, DecalX, DecalY), *h = at(half, DecalX, DecalY);
  ASSERT_GT(w[1], 40); // the lit wall
  EXPECT_NEAR(f[0], w[0], 2); // red over white: red stays, green and blue go
  EXPECT_NEAR(f[1], 0, 2);
  EXPECT_NEAR(f[2], 0, 2);
  EXPECT_NEAR(h[0], w[0], 2);
  EXPECT_NEAR(h[1], w[1] / 2, 2);
  // Outside the box the wall is untouched.
  for (Int c = 0; c < 3; c++) {
    EXPECT_EQ(at(full, WallX, WallY)[c], at(bare, WallX, WallY)[c]);
    EXPECT_EQ(at(full, DecalX, 20)[c], at(bare, DecalX, 20)[c]);
  }
}

TEST_F(MeshOverlayGpu, CameraInsideOrJustOutsideTheDecalStillSeesIt) {
  MaterialRef white = plainMaterial("white.mtrl"), red = imageMaterial("red", Color(255, 0, 0, 255), false);
  Mesh mesh;
  wall(mesh, white);
  // A deep decal around the camera: half extents 1, 1 and 4, centred at (0, 0, 1).
  Decal d;
  d.matrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 4), Vec(0, 0, 1));
  d.material = red;
  d.pickTechniques();
  Wall = &mesh;
  TheDecal = &d;
  for (Flt z : {0.0f, -3.3f}) { // inside the box; outside it but within its ball and the near distance
    camera(Vec(0, 0, z));
    const Pixels p = frame();
    EXPECT_NEAR(at(p, 32, 32)[1], 0, 2) << z;
    EXPECT_GT(at(p, 32, 32)[0], 40) << z;
  }
}

TEST_F(MeshOverlayGpu, FlaggedDecalDrawsOnlyOnTheTerrainMark) {
  MaterialRef white = plainMaterial("white.mtrl"), red = imageMaterial("red", Color(255, 0, 0, 255), false);
  Mesh mesh;
  wall(mesh, white);
  Decal d = leftDecal(red);
  d.flags = 1;
  Wall = &mesh;
  TheDecal = &d;
  const Pixels unmarked = frame();
  WallMark = 128;
  const Pixels marked = frame();
  EXPECT_GT(at(unmarked, DecalX, DecalY)[1], 40);
  EXPECT_NEAR(at(marked, DecalX, DecalY)[1], 0, 2);
}

TEST_F(MeshOverlayGpu, OverlayCutFromTheWallDrawsInItsMaterialAndMatchesTheGolden) {
  MaterialRef white = plainMaterial("white.mtrl"), blue = imageMaterial("blue", Color(0, 0, 255, 255), false),
              red = imageMaterial("red", Color(255, 0, 0, 255), false);
  Mesh mesh;
  wall(mesh, white);
  // The right part: x 0.5 .. 1.5, y -1 .. 1, through the wall's depth.
  MeshOverlay o;
  ASSERT_TRUE(o.create(mesh, blue, Matrix(Vec(0.5f, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(1, 0, 4))));
  ASSERT_EQ(o.parts.count, 1);
  ASSERT_NE(o.tech, nullptr);
  EXPECT_NEAR(o.box.min.x, 0.5f, 1e-5f);
  EXPECT_NEAR(o.box.max.x, 1.5f, 1e-5f);
  EXPECT_NEAR(o.box.max.y, 1, 1e-5f);
  EXPECT_EQ(o.meshInfo[0], 4); // one quad of four corners
  Decal d = leftDecal(red);
  Wall = &mesh;
  const Pixels bare = frame();
  TheOverlay = &o;
  TheDecal = &d;
  const Pixels p = frame();
  save(p, "marks.png");
  // Overlay pixels: x 32 + 8 · 0.5 .. 1.5 = 36 .. 44, y 24 .. 40.
  const Byte *ov = at(p, 40, 32), *w = at(bare, 40, 32);
  EXPECT_NEAR(ov[0], 0, 2);
  EXPECT_NEAR(ov[1], 0, 2);
  EXPECT_NEAR(ov[2], w[2], 2);
  for (Int c = 0; c < 3; c++) EXPECT_EQ(at(p, 50, 32)[c], at(bare, 50, 32)[c]);

  // Far away, the one part still draws.
  camera(Vec(0, 0, -60));
  Renderer.clearColor = Color(0, 0, 0, 255);
  EXPECT_EQ(o.pickLevel(o.matrix), 0);
  camera(Vec(0, 0, 0));

  const std::string golden = KV::Test::GoldenFolder(__FILE__) + "marks.png";
  if (std::getenv("KV_WRITE_GOLDENS")) {
    Pixels out = p;
    for (size_t i = 3; i < out.size(); i += 4) out[i] = 255;
    ASSERT_TRUE(stbi_write_png(golden.c_str(), 64, 64, 4, out.data(), 64 * 4));
    return;
  }
  Int gw = 0, gh = 0, gn = 0;
  Byte *g = stbi_load(golden.c_str(), &gw, &gh, &gn, 4);
  ASSERT_NE(g, nullptr) << golden;
  ASSERT_EQ(gw, 64);
  ASSERT_EQ(gh, 64);
  Int off = 0;
  Pixels diff(p.size(), 255);
  for (size_t i = 0; i < p.size(); i += 4)
    for (Int c = 0; c < 3; c++) {
      const Int dv = std::abs(Int(p[i + c]) - Int(g[i + c]));
      diff[i + c] = Byte(std::min(255, dv * 8));
      off += dv > 2;
    }
  stbi_image_free(g);
  EXPECT_EQ(off, 0) << "pixels beyond 2/255 of " << golden;
  if (off) {
    save(p, "drawn_marks.png");
    save(diff, "diff_marks.png");
  }
}

TEST_F(MeshOverlayGpu, OverlayRoundTripsAndRefusesWhatItCannotDraw) {
  MaterialRef white = plainMaterial("white.mtrl"), blue = imageMaterial("blue", Color(0, 0, 255, 255), true);
  Mesh mesh;
  wall(mesh, white);
  MeshOverlay o;
  ASSERT_TRUE(o.create(mesh, blue, Matrix(Vec(0.5f, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(1, 0, 4))));
  // With a normal image: "T01".
  Shader *overlay = ShaderStore.get(u"Overlay");
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(o.tech, overlay->lookupTech(AnsiStr("T01")));
  File f;
  f.writeMemory();
  ASSERT_TRUE(o.save(f));
  f.pos(0);
  MeshOverlay back;
  ASSERT_TRUE(back.load(f));
  EXPECT_EQ(back.parts.count, 1);
  EXPECT_EQ(back.material.resource(), blue.resource());
  EXPECT_EQ(back.tech, o.tech);
  EXPECT_EQ(back.matrix.pos, o.matrix.pos);
  EXPECT_EQ(back.box.max, o.box.max);
  EXPECT_EQ(back.parts[0].mesh.tris, o.parts[0].mesh.tris);
  // Written again: the same bytes.
  File g;
  g.writeMemory();
  ASSERT_TRUE(back.save(g));
  ASSERT_EQ(g.size(), f.size());
  std::vector<Byte> a(size_t(f.size())), b(size_t(g.size()));
  f.pos(0);
  g.pos(0);
  f.get(a.data(), Int(a.size()));
  g.get(b.data(), Int(b.size()));
  EXPECT_EQ(a, b);
  // Every cut of the record fails and leaves the overlay empty.
  for (size_t n = 5; n < a.size(); n += 7) {
    File cut(a.data(), Long(n));
    MeshOverlay c;
    EXPECT_FALSE(c.load(cut)) << n;
    EXPECT_EQ(c.parts.count, 0) << n;
    EXPECT_FALSE(c.material) << n;
  }

  // A material without a base image: no technique, nothing drawn.
  o.material = white;
  o.setTechnique();
  EXPECT_EQ(o.tech, nullptr);
  // A box away from the wall, and a mesh wholly outside one plane: nothing to cut.
  MeshOverlay none;
  EXPECT_FALSE(none.create(mesh, blue, Matrix(Vec(0.5f, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(1, 0, 8))));
  EXPECT_FALSE(none.create(mesh, blue, Matrix(Vec(0.5f, 0, 0), Vec(0, 0.5f, 0), Vec(0, 0, 0.1f), Vec(5, 5, 4))));
  EXPECT_EQ(none.parts.count, 0);
  EXPECT_FALSE(none.material);
}

TEST_F(MeshOverlayGpu, DecalTechniquesFollowTheMaterialsImages) {
  MaterialRef plain = plainMaterial("plain.mtrl"), one = imageMaterial("one", Color(255, 255, 255, 255), false),
              both = imageMaterial("both", Color(255, 255, 255, 255), true);
  const DecalTechSet s = DecalTechniques();
  ASSERT_NE(s.plain, nullptr);
  ASSERT_NE(s.normal, nullptr);
  ASSERT_NE(s.palette, nullptr);
  Decal d;
  d.pickTechniques();
  EXPECT_EQ(d.tech, nullptr);
  d.material = plain;
  d.pickTechniques();
  EXPECT_EQ(d.tech, nullptr);
  d.material = one;
  d.pickTechniques();
  EXPECT_EQ(d.tech, s.plain);
  d.material = both;
  d.pickTechniques();
  EXPECT_EQ(d.tech, s.normal);
  EXPECT_EQ(d.paletteTech, s.palette);
}

// The normal image tilts toward +x: (0.6, 0, 0.8) in the decal's frame, whose axes are the view's
// (a cube box: no scaling between them). Base 0 keeps alpha 128 beside a normal image, so the
// normal target gets half of the decal's normal over the wall's.
TEST_F(MeshOverlayGpu, DecalWithANormalImageWritesItsNormal) {
  if (!Display.mrtPostBlend) GTEST_SKIP() << "no blending into the second target";
  MaterialRef white = plainMaterial("white.mtrl");
  Image base, nrm;
  base.create(4, 4, 1, B8G8R8A8, IMAGE_SOFT, 1);
  nrm.create(4, 4, 1, B8G8R8A8, IMAGE_SOFT, 1);
  for (Int y = 0; y < 4; y++)
    for (Int x = 0; x < 4; x++) {
      base.color(x, y, Color(255, 255, 255, 255));
      nrm.color(x, y, Color(204, 128, 230, 255));
    }
  Material m;
  m.reset();
  m.cull = 0;
  ASSERT_TRUE(m.buildBase(&base, nullptr, nullptr, &nrm, nullptr, nullptr, KV::Test::S(dir / "tilted"), false, false, false));
  ASSERT_TRUE(m.save(KV::Test::S(dir / "tilted.mtrl")));
  MaterialRef tilted;
  tilted.load(KV::Test::S(dir / "tilted.mtrl"));
  Mesh mesh;
  wall(mesh, white);
  Decal d;
  d.matrix = Matrix(Vec(0.5f, 0, 0), Vec(0, 0.5f, 0), Vec(0, 0, 0.5f), Vec(-1, 0, 4));
  d.material = tilted;
  d.pickTechniques();
  ASSERT_EQ(d.tech, DecalTechniques().normal);
  auto normals = []() {
    DisplayLockScope lock;
    Pixels p(size_t(64) * 64 * 4);
    EXPECT_TRUE(Renderer.capture(&Renderer.mainNormal));
    EXPECT_TRUE(Renderer.captureImage.lock(IMAGE_LOCK_READ));
    for (Int y = 0; y < 64; y++)
      for (Int x = 0; x < 64; x++) {
        Color c = Renderer.captureImage.getColor(x, y);
        Byte *q = &p[(size_t(y) * 64 + x) * 4];
        q[0] = c.r, q[1] = c.g, q[2] = c.b, q[3] = c.a;
      }
    Renderer.captureImage.unlock();
    return p;
  };
  Wall = &mesh;
  frame();
  const Pixels bare = normals();
  TheDecal = &d;
  frame();
  const Pixels marked = normals();
  const Flt a = 128 / 255.0f, decal[3] = {204, 128, 25.5f};
  for (Int k = 0; k < 3; k++) {
    const Flt wallN = at(bare, DecalX, DecalY)[k];
    EXPECT_NEAR(at(marked, DecalX, DecalY)[k], a * decal[k] + (1 - a) * wallN, 3) << "channel " << k;
    EXPECT_EQ(at(marked, WallX, WallY)[k], at(bare, WallX, WallY)[k]) << "channel " << k; // outside the box
  }
  EXPECT_GT(at(marked, DecalX, DecalY)[0], at(bare, DecalX, DecalY)[0] + 20) << "the normal turns toward +x";
}

// The palette pass adds the decal's intensity ("Color[0]" × the image's alpha × the fade) into the
// palette target, which the pass lays over the picture through the palette image.
TEST_F(MeshOverlayGpu, DecalInAPalettePassChangesItsOwnPixels) {
  {
    DisplayLockScope lock;
    if (!Renderer.colorPalette[0]) GTEST_SKIP() << "no colour palette";
  }
  MaterialRef white = plainMaterial("white.mtrl"), red = imageMaterial("red", Color(255, 0, 0, 255), false);
  Mesh mesh;
  wall(mesh, white);
  Decal d = leftDecal(red);
  d.color = Vec4(1, 1, 1, 1);
  ASSERT_EQ(d.paletteTech, DecalTechniques().palette);
  Wall = &mesh;
  const Pixels bare = frame();
  ThePaletteDecal = &d;
  const Pixels full = frame();
  Alpha = 0.25f;
  const Pixels faded = frame();
  Int change[2] = {};
  for (Int c = 0; c < 3; c++) {
    change[0] += std::abs(at(full, DecalX, DecalY)[c] - at(bare, DecalX, DecalY)[c]);
    change[1] += std::abs(at(faded, DecalX, DecalY)[c] - at(bare, DecalX, DecalY)[c]);
    for (const Pixels *p : {&full, &faded}) {
      EXPECT_EQ(at(*p, WallX, WallY)[c], at(bare, WallX, WallY)[c]) << "channel " << c;
      EXPECT_EQ(at(*p, DecalX, 20)[c], at(bare, DecalX, 20)[c]) << "channel " << c; // above the box
    }
  }
  EXPECT_GT(change[0], 30);
  EXPECT_GT(change[0], change[1] + 10) << "the fade scales the intensity";
  EXPECT_GT(change[1], 0);
}

} // namespace
