// The Model Editor drawn on the GL device, headless, as the editors' program builds it, over a box
// with a two-bone skeleton and an animation: probes at the views, the header's row and the
// timeline (its grey strip, the green time marker, a strong key, an event), and a golden of the
// Animation mode (tests/edit/model/golden/; KV_WRITE_GOLDENS=1 writes it from what is drawn). A
// picture of each mode is left in the build's test folder for a look.
#include "ModelEditorFixture.h"
#include "graphics/Renderer.h"
#include "math/Ball.h"
#include "mesh/MaterialTech.h"
#include "mesh/MeshDraw.h"
#include "mesh/Sky.h"
#include "port/gpu/Device.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "graphics/HeadlessDisplay.h"
#include "Golden.h"

namespace KV {
namespace {

using namespace Edit;

const Int W = 320, H = 180;

struct ModelEditorDraw : testing::Test {
  ModelEditor &e = ModelEditorObj;
  static void SetUpTestSuite() {
    // What the program's start-up installs before the display makes the renderer: the materials'
    // techniques and the sky; once per process, as each chains the hook it finds.
    static Bool installed = false;
    if (!installed) {
      InstallMaterialTechHooks();
      InstallSkyHooks();
      installed = true;
    }
    Display.settings.bloomScale = 0;
    KV::Test::CreateSuiteDisplay(KV_ENGINE_PAK, W, H);
  }
  static void TearDownTestSuite() { KV::Test::DeleteSuiteDisplay(); }
  void SetUp() override {
    App.active = true;
    Mouse.pos = Vec2(-10, -10);
    ActiveEditor = EDITOR_NONE;
    BuildEditorControls(*Gui.activeDesktop);
    SetActiveEditor(EDITOR_MODEL);
    e.mesh.createParts(1);
    e.mesh.parts[0].geometry.createBox(Box(Vec(-0.5f, 0, -0.5f), Vec(0.5f, 1.8f, 0.5f)));
    e.mesh.parts[0].geometry.computeNormals();
    e.mesh.computeBox();
    e.skeleton.setBoneCount(2);
    std::strcpy(e.skeleton.bones[0].name, "root");
    std::strcpy(e.skeleton.bones[1].name, "top");
    e.skeleton.bones[1].parent = 0;
    // Standing in the box, one above the other.
    for (Int i = 0; i < 2; i++) {
      e.skeleton.bones[i].pos = Vec(0, 0.9f * i, 0);
      e.skeleton.bones[i].dir = Vec(0, 1, 0);
      e.skeleton.bones[i].perp = Vec(0, 0, 1);
      e.skeleton.bones[i].length = 0.9f;
    }
    e.mesh.buildRender(true);
    e.mesh.pickTechniques();
    e.animation.length = 1;
    AnimationKeys &root = e.animation.root;
    root.poss.setNum(3);
    for (Int i = 0; i < 3; i++) root.poss[i] = PositionKey{i * 0.5f, Vec(0, 0, 0), Vec(0, 0, 0)};
    root.orns.setNum(1);
    root.orns[0].time = 0.25f;
    root.orns[0].orn = Orientation(Vec(0, 0, 1), Vec(0, 1, 0));
    root.orns[0].tan = Orientation(Vec(0, 0, 0), Vec(0, 0, 0));
    e.animation.setEventCount(1);
    std::strcpy(e.animation.events[0].name, "step");
    e.animation.events[0].time = 0.75f;
    e.refreshAfterLoad();
    e.frameViews();
  }
  void TearDown() override {
    DeleteEditorControls();
    for (EditorHooks &h : Editors) h = EditorHooks();
    ActiveEditor = EDITOR_NONE;
    App.active = false;
  }
  static Int pxX(Flt sx) { return Int((sx + Display.extent.x) * W / (2 * Display.extent.x)); }
  static Int pxY(Flt sy) { return Int((Display.extent.y - sy) * H / (2 * Display.extent.y)); }
  static const Byte *at(const std::vector<Byte> &px, Int x, Int y) { return &px[(size_t(y) * W + x) * 4]; }
  // Pixels of the front view (top left) within 8 per channel of a colour.
  Int count(const std::vector<Byte> &px, const Color &c) const {
    const Rectangle &v = e.views.views[0].viewport.rect;
    Int n = 0;
    for (Int y = pxY(v.max.y) + 1; y < pxY(v.min.y) - 1; y++)
      for (Int x = pxX(v.min.x) + 1; x < pxX(v.max.x) - 1; x++) {
        const Byte *p = at(px, x, y);
        n += std::abs(p[0] - c.r) <= 8 && std::abs(p[1] - c.g) <= 8 && std::abs(p[2] - c.b) <= 8;
      }
    return n;
  }
  static std::vector<Byte> drawn(const char *name) {
    std::vector<Byte> px(size_t(W) * H * 4);
    {
      DisplayLockScope lock;
      // A few frames, as the program draws them: the views' exposure settles over frames.
      for (Int i = 0; i < 4; i++) {
        Renderer.update();
        Display.viewRect(nullptr);
        ClearColor(Color(64, 64, 64, 255));
        Gui.draw();
      }
      EXPECT_TRUE(D3DDevice->readBackBuffer(0, 0, W, H, px.data()));
    }
    KV::Test::SaveRgbaPng(px, W, H, std::string(KV_TEST_OUTPUT) + "/model_editor_" + name + ".png");
    return px;
  }
};

TEST_F(ModelEditorDraw, EachModeDrawsItsViewsAndAnimationItsTimeline) {
  static const char *const names[6] = {"mesh", "skeleton", "animation", "physics", "particle", "destructible"};
  for (Int m = 0; m < 6; m++) {
    e.setMode(m);
    e.setAnimTime(0.5f);
    std::vector<Byte> px = drawn(names[m]);
    // The main view's centre shows the box in the modes that draw the mesh; the sky elsewhere.
    const Rectangle &v = e.views.mainView().viewport.rect;
    const Byte *centre = at(px, pxX((v.min.x + v.max.x) / 2), pxY((v.min.y + v.max.y) / 2));
    const Byte *corner = at(px, pxX(v.max.x - 0.05f), pxY(v.min.y + 0.3f));
    Bool drawsMesh = m <= Mode::MODE_PHYSICS;
    Int d = std::abs(centre[0] - corner[0]) + std::abs(centre[1] - corner[1]) + std::abs(centre[2] - corner[2]);
    EXPECT_EQ(d > 30, drawsMesh) << names[m] << ": the box against the sky";
    // The strip at the bottom edge only in Animation mode.
    // Between the strip's top edge and the first row's line.
    const Byte *strip = at(px, pxX(e.timelineRect.min.x + 0.3f), pxY(e.timelineRect.min.y + 0.1f * 0.93f));
    Bool grey = std::abs(strip[0] - 153) <= 2 && std::abs(strip[1] - 153) <= 2 && std::abs(strip[2] - 153) <= 2;
    EXPECT_EQ(grey, m == Mode::MODE_ANIMATION) << names[m];
  }
  // Animation mode: the time marker, the first root position key (row 2) and the event.
  e.setMode(Mode::MODE_ANIMATION);
  // The marker is 0.007 wide, under a pixel here: a time whose place is pixel 160's centre.
  e.setAnimTime(160.5f / W);
  e.keyRow = 2;
  std::vector<Byte> px = drawn("timeline");
  // The whole frame: within 6 per channel on all but 0.5% of the pixels.
  KV::Test::ExpectGoldenRgba(px, W, H, KV::Test::GoldenFolder(__FILE__), "animation_mode.png", 6, 0.005f);
  const Rectangle &r = e.timelineRect;
  const Byte *marker = at(px, 160, pxY(r.min.y + 0.1f * 0.93f));
  EXPECT_EQ(marker[1], 255) << "the green time marker";
  EXPECT_EQ(marker[0], 0);
  const Byte *key = at(px, pxX(e.timeToX(0.0f) + 0.003f), pxY(r.min.y + 0.1f * 3 / 6));
  EXPECT_NEAR(key[0], 64, 3) << "a strong position key";
  EXPECT_NEAR(key[1], 96, 3);
  EXPECT_NEAR(key[2], 255, 3);
  const Byte *orn = at(px, pxX(e.timeToX(0.25f)), pxY(r.min.y + 0.1f * 5 / 6));
  EXPECT_GT(orn[0], 200) << "an orientation key of another row: red, faded over the grey";
  EXPECT_LT(orn[1], 140);
  const Byte *event = at(px, pxX(e.timeToX(0.75f)), pxY(r.min.y + 0.1f / 6));
  EXPECT_GT(event[0], 230) << "the event in magenta";
  EXPECT_LT(event[1], 30);
  EXPECT_GT(event[2], 230);
}

TEST_F(ModelEditorDraw, HelpersShowTheSkeletonTheBodyAndTheSelection) {
  const Color white(255, 255, 255, 255), yellow(255, 255, 0, 255), orange(255, 128, 0, 255), green(64, 255, 128, 255);
  e.physBody.newPart().create(Box(Vec(-0.6f, 0, -0.6f), Vec(0.6f, 1.9f, 0.6f)), 1);
  // Mesh mode: the mesh alone; a selected face and vertex show over it.
  e.setMode(Mode::MODE_MESH);
  std::vector<Byte> plain = drawn("helpers_mesh");
  EXPECT_EQ(count(plain, yellow), 0);
  EXPECT_EQ(count(plain, green), 0) << "no physical body outside Physics mode";
  e.selectPart(0, false);
  const MeshGeometry &g = e.mesh.parts[0].geometry;
  for (Int q = 0; q < g.quad.count; q++)
    if (g.vtx.pos[g.quad.ind[q].x].z < -0.4f && g.vtx.pos[g.quad.ind[q].y].z < -0.4f &&
        g.vtx.pos[g.quad.ind[q].z].z < -0.4f)
      e.selFaces.add(Int(UInt(q) | FACE_QUAD)); // the side the front view looks at
  ASSERT_EQ(e.selFaces.count, 1);
  e.selVertices.add(g.quad.ind[e.selFaces[0] & ~FACE_QUAD].x);
  std::vector<Byte> selected = drawn("helpers_selection");
  const Rectangle &v = e.views.views[0].viewport.rect;
  const Byte *face = at(selected, pxX((v.min.x + v.max.x) / 2), pxY((v.min.y + v.max.y) / 2));
  const Byte *before = at(plain, pxX((v.min.x + v.max.x) / 2), pxY((v.min.y + v.max.y) / 2));
  // Orange at alpha 110 over the lit face: red stays up, blue falls to 57 %.
  EXPECT_GE(face[0], before[0]) << "the selected face is tinted orange";
  EXPECT_NEAR(face[2], before[2] * 145 / 255, 3);
  EXPECT_GT(count(selected, yellow), 0) << "the selected vertex";

  // Skeleton mode: the bones in white, the hovered one yellow, the selected one orange.
  e.setMode(Mode::MODE_SKELETON);
  std::vector<Byte> bones = drawn("helpers_skeleton");
  EXPECT_GT(count(bones, white), count(plain, white) + 20);
  EXPECT_EQ(count(bones, yellow), 0);
  e.hoverBone = 1;
  e.selBone = 0;
  std::vector<Byte> marked = drawn("helpers_bones_marked");
  EXPECT_GT(count(marked, yellow), 10);
  EXPECT_GT(count(marked, orange), 10);

  // Physics mode: the body's box in green, orange once selected.
  e.setMode(Mode::MODE_PHYSICS);
  std::vector<Byte> body = drawn("helpers_physics");
  EXPECT_GT(count(body, green), 20);
  EXPECT_EQ(count(body, orange), 0);
  e.selPhysPart = 0;
  std::vector<Byte> picked = drawn("helpers_physics_selected");
  EXPECT_EQ(count(picked, green), 0);
  EXPECT_GT(count(picked, orange), 20);
}

// The billboard of a ball: its picture covers the circle and is clear in the corners, and the
// new level is crossed quads in an alpha-tested material over that picture, saved beside the mesh.
// The simplify window's pass makes its result's buffers on the worker, so the Gui thread only
// picks techniques at hand-over; a caller holding the display's lock can still wait for a pass.
TEST_F(ModelEditorDraw, TheSimplifyWorkerBuildsItsResultsBuffers) {
  e.setMode(Mode::MODE_MESH);
  e.mesh.del();
  e.mesh.createParts(1);
  e.mesh.parts[0].geometry.createBall(Ball(0.5f, Vec(0, 1, 0)), 0, 32, 16);
  e.mesh.parts[0].geometry.computeNormals();
  e.mesh.computeBox();
  e.mesh.buildRender(true);
  e.mesh.pickTechniques();
  MeshSimplifyClass &w = MeshSimplifyWin;
  e.toggleMeshTool(MESH_TOOL_SIMPLIFY);
  ASSERT_FALSE(w.hidden);
  w.settings.posDistance = 0.1f;
  Gui.update(); // copies the source, starts a pass
  ASSERT_TRUE(w.worker.waitEnd(20000));
  ASSERT_TRUE(w.resultReady);
  ASSERT_EQ(w.result.parts.count, 1);
  const MeshPart &made = w.result.parts[0];
  EXPECT_GT(made.geometry.vtx.count, 0);
  EXPECT_LT(made.geometry.vtx.count, e.mesh.parts[0].geometry.vtx.count);
  EXPECT_TRUE(made.render.is()) << "made by the worker";
  EXPECT_EQ(made.render.vertexCount(), made.geometry.vtx.count);
  Gui.update(); // shows it, starts the next pass
  ASSERT_EQ(w.shown.parts.count, 1);
  EXPECT_TRUE(w.shown.parts[0].render.is());
  EXPECT_NE(w.shown.parts[0].techs[0], nullptr) << "picked at hand-over";
  {
    DisplayLockScope lock;
    Gui.update();
    ASSERT_TRUE(w.worker.active());
    // Time for the pass to reach its buffers and wait for the lock held here.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    w.hide(); // waits for the pass, out of the display's lock
  }
  EXPECT_FALSE(w.worker.created());
}

TEST_F(ModelEditorDraw, ABillboardLevelShowsAPictureOfTheMesh) {
  KV::Test::TempDir dir{"kv_billboard"};
  e.setMode(Mode::MODE_MESH);
  e.mesh.del();
  e.mesh.createParts(1);
  e.mesh.parts[0].geometry.createBall(Ball(0.5f, Vec(0, 1, 0)), 0, 32, 16);
  e.mesh.parts[0].geometry.computeNormals();
  e.mesh.computeBox();
  e.mesh.buildRender(true);
  Material blue;
  blue.reset();
  blue.color = Vec4(0.2f, 0.6f, 0.9f, 1);
  blue.refreshDerived();
  e.mesh.parts[0].setMaterial(MaterialRef::Of(&blue), 0);
  e.mesh.pickTechniques();
  EXPECT_FALSE(MeshEditLodWin.buildBillboard(64, 2)) << "a mesh never saved has no folder for the picture";
  EXPECT_EQ(e.mesh.levels.count, 0);
  e.meshPath = KV::Test::S(dir / "ball.mesh");
  ASSERT_TRUE(MeshEditLodWin.buildBillboard(64, 2));
  ASSERT_EQ(e.mesh.levels.count, 1);
  EXPECT_EQ(e.lod, 1) << "the new level is edited";
  EXPECT_GT(e.mesh.levels[0].distance, 0);
  const MeshPart &part = e.mesh.levels[0].parts[0];
  EXPECT_EQ(part.geometry.quad.count, 2);
  ASSERT_TRUE(part.materials[0]);
  EXPECT_EQ(part.materials[0]->technique, MTECH_ALPHA_TEST);
  ASSERT_TRUE(part.materials[0]->base0);
  Image picture;
  ASSERT_TRUE(picture.loadFile(KV::Test::S(dir / "ball billboard.gfx")));
  EXPECT_TRUE(std::filesystem::exists(dir / "ball billboard.mtrl"));
  EXPECT_EQ(picture.w, 64);
  ASSERT_TRUE(picture.lock(IMAGE_LOCK_READ));
  // The whole picture: within 4 per channel on all but 1% of the pixels (the disc's rim).
  std::vector<Byte> px(size_t(64) * 64 * 4);
  for (Int y = 0; y < 64; y++)
    for (Int x = 0; x < 64; x++) {
      Color c = picture.getColor(x, y);
      Byte *o = &px[(size_t(y) * 64 + x) * 4];
      o[0] = c.r, o[1] = c.g, o[2] = c.b, o[3] = c.a;
    }
  KV::Test::ExpectGoldenRgba(px, 64, 64, KV::Test::GoldenFolder(__FILE__), "billboard_ball.png", 4, 0.01f);
  struct Probe {
    Int x, y;
    Bool covered;
  };
  const Probe probes[] = {{32, 32, true}, {32, 3, true}, {3, 32, true}, {60, 32, true}, {2, 2, false}, {61, 61, false}};
  for (const Probe &p : probes) {
    Color c = picture.getColor(p.x, p.y);
    if (p.covered) {
      EXPECT_GE(c.a, 250) << p.x << "," << p.y;
      // The material's own colour, unlit.
      EXPECT_NEAR(c.r, 51, 3) << p.x << "," << p.y;
      EXPECT_NEAR(c.g, 153, 3) << p.x << "," << p.y;
      EXPECT_NEAR(c.b, 230, 3) << p.x << "," << p.y;
    } else {
      EXPECT_LE(c.a, 5) << p.x << "," << p.y;
    }
  }
  picture.unlock();
  // The quads stand at the box's vertical axis, as wide as the ball.
  Box box;
  ASSERT_TRUE(part.geometry.computeBox(box));
  EXPECT_NEAR(box.min.y, 0.5f, 1e-3f);
  EXPECT_NEAR(box.max.y, 1.5f, 1e-3f);
  EXPECT_NEAR(box.max.x, 0.5f, 1e-2f);
  ASSERT_TRUE(e.undo());
  EXPECT_EQ(e.mesh.levels.count, 0);
  e.mesh.del();
  ModelUndo.clear();
  MaterialStore.del();
  ImageStore.del();
}

} // namespace
} // namespace KV
