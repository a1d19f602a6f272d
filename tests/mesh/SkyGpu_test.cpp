// The sky, the sky bodies, the clouds and the water in the renderer's frame on the GL device at
// 64 × 64 (90 degrees each way, view range 100, deferred path): the shader values and technique
// choices as tables, sky pixels against the sky formula (2/255), a plane at 0.9 of the range
// mixed with the sky by the scene-fraction alpha, a white cloud layer of alpha 128 halving the
// sky, a lake marked in the stencil, the deferred lake lit by the frame's lights, the sun and its
// shafts shaded by the clouds' map, and golden images (3/255 for every pixel; regenerated only
// with KV_WRITE_GOLDENS=1, then looked at).
#include "mesh/Clouds.h"
#include "mesh/Sky.h"
#include "mesh/Water.h"

#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/Frustum.h"
#include "graphics/Light.h"
#include "graphics/MainShader.h"
#include "graphics/RenderState.h"
#include "graphics/Renderer.h"
#include "graphics/View.h"
#include "math/Solids.h"
#include "mesh/MaterialTech.h"
#include "mesh/MeshDraw.h"
#include "misc/Clock.h"

#include "graphics/HeadlessDisplay.h"
#include "Golden.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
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

std::vector<const Mesh *> Submitted;
std::vector<const Mesh *> Casters; // drawn into the shadow maps
std::vector<WaterBody *> Bodies;
std::function<void()> SubmitLights;
void Draw() {
  if (Renderer.drawPass == PASS_PREPARE) {
    for (const Mesh *m : Submitted) m->submit(Identity, Zero, Zero, false);
    if (SubmitLights && !Renderer.extraLight) SubmitLights();
  }
  if (Renderer.drawPass == PASS_SHADOW_MAP)
    for (const Mesh *m : Casters) m->submitShadow(Identity);
  if (Renderer.drawPass == PASS_WATER)
    for (WaterBody *b : Bodies) b->draw();
}


class SkyGpu : public HeadlessDisplay {
 protected:
  static void SetUpTestSuite() {
    InstallMaterialTechHooks();
    InstallSkyHooks();
    HeadlessDisplay::SetUpTestSuite();
    // The first frames fill the shader store, the declarations and the parameter tables, which
    // keep their entries for the run: the suite's block count is taken after one of each kind.
    warmUp();
    Display.del();
    liveBefore = LiveAllocCount();
    Display.create();
  }
  static void warmUp() {
    KV::Test::TempDir d("kv_skywarm");
    ImageRef white;
    white.load(WhiteImage(d, "w.gfx", Color(255, 255, 255, 255)));
    DisplayLockScope lock;
    Display.view(RectangleI(0, 0, 64, 64), 0.1f, 100, Vec2(0, 1.5707964f), 0);
    look(Vec(0, -0.2f, 1), Vec(0, 1, 0));
    Sky.useAtmosphere();
    Clouds.layered.configure(1, white);
    Water.setTextures(white, white, white);
    Water.planeOn = true;
    Water.planePos = Vec(0, -1, 0);
    WaterBody body;
    MeshGeometry g;
    g.create(3, 0, 1, 0, VTX_POS | VTX_TEX0);
    g.vtx.pos[0] = Vec(-1, -1, 2), g.vtx.pos[1] = Vec(0, -1, 3), g.vtx.pos[2] = Vec(1, -1, 2);
    g.tri.ind[0] = VecI(0, 1, 2);
    body.create(g, true, 1, nullptr);
    Bodies = {&body};
    // A mesh in a material, as the plane test draws one.
    Material m;
    m.reset();
    EXPECT_TRUE(m.save(KV::Test::S(d / "m.mtrl")));
    MaterialRef mr;
    {
      DisplayLockStepOut out;
      mr.load(KV::Test::S(d / "m.mtrl"));
    }
    Mesh mesh;
    MeshPart &p = mesh.createParts(1).parts[0];
    p.geometry.createBox(Box(Vec(-1, -1, 4), Vec(1, 1, 6)));
    p.buildRender(false);
    p.setMaterial(mr, 0);
    mesh.computeBox();
    Submitted = {&mesh};
    Image sunImage;
    sunImage.loadFile(WhiteImage(d, "s.gfx", Color(255, 255, 255, 255)));
    Sun.setImage(&sunImage);
    Sun.pos = Vec(0, 0.2f, 1);
    Sun.raysMode = 2;
    frame();
    Sun.raysMode = 1;
    Sun.raysRes = 2;
    frame();
    Sun.raysMode = 0;
    Sun.raysRes = 0;
    Sun.setImage(nullptr);
    frame();
    // Deferred water (lit by a light too), the view from under the body with and without
    // refraction, a depth read.
    Water.simple = false;
    frame();
    SubmitLights = [] { LightDir().submit(false, nullptr); };
    frame();
    // ... and shadowed, with a caster in its map.
    Casters = {&mesh};
    SubmitLights = [] { LightDir().submit(true, nullptr); };
    frame();
    Casters.clear();
    // A shadowed sun under a cloud volume: its map's views.
    ImageRef volume;
    Str volumeFile = WhiteVolume(d);
    {
      DisplayLockStepOut out;
      volume.load(volumeFile);
    }
    Water.simple = true;
    Clouds.volumetric.set(volume, ImageRef());
    SubmitLights = [] { LightDir().submit(true, nullptr); };
    frame();
    // ... with its shafts, whose effect file keeps constants of its own for the run.
    SubmitLights = [] {
      LightDir l;
      l.vol = 0.5f;
      l.submit(true, nullptr);
    };
    Display.settings.volumetricLights = true;
    frame();
    Display.settings.volumetricLights = false;
    Clouds.volumetric.del();
    Water.simple = false;
    SubmitLights = nullptr;
    look(Vec(0, 0, 1), Vec(0, 1, 0), Vec(0, -1.3f, 2.5f));
    frame();
    Water.refractUnder = 0;
    frame();
    Water.refractUnder = 0.01f;
    Water.simple = true;
    {
      DisplayLockScope lock;
      Renderer.capture(&Renderer.linearDepth);
    }
    Submitted.clear();
    for (Int i = 0; i < 4; i++) FindShaderParam(("CL[" + std::to_string(i) + "]").c_str());
    Bodies.clear();
    Water.planeOn = false;
    Water.setTextures(ImageRef(), ImageRef(), ImageRef());
    Clouds.layered.configure(0, ImageRef());
    Clouds.layered.layer[0].image.release();
    Sky.on = false;
  }
  // A dense cloud volume, 4 texels each way.
  static Str WhiteVolume(const KV::Test::TempDir &d) {
    Image soft, vol;
    soft.create(4, 4, 4, B8G8R8A8, IMAGE_SOFT, 1);
    for (Int z = 0; z < 4; z++)
      for (Int y = 0; y < 4; y++)
        for (Int x = 0; x < 4; x++) soft.color3D(x, y, z, Color(255, 255, 255, 255));
    Str file = KV::Test::S(d / "vol.gfx");
    DisplayLockScope lock;
    EXPECT_TRUE(soft.copyTry(vol, -1, -1, -1, -1, IMAGE_3D, 1));
    EXPECT_TRUE(vol.saveFile(file));
    return file;
  }
  // The cloud layer's coverage at texture coordinates (u, v), v = 0 the image's first row: three
  // soft blobs on a tile that repeats.
  static Flt CloudCover(Flt u, Flt v) {
    const Flt centres[3][2] = {{0.25f, 0.3f}, {0.7f, 0.6f}, {0.45f, 0.85f}};
    u -= std::floor(u);
    v -= std::floor(v);
    Flt g = 0;
    for (const auto &c : centres) {
      Flt du = std::fabs(u - c[0]), dv = std::fabs(v - c[1]);
      du = std::min(du, 1 - du);
      dv = std::min(dv, 1 - dv);
      g += std::exp(-(du * du + dv * dv) / (0.15f * 0.15f));
    }
    return std::min(std::max((g - 0.35f) * 3, 0.0f), 1.0f);
  }
  // A white 64 x 64 cloud image whose alpha is CloudCover.
  static Str CloudImage(const KV::Test::TempDir &d, const char *name) {
    Image img, tex;
    img.create(64, 64, 1, B8G8R8A8, IMAGE_SOFT, 1);
    for (Int y = 0; y < 64; y++)
      for (Int x = 0; x < 64; x++)
        img.color(x, y, Color(255, 255, 255, Byte(std::lround(CloudCover((x + 0.5f) / 64, (y + 0.5f) / 64) * 255))));
    Str file = KV::Test::S(d / name);
    DisplayLockScope lock;
    EXPECT_TRUE(img.copyTry(tex, -1, -1, -1, -1, IMAGE_2D, 1));
    EXPECT_TRUE(tex.saveFile(file));
    return file;
  }
  static Str WhiteImage(const KV::Test::TempDir &d, const char *name, Color c) {
    Image img, tex;
    img.create(4, 4, 1, B8G8R8A8, IMAGE_SOFT, 1);
    for (Int y = 0; y < 4; y++)
      for (Int x = 0; x < 4; x++) img.color(x, y, c);
    Str file = KV::Test::S(d / name);
    DisplayLockScope lock;
    EXPECT_TRUE(img.copyTry(tex, -1, -1, -1, -1, IMAGE_2D, 1));
    EXPECT_TRUE(tex.saveFile(file));
    return file;
  }
  static void TearDownTestSuite() {
    {
      DisplayLockScope lock;
      Clouds.layered.configure(0, ImageRef());
      for (CloudLayer &l : Clouds.layered.layer) l.image.release();
      Sun.setImage(nullptr);
      Astros.del();
      Water.planeOn = false;
      Water.setTextures(ImageRef(), ImageRef(), ImageRef());
    }
    HeadlessDisplay::TearDownTestSuite();
  }

  KV::Test::TempDir dir{"kv_skygpu"};

  // A white material saved beside the test, loaded through the store.
  MaterialRef whiteMaterial() {
    Material m;
    m.reset();
    m.color = Vec4(1, 1, 1, 1);
    Str file = KV::Test::S(dir / "floor.mtrl");
    EXPECT_TRUE(m.save(file));
    MaterialRef white;
    white.load(file);
    return white;
  }
  // The floor under the lake scenes: 80 x 59.5 m at y -2 from z 0.5, facing up.
  static void makeFloor(Mesh &floor, const MaterialRef &material) {
    MeshPart &p = floor.createParts(1).parts[0];
    p.geometry.create(4, 0, 0, 1, VTX_NRM);
    const Vec corners[4] = {Vec(-40, -2, 0.5f), Vec(-40, -2, 60), Vec(40, -2, 60), Vec(40, -2, 0.5f)};
    for (Int i = 0; i < 4; i++) p.geometry.vtx.pos[i] = corners[i], p.geometry.vtx.nrm[i] = Vec(0, 1, 0);
    p.geometry.quad.ind[0] = VecI4(0, 1, 2, 3);
    p.buildRender(false);
    p.setMaterial(material, 0);
    floor.computeBox();
  }
  // A slab above the camera's height over part of the floor: seen only in the upper half of the frame.
  static void makeSlab(Mesh &slab, const MaterialRef &material) {
    MeshPart &s = slab.createParts(1).parts[0];
    s.geometry.createBox(Box(Vec(-6, 0.3f, 1), Vec(0, 0.5f, 10)));
    s.geometry.computeNormals(true);
    s.buildRender(false);
    s.setMaterial(material, 0);
    slab.computeBox();
  }

  void SetUp() override {
    DisplayLockScope lock;
    InstallMeshDrawHooks();
    Display.view(RectangleI(0, 0, 64, 64), 0.1f, 100, Vec2(0, 1.5707964f), 0);
    look(Vec(0, 0, 1), Vec(0, 1, 0));
    Renderer.path = Renderer.pathSetting = RENDER_DEFERRED;
    Sky.reset();
    Sun.setImage(nullptr);
    Sun.raysMode = 0;
    AstrosOn = true;
    Clouds.layered.configure(0, ImageRef());
    Clouds.layered.drawInSky = false;
    Water.planeOn = false;
    Submitted.clear();
    Casters.clear();
    Bodies.clear();
    SubmitLights = nullptr;
    Lights.clear();
  }
  void TearDown() override {
    DisplayLockScope lock;
    Submitted.clear();
    Casters.clear();
    Bodies.clear();
    SubmitLights = nullptr;
    Sky.on = false;
    EXPECT_EQ(D3DDevice->takeError(), 0u);
  }

  // An orthonormal camera from a direction and an up hint.
  static void look(const Vec &direction, const Vec &upHint, const Vec &pos = Vec(0, 0, 0)) {
    Vec dir = direction / std::sqrt(Dot(direction, direction));
    Vec up = upHint - dir * Dot(upHint, dir);
    up = up / std::sqrt(Dot(up, up));
    Camera c;
    c.lookFrom(pos, dir, up);
    c.makeActive();
  }
  static std::vector<Byte> frame() {
    DisplayLockScope lock;
    Renderer.render(Draw);
    std::vector<Byte> p(size_t(64) * 64 * 4);
    EXPECT_TRUE(D3DDevice->readBackBuffer(0, 0, 64, 64, p.data()));
    return p;
  }
  static const Byte *at(const std::vector<Byte> &p, Int x, Int y) { return &p[(size_t(y) * 64 + x) * 4]; }

  // The sky formula for pixel (x, y) of the camera looking along +z with y up.
  static Vec skyAt(Int x, Int y) {
    Vec v(Flt(x + 0.5f - 32) / 32, Flt(32 - (y + 0.5f)) / 32, 1);
    v = v / std::sqrt(Dot(v, v));
    Flt t = std::min(std::max(v.y, 0.0f), 1.0f);
    Flt w = 1 - std::pow(1 - t, Sky.horizonExp);
    return Sky.horizonColor.xyz() * (1 - w) + Sky.skyColor.xyz() * w;
  }
  static void expectColor(const Byte *p, const Vec &c, Int tol, const char *what) {
    for (Int i = 0; i < 3; i++) EXPECT_LE(std::abs(Int(p[i]) - Int(std::lround((&c.x)[i] * 255))), tol) << what << " channel " << i;
  }

  Str whiteImage(const char *name, Color c = Color(255, 255, 255, 255)) { return WhiteImage(dir, name, c); }

  static Bool writePng(const std::vector<Byte> &p, const std::string &path) {
    std::vector<Byte> o = p;
    for (size_t i = 3; i < o.size(); i += 4) o[i] = 255;
    return stbi_write_png(path.c_str(), 64, 64, 4, o.data(), 64 * 4) != 0;
  }
  static void golden(const std::vector<Byte> &p, const std::string &name) {
    const std::string file = KV::Test::GoldenFolder(__FILE__) + name;
    if (std::getenv("KV_WRITE_GOLDENS")) {
      ASSERT_TRUE(writePng(p, file));
      return;
    }
    Int w = 0, h = 0, n = 0;
    Byte *g = stbi_load(file.c_str(), &w, &h, &n, 4);
    ASSERT_NE(g, nullptr) << file;
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 64);
    Int off = 0;
    std::vector<Byte> diff(p.size(), 255);
    for (size_t i = 0; i < p.size(); i += 4)
      for (Int c = 0; c < 3; c++) {
        Int d = std::abs(Int(p[i + c]) - Int(g[i + c]));
        diff[i + c] = Byte(std::min(255, d * 8));
        off += d > 3;
      }
    stbi_image_free(g);
    EXPECT_EQ(off, 0) << "pixels beyond 3/255 of " << file;
    if (off) {
      writePng(p, std::string(KV_TEST_OUTPUT) + "/drawn_" + name);
      writePng(diff, std::string(KV_TEST_OUTPUT) + "/diff_" + name);
    }
  }
};

// --- values ---

TEST_F(SkyGpu, SkySettersAndShaderValues) {
  DisplayLockScope lock;
  ShaderParam *mulAdd = FindShaderParam("SkyDnsMulAdd"), *hor = FindShaderParam("SkyHorCol");
  ASSERT_TRUE(mulAdd && hor);
  Sky.setStartFraction(0);
  EXPECT_FLOAT_EQ(Sky.frac, 2e-4f);
  Sky.setStartFraction(3);
  EXPECT_FLOAT_EQ(Sky.frac, 1);
  Sky.setDensity(0.5f);
  Vec2 v;
  std::memcpy(&v, mulAdd->data, 8);
  EXPECT_FLOAT_EQ(v.x, -2);
  EXPECT_FLOAT_EQ(v.y, 2);
  Sky.setDensity(1);
  std::memcpy(&v, mulAdd->data, 8);
  EXPECT_EQ(v.x, 0);
  EXPECT_TRUE(std::signbit(v.x)) << "-0";
  EXPECT_EQ(v.y, 0);
  // The same colour again leaves the value alone (marked here to see it).
  Sky.setHorizonColor(Vec4(0.1f, 0.2f, 0.3f, 1));
  hor->setVec4(Vec4(9, 9, 9, 9));
  Sky.setHorizonColor(Vec4(0.1f, 0.2f, 0.3f, 1));
  Vec4 h;
  std::memcpy(&h, hor->data, 16);
  EXPECT_EQ(h.x, 9);
}

TEST_F(SkyGpu, SkyTechniquesAndFractions) {
  DisplayLockScope lock;
  // Nothing is drawn until a use operation.
  frame();
  EXPECT_EQ(Sky.lastTech, nullptr);
  Sky.useAtmosphere();
  struct Case {
    Flt frac;
    Bool stars, opaque, flag1;
    Flt density;
    const char *name;
  } cases[] = {
      {0.8f, false, false, true, 1, "SkyA0"},
      {0.8f, false, false, false, 0.5f, "SkyAVD0"},
      {0.8f, true, false, true, 1, "SkyAS0"},
      {0.8f, true, true, true, 1, "SkyA0"}, // opaque colours: no stars
      {0.9999f, false, false, true, 1, "SkyAF"},
  };
  Image stars;
  for (const Case &c : cases) {
    Sky.setStartFraction(c.frac);
    Sky.flag1 = c.flag1;
    Sky.setDensity(c.density);
    Sky.starMap = c.stars ? &stars : nullptr;
    Sky.setColors(Vec4(0.4f, 0.48f, 0.64f, c.opaque ? 1.0f : 0.5f), Vec4(0.27f, 0.34f, 0.49f, c.opaque ? 1.0f : 0.9f));
    ShaderTech *t = Sky.technique();
    ASSERT_NE(t, nullptr) << c.name;
    EXPECT_STREQ(t->name.text(), c.name);
  }
  Sky.starMap = nullptr;
  // Background mode at 0.9999: the radius is the view range.
  frame();
  EXPECT_TRUE(Sky.lastBackground);
  EXPECT_FLOAT_EQ(Sky.lastRadius, 100);
  // Both forms of "SkyFracMulAdd" for frac 0.8 at range 100.
  Sky.setStartFraction(0.8f);
  ShaderParam *p = FindShaderParam("SkyFracMulAdd");
  Vec2 v;
  Sky.setSceneFraction();
  std::memcpy(&v, p->data, 8);
  EXPECT_NEAR(v.x, -0.05f, 1e-6f);
  EXPECT_NEAR(v.y, 5, 1e-5f);
  frame();
  EXPECT_FALSE(Sky.lastBackground);
  EXPECT_FLOAT_EQ(Sky.lastRadius, 80);
  Sky.draw(); // the sky's own form, left in place
  std::memcpy(&v, p->data, 8);
  EXPECT_NEAR(v.x, 0.05f, 1e-6f);
  EXPECT_NEAR(v.y, -4, 1e-5f);
}

TEST_F(SkyGpu, SunAndBodies) {
  DisplayLockScope lock;
  Sun.raysMode = 1;
  Sun.raysColor = Vec(1, 1, 1);
  // Without image: no light, no rays.
  AstrosSubmitLights();
  Sun.updateRaysState();
  EXPECT_EQ(Lights.count, 0);
  EXPECT_EQ(Sun.raysState, 0);
  Image img;
  img.create(4, 4, 1, B8G8R8A8, IMAGE_2D, 1);
  Sun.setImage(&img);
  Sun.pos = Vec(0, 0, 1); // straight ahead
  const Vec lightColor = Sun.lightColor;
  Sun.lightColor = Vec(0.5f, 0.4f, 0.3f);
  AstrosSubmitLights();
  ASSERT_EQ(Lights.count, 1);
  // A shadow-casting directional light travelling away from the sun, owned by it.
  EXPECT_EQ(Lights[0].kind, LIGHT_DIR);
  EXPECT_TRUE(Lights[0].shadow);
  EXPECT_EQ(Lights[0].desc.dir.dir.z, -1);
  EXPECT_EQ(Lights[0].desc.dir.color.y, 0.4f);
  Sun.updateRaysState();
  EXPECT_EQ(Sun.raysState, 1);
  EXPECT_TRUE(Sun.drawBody());
  // Behind the camera: no rays; and not drawn, though its light still goes out.
  Sun.pos = Vec(0, 0, -1);
  Sun.updateRaysState();
  EXPECT_EQ(Sun.raysState, 0);
  EXPECT_FALSE(Sun.drawBody());
  AstrosSubmitLights();
  EXPECT_EQ(Lights.count, 2);
  // Fog of 0.02 after the sky at range 300: (0.98)^300 <= 0.01, no rays.
  Sun.pos = Vec(0, 0, 1);
  Display.view(RectangleI(0, 0, 64, 64), 0.1f, 300, Vec2(0, 1.5707964f), 0);
  Sun.updateRaysState();
  EXPECT_EQ(Sun.raysState, 1);
  Fog.on = Fog.afterSky = true;
  Fog.density = 0.02f;
  EXPECT_FALSE(Sun.raysVisible());
  Fog.on = Fog.afterSky = false;
  EXPECT_TRUE(Sun.raysVisible());
  // All switched off.
  AstrosOn = false;
  Lights.clear();
  AstrosSubmitLights();
  Sun.updateRaysState();
  EXPECT_EQ(Lights.count, 0);
  EXPECT_EQ(Sun.raysState, 0);
  AstrosOn = true;
  Sun.lightColor = lightColor;
  Lights.clear();
  Sun.setImage(nullptr);
}

TEST_F(SkyGpu, CloudValues) {
  DisplayLockScope lock;
  LayeredClouds &l = Clouds.layered;
  ImageRef white;
  white.load(whiteImage("white.gfx"));
  l.configure(7, white);
  EXPECT_EQ(l.layers, 4);
  for (const CloudLayer &c : l.layer) EXPECT_EQ(c.image.resource(), white.resource());
  l.configure(2, ImageRef());
  Sun.raysMode = 0;
  ASSERT_NE(l.technique(), nullptr);
  EXPECT_STREQ(l.technique()->name.text(), "Clouds2B");
  Sun.raysMode = 2;
  EXPECT_STREQ(l.technique()->name.text(), "Clouds2BM");
  Sun.raysMode = 0;
  Renderer.path = RENDER_FORWARD;
  Bool readable = Renderer.depthReadable;
  Renderer.depthReadable = false;
  EXPECT_STREQ(l.technique()->name.text(), "Clouds2");
  Renderer.depthReadable = readable;
  Renderer.path = RENDER_DEFERRED;
  l.configure(0, white);
  EXPECT_EQ(l.technique(), nullptr);

  VolumetricClouds v;
  v.param[3] = 0;
  Flt c[18];
  v.cloudValues(c);
  EXPECT_FLOAT_EQ(c[3], 0.0002f);
  EXPECT_FLOAT_EQ(c[14], 100);
  EXPECT_FLOAT_EQ(c[4], 0.77f - CurrentCamera.matrix.pos.y / 100);
  Display.view(RectangleI(0, 0, 64, 64), 0.1f, 120, Vec2(0, 1.5707964f), 0);
  Flt saved = Clock.gameDelta;
  Clock.gameDelta = 0.1f;
  v.scroll(Vec2(60, 60));
  Clock.gameDelta = saved;
  EXPECT_NEAR(v.pos.x, 0.0125f, 1e-6f);
  EXPECT_NEAR(v.pos.y, 0.0125f, 1e-6f);
  for (CloudLayer &c2 : l.layer) c2.image.release();
}

// --- pixels ---

TEST_F(SkyGpu, SkyPixelsFollowTheFormula) {
  Sky.useAtmosphere();
  std::vector<Byte> f = frame();
  for (Int y : {0, 8, 20, 31, 33, 50, 63}) expectColor(at(f, 32, y), skyAt(32, y), 2, "level view");
  // The horizon row and the zenith.
  expectColor(at(f, 32, 40), Sky.horizonColor.xyz(), 2, "below the horizon");
  look(Vec(0, 1, 0), Vec(0, 0, -1));
  f = frame();
  expectColor(at(f, 32, 32), Sky.skyColor.xyz(), 2, "zenith");
}

TEST_F(SkyGpu, DistantPlaneMixesWithTheSky) {
  MaterialRef white;
  {
    Material m;
    m.reset();
    m.color = Vec4(1, 1, 1, 1);
    Str file = KV::Test::S(dir / "white.mtrl");
    ASSERT_TRUE(m.save(file));
    white.load(file);
  }
  Mesh plane;
  {
    MeshPart &p = plane.createParts(1).parts[0];
    p.geometry.create(4, 0, 0, 1, VTX_NRM);
    const Vec corners[4] = {Vec(-200, -200, 90), Vec(-200, 200, 90), Vec(200, 200, 90), Vec(200, -200, 90)};
    for (Int i = 0; i < 4; i++) {
      p.geometry.vtx.pos[i] = corners[i];
      p.geometry.vtx.nrm[i] = Vec(0, 0, -1);
    }
    p.geometry.quad.ind[0] = VecI4(0, 1, 2, 3);
    p.buildRender(false);
    p.setMaterial(white, 0);
    plane.computeBox();
  }
  Submitted = {&plane};
  std::vector<Byte> alone = frame();
  Sky.useAtmosphere();
  std::vector<Byte> mixed = frame();
  // At 0.9 of the range the sky's alpha is (90 - 80) / 20 = 0.5.
  for (Int y : {10, 32, 54}) {
    const Byte *p = at(alone, 32, y);
    Vec s = skyAt(32, y);
    Vec want = Vec(p[0], p[1], p[2]) / 255 * 0.5f + s * 0.5f;
    expectColor(at(mixed, 32, y), want, 2, "plane at 0.9");
  }
  Submitted.clear();
}

TEST_F(SkyGpu, WhiteLayerHalvesTheSky) {
  Sky.useAtmosphere();
  ImageRef white;
  white.load(whiteImage("white.gfx"));
  {
    DisplayLockScope lock;
    Clouds.layered.configure(1, white);
    Clouds.layered.layer[0].color = Color(255, 255, 255, 128);
  }
  std::vector<Byte> f = frame();
  Flt a = 128 / 255.0f;
  for (Int y : {2, 16, 28}) expectColor(at(f, 32, y), skyAt(32, y) * (1 - a) + Vec(1, 1, 1) * a, 2, "half a cloud");
  DisplayLockScope lock;
  Clouds.layered.configure(0, ImageRef());
  Clouds.layered.layer[0].image.release();
  Clouds.layered.layer[0].color = Color(255, 255, 255, 255);
}

TEST_F(SkyGpu, GoldenSkyWithSunRaysAndClouds) {
  Sky.useAtmosphere();
  ImageRef clouds, sun;
  clouds.load(CloudImage(dir, "clouds.gfx"));
  sun.load(whiteImage("sun.gfx"));
  {
    DisplayLockScope lock;
    Sun.setImage(sun.resource());
    Sun.pos = Vec(0.3f, 0.4f, 1);
    Sun.pos = Sun.pos / std::sqrt(Dot(Sun.pos, Sun.pos));
    Sun.size = 0.08f;
    Sun.raysMode = 1;
    Sun.raysRes = 2;
    Sun.raysColor = Vec(0.3f, 0.25f, 0.1f);
  }
  std::vector<Byte> clear = frame();
  {
    DisplayLockScope lock;
    Clouds.layered.configure(1, clouds);
    Clouds.layered.layer[0].color = Color(255, 255, 255, 255);
  }
  std::vector<Byte> f = frame();
  // The sun's disc is white; the rays brighten the sky around it beyond the formula.
  Vec2 s;
  ProjectToScreen(CameraMatrix.pos + Sun.pos * 100, s);
  for (Int c = 0; c < 3; c++) EXPECT_GE(at(f, 41, 19)[c], 250) << "sun disc " << c;
  // The clouds lie over the sky where the image has them: each pixel's view direction onto the
  // layer's plane (x, z over y times 1.05, times the layer's scale, from its start position) gives
  // the image's coverage there; in the upper sky a dense cloud is white, a gap the clear sky (but
  // for a few more rays, which the bright clouds feed: a white veil would add 40 and more).
  const CloudLayer &layer = Clouds.layered.layer[0];
  Int dense = 0, gaps = 0;
  for (Int y = 0; y < 14; y++) // nearer the horizon a pixel covers several of the image's texels
    for (Int x = 0; x < 64; x++) {
      Vec v(Flt(x + 0.5f - 32) / 32, Flt(32 - (y + 0.5f)) / 32, 1);
      v = v / std::sqrt(Dot(v, v));
      Flt k = layer.scale / (v.y * 1.05f);
      Flt cover = CloudCover(v.x * k + layer.pos.x, v.z * k + layer.pos.y);
      if (cover > 0.97f) {
        dense++;
        for (Int c = 0; c < 3; c++) EXPECT_GE(at(f, x, y)[c], 240) << "a cloud at " << x << "," << y;
      } else if (cover < 0.01f) {
        gaps++;
        for (Int c = 0; c < 3; c++) EXPECT_NEAR(at(f, x, y)[c], at(clear, x, y)[c], 12) << "a gap at " << x << "," << y;
      }
    }
  EXPECT_GT(dense, 50);
  EXPECT_GT(gaps, 100);
  golden(f, "sky_sun_clouds.png");
  DisplayLockScope lock;
  Sun.setImage(nullptr);
  Sun.raysRes = 0;
  Clouds.layered.configure(0, ImageRef());
  Clouds.layered.layer[0].image.release();
  Clouds.layered.layer[0].color = Color(255, 255, 255, 255);
}

// --- water ---

class WaterGpu : public SkyGpu {
 protected:
  void TearDown() override {
    {
      DisplayLockScope lock;
      Water.simple = true;
      Water.wave = 0.25f;
    }
    SkyGpu::TearDown();
  }
  void useWaterImages(Byte height = 128) {
    ImageRef c, n;
    c.load(whiteImage("water_c.gfx"));
    n.load(whiteImage(("water_n" + std::to_string(height) + ".gfx").c_str(), Color(128, 128, 255, height)));
    DisplayLockScope lock;
    Water.setTextures(c, n, ImageRef());
  }
  // The linear depth the frame left, at a pixel.
  static Flt depthAt(Int x, Int y) {
    DisplayLockScope lock;
    Image &d = Renderer.captureImage;
    if (!Renderer.capture(&Renderer.linearDepth) || !d.lock(IMAGE_LOCK_READ)) return -1;
    Flt z = d.getPixelF(x, y);
    d.unlock();
    return z;
  }
  // A flat quad at height y over x0..x1, z0..z1.
  static MeshGeometry flatQuad(Flt y, Flt x0, Flt x1, Flt z0, Flt z1) {
    MeshGeometry g;
    g.create(4, 0, 0, 1, VTX_POS | VTX_TEX0);
    const Vec p[4] = {Vec(x0, y, z0), Vec(x0, y, z1), Vec(x1, y, z1), Vec(x1, y, z0)};
    for (Int i = 0; i < 4; i++) g.vtx.pos[i] = p[i], g.vtx.tex0[i] = Vec2(p[i].x, p[i].z);
    g.quad.ind[0] = VecI4(0, 1, 2, 3);
    return g;
  }
};

TEST_F(WaterGpu, UnderWaterAndReflectionRequests) {
  useWaterImages();
  DisplayLockScope lock;
  // A lake whose surface is 0.05 above... the camera 0.05 above the surface with near 0.1.
  MeshGeometry g;
  g.create(4, 0, 0, 1, VTX_POS | VTX_TEX0);
  const Vec p[4] = {Vec(-10, 0, -10), Vec(-10, 0, 10), Vec(10, 0, 10), Vec(10, 0, -10)};
  for (Int i = 0; i < 4; i++) g.vtx.pos[i] = p[i], g.vtx.tex0[i] = Vec2(p[i].x, p[i].z);
  g.quad.ind[0] = VecI4(0, 1, 2, 3);
  WaterMaterial lakeMaterial;
  lakeMaterial.setTextures(Water.colorMap, Water.normalMap, ImageRef());
  WaterBody lake;
  lake.create(g, true, 5, &lakeMaterial);
  Bodies = {&lake};
  Renderer.drawCallback = Draw; // as the frame sets it
  look(Vec(0, 0, 1), Vec(0, 1, 0), Vec(0, 0.05f, 0));
  Renderer.reflectionRequested = false;
  Water.prepare();
  EXPECT_EQ(Water.under, &lakeMaterial);
  EXPECT_NEAR(Water.underFactor, 1.5f, 1e-4f);
  EXPECT_FALSE(Renderer.reflectionRequested) << "fully under water: no reflection";
  // Above it: the flat lake asks for its reflection plane with priority 0.
  look(Vec(0, -0.3f, 1), Vec(0, 1, 0), Vec(0, 3, 0));
  Renderer.reflectionRequested = false;
  Water.prepare();
  EXPECT_EQ(Water.under, nullptr);
  EXPECT_TRUE(Renderer.reflectionRequested);
  EXPECT_EQ(Renderer.reflectionPriority, 0);
  // A sloped body never asks; nor does anything when the ocean material reflects nothing.
  g.vtx.pos[1].y = g.vtx.pos[2].y = 2;
  WaterBody slope;
  slope.create(g, false, 5, &lakeMaterial);
  Bodies = {&slope};
  Renderer.reflectionRequested = false;
  Water.prepare();
  EXPECT_FALSE(Renderer.reflectionRequested);
  Bodies = {&lake};
  Flt r = Water.reflect;
  Water.reflect = 0;
  Renderer.reflectionRequested = false;
  Water.prepare();
  EXPECT_FALSE(Renderer.reflectionRequested);
  Water.reflect = r;
  // Two surfaces above the camera: the larger factor wins, an equal one keeps the first.
  Water.under = nullptr;
  WaterMaterial a, b;
  look(Vec(0, 0, 1), Vec(0, 1, 0), Vec(0, 0, 0));
  Water.testUnder(Plane(Vec(0, 0.5f, 0), Vec(0, 1, 0)), &a);
  Water.testUnder(Plane(Vec(0, 1, 0), Vec(0, 1, 0)), &b);
  EXPECT_EQ(Water.under, &b);
  Water.testUnder(Plane(Vec(0, 1, 0), Vec(0, 1, 0)), &a);
  EXPECT_EQ(Water.under, &b);
  Bodies.clear();
}

TEST_F(WaterGpu, MaterialValues) {
  useWaterImages();
  DisplayLockScope lock;
  WaterMaterial m;
  m.reflectFake = 0.7f;
  Water.lastSet = nullptr;
  m.setShaderParams();
  ShaderParam *fake = FindShaderParam("WaterRflFake");
  ASSERT_NE(fake, nullptr);
  Flt v = -1;
  std::memcpy(&v, fake->data, 4);
  EXPECT_EQ(v, 0) << "no reflection image";
  // The same material again: only the images.
  fake->setFlt(5);
  m.setShaderParams();
  std::memcpy(&v, fake->data, 4);
  EXPECT_EQ(v, 5);
}

TEST_F(WaterGpu, LakeIsMarkedInTheStencil) {
  useWaterImages();
  Sky.useAtmosphere();
  MeshGeometry g;
  g.create(4, 0, 0, 1, VTX_POS | VTX_TEX0);
  const Vec p[4] = {Vec(-2, -1, 3), Vec(-2, -1, 6), Vec(2, -1, 6), Vec(2, -1, 3)};
  for (Int i = 0; i < 4; i++) g.vtx.pos[i] = p[i], g.vtx.tex0[i] = Vec2(p[i].x, p[i].z);
  g.quad.ind[0] = VecI4(0, 1, 2, 3);
  WaterBody lake;
  lake.create(g, true, 2, nullptr);
  Bodies = {&lake};
  std::vector<Byte> f = frame();
  golden(f, "lake.png");
  // A quad under stencil mode 6 paints the water's pixels, those marked 32, and nothing else.
  std::vector<Byte> marked;
  {
    DisplayLockScope lock;
    Renderer.setTargets(&Renderer.mainColor, nullptr, nullptr, nullptr, &Renderer.mainDepth, true);
    ClearColor(Color(0, 0, 0, 0));
    SetStencilMode(6);
    SetStencilRef(32);
    SetAlphaMode(0);
    DrawQuadColor(Vec4(1, 0, 1, 1));
    SetStencilMode(0);
    ASSERT_TRUE(Renderer.capture(&Renderer.mainColor));
    ASSERT_TRUE(Renderer.captureImage.lock(IMAGE_LOCK_READ));
    marked.resize(size_t(64) * 64);
    for (Int y = 0; y < 64; y++)
      for (Int x = 0; x < 64; x++) marked[size_t(y) * 64 + x] = Renderer.captureImage.getColor(x, y).r > 128;
    Renderer.captureImage.unlock();
  }
  // The lake spans z 3..6 at y -1: rows from 32 + 32/6 to 32 + 32/3, x within 2/z.
  Int inside = 0, bad = 0;
  for (Int y = 0; y < 64; y++)
    for (Int x = 0; x < 64; x++) {
      Flt sy = (y + 0.5f - 32) / 32, sx = (x + 0.5f - 32) / 32;
      if (sy <= 0) {
        bad += marked[size_t(y) * 64 + x];
        continue;
      }
      Flt z = 1 / sy; // the floor y = -1 under this pixel
      Bool in = z > 3.1f && z < 5.9f && std::fabs(sx * z) < 1.9f;
      Bool out = z < 2.9f || z > 6.1f || std::fabs(sx * z) > 2.1f;
      if (in) inside++, bad += !marked[size_t(y) * 64 + x];
      if (out) bad += marked[size_t(y) * 64 + x];
    }
  EXPECT_GT(inside, 50);
  EXPECT_EQ(bad, 0);
  Bodies.clear();
}

TEST_F(WaterGpu, GoldenOcean) {
  useWaterImages();
  Sky.useAtmosphere();
  {
    DisplayLockScope lock;
    Water.planeOn = true;
    Water.planePos = Vec(0, -1, 0);
  }
  look(Vec(0, -0.2f, 1), Vec(0, 1, 0), Vec(0, 0, 0));
  std::vector<Byte> f = frame();
  EXPECT_TRUE(Water.planeVisible);
  // The water below the horizon differs from the sky above it.
  Int d = 0;
  for (Int c = 0; c < 3; c++) d += std::abs(Int(at(f, 32, 60)[c]) - Int(std::lround(skyAt(32, 60).x * 255)));
  EXPECT_GT(d, 6);
  golden(f, "ocean.png");
  DisplayLockScope lock;
  Water.planeOn = false;
}


// Deferred: the lake goes into the water targets before the lights and is laid over the lit
// scene; the floor beside it passes through unchanged, and the depth through the water becomes
// the linear depth.
TEST_F(WaterGpu, DeferredLakeOverTheLitScene) {
  useWaterImages();
  Sky.useAtmosphere();
  MaterialRef white = whiteMaterial();
  Mesh floor;
  makeFloor(floor, white);
  WaterBody lake;
  lake.create(flatQuad(-1, -2, 2, 3, 6), true, 2, nullptr);
  Submitted = {&floor};
  std::vector<Byte> dry = frame();
  Bodies = {&lake};
  std::vector<Byte> forward = frame();
  EXPECT_FALSE(Water.deferred);
  {
    DisplayLockScope lock;
    Water.simple = false;
  }
  std::vector<Byte> deferred = frame();
  EXPECT_TRUE(Water.deferred);
  EXPECT_TRUE(Water.deferredDrawn);
  // (32, 40) looks at the lake at z 3.76 and, under it, the floor at z 7.5; (32, 60) at the floor
  // before the lake, (32, 34) past it.
  for (Int y : {60, 34}) {
    expectColor(at(deferred, 32, y), Vec(at(forward, 32, y)[0], at(forward, 32, y)[1], at(forward, 32, y)[2]) / 255, 1,
                "floor beside the lake");
    expectColor(at(deferred, 32, y), Vec(at(dry, 32, y)[0], at(dry, 32, y)[1], at(dry, 32, y)[2]) / 255, 1, "as without water");
  }
  Int d = 0;
  for (Int c = 0; c < 3; c++) d += std::abs(Int(at(deferred, 32, 40)[c]) - Int(at(dry, 32, 40)[c]));
  EXPECT_GT(d, 12) << "the lake covers the floor";
  Flt sy = (40 + 0.5f - 32) / 32;
  EXPECT_NEAR(depthAt(32, 40), 1 / sy, 0.05f) << "the water's depth";
  EXPECT_NEAR(depthAt(32, 60), 2 / ((60 + 0.5f - 32) / 32), 0.05f) << "the floor's depth";
  golden(deferred, "lake_deferred.png");
  Bodies.clear();
  Submitted.clear();
}

// The frame's lights reach the deferred lake through their water passes, only where the water
// marked the stencil: a red light from above adds red to the lake and nothing else (the water
// shines nowhere with its specular off), and the floor beside it is lit as without water.
TEST_F(WaterGpu, DeferredLakeLitByTheLights) {
  useWaterImages();
  Sky.useAtmosphere();
  MaterialRef white = whiteMaterial();
  Mesh floor;
  makeFloor(floor, white);
  WaterMaterial m;
  m.setTextures(Water.colorMap, Water.normalMap, ImageRef());
  m.specular = 0;
  WaterBody lake;
  lake.create(flatQuad(-1, -2, 2, 3, 6), true, 2, &m);
  Submitted = {&floor};
  {
    DisplayLockScope lock;
    Water.simple = false;
  }
  LightDir red;
  red.dir = Vec(0, -1, 0);
  red.color = Vec(0.6f, 0, 0);
  SubmitLights = [&] { red.submit(false, nullptr); };
  std::vector<Byte> dryLit = frame();
  Bodies = {&lake};
  std::vector<Byte> lit = frame();
  ASSERT_TRUE(Water.deferredDrawn);
  SubmitLights = nullptr;
  std::vector<Byte> unlit = frame();
  // (32, 40): the lake over the floor; (32, 60) and (32, 34): the floor before and past it.
  const Byte *a = at(lit, 32, 40), *b = at(unlit, 32, 40);
  EXPECT_GT(Int(a[0]) - Int(b[0]), 20) << "the light reddens the lake";
  EXPECT_LE(std::abs(Int(a[1]) - Int(b[1])), 1) << "green";
  EXPECT_LE(std::abs(Int(a[2]) - Int(b[2])), 1) << "blue";
  for (Int y : {60, 34})
    expectColor(at(lit, 32, y), Vec(at(dryLit, 32, y)[0], at(dryLit, 32, y)[1], at(dryLit, 32, y)[2]) / 255, 1, "floor beside the lake");
  // The colours themselves. The white floor: the ambient grey plus the light's red, (1, 0.4, 0.4),
  // the pink of the picture. The lake: the light adds the material's colour times the light on
  // the share of the calm surface that is not reflection, 1 - pow(1 - n.v, "WaterFresnelPow") (the
  // water hides the floor 4 m under it); its unlit colour darkens it to a wine red.
  expectColor(at(lit, 32, 60), Display.settings.ambientColor + red.color, 1, "the lit floor");
  Vec d(0.5f / 32, (32 - 40.5f) / 32, 1);
  Flt nv = -d.y / std::sqrt(Dot(d, d)), share = 1 - std::pow(1 - nv, m.fresnelPow);
  EXPECT_NEAR(Int(a[0]) - Int(b[0]), m.color.x * red.color.x * share * 255, 3) << "the light's part of the lake";
  golden(lit, "lake_lit.png");
  Bodies.clear();
  Submitted.clear();
}

// The same lake under a shadowed red light, a white slab 1.3 m above it over x < 0: under the
// slab the lake and the floor keep (within 3/255) the red of the unlit frame, the lake beside it
// gets the light's red as without the slab.
TEST_F(WaterGpu, DeferredLakeShadowedByAMesh) {
  useWaterImages();
  Sky.useAtmosphere();
  MaterialRef white = whiteMaterial();
  Mesh floor, slab;
  makeFloor(floor, white);
  makeSlab(slab, white);
  WaterMaterial m;
  m.setTextures(Water.colorMap, Water.normalMap, ImageRef());
  m.specular = 0;
  WaterBody lake;
  lake.create(flatQuad(-1, -2, 2, 3, 6), true, 2, &m);
  Bodies = {&lake};
  const DisplaySettings settings = Display.settings;
  {
    DisplayLockScope lock;
    Water.simple = false;
    Display.settings.shadowMapNum = 1;
  }
  LightDir red;
  red.dir = Vec(0, -1, 0);
  red.color = Vec(0.6f, 0, 0);
  Submitted = {&floor, &slab};
  Casters = {&slab};
  std::vector<Byte> unlit = frame();
  SubmitLights = [&] { red.submit(true, nullptr); };
  std::vector<Byte> shadowed = frame();
  ASSERT_TRUE(Water.deferredDrawn);
  Submitted = {&floor};
  Casters.clear();
  std::vector<Byte> lit = frame();
  SubmitLights = nullptr;
  Submitted.clear();
  Bodies.clear();
  {
    DisplayLockScope lock;
    Display.settings = settings;
  }
  // Row 40 is the lake, row 60 the floor before it; column 26 lies under the slab (x < 0), 38 not.
  for (Int y : {40, 60}) {
    const char *what = y == 40 ? "lake" : "floor";
    const Byte *under = at(shadowed, 26, y), *dark = at(unlit, 26, y);
    for (Int c = 0; c < 3; c++) EXPECT_NEAR(under[c], dark[c], 3) << what << " under the slab, channel " << c;
    EXPECT_GT(Int(at(lit, 26, y)[0]) - Int(dark[0]), 20) << what << ": without the slab the light reddens it";
    const Byte *beside = at(shadowed, 38, y), *alone = at(lit, 38, y);
    for (Int c = 0; c < 3; c++) EXPECT_NEAR(beside[c], alone[c], 3) << what << " beside the slab, channel " << c;
  }
}

// Forward-lit, the lake reads the sun's shadow maps: with "ShadowMapNum" 4 and a shadowed red sun
// straight above, the water takes the four maps' technique and under the slab (x < 0) keeps less
// of the light's red than without the slab; beside it the same (within 3/255).
TEST_F(WaterGpu, ForwardLakeShadowedByAMesh) {
  useWaterImages();
  Sky.useAtmosphere();
  const DisplaySettings settings = Display.settings;
  {
    DisplayLockScope lock;
    Renderer.path = Renderer.pathSetting = RENDER_FORWARD; // the meshes below take forward sets
    Display.settings.shadowMapNum = 4;
  }
  MaterialRef white = whiteMaterial();
  Mesh floor, slab;
  makeFloor(floor, white);
  makeSlab(slab, white);
  WaterMaterial m;
  m.setTextures(Water.colorMap, Water.normalMap, ImageRef());
  m.specular = 0;
  WaterBody lake;
  lake.create(flatQuad(-1, -2, 2, 3, 6), true, 2, &m);
  Bodies = {&lake};
  LightDir red;
  red.dir = Vec(0, -1, 0);
  red.color = Vec(0.6f, 0, 0);
  SubmitLights = [&] { red.submit(true, nullptr); };
  Submitted = {&floor, &slab};
  Casters = {&slab};
  std::vector<Byte> shadowed = frame();
  EXPECT_FALSE(Water.deferred);
  EXPECT_EQ(Water.shadows, 4);
  Submitted = {&floor};
  Casters.clear();
  std::vector<Byte> lit = frame();
  SubmitLights = nullptr;
  Submitted.clear();
  Bodies.clear();
  {
    DisplayLockScope lock;
    Display.settings = settings;
    Renderer.path = Renderer.pathSetting = RENDER_DEFERRED;
  }
  // Row 40 is the lake; column 26 lies under the slab, 38 beside it.
  EXPECT_GT(Int(at(lit, 26, 40)[0]) - Int(at(shadowed, 26, 40)[0]), 20) << "the lake under the slab is darker";
  for (Int c = 0; c < 3; c++) EXPECT_NEAR(at(shadowed, 38, 40)[c], at(lit, 38, 40)[c], 3) << "the lake beside the slab, channel " << c;
}

// Under a lake the view is tinted by the length of each ray under the surface: towards the sky
// (depth 100) all of it, so the tint is the under-water colours mixed by 1 - (1 - density)^length,
// fully opaque; the refracting technique draws the same into another image.
TEST_F(WaterGpu, UnderwaterTintsTheView) {
  useWaterImages();
  WaterMaterial m;
  m.setTextures(Water.colorMap, Water.normalMap, ImageRef());
  m.colorUnderSurface = Vec(0.9f, 0.5f, 0.1f);
  m.colorUnderDepths = Vec(0.1f, 0.3f, 0.7f);
  WaterBody lake;
  lake.create(flatQuad(0, -50, 50, -50, 50), true, 5, &m);
  Bodies = {&lake};
  look(Vec(0, 0, 1), Vec(0, 1, 0), Vec(0, -0.5f, 0));
  for (Flt refract : {0.0f, 0.01f}) {
    m.refractUnder = refract;
    std::vector<Byte> f = frame();
    EXPECT_EQ(Water.under, &m) << refract;
    for (Int y : {40, 56}) {
      Vec v(Flt(32 + 0.5f - 32) / 32 * 100, Flt(32 - (y + 0.5f)) / 32 * 100, 100);
      Flt through = 1 - std::pow(1 - m.densityUnder, std::sqrt(Dot(v, v)));
      expectColor(at(f, 32, y), m.colorUnderSurface * (1 - through) + m.colorUnderDepths * through, 2,
                  refract > 0 ? "under water, refracted" : "under water");
    }
  }
  // Above the lake: no tint (nothing else is drawn: the clear colour).
  look(Vec(0, 0, 1), Vec(0, 1, 0), Vec(0, 1, 0));
  std::vector<Byte> f = frame();
  EXPECT_EQ(Water.under, nullptr);
  expectColor(at(f, 32, 20), Vec(0, 0, 0), 1, "above water");
  Bodies.clear();
}

// The ocean's grid is lifted along the plane's normal by the height image (its alpha) times
// "WaterWave", centred on the plane: alpha 1 puts the surface wave / 2 above it, alpha 0 below.
TEST_F(WaterGpu, OceanWavesLiftTheGrid) {
  const Flt sy = (48 + 0.5f - 32) / 32; // the ray's drop per unit of depth at row 48
  for (Byte height : {Byte(255), Byte(0)}) {
    useWaterImages(height);
    {
      DisplayLockScope lock;
      Water.planeOn = true;
      Water.planePos = Vec(0, -1, 0);
      Water.wave = 1;
    }
    frame();
    EXPECT_TRUE(Water.planeVisible);
    Flt surface = -1 + (height ? 0.5f : -0.5f);
    EXPECT_NEAR(depthAt(32, 48), -surface / sy, 0.03f) << "height " << Int(height);
  }
  DisplayLockScope lock;
  Water.planeOn = false;
}


// A red box over a flat lake: the lake asks for its reflection, the mirrored view is drawn first,
// and the water below the surface line shows the box's colour where the box's mirror image lies
// (the water made all mirror: reflection 1, Fresnel power near 0, no highlight); the main view
// still draws the box itself.
TEST_F(WaterGpu, BoxMirroredInAFlatLake) {
  useWaterImages();
  MaterialRef red;
  {
    Material m;
    m.reset();
    m.color = Vec4(1, 0, 0, 1);
    Str file = KV::Test::S(dir / "red.mtrl");
    ASSERT_TRUE(m.save(file));
    red.load(file);
  }
  Mesh box;
  {
    MeshPart &p = box.createParts(1).parts[0];
    p.geometry.createBox(Box(Vec(-1, -0.8f, 3), Vec(1, 0.2f, 4)));
    p.buildRender(false);
    p.setMaterial(red, 0);
    box.computeBox();
  }
  WaterBody lake;
  lake.create(flatQuad(-1, -5, 5, 1, 20), true, 2, nullptr);
  const Flt reflect = Water.reflect, power = Water.fresnelPow, shine = Water.specular;
  const Vec fresnel = Water.fresnelColor;
  Water.reflect = 1;
  Water.fresnelPow = 0.01f;
  Water.specular = 0;
  Water.fresnelColor = Vec(0, 0, 0);
  Submitted = {&box};
  Bodies = {&lake};
  std::vector<Byte> f = frame();
  EXPECT_TRUE(Renderer.reflectionDrawn);
  EXPECT_EQ(Renderer.reflectionPriority, 0);
  // (32, 36): the box's front face; (32, 50): the water where the front face's mirror image lies
  // (y -1.2..-2.2 at z 3); (6, 50): the water beside it, mirroring nothing (the clear colour).
  const Byte *direct = at(f, 32, 36), *mirrored = at(f, 32, 50), *beside = at(f, 6, 50);
  EXPECT_GT(direct[0], 60) << "the main view keeps the box";
  EXPECT_LT(direct[1], 10);
  for (Int c = 0; c < 3; c++) EXPECT_NEAR(mirrored[c], direct[c], 24) << "mirrored box, channel " << c;
  EXPECT_LT(beside[0], 20) << "nothing mirrored beside the box";
  Water.reflect = reflect;
  Water.fresnelPow = power;
  Water.specular = shine;
  Water.fresnelColor = fresnel;
  Bodies.clear();
  Submitted.clear();
}

} // namespace

namespace {

// A cloud volume over the scene shades the sun's light through the clouds' map of each shadow
// view: a dense slab above leaves the sunlit floor within 6/255 of the floor without the light
// (the 8-bit map keeps a little); without it the shadowed light lights the floor.
TEST_F(SkyGpu, CloudMapShadesTheSun) {
  MaterialRef white = whiteMaterial();
  Mesh floor;
  makeFloor(floor, white);
  ImageRef volume;
  volume.load(WhiteVolume(dir));
  ASSERT_TRUE(volume);
  Submitted = {&floor};
  LightDir sun;
  sun.dir = Vec(0, -1, 0);
  sun.color = Vec(0.8f, 0.8f, 0.8f);
  std::vector<Byte> dark = frame();
  SubmitLights = [&] { sun.submit(true, nullptr); };
  std::vector<Byte> lit = frame();
  {
    DisplayLockScope lock;
    Clouds.volumetric.set(volume, ImageRef());
  }
  std::vector<Byte> clouded = frame();
  EXPECT_TRUE(Renderer.cloudsMap.is());
  {
    DisplayLockScope lock;
    Clouds.volumetric.del();
  }
  // (32, 60): the floor, whose view ray never meets the clouds above.
  EXPECT_GT(Int(at(lit, 32, 60)[0]) - Int(at(dark, 32, 60)[0]), 40) << "the sun lights the floor";
  expectColor(at(clouded, 32, 60), Vec(at(dark, 32, 60)[0], at(dark, 32, 60)[1], at(dark, 32, 60)[2]) / 255, 6, "under the clouds");
  Submitted.clear();
}

// The sun's shafts go through the clouds' map too: with a dense cloud volume over the view the
// shafts (the frame with volumetric lights less the same frame without) over the floor all but
// vanish, where without the clouds they add to it.
TEST_F(SkyGpu, CloudMapDarkensTheSunsShafts) {
  MaterialRef white = whiteMaterial();
  Mesh floor;
  makeFloor(floor, white);
  ImageRef volume;
  volume.load(WhiteVolume(dir));
  ASSERT_TRUE(volume);
  Submitted = {&floor};
  LightDir sun;
  sun.dir = Vec(0, -1, 0);
  sun.color = Vec(0.4f, 0.4f, 0.4f);
  sun.vol = 0.5f;
  SubmitLights = [&] { sun.submit(true, nullptr); };
  const Bool volumetric = Display.settings.volumetricLights, additive = Display.settings.volAdd;
  Display.settings.volAdd = true; // the shafts alone are added, whatever the floor's light
  // The largest channel the shafts add at each probe.
  const Int probes[3][2] = {{32, 60}, {10, 56}, {52, 50}};
  auto shafts = [&] {
    Display.settings.volumetricLights = true;
    std::vector<Byte> on = frame();
    EXPECT_TRUE(Renderer.volumetricRequested);
    Display.settings.volumetricLights = false;
    std::vector<Byte> off = frame();
    std::vector<Int> d;
    for (const auto &q : probes) {
      Int m = 0;
      for (Int c = 0; c < 3; c++) m = std::max(m, Int(at(on, q[0], q[1])[c]) - Int(at(off, q[0], q[1])[c]));
      d.push_back(m);
    }
    return d;
  };
  std::vector<Int> clear = shafts();
  {
    DisplayLockScope lock;
    Clouds.volumetric.set(volume, ImageRef());
  }
  std::vector<Int> clouded = shafts();
  {
    DisplayLockScope lock;
    Clouds.volumetric.del();
  }
  Display.settings.volumetricLights = volumetric;
  Display.settings.volAdd = additive;
  for (size_t i = 0; i < clear.size(); i++) {
    EXPECT_GT(clear[i], 30) << "shafts without clouds at probe " << i;
    EXPECT_LE(clouded[i], 6) << "shafts under the clouds at probe " << i;
  }
  Submitted.clear();
}

} // namespace
