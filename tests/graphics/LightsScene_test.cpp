// Lights on the GL device, 64 × 64: a box face at view depth 5 (albedo ALBEDO, facing the eye) and
// a slab between it and a directional light that casts its shadow on the face's left half. The
// test techniques (tests/graphics/LightsTest.desc) draw the face into the G-buffer or forward
// through the shared lighting source, and the slab into the shadow maps or, as a shadow volume,
// through the main family's "ShdStencilDir".
// Probes within 2/255: a lit pixel is albedo · (ambient + colour · n·l), a shadowed one albedo ·
// ambient, with maps and with stencil shadows, deferred and forward; a kind-2 light matches its
// fall-off at two distances and adds nothing past its range; a cone leaves its outside unlit;
// forward and deferred agree within 3/255 off the shadow's edge. Goldens per kind within 2/255 on
// all but 1% of the pixels (KV_WRITE_GOLDENS=1 writes them; a mismatch writes the frame and the
// difference into the working folder). Shafts (a frame with volumetric lights less the same frame
// without): a point light's gather about its projection; under a partial view whose picture is the
// full view's middle, the lit picture and the directional, point and cone shafts match the full
// view's there; super-sampled, a point light lands where it does without.
#include "graphics/Light.h"

#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/MainShader.h"
#include "graphics/RenderState.h"
#include "graphics/Renderer.h"
#include "graphics/Shadow.h"
#include "graphics/Shader.h"
#include "graphics/View.h"
#include "misc/File.h"

#include "HeadlessDisplay.h"
#include "Golden.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace KV;

namespace {

const Vec ALBEDO(0.8f, 0.5f, 0.25f);
constexpr Flt BOX_Z = 5;
const Vec DIR_COLOUR(0.6f, 0.6f, 0.6f);

Shader TestShader;
GPU::VertexDecl *PosDecl = nullptr, *VolumeDecl = nullptr;
std::function<void()> Submit; // the lights of the frame, in the prepare pass

ShaderTech *TestTech(CChar8 *name) { return TestShader.lookupTech(name); }

void DrawTris(ShaderTech *t, const std::vector<Flt> &v, Int stride, GPU::VertexDecl *decl) {
  if (!t) return;
  t->apply();
  SetVertexDecl(decl);
  D3DDevice->drawPrimitiveUP(GPU::PRIM_TRIANGLELIST, Int(v.size()) / (stride / 4) / 3, v.data(), stride);
  SetVertexDecl(nullptr);
}

// The face: world = view (the camera sits at the origin looking along +z).
void DrawFace(ShaderTech *t) {
  const Flt h = 2.5f, z = BOX_Z;
  MainShader.params.param(SLOT_COLOR0)->setVec4(Vec4(ALBEDO.x, ALBEDO.y, ALBEDO.z, 0));
  MainShader.params.param(SLOT_COLOR1)->setVec4(Vec4(0, 0, -1, 0));
  DrawTris(t, {-h, h, z, h, h, z, -h, -h, z, -h, -h, z, h, h, z, h, -h, z}, 12, PosDecl);
}

// The slab x -3..0, y -4..4, z 2.8..3.2 as faces and, for the shadow volume, with a degenerate quad
// on every edge (so that the stretched volume stays closed).
const Int SlabFaces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
const Vec SlabNormals[6] = {Vec(-1, 0, 0), Vec(1, 0, 0), Vec(0, -1, 0), Vec(0, 1, 0), Vec(0, 0, -1), Vec(0, 0, 1)};
Vec SlabCorner(Int i) { return Vec(i & 1 ? 0.0f : -3.0f, i & 2 ? 4.0f : -4.0f, i & 4 ? 3.2f : 2.8f); }

std::vector<Flt> SlabTriangles(Bool withNormals) {
  std::vector<Flt> v;
  auto add = [&](Int corner, Int face) {
    Vec p = SlabCorner(corner);
    v.insert(v.end(), {p.x, p.y, p.z});
    if (withNormals) v.insert(v.end(), {SlabNormals[face].x, SlabNormals[face].y, SlabNormals[face].z});
  };
  for (Int f = 0; f < 6; f++)
    for (Int k : {0, 1, 2, 0, 2, 3}) add(SlabFaces[f][k], f);
  if (!withNormals) return v;
  // Face f runs a -> b along an edge, its neighbour g b -> a: the quad runs b_f, a_f, a_g, b_g.
  for (Int f = 0; f < 6; f++)
    for (Int e = 0; e < 4; e++) {
      Int a = SlabFaces[f][e], b = SlabFaces[f][(e + 1) % 4];
      for (Int g = f + 1; g < 6; g++)
        for (Int k = 0; k < 4; k++)
          if (SlabFaces[g][k] == b && SlabFaces[g][(k + 1) % 4] == a) {
            add(b, f), add(a, f), add(a, g);
            add(b, f), add(a, g), add(b, g);
          }
    }
  return v;
}

void DrawScene() {
  RendererClass &r = Renderer;
  switch (r.drawPass) {
    case PASS_PREPARE:
      if (Submit) Submit();
      break;
    case PASS_SOLID: {
      SetDepthTest(true);
      SetDepthWrite(true);
      if (r.path == RENDER_DEFERRED) {
        DrawFace(TestTech("Box"));
        break;
      }
      CChar8 *name = "BoxForward";
      switch (r.lightMode) {
        case 8: name = "BoxForwardDir"; break;
        case 16: name = "BoxForwardDirS2"; break;
        case 36: name = "BoxForwardPnt"; break;
        case 40: name = "BoxForwardPntS"; break;
        case 56: name = "BoxForwardConeS"; break;
        case 44: name = "BoxForwardSqr"; break;
        case 52: name = "BoxForwardCone"; break;
      }
      DrawFace(TestTech(name));
      break;
    }
    case PASS_SHADOW_MAP: DrawTris(TestTech("Caster"), SlabTriangles(false), 12, PosDecl); break;
    case PASS_STENCIL_SHADOW: {
      if (ShaderParam *p = MainShader.params.param(SLOT_MATRIX_OC0)) p->setMatrix(CameraMatrixInv);
      CChar8 *volume = CurLight.kind == LIGHT_DIR ? "ShdStencilDir" : "ShdStencilPnt";
      DrawTris(MainShader.shader.lookupTech(volume), SlabTriangles(true), 24, VolumeDecl);
      break;
    }
  }
  D3DDevice->setProgram(nullptr);
}

LightDir SlantedLight() {
  LightDir d;
  d.dir = Vec(0, -0.5f, 1);
  d.dir.normalize();
  d.color = DIR_COLOUR;
  return d;
}

struct Frame {
  std::vector<Byte> p = std::vector<Byte>(size_t(64) * 64 * 4);
  const Byte *at(Int x, Int y) const { return &p[(size_t(y) * 64 + x) * 4]; }
};

class LightsScene : public HeadlessDisplay {
 protected:
  // HeadlessDisplay's start, with the shafts' file loaded by its first display: that file defines
  // constants of its own in the process-wide tables, which keep them, so that the leak count sees
  // only what a display leaves. Settings other suites of the process changed start from defaults.
  static void SetUpTestSuite() {
    Display.settings = DisplaySettings();
    ShadowSettings = ShadowSettingsClass();
    KV::Test::UseOffscreenVideo();
    LeakCheckPause();
    ASSERT_TRUE(Paks.add(KV::Test::S(KV_ENGINE_PAK)));
    Display.width = Display.height = 64;
    Display.full = false;
    Display.settings.bloomScale = 0; // plain scenes: bloom, on by default, would brighten them
    Display.create();
    {
      DisplayLockScope lock;
      VolLightsShader.load();
    }
    Display.del();
    Display.modes.del();
    liveBefore = LiveAllocCount();
    Display.create();
  }
  void SetUp() override {
    DisplayLockScope lock;
    {
      DisplayLockStepOut out; // the file layer's locks come first
      File f;
      ASSERT_TRUE(f.read(KV::Test::S(KV_LIGHTS_TEST_SHADER)));
      ASSERT_TRUE(TestShader.load(f, u"LightsTest"));
    }
    const GPU::VertexElement pos[] = {{0, GPU::DECL_FLOAT3, GPU::USAGE_POSITION, 0}};
    PosDecl = D3DDevice->createVertexDecl(pos, 1);
    const GPU::VertexElement volume[] = {{0, GPU::DECL_FLOAT3, GPU::USAGE_POSITION, 0}, {12, GPU::DECL_FLOAT3, GPU::USAGE_NORMAL, 0}};
    VolumeDecl = D3DDevice->createVertexDecl(volume, 2);
    Display.view(RectangleI(0, 0, 64, 64), 0.1f, 100, Vec2(0, PI_2), 0);
    Camera c;
    c.matrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
    c.makeActive();
    Fog = FogClass();
    palette = Renderer.colorPalette[0];
    Renderer.colorPalette[0] = nullptr;
    settings = Display.settings;
    Display.settings.shadowMapNum = 1;
    Submit = nullptr;
  }
  void TearDown() override {
    DisplayLockScope lock;
    Submit = nullptr;
    Display.settings = settings;
    Renderer.colorPalette[0] = palette;
    Renderer.path = Renderer.pathSetting = RENDER_DEFERRED;
    D3DDevice->releaseVertexDecl(PosDecl);
    D3DDevice->releaseVertexDecl(VolumeDecl);
    TestShader.del();
    EXPECT_EQ(D3DDevice->takeError(), 0u);
  }
  Image *palette = nullptr;
  DisplaySettings settings;

  static Frame frame(Int path) {
    DisplayLockScope lock;
    Renderer.path = Renderer.pathSetting = path;
    Renderer.render(DrawScene);
    Frame f;
    EXPECT_TRUE(D3DDevice->readBackBuffer(0, 0, 64, 64, f.p.data()));
    return f;
  }
  // The view position of a pixel's centre on the face.
  static Vec FacePoint(Int x, Int y) {
    return Vec(BOX_Z * ((x + 0.5f) / 32 - 1), BOX_Z * (1 - (y + 0.5f) / 32), BOX_Z);
  }
  static void expectPixel(const Frame &f, Int x, Int y, const Vec &light, const char *what, Int tolerance = 2) {
    const Byte *c = f.at(x, y);
    Vec want(ALBEDO.x * light.x, ALBEDO.y * light.y, ALBEDO.z * light.z);
    for (Int k = 0; k < 3; k++)
      EXPECT_NEAR(c[k], std::min(1.0f, (&want.x)[k]) * 255, tolerance) << what << " at " << x << "," << y << " channel " << k;
  }
  static Vec ambient() { return Display.settings.ambientColor; }

  static void expectGolden(const Frame &f, const std::string &name) {
    KV::Test::ExpectGoldenRgba(f.p, 64, 64, KV::Test::GoldenFolder(__FILE__), name, 2, 0.01f);
  }

};

Vec Lit() { return Vec(0.4f, 0.4f, 0.4f) + DIR_COLOUR * SlantedLight().dir.z; } // n·l = dir.z

TEST_F(LightsScene, DirectionalLightWithShadowMapsDeferredAndForward) {
  Submit = [] { SlantedLight().submit(true, nullptr); };
  ASSERT_EQ(ambient().x, 0.4f);
  Frame deferred = frame(RENDER_DEFERRED), forward = frame(RENDER_FORWARD);
  for (const Frame *f : {&deferred, &forward}) {
    const char *what = f == &deferred ? "deferred" : "forward";
    expectPixel(*f, 44, 32, Lit(), what);
    expectPixel(*f, 40, 20, Lit(), what);
    expectPixel(*f, 20, 32, ambient(), what); // in the slab's shadow
    expectPixel(*f, 24, 44, ambient(), what);
  }
  // Off the shadow's edge (columns 30..33) the two paths agree.
  for (Int y = 16; y < 48; y++)
    for (Int x = 16; x < 48; x++) {
      if (x >= 30 && x <= 33) continue;
      for (Int k = 0; k < 3; k++)
        ASSERT_NEAR(deferred.at(x, y)[k], forward.at(x, y)[k], 3) << x << "," << y;
    }
  expectGolden(deferred, "lights_dir.png");
}

TEST_F(LightsScene, DirectionalLightWithStencilShadows) {
  Display.settings.shadowMode = 2;
  // With stencil shadows the forward path lights shadow casters additively after an ambient pass.
  Submit = [] { SlantedLight().submit(true, nullptr); };
  for (Int path : {RENDER_DEFERRED, RENDER_FORWARD}) {
    Frame f = frame(path);
    const char *what = path == RENDER_DEFERRED ? "deferred, stencil" : "forward, stencil";
    expectPixel(f, 44, 32, Lit(), what);
    expectPixel(f, 20, 32, ambient(), what);
    expectPixel(f, 24, 44, ambient(), what);
  }
}

TEST_F(LightsScene, PointLightFallsOffAndStopsAtItsRange) {
  LightPoint l;
  l.pos = Vec(0, 0, 4.5f);
  l.power = 0.12f;
  l.color = Vec(3, 3, 3);
  Submit = [&] { l.submit(0, nullptr); };
  auto light = [&](Int x, Int y) {
    Vec d = l.pos - FacePoint(x, y);
    Flt d2 = Dot(d, d), a = Clamp(l.power / d2 - 1 / 31.875f, 0.0f, 1.0f), nl = Max(-d.z / std::sqrt(d2), 0.0f);
    return ambient() + l.color * (a * nl);
  };
  for (Int path : {RENDER_DEFERRED, RENDER_FORWARD}) {
    Frame f = frame(path);
    const char *what = path == RENDER_DEFERRED ? "deferred" : "forward";
    expectPixel(f, 36, 32, light(36, 32), what); // 0.70 from the light's foot
    expectPixel(f, 39, 32, light(39, 32), what); // 1.17
    EXPECT_GT(light(36, 32).x, light(39, 32).x + 0.05f);
    expectPixel(f, 46, 32, ambient(), what); // 2.27 from its foot: past its range of 1.956
    expectPixel(f, 20, 44, ambient(), what);
    if (path == RENDER_DEFERRED) expectGolden(f, "lights_point.png");
  }
}

TEST_F(LightsScene, SquarePointLightGolden) {
  LightPoint l;
  l.pos = Vec(1, 0.5f, 4);
  l.power = 2;
  l.color = Vec(0.8f, 0.7f, 0.5f);
  Submit = [&] { l.submitSqr(0, nullptr); };
  auto light = [&](Int x, Int y) {
    Vec d = l.pos - FacePoint(x, y);
    Flt len = d.length(), f = Max(1 - len / l.power, 0.0f);
    return ambient() + l.color * (f * f * Max(-d.z / len, 0.0f));
  };
  Frame f = frame(RENDER_DEFERRED);
  expectPixel(f, 38, 29, light(38, 29), "square point");
  expectPixel(f, 44, 36, light(44, 36), "square point");
  expectPixel(f, 17, 46, ambient(), "square point past its range");
  expectGolden(f, "lights_sqr.png");
}

TEST_F(LightsScene, ConeLeavesItsOutsideUnlit) {
  LightCone cone;
  cone.pyramid = Pyramid(OrientationPos(Vec(0, 0, 1), Vec(0, 1, 0), Vec(0, 0, 2)), 0.2f, 10);
  cone.falloff = 0.5f;
  cone.color = Vec(1, 1, 1);
  // Nothing submits cones: the test appends one as a submission would, not while extra lights draw.
  Submit = [&] {
    if (!Renderer.extraLight) Lights.New().setCone(cone, DisplayView.screenRect, 0, nullptr);
  };
  Frame f = frame(RENDER_DEFERRED);
  // At the centre the cone is 3 along its axis of 10: (1 - 0.3)^2.
  Vec p = FacePoint(32, 32), d = cone.pyramid.frame.pos - p;
  Flt nl = -d.z / d.length();
  expectPixel(f, 32, 32, ambient() + cone.color * (0.49f * nl), "cone centre");
  expectPixel(f, 36, 32, ambient(), "outside the cone: 0.7 across, its radius 0.6");
  expectPixel(f, 20, 20, ambient(), "outside the cone");
  expectGolden(f, "lights_cone.png");
  Frame forward = frame(RENDER_FORWARD);
  expectPixel(forward, 32, 32, ambient() + cone.color * (0.49f * nl), "forward cone centre");
  expectPixel(forward, 36, 32, ambient(), "forward, outside the cone");
}

} // namespace

namespace {

TEST_F(LightsScene, SoftShadowsKeepTheTermAwayFromTheEdge) {
  Submit = [] { SlantedLight().submit(true, nullptr); };
  for (Byte soft : {Byte(1), Byte(2)}) {
    Display.settings.shadowSoft = soft;
    for (Int mode : {1, 2}) {
      Display.settings.shadowMode = mode;
      Frame f = frame(RENDER_DEFERRED);
      expectPixel(f, 44, 32, Lit(), "soft, lit");
      expectPixel(f, 20, 32, ambient(), "soft, shadowed");
    }
  }
}

TEST_F(LightsScene, ShaftsAddLightOverTheFrame) {
  Display.settings.volumetricLights = true;
  Submit = [] {
    LightDir d = SlantedLight();
    d.vol = 0.5f;
    d.submit(true, nullptr);
  };
  Frame f = frame(RENDER_DEFERRED);
  EXPECT_TRUE(Renderer.volumetricRequested);
  // The background has nothing of its own: what it shows came from the shafts.
  EXPECT_GT(f.at(2, 40)[0], 10);
  Display.settings.volumetricLights = false;
  Frame plain = frame(RENDER_DEFERRED);
  EXPECT_EQ(plain.at(2, 40)[0], 0);
}

} // namespace

namespace {

// A point light and a cone beside the camera, the slab between them and the face's left part; the
// point light's shadow also from stencil volumes.
TEST_F(LightsScene, PointAndConeShadowMaps) {
  LightPoint l;
  l.pos = Vec(-1.5f, 0, 1);
  l.power = 4;
  l.color = Vec(4, 4, 4);
  auto light = [&](Int x, Int y) {
    Vec d = l.pos - FacePoint(x, y);
    Flt d2 = Dot(d, d), a = Clamp(l.power / d2 - 1 / 31.875f, 0.0f, 1.0f);
    return ambient() + l.color * (a * Max(-d.z / std::sqrt(d2), 0.0f));
  };
  Submit = [&] { l.submit(1, nullptr); };
  for (Int run = 0; run < 4; run++) {
    Int path = run % 2 ? RENDER_FORWARD : RENDER_DEFERRED;
    Display.settings.shadowMode = run < 2 ? 1 : 2; // maps, then stencil volumes
    Frame f = frame(path);
    std::string what = std::string(path == RENDER_DEFERRED ? "point, deferred" : "point, forward") + (run < 2 ? "" : ", stencil");
    expectPixel(f, 47, 32, light(47, 32), what.c_str()); // x 2.4: the ray passes the slab
    expectPixel(f, 47, 20, light(47, 20), what.c_str());
    expectPixel(f, 25, 32, ambient(), what.c_str()); // x -1: behind the slab
    expectPixel(f, 18, 44, ambient(), what.c_str());
  }
  Display.settings.shadowMode = 1;
  LightCone cone;
  cone.pyramid = Pyramid(OrientationPos(Vec(0, 0, 1), Vec(0, 1, 0), Vec(-1.5f, 0, 1)), 1.5f, 20);
  cone.falloff = 0.2f;
  cone.color = Vec(1, 1, 1);
  Submit = [&] {
    if (!Renderer.extraLight) Lights.New().setCone(cone, DisplayView.screenRect, 1, nullptr);
  };
  auto coneLight = [&](Int x, Int y) {
    Vec p = FacePoint(x, y), d = cone.pyramid.frame.pos - p;
    Flt along = 1 - (p.z - 1) / 20;
    return ambient() + cone.color * (along * along * -d.z / d.length());
  };
  for (Int path : {RENDER_DEFERRED, RENDER_FORWARD}) {
    Frame f = frame(path);
    const char *what = path == RENDER_DEFERRED ? "cone, deferred" : "cone, forward";
    expectPixel(f, 47, 32, coneLight(47, 32), what);
    expectPixel(f, 25, 32, ambient(), what);
  }
}

} // namespace

namespace {

// The shafts alone: what a frame with volumetric lights adds to the same frame without them.
struct Shafts {
  std::vector<Int> d = std::vector<Int>(size_t(64) * 64);
  Int at(Int x, Int y) const { return d[size_t(y) * 64 + x]; }
};
Shafts ShaftsOf(const Frame &on, const Frame &off) {
  Shafts s;
  for (Int y = 0; y < 64; y++)
    for (Int x = 0; x < 64; x++) {
      Int m = 0;
      for (Int k = 0; k < 3; k++) m = std::max(m, std::abs(on.at(x, y)[k] - off.at(x, y)[k]));
      s.d[size_t(y) * 64 + x] = m;
    }
  return s;
}

// A point light in front of the face, clear of the slab (its sphere of range 0.978 stays off it),
// so that its shafts are round about its projection at pixel (34.3, 30.5).
LightPoint ShaftPoint() {
  LightPoint l;
  l.pos = Vec(0.3f, 0.2f, 4.2f);
  l.power = 0.03f;
  l.color = Vec(3, 3, 3);
  l.vol = 0.5f;
  return l;
}

class LightShafts : public LightsScene {
 protected:
  // The frame's shafts; plain: the frame without them.
  static Shafts shafts(Frame *plain = nullptr) {
    Display.settings.volumetricLights = true;
    Frame on = frame(RENDER_DEFERRED);
    EXPECT_TRUE(Renderer.volumetricRequested);
    Display.settings.volumetricLights = false;
    Frame off = frame(RENDER_DEFERRED);
    if (plain) *plain = off;
    return ShaftsOf(on, off);
  }
};

// quarter2 is a quarter of the display: the light's rectangle, given in display pixels, must land
// on the same share of it, not be clipped to its size.
TEST_F(LightShafts, PointShaftsGatherAroundTheLightsProjection) {
  Submit = [] { ShaftPoint().submit(1, nullptr); };
  Shafts s = shafts();
  Long sum = 0, sx = 0, sy = 0;
  for (Int y = 0; y < 64; y++)
    for (Int x = 0; x < 64; x++) sum += s.at(x, y), sx += Long(s.at(x, y)) * x, sy += Long(s.at(x, y)) * y;
  ASSERT_GT(sum, 0) << "no shafts at all";
  EXPECT_GT(s.at(34, 30), 40) << "at the light's projection";
  EXPECT_NEAR(Flt(sx) / sum + 0.5f, 34.3f, 2) << "centre of the shafts, x";
  EXPECT_NEAR(Flt(sy) / sum + 0.5f, 30.5f, 2) << "centre of the shafts, y";
  for (const auto &q : {std::pair<Int, Int>(34, 56), {8, 30}, {60, 30}, {34, 4}, {4, 4}, {60, 60}})
    EXPECT_EQ(s.at(q.first, q.second), 0) << "far from the light at " << q.first << "," << q.second;
}

// A partial view over the middle (16..48 on both axes) with half the full view's tangents shows the
// full view's middle unchanged: the lit picture and the shafts there are the full view's, and
// outside the shafts change nothing.
// Compared away from the view's rim of 2 pixels (half a quarter2 texel), where the bilinear
// upscale also reads the texels just outside the view's share, which no light draws. The
// directional light's splits fit the narrower view, so its shadowed half differs by up to 5.
TEST_F(LightShafts, UnderAPartialViewTheShaftsAreTheFullViewsInsideIt) {
  struct Case {
    const char *what;
    std::function<void()> submit;
    Int tolerance;
  };
  const Case cases[] = {
      {"directional", [] {
         LightDir d = SlantedLight();
         d.vol = 0.5f;
         d.submit(true, nullptr);
       }, 5},
      {"point", [] { ShaftPoint().submit(1, nullptr); }, 2},
      {"cone", [] {
         LightCone cone;
         cone.pyramid = Pyramid(OrientationPos(Vec(0, 0, 1), Vec(0, 1, 0), Vec(0.5f, 0, 2)), 0.3f, 10);
         cone.color = Vec(1, 1, 1);
         cone.vol = 0.5f;
         // Appended as a submission would, not while extra lights draw, over a rectangle about
         // its projection that lies inside both views (so that its maps are the same size).
         if (!Renderer.extraLight) Lights.New().setCone(cone, PixelToScreenRect(RectangleI(26, 22, 44, 42)), 1, nullptr);
       }, 2},
  };
  const Flt half = 2 * std::atan(0.5f);
  for (const Case &c : cases) {
    Submit = c.submit;
    Display.view(RectangleI(0, 0, 64, 64), 0.1f, 100, Vec2(0, PI_2), 0);
    Frame fullPlain, partPlain;
    Shafts full = shafts(&fullPlain);
    Display.view(RectangleI(16, 16, 48, 48), 0.1f, 100, Vec2(half, half), 2);
    Shafts part = shafts(&partPlain);
    Display.view(RectangleI(0, 0, 64, 64), 0.1f, 100, Vec2(0, PI_2), 0);
    Int inside = 0, worst = 0, off = 0, outside = 0, lit = 0;
    for (Int y = 0; y < 64; y++)
      for (Int x = 0; x < 64; x++) {
        if (x < 16 || x >= 48 || y < 16 || y >= 48) {
          outside += part.at(x, y) != 0;
          continue;
        }
        // The lights' own pass over their rectangles lands where the full view's does (off the
        // slab's shadow edge, columns 30..33, where the directional maps' texels fall otherwise).
        if (x < 30 || x > 33)
          for (Int k = 0; k < 3; k++) lit += std::abs(partPlain.at(x, y)[k] - fullPlain.at(x, y)[k]) > c.tolerance;
        inside += full.at(x, y) > 0;
        if (x < 18 || x >= 46 || y < 18 || y >= 46) continue;
        Int d = std::abs(part.at(x, y) - full.at(x, y));
        worst = std::max(worst, d);
        off += d > c.tolerance;
      }
    EXPECT_EQ(lit, 0) << c.what << ": the lit picture differs from the full view's inside the view";
    EXPECT_EQ(outside, 0) << c.what << ": pixels changed outside the view";
    EXPECT_GT(inside, 100) << c.what << ": the full view has shafts inside the partial one";
    EXPECT_EQ(off, 0) << c.what << ": pixels off by more than " << c.tolerance << ", worst " << worst;
  }
}

} // namespace

namespace {

// Super-sampled by 2, a point light's pass over its rectangle lands where it does without: the
// render-size targets take the rectangle scaled once, relative to their viewport. Within 8 on every
// pixel (the resolve averages four samples where the light turns fast).
TEST_F(LightsScene, PointLightUnderSuperSamplingLandsInItsPlace) {
  LightPoint l;
  l.pos = Vec(0.5f, 0.3f, 4.5f);
  l.power = 0.12f;
  l.color = Vec(3, 3, 3);
  Submit = [&] { l.submit(0, nullptr); };
  Frame plain = frame(RENDER_DEFERRED);
  auto targets = [](Byte superSample) {
    DisplayLockScope lock;
    Display.settings.superSample = superSample;
    return Renderer.createTargets();
  };
  ASSERT_TRUE(targets(5));
  Frame ss = frame(RENDER_DEFERRED);
  ASSERT_TRUE(targets(0));
  Int off = 0, worst = 0;
  for (Int y = 0; y < 64; y++)
    for (Int x = 0; x < 64; x++)
      for (Int k = 0; k < 3; k++) {
        Int d = std::abs(ss.at(x, y)[k] - plain.at(x, y)[k]);
        off += d > 8;
        worst = std::max(worst, d);
      }
  EXPECT_EQ(off, 0) << "worst " << worst;
  EXPECT_GT(Int(plain.at(35, 30)[0]), Int(plain.at(20, 44)[0]) + 40) << "the light's foot is lit";
}

} // namespace
