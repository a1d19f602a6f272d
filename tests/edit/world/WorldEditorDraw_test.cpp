// The World Editor on the GL device, headless, as the editors' program builds it, over a world of
// 2 x 2 sloped areas: the technique hooks as a table (view options, material counts, draw types),
// the cursor found on the terrain, on the grid plane, clamped inside the terrain cells and left
// alone by a ray away from the plane, and a picture of the four views in each mode (left in the
// build's test folder) with probes on the terrain.
#include "WorldScreenFixture.h"
#include "edit/EditorFrame.h"
#include "edit/world/WorldEditorScreen.h"
#include "graphics/Camera.h"
#include "graphics/Renderer.h"
#include "graphics/Shader.h"
#include "game/ObjectParams.h"
#include "gui/Gui.h"
#include "input/Mouse.h"
#include "mesh/Material.h"
#include "mesh/MaterialTech.h"
#include "mesh/Sky.h"
#include "misc/App.h"
#include "misc/Text.h"
#include "port/gpu/Device.h"
#include "tools/editor/EditorHost.h"

#include "graphics/HeadlessDisplay.h"
#include "Golden.h"

namespace KV {
namespace Edit {
ShaderTech *WorldEditorTechHook(Int drawType, const MaterialSet *set, UInt components, Int lod, Bool tessAllowed);
}
namespace {

using namespace Edit;
using KV::Test::S;
using KV::Test::Bytes;
using KV::Test::WriteBytes;

const Int W = 320, H = 180;

struct WorldEditorDraw : KV::Test::WorldScreenTest {
  Material grass;
  static void SetUpTestSuite() { createDisplay(W, H); }
  void SetUp() override {
    KV::Test::WorldTest::SetUp();
    openScreen();
    grass.reset();
    grass.color = Vec4(0.3f, 0.7f, 0.2f, 1);
    makeAreas(grass, 0.1f); // rising towards +x
    we.loadedCells = we.terrainCells = we.objectCells = RectangleI(0, 0, 1, 1);
    we.updateViewOptions();
  }
  void TearDown() override {
    closeScreen();
    viewTextures = viewNoMaterial = true;
    viewMaterialCount = false;
    KV::Test::WorldTest::TearDown();
  }
  Viewport4::View &main() { return we.gui().views.mainView(); }
  // The main view looks straight down on (x, z) from height h (a negative pitch looks down).
  void lookDown(Flt x, Flt z, Flt h) {
    for (Viewport4::View &v : we.gui().views.views) {
      v.camera.setOrbit(Vec(x, 0, z), 0, -1.5707f, 0, h);
      v.viewport.from = 0.5f;
      v.viewport.range = 1000;
    }
  }
  Vec2 mainCentre() {
    const Rectangle &r = main().viewport.rect;
    Vec2 p = main().viewport.screenPos();
    return Vec2(p.x + r.width() / 2, p.y - r.height() / 2);
  }
  static Int pxX(Flt sx) { return Int((sx + Display.extent.x) * W / (2 * Display.extent.x)); }
  static Int pxY(Flt sy) { return Int((Display.extent.y - sy) * H / (2 * Display.extent.y)); }
  std::vector<Byte> drawn(const std::string &name) {
    return drawScreen(W, H, "world_editor_" + name + ".png");
  }
  static const Byte *at(const std::vector<Byte> &px, Int x, Int y) { return &px[(size_t(y) * W + x) * 4]; }
};

ShaderTech *Tech(CChar8 *name) { return ShaderStore.getOrExit(Str(u"World Editor"), Str(), false)->requireTech(name); }

TEST_F(WorldEditorDraw, TechniqueHooksByViewOptionsAndMaterialCount) {
  Material m[3];
  for (Material &x : m) x.reset();
  MaterialSet sets[4];
  for (Int n = 1; n < 4; n++)
    for (Int i = 0; i < n; i++) sets[n].m[i] = &m[i];
  const UInt comps = VTX_POS | VTX_NRM | VTX_MATERIAL;
  struct Case {
    Bool textures, noMaterial, count;
    Int materials, drawType;
    CChar8 *tech; // null: none; "default": the display's own choice
  };
  const Case cases[] = {
      {true, true, true, 1, PASS_SOLID, "Green"},       {true, true, true, 2, PASS_SOLID, "Yellow"},
      {true, true, true, 3, PASS_SOLID, "Red"},         {true, true, true, 0, PASS_SOLID, "White"},
      {true, true, true, 3, PASS_SIMPLE, "Red"},        {true, true, true, 2, PASS_SOLID_REFLECTION, "Yellow"},
      {true, true, true, 2, PASS_AMBIENT, nullptr},     {true, true, true, 2, PASS_BLEND, nullptr},
      {false, true, false, 2, PASS_SOLID, "White"},     {false, true, false, 1, PASS_AMBIENT, nullptr},
      {true, false, false, 0, PASS_SOLID, nullptr},     {true, true, false, 1, PASS_SOLID, "default"},
      {true, true, false, 2, PASS_SHADOW_MAP, "default"},
  };
  we.cursorTech = we.cursorTechTextured = nullptr;
  for (const Case &c : cases) {
    viewTextures = c.textures, viewNoMaterial = c.noMaterial, viewMaterialCount = c.count;
    const MaterialSet *set = c.materials ? &sets[c.materials] : &sets[0];
    ShaderTech *got = WorldEditorTechHook(c.drawType, set, comps, 0, true);
    ShaderTech *want = !c.tech ? nullptr
                       : std::string(c.tech) == "default" ? MaterialTech(DrawPass(c.drawType), set, comps, 0, true)
                                                          : Tech(c.tech);
    EXPECT_EQ(got, want) << c.materials << " materials, draw type " << c.drawType << ", " << (c.tech ? c.tech : "none");
  }
  viewTextures = false;
  EXPECT_EQ(WorldEditorTechHook(PASS_SOLID, &sets[1], comps | VTX_COLOR, 0, true), Tech("WhiteVtx"));
  // The cursor's techniques take the blend pass over every option.
  we.cursorTech = Tech("Circle");
  we.cursorTechTextured = Tech("CircleT");
  EXPECT_EQ(WorldEditorTechHook(PASS_BLEND, &sets[1], comps, 0, true), Tech("CircleT"));
  EXPECT_EQ(WorldEditorTechHook(PASS_BLEND, &sets[1], comps, 1, true), Tech("Circle"));
  EXPECT_EQ(WorldEditorTechHook(PASS_BLEND, &sets[1], comps, 0, false), Tech("Circle"));
  // Pushed and popped: the display's hook is put back.
  DisplayClass::TechHook before = Display.techHook();
  DisplayClass::TechHook previous = we.pushTechHooks();
  EXPECT_EQ(Display.techHook(), &WorldEditorTechHook);
  we.popTechHooks(previous);
  EXPECT_EQ(Display.techHook(), before);
  // Every technique of the shader file is there.
  for (CChar8 *name : {"Circle", "CircleT", "Square", "SquareT", "Grid", "GridT", "White", "WhiteVtx", "Green", "Yellow", "Red"})
    EXPECT_NE(Tech(name), nullptr) << name;
}

TEST_F(WorldEditorDraw, CursorOnTheTerrainOnThePlaneClampedAndAwayFromThePlane) {
  we.setMode(0);
  lookDown(40, 72, 60);
  Mouse.pos = mainCentre();
  we.updateCursor(&main().viewport);
  ASSERT_TRUE(we.cursorHit);
  EXPECT_TRUE(we.cursorOnTerrain);
  EXPECT_NEAR(we.cursorPos.x, 40, 0.5f);
  EXPECT_NEAR(we.cursorPos.z, 72, 0.5f);
  EXPECT_NEAR(we.cursorPos.y, we.heightAt(Vec2(we.cursorPos.x, we.cursorPos.z)), 1e-3f);
  EXPECT_GT(we.cursorPos.y, 0.5f); // the slope: 0.1 of the area size per area, x = 40 is 0.625 along
  EXPECT_EQ(we.cursorCell, VecI2(0, 1));
  EXPECT_EQ(we.cursorMove[0], we.cursorPos.x);

  // Terrain out of reach: the ray meets the grid plane, and the point is kept inside the cells.
  we.gridLevel = -3;
  we.terrainCells = RectangleI(0, 0, 0, 0);
  Vec prev = we.cursorPos;
  we.updateCursor(&main().viewport);
  ASSERT_TRUE(we.cursorHit);
  EXPECT_FALSE(we.cursorOnTerrain);
  EXPECT_FLOAT_EQ(we.cursorPos.y, -3);
  EXPECT_FLOAT_EQ(we.cursorPos.z, 64 - 0.0002f);
  EXPECT_NEAR(we.cursorPos.x, 40, 0.5f);
  EXPECT_EQ(we.cursorMove[2], prev.x);
  EXPECT_EQ(we.cursorMove[3], prev.z);

  // A ray away from the plane: no hit, the position stays, the move is still copied.
  we.gridLevel = 100;
  Vec kept = we.cursorPos;
  we.updateCursor(&main().viewport);
  EXPECT_FALSE(we.cursorHit);
  EXPECT_TRUE(we.cursorValid);
  EXPECT_EQ(we.cursorPos.x, kept.x);
  EXPECT_EQ(we.cursorPos.z, kept.z);
  EXPECT_EQ(we.cursorMove[0], kept.x);
  EXPECT_EQ(we.cursorMove[2], kept.x);
  // Without a view: the remembered one.
  we.gridLevel = 0;
  we.updateCursor(nullptr);
  EXPECT_TRUE(we.cursorValid);
}

TEST_F(WorldEditorDraw, EachModeDrawsTheTerrainInTheViews) {
  lookDown(64, 64, 150);
  Mouse.pos = mainCentre();
  static const char *const names[5] = {"terrain", "objects", "waypoints", "water", "paths"};
  for (Int m = 0; m < 5; m++) {
    we.setMode(m);
    we.updateCursor(&main().viewport);
    std::vector<Byte> px = drawn(names[m]);
    // The terrain fills the middle of the main view (bottom left): lit grass, not the background.
    const Byte *p = at(px, pxX(mainCentre().x + 0.05f), pxY(mainCentre().y + 0.05f));
    EXPECT_GT(p[1], p[2]) << names[m] << ": green over blue";
    EXPECT_GT(p[1], 40) << names[m];
  }
  // The number of materials: one material reads green, drawn flat by the editor's technique.
  MainMenu.setOn(u"WE View/Heightmaps number of Materials", true, true);
  we.updateViewOptions();
  std::vector<Byte> px = drawn("material_count");
  const Byte *p = at(px, pxX(mainCentre().x + 0.05f), pxY(mainCentre().y + 0.05f));
  EXPECT_GT(p[1], 2 * p[0]) << "green";
  EXPECT_GT(p[1], 2 * p[2]) << "green";
  MainMenu.setOn(u"WE View/Heightmaps number of Materials", false, true);
}

TEST_F(WorldEditorDraw, DropsOpenAWorldOrInsertAnObjectAtTheCursor) {
  struct Case {
    const char *file;
    Bool inserts;
  };
  lookDown(40, 72, 60);
  Mouse.pos = mainCentre();
  Gui.update(); // the views learn which of them is under the mouse
  ObjectParams params;
  params.matrix.identity();
  std::string objFile = tmp / "stone.obj";
  ASSERT_TRUE(params.save(S(objFile)));
  WriteBytes(tmp / "notes.xyz", Bytes{'x'});
  const Case cases[] = {{"stone.obj", true}, {"notes.xyz", false}, {"missing.obj", false}};
  for (const Case &c : cases) {
    Int before = we.objects.count();
    EXPECT_FALSE(we.drop(S(tmp / c.file))) << c.file;
    EXPECT_EQ(we.objects.count(), before + (c.inserts ? 1 : 0)) << c.file;
    if (c.inserts) {
      const Obj &o = we.objects.elm(before);
      EXPECT_NEAR(o.pos().x, 40, 0.5f);
      EXPECT_NEAR(o.pos().z, 72, 0.5f);
      EXPECT_TRUE(o.selected);
    }
  }
  // A world folder opens: its session list has nothing left over, so it opens at once.
  std::string other = tmp / "Other.world";
  FolderCreate(S(other + "/Edit/Area"));
  we.worldChanged = false;
  EXPECT_TRUE(we.drop(S(other)));
  EXPECT_TRUE(EqualPath(we.worldFolder, S(other)));
}

} // namespace
} // namespace KV
