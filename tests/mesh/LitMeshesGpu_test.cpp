// Material meshes lit through the renderer on the GL device, 64 × 64, the camera 6 m above the
// ground looking straight down: a ground square and a 2 m box on it. Under each light kind
// (directional, point, square point, cone; with and without shadow maps) the forward picture is
// the deferred one within 3/255 at the probes (lit ground, the box's shadow, the box's top) and on
// all but 2% of the pixels, and the probes read what the light gives; the shadowed point light's
// deferred picture against its golden. Bare ground under a shadowed point light or cone is the
// unshadowed frame within 3/255 on every pixel (the ground is caster and receiver).
#include "mesh/MeshDraw.h"

#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/Light.h"
#include "graphics/Renderer.h"
#include "graphics/View.h"
#include "math/Solids.h"
#include "mesh/MaterialTech.h"

#include "graphics/HeadlessDisplay.h"
#include "GroundQuad.h"
#include "Golden.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace KV;

namespace {

typedef std::vector<Byte> Pixels;

const Matrix Identity(Matrix3x3(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)), Vec(0, 0, 0));
const Vec Zero(0, 0, 0), GroundAlbedo(0.6f, 0.5f, 0.4f), BoxAlbedo(0.4f, 0.5f, 0.6f);
constexpr Flt CameraHeight = 6, Ambient = 0.25f;

std::vector<const Mesh *> Submitted, Casters;
std::function<void()> SubmitLights; // in the prepare pass, not while further lights draw
void Draw() {
  RendererClass &r = Renderer;
  if (r.drawPass == PASS_PREPARE) {
    for (const Mesh *m : Submitted) m->submit(Identity, Zero, Zero, false);
    if (SubmitLights && !r.extraLight) SubmitLights();
  }
  if (r.drawPass == PASS_SHADOW_MAP)
    for (const Mesh *m : Casters) m->submitShadow(Identity);
}

// Ground point (x, z) on the picture: x to the right, z up it.
VecI2 GroundPixel(Flt x, Flt z) {
  return VecI2(Int(std::floor(32 + 32 * x / CameraHeight)), Int(std::floor(32 - 32 * z / CameraHeight)));
}

struct LightCase {
  const char *what;
  std::function<void(Bool shadow)> submit;
  VecI2 shadowed; // a ground pixel behind the box from the light
};

// Every light stands to the box's left, above the ground at x -2: the box's shadow falls to the
// right of it, past x 1.
const LightCase LightCases[] = {
    {"directional", [](Bool shadow) {
       LightDir d;
       d.dir = Vec(1, -1, 0);
       d.dir.normalize();
       d.color = Vec(0.6f, 0.6f, 0.6f);
       d.submit(shadow, nullptr);
     }, GroundPixel(2.25f, 0)},
    {"point", [](Bool shadow) {
       LightPoint l;
       l.pos = Vec(-2, 6, 0);
       l.power = 10;
       l.color = Vec(1.4f, 1.4f, 1.4f);
       l.submit(shadow ? 1.0f : 0.0f, nullptr);
     }, GroundPixel(1.75f, 0)},
    {"square point", [](Bool shadow) {
       LightPoint l;
       l.pos = Vec(-2, 6, 0);
       l.power = 12;
       l.color = Vec(1.2f, 1.2f, 1.2f);
       l.submitSqr(shadow ? 1.0f : 0.0f, nullptr);
     }, GroundPixel(1.75f, 0)},
    {"cone", [](Bool shadow) {
       // Nothing submits cones: appended as a submission would be.
       LightCone c;
       Vec dir(3.5f, -4, 0);
       dir.normalize();
       c.pyramid = Pyramid(OrientationPos(dir, Vec(0, 0, 1), Vec(-2, 4, 0)), 1.5f, 12);
       c.falloff = 0.5f;
       c.color = Vec(1.5f, 1.5f, 1.5f);
       Lights.New().setCone(c, DisplayView.screenRect, shadow ? 1.0f : 0.0f, nullptr);
     }, GroundPixel(2.5f, 0)},
};

class LitMeshesGpu : public HeadlessDisplay {
 protected:
  // The first frames of each kind fill the shader store's tables and the forward sets, which keep
  // their entries for the run: the suite's block count is taken after them.
  static void SetUpTestSuite() {
    InstallMaterialTechHooks(); // before the display creates the renderer
    HeadlessDisplay::SetUpTestSuite();
    {
      KV::Test::TempDir dir("kv_litmeshes");
      Prepare();
      Scene scene(dir);
      for (const LightCase &c : LightCases)
        for (Bool shadow : {false, true}) Pair(scene, c, shadow);
      Finish();
    }
    Display.del();
    liveBefore = LiveAllocCount();
    Display.create();
  }
  static void TearDownTestSuite() {
    Renderer.reflectionPathSetting = Renderer.reflectionPath = RENDER_DEFERRED;
    HeadlessDisplay::TearDownTestSuite();
  }
  KV::Test::TempDir dir{"kv_litmeshes"};
  void SetUp() override { Prepare(); }
  void TearDown() override { Finish(); }

  static void Prepare() {
    DisplayLockScope lock;
    InstallMeshDrawHooks();
    // Parts choose forward sets and deferred techniques alike while either path may draw.
    Renderer.path = Renderer.pathSetting = RENDER_DEFERRED;
    Renderer.reflectionPathSetting = Renderer.reflectionPath = RENDER_FORWARD;
    Display.view(RectangleI(0, 0, 64, 64), 0.1f, 100, Vec2(0, 1.5707964f), 0);
    Camera c;
    c.matrix = Matrix(Vec(1, 0, 0), Vec(0, 0, 1), Vec(0, -1, 0), Vec(0, CameraHeight, 0));
    c.makeActive();
    Renderer.clearColor = Color(0, 0, 0, 255);
    Display.settings.shadowMode = 1;
    Display.settings.shadowMapNum = 6;
    Display.ambientColorVec(Vec(Ambient, Ambient, Ambient));
    Submitted.clear();
    Casters.clear();
    SubmitLights = nullptr;
  }
  static void Finish() {
    DisplayLockScope lock;
    Submitted.clear();
    Casters.clear();
    SubmitLights = nullptr;
    Renderer.path = Renderer.pathSetting = RENDER_DEFERRED;
    const DisplaySettings defaults;
    Display.settings.shadowMode = defaults.shadowMode;
    Display.settings.shadowMapNum = defaults.shadowMapNum;
    Display.ambientColorVec(defaults.ambientColor);
    EXPECT_EQ(D3DDevice->takeError(), 0u);
  }

  static MaterialRef colorMaterial(const KV::Test::TempDir &dir, const char *name, const Vec &albedo) {
    Material m;
    m.reset();
    m.color = Vec4(albedo.x, albedo.y, albedo.z, 1);
    const Str file = KV::Test::S(dir / name);
    EXPECT_TRUE(m.save(file));
    MaterialRef r;
    r.load(file);
    return r;
  }
  // The ground: a square of side 24 about the origin at height 0, facing up.
  static void ground(Mesh &mesh, const MaterialRef &m) { KV::Test::GroundQuad(mesh, -12, -12, 24, m); }
  static void box(Mesh &mesh, const Box &b, const MaterialRef &m) {
    MeshPart &p = mesh.createParts(1).parts[0];
    p.geometry.createBox(b);
    p.geometry.computeNormals(true);
    p.buildRender(false);
    p.setMaterial(m, 0);
    mesh.computeBox();
  }

  // The ground and the box on it, both casting and receiving.
  struct Scene {
    MaterialRef groundMaterial, boxMaterial;
    Mesh groundMesh, boxMesh;
    explicit Scene(const KV::Test::TempDir &dir)
        : groundMaterial(colorMaterial(dir, "ground.mtrl", GroundAlbedo)), boxMaterial(colorMaterial(dir, "box.mtrl", BoxAlbedo)) {
      ground(groundMesh, groundMaterial);
      box(boxMesh, Box(Vec(-1, 0, -1), Vec(1, 2, 1)), boxMaterial);
    }
  };

  static Pixels frame(Int path) {
    DisplayLockScope lock;
    Renderer.path = Renderer.pathSetting = path;
    Renderer.render(Draw);
    Pixels p(size_t(64) * 64 * 4);
    EXPECT_TRUE(D3DDevice->readBackBuffer(0, 0, 64, 64, p.data()));
    Renderer.path = Renderer.pathSetting = RENDER_DEFERRED;
    return p;
  }
  struct Frames {
    Pixels deferred, forward;
  };
  static Frames Pair(const Scene &scene, const LightCase &c, Bool shadow) {
    Submitted = {&scene.groundMesh, &scene.boxMesh};
    Casters = Submitted;
    SubmitLights = [&] { c.submit(shadow); };
    Frames f;
    f.deferred = frame(RENDER_DEFERRED);
    f.forward = frame(RENDER_FORWARD);
    SubmitLights = nullptr;
    Submitted.clear();
    Casters.clear();
    return f;
  }

  static const Byte *at(const Pixels &p, VecI2 q) { return &p[(size_t(q.y) * 64 + q.x) * 4]; }
  static Int differ(const Byte *a, const Byte *b) {
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
  }
  static std::string rgb(const Byte *p) {
    return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
  }
};

// The forward path picks the technique of the light being drawn: with six maps a shadowed sun
// (light mode 32) once read the point light's technique and added nothing, a shadowed cone (56)
// read past the set.
TEST_F(LitMeshesGpu, ForwardMatchesDeferredUnderEveryLightKind) {
  Scene scene(dir);
  const VecI2 lit = GroundPixel(0, -4), top = GroundPixel(0, 0);
  for (const LightCase &c : LightCases)
    for (Bool shadow : {false, true}) {
      const std::string what = std::string(c.what) + (shadow ? ", shadow maps" : ", no shadow");
      const Frames f = Pair(scene, c, shadow);
      // The box's shadow from a point light, against its golden: 2/255 on all but 1% of the
      // pixels (KV_WRITE_GOLDENS=1 writes it; then it is looked at).
      if (shadow && std::string(c.what) == "point")
        KV::Test::ExpectGoldenRgba(f.deferred, 64, 64, KV::Test::GoldenFolder(__FILE__), "point_shadow_box.png", 2, 0.01f);
      for (VecI2 q : {lit, c.shadowed, top})
        EXPECT_LE(differ(at(f.forward, q), at(f.deferred, q)), 3)
            << what << " at " << q.x << "," << q.y << ": forward " << rgb(at(f.forward, q)) << ", deferred " << rgb(at(f.deferred, q));
      Int off = 0;
      for (Int y = 0; y < 64; y++)
        for (Int x = 0; x < 64; x++) off += differ(at(f.forward, VecI2(x, y)), at(f.deferred, VecI2(x, y))) > 3;
      EXPECT_LE(off, 64 * 64 / 50) << what << ": pixels beyond 3/255 of the deferred picture";
      if (off > 64 * 64 / 50 || HasFailure()) {
        std::string name = what;
        std::replace(name.begin(), name.end(), ' ', '_');
        std::replace(name.begin(), name.end(), ',', '_');
        KV::Test::SaveRgbaPng(f.deferred, 64, 64, std::string(KV_TEST_OUTPUT) + "/lit_deferred_" + name + ".png");
        KV::Test::SaveRgbaPng(f.forward, 64, 64, std::string(KV_TEST_OUTPUT) + "/lit_forward_" + name + ".png");
      }
      // The light reaches the ground beside the box; behind the box only the ambient does when
      // the light casts shadows.
      const Int ambient = Int(std::lround(GroundAlbedo.x * Ambient * 255));
      for (const Pixels *p : {&f.deferred, &f.forward}) {
        const char *path = p == &f.deferred ? "deferred" : "forward";
        EXPECT_GT(at(*p, lit)[0], ambient + 15) << what << ", " << path << ": lit ground " << rgb(at(*p, lit));
        if (shadow)
          EXPECT_NEAR(at(*p, c.shadowed)[0], ambient, 3) << what << ", " << path << ": in the box's shadow";
        else
          EXPECT_GT(at(*p, c.shadowed)[0], ambient + 15) << what << ", " << path << ": no shadow";
      }
    }
}

// Every world mesh casts and receives: bare ground under a shadowed point light (the ground both
// in its maps and under them) is lit as without the maps, on every pixel, by a light high or low
// over it; the same for a cone. Depth offsets for the faces seen head-on keep the ground from
// shadowing itself in stripes.
TEST_F(LitMeshesGpu, BareGroundUnderAShadowedPointLightIsTheUnshadowedFrame) {
  const MaterialRef m = colorMaterial(dir, "ground.mtrl", GroundAlbedo);
  Mesh bare;
  ground(bare, m);
  Submitted = {&bare};
  Casters = Submitted;
  struct Case {
    const char *what;
    std::function<void(Flt opacity)> submit;
  };
  const Case cases[] = {
      {"point 1 m high", [](Flt o) {
         LightPoint l;
         l.pos = Vec(0.7f, 1, -0.4f);
         l.power = 0.5f;
         l.color = Vec(0.7f, 0.7f, 0.7f);
         l.submit(o, nullptr);
       }},
      {"point 4 m high", [](Flt o) {
         LightPoint l;
         l.pos = Vec(-1.3f, 4, 0.9f);
         l.power = 8;
         l.color = Vec(1.2f, 1.2f, 1.2f);
         l.submit(o, nullptr);
       }},
      {"square point", [](Flt o) {
         LightPoint l;
         l.pos = Vec(0.3f, 2.5f, 0.2f);
         l.power = 9;
         l.color = Vec(0.7f, 0.7f, 0.7f);
         l.submitSqr(o, nullptr);
       }},
      {"cone", [](Flt o) {
         LightCone c;
         c.pyramid = Pyramid(OrientationPos(Vec(0, -1, 0), Vec(0, 0, 1), Vec(0.5f, 3, 0)), 1.2f, 10);
         c.falloff = 0.5f;
         c.color = Vec(0.7f, 0.7f, 0.7f);
         Lights.New().setCone(c, DisplayView.screenRect, o, nullptr);
       }},
  };
  for (const Case &c : cases)
    for (Int path : {RENDER_DEFERRED, RENDER_FORWARD}) {
      const std::string what = std::string(c.what) + (path == RENDER_DEFERRED ? ", deferred" : ", forward");
      SubmitLights = [&] { c.submit(0); };
      const Pixels plain = frame(path);
      SubmitLights = [&] { c.submit(1); };
      const Pixels shadowed = frame(path);
      Int off = 0, worst = 0;
      for (Int y = 0; y < 64; y++)
        for (Int x = 0; x < 64; x++) {
          const Int d = differ(at(shadowed, VecI2(x, y)), at(plain, VecI2(x, y)));
          off += d > 3;
          worst = std::max(worst, d);
        }
      EXPECT_EQ(off, 0) << what << ": pixels the ground's own maps darken, worst " << worst;
      EXPECT_GT(at(plain, VecI2(36, 32))[0], Int(std::lround(GroundAlbedo.x * Ambient * 255)) + 15) << what << ": the light reaches the ground";
      if (off) {
        std::string name = what;
        std::replace(name.begin(), name.end(), ' ', '_');
        std::replace(name.begin(), name.end(), ',', '_');
        KV::Test::SaveRgbaPng(shadowed, 64, 64, std::string(KV_TEST_OUTPUT) + "/bare_shadowed_" + name + ".png");
        KV::Test::SaveRgbaPng(plain, 64, 64, std::string(KV_TEST_OUTPUT) + "/bare_plain_" + name + ".png");
      }
    }
}

} // namespace
