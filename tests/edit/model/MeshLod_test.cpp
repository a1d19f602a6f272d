// The level-of-detail and simplify windows: the distance line, levels added, removed, simplified,
// moved and measured, and the worker's passes against the simplifier called directly.
#include "ModelEditorFixture.h"
#include "graphics/Camera.h"
#include "math/Ball.h"
#include "misc/Text.h"

#include <cmath>

namespace KV {
namespace {

using namespace Edit;
using Test::U;

struct MeshLodTest : ModelEditorTest {
  void SetUp() override {
    ModelEditorTest::SetUp();
    e.setMode(Mode::MODE_MESH);
  }
  void TearDown() override {
    MeshSimplifyWin.hide();
    MeshEditLodWin.hide();
    ModelEditorTest::TearDown();
  }
  // Two balls of many faces, each a part.
  void balls() {
    e.mesh.createParts(2);
    for (Int i = 0; i < 2; i++) {
      e.mesh.parts[i].geometry.createBall(Ball(0.5f, Vec(Flt(i) * 2, 0, 0)), 0, 24, 12);
      e.mesh.parts[i].setName(i ? "b" : "a");
    }
    e.mesh.computeBox();
  }
  // Frames until the window has shown a result whose pass began after this call.
  void waitForResult() {
    MeshSimplifyClass &w = MeshSimplifyWin;
    for (Int pass = 0; pass < 2; pass++) {
      frame(); // starts a pass (or shows one started before)
      ASSERT_TRUE(w.worker.waitEnd(20000));
    }
    frame(); // shows it
  }
};

TEST_F(MeshLodTest, TheDistanceLineStoresTheSquare) {
  boxParts(1);
  e.toggleMeshTool(MESH_TOOL_LOD);
  ASSERT_EQ(e.meshTool(), MESH_TOOL_LOD);
  MeshEditLodWin.activate();
  frame();
  clickOn(MeshEditLodWin.addLevel);
  ASSERT_EQ(e.mesh.levels.count, 1);
  EXPECT_EQ(e.lod, 1) << "the new level is edited";
  e.changed[ModelEditor::CHANGED_MESH] = 0;
  MeshEditLodWin.distance.setText(u"10", true);
  frame();
  EXPECT_FLOAT_EQ(e.mesh.levels[0].distance, 100);
  EXPECT_TRUE(e.changed[ModelEditor::CHANGED_MESH]);
  e.changed[ModelEditor::CHANGED_MESH] = 0;
  frame();
  EXPECT_FALSE(e.changed[ModelEditor::CHANGED_MESH]) << "the same distance again changes nothing";
  // selectLod writes the square root back.
  e.selectLod(0);
  e.selectLod(1);
  EXPECT_EQ(U(MeshEditLodWin.distance.text), u"10.000");
  clickOn(MeshEditLodWin.removeLevel);
  EXPECT_EQ(e.mesh.levels.count, 0);
  EXPECT_EQ(e.lod, 0);
  clickOn(MeshEditLodWin.removeLevel);
  EXPECT_EQ(e.mesh.parts.count, 1) << "the base level stays";
}

TEST_F(MeshLodTest, TheBillboardWindowOpensFromTheLevelsWindowAndGoesWithIt) {
  boxParts(1);
  e.toggleMeshTool(MESH_TOOL_LOD);
  MeshEditLodWin.activate();
  frame();
  EXPECT_TRUE(MeshEditLodWin.billboard.hidden);
  clickOn(MeshEditLodWin.billboardButton);
  ASSERT_FALSE(MeshEditLodWin.billboard.hidden);
  EXPECT_EQ(MeshEditLodWin.billboard.pictureSize(), 128);
  EXPECT_EQ(MeshEditLodWin.billboard.planes(), 2);
  // A mesh never saved has no folder for the picture: nothing is built.
  MeshEditLodWin.billboard.activate();
  frame();
  clickOn(MeshEditLodWin.billboard.build);
  EXPECT_EQ(e.mesh.levels.count, 0);
  EXPECT_FALSE(e.changed[ModelEditor::CHANGED_MESH]);
  e.toggleMeshTool(MESH_TOOL_LOD);
  EXPECT_TRUE(MeshEditLodWin.billboard.hidden) << "hidden with the levels window";
}

TEST_F(MeshLodTest, TheLevelButtonsSimplifyMoveAndMeasureTheEditedLevel) {
  balls();
  e.toggleMeshTool(MESH_TOOL_LOD);
  MeshEditLodWin.activate();
  frame();
  MeshSimplifyClass::Settings &s = MeshSimplifyWin.settings;
  s.normalCos = 0.5f, s.posDistance = 0.2f, s.normalDistance = 0.1f;
  const Int full = e.mesh.faceCount();

  // Simplify works on further levels only: the base level is the simplify window's.
  clickOn(MeshEditLodWin.simplifyLevel);
  EXPECT_EQ(e.mesh.faceCount(), full);
  EXPECT_FALSE(e.changed[ModelEditor::CHANGED_MESH]);

  clickOn(MeshEditLodWin.addLevel);
  ASSERT_EQ(e.lod, 1);
  clickOn(MeshEditLodWin.simplifyLevel);
  MeshLevel copy;
  copy.copy(e.mesh, ~0u);
  copy.reduceFaces(s.normalCos, s.posDistance, s.normalDistance);
  const MeshLevel &light = e.mesh.levels[0];
  ASSERT_EQ(light.parts.count, 2);
  EXPECT_EQ(light.faceCount(), copy.faceCount());
  EXPECT_LT(light.faceCount(), full);
  EXPECT_TRUE(e.changed[ModelEditor::CHANGED_MESH]);
  EXPECT_TRUE(e.undo());
  ASSERT_EQ(e.mesh.levels.count, 1);
  EXPECT_EQ(e.mesh.levels[0].faceCount(), full) << "one undo step";
  clickOn(MeshEditLodWin.simplifyLevel);
  const Int reduced = e.mesh.levels[0].faceCount();

  // A full copy of the base level after it, then moved nearer: the parts change places, the
  // distances stay where they were.
  e.selectLod(0);
  clickOn(MeshEditLodWin.addLevel);
  ASSERT_EQ(e.mesh.levels.count, 2);
  ASSERT_EQ(e.lod, 2);
  MeshEditLodWin.distance.setText(u"8", true);
  frame();
  const Flt near = e.mesh.levels[0].distance, far = e.mesh.levels[1].distance;
  ASSERT_LT(near, far);
  clickOn(MeshEditLodWin.nearerLevel);
  EXPECT_EQ(e.lod, 1) << "the moved level stays edited";
  EXPECT_EQ(e.mesh.levels[0].faceCount(), full);
  EXPECT_EQ(e.mesh.levels[1].faceCount(), reduced);
  EXPECT_FLOAT_EQ(e.mesh.levels[0].distance, near);
  EXPECT_FLOAT_EQ(e.mesh.levels[1].distance, far);
  EXPECT_EQ(U(MeshEditLodWin.distance.text), U(RealToText3(std::sqrt(near))));
  clickOn(MeshEditLodWin.nearerLevel);
  EXPECT_EQ(e.lod, 1) << "the base level is not moved";
  EXPECT_EQ(e.mesh.faceCount(), full);
  clickOn(MeshEditLodWin.fartherLevel);
  EXPECT_EQ(e.lod, 2);
  EXPECT_EQ(e.mesh.levels[1].faceCount(), full);
  clickOn(MeshEditLodWin.fartherLevel);
  EXPECT_EQ(e.lod, 2) << "nothing after the last level";
  EXPECT_EQ(e.mesh.levels[0].faceCount(), reduced);

  // The camera's distance to the mesh's centre, as the overlay shows it, becomes the switch distance.
  clickOn(MeshEditLodWin.cameraDistance);
  frame();
  Flt d = (CurrentCamera.matrix.pos - e.mesh.box.center()).length();
  ASSERT_GT(d, 0);
  EXPECT_NEAR(std::sqrt(e.mesh.levels[1].distance), d, 0.001f);
}

TEST_F(MeshLodTest, FactorBoxesGiveTenToTheirIndex) {
  EXPECT_EQ(MeshEditLodWin.factor1(), 1);
  MeshEditLodWin.factorBoxes[0].selected = 2;
  MeshEditLodWin.factorBoxes[1].selected = -1;
  EXPECT_EQ(MeshEditLodWin.factor1(), 100);
  EXPECT_EQ(MeshEditLodWin.factor2(), 1) << "none gives 1";
  MeshEditLodWin.factorBoxes[0].selected = 0;
}

TEST_F(MeshLodTest, TheWorkersResultEqualsTheSimplifierCalledDirectly) {
  balls();
  MeshSimplifyClass &w = MeshSimplifyWin;
  e.toggleMeshTool(MESH_TOOL_SIMPLIFY);
  ASSERT_FALSE(w.hidden);
  w.rows.elm(3).setValue(0.2f); // "Pos Distance"
  w.rows.elm(2).setValue(0.5f); // "Normal Cos"
  waitForResult();
  EXPECT_EQ(w.sourceVertices, e.mesh.vertexCount());
  EXPECT_EQ(w.sourceFaces, e.mesh.faceCount());
  // On a copy, as the window does: the simplifier reworks its source's faces too.
  MeshLevel copy, direct;
  copy.copy(e.mesh, ~0u);
  copy.reduceFaces(w.usedNormalCos, w.usedPosDistance, w.usedNormalDistance, &direct);
  ASSERT_EQ(w.shown.parts.count, 2) << "all parts selected: the whole base level";
  EXPECT_FLOAT_EQ(w.usedPosDistance, 0.2f);
  for (Int i = 0; i < 2; i++) {
    const MeshGeometry &a = w.shown.parts[i].geometry, &b = direct.parts[i].geometry;
    ASSERT_EQ(a.vtx.count, b.vtx.count);
    ASSERT_EQ(a.tri.count, b.tri.count);
    ASSERT_EQ(a.quad.count, b.quad.count);
    for (Int v = 0; v < a.vtx.count; v++) EXPECT_EQ(a.vtx.pos[v], b.vtx.pos[v]);
  }
  EXPECT_LT(w.shown.vertexCount(), e.mesh.vertexCount());
  Flt expected = 50 * (Flt(direct.vertexCount()) / e.mesh.vertexCount() + Flt(direct.faceCount()) / e.mesh.faceCount());
  EXPECT_EQ(U(w.percentText.text), U(Str() + Int(std::lround(expected)) + u"%"));

  // One part selected: only it, and the reduction is its own.
  e.selectPart(1, false);
  waitForResult();
  ASSERT_EQ(w.shown.parts.count, 1);
  EXPECT_EQ(w.sourcePart, 1);
  EXPECT_EQ(U(w.sourceName), u"b");
  EXPECT_EQ(w.sourceVertices, e.mesh.parts[1].vertexCount());

  // Apply: the result takes the part's place, one undo step back.
  Int before = e.mesh.parts[1].faceCount();
  w.apply.push();
  frame();
  frame();
  EXPECT_LT(e.mesh.parts[1].faceCount(), before);
  EXPECT_TRUE(e.changed[ModelEditor::CHANGED_MESH]);
  EXPECT_TRUE(e.undo());
  EXPECT_EQ(e.mesh.parts[1].faceCount(), before);
}

TEST_F(MeshLodTest, AnEmptySourceReportsAHundredPercentAndHidingJoinsTheWorker) {
  MeshSimplifyClass &w = MeshSimplifyWin;
  e.toggleMeshTool(MESH_TOOL_SIMPLIFY);
  waitForResult();
  EXPECT_EQ(U(w.percentText.text), u"100%");
  frame(); // a pass runs
  w.hide();
  EXPECT_FALSE(w.worker.created()) << "hiding waits for the running pass";
  EXPECT_FALSE(w.resultReady);
  w.show();
  EXPECT_EQ(w.shown.parts.count, 0) << "shown again: the old result is gone";
}

} // namespace
} // namespace KV
