// The object mode's position window (a typed position shown as a pending move, stored by OK,
// dropped by Cancel), the grid window's steps, and the object list (grouping, the filter, the
// selection kept in step with the World Editor's).
#include "ObjectWindowsFixture.h"
#include "misc/Text.h"
#include "edit/world/WorldEditorScreen.h"

using namespace KV;
using namespace KV::Edit;
using namespace KV::Test;

namespace {

struct PositionTest : ObjectWindowsTest {};

TEST_F(PositionTest, TypedXMovesTheSelectionOnlyOnOk) {
  for (Int ok = 0; ok < 2; ok++) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    we.closeWorld();
    Obj &a = place(Vec(0, 0, 0)), &b = place(Vec(5, 0, 0));
    we.select(&a);
    we.select(&b);
    ObjectPos &w = ObjectPosWin;
    w.hide();
    w.show();
    EXPECT_EQ(w.rows.elm(0).numericValue(), 0);
    w.rows.elm(0).setValue(2, true);
    w.rowChanged();
    // Shown moved, stored where they were.
    EXPECT_EQ(a.pos(), Vec(2, 0, 0));
    EXPECT_EQ(b.pos(), Vec(7, 0, 0));
    EXPECT_EQ(a.matrix().pos - a.params.alignedMatrix().pos, Vec(2, 0, 0));
    EXPECT_EQ(b.params.matrix.pos, Vec(5, 0, 0));
    if (ok)
      w.confirm();
    else
      w.cancelMove();
    EXPECT_TRUE(w.hidden);
    EXPECT_EQ(w.offset, Vec(0, 0, 0));
    EXPECT_EQ(a.params.matrix.pos, ok ? Vec(2, 0, 0) : Vec(0, 0, 0));
    EXPECT_EQ(b.params.matrix.pos, ok ? Vec(7, 0, 0) : Vec(5, 0, 0));
    EXPECT_EQ(b.pos(), b.params.matrix.pos);
  }
}

TEST_F(PositionTest, WithoutSelectionNothingMovesAndAChangeReloadsTheRows) {
  ObjectPos &w = ObjectPosWin;
  w.hide();
  w.show();
  w.rows.elm(2).setValue(9, true);
  w.rowChanged();
  EXPECT_EQ(w.offset, Vec(0, 0, 9));
  w.hide(); // nothing selected: nothing to move, no crash
  EXPECT_EQ(w.offset, Vec(0, 0, 0));
  Obj &a = place(Vec(1, 2, 3));
  we.select(&a);
  w.show();
  w.rows.elm(0).setValue(4, true);
  w.rowChanged();
  EXPECT_EQ(a.pos(), Vec(4, 2, 3));
  // A change from elsewhere (the properties window) drops the pending move.
  a.params.matrix.pos = Vec(10, 2, 3);
  a.changed(true);
  EXPECT_EQ(w.offset, Vec(0, 0, 0));
  EXPECT_EQ(w.rows.elm(0).numericValue(), 10);
  // Deselecting applies a pending move first.
  w.rows.elm(1).setValue(5, true);
  w.rowChanged();
  we.deselectAll();
  EXPECT_EQ(a.params.matrix.pos, Vec(10, 5, 3));
}

TEST_F(PositionTest, LeavingTheObjectModeAppliesThePendingMove) {
  Obj &a = place(Vec(1, 0, 1));
  we.select(&a);
  ObjectPosWin.show();
  ObjectPosWin.rows.elm(0).setValue(3, true);
  ObjectPosWin.rowChanged();
  ModeObject.setActive(false);
  EXPECT_TRUE(ObjectPosWin.hidden);
  EXPECT_EQ(a.params.matrix.pos, Vec(3, 0, 1));
}

TEST_F(PositionTest, GridStepsFollowTheirBoxes) {
  ObjectGrid &g = ObjectGridWin;
  struct Case {
    CChar *text;
    Bool on;
    Flt step;
  };
  const Case cases[] = {{u"2.5", true, 2.5f}, {u"2.5", false, 0}, {u"-3", true, 0}, {u"x", true, 0}};
  for (const Case &c : cases) {
    g.horizontal.setText(c.text, true);
    g.horizontalOn.setState(c.on, true);
    EXPECT_EQ(g.stepH(), c.step) << AnsiStr(Str(c.text)).text();
  }
  EXPECT_EQ(g.stepV(), 0); // off at first
  g.horizontal.setText(u"4", true);
  g.horizontalOn.setState(true, true);
  we.mode = 1;
  ModeObject.update();
  EXPECT_EQ(we.objectGridH, 4);
}

// --- object list ---

struct ObjListTest : ObjectWindowsTest {
  MeshRef meshA, meshB;
  void SetUp() override {
    ObjectWindowsTest::SetUp();
    for (CChar8 *name : {"a\\b.mesh", "c.mesh"}) {
      Mesh m;
      MeshPart &p = m.parts.add();
      p.geometry.createBox(Box(Vec(0, 0, 0), Vec(1, 1, 1)));
      m.box = Box(Vec(0, 0, 0), Vec(1, 1, 1));
      FolderCreate(S(data + "/a"));
      Str file = Str(name);
      ASSERT_TRUE(m.save(DataFullPath(ReplaceChar(file, u'\\', u'/'))));
    }
    meshA.get(u"a\\b.mesh");
    meshB.get(u"c.mesh");
    ASSERT_TRUE(meshA);
    ASSERT_TRUE(meshB);
  }
  void TearDown() override {
    meshA.clear();
    meshB.clear();
    ObjectWindowsTest::TearDown();
  }
  std::vector<std::string> shownRows() {
    std::vector<std::string> out;
    ObjList &l = ObjListWin;
    for (Int r = 0; r < l.list.visibleCount; r++) {
      const ObjList::Elm *e = l.list(r);
      out.push_back(e->obj ? "obj " + std::string(AnsiStr(e->mesh).text()) : std::string(AnsiStr(e->name).text()));
    }
    return out;
  }
};

TEST_F(ObjListTest, GroupingByMeshPutsMeshlessObjectsUnderAnEmptyKey) {
  Obj &a = place(Vec(1, 0, 1)), &b = place(Vec(2, 0, 2)), &c = place(Vec(3, 0, 3));
  a.params.setMesh(true, meshA);
  b.params.setMesh(true, meshB);
  (void)c;
  ObjList &l = ObjListWin;
  l.grouping.select(2, true);
  l.groupingChanged();
  ASSERT_EQ(l.elms.count(), 3);
  EXPECT_EQ(shownRows(), (std::vector<std::string>{"<>", "<a\\b.mesh>", "<c.mesh>"}));
  // A group opened stays open across a refresh.
  l.toggleGroup(l.elms.elm(0));
  l.refresh();
  EXPECT_EQ(shownRows(), (std::vector<std::string>{"<>", "obj ", "<a\\b.mesh>", "<c.mesh>"}));
  // The grouping's own column is hidden.
  EXPECT_TRUE(l.list.columns[2].header.hidden);
  EXPECT_FALSE(l.list.columns[0].header.hidden);
}

TEST_F(ObjListTest, FilterWithSlashFindsBackslashAndHidesGrass) {
  Obj &a = place(Vec(1, 0, 1)), &b = place(Vec(2, 0, 2)), &g = place(Vec(3, 0, 3));
  a.params.setMesh(true, meshA);
  b.params.setMesh(true, meshB);
  g.params.setMesh(true, meshA);
  g.params.setInt1(true, 3); // grass
  ObjList &l = ObjListWin;
  l.grouping.select(-1, true);
  l.groupingChanged();
  l.filter.setText(u"A/B", true);
  l.rebuildRows();
  EXPECT_EQ(shownRows(), (std::vector<std::string>{"obj a\\b.mesh"}));
  l.hideGrass.setState(false, true);
  l.rebuildRows();
  EXPECT_EQ(shownRows(), (std::vector<std::string>{"obj a\\b.mesh", "obj a\\b.mesh"}));
  // Parameters count only with "include params".
  KV::Param &p = b.params.params.New();
  p.setType(PARAM_STR);
  p.name = u"door";
  p.text = u"x/a/b";
  l.refresh();
  EXPECT_EQ(shownRows().size(), 2u);
  l.includeParams.setState(true, true);
  l.rebuildRows();
  EXPECT_EQ(shownRows().size(), 3u);
}

TEST_F(ObjListTest, SelectingRowsSelectsExactlyThoseObjects) {
  Obj *o[5];
  for (Int i = 0; i < 5; i++) o[i] = &place(Vec(Flt(i), 0, 0));
  we.select(o[4]);
  ObjList &l = ObjListWin;
  l.grouping.select(-1, true);
  l.groupingChanged();
  ASSERT_EQ(l.list.selection.count, 1); // the World Editor's selection shows
  l.list.selection.clear();
  for (Int i : {0, 2, 3}) {
    ASSERT_EQ(l.elms.elm(i).obj, o[i]);
    l.list.selection.add(l.list.indexOf(&l.elms.elm(i)));
  }
  l.syncSelection();
  ASSERT_EQ(we.selection.count, 3);
  for (Int i = 0; i < 5; i++) EXPECT_EQ(o[i]->selected, i == 0 || i == 2 || i == 3) << i;
  EXPECT_EQ(we.changeDepth, 0);
  // A destroyed object leaves its row without an object.
  we.removeObject(*o[2]);
  EXPECT_EQ(l.elms.elm(2).obj, nullptr);
}

} // namespace

namespace {

// The object mode's own handling of a view: picking with the left button (Ctrl adds or removes),
// dragging the selection with the right one, Delete removing it.
struct PickTest : ObjectWindowsTest {
  void press(Int button) {
    Mouse.buttons[button] = BUTTON_ON | BUTTON_PUSHED;
    ModeObject.pickAndDrag();
    Mouse.buttons[button] = BUTTON_ON;
  }
};

TEST_F(PickTest, PickDragAndDeleteInAView) {
  we.setMode(1);
  Viewport4::View &view = we.gui().views.mainView();
  Gui.mouseOver = &view.viewport;
  // The views' own hover: the main view under the mouse.
  Mouse.pos = view.viewport.screenPos() + Vec2(view.viewport.rect.width() / 2, -view.viewport.rect.height() / 2);
  ASSERT_TRUE(we.gui().views.hoveredView());
  Obj &a = place(Vec(10, 0, 10)), &b = place(Vec(70, 0, 10));
  we.cursorObject = &a;
  press(0);
  ASSERT_EQ(we.selection.count, 1);
  EXPECT_TRUE(a.selected);
  we.cursorObject = &b;
  Keyboard.ctrl = true;
  press(0);
  Keyboard.ctrl = false;
  EXPECT_EQ(we.selection.count, 2);
  // Dragging moves both by the cursor's move over the ground; a is taken across the border.
  we.cursorHit = true;
  we.cursorMove[0] = 60, we.cursorMove[1] = 5, we.cursorMove[2] = 0, we.cursorMove[3] = 0;
  press(1);
  EXPECT_EQ(a.params.matrix.pos, Vec(70, 0, 15));
  EXPECT_EQ(b.params.matrix.pos, Vec(130, 0, 15));
  EXPECT_EQ(a.area, we.findArea(VecI2(1, 0)));
  EXPECT_EQ(we.snapshots.count, 3); // the areas of (0, 0), (1, 0) and (2, 0), once each
  Mouse.buttons[1] = 0;
  ModeObject.pickAndDrag();
  EXPECT_FALSE(ModeObject.dragging);
  // A press on nothing deselects; Delete removes the selection.
  we.cursorObject = nullptr;
  press(0);
  EXPECT_EQ(we.selection.count, 0);
  we.select(&a);
  Keyboard.keyState[211] = KEY_PUSHED;
  ModeObject.pickAndDrag();
  Keyboard.keyState[211] = 0;
  EXPECT_EQ(we.objects.count(), 1);
  EXPECT_EQ(&we.objects.elm(0), &b);
  Gui.mouseOver = nullptr;
  Mouse.buttons[0] = 0;
}

} // namespace
