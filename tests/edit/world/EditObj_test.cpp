// World Editor objects: their record, filing into areas when they move, the selection with its
// deferred saving of areas outside the loaded cells, visibility and the placement helpers.
#include "WorldCoreFixtures.h"
#include "graphics/Display.h"
#include "math/Box.h"

#include <cmath>

using namespace KV;
using namespace KV::Edit;
using namespace KV::Test;

namespace {

// Creates objects in the shared world `we`, moves, selects and copies them, then reads back the
// objects, their areas, the snapshots and the files on disk. place() writes the position straight
// into the parameters before it attaches the object, so the area is picked from the final
// position. A cell follows from x and z, so an object at x = 200 lies in cell 3. Tests that count
// snapshots or look at `changed` clear them first, so that the numbers come from one step alone.
struct ObjTest : WorldTest {
  Obj &place(const Vec &p) {
    Obj &o = we.newObject();
    o.params.matrix.pos = p;
    o.attach(false);
    return o;
  }
};

TEST_F(ObjTest, RecordRoundTripKeepsIdAndParameters) {
  Obj &o = place(Vec(10, 2, -30));
  o.params.setInt1(true, 2);
  o.params.matrix.x = Vec(2, 0, 0);
  File f;
  f.writeMemory();
  o.save(f);
  Bytes b = FileBytes(f);
  // One version byte and the 16 bytes of the id make 17, the least that the two checks below read.
  ASSERT_GE(b.size(), 17u);
  EXPECT_EQ(b[0], 0); // version
  EXPECT_EQ(std::memcmp(&b[1], o.id.b, 16), 0);
  // Writing left the position at the end of the memory file, so it goes back to the start before
  // the load.
  f.pos(0);
  Obj &back = we.newObject();
  ASSERT_TRUE(back.load(f));
  EXPECT_EQ(std::memcmp(back.id.b, o.id.b, 16), 0);
  EXPECT_TRUE(back.params == o.params);
  // z = -30 lies below zero and the cell is rounded down, giving -1 and not 0. Loading has also
  // filed the object, without a call to attach.
  EXPECT_EQ(back.area, we.findArea(VecI2(0, -1)));
  // Another version reads nothing and files nothing.
  Bytes other = {1};
  File g(other.data(), 1);
  Obj &bad = we.newObject();
  EXPECT_FALSE(bad.load(g));
  EXPECT_EQ(bad.area, nullptr);
}

TEST_F(ObjTest, MovingAcrossACellBorderRefilesWithSnapshotsOfBothAreas) {
  Obj &o = place(Vec(10, 0, 10));
  Area &a = *o.area;
  a.loadData();
  // Cleared so that the check below sees the mark set by setPos and not one left from attaching or
  // loading.
  a.changed = false;
  o.setPos(Vec(20, 0, 10)); // same cell
  EXPECT_EQ(o.area, &a);
  EXPECT_TRUE(a.changed);
  EXPECT_EQ(we.snapshots.count, 1);
  // Ends the first step, so the count of 2 further down belongs to the second move: one snapshot
  // of the area left and one of the area entered.
  we.clearSnapshots();
  a.changed = false;
  o.setPos(Vec(70, 0, 10));
  Area &b = *we.findArea(VecI2(1, 0));
  EXPECT_EQ(o.area, &b);
  EXPECT_EQ(a.objectList.count, 0);
  EXPECT_EQ(b.objectList.count, 1);
  EXPECT_TRUE(a.changed);
  EXPECT_TRUE(b.changed);
  EXPECT_EQ(we.snapshots.count, 2);
  EXPECT_TRUE(we.worldChanged);
}

TEST_F(ObjTest, DeselectingOutsideTheLoadedCellsSavesThatAreaOnceAtTheOutermostEnd) {
  we.loadedCells = RectangleI(0, 0, 0, 0);
  Obj &far = place(Vec(200, 0, 10)); // cell (3, 0)
  Obj &near = place(Vec(10, 0, 10));
  we.select(&far);
  we.select(&near);
  EXPECT_EQ(we.selection.count, 2);
  std::string path = areaPath(session, VecI2(3, 0));
  // Raising the depth by hand stands for an enclosing change. deselectAll then just queues the far
  // object, and the endChange below closes the outer level and does the save.
  we.changeDepth++;
  we.deselectAll();
  EXPECT_EQ(we.pendingObjects.count, 1);
  EXPECT_FALSE(FileInfo().get(S(path))); // still inside the outer change
  we.endChange();
  EXPECT_EQ(we.pendingObjects.count, 0);
  EXPECT_EQ(ReadBytes(path).size(), 107u); // saved with its one object
  // From here on `far` must not be used, because the unload destroyed the object it refers to.
  Area &a = *we.findArea(VecI2(3, 0));
  EXPECT_FALSE(a.loaded);
  EXPECT_EQ(we.objects.count(), 1); // the far object went with its area's unload
  EXPECT_EQ(&we.objects.elm(0), &near);
}

TEST_F(ObjTest, SelectionOperations) {
  Obj &a = place(Vec(1, 0, 1)), &b = place(Vec(2, 0, 2));
  // Null is accepted and ignored by both calls, and selecting the same object twice adds it once,
  // so four calls leave a count of 1.
  we.setSelected(nullptr, true);
  we.select(nullptr);
  we.select(&a);
  we.select(&a);
  EXPECT_EQ(we.selection.count, 1);
  we.selectOnly(&b);
  EXPECT_FALSE(a.selected);
  EXPECT_TRUE(b.selected);
  ASSERT_EQ(we.selection.count, 1);
  EXPECT_EQ(we.selection[0], &b);
  we.setSelected(&a, true);
  EXPECT_EQ(we.selection.count, 2);
  we.setSelected(&a, false);
  EXPECT_EQ(we.selection.count, 1);
  // Every operation above must leave the depth balanced. A level left open would hold back the
  // deferred saving of areas for good.
  EXPECT_EQ(we.changeDepth, 0);
  // Removing a selected object takes it off the selection.
  we.removeObject(b);
  EXPECT_EQ(we.selection.count, 0);
}

TEST_F(ObjTest, InsertingACopyOfParametersSelectsItAlone) {
  Obj &old = place(Vec(1, 0, 1));
  we.select(&old);
  ObjectParams p;
  p.setInt1(true, 1);
  // The point passed here becomes the position of the new object, whatever matrix `p` holds. x =
  // 100 puts it in cell 1.
  we.insertObject(Vec(100, 2, 10), &p);
  ASSERT_EQ(we.selection.count, 1);
  Obj &o = *we.selection[0];
  EXPECT_NE(&o, &old);
  EXPECT_EQ(o.params.int1, 1);
  EXPECT_EQ(o.params.matrix.pos, Vec(100, 2, 10));
  EXPECT_EQ(o.area, we.findArea(VecI2(1, 0)));
  EXPECT_TRUE(o.area->changed);
}

TEST_F(ObjTest, DuplicatingTheSelectionCentresTheCopiesOnThePoint) {
  const Vec at[3] = {Vec(10, 0, 10), Vec(20, 3, 10), Vec(15, 0, 40)};
  for (Int grid = 0; grid < 2; grid++) {
    SCOPED_TRACE(grid ? "grid aligning" : "free");
    // Drops the objects of the previous pass, so that the count of 6 below means three sources and
    // three copies.
    we.closeWorld();
    we.loadedCells = RectangleI(-10, -10, 10, 10); // the sources stay when deselected
    we.gridStepH = 4;
    Obj *src[3];
    for (Int i = 0; i < 3; i++) {
      src[i] = &place(at[i]);
      src[i]->params.setInt2(true, i); // a tag that the copies carry
      we.select(src[i]);
    }
    // The centre is (15, 1, 20), so without the grid each copy is shifted by (86, 4, -53) to bring
    // the group's centre onto the target.
    Vec c = (at[0] + at[1] + at[2]) / 3;
    Vec target(101, 5, -33);
    we.insertObject(target, nullptr, false, grid == 1);
    ASSERT_EQ(we.selection.count, 3);
    EXPECT_EQ(we.objects.count(), 6);
    // Copies are matched to their sources by the int2 tag, so the test does not depend on the
    // order of the selection. An entry still null afterwards means that a tag is missing.
    Obj *copy[3] = {};
    for (Int i = 0; i < 3; i++) {
      EXPECT_FALSE(src[i]->selected);
      copy[we.selection[i]->params.int2] = we.selection[i];
    }
    for (Obj *o : copy) ASSERT_TRUE(o);
    Vec shift = copy[0]->pos() - src[0]->pos();
    if (grid) {
      // With the grid on, the shift itself is a multiple of 4 in x and z. remainder() rounds to
      // the nearest multiple, so a shift just below one also gives a value near 0, where fmod
      // would give nearly 4.
      EXPECT_NEAR(std::remainder(shift.x, 4.0f), 0, 1e-3);
      EXPECT_NEAR(std::remainder(shift.z, 4.0f), 0, 1e-3);
    } else {
      EXPECT_NEAR(shift.x, target.x - c.x, 1e-3);
      EXPECT_NEAR(shift.y, target.y - c.y, 1e-3);
      EXPECT_NEAR(shift.z, target.z - c.z, 1e-3);
    }
    // One shift holds for the whole group, which keeps the distances between the copies equal to
    // those between the sources.
    for (Int i = 1; i < 3; i++) {
      Vec d = copy[i]->pos() - src[i]->pos();
      EXPECT_NEAR(d.x, shift.x, 1e-3);
      EXPECT_NEAR(d.y, shift.y, 1e-3);
      EXPECT_NEAR(d.z, shift.z, 1e-3);
    }
  }
}

TEST_F(ObjTest, GrassHidesOnlyWhileGrassIsNotDrawn) {
  Obj &o = place(Vec(1, 0, 1));
  // The display settings are global, so the range is kept here and put back at the end for the
  // tests that follow.
  Flt saved = Display.settings.grassRange;
  o.params.setInt1(true, 3);
  Display.settings.grassRange = 0.0002f;
  o.updateVisible();
  EXPECT_FALSE(o.visible);
  Display.settings.grassRange = 0.001f;
  o.updateVisible();
  EXPECT_TRUE(o.visible);
  // Even a range of 0 leaves this object visible, since its int1 is now 1 and no longer the 3 of
  // grass.
  Display.settings.grassRange = 0;
  o.params.setInt1(true, 1);
  o.updateVisible();
  EXPECT_TRUE(o.visible);
  Display.settings.grassRange = saved;
}

TEST_F(ObjTest, ClosestAxisTiesAndUniformScale) {
  Matrix3x3 m;
  m.identity();
  EXPECT_EQ(ClosestAxis(Vec(1, 0, 0), m), 0);
  EXPECT_EQ(ClosestAxis(Vec(1, 1, 0), m), 1); // y over x
  EXPECT_EQ(ClosestAxis(Vec(0, 1, 1), m), 2); // z over y
  EXPECT_EQ(ClosestAxis(Vec(1, 1, 1), m), 2);
  m.x *= 3; // lengths do not count
  // With x three times as long, plain dot products would be 1.5 against 0.6 and pick x. With unit
  // axes they are 0.5 against 0.6, so y wins.
  EXPECT_EQ(ClosestAxis(Vec(0.5f, 0.6f, 0), m), 1);
  Matrix3x3 u;
  u.identity();
  u.scale(2);
  EXPECT_TRUE(UniformScale(u));
  u.y *= 1.1f;
  EXPECT_FALSE(UniformScale(u));
  // The three lengths are equal here, yet a scale of zero does not count as uniform.
  Matrix3x3 zero(Vec(0, 0, 0), Vec(0, 0, 0), Vec(0, 0, 0));
  EXPECT_FALSE(UniformScale(zero));
}

TEST_F(ObjTest, ObjectBoxWithoutMeshOrBodyIsNone) {
  Box b(Vec(1, 1, 1), Vec(2, 2, 2));
  EXPECT_FALSE(ObjectBox(MeshRef(), PhysBodyRef(), b));
}

TEST_F(ObjTest, AlignsToTheTerrainOnlyOnTheGround) {
  Area &a = *we.getArea(VecI2(0, 0));
  a.loadData();
  GiveHeightmap(a, 9, 0.0f, 0.5f); // rises 32 m over the area along x
  // At x = 32 the ground is 16 high, so this object stands on it, while the one placed at y = 30
  // further down does not.
  Obj &o = place(Vec(32, 16, 32));
  ASSERT_TRUE(o.onGround());
  Vec n = a.normalAt(Vec2(32, 32), 0.25f);
  o.alignToTerrain(1);
  Vec y = o.params.matrix.y;
  // Only the direction is compared with the normal, so any length of the axis is taken out first.
  y.normalize();
  EXPECT_NEAR(Dot(y, n), 1, 1e-4);
  EXPECT_NEAR(o.params.matrix.pos.y, 16, 1e-5);
  // Off the ground nothing turns.
  Obj &up = place(Vec(32, 30, 32));
  up.alignToTerrain(1);
  EXPECT_EQ(up.params.matrix.y, Vec(0, 1, 0));
}

} // namespace
