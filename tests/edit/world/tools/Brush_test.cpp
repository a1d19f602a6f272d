// The terrain brushes without a device: the shared strength as a table, the height brush's modes,
// border stitching, waypoints on the ground and Alt, the material brush's replacement, weights,
// limiter and slope rule, the colour brush's maps, the object brush's list file and insertion,
// and undo of a stroke byte for byte.
#include "../WorldCoreFixtures.h"
#include "edit/world/tools/ColorBrush.h"
#include "edit/world/tools/HeightBrush.h"
#include "edit/world/tools/MaterialBrush.h"
#include "edit/world/tools/ObjBrush.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "math/Random.h"
#include "misc/Clock.h"
#include "misc/Cpu.h"
#include "misc/NumberText.h"
#include "misc/Text.h"
#include "edit/EditorFrame.h"

#include <cmath>

using namespace KV;
using namespace KV::Edit;
using namespace KV::Test;

namespace {

// With 17 samples a side an area has 16 steps, so neighbouring samples lie 64 / 16 = 4 world units
// apart. Sample 16 of one area and sample 0 of the next are the same place in the world.
constexpr Int RES = 17;
constexpr Flt A = 64; // the fixture's area size

// Fixture of 2 x 2 flat grass areas with the brushes driven by hand: stroke() plants the cursor,
// hold() and release() write the button states, and a test then calls paintStep() or paint() as
// one update. The brush windows, Mouse and Keyboard are globals that outlive a test, so SetUp puts
// the state the tests rely on back to known values.
struct BrushTest : WorldTest {
  Material grass, rock, sand, snow;
  void SetUp() override {
    WorldTest::SetUp();
    we.loadedCells = RectangleI(0, 0, 1, 1);
    we.settings.world.setHeightmapRes(RES);
    // Strength fades out within the outermost of these cells. Going from -4 to 5 keeps that fade
    // well away from areas 0 and 1, so only the stroke shapes the result.
    we.objectCells = we.terrainCells = RectangleI(-4, -4, 5, 5);
    for (Material *m : {&grass, &rock, &sand, &snow}) m->reset();
    for (Int y = 0; y < 2; y++)
      for (Int x = 0; x < 2; x++) {
        Area &a = *we.getArea(VecI2(x, y));
        a.loadData();
        a.heightmap = new AreaHeightmap;
        a.heightmap->create(RES, 0, MaterialRef::Of(&grass), false, a.neighbours());
      }
    BrushClass &b = BrushClassWin;
    b.shape = 0;
    b.size = 8;
    // Almost no soft rim: a sample inside the brush gets strength 1, which lets the tests expect
    // whole numbers.
    b.soft = 0.01f;
    // Heights are stored in area units, so speed 1 moves a core sample by one whole area size, 64
    // world units, per update.
    b.speed = 1;
    b.setAngle(0);
    b.stampOn = false;
    HeightBrushWin.mode = -1;
    HeightBrushWin.changedAreas.clear();
    // Far in the past, so that the first push of a test begins a new undo step and does not
    // continue the last stroke of the test before.
    HeightBrushWin.lastPaintTime = -1000;
    MaterialBrushWin.selected = -1;
    MaterialBrushWin.limitMax1 = MaterialBrushWin.limitMax2 = MaterialBrushWin.slopeOn = false;
    MaterialBrushWin.painting = false;
    ColorBrushWin.setDefaults();
    ColorBrushWin.selected = -1;
    ColorBrushWin.painting = false;
    Keyboard.alt = false;
    release();
  }
  void TearDown() override {
    release();
    // The list would otherwise carry cells of this world into the next test, whose first finish
    // would work on them.
    HeightBrushWin.changedAreas.clear();
    WorldTest::TearDown();
  }
  static void release() {
    for (Byte &b : Mouse.buttons) b = 0;
  }
  // A stroke from a to b (world x, z) with the cursor found.
  void stroke(Vec2 a, Vec2 b) {
    // The fields the screen's cursor search would fill are written directly. The move holds both
    // ends as x, z pairs, while the cursor position and cell are those of the start point, at
    // height 0.
    we.cursorValid = we.cursorHit = true;
    we.cursorMove[0] = a.x, we.cursorMove[1] = a.y, we.cursorMove[2] = b.x, we.cursorMove[3] = b.y;
    we.cursorPos = Vec(a.x, 0, a.y);
    we.cursorCell = we.areaCell(we.cursorPos);
  }
  // A push is flagged only in the first update of a press. Nothing here clears the flag between
  // updates, so a test passes true to begin a stroke and false to go on with it. Button 0 is the
  // left one, 1 the right.
  static void hold(Int button, Bool pushed) { Mouse.buttons[button] = BUTTON_ON | (pushed ? BUTTON_PUSHED : 0); }
  // Dereferences without a check: the area must exist and have a heightmap.
  AreaHeightmap &hm(Int x, Int y) { return *we.findArea(VecI2(x, y))->heightmap; }
};

// --- strength ---

TEST_F(BrushTest, StrengthTable) {
  BrushClass &b = BrushClassWin;
  stroke(Vec2(10, 10), Vec2(10, 10));
  struct Case {
    const char *what;
    Int shape;
    Flt angle;
    Vec2 p;
    Flt expect, tolerance;
  };
  // d is about 7.35, so the point (10 + d, 10 + d) is 10.4 away. That is outside a circle of 8,
  // yet inside a square of half side 8, whose corner reaches 11.3. Turned by 45 degrees the square
  // swaps the two: 10.4 along an axis is now towards a corner and inside, 10.4 along the diagonal
  // is towards a side and outside.
  const Flt r = 8, d = r / std::sqrt(2.0f) * 1.3f; // 1.3 x size / sqrt(2) along each axis: 1.3 x size away
  const Case cases[] = {
      {"on the stroke", 0, 0, Vec2(10, 10), 1, 0},
      {"beyond size, circle", 0, 0, Vec2(10 + r * 1.01f, 10), 0, 0},
      {"beyond size, square on an axis", 1, 0, Vec2(10, 10 + r * 1.01f), 0, 0},
      {"square corner inside sqrt(2) size", 1, 0, Vec2(10 + d, 10 + d), 1, 0},
      {"circle misses that corner", 0, 0, Vec2(10 + d, 10 + d), 0, 0},
      {"square turned 45 degrees: an axis at 1.3 size", 1, PI / 4, Vec2(10 + 1.3f * r, 10), 1, 0},
      {"square turned 45 degrees misses the corner", 1, PI / 4, Vec2(10 + d, 10 + d), 0, 0},
  };
  for (const Case &c : cases) {
    b.shape = c.shape;
    b.setAngle(c.angle);
    EXPECT_NEAR(b.strength(c.p, false), c.expect, c.tolerance + 1e-5f) << c.what;
  }
  b.shape = 0;
  b.setAngle(0);
  // Half an area inside the world's outermost cells: SmoothCubic(0.5) = 0.5; at the edge 0.
  b.size = 1000;
  // With cells 0 to 1 the world spans 0 to 128. x = 32 is half an area from its edge and x = 64 a
  // full one, where the fade has ended. The size of 1000 keeps the brush's own falloff out of
  // these three values.
  we.objectCells = RectangleI(0, 0, 1, 1);
  stroke(Vec2(A, A), Vec2(A, A));
  EXPECT_NEAR(b.strength(Vec2(A * 0.5f, A), false), 0.5f, 1e-5f);
  EXPECT_NEAR(b.strength(Vec2(0, A), false), 0.0f, 1e-6f);
  EXPECT_NEAR(b.strength(Vec2(A, A), false), 1.0f, 1e-6f);
  // Soft 1 falls from the centre line; the stamp button without a stamp changes nothing.
  b.size = 8;
  b.soft = 1;
  // The wide cells return before the falloff is measured, or the border fade would mix into it.
  // The probe is 4 from the stroke with size 8, hence a falloff at 4 / 8 = 0.5.
  we.objectCells = RectangleI(-4, -4, 5, 5);
  EXPECT_NEAR(b.strength(Vec2(A + 4, A), false), WyvillFalloff(0.5f), 1e-5f);
  b.stampOn = true;
  EXPECT_NEAR(b.strength(Vec2(A + 4, A), true), WyvillFalloff(0.5f), 1e-5f);
}

TEST_F(BrushTest, AreaTestAndCellsCoverTheWidenedStroke) {
  BrushClass &b = BrushClassWin;
  // Widened by the size of 8, the stroke spans x 52 to 70 and z 2 to 20: two areas along x, one
  // along z.
  stroke(Vec2(60, 10), Vec2(62, 12));
  b.updateCells();
  EXPECT_TRUE(b.touchesArea(VecI2(0, 0)));
  EXPECT_TRUE(b.touchesArea(VecI2(1, 0))) << "62 + 8 reaches past 64";
  EXPECT_FALSE(b.touchesArea(VecI2(0, 1)));
  // The cells may be larger than needed but must not miss a touched area, as that area would stay
  // unpainted. The loop looks beyond the touched areas on each side.
  for (Int y = -2; y <= 3; y++)
    for (Int x = -2; x <= 3; x++)
      if (b.touchesArea(VecI2(x, y))) {
        EXPECT_TRUE(x >= b.cells.min.x && x <= b.cells.max.x && y >= b.cells.min.y && y <= b.cells.max.y) << x << "," << y;
      }
}

// --- height ---

TEST_F(BrushTest, DownAndUpMoveACoreSampleByOnePerUpdate) {
  HeightBrush &hb = HeightBrushWin;
  hb.mode = HEIGHT_DOWN_UP;
  // The distance between samples, 4 units. A stroke at 4 * t lies exactly on sample (4, 4), so
  // that sample gets full strength with no interpolation.
  const Flt t = A / (RES - 1);
  stroke(Vec2(4 * t, 4 * t), Vec2(4 * t, 4 * t));
  hold(1, true);
  hb.paintStep();
  EXPECT_NEAR(hm(0, 0).h(4, 4), 1.0f, 1e-5f) << "right raises";
  // Holding without a new push has to keep painting: the second update adds another 1.
  hold(1, false);
  hb.paintStep();
  EXPECT_NEAR(hm(0, 0).h(4, 4), 2.0f, 1e-5f);
  release();
  hold(0, true);
  hb.paintStep();
  EXPECT_NEAR(hm(0, 0).h(4, 4), 1.0f, 1e-5f) << "left lowers";
  EXPECT_NEAR(hm(0, 0).h(10, 10), 0.0f, 1e-6f) << "outside the brush";
}

TEST_F(BrushTest, FlattenMovesAtMostPTimesStrengthAndSoftenEvensASpike) {
  HeightBrush &hb = HeightBrushWin;
  BrushClass &b = BrushClassWin;
  const Flt t = A / (RES - 1);
  AreaHeightmap &h = hm(0, 0);
  // A ramp of 0.1 per column makes the level tell which column it was taken from.
  for (Int y = 0; y < RES; y++)
    for (Int x = 0; x < RES; x++) h.h(x, y) = 0.1f * x;
  // Flatten to the height nearest the stroke (column 4: 0.4), P = 0.05, a soft brush.
  hb.mode = HEIGHT_FLATTEN;
  b.speed = 0.05f;
  b.soft = 1;
  // Five sample steps, 20 units: columns 0 to 8 lie inside, and from column 9 on the strength is
  // 0, so the bound below also demands that those heights stay put.
  b.size = 5 * t;
  stroke(Vec2(4 * t, 4 * t), Vec2(4 * t, 4 * t));
  Memc<Flt> before;
  // The heights are copied first because the step overwrites them in place, and the bound is on
  // the change of each sample.
  for (Int x = 0; x < RES; x++) before.add(h.h(x, 4));
  hold(1, true);
  hb.paintStep();
  EXPECT_NEAR(hb.level, 0.4f, 1e-5f);
  for (Int x = 0; x < RES; x++) {
    Flt s = b.strength(SamplePos(VecI2(0, 0), x, 4, RES, A), true);
    EXPECT_LE(std::fabs(h.h(x, 4) - before[x]), 0.05f * s + 1e-6f) << x;
  }
  EXPECT_FLOAT_EQ(h.h(4, 4), 0.4f) << "a sample at the level stays";
  // Soften: a spike sinks towards its neighbours.
  release();
  for (Int y = 0; y < RES; y++)
    for (Int x = 0; x < RES; x++) h.h(x, y) = 0;
  h.h(8, 8) = 1;
  hb.mode = HEIGHT_SOFTEN;
  b.speed = 1;
  b.soft = 0.01f;
  b.size = 3 * t;
  stroke(Vec2(8 * t, 8 * t), Vec2(8 * t, 8 * t));
  hold(1, true);
  hb.paintStep();
  // The spike lands on 0.5 only if its neighbours are read as 0, that is, before they rise
  // themselves. For the sample beside it, the spike is one of four neighbours, so the mean is 1 /
  // 4 = 0.25.
  EXPECT_NEAR(h.h(8, 8), 0.5f, 1e-5f) << "m = 0, h = 1 x (1 - 0.5)^1";
  EXPECT_NEAR(h.h(7, 8), 0.125f, 1e-5f) << "its neighbour read the spike from before the walk: 0.25 + (0 - 0.25) x 0.5";
}

TEST_F(BrushTest, PaintingAcrossABorderLeavesTheSharedSamplesEqual) {
  HeightBrush &hb = HeightBrushWin;
  hb.mode = HEIGHT_NOISE; // each area samples the noise at its own offsets: the borders differ
  // The stroke runs through the corner where the four areas meet, so all of them are painted and
  // each inner border line has samples under the brush.
  BrushClassWin.size = 30;
  BrushClassWin.speed = 0.5f;
  stroke(Vec2(A - 5, A - 5), Vec2(A + 5, A + 5));
  hold(1, true);
  hb.paintStep();
  hold(1, false);
  hb.paintStep();
  Bool moved = false;
  // The lines between the corners (a corner is shared by four areas and copied in turn).
  for (Int i = 1; i < RES - 1; i++) {
    // Compared exactly, not within a tolerance: the two sides of a border must hold the same
    // number, or the surface would crack there.
    EXPECT_EQ(hm(0, 0).h(RES - 1, i), hm(1, 0).h(0, i)) << i;
    EXPECT_EQ(hm(0, 0).h(i, RES - 1), hm(0, 1).h(i, 0)) << i;
    EXPECT_EQ(hm(1, 1).h(0, i), hm(0, 1).h(RES - 1, i)) << i;
    // Samples far from the stroke are equal simply because both stay 0, such as i = 1, about 55
    // units away. This flag makes sure that at least one compared sample was really painted.
    moved = moved || hm(0, 0).h(RES - 1, i) != 0;
  }
  EXPECT_TRUE(moved);
  EXPECT_GT(Cpu.cores, 1) << "the four areas were painted on the processor's cores";
}

TEST_F(BrushTest, WaypointsAndObjectsNearTheGroundFollowItAndAltStartsAStepWithoutPainting) {
  we.registerGlobalTypes();
  MenuNode root;
  // The height brush takes these two options from the main menu, which this test has to build with
  // the same paths. The menu is global and is deleted again at the end.
  root.create(u"");
  MenuNode &h = root.add(u"Heightmap");
  h.add(u"Affect Waypoints").setFlags(CMENU_CHECKABLE);
  h.add(u"Affect Objects").setFlags(CMENU_CHECKABLE);
  MainMenu.create(root);
  MainMenu.setOn(u"Heightmap/Affect Waypoints", true, true);
  MainMenu.setOn(u"Heightmap/Affect Objects", true, true);
  // Both objects are well inside the brush and differ only in their height over the flat ground,
  // 0.05 and 0.5. The two waypoint points, at 0.05 and 0.2, do the same for the waypoint.
  Obj &grounded = we.newObject(), &floating = we.newObject();
  grounded.params.matrix.identity();
  floating.params.matrix.identity();
  grounded.params.matrix.pos = Vec(9, 0.05f, 11);
  floating.params.matrix.pos = Vec(9, 0.5f, 9);
  grounded.attach(false);
  floating.attach(false);
  Waypoint &wp = we.waypoints.add();
  we.waypointList.add(&wp);
  WaypointPoint p0{Vec(10, 0.05f, 10), 0}, p1{Vec(12, 0.2f, 10), 0};
  wp.waypoint.points.setNum(2);
  wp.waypoint.points[0] = p0;
  wp.waypoint.points[1] = p1;
  // The points were written directly, so the bounds have to be brought up to date by hand before
  // the brush looks at the waypoint.
  wp.updateBounds();
  HeightBrush &hb = HeightBrushWin;
  hb.mode = HEIGHT_DOWN_UP;
  BrushClassWin.speed = 0.01f; // 0.64 m a step
  stroke(Vec2(11, 10), Vec2(11, 10));
  hold(1, true);
  hb.paintStep();
  const Flt ground = we.heightAt(Vec2(10, 10));
  EXPECT_GT(ground, 0.5f);
  // The point is put onto the ground and does not keep its offset: the result is the ground's own
  // height, about 0.64, not 0.69.
  EXPECT_FLOAT_EQ(wp.waypoint.points[0].pos.y, ground) << "0.05 above the ground: carried";
  EXPECT_FLOAT_EQ(wp.waypoint.points[1].pos.y, 0.2f) << "0.2 above: left";
  EXPECT_TRUE(wp.moved);
  EXPECT_NEAR(grounded.pos().y, we.heightAt(Vec2(9, 11)), 1e-4f) << "an object on the ground follows it";
  EXPECT_FLOAT_EQ(floating.pos().y, 0.5f) << "one above it stays";
  // Alt with a new push: the snapshots are cleared, nothing changes.
  release();
  hb.paintStep();
  // There must be a step to clear, or the count of 0 after the Alt push would prove nothing.
  ASSERT_GT(we.snapshots.count, 0);
  // Makes the next push count as a new step, although no time has passed since the last stroke.
  hb.lastPaintTime = -1000;
  Keyboard.alt = true;
  // Sample (2, 2) is at (8, 8), about 3.6 from the stroke and inside the brush of 8. Without Alt
  // this push would raise it.
  const Flt h44 = hm(0, 0).h(2, 2);
  hold(1, true);
  hb.paintStep();
  EXPECT_EQ(we.snapshots.count, 0) << "a new step began";
  EXPECT_EQ(hm(0, 0).h(2, 2), h44) << "nothing painted";
  MainMenu.del();
}

// Sixteen areas of 129 x 129 samples under one stroke: enough work per area that the workers run
// at once (for ThreadSanitizer), with every brush painting each area the same way.
TEST_F(BrushTest, EveryBrushPaintsSixteenLargeAreasAtOnceAlike) {
  we.settings.world.setHeightmapRes(129);
  for (Int y = 0; y < 4; y++)
    for (Int x = 0; x < 4; x++) {
      Area &a = *we.getArea(VecI2(x, y));
      a.loadData();
      // The fixture has already given four of these areas a heightmap of 17 samples. For the other
      // twelve the pointer is null and the delete does nothing.
      delete a.heightmap;
      a.heightmap = new AreaHeightmap;
      a.heightmap->create(129, 0, MaterialRef::Of(&grass), false, a.neighbours());
    }
  we.loadedCells = RectangleI(0, 0, 3, 3);
  // The farthest corner is about 181 from the stroke, so with size 1000 all samples lie in the
  // core and the sixteen areas must come out alike.
  BrushClassWin.size = 1000;
  BrushClassWin.speed = 0.5f;
  stroke(Vec2(2 * A, 2 * A), Vec2(2 * A, 2 * A));
  HeightBrush &hb = HeightBrushWin;
  // Only the first mode changes the ground, raising it to 0.5. Softening and averaging a level
  // surface leave it as it is, which is why 0.5 is still expected at the end.
  for (Int mode : {HEIGHT_DOWN_UP, HEIGHT_SOFTEN, HEIGHT_AVERAGE}) {
    hb.mode = mode;
    hold(1, true);
    hb.paintStep();
    release();
    // An update with the button up finishes the stroke and empties the list of changed areas.
    hb.paintStep();
  }
  EXPECT_EQ(hb.changedAreas.count, 0) << "finished";
  MaterialBrush &mb = MaterialBrushWin;
  mb.materials[0] = MaterialRef::Of(&rock);
  mb.selected = 0;
  mb.paint();
  ColorBrushWin.selected = 7;
  ColorBrushWin.paint();
  // paint() was called directly, so no paintStep() sees the button go up. The end of painting,
  // which turns the colour maps into bytes, has to be asked for.
  ColorBrushWin.endPainting();
  for (Int y = 0; y < 4; y++)
    for (Int x = 0; x < 4; x++) {
      AreaHeightmap &h = *we.findArea(VecI2(x, y))->heightmap;
      EXPECT_NEAR(h.h(64, 64), 0.5f, 1e-4f) << x << "," << y;
      EXPECT_EQ(h.color.type, R8G8B8) << x << "," << y;
      const Int n = h.paletteIndex(MaterialRef::Of(&rock));
      // The areas start with grass alone in slot 0, so rock takes slot 1 at the sample in each of
      // them.
      EXPECT_EQ(h.indexAt(64, 64)[1], n) << x << "," << y;
    }
  mb.selected = -1;
  // The materials are members of the fixture and die with it, while the brush window lives on. Its
  // slot must be emptied here, as SetUp resets only the selection.
  mb.materials[0] = MaterialRef();
  ColorBrushWin.selected = -1;
}

TEST_F(BrushTest, AWorldClosedBetweenTwoUpdatesLeavesTheFinishNothingToTouch) {
  HeightBrush &hb = HeightBrushWin;
  hb.mode = HEIGHT_DOWN_UP;
  const Int frames = Clock.frames;
  Clock.frames = 1; // no finish in the painting update
  stroke(Vec2(10, 10), Vec2(10, 10));
  hold(1, true);
  hb.paintStep();
  // The area waits in the list for its finish, which gives the closed world below something to
  // trip over.
  ASSERT_EQ(hb.changedAreas.count, 1);
  // The world goes while the list still has its entry. This works because an entry is a cell to
  // look up again, not a pointer to the area.
  we.del();
  release();
  hb.paintStep(); // the finish finds no area at the cell
  EXPECT_EQ(hb.changedAreas.count, 0);
  // The frame counter is global, so later tests get the old value back.
  Clock.frames = frames;
}

// --- material ---

TEST_F(BrushTest, AFourthMaterialReplacesTheSmallestWeightTiesTheFirstAndWeightsSumToOne) {
  AreaHeightmap &h = hm(0, 0);
  // The area was created with grass alone. Asking for the index of rock and sand also enters them
  // in the palette, so the index bytes written below refer to real materials.
  const Int g = h.paletteIndex(MaterialRef::Of(&grass)), r = h.paletteIndex(MaterialRef::Of(&rock)),
            s = h.paletteIndex(MaterialRef::Of(&sand));
  struct Case {
    Flt w[3];
    Int replaced;
  };
  // Smallest weight first: 0.2 in slot 1 goes. With 0.4, 0.3, 0.3 slots 1 and 2 tie and slot 1
  // goes; with three equal weights it is slot 0.
  const Case cases[] = {{{0.5f, 0.2f, 0.3f}, 1}, {{0.4f, 0.3f, 0.3f}, 1}, {{0.2f, 0.4f, 0.4f}, 0}, {{1.0f / 3, 1.0f / 3, 1.0f / 3}, 0}};
  MaterialBrush &mb = MaterialBrushWin;
  mb.materials[0] = MaterialRef::Of(&snow);
  mb.selected = 0;
  BrushClassWin.speed = 0.25f;
  const Flt t = A / (RES - 1);
  for (const Case &c : cases) {
    // The whole area is refilled for each case, since the case before has left snow in the samples
    // under the brush.
    for (Int y = 0; y < RES; y++)
      for (Int x = 0; x < RES; x++) {
        Byte *i = h.indexAt(x, y);
        Flt *w = h.weightAt(x, y);
        i[0] = Byte(g), i[1] = Byte(r), i[2] = Byte(s);
        for (Int k = 0; k < 3; k++) w[k] = c.w[k];
      }
    stroke(Vec2(5 * t, 5 * t), Vec2(5 * t, 5 * t));
    mb.paint();
    const Byte *i = h.indexAt(5, 5);
    const Flt *w = h.weightAt(5, 5);
    const Int n = h.paletteIndex(MaterialRef::Of(&snow));
    EXPECT_EQ(i[c.replaced], n) << c.w[0] << " " << c.w[1] << " " << c.w[2];
    EXPECT_NEAR(w[0] + w[1] + w[2], 1.0f, 1e-5f);
  }
  mb.materials[0] = MaterialRef();
  mb.selected = -1;
}

TEST_F(BrushTest, MaxOneHeldLongEnoughLeavesOneMaterialAndMaxTwoAtMostTwo) {
  AreaHeightmap &h = hm(0, 0);
  const Int g = h.paletteIndex(MaterialRef::Of(&grass)), r = h.paletteIndex(MaterialRef::Of(&rock)),
            s = h.paletteIndex(MaterialRef::Of(&sand));
  MaterialBrush &mb = MaterialBrushWin;
  // No material is selected, so paint() only applies the limit, a little per update. Sixty updates
  // at 0.05 are ample for the weight to be removed, 0.3 + 0.25 for Max 1.
  BrushClassWin.speed = 0.05f;
  const Flt t = A / (RES - 1);
  for (Int max = 1; max <= 2; max++) {
    for (Int y = 0; y < RES; y++)
      for (Int x = 0; x < RES; x++) {
        Byte *i = h.indexAt(x, y);
        Flt *w = h.weightAt(x, y);
        i[0] = Byte(g), i[1] = Byte(r), i[2] = Byte(s);
        // The heaviest weight is in the middle slot, so a limiter that just kept the first slot
        // would fail.
        w[0] = 0.3f, w[1] = 0.45f, w[2] = 0.25f;
      }
    mb.limitMax1 = max == 1;
    mb.limitMax2 = max == 2;
    stroke(Vec2(5 * t, 5 * t), Vec2(5 * t, 5 * t));
    for (Int k = 0; k < 60; k++) mb.paint();
    const Flt *w = h.weightAt(5, 5);
    // Tested against exactly 0: a weight that only becomes very small would still count as a
    // material of the texel.
    Int nonZero = (w[0] > 0) + (w[1] > 0) + (w[2] > 0);
    EXPECT_EQ(nonZero, max) << "Max " << max;
    EXPECT_NEAR(w[0] + w[1] + w[2], 1.0f, 1e-5f);
    if (max == 1) {
      EXPECT_FLOAT_EQ(w[1], 1.0f) << "the heaviest stays";
    }
  }
  mb.limitMax1 = mb.limitMax2 = false;
}

TEST_F(BrushTest, SlopeLimitHalfWithTheLeftButtonPaintsFlatTexelsAndNotSteepOnes) {
  // The limit acts around its square, here 0.25: the flat side has its full amount at q = 0, half
  // at 0.25 and nothing by 0.4.
  EXPECT_FLOAT_EQ(SlopeWeight(0, 0.5f, true), 1.0f) << "flat: full amount";
  EXPECT_FLOAT_EQ(SlopeWeight(0.4f, 0.5f, true), 0.0f) << "q = 0.4: none";
  EXPECT_FLOAT_EQ(SlopeWeight(0.25f, 0.5f, true), 0.5f) << "at L^2 half";
  EXPECT_FLOAT_EQ(SlopeWeight(0.4f, 0.5f, false), 1.0f) << "the right button paints the steep ones";
  // Through painting: a flat area takes the material, a steep one (q about 0.4) none.
  MaterialBrush &mb = MaterialBrushWin;
  mb.slopeOn = true;
  mb.slopeLimit = 0.5f;
  // The side a button press would choose is set directly, because paint() is called without going
  // through the buttons.
  mb.slopeFlat = true;
  mb.materials[0] = MaterialRef::Of(&snow);
  mb.selected = 0;
  BrushClassWin.speed = 0.5f;
  AreaHeightmap &steep = hm(1, 0);
  // Rising 1.3 area units per area along x: n = normalise(-2.76, 2, 0), q = 0.41.
  for (Int y = 0; y < RES; y++)
    for (Int x = 0; x < RES; x++) steep.h(x, y) = 1.3f * x / (RES - 1);
  const Flt t = A / (RES - 1);
  // Sample 8 is the middle of an area, 32 units from its borders. With size 8 neither stroke
  // reaches the other area, so the flat and the steep result stay apart.
  stroke(Vec2(8 * t, 8 * t), Vec2(8 * t, 8 * t));
  mb.paint();
  stroke(Vec2(A + 8 * t, 8 * t), Vec2(A + 8 * t, 8 * t));
  mb.paint();
  // Gives 0 both when snow is in none of the three slots and when it is there without weight;
  // either means that nothing was painted.
  auto weightOf = [&](AreaHeightmap &h, Int x, Int y) {
    const Int n = h.paletteIndex(MaterialRef::Of(&snow));
    for (Int k = 0; k < 3; k++)
      if (h.indexAt(x, y)[k] == n) return h.weightAt(x, y)[k];
    return 0.0f;
  };
  // Grass has weight 1 and snow gets 0.5; dividing by their sum of 1.5 brings the total back to 1
  // and leaves snow a third.
  EXPECT_NEAR(weightOf(hm(0, 0), 8, 8), 0.5f / 1.5f, 1e-5f);
  EXPECT_EQ(weightOf(steep, 8, 8), 0.0f);
  mb.slopeOn = false;
  mb.materials[0] = MaterialRef();
  mb.selected = -1;
}

TEST_F(BrushTest, PickingCyclesTheTexelsMaterialsAndScalingStaysInRange) {
  AreaHeightmap &h = hm(0, 0);
  const Int g = h.paletteIndex(MaterialRef::Of(&grass)), r = h.paletteIndex(MaterialRef::Of(&rock)),
            s = h.paletteIndex(MaterialRef::Of(&sand));
  Byte *i = h.indexAt(0, 0);
  Flt *w = h.weightAt(0, 0);
  i[0] = Byte(g), i[1] = Byte(r), i[2] = Byte(s);
  w[0] = 0.2f, w[1] = 0.7f, w[2] = 0.0001f;
  // With samples 4 units apart, (0.5, 0.5) is nearest to sample (0, 0), the one prepared above.
  stroke(Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f));
  MaterialBrush &mb = MaterialBrushWin;
  EXPECT_EQ(mb.pickMaterial().resource(), &rock) << "no slot material: the heaviest";
  mb.materials[0] = MaterialRef::Of(&rock);
  mb.selected = 0;
  EXPECT_EQ(mb.pickMaterial().resource(), &grass) << "after rock, skipping sand's 0.0001, wrapping to grass";
  // Scaling: a drag multiplies the texture scale, kept within 0.01..16; a material without a file
  // is not saved when the button goes up.
  snow.texScale = 1;
  // Puts the brush in the middle of a scaling drag. The button is then held without a push, as a
  // new push would begin something else.
  mb.scaling = MaterialRef::Of(&snow);
  hold(1, false);
  Mouse.delta = Vec2(100, 0);
  mb.paintStep();
  EXPECT_FLOAT_EQ(snow.texScale, 16);
  Mouse.delta = Vec2(-3000, 0); // 16 / 3001 is below the floor
  mb.paintStep();
  EXPECT_FLOAT_EQ(snow.texScale, 0.01f);
  // The mouse movement is global as well and has to be zero before the release, or the last update
  // could scale once more.
  Mouse.delta = Vec2(0, 0);
  release();
  mb.paintStep();
  EXPECT_FALSE(mb.scaling) << "released";
  mb.materials[0] = MaterialRef();
  mb.selected = -1;
}

TEST_F(BrushTest, LevelWithoutHeightmapsAndAverageWithoutWeightLeaveTheirDefaults) {
  HeightBrush &hb = HeightBrushWin;
  BrushClassWin.size = 4;
  // The point falls in cell (-2, -2), inside the object cells but without an area, so the brush
  // finds no height to read.
  stroke(Vec2(-100, -100), Vec2(-100, -100)); // no area there
  hb.mode = HEIGHT_LEVEL;
  hold(1, true);
  hb.paintStep();
  EXPECT_EQ(hb.level, 0);
  // The two modes mark an empty result differently, -1 here and 0 for the average below. In both
  // the level stays 0, so a missing ground does not yield an invalid number.
  EXPECT_EQ(hb.levelDist, -1);
  release();
  hb.mode = HEIGHT_AVERAGE;
  hold(1, true);
  hb.paintStep();
  EXPECT_EQ(hb.level, 0);
  EXPECT_EQ(hb.levelDist, 0);
}

// --- colour ---

TEST_F(BrushTest, WhiteMakesNoColourMapAndAMapWhiteAgainIsDeletedWhenPaintingStops) {
  ColorBrush &cb = ColorBrushWin;
  cb.selected = 0; // white
  stroke(Vec2(20, 20), Vec2(20, 20));
  hold(1, true);
  cb.paintStep();
  // An area without a map already counts as white, so painting white must not create one.
  EXPECT_FALSE(hm(0, 0).color.is());
  release();
  cb.paintStep();
  // Slot 5 everywhere in the area, then white over the whole area, then stop.
  BrushClassWin.size = 200;
  cb.selected = 5;
  stroke(Vec2(32, 32), Vec2(32, 32));
  hold(1, true);
  cb.paintStep();
  ASSERT_TRUE(hm(0, 0).color.is());
  Vec4 c = hm(0, 0).color.getColorF(3, 3);
  EXPECT_NEAR(c.x, 0.8f, 1e-4f);
  EXPECT_NEAR(c.y, 0.6f, 1e-4f);
  release();
  cb.paintStep();
  EXPECT_EQ(hm(0, 0).color.type, R8G8B8) << "a coloured map is kept as bytes";
  cb.selected = 0;
  hold(1, true);
  cb.paintStep();
  // White throughout, but still there: the map is dropped when painting stops, not in the middle
  // of a stroke.
  EXPECT_TRUE(hm(0, 0).color.is());
  release();
  cb.paintStep();
  EXPECT_FALSE(hm(0, 0).color.is()) << "white everywhere: deleted at the stop";
  cb.selected = -1;
}

// --- objects ---

TEST_F(BrushTest, ObjectBrushListFileAndSeededInsertionThatUndoRemoves) {
  ObjBrush &ob = ObjBrushWin;
  ob.newList();
  for (const char *name : {"tree", "bush"}) {
    ObjectParams p;
    p.setType(true, Str(name));
    ASSERT_TRUE(p.save(S(tmp / (std::string(name) + ".obj"))));
  }
  const Str tree = S(tmp / "tree.obj"), bush = S(tmp / "bush.obj");
  ob.addObject(tree);
  // No file is written under this spelling; the entry is turned away because its path equals the
  // first one apart from case.
  ob.addObject(S(tmp / "TREE.obj"));
  ob.addObject(bush);
  ASSERT_EQ(ob.objs.count, 2) << "the same object in another case is one entry";
  EXPECT_TRUE(EqualPath(ob.objs[0].name, bush, true)) << "sorted by name; outside the data folder the path stays whole";
  ASSERT_TRUE(ob.objs[0].params);
  ob.radiusLine.text = u"0.25";
  const Str file = S(tmp / "trees obj_list.txt");
  ASSERT_TRUE(ob.save(file));
  Bytes b = ReadBytes(tmp / "trees obj_list.txt");
  ASSERT_GE(b.size(), size_t(2));
  // FF FE marks UTF-16 with the low byte first, the form in which the list is saved.
  EXPECT_EQ(b[0], 0xFF);
  EXPECT_EQ(b[1], 0xFE);
  // List and radius are both emptied, so that what is found after the load can only come from the
  // file.
  ob.newList();
  ob.radiusLine.text = u"";
  ASSERT_TRUE(ob.load(file));
  ASSERT_EQ(ob.objs.count, 2);
  EXPECT_TRUE(EqualPath(ob.objs[0].name, bush, true));
  EXPECT_TRUE(EqualPath(ob.objs[1].name, tree, true));
  EXPECT_FLOAT_EQ(ParseFlt(ob.radiusLine.text.text()), 0.25f);
  EXPECT_FALSE(ob.load(S(tmp / "missing.txt")));
  // A failed load leaves an empty list, not the entries from before.
  EXPECT_EQ(ob.objs.count, 0);
  ASSERT_TRUE(ob.load(file));
  // Entry 0 is bush, by the sorting, so tree is what remains. Bush is added again below to give
  // the insertion two entries to choose from.
  ob.remove(0);
  ASSERT_EQ(ob.objs.count, 1);
  EXPECT_TRUE(EqualPath(ob.objs[0].name, tree, true));
  ob.addObject(bush);
  // Insertion: objects placed by the brush, seeded, removed again by undo.
  ob.hidden = false;
  // The world calls the object brush through this hook. It is taken out again at the end so that
  // later tests do not insert through the brush.
  we.objectBrushInsert = [](const Vec &pos, Bool randomAngle, Bool normalAlign) { return ObjBrushWin.insert(pos, randomAngle, normalAlign); };
  Area &a = *we.findArea(VecI2(0, 0));
  const Int before = a.objectList.count;
  // The choice of entry and the placement draw on the global generator. Seeding it alike before
  // both insertions is what makes them comparable.
  RandomGen.seed(1, 2, 3);
  we.insertObject(Vec(10, 0, 10), nullptr, true);
  ASSERT_EQ(a.objectList.count, before + 1);
  // Matrix and type are copied by value because the undo below removes the object they come from.
  const Matrix first = a.objectList[before]->params.matrix;
  const Str firstType = a.objectList[before]->params.type;
  EXPECT_TRUE(EqualPath(firstType, u"tree", true) || EqualPath(firstType, u"bush", true)) << "based on a list entry";
  EXPECT_TRUE(we.undo());
  EXPECT_EQ(we.findArea(VecI2(0, 0))->objectList.count, before) << "undo removes it";
  RandomGen.seed(1, 2, 3);
  we.insertObject(Vec(10, 0, 10), nullptr, true);
  // The area is looked up again, as the undo may have replaced what the earlier reference points
  // to.
  Area &again = *we.findArea(VecI2(0, 0));
  ASSERT_EQ(again.objectList.count, before + 1);
  EXPECT_EQ(std::memcmp(&again.objectList[before]->params.matrix, &first, sizeof(Matrix)), 0) << "seeded";
  EXPECT_TRUE(EqualPath(again.objectList[before]->params.type, firstType, true));
  ob.hidden = true;
  ob.newList();
  we.objectBrushInsert = nullptr;
}

TEST_F(BrushTest, ObjectBrushReadsAHandMadeListAndIgnoresOtherItems) {
  // UTF-16 with FF FE: a radius, an unknown item, two objects, the second outside the data folder.
  const std::string text = "CollisionRadius = 0.5\r\nColour = 3\r\nObj = \"" + std::string((tmp / "b.obj").c_str()) +
                           "\"\r\nObj = \"" + std::string((tmp / "a.obj").c_str()) + "\"\r\n";
  Bytes b = {0xFF, 0xFE};
  // Each character becomes its byte followed by 0, which is valid UTF-16 only for plain ASCII, so
  // the temporary folder's path must be ASCII too.
  for (char c : text) b.push_back(Byte(c)), b.push_back(0);
  WriteBytes(tmp / "hand obj_list.txt", b);
  ObjBrush &ob = ObjBrushWin;
  ASSERT_TRUE(ob.load(S(tmp / "hand obj_list.txt")));
  // The unknown item is skipped without failing the load. The test writes neither object file, yet
  // both names become entries.
  ASSERT_EQ(ob.objs.count, 2);
  EXPECT_TRUE(EqualPath(ob.objs[0].name, S(tmp / "a.obj"), true)) << "kept sorted";
  EXPECT_TRUE(EqualPath(ob.radiusLine.text, u"0.5", true));
  EXPECT_TRUE(EqualPath(ob.fileName, S(tmp / "hand obj_list.txt"), true));
  ob.newList();
  EXPECT_EQ(ob.fileName.length(), 0);
}

// --- undo ---

TEST_F(BrushTest, UndoOfAStrokeAcrossAreasRestoresThemByteForByte) {
  // Saves an area to a file in memory and returns its bytes, so the comparison covers all that an
  // area stores, not only the heights.
  auto bytes = [&](Int x, Int y) {
    File f;
    f.writeMemory();
    we.findArea(VecI2(x, y))->save(f, true);
    return FileBytes(f);
  };
  Bytes before[4] = {bytes(0, 0), bytes(1, 0), bytes(0, 1), bytes(1, 1)};
  HeightBrush &hb = HeightBrushWin;
  hb.mode = HEIGHT_DOWN_UP;
  BrushClassWin.size = 20;
  BrushClassWin.speed = 0.1f;
  stroke(Vec2(A - 3, A - 3), Vec2(A + 3, A + 3));
  hold(1, true);
  hb.paintStep();
  release();
  // The stroke is finished before the undo, so the finishing work on the changed areas has to be
  // undone as well.
  hb.paintStep();
  EXPECT_NE(bytes(0, 0), before[0]);
  // One undo has to bring back all four areas, as the stroke across them is a single step.
  ASSERT_TRUE(we.undo());
  Bytes after[4] = {bytes(0, 0), bytes(1, 0), bytes(0, 1), bytes(1, 1)};
  for (Int i = 0; i < 4; i++) EXPECT_EQ(after[i], before[i]) << i;
}

} // namespace
