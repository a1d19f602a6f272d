// Drawing on the GL device, headless at 64 x 64: a box actor's edges drawn white where the camera
// projects them and nothing inside its faces, against a golden image; a hanging cloth drawn from
// its vertices in memory.
// The golden lives in tests/physics/golden/; KV_WRITE_GOLDENS=1 writes it from what is drawn.
#include "graphics/HeadlessDisplay.h"
#include "physics/Actor.h"
#include "physics/Cloth.h"
#include "physics/Physics.h"

#include "graphics/Camera.h"
#include "graphics/Draw2D.h"
#include "graphics/Image.h"
#include "graphics/RenderState.h"
#include "misc/App.h"

#include "Golden.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace KV {
namespace Test {

namespace {

constexpr Int W = 64, H = 64;

struct Pixels {
  std::vector<Byte> p = std::vector<Byte>(size_t(W) * H * 4);
  Int grey(Int x, Int y) const { return x < 0 || y < 0 || x >= W || y >= H ? 0 : p[(size_t(y) * W + x) * 4]; }
  // The brightest pixel within one of (x, y): lines are a pixel wide and may fall beside a point.
  Int near(Int x, Int y) const {
    Int best = 0;
    for (Int dy = -1; dy <= 1; dy++)
      for (Int dx = -1; dx <= 1; dx++) best = std::max(best, grey(x + dx, y + dy));
    return best;
  }
};

// Per channel within tolerance, at most maxShare of the pixels beyond it.
void ExpectGolden(const Pixels &px, const std::string &name, Int tolerance, Flt maxShare) {
  KV::Test::ExpectGoldenRgba(px.p, W, H, KV::Test::GoldenFolder(__FILE__), name, tolerance, maxShare);
}

// The pixel a world point projects to.
VecI2 PixelOf(const Vec &p) {
  Vec2 s;
  EXPECT_TRUE(ProjectToScreen(p, s));
  const Vec2 e = Display.extent;
  return VecI2(Int((s.x + e.x) / (2 * e.x) * W), Int((e.y - s.y) / (2 * e.y) * H));
}

// Physics lives across the suite: the display's leak count is taken with it in place.
class PhysicsDrawGpu : public HeadlessDisplay {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(Physics.createTry(1, false, Str(u"Bin")));
    { // the scene's first actor and cloth grow its lists for good
      Actor warm;
      warm.createTry(Ball(1, Vec(0, 0, 0)), 0);
      ClothMesh m;
      m.geometry.makeGrid(2, 2).splitQuads();
      Cloth c;
      c.create(m, Matrix().identity(), ClothParams());
    }
    HeadlessDisplay::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    HeadlessDisplay::TearDownTestSuite();
    Physics.del();
  }
  void SetUp() override { App.active = true; }
  void TearDown() override {
    App.active = false;
    Camera().makeActive();
  }
};

} // namespace

TEST_F(PhysicsDrawGpu, BoxEdgesWhereTheCameraPutsThem) {
  Actor box;
  ASSERT_TRUE(box.createTry(Box(Vec(-0.5f, -0.5f, -0.5f), Vec(0.5f, 0.5f, 0.5f)), 0));
  Pixels px;
  {
    DisplayLockScope lock;
    Display.view(RectangleI(0, 0, W, H), 0.1f, 100, Vec2(0, 1.0f), 0);
    Camera c;
    const Vec eye(1.6f, 1.3f, -2.6f);
    const Vec dir = Normalize(-eye), right = CrossNormalized(Vec(0, 1, 0), dir);
    c.lookFrom(eye, dir, Cross(dir, right)); // axes made perpendicular here: lookFrom takes them as given
    c.makeActive();
    ClearColorDepth(Color(0, 0, 0, 255));
    Physics.drawDebug();
    ASSERT_TRUE(D3DDevice->readBackBuffer(0, 0, W, H, px.p.data()));
  }
  // Every corner and the middle of every edge is lit.
  for (Int i = 0; i < 8; i++) {
    const Vec a(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f);
    const VecI2 p = PixelOf(a);
    EXPECT_GT(px.near(p.x, p.y), 200) << "corner " << i;
    for (Int axis = 0; axis < 3; axis++) {
      Vec mid = a;
      (&mid.x)[axis] = 0;
      const VecI2 m = PixelOf(mid);
      EXPECT_GT(px.near(m.x, m.y), 200) << "edge from corner " << i << " along " << axis;
    }
  }
  // The face centres seen from the eye, and the screen's corner, stay dark.
  for (const Vec &centre : {Vec(0, 0, -0.5f), Vec(0, 0.5f, 0), Vec(0.5f, 0, 0)}) {
    const VecI2 p = PixelOf(centre);
    EXPECT_EQ(px.grey(p.x, p.y), 0) << centre.x << " " << centre.y << " " << centre.z;
  }
  EXPECT_EQ(px.grey(1, 1), 0);
  // Within 24 per channel, at most 1% of the pixels beyond.
  ExpectGolden(px, "debug_box.png", 24, 0.01f);
}

TEST_F(PhysicsDrawGpu, ClothDrawnFromMemoryCoversBelowThePins) {
  Physics.setStepMode(1);
  ClothMesh m;
  m.geometry.makeGrid(8, 8).splitQuads();
  Cloth cloth;
  ASSERT_TRUE(cloth.create(m, Matrix().identity(), ClothParams()));
  cloth.attachVertex(7 * 8, Vec(0, 1, 0), nullptr);
  cloth.attachVertex(8 * 8 - 1, Vec(1, 1, 0), nullptr);
  for (Int i = 0; i < 30; i++) {
    Physics.beginStep(1.f / 60);
    Physics.endStep();
  }
  Pixels px;
  {
    DisplayLockScope lock;
    // World x 0..1 and y 0..1 onto the middle of the screen: the pins' row is pixel 12.8.
    std::string log;
    GPU::Program *flat = D3DDevice->createProgram(
        "#version 330 core\nin vec3 vPos;\nvoid main() { gl_Position = vec4((vPos.xy - 0.5) * 1.2, 0.5, 1.0); }\n",
        "#version 330 core\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n", log);
    ASSERT_NE(flat, nullptr) << log;
    const GPU::VertexElement e[] = {{0, GPU::DECL_FLOAT3, GPU::USAGE_POSITION, 0}};
    GPU::VertexDecl *decl = D3DDevice->createVertexDecl(e, 1);
    const Byte cull = Display.stateCache.cullMode;
    ClearColorDepth(Color(0, 0, 0, 255));
    SetDepthTest(false);
    SetCullMode(3); // both faces
    SetVertexDecl(decl);
    D3DDevice->setProgram(flat);
    cloth.drawBuffers();
    ASSERT_TRUE(D3DDevice->readBackBuffer(0, 0, W, H, px.p.data()));
    SetVertexDecl(nullptr);
    D3DDevice->setProgram(nullptr);
    SetCullMode(cull);
    D3DDevice->releaseVertexDecl(decl);
    D3DDevice->releaseProgram(flat);
  }
  Int above = 0, below = 0;
  for (Int y = 0; y < H; y++)
    for (Int x = 0; x < W; x++) (y < 12 ? above : below) += px.grey(x, y) > 128;
  EXPECT_EQ(above, 0);
  EXPECT_GT(below, 600); // most of the square under the pins
  EXPECT_GT(px.grey(32, 20), 128);
  EXPECT_GT(px.grey(32, 40), 128);
}

} // namespace Test
} // namespace KV
