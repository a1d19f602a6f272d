// Motion blur from velocities ("MotionBlur" 2) on the deferred path, through the renderer on the
// GL device, 64 × 64, the camera 6 m above a ground square and a 2 m box, looking straight down,
// a light from the side. A still camera over still meshes gives the frame without motion blur
// (within 2/255 on every pixel: the velocity target then holds zero); a camera that travels or
// turns blurs the box's rim; a box that moves under a still camera blurs its own rim and leaves
// the ground away from it as it is.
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
#include <string>
#include <vector>

using namespace KV;

namespace {

typedef std::vector<Byte> Pixels;

const Matrix Identity(Matrix3x3(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)), Vec(0, 0, 0));
const Vec Zero(0, 0, 0);
constexpr Flt CameraHeight = 6;

const Mesh *Ground = nullptr, *BoxMesh = nullptr;
Vec BoxVelocity(0, 0, 0);
void Draw() {
  if (Renderer.drawPass != PASS_PREPARE) return;
  Ground->submit(Identity, Zero, Zero, false);
  BoxMesh->submit(Identity, BoxVelocity, Zero, false);
  LightDir d;
  d.dir = Vec(1, -2, 0.5f);
  d.dir.normalize();
  d.color = Vec(0.7f, 0.7f, 0.7f);
  d.submit(false, nullptr);
}

MaterialRef ColorMaterial(const KV::Test::TempDir &dir, const char *name, const Vec &albedo) {
  Material m;
  m.reset();
  m.color = Vec4(albedo.x, albedo.y, albedo.z, 1);
  const Str file = KV::Test::S(dir / name);
  EXPECT_TRUE(m.save(file));
  MaterialRef r;
  r.load(file);
  return r;
}

// The ground and the box on it, drawn by Draw while it lives.
struct Scene {
  MaterialRef groundMaterial, boxMaterial;
  Mesh ground, box;
  explicit Scene(const KV::Test::TempDir &dir)
      : groundMaterial(ColorMaterial(dir, "ground.mtrl", Vec(0.6f, 0.5f, 0.4f))),
        boxMaterial(ColorMaterial(dir, "box.mtrl", Vec(0.2f, 0.9f, 0.9f))) {
    KV::Test::GroundQuad(ground, -12, -12, 24, groundMaterial);
    MeshPart &p = box.createParts(1).parts[0];
    p.geometry.createBox(Box(Vec(-1, 0, -1), Vec(1, 2, 1)));
    p.geometry.computeNormals(true);
    p.buildRender(false);
    p.setMaterial(boxMaterial, 0);
    box.computeBox();
    Ground = &ground;
    BoxMesh = &box;
    BoxVelocity = Zero;
  }
  ~Scene() {
    Ground = BoxMesh = nullptr;
    BoxVelocity = Zero;
  }
};

class MotionBlurGpu : public HeadlessDisplay {
 protected:
  // The first frames fill the shader store's tables (the deferred techniques, the motion blur
  // set), which keep their entries for the run: the suite's block count is taken after them.
  static void SetUpTestSuite() {
    InstallMaterialTechHooks(); // before the display creates the renderer
    HeadlessDisplay::SetUpTestSuite();
    {
      KV::Test::TempDir dir("kv_motionblur");
      const DisplaySettings saved = Display.settings;
      Prepare();
      Scene scene(dir);
      camera(Vec(1, 0, 0), Zero);
      frame(0);
      frame(2);
      Finish(saved);
    }
    Display.del();
    liveBefore = LiveAllocCount();
    Display.create();
  }
  KV::Test::TempDir dir{"kv_motionblur"};
  DisplaySettings saved;

  void SetUp() override {
    saved = Display.settings;
    Prepare();
  }
  void TearDown() override { Finish(saved); }

  static void Prepare() {
    DisplayLockScope lock;
    InstallMeshDrawHooks();
    Renderer.path = Renderer.pathSetting = RENDER_DEFERRED;
    Display.view(RectangleI(0, 0, 64, 64), 0.1f, 100, Vec2(0, 1.5707964f), 0);
    Renderer.clearColor = Color(0, 0, 0, 255);
    Display.ambientColorVec(Vec(0.25f, 0.25f, 0.25f));
    // A reach that shows within 64 pixels: "MotionScale_2" 0.25.
    Display.settings.motionScale = 0.5f;
    Display.settings.motionLeaks = 0;
    Display.settings.motionSmooth = false;
    Display.settings.motionSkyVel = false;
    Display.sendShaderParams();
  }
  static void Finish(const DisplaySettings &saved) {
    DisplayLockScope lock;
    Display.settings = saved;
    Display.sendShaderParams();
    Display.ambientColorVec(saved.ambientColor);
    CurrentCamera = Camera();
    CurrentCamera.makeActive();
    EXPECT_EQ(D3DDevice->takeError(), 0u);
  }
  static void camera(const Vec &vel, const Vec &angVel) {
    Camera c;
    c.matrix = Matrix(Vec(1, 0, 0), Vec(0, 0, 1), Vec(0, -1, 0), Vec(0, CameraHeight, 0));
    c.matrixPrev = c.matrix;
    c.vel = vel;
    c.angVel = angVel;
    c.makeActive();
  }
  static Pixels frame(Int motionMode) {
    DisplayLockScope lock;
    Display.settings.motionMode = motionMode;
    Renderer.render(Draw);
    EXPECT_EQ(Renderer.velocityUsed(), motionMode == 2);
    Pixels p(size_t(64) * 64 * 4);
    EXPECT_TRUE(D3DDevice->readBackBuffer(0, 0, 64, 64, p.data()));
    return p;
  }
  static Int differ(const Pixels &a, const Pixels &b, Int x, Int y) {
    const Byte *p = &a[(size_t(y) * 64 + x) * 4], *q = &b[(size_t(y) * 64 + x) * 4];
    return std::max({std::abs(p[0] - q[0]), std::abs(p[1] - q[1]), std::abs(p[2] - q[2])});
  }
  static void save(const Pixels &p, const std::string &name) {
    KV::Test::SaveRgbaPng(p, 64, 64, std::string(KV_TEST_OUTPUT) + "/" + name + ".png");
  }
};

// The solid pass once wrote the view depth into the velocity target: every picture came out
// blurred away from the centre although nothing moved.
TEST_F(MotionBlurGpu, AStillCameraOverStillMeshesIsTheFrameWithoutBlur) {
  Scene scene(dir);
  camera(Zero, Zero);
  const Pixels sharp = frame(0), high = frame(2);
  Int worst = 0;
  for (Int y = 0; y < 64; y++)
    for (Int x = 0; x < 64; x++) worst = std::max(worst, differ(sharp, high, x, y));
  EXPECT_LE(worst, 2);
  if (worst > 2) {
    save(sharp, "motion_still_off");
    save(high, "motion_still_high");
  }
}

// The box's top, 4 m from the eye and 2 m across, spans pixels 24 to 40 of the picture.
TEST_F(MotionBlurGpu, AMovingCameraBlursTheBoxsRim) {
  Scene scene(dir);
  struct Case {
    const char *what;
    Vec vel, angVel;
  };
  const Case cases[] = {
      {"travelling", Vec(3, 0, 0), Zero},
      {"turning", Zero, Vec(0, 0, 0.5f)},
  };
  for (const Case &c : cases) {
    camera(c.vel, c.angVel);
    const Pixels sharp = frame(0), blurred = frame(2);
    Int rim = 0;
    for (Int y = 26; y < 38; y++)
      for (Int x : {22, 23, 24, 39, 40, 41}) rim += differ(sharp, blurred, x, y) > 8;
    EXPECT_GE(rim, 16) << c.what << ": rim pixels the blur changed";
    if (rim < 16 || HasFailure()) {
      save(sharp, std::string("motion_") + c.what + "_off");
      save(blurred, std::string("motion_") + c.what + "_high");
    }
  }
}

TEST_F(MotionBlurGpu, AMovingBoxBlursOnlyAroundItself) {
  Scene scene(dir);
  camera(Zero, Zero);
  const Pixels sharp = frame(0);
  BoxVelocity = Vec(3, 0, 0);
  const Pixels blurred = frame(2);
  Int rim = 0, away = 0, worstAway = 0;
  for (Int y = 0; y < 64; y++)
    for (Int x = 0; x < 64; x++) {
      const Int d = differ(sharp, blurred, x, y);
      const Bool near = x >= 14 && x < 50 && y >= 14 && y < 50;
      if (!near) {
        away += d > 2;
        worstAway = std::max(worstAway, d);
      } else if ((x >= 21 && x <= 26) || (x >= 38 && x <= 43)) {
        rim += d > 8 && y >= 26 && y < 38;
      }
    }
  EXPECT_GE(rim, 16) << "the box's left and right rims blur along its motion";
  EXPECT_EQ(away, 0) << "ground away from the box changed, worst " << worstAway;
  if (rim < 16 || away) {
    save(sharp, "motion_box_off");
    save(blurred, "motion_box_high");
  }
}

} // namespace
