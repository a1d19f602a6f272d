// The terrain brushes on the GL device, headless, as the editors' program builds them: strokes
// driven by pushed mouse events over a world of 2 x 2 areas in the terrain mode, for the height,
// material and colour brushes, each with a picture before and after (left in the build's test
// folder) and probes on the terrain; the uploaded vertex buffers hold the painted heights.
#include "../WorldScreenFixture.h"
#include "edit/EditorFrame.h"
#include "edit/material/MaterialEditor.h"
#include "edit/material/MaterialList.h"
#include "edit/world/ObjectProperties.h"
#include "edit/world/ObjectWindows.h"
#include "edit/world/WorldEditorScreen.h"
#include "edit/world/tools/ColorBrush.h"
#include "edit/world/tools/HeightBrush.h"
#include "edit/world/tools/MaterialBrush.h"
#include "edit/world/tools/ObjBrush.h"
#include "edit/world/tools/TerrainImport.h"
#include "misc/Text.h"
#include "graphics/Renderer.h"
#include "gui/Gui.h"
#include "input/Mouse.h"
#include "mesh/Material.h"
#include "mesh/MaterialTech.h"
#include "mesh/Sky.h"
#include "misc/App.h"
#include "misc/PakSet.h"
#include "misc/Secure.h"
#include "Source/GameSettings.h"
#include "port/gpu/Device.h"
#include "tools/editor/EditorHost.h"
#include "tools/editor/WorldEditorHost.h"

#include "Golden.h"
#include "graphics/HeadlessDisplay.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace KV {
namespace {

using namespace Edit;
using KV::Test::S;

const Int W = 320, H = 180;

struct BrushDraw : KV::Test::WorldScreenTest {
  Material grass, rock;
  static void SetUpTestSuite() { createDisplay(W, H); }
  void SetUp() override {
    KV::Test::WorldTest::SetUp();
    openScreen();
    grass.reset();
    grass.color = Vec4(0.3f, 0.7f, 0.2f, 1);
    rock.reset();
    rock.color = Vec4(0.8f, 0.2f, 0.2f, 1);
    makeAreas(grass);
    we.loadedCells = we.terrainCells = RectangleI(0, 0, 1, 1);
    we.objectCells = RectangleI(-2, -2, 3, 3); // no border fade over the four areas
    we.setMode(0);
    for (Viewport4::View &v : we.gui().views.views) {
      v.camera.setOrbit(Vec(64, 0, 64), 0, -1.5707f, 0, 150);
      v.viewport.from = 0.5f;
      v.viewport.range = 1000;
    }
    BrushClassWin.setSize(10);
    BrushClassWin.soft = 0.3f;
    BrushClassWin.speed = 0.02f;
  }
  void TearDown() override {
    release(1);
    frame();
    MaterialBrushWin.setMaterial(0, MaterialRef());
    closeScreen();
    KV::Test::WorldTest::TearDown();
  }
  Viewport4::View &main() { return we.gui().views.mainView(); }
  Vec2 mainCentre() {
    const Rectangle &r = main().viewport.rect;
    Vec2 p = main().viewport.screenPos();
    return Vec2(p.x + r.width() / 2, p.y - r.height() / 2);
  }
  // One frame of the editor program: the Gui, then the World Editor's cursor and mode.
  void frame() {
    Gui.update();
    UpdateWorldEditor();
    Mouse.clear();
  }
  static void release(Int button) { Mouse.releaseButton(button); }
  // A click of button at p, one frame pushed and one released; twice makes a double click. The
  // clock stands still here: a click starts a new pair, as after a pause.
  void click(const Vec2 &p, Int button, Int times = 1) {
    Mouse.pos = p;
    Mouse.clickButton = -1;
    frame();
    for (Int i = 0; i < times; i++) {
      Mouse.push(button);
      frame();
      release(button);
      frame();
    }
  }
  static Vec2 centreOf(const GuiObj &o) {
    Vec2 p = o.screenPos();
    return Vec2(p.x + o.rect.width() / 2, p.y - o.rect.height() / 2);
  }
  // The middle of a list's first row (rows view) or first icon (icons view).
  static Vec2 firstRow(const _List &l) {
    Vec2 p = l.screenPos();
    const Flt top = p.y - (l.headerShown() ? l.columnHeight : 0);
    if (l.viewMode == 1 && l.flowRects.count) {
      const Rectangle &f = l.flowRects[0];
      return Vec2(p.x + (f.min.x + f.max.x) / 2, top + (f.min.y + f.max.y) / 2);
    }
    return Vec2(p.x + 0.05f, top - l.rowHeight / 2);
  }
  // A stroke with the right button from the main view's centre, moving right by dx per frame.
  void strokeRight(Int frames, Flt dx) {
    Mouse.pos = mainCentre();
    frame(); // the cursor is found before the push
    Mouse.push(1);
    for (Int i = 0; i < frames; i++) {
      frame();
      Mouse.pos.x += dx;
    }
    release(1);
    frame();
    frame();
  }
  std::vector<Byte> drawn(const std::string &name) {
    return drawScreen(W, H, "brush_" + name + ".png");
  }
  static Int pxX(Flt sx) { return Int((sx + Display.extent.x) * W / (2 * Display.extent.x)); }
  static Int pxY(Flt sy) { return Int((Display.extent.y - sy) * H / (2 * Display.extent.y)); }
  static const Byte *at(const std::vector<Byte> &px, Int x, Int y) { return &px[(size_t(y) * W + x) * 4]; }
  // The vertex buffer's height of the vertex at grid (x, y) of level 0's first part holding it.
  Bool bufferHeight(const Area &a, Int gx, Int gy, Flt &out) {
    const Int n = a.heightmap->resolution() - 1;
    const MeshParts &parts = a.heightmap->mesh.level(0).parts;
    for (Int i = 0; i < parts.count; i++) {
      const MeshPart &p = parts[i];
      MeshRender &r = const_cast<MeshRender &>(p.render);
      for (Int v = 0; v < p.geometry.vtx.count; v++) {
        const Vec &g = p.geometry.vtx.pos[v];
        if (std::lround(g.x * n) != gx || std::lround(g.z * n) != gy) continue;
        const Byte *data = r.vtx.lock(LOCK_READ);
        if (!data) return false;
        std::memcpy(&out, data + size_t(v) * size_t(r.vtx.vtxSize) + size_t(r.vertexOffset(VTX_POS)) + 4, 4);
        r.vtx.unlock();
        return true;
      }
    }
    return false;
  }
};

TEST_F(BrushDraw, HeightMaterialAndColourStrokesFromPushedMouseEvents) {
  Mouse.pos = mainCentre();
  frame();
  ASSERT_TRUE(we.cursorValid) << "the main view is under the mouse, no brush window";
  ASSERT_TRUE(we.cursorHit);
  const Vec start = we.cursorPos;
  const Int sx = pxX(mainCentre().x), sy = pxY(mainCentre().y);

  // Height: Down / Up with the right button raises the ground under the stroke.
  auto heightBefore = drawn("height_before");
  HeightBrushWin.selectMode(HEIGHT_DOWN_UP);
  strokeRight(12, 0.01f);
  Bool found;
  const Flt raised = we.heightAt(Vec2(start.x, start.z), &found);
  ASSERT_TRUE(found);
  EXPECT_GT(raised, 3.0f) << "12 updates of 0.02 area units at the core";
  const Area &a = *we.findArea(we.areaCell(start));
  const Int R = a.heightmap->resolution();
  const Int gx = Int(std::lround((start.x / 64 - a.xy.x) * (R - 1))), gy = Int(std::lround((start.z / 64 - a.xy.y) * (R - 1)));
  Flt inBuffer = 0;
  ASSERT_TRUE(bufferHeight(a, gx, gy, inBuffer));
  EXPECT_FLOAT_EQ(inBuffer, a.heightmap->h(gx, gy)) << "the Gui thread uploaded the painted height";
  auto heightAfter = drawn("height_after");
  EXPECT_NE(std::memcmp(heightBefore.data(), heightAfter.data(), heightBefore.size()), 0) << "the shading changed";

  // Material: rock painted over the grass turns the stroke red.
  HeightBrushWin.selectMode(-1);
  MaterialBrushWin.setMaterial(0, MaterialRef::Of(&rock));
  MaterialBrushWin.selectSlot(0);
  EXPECT_EQ(HeightBrushWin.mode, -1);
  BrushClassWin.speed = 0.3f;
  auto materialBefore = drawn("material_before");
  strokeRight(6, 0.01f);
  auto materialAfter = drawn("material_after");
  const Byte *b0 = at(materialBefore, sx, sy), *b1 = at(materialAfter, sx, sy);
  EXPECT_GT(Int(b1[0]), Int(b0[0]) + 20) << "redder";
  EXPECT_LT(Int(b1[1]), Int(b0[1])) << "less green";

  // Colour: a blue tint over the stroke.
  ColorBrushWin.slots[3].colour = Vec(0.2f, 0.3f, 1.0f);
  ColorBrushWin.select(3);
  EXPECT_EQ(MaterialBrushWin.selected, -1) << "one terrain tool at a time";
  BrushClassWin.speed = 0.5f;
  auto colourBefore = drawn("colour_before");
  strokeRight(6, 0.01f);
  ASSERT_TRUE(a.heightmap->color.is());
  EXPECT_EQ(a.heightmap->color.type, R8G8B8) << "kept as bytes once painting stopped";
  auto colourAfter = drawn("colour_after");
  const Byte *c0 = at(colourBefore, sx, sy), *c1 = at(colourAfter, sx, sy);
  EXPECT_GT(Int(c1[2]) - Int(c1[0]), Int(c0[2]) - Int(c0[0]) + 10) << "bluer";

  // Undo of the colour step takes the map away again; the height and material stay.
  ASSERT_TRUE(we.undo());
  EXPECT_FALSE(we.findArea(we.areaCell(start))->heightmap->color.is());
  EXPECT_NEAR(we.heightAt(Vec2(start.x, start.z)), raised, 1e-4f);
}

// The demo land as the world generator saves it for the editor (KV_DEMO_LAND: its folder, which
// the ctest fixture makes; copied, so that the session stays out of it): each brush strokes the
// middle of the land, with a picture before and after.
TEST_F(BrushDraw, StrokesOnTheDemoLand) {
  const char *land = std::getenv("KV_DEMO_LAND");
  if (!land || !land[0]) GTEST_SKIP() << "KV_DEMO_LAND names no land";
  std::filesystem::copy(land, tmp / "land", std::filesystem::copy_options::recursive);
  // The land's objects and materials: the game's data beside the programs, as the editor has it.
  const std::string source = std::string(KV_COMPILE_DIR) + "/Source";
  ASSERT_TRUE(std::filesystem::exists(source + "/data.pak"));
  const Str savedData = Paks.dataFolder();
  Paks.dataFolder(S(source + "/"));
  static Secure cipher = DataPakSecure();
  ASSERT_TRUE(Paks.add(S(source + "/data.pak"), &cipher));
  we.worldChanged = false;
  ASSERT_TRUE(OpenInWorldEditor(S(tmp / "land")));
  ASSERT_TRUE(we.worldFolder.length());
  ASSERT_EQ(we.loadedCells.max.x - we.loadedCells.min.x, 11) << "12 x 12 areas";
  ASSERT_EQ(we.loadedCells.max.y - we.loadedCells.min.y, 11);
  we.setMode(0);
  const Flt s = we.areaSize(), mid = 6 * s;
  for (Viewport4::View &v : we.gui().views.views) {
    v.camera.setOrbit(Vec(mid, 10, mid), 0.3f, -1.2f, 0, 90);
    v.viewport.from = 0.5f;
    v.viewport.range = 2000;
  }
  Mouse.pos = mainCentre();
  frame();
  ASSERT_TRUE(we.cursorValid && we.cursorHit && we.cursorOnTerrain);
  const Vec start = we.cursorPos;
  BrushClassWin.setSize(12);
  BrushClassWin.speed = 0.01f;
  auto before = drawn("land_height_before");
  HeightBrushWin.selectMode(HEIGHT_DOWN_UP);
  const Flt h0 = we.heightAt(Vec2(start.x, start.z));
  strokeRight(10, 0.01f);
  EXPECT_GT(we.heightAt(Vec2(start.x, start.z)), h0 + 1.0f) << "raised";
  auto after = drawn("land_height_after");
  EXPECT_NE(std::memcmp(before.data(), after.data(), before.size()), 0);
  MaterialBrushWin.setMaterial(0, MaterialRef::Of(&rock));
  MaterialBrushWin.selectSlot(0);
  BrushClassWin.speed = 0.3f;
  drawn("land_material_before");
  strokeRight(6, 0.01f);
  drawn("land_material_after");
  ColorBrushWin.slots[3].colour = Vec(0.2f, 0.3f, 1.0f);
  ColorBrushWin.select(3);
  BrushClassWin.speed = 0.5f;
  drawn("land_colour_before");
  strokeRight(6, 0.01f);
  EXPECT_TRUE(we.findArea(we.areaCell(start))->heightmap->color.is());
  drawn("land_colour_after");
  // Back to the land as it was, step by step.
  EXPECT_TRUE(we.undo());
  EXPECT_FALSE(we.findArea(we.areaCell(start))->heightmap->color.is());
  we.closeWorld();
  Paks.dataFolder(savedData);
}

TEST_F(BrushDraw, TheBrushWindowFollowsTheTerrainModeAndTheObjectBrush) {
  EXPECT_FALSE(BrushClassWin.hidden) << "the terrain mode shows it";
  EXPECT_FALSE(HeightBrushWin.hidden);
  we.setMode(1);
  EXPECT_TRUE(BrushClassWin.hidden);
  EXPECT_TRUE(HeightBrushWin.hidden);
  we.gui().imageTabs.select(1);
  frame();
  EXPECT_FALSE(ObjBrushWin.hidden) << "the object mode's Brush tab";
  EXPECT_FALSE(BrushClassWin.hidden);
  EXPECT_TRUE(we.objectBrushShown);
  we.setMode(0);
  frame();
  EXPECT_TRUE(ObjBrushWin.hidden);
  EXPECT_FALSE(BrushClassWin.hidden) << "the terrain mode keeps it";
  we.setMode(1);
  we.gui().imageTabs.select(0);
  frame();
  EXPECT_TRUE(ObjBrushWin.hidden);
  EXPECT_TRUE(BrushClassWin.hidden);
  we.setMode(0);
}

TEST_F(BrushDraw, AnObjectListDroppedAnywhereLoadsIntoTheObjectBrush) {
  ObjBrushWin.newList();
  ObjBrushWin.addObject(S(tmp / "rock.obj"));
  ASSERT_TRUE(ObjBrushWin.save(S(tmp / "obj_list.txt")));
  ObjBrushWin.newList();
  EXPECT_TRUE(we.drop(S(tmp / "obj_list.txt")));
  ASSERT_EQ(ObjBrushWin.objs.count, 1);
  EXPECT_TRUE(EqualPath(ObjBrushWin.objs[0].name, S(tmp / "rock.obj"), true));
  EXPECT_FALSE(we.drop(S(tmp / "notes.txt"))) << "another text file is no list";
  ObjBrushWin.newList();
}

// The slots reach the Material Editor and the material list as the editor program links them: a
// double click edits the slot's material, a right click chooses one from the list, and the editor
// asks for the brush's material and re-applies the slots after a change.
TEST_F(BrushDraw, MaterialSlotsOpenTheMaterialEditorAndTheMaterialList) {
  const Str savedData = Paks.dataFolder();
  Paks.dataFolder(S(tmp / ""));
  std::filesystem::create_directories(tmp / "Mtrl");
  ASSERT_TRUE(rock.save(S(tmp / "Mtrl/rock.mtrl")));
  MaterialBrush &mb = MaterialBrushWin;
  ASSERT_FALSE(mb.hidden) << "the terrain mode shows the palette";
  mb.setMaterial(2, MaterialRef::Of(&grass));
  MaterialEditorObj.hide();

  click(centreOf(mb.slotImages[2]), 0, 2);
  EXPECT_EQ(mb.selected, 2);
  EXPECT_FALSE(MaterialEditorObj.hidden);
  EXPECT_EQ(MaterialEditorObj.current.resource(), &grass) << "the slot's material is edited";
  MaterialRef selected;
  Memc<MaterialRef> filled;
  ASSERT_TRUE(MaterialLinks.worldBrushMaterials);
  MaterialLinks.worldBrushMaterials(selected, filled);
  EXPECT_EQ(selected.resource(), &grass);
  ASSERT_EQ(filled.count, 1);
  // A change in the editor reaches the slot's image.
  grass.color = Vec4(0.1f, 0.2f, 0.9f, 1);
  MaterialEditorObj.materialChanged();
  EXPECT_EQ(mb.slotImages[2].color.b, 229);

  // A double click on an empty slot selects it and leaves the editor's material alone.
  click(centreOf(mb.slotImages[5]), 0, 2);
  EXPECT_EQ(mb.selected, 5);
  EXPECT_EQ(MaterialEditorObj.current.resource(), &grass);

  // The right button selects slot 7 and opens the list for the brush; a left click on the list's
  // material puts it into the slot and closes the list.
  MaterialEditorObj.hide();
  click(centreOf(mb.slotImages[7]), 1);
  EXPECT_EQ(mb.selected, 7);
  ASSERT_FALSE(MaterialListWin.hidden);
  EXPECT_EQ(MaterialListWin.target, static_cast<Ptr>(&mb));
  ASSERT_EQ(MaterialListWin.entries.count, 1);
  for (Int i = 0; i < 4; i++) frame(); // the previews load and lay out
  ASSERT_TRUE(MaterialListWin.entries[0].material);
  click(firstRow(MaterialListWin.list), 0);
  ASSERT_TRUE(mb.materials[7]);
  EXPECT_TRUE(EqualPath(Str(MaterialStore.fileName(mb.materials[7].resource())), u"Mtrl/rock.mtrl"));
  EXPECT_TRUE(MaterialListWin.hidden);
  EXPECT_EQ(mb.material(false).resource(), mb.materials[7].resource());
  mb.setMaterial(2, MaterialRef());
  mb.setMaterial(7, MaterialRef());
  mb.selectSlot(-1);
  Paks.dataFolder(savedData);
}

// The material import's slots open the same list as the editor program links them: a left click
// toggles it for that slot, a pick from it fills that slot alone, a right click empties the slot.
TEST_F(BrushDraw, MaterialImportSlotsChooseFromTheMaterialList) {
  const Str savedData = Paks.dataFolder();
  Paks.dataFolder(S(tmp / ""));
  std::filesystem::create_directories(tmp / "Mtrl");
  ASSERT_TRUE(rock.save(S(tmp / "Mtrl/rock.mtrl")));
  MaterialImport &mi = MaterialImportWin;
  mi.activate();
  ASSERT_FALSE(mi.hidden);
  ASSERT_TRUE(MaterialListWin.hidden);

  // A second left click on the slot closes the list it opened.
  click(centreOf(mi.slotImages[2]), 0);
  ASSERT_FALSE(MaterialListWin.hidden);
  EXPECT_EQ(MaterialListWin.target, static_cast<Ptr>(&mi.slotImages[2]));
  click(centreOf(mi.slotImages[2]), 0);
  EXPECT_TRUE(MaterialListWin.hidden);

  click(centreOf(mi.slotImages[2]), 0);
  ASSERT_FALSE(MaterialListWin.hidden);
  ASSERT_EQ(MaterialListWin.entries.count, 1);
  for (Int i = 0; i < 4; i++) frame(); // the previews load and lay out
  ASSERT_TRUE(MaterialListWin.entries[0].material);
  click(firstRow(MaterialListWin.list), 0);
  EXPECT_TRUE(MaterialListWin.hidden);
  ASSERT_TRUE(mi.slotMaterials[2]);
  EXPECT_TRUE(EqualPath(Str(MaterialStore.fileName(mi.slotMaterials[2].resource())), u"Mtrl/rock.mtrl"));
  EXPECT_EQ(mi.slotImages[2].image.resource(), mi.slotMaterials[2]->base0.resource());
  for (Int k : {0, 1, 3}) EXPECT_FALSE(mi.slotMaterials[k]) << "slot " << k;
  for (const MaterialRef &m : MaterialBrushWin.materials) EXPECT_FALSE(m) << "the brush's slots are not the target";

  // The red slot gets the same material, and a right click empties the green one alone.
  click(centreOf(mi.slotImages[0]), 0);
  ASSERT_EQ(MaterialListWin.target, static_cast<Ptr>(&mi.slotImages[0]));
  for (Int i = 0; i < 4; i++) frame();
  click(firstRow(MaterialListWin.list), 0);
  EXPECT_EQ(mi.slotMaterials[0].resource(), mi.slotMaterials[2].resource());
  mi.activate();
  click(centreOf(mi.slotImages[2]), 1);
  EXPECT_FALSE(mi.slotMaterials[2]);
  EXPECT_FALSE(mi.slotImages[2].image);
  EXPECT_TRUE(mi.slotMaterials[0]);
  EXPECT_TRUE(MaterialListWin.hidden) << "a right click opens nothing";

  for (Int k = 0; k < 4; k++) mi.setMaterial(k, MaterialRef());
  mi.hide();
  Paks.dataFolder(savedData);
}

TEST_F(BrushDraw, AColourSlotDoubleClickedSelectsItAndShowsThePicker) {
  ColorBrush &cb = ColorBrushWin;
  ASSERT_FALSE(cb.hidden);
  click(centreOf(cb.slots[4]), 0);
  EXPECT_EQ(cb.selected, 4);
  EXPECT_TRUE(cb.picker.hidden);
  click(centreOf(cb.slots[4]), 0);
  EXPECT_EQ(cb.selected, -1) << "a click toggles";
  click(centreOf(cb.slots[6]), 0, 2);
  EXPECT_EQ(cb.selected, 6);
  EXPECT_FALSE(cb.picker.hidden);
  cb.select(-1);
  cb.hide();
}

// In the object mode's brush tab: a double click on an entry edits its object file in the object
// properties, a right click removes it; an object the brush inserts reaches the object list.
TEST_F(BrushDraw, ObjectBrushEntriesOpenInTheObjectPropertiesAndInsertsRefreshTheList) {
  const Str savedData = Paks.dataFolder();
  Paks.dataFolder(S(tmp / ""));
  ObjectParams rockObj, treeObj;
  ASSERT_TRUE(rockObj.save(S(tmp / "rock.obj")));
  ASSERT_TRUE(treeObj.save(S(tmp / "tree.obj")));
  we.setMode(1);
  we.gui().imageTabs.select(1);
  frame();
  ObjBrush &ob = ObjBrushWin;
  ASSERT_FALSE(ob.hidden);
  ob.newList();
  ob.addObject(S(tmp / "tree.obj"));
  ob.addObject(S(tmp / "rock.obj"));
  ASSERT_EQ(ob.objs.count, 2);
  frame();
  click(firstRow(ob.list), 0, 2);
  EXPECT_FALSE(ObjectPropertiesWin.hidden);
  EXPECT_TRUE(ObjectPropertiesWin.showsFile());
  EXPECT_TRUE(EqualPath(ObjectPropertiesWin.fileName, S(tmp / "rock.obj"), true)) << "loaded; sorted, rock first";
  EXPECT_EQ(ob.objs.count, 2) << "a double click keeps the entry";

  ObjectPropertiesWin.hide();
  we.gui().imageTabs.select(1);
  frame();
  ASSERT_FALSE(ob.hidden);
  click(firstRow(ob.list), 1);
  ASSERT_EQ(ob.objs.count, 1);
  EXPECT_TRUE(EqualPath(ob.objs[0].name, u"tree.obj"));

  ObjListWin.refreshPending = false;
  const Int before = we.objects.count();
  we.insertObject(Vec(40, 0, 40), nullptr, false, false, false);
  EXPECT_EQ(we.objects.count(), before + 1);
  EXPECT_TRUE(ObjListWin.refreshPending) << "the object list shows the inserted object";
  ob.newList();
  we.setMode(0);
  Paks.dataFolder(savedData);
}

} // namespace
} // namespace KV
