// The object properties window on the GL device, headless, as the editors' program builds it:
// with "Preview" on, the shown object's mesh is drawn in the window's square view, fitted to a
// size of 1, lit from the camera's side; compared with a golden picture of the window and probed
// on the mesh and on the view's background.
#include "WorldScreenFixture.h"
#include "edit/EditorFrame.h"
#include "edit/world/ObjectProperties.h"
#include "graphics/Renderer.h"
#include "gui/Gui.h"
#include "input/Mouse.h"
#include "mesh/Material.h"
#include "mesh/MaterialTech.h"
#include "mesh/Sky.h"
#include "misc/App.h"
#include "port/gpu/Device.h"
#include "tools/editor/EditorHost.h"

#include "graphics/HeadlessDisplay.h"
#include "Golden.h"

namespace KV {
namespace {

using namespace Edit;

const Int W = 320, H = 240;

struct ObjectPreviewDraw : KV::Test::WorldScreenTest {
  Material red;
  Mesh mesh;
  static void SetUpTestSuite() { createDisplay(W, H); }
  void SetUp() override {
    KV::Test::WorldTest::SetUp();
    openScreen();
  }
  void TearDown() override {
    ObjectPropertiesWin.fileParams.del();
    closeScreen();
    mesh.del();
    red.reset();
    KV::Test::WorldTest::TearDown();
  }
  std::vector<Byte> drawn() {
    return drawScreen(W, H, "object_preview.png");
  }
  static Int pxX(Flt sx) { return Int((sx + Display.extent.x) * W / (2 * Display.extent.x)); }
  static Int pxY(Flt sy) { return Int((Display.extent.y - sy) * H / (2 * Display.extent.y)); }
};

TEST_F(ObjectPreviewDraw, ThePreviewDrawsTheShownMeshFitted) {
  ObjectProperties &w = ObjectPropertiesWin;
  red.reset();
  red.color = Vec4(0.9f, 0.15f, 0.1f, 1);
  // A box four units wide: the preview scales it to one and centres it.
  MeshPart &p = mesh.parts.add();
  p.geometry.createBox(Box(Vec(-2, 0, -1), Vec(2, 2, 1)));
  mesh.box = Box(Vec(-2, 0, -1), Vec(2, 2, 1));
  mesh.computeNormals();
  mesh.buildRender(false);
  mesh.parts[0].setMaterial(MaterialRef::Of(&red), 0);
  mesh.pickTechniques();
  w.fileParams.setMesh(true, MeshRef::Of(&mesh));
  w.refresh();
  w.previewButton.setState(true, true);
  w.togglePreview();
  ASSERT_FALSE(w.hidden);
  ASSERT_FALSE(w.preview.hidden);
  std::vector<Byte> px = drawn();
  Vec2 at = w.preview.screenPos();
  Rectangle r = w.preview.rect;
  // The middle of the view shows the lit red box; its corner the view's clear colour.
  Int cx = pxX(at.x + r.width() / 2), cy = pxY(at.y - r.height() / 2);
  const Byte *mid = &px[(size_t(cy) * W + cx) * 4];
  EXPECT_GT(mid[0], 80);
  EXPECT_LT(mid[1], mid[0] / 2);
  Int kx = pxX(at.x + 0.01f * r.width()), ky = pxY(at.y - 0.99f * r.height());
  const Byte *corner = &px[(size_t(ky) * W + kx) * 4];
  EXPECT_LT(std::abs(corner[0] - corner[1]), 30) << "no red at the corner";
  // Only the view is compared: the rest of the screen belongs to the World Editor.
  Int x0 = pxX(at.x) + 1, y0 = pxY(at.y) + 1, x1 = pxX(at.x + r.width()) - 1, y1 = pxY(at.y - r.height()) - 1;
  ASSERT_TRUE(x0 >= 0 && y0 >= 0 && x1 <= W && y1 <= H) << "the view lies on the screen";
  ASSERT_GT(x1 - x0, 16);
  ASSERT_GT(y1 - y0, 16);
  std::vector<Byte> view;
  for (Int y = y0; y < y1; y++) view.insert(view.end(), &px[(size_t(y) * W + x0) * 4], &px[(size_t(y) * W + x1) * 4]);
  KV::Test::ExpectGoldenRgba(view, x1 - x0, y1 - y0, KV::Test::GoldenFolder(__FILE__), "object_preview.png", 8, 0.01f);
  w.fileParams.del();
}

} // namespace
} // namespace KV
