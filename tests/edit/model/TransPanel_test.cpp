// The transform panel: drags in the views build the preview, the toggles limit its axes, the
// pivots place it, and apply commits it.
#include "ModelEditorFixture.h"
#include "graphics/Camera.h"

namespace KV {
namespace {

using namespace Edit;
using Test::U;

struct TransPanelTest : ModelEditorTest {
  TransPanel &p = TransPanelWin;
  void SetUp() override {
    ModelEditorTest::SetUp();
    boxParts(1); // 0..1 on each axis
    e.setMode(Mode::MODE_MESH);
  }
  void TearDown() override {
    p.hide();
    p.pivot.selected = 0;
    e.transformKind = -1;
    ModelEditorTest::TearDown();
  }
  void kind(Int k) {
    e.transformKind = k;
    p.reset();
  }
  // A right-button drag in the main view from one point to another, in one frame.
  void drag(Vec2 from, Vec2 to) {
    moveTo(from);
    frame();
    button(SDL_BUTTON_RIGHT, true);
    frame();
    moveTo(to);
    frame();
    button(SDL_BUTTON_RIGHT, false);
    frame();
  }
  static Vec at(const Matrix &m, const Vec &v) { return v * m; }
};

TEST_F(TransPanelTest, ScalingByAMotionOfMinusOneHalvesTheFactors) {
  p.show();
  kind(1);
  ASSERT_EQ(p.amount, Vec(1, 1, 1));
  // dx + dy = -0.8 - 0.2 = -1, inside the main view (bottom left).
  drag(Vec2(-0.1f, -0.2f), Vec2(-0.9f, -0.4f));
  for (Int i = 0; i < 3; i++) EXPECT_NEAR((&p.amount.x)[i], 0.5f, 1e-4f);
  EXPECT_EQ(U(p.scaleLines[0].text), u"0.500");
  drag(Vec2(-0.9f, -0.4f), Vec2(-0.1f, -0.2f));
  for (Int i = 0; i < 3; i++) EXPECT_NEAR((&p.amount.x)[i], 1, 1e-4f) << "+1 doubles";
  // With only Y on, only y scales.
  p.axes[1].setState(true, true);
  drag(Vec2(-0.1f, -0.2f), Vec2(-0.9f, -0.4f));
  EXPECT_NEAR(p.amount.x, 1, 1e-4f);
  EXPECT_NEAR(p.amount.y, 0.5f, 1e-4f);
  EXPECT_NEAR(p.amount.z, 1, 1e-4f);
}

TEST_F(TransPanelTest, AMoveWithTheYToggleChangesOnlyY) {
  p.show();
  kind(0);
  p.axes[1].setState(true, true);
  drag(Vec2(-0.6f, -0.6f), Vec2(-0.4f, -0.3f));
  EXPECT_EQ(p.amount.x, 0);
  EXPECT_EQ(p.amount.z, 0);
  EXPECT_GT(p.amount.y, 0) << "an upward drag";
  EXPECT_EQ(p.current.pos, p.amount);
  // The skeleton's pose follows the preview.
  twoBoneSkeleton();
  e.refreshAfterLoad();
  EXPECT_EQ(e.skelInstance.bones[0].matrix.pos, p.current.pos);
}

TEST_F(TransPanelTest, OnlyTheYToggleRotatesAboutWorldYThroughThePivot) {
  p.show();
  kind(2);
  p.pivot.selected = TransPanel::PIVOT_MIN_X; // (0, 0.5, 0.5)
  p.amount = Normalize(Vec(1, 1, 1)); // a viewing direction
  p.angle = 90;
  p.axes[1].setState(true, true);
  p.compute();
  const Vec pivot(0, 0.5f, 0.5f);
  EXPECT_LT((at(p.current, pivot) - pivot).length(), 1e-5f) << "the pivot stays";
  Vec q = at(p.current, Vec(1, 0.5f, 0.5f));
  EXPECT_NEAR(q.y, 0.5f, 1e-5f) << "about Y: heights stay";
  EXPECT_NEAR(q.x, 0, 1e-5f) << "a quarter turn";
  EXPECT_NEAR(std::fabs(q.z - 0.5f), 1, 1e-5f);
  // With X and Z on: about the viewing direction, which a point on it keeps.
  p.axes[1].setState(false, true);
  p.axes[0].setState(true, true);
  p.axes[2].setState(true, true);
  p.compute();
  Vec onAxis = pivot + p.amount * 2;
  EXPECT_LT((at(p.current, onAxis) - onAxis).length(), 1e-5f);
  EXPECT_GT((at(p.current, Vec(1, 0.5f, 0.5f)) - Vec(1, 0.5f, 0.5f)).length(), 0.1f);
}

TEST_F(TransPanelTest, NinePivots) {
  struct Case {
    Int index;
    Vec pivot;
  };
  const Case cases[] = {{0, Vec(0.5f, 0.5f, 0.5f)}, {1, Vec(0, 0.5f, 0.5f)}, {2, Vec(1, 0.5f, 0.5f)},
                        {3, Vec(0.5f, 0, 0.5f)},    {4, Vec(0.5f, 1, 0.5f)}, {5, Vec(0.5f, 0.5f, 0)},
                        {6, Vec(0.5f, 0.5f, 1)},    {7, Vec(0, 0, 0)},       {8, Vec(3, 4, 5)}};
  Camera cam = CurrentCamera;
  CurrentCamera.at = Vec(3, 4, 5);
  const Vec lift(0, 10, 0);
  for (const Case &c : cases) {
    p.pivot.selected = c.index;
    p.base.identity();
    EXPECT_EQ(p.pivotPos(), c.pivot) << c.index;
    // Box pivots are carried by base; the origin and the camera's target are not.
    p.base = Matrix(Matrix3x3(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)), lift);
    EXPECT_EQ(p.pivotPos(), c.index == 7 || c.index == 8 ? c.pivot : c.pivot + lift) << c.index;
  }
  CurrentCamera = cam;
  // Index 7 scales about the origin, index 0 about the centre.
  e.transformKind = 1;
  p.base.identity();
  p.amount = Vec(2, 2, 2);
  p.pivot.selected = 7;
  p.compute();
  EXPECT_EQ(at(p.current, Vec(0, 0, 0)), Vec(0, 0, 0));
  p.pivot.selected = 0;
  p.compute();
  EXPECT_EQ(at(p.current, Vec(0.5f, 0.5f, 0.5f)), Vec(0.5f, 0.5f, 0.5f));
}

TEST_F(TransPanelTest, ResetAndShowingClearThePreview) {
  p.show();
  kind(1);
  p.amount = Vec(2, 3, 4);
  p.base.pos = Vec(1, 1, 1);
  p.compute();
  p.reset();
  EXPECT_EQ(p.amount, Vec(1, 1, 1));
  EXPECT_EQ(p.current.pos, Vec(0, 0, 0));
  EXPECT_EQ(p.current.x, Vec(1, 0, 0));
  p.axes[0].setState(true, true);
  p.amount = Vec(2, 2, 2);
  p.compute();
  p.hide();
  EXPECT_EQ(p.current.x, Vec(1, 0, 0)) << "hiding drops the preview";
  p.show();
  EXPECT_FALSE(p.axes[0].on) << "showing clears the toggles";
  EXPECT_EQ(p.amount, Vec(1, 1, 1));
}

TEST_F(TransPanelTest, ARightDragOpensThePanelAndEnterApplies) {
  ASSERT_TRUE(p.hidden);
  drag(Vec2(-0.6f, -0.6f), Vec2(-0.6f, -0.6f));
  EXPECT_FALSE(p.hidden) << "a right drag over a view opens the transform tool";
  EXPECT_EQ(e.meshTool(), MESH_TOOL_TRANSFORM);
  kind(0);
  p.moveLines[1].setText(u"2"); // typed: the move's y
  frame();
  EXPECT_EQ(p.current.pos, Vec(0, 2, 0));
  p.activate();
  p.moveLines[1].setFocus(); // Enter where the value was typed
  key(SDL_SCANCODE_RETURN, true);
  frame();
  key(SDL_SCANCODE_RETURN, false);
  frame();
  frame();
  EXPECT_EQ(e.mesh.box.min, Vec(0, 2, 0)) << "applied to the mesh";
  EXPECT_TRUE(e.changed[ModelEditor::CHANGED_MESH]);
  EXPECT_EQ(p.current.pos, Vec(0, 0, 0)) << "and the preview starts again";
  EXPECT_TRUE(e.undo());
  EXPECT_EQ(e.mesh.box.min, Vec(0, 0, 0));
}

TEST_F(TransPanelTest, ADragDoesNotOpenThePanelOverASelection) {
  e.selectPart(0, false);
  e.selFaces.add(0);
  drag(Vec2(-0.6f, -0.6f), Vec2(-0.5f, -0.6f));
  EXPECT_TRUE(p.hidden);
}

} // namespace
} // namespace KV
