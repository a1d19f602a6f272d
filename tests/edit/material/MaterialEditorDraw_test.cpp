// The Material Editor's save seen by a mesh drawn on the GL device, headless: a ball drawn with a
// stored material changes colour on the next draw after the editor saves over that file.
#include "edit/material/MaterialEditor.h"
#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/RenderState.h"
#include "gui/Gui.h"
#include "math/Ball.h"
#include "misc/App.h"
#include "misc/PakSet.h"
#include "port/gpu/Device.h"
#include "tools/editor/GuiMaterialHost.h"

#include "graphics/HeadlessDisplay.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <vector>

namespace KV {
namespace {

using namespace Edit;

const Int W = 64, H = 64;

struct MaterialEditorDraw : testing::Test {
  KV::Test::TempDir dir{"material_draw"};
  Mesh ball;
  static void SetUpTestSuite() { KV::Test::CreateSuiteDisplay(KV_ENGINE_PAK, W, H); }
  static void TearDownTestSuite() { KV::Test::DeleteSuiteDisplay(); }
  void SetUp() override {
    App.active = true;
    BuildGuiAndMaterialEditors(*Gui.activeDesktop);
  }
  void TearDown() override {
    {
      DisplayLockScope lock;
      ball.del();
    }
    DeleteGuiAndMaterialEditors();
    MaterialStore.del();
    App.active = false;
  }
  // The ball's middle pixel.
  Color drawn() {
    DisplayLockScope lock;
    Display.viewRect(nullptr);
    Camera cam;
    cam.setOrbit(Vec(0, 0, 0), 0, 0, 0, 3).makeActive();
    ClearColorDepth(Color(0, 0, 0, 255));
    SetDepthTest(true);
    SetDepthWrite(true);
    ball.drawTinted(Matrix(Matrix3x3(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)), Vec(0, 0, 0)), nullptr);
    SetDepthTest(false);
    std::vector<Byte> px(size_t(W) * H * 4);
    EXPECT_TRUE(D3DDevice->readBackBuffer(0, 0, W, H, px.data()));
    const Byte *p = &px[(size_t(H / 2) * W + W / 2) * 4];
    return Color(p[0], p[1], p[2], p[3]);
  }
};

TEST_F(MaterialEditorDraw, ASaveOverAStoredMaterialShowsInTheNextDraw) {
  Str file = KV::Test::S(dir / "paint.mtrl");
  Material red;
  red.reset();
  red.color = Vec4(0.8f, 0.1f, 0.1f, 1);
  ASSERT_TRUE(red.save(file));
  {
    DisplayLockScope lock;
    ball.createParts(1);
    ball.parts[0].geometry.createBall(Ball(1, Vec(0, 0, 0)), VTX_NRM, 24, 12);
    ball.parts[0].buildRender(false);
    MaterialRef m;
    m.get(file);
    ASSERT_TRUE(m);
    ball.parts[0].setMaterial(m, 0);
    ball.computeBox();
    ball.pickTechniques();
  }
  Color before = drawn();
  EXPECT_GT(before.r, before.g + 60) << "red before";

  // The editor's own material, made green and saved over the file the ball draws with.
  MaterialEditor2 &e = MaterialEditorObj;
  e.setMaterial(MaterialRef(), false);
  e.toGui();
  e.sliders[0].setOffset(0.1f, true, true);
  e.sliders[1].setOffset(0.8f, true, true);
  e.sliders[2].setOffset(0.1f, true, true);
  e.fromGui();
  ASSERT_TRUE(e.save(file));
  Color after = drawn();
  EXPECT_GT(after.g, after.r + 60) << "green after the save";
}

} // namespace
} // namespace KV
