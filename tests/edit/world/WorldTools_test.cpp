// The water, waypoint and path modes and the go-to, grid plane level and new world windows, on the
// GL device, headless, as the editors' program builds them, over 2 x 2 flat areas seen from above:
// picking within 0.1 of a point, selection by a pushed click, drags with the modifier keys, the
// material modes, the properties windows, the path settings' steps and painting, and a picture of
// a lake and a river in the views.
#include "WorldScreenFixture.h"
#include "edit/EditorFrame.h"
#include "edit/world/Environment.h"
#include "edit/world/PathMode.h"
#include "edit/world/WaterMode.h"
#include "edit/world/WaypointMode.h"
#include "edit/world/WorldEditorScreen.h"
#include "edit/world/WorldToolWindows.h"
#include "game/AreaPath.h"
#include "graphics/Camera.h"
#include "graphics/Renderer.h"
#include "gui/Gui.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "math/Scalar.h"
#include "mesh/Clouds.h"
#include "mesh/Material.h"
#include "mesh/MaterialTech.h"
#include "mesh/Sky.h"
#include "misc/App.h"
#include "misc/MsgBoxHook.h"
#include "misc/Text.h"
#include "port/gpu/Device.h"
#include "tools/editor/EditorHost.h"
#include "tools/editor/WorldEditorHost.h"
#include "edit/server/FileServer.h"
#include "edit/world/WorldSync.h"
#include "edit/world/WorldSyncRestore.h"
#include "../server/FileServerTestUtil.h"

#include "graphics/HeadlessDisplay.h"
#include "Golden.h"

#include <cmath>
#include <thread>

namespace KV {
namespace {

using namespace Edit;
using KV::Test::S;

const Int W = 320, H = 180;

std::vector<std::pair<std::string, std::string>> Messages;

struct WorldTools : KV::Test::WorldScreenTest {
  Material grass;
  void (*savedHook)(const Str &, const Str &) = nullptr;
  static void SetUpTestSuite() { createDisplay(W, H); }
  void SetUp() override {
    KV::Test::WorldTest::SetUp();
    openScreen();
    releaseAll();
    grass.reset();
    grass.color = Vec4(0.3f, 0.7f, 0.2f, 1);
    makeAreas(grass);
    we.loadedCells = we.terrainCells = we.objectCells = RectangleI(0, 0, 1, 1);
    we.updateViewOptions();
    lookDown(64, 64, 150);
    savedHook = MsgBoxHook;
    Messages.clear();
    MsgBoxHook = [](const Str &title, const Str &text) {
      Messages.emplace_back(AnsiStr(title).text(), AnsiStr(text).text());
    };
  }
  void TearDown() override {
    MsgBoxHook = savedHook;
    releaseAll();
    closeScreen();
    KV::Test::WorldTest::TearDown();
  }
  static void releaseAll() {
    for (Byte &b : Mouse.buttons) b = 0;
    Mouse.delta = Vec2(0, 0);
    Keyboard.ctrl = Keyboard.shift = Keyboard.alt = false;
  }
  Viewport4::View &main() { return we.gui().views.mainView(); }
  void lookDown(Flt x, Flt z, Flt h) {
    for (Viewport4::View &v : we.gui().views.views) {
      v.camera.setOrbit(Vec(x, 0, z), 0, -1.5707f, 0, h);
      v.viewport.from = 0.5f;
      v.viewport.range = 1000;
    }
  }
  Vec2 screenOf(const Vec &p) {
    main().setView();
    Vec2 s;
    EXPECT_TRUE(ProjectToScreen(p, s));
    return s;
  }
  // One frame of the host's World Editor work with the mouse at pos: the cursor, then the mode.
  void frame(const Vec2 &pos, Byte left = 0, Byte right = 0, Vec2 delta = Vec2(0, 0)) {
    Mouse.pos = pos;
    Mouse.buttons[0] = left;
    Mouse.buttons[1] = right;
    Mouse.delta = delta;
    we.updateCursor(&main().viewport);
    we.modes[we.mode]->update();
    Mouse.buttons[0] = Mouse.buttons[1] = 0;
    Mouse.delta = Vec2(0, 0);
  }
  void click(const Vec2 &pos) { frame(pos, BUTTON_ON | BUTTON_PUSHED); }
  std::vector<Byte> drawn(const std::string &name) {
    return drawScreen(W, H, "world_tools_" + name + ".png");
  }
  static Int pxX(Flt sx) { return Int((sx + Display.extent.x) * W / (2 * Display.extent.x)); }
  static Int pxY(Flt sy) { return Int((Display.extent.y - sy) * H / (2 * Display.extent.y)); }
  static const Byte *at(const std::vector<Byte> &px, Vec2 s) { return &px[(size_t(pxY(s.y)) * W + pxX(s.x)) * 4]; }

  Lake &addLake(std::initializer_list<Vec> points) {
    Lake &l = we.lakes.add();
    we.lakeList.add(&l);
    Memc<Vec> &poly = l.polys.New();
    for (const Vec &p : points) poly.add(p);
    l.changed();
    return l;
  }
  River &addRiver(std::initializer_list<Vec> points, Flt radius) {
    River &r = we.rivers.add();
    we.riverList.add(&r);
    for (const Vec &p : points) {
      RiverVtx &v = r.vtxs.New();
      v.pos = p;
      v.radius = radius;
    }
    for (Int i = 0; i + 1 < r.vtxs.count; i++) r.edges.New() = RiverEdge{i, i + 1};
    r.changed();
    return r;
  }
  Waypoint &addWaypoint(std::initializer_list<Vec> points) {
    Waypoint &w = we.waypoints.add();
    we.waypointList.add(&w);
    for (const Vec &p : points) {
      w.waypoint.points.setNum(w.waypoint.points.count + 1);
      w.waypoint.points[w.waypoint.points.count - 1].pos = p;
    }
    w.changed();
    return w;
  }
};

// --- water ---

TEST_F(WorldTools, WaterClickSelectsTheNearestPointWithinATenthAndNothingFarther) {
  we.setMode(3);
  Lake &l = addLake({Vec(40, 0, 40), Vec(90, 0, 40), Vec(90, 0, 90), Vec(40, 0, 90)});
  River &r = addRiver({Vec(20, 0, 110), Vec(110, 0, 110)}, 3);
  click(screenOf(Vec(90, 0, 90)) + Vec2(0.02f, 0));
  ASSERT_EQ(ModeWater.lake(ModeWater.selectedLake), &l);
  EXPECT_EQ(ModeWater.selectedLake.poly, 0);
  EXPECT_EQ(ModeWater.selectedLake.point, 2);
  EXPECT_EQ(WaterEditWin.tabs.selected, 0);
  // The selected point's height is the cursor's plane in this mode.
  ASSERT_NE(we.lakeCursorHeight, nullptr);
  EXPECT_EQ(*we.lakeCursorHeight, 0);
  // A river vertex within 0.06 wins; the tab turns to "River" and the lake's selection goes.
  click(screenOf(Vec(110, 0, 110)) + Vec2(0, 0.03f));
  EXPECT_EQ(ModeWater.river(ModeWater.selectedRiver), &r);
  EXPECT_EQ(ModeWater.selectedRiver.point, 1);
  EXPECT_EQ(WaterEditWin.tabs.selected, 1);
  EXPECT_EQ(ModeWater.lake(ModeWater.selectedLake), nullptr);
  // Farther than 0.1 from every projected point: nothing.
  Vec2 far = screenOf(Vec(65, 0, 65));
  ASSERT_GT((far - screenOf(Vec(40, 0, 40))).length(), 0.1f);
  click(far);
  EXPECT_EQ(ModeWater.river(ModeWater.selectedRiver), nullptr);
  EXPECT_EQ(ModeWater.lake(ModeWater.selectedLake), nullptr);
  EXPECT_EQ(we.lakeCursorHeight, nullptr);
}

TEST_F(WorldTools, WaterDragsMovePointsPolygonsDepthAndRadiiWithinTheirLimits) {
  we.setMode(3);
  Lake &l = addLake({Vec(40, 0, 40), Vec(90, 0, 40), Vec(90, 0, 90), Vec(40, 0, 90)});
  Vec2 p = screenOf(Vec(40, 0, 40));
  click(p);
  ASSERT_EQ(ModeWater.lake(ModeWater.selectedLake), &l);
  // No key: the point follows the mouse on the ground (seen from above, the move matches the
  // screen's: right is +x).
  frame(p, 0, BUTTON_ON | BUTTON_PUSHED, Vec2(0.05f, 0));
  EXPECT_GT(l.polys[0][0].x, 41);
  EXPECT_NEAR(l.polys[0][0].y, 0, 1e-4f);
  EXPECT_EQ(l.polys[0][1], Vec(90, 0, 40));
  EXPECT_EQ(ModeWater.lake(ModeWater.selectedLake), &l);
  EXPECT_TRUE(we.worldChanged);
  // The drag's first step snapshotted the lake as it was.
  GlobalType &lakes = we.globalTypes.elm(0);
  ASSERT_EQ(lakes.snapshots.count, 1);
  EXPECT_EQ(static_cast<Lake *>(lakes.snapshots[0])->polys[0][0], Vec(40, 0, 40));
  // Shift: the whole polygon.
  Keyboard.shift = true;
  Vec before = l.polys[0][2];
  frame(p, 0, BUTTON_ON, Vec2(0, 0.05f));
  EXPECT_NE(l.polys[0][2], before);
  Keyboard.shift = false;
  // Ctrl: every point up; Ctrl+Alt: the depth down, never below 0.
  Keyboard.ctrl = true;
  frame(p, 0, BUTTON_ON, Vec2(0, 0.05f));
  EXPECT_GT(l.polys[0][1].y, 0);
  Keyboard.alt = true;
  for (Int i = 0; i < 5; i++) frame(p, 0, BUTTON_ON, Vec2(0, 0.5f));
  EXPECT_EQ(l.depth, 0);
  releaseAll();

  River &r = addRiver({Vec(20, 0, 110), Vec(110, 0, 110)}, 3);
  Vec2 q = screenOf(Vec(20, 0, 110));
  click(q);
  ASSERT_EQ(ModeWater.river(ModeWater.selectedRiver), &r);
  Keyboard.alt = true;
  for (Int i = 0; i < 20; i++) frame(q, 0, BUTTON_ON | (i ? 0 : BUTTON_PUSHED), Vec2(-2, -2));
  EXPECT_FLOAT_EQ(r.vtxs[0].radius, 0.01f);
  EXPECT_FLOAT_EQ(r.vtxs[1].radius, 3);
  Keyboard.shift = true; // Shift+Alt: every radius
  frame(q, 0, BUTTON_ON, Vec2(0.5f, 0.5f));
  EXPECT_FLOAT_EQ(r.vtxs[1].radius, 3 * ScaleFactor(1));
}

TEST_F(WorldTools, MaterialModesGetApplyAndSetDefault) {
  we.setMode(3);
  Lake &l = addLake({Vec(40, 0, 40), Vec(90, 0, 40), Vec(90, 0, 90)});
  Vec2 p = screenOf(Vec(40, 0, 40));
  WaterParamsEditor &w = WaterParamsWin;
  // "Apply To" with the unsaved temporary material is refused.
  w.newMaterial();
  w.modeTabs.select(1, true);
  click(p);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].first, "Information");
  EXPECT_EQ(Messages[0].second, "Please save the material first");
  EXPECT_EQ(l.material, nullptr);
  // Saved, it applies; the lake keeps the material's name for its record.
  w.temp.specular = 2.5f;
  w.refresh();
  std::string file = tmp / "blue.water";
  w.saveAs(S(file));
  ASSERT_NE(w.edited, &w.temp);
  EXPECT_NE(std::string(AnsiStr(w.title).text()).find("blue.water"), std::string::npos);
  click(p);
  EXPECT_EQ(l.material, w.edited);
  EXPECT_TRUE(EqualPath(l.materialName, S(file)));
  // "Get From" edits the lake's; from the default lake a fresh temporary one.
  w.newMaterial();
  w.modeTabs.select(0, true);
  click(p);
  EXPECT_EQ(w.edited, l.material);
  EXPECT_FLOAT_EQ(w.edited->specular, 2.5f);
  // "Set Default": none.
  w.modeTabs.select(2, true);
  click(p);
  EXPECT_EQ(l.material, nullptr);
  EXPECT_EQ(l.materialName.length(), 0);
  w.modeTabs.select(0, true);
  click(p);
  EXPECT_EQ(w.edited, &w.temp);
  EXPECT_FLOAT_EQ(w.temp.specular, Water.specular);
  // The water modes window hides while a material mode is chosen.
  EXPECT_TRUE(WaterEditWin.hidden);
  w.modeTabs.select(-1, true);
  frame(p);
  EXPECT_FALSE(WaterEditWin.hidden);
  w.modeTabs.select(-1, true);
}

TEST_F(WorldTools, ALakeAndARiverAreDrawnInTheViews) {
  we.setMode(3);
  addLake({Vec(40, 0.2f, 40), Vec(90, 0.2f, 40), Vec(90, 0.2f, 90), Vec(40, 0.2f, 90)});
  addRiver({Vec(20, 0.2f, 110), Vec(110, 0.2f, 110)}, 8);
  click(screenOf(Vec(90, 0.2f, 90)));
  std::vector<Byte> px = drawn("water");
  KV::Test::ExpectGoldenRgba(px, W, H, KV::Test::GoldenFolder(__FILE__), "world_tools_water.png", 8, 0.01f);
  // The lake's middle is water over grass (blue above green); beside it, grass.
  const Byte *lake = at(px, screenOf(Vec(65, 0.2f, 65)));
  EXPECT_GT(lake[2], lake[1]) << "blue over green";
  const Byte *river = at(px, screenOf(Vec(65, 0.2f, 110)));
  EXPECT_GT(river[2], river[1]) << "the river's band";
  const Byte *grassPx = at(px, screenOf(Vec(65, 0, 20)));
  EXPECT_GT(grassPx[1], grassPx[2]) << "grass beside";
}

TEST_F(WorldTools, WaterAndWaypointDragsAreUndoneAndRedoneStepByStep) {
  we.setMode(3);
  Lake &l = addLake({Vec(40, 0, 40), Vec(90, 0, 40), Vec(90, 0, 90)});
  const DateTime lakeTime = l.modified;
  Vec2 p = screenOf(Vec(40, 0, 40));
  click(p);
  frame(p, 0, BUTTON_ON | BUTTON_PUSHED, Vec2(0.05f, 0));
  frame(p, 0, BUTTON_ON, Vec2(0.05f, 0));
  const Vec moved = l.polys[0][0];
  ASSERT_NE(moved, Vec(40, 0, 40));
  ASSERT_TRUE(we.undo());
  EXPECT_EQ(l.polys[0][0], Vec(40, 0, 40)) << "both frames of the drag are one step";
  EXPECT_EQ(CompareDateTime(l.modified, lakeTime), 0);
  EXPECT_FALSE(we.undo()) << "one step kept";
  ASSERT_TRUE(we.redo());
  EXPECT_EQ(l.polys[0][0], moved);
  ASSERT_TRUE(we.undo());
  EXPECT_EQ(l.polys[0][0], Vec(40, 0, 40));

  // A waypoint drag is a step of its own; the lake's redo goes with the new step's undo.
  we.setMode(2);
  Waypoint &w = addWaypoint({Vec(30, 0, 30), Vec(60, 0, 30)});
  Vec2 q = screenOf(Vec(60, 0, 30));
  click(q);
  frame(q, 0, BUTTON_ON | BUTTON_PUSHED, Vec2(0, 0.05f));
  const Vec wpMoved = w.waypoint.points[1].pos;
  ASSERT_NE(wpMoved, Vec(60, 0, 30));
  ASSERT_TRUE(we.undo());
  EXPECT_EQ(w.waypoint.points[1].pos, Vec(60, 0, 30));
  EXPECT_EQ(l.polys[0][0], Vec(40, 0, 40));
  ASSERT_TRUE(we.redo());
  EXPECT_EQ(w.waypoint.points[1].pos, wpMoved);
  EXPECT_EQ(l.polys[0][0], Vec(40, 0, 40)) << "the lake's redo was replaced";
}

// --- waypoints ---

TEST_F(WorldTools, WaypointsAreSelectedMovedAndRenamedThroughThePropertiesWindow) {
  we.setMode(2);
  Waypoint &w = addWaypoint({Vec(30, 0, 30), Vec(60, 0, 30), Vec(90, 0, 60)});
  Vec2 p = screenOf(Vec(60, 0, 30));
  click(p);
  ASSERT_EQ(ModeWaypoint.selected.get(), &w);
  EXPECT_EQ(ModeWaypoint.selected.point, 1);
  Gui.update();
  EXPECT_FALSE(WaypointsEditWin.hidden);
  EXPECT_TRUE(EqualText(WaypointsEditWin.name.text.text(), w.name.text()));
  EXPECT_EQ(w.name.length(), 32); // the id in hexadecimal digits
  // Moved by a drag; with heightmap aligning the point sits on the terrain.
  w.waypoint.points[1].pos.y = 5;
  MainMenu.setOn(u"Waypoint/Heightmap Aligning", true, true);
  frame(p, 0, BUTTON_ON | BUTTON_PUSHED, Vec2(0.05f, 0));
  EXPECT_GT(w.waypoint.points[1].pos.x, 61);
  EXPECT_NEAR(w.waypoint.points[1].pos.y, 0, 1e-4f);
  EXPECT_EQ(w.waypoint.points[0].pos, Vec(30, 0, 30));
  MainMenu.setOn(u"Waypoint/Heightmap Aligning", false, true);
  // Ctrl+Shift: every point up by the same amount.
  Keyboard.ctrl = Keyboard.shift = true;
  frame(p, 0, BUTTON_ON, Vec2(0, 0.05f));
  releaseAll();
  EXPECT_GT(w.waypoint.points[0].pos.y, 0);
  EXPECT_FLOAT_EQ(w.waypoint.points[0].pos.y, w.waypoint.points[2].pos.y);
  // Loop kinds from the combo box; a name that is one file name is taken, a separator refused.
  struct Case {
    Int mode;
    const char *name;
    const char *kept;
  };
  const Case cases[] = {{1, "river walk", "river walk"}, {2, "a/b", "river walk"}, {0, "..", "river walk"},
                        {2, "guard", "guard"}, {1, "c\\d", "guard"}};
  for (const Case &c : cases) {
    WaypointsEditWin.mode.select(c.mode, true);
    WaypointsEditWin.name.setText(S(c.name), true);
    WaypointsEditWin.apply();
    EXPECT_EQ(w.waypoint.loopMode, c.mode) << c.name;
    EXPECT_EQ(AnsiStr(w.name).text(), std::string(c.kept)) << c.name;
  }
  // A click far from every point clears the selection; the window empties and hides.
  click(screenOf(Vec(120, 0, 120)));
  EXPECT_EQ(ModeWaypoint.selected.get(), nullptr);
  EXPECT_EQ(WaypointsEditWin.name.text.length(), 0);
  Gui.update();
  EXPECT_TRUE(WaypointsEditWin.hidden);
}

TEST_F(WorldTools, WaypointPointsAreAddedWithCtrlAndRemovedWithAlt) {
  we.setMode(2);
  ASSERT_EQ(we.waypoints.count(), 0);
  // Ctrl with nothing selected: a new waypoint with one point on the terrain under the cursor.
  Keyboard.ctrl = true;
  click(screenOf(Vec(30, 0, 30)));
  ASSERT_EQ(we.waypoints.count(), 1);
  Waypoint &w = we.waypoints.elm(0);
  ASSERT_EQ(w.waypoint.points.count, 1);
  EXPECT_NEAR(w.waypoint.points[0].pos.x, 30, 0.5f);
  EXPECT_NEAR(w.waypoint.points[0].pos.z, 30, 0.5f);
  EXPECT_EQ(ModeWaypoint.selected.get(), &w);
  EXPECT_TRUE(EqualText(w.name.text(), w.id.asText().text()));
  EXPECT_EQ(we.waypointList.count, 1);
  // Then after the selected point.
  click(screenOf(Vec(90, 0, 30)));
  click(screenOf(Vec(90, 0, 90)));
  ASSERT_EQ(w.waypoint.points.count, 3);
  EXPECT_NEAR(w.waypoint.points[2].pos.z, 90, 0.5f);
  EXPECT_EQ(ModeWaypoint.selected.point, 2);
  click(screenOf(Vec(60, 0, 110))); // after the selected last point
  ASSERT_EQ(w.waypoint.points.count, 4);
  Keyboard.ctrl = false;
  // Alt: the picked point goes; the selection keeps pointing at the same point.
  Keyboard.alt = true;
  click(screenOf(Vec(30, 0, 30)));
  ASSERT_EQ(w.waypoint.points.count, 3);
  EXPECT_NEAR(w.waypoint.points[0].pos.x, 90, 0.5f);
  EXPECT_EQ(ModeWaypoint.selected.point, 2);
  for (Int i = 0; i < 3; i++) click(screenOf(w.waypoint.points[0].pos));
  Keyboard.alt = false;
  // The last point gone, the waypoint leaves the world and a removal record stays for the sync.
  EXPECT_EQ(we.waypoints.count(), 0);
  EXPECT_EQ(we.waypointList.count, 0);
  EXPECT_EQ(ModeWaypoint.selected.get(), nullptr);
  const GlobalType &type = we.globalTypes.elm(2);
  ASSERT_EQ(type.removed.count, 1);
  EXPECT_TRUE(type.removed[0].time.isValid());
}

// --- paths ---

TEST_F(WorldTools, PathSettingStepsAndRows) {
  PathSettings &p = we.settings.path;
  struct Case {
    const char *step;
    void (*func)();
    Flt cellSize, radius;
    Flt cellsPerMeter; // after
    Int radiusCells;   // after
  };
  const Case cases[] = {
      {"more cells at 1", PathMeshProps::MoreCellsPerMeter, 1, 0, 1.5f, 0},
      {"fewer cells at 0.5", PathMeshProps::FewerCellsPerMeter, 2, 0, 0.5f, 0},
      {"fewer cells at 1.5", PathMeshProps::FewerCellsPerMeter, 1 / 1.5f, 0, 1, 0},
      {"more radius at 0.3 cells", PathMeshProps::MoreRadiusCells, 1, 0.3f, 1, 1},
      {"fewer radius at 0", PathMeshProps::FewerRadiusCells, 1, 0, 1, 0},
      {"fewer radius at 2 cells", PathMeshProps::FewerRadiusCells, 0.5f, 1, 2, 1},
  };
  for (const Case &c : cases) {
    p.setCellSize(c.cellSize);
    p.setControllerRadius(c.radius);
    c.func();
    EXPECT_NEAR(1 / p.cellSize, c.cellsPerMeter, 1e-4f) << c.step;
    EXPECT_EQ(PathMeshProps::RadiusCells(), c.radiusCells) << c.step;
  }
  // A button raises the world's changed flag and rewrites the derived texts.
  p.setCellSize(1);
  we.worldChanged = false;
  PathMeshPropsWin.buttons[1].push();
  Gui.update();
  EXPECT_TRUE(we.worldChanged);
  EXPECT_TRUE(EqualText(PathMeshPropsWin.texts[1].text.text(), u"1.50"));
  // Rows: the slope in degrees, clamped to 90, stamped with its change time.
  Property &slope = PathMeshPropsWin.rows.elm(3);
  we.worldChanged = false;
  we.settings.times[3] = DateTime();
  for (const char *typed : {"91", "90"}) {
    slope.textLine.setText(S(typed));
    Gui.update();
    EXPECT_NEAR(p.maxSlopeAngle, PI_2, 1e-5f) << typed;
  }
  EXPECT_TRUE(we.worldChanged);
  EXPECT_TRUE(we.settings.times[3].isValid());
  Property &cell = PathMeshPropsWin.rows.elm(0);
  cell.textLine.setText(u"0.5");
  Gui.update();
  EXPECT_FLOAT_EQ(p.cellSize, 0.5f);
  EXPECT_TRUE(EqualText(PathMeshPropsWin.texts[1].text.text(), u"2.00"));
}

TEST_F(WorldTools, PathPaintingByHandAndBySlope) {
  we.settings.world.setPathRes(16);
  Area &flat = *we.findArea(VecI2(0, 0));
  we.sizeInfo = 1;
  // By hand: the right button blocks the cell under the cursor widened by one, the left opens.
  PaintAreaPath(flat, Vec(32, 0, 32), false, true, false);
  ASSERT_NE(flat.data->pathMap, nullptr);
  AreaPath &g = *flat.data->pathMap;
  ASSERT_EQ(g.res(), 16);
  Int blocked = 0;
  for (Int y = 0; y < 16; y++)
    for (Int x = 0; x < 16; x++) blocked += g.cell(x, y) == AREA_PATH_BLOCKED;
  EXPECT_EQ(blocked, 9);
  EXPECT_EQ(g.cell(8, 8), AREA_PATH_BLOCKED);
  EXPECT_TRUE(flat.changed);
  EXPECT_TRUE(flat.snapshotTaken);
  // By slope on flat ground: never blocked; the left button clears.
  PaintAreaPath(flat, Vec(32, 0, 32), false, true, true);
  EXPECT_EQ(g.cell(8, 8), AREA_PATH_BLOCKED) << "nothing steep: the right button leaves it";
  PaintAreaPath(flat, Vec(32, 0, 32), true, false, true);
  EXPECT_NE(g.cell(8, 8), AREA_PATH_BLOCKED);
  // The cursor over a neighbour paints nothing here and leaves the area unchanged.
  Area &steep = *we.findArea(VecI2(1, 0));
  const Bool changedBefore = steep.changed;
  PaintAreaPath(steep, Vec(32, 0, 32), false, true, false);
  EXPECT_EQ(steep.data->pathMap, nullptr);
  EXPECT_EQ(steep.changed, changedBefore);
  EXPECT_FALSE(steep.snapshotTaken);
  // A steep area blocks with the right button.
  KV::Test::GiveHeightmap(steep, 17, 0, 2); // two area sides up over one across
  PaintAreaPath(steep, Vec(96, 0, 32), false, true, true);
  EXPECT_EQ(steep.data->pathMap->cell(8, 8), AREA_PATH_BLOCKED);
  EXPECT_NE(steep.data->pathMap->cell(0, 0), AREA_PATH_BLOCKED) << "outside the painted cells";
}

TEST_F(WorldTools, PathModePaintsWhileTwoDIsOnAndShowsItsWindows) {
  we.setMode(4);
  EXPECT_FALSE(PathModeWin.hidden);
  EXPECT_FALSE(PathMeshPropsWin.hidden);
  frame(screenOf(Vec(32, 0, 32)), 0, BUTTON_ON | BUTTON_PUSHED);
  EXPECT_EQ(we.findArea(VecI2(0, 0))->data->pathMap, nullptr) << "2D off: nothing painted";
  PathModeWin.twoD.setState(true);
  PathModeWin.toggled();
  EXPECT_TRUE(PathMeshPropsWin.hidden);
  EXPECT_TRUE(we.pathSizeShown);
  we.sizeInfo = 0;
  frame(screenOf(Vec(32, 0, 32)), 0, BUTTON_ON | BUTTON_PUSHED);
  AreaPath *g = we.findArea(VecI2(0, 0))->data->pathMap;
  ASSERT_NE(g, nullptr);
  Int s = g->res() / 2;
  EXPECT_EQ(g->cell(s, s), AREA_PATH_BLOCKED);
  EXPECT_EQ(we.snapshots.count, 1);
  PathModeWin.twoD.setState(false);
  PathModeWin.toggled();
  we.setMode(1);
  EXPECT_TRUE(PathModeWin.hidden);
  EXPECT_TRUE(PathMeshPropsWin.hidden);
}

// --- small windows ---

TEST_F(WorldTools, GoToShowsTheFocusCellAndGoesToTheTypedOne) {
  we.settings.world.setAreaSize(100);
  CurrentCamera.at = Vec(250, 7, -130);
  GoToWin.hide();
  GoToWin.show();
  EXPECT_TRUE(EqualText(GoToWin.lines[0].text.text(), u"3"));
  EXPECT_TRUE(EqualText(GoToWin.lines[1].text.text(), u"-1"));
  struct Case {
    const char16_t *x, *y;
    Flt atX, atZ;
  };
  const Case cases[] = {{u"2", u"-3", 250, -250}, {u"abc", u"", 50, 50}};
  for (const Case &c : cases) {
    GoToWin.lines[0].setText(c.x, true);
    GoToWin.lines[1].setText(c.y, true);
    GoToWin.go();
    EXPECT_TRUE(GoToWin.hidden);
    const Vec &at = main().camera.at;
    EXPECT_FLOAT_EQ(at.x, c.atX);
    EXPECT_FLOAT_EQ(at.z, c.atZ);
  }
}

TEST_F(WorldTools, TheGridPlaneLevelMovesTheCursorsPlane) {
  we.terrainCells = RectangleI(5, 5, 4, 4); // no terrain: the cursor meets the plane
  MainMenu.setOn(u"WE Edit/Cursor Collides with Heightmaps", false, true);
  GridPlaneLevelWin.show();
  Property &level = GridPlaneLevelWin.rows.elm(0);
  level.textLine.setText(u"-7.5");
  Gui.update();
  EXPECT_FLOAT_EQ(we.gridLevel, -7.5f);
  Mouse.pos = screenOf(Vec(64, 0, 64));
  we.updateCursor(&main().viewport);
  ASSERT_TRUE(we.cursorHit);
  EXPECT_FLOAT_EQ(we.cursorPos.y, -7.5f);
  MainMenu.setOn(u"WE Edit/Cursor Collides with Heightmaps", true, true);
  we.gridLevel = 0;
}

TEST_F(WorldTools, NewWorldShowsTheDensityAndCreatesTheChosenWorld) {
  EXPECT_EQ(std::string(AnsiStr(NewWorld::DensityText(129, 64)).text()), "2.016 per meter");
  EXPECT_EQ(std::string(AnsiStr(NewWorld::DensityText(65, 64)).text()), "1.016 per meter");
  NewWorldWin.areaSize.select(2, true);
  NewWorldWin.heightmapRes.select(0, true);
  NewWorldWin.pathRes.select(2, true);
  NewWorldWin.show();
  Gui.update();
  EXPECT_TRUE(EqualText(NewWorldWin.texts[4].text.text(), u"0.258 per meter"));
  NewWorldWin.createWorld();
  EXPECT_TRUE(NewWorldWin.hidden);
  EXPECT_EQ(we.areaSize(), 128);
  EXPECT_EQ(we.settings.world.heightmapRes, 33);
  EXPECT_EQ(we.settings.world.pathRes, 64);
  EXPECT_EQ(we.worldFolder.length(), 0);
}

// --- progress ---

TEST_F(WorldTools, TheProgressWindowTakesTheTextAndBarSetByAnotherThread) {
  WorldEditorScreen &g = we.gui();
  EXPECT_TRUE(g.progress.hidden);
  std::thread worker([&] {
    we.showProgress(true);
    we.setProgressText(u"Generating Paths");
    we.setProgress(3, 4);
  });
  worker.join();
  EXPECT_FALSE(g.progress.hidden);
  EXPECT_TRUE(EqualText(g.progressText.text.text(), u"Generating Paths"));
  EXPECT_FLOAT_EQ(g.progressBar.value, 0.75f);
  EXPECT_FLOAT_EQ(we.progress.load(), 0.75f);
  we.showProgress(false);
  EXPECT_TRUE(g.progress.hidden);
}

// A synchronisation started as the connect window starts it shows its steps in the progress
// window, which goes once the host sees the run ended; the version listing started from the
// "World" menu fills the restore window with the times the server stored versions at.
TEST_F(WorldTools, ASyncShowsItsProgressAndTheVersionListFillsTheRestoreWindow) {
  WorldEditorScreen &g = we.gui();
  std::string root = tmp / "server";
  FolderCreate(S(root));
  FileServer server;
  server.root(S(root));
  server.secret("pw");
  KV::Test::ServerLoop<FileServer> loop{server};
  ASSERT_TRUE(loop.start());
  WorldSync &sync = WorldSyncObj;
  sync.dataFolder = S(tmp.path + "/");
  auto ended = [&] {
    UInt start = OS::TimerMs();
    while (sync.running() && OS::TimerMs() - start < 30000u) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return !sync.running();
  };
  for (Int y = 0; y < 2; y++)
    for (Int x = 0; x < 2; x++) we.findArea(VecI2(x, y))->changed = true; // the run saves and sends them
  ASSERT_TRUE(sync.connect(server.address(), u"me", u"pw"));
  ASSERT_TRUE(g.progress.hidden);
  we.setProgressText(u"left over");
  ASSERT_TRUE(sync.startSync());
  EXPECT_FALSE(g.progress.hidden) << "shown as the run starts";
  ASSERT_TRUE(ended());
  EXPECT_TRUE(sync.lastResult.load()) << (Messages.empty() ? std::string() : Messages[0].second);
  EXPECT_FALSE(g.progress.hidden) << "until the host sees the end";
  EXPECT_TRUE(EqualText(g.progressText.text.text(), u"Done"));
  EXPECT_FLOAT_EQ(g.progressBar.value, 1.0f);
  UpdateWorldEditor();
  EXPECT_TRUE(g.progress.hidden);
  EXPECT_FALSE(sync.thread.created());
  EXPECT_TRUE(DiskExists(S(root + "/W/Edit/Area/0, 0")));

  Int world = MainMenu.entryOf(u"World");
  ASSERT_GE(world, 0);
  CMenu &worldMenu = MainMenu.entries[world].menu;
  Int restore = -1;
  for (Int i = 0; i < worldMenu.items.count; i++)
    if (EqualText(worldMenu.items[i].name.text(), u"Restore")) restore = i;
  ASSERT_GE(restore, 0);
  worldMenu.items[restore].activate();
  Gui.update(); // the menu's call
  {
    GuiLockScope lock; // the run's thread sets the text under it
    EXPECT_FALSE(g.progress.hidden);
    Str text = g.progressText.text;
    EXPECT_TRUE(!text.length() || EqualText(text.text(), u"Requesting server file list") || EqualText(text.text(), u"Done"));
  }
  ASSERT_TRUE(ended());
  UpdateWorldEditor();
  EXPECT_TRUE(g.progress.hidden);
  ASSERT_TRUE(sync.lastResult.load()) << (Messages.empty() ? std::string() : Messages[0].second);
  ASSERT_FALSE(sync.restoreTimes.empty());
  EXPECT_FALSE(SyncRestoreWin.hidden);
  ASSERT_EQ(SyncRestoreWin.restoreTimes.count, Int(sync.restoreTimes.size()));
  EXPECT_EQ(CompareDateTime(SyncRestoreWin.restoreTimes[0], sync.restoreTimes[0]), 0);
  EXPECT_EQ(sync.versions.size(), 4u) << "the four areas' files";
  EXPECT_TRUE(Messages.empty());
  SyncRestoreWin.hide();
  sync.disconnect();
  sync.dataFolder = Str();
  loop.stop();
}

// --- environment ---

TEST_F(WorldTools, TheEnvironmentWindowPushesEachGroupOnOrOff) {
  // The renderer's records are global: put back what the push changes.
  const DisplaySettings display = Display.settings;
  const FogClass fog = Fog;
  const Flt fogStart = Renderer.fogStart, fogEnd = Renderer.fogEnd;
  const Int path = Renderer.pathSetting;
  const Bool skyOn = Sky.on, sunDraw = Sun.draw, planeOn = Water.planeOn;
  const Vec4 horizon = Sky.horizonColor, skyColor = Sky.skyColor;
  const Flt frac = Sky.frac, sunSize = Sun.size, planeY = Water.planePos.y;
  const Byte layers = Clouds.layered.layers;

  EnvironmentWindow *env = new EnvironmentWindow;
  env->create(*Gui.activeDesktop);
  we.gui().toolWindow = env; // owned by the screen from here
  env->groups[ENV_WATER].rows.elm(0).textLine.setText(u"2.5", true);
  we.setActive(false);
  we.setActive(true); // every group off
  EXPECT_FALSE(Fog.on);
  EXPECT_EQ(Display.settings.bloomOriginal, 1);
  EXPECT_EQ(Display.settings.bloomScale, 0);
  EXPECT_EQ(Display.settings.bloomContrast, 1);
  EXPECT_EQ(Display.settings.ambientColor, Vec(0, 0, 0));
  EXPECT_EQ(Renderer.fogStart, 1);
  EXPECT_TRUE(Sky.on);
  EXPECT_EQ(Sky.skyBox[0], nullptr);
  EXPECT_EQ(Sky.starMap, nullptr);
  for (const Vec4 *c : {&Sky.horizonColor, &Sky.skyColor})
    EXPECT_TRUE(c->x == 0.42f && c->y == 0.42f && c->z == 0.42f && c->w == 0.42f);
  EXPECT_EQ(Sky.frac, 1);
  EXPECT_EQ(Clouds.layered.layers, 0);
  EXPECT_FALSE(Sun.draw);
  EXPECT_FALSE(Water.planeOn);
  EXPECT_EQ(Water.planePos.y, 2.5f) << "the water rows are always written";

  for (EnvironmentGroup &g : env->groups) g.enable.setState(true, true);
  // A typed row reaches the renderer through the push.
  env->groups[ENV_BLOOM].rows.elm(1).textLine.setText(u"0.6", true);
  env->groups[ENV_AMBIENT].rows.elm(0).fromData(&env->values);
  env->values.fogDensity = 0.05f;
  env->groups[ENV_FOG].rows.elm(0).fromData(&env->values);
  env->values.vertexFogStart = 0.3f;
  env->groups[ENV_VERTEX_FOG].rows.elm(0).fromData(&env->values);
  Renderer.pathSetting = RENDER_DEFERRED;
  we.pushEnvironment();
  EXPECT_TRUE(Fog.on);
  EXPECT_FLOAT_EQ(Fog.density, 0.05f);
  EXPECT_FLOAT_EQ(Display.settings.bloomScale, 0.6f);
  EXPECT_EQ(Display.settings.ambientColor, env->values.ambientColor);
  EXPECT_EQ(Renderer.fogStart, 1) << "the vertex fog is the simple path's";
  EXPECT_TRUE(Sun.draw);
  EXPECT_TRUE(Water.planeOn);
  EXPECT_EQ(Clouds.layered.layers, 1);
  EXPECT_FLOAT_EQ(Sky.frac, env->values.skyFraction);
  Renderer.pathSetting = RENDER_SIMPLE;
  we.pushEnvironment();
  EXPECT_FLOAT_EQ(Renderer.fogStart, 0.3f);

  we.gui().toolWindow = nullptr;
  env->del();
  delete env;
  Display.settings = display;
  Display.sendShaderParams();
  Fog = fog;
  Renderer.fogStart = fogStart;
  Renderer.fogEnd = fogEnd;
  Renderer.pathSetting = path;
  Sky.setColors(horizon, skyColor);
  Sky.setStartFraction(frac);
  Sky.on = skyOn;
  Sun.draw = sunDraw;
  Sun.size = sunSize;
  Water.planeOn = planeOn;
  Water.planePos.y = planeY;
  Clouds.layered.configure(layers, ImageRef());
}

} // namespace
} // namespace KV
