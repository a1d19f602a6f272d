// Picking in the Model Editor's views, driven as a user does: the mouse moved onto the screen
// place of a known bone, point, vertex or face of the main view, then clicked.
#include "ModelEditorFixture.h"
#include "graphics/Camera.h"

namespace KV {
namespace {

using namespace Edit;
using Test::U;

struct ModelEditorViews : ModelEditorTest {
  void SetUp() override {
    ModelEditorTest::SetUp();
    // Views apart: the main view's camera looks along +z at the scene's middle.
    e.views.linked = false;
    e.views.mainView().camera.setOrbit(Vec(0.5f, 1, 0.5f), 0, 0, 0, 6);
  }
  void TearDown() override {
    TransPanelWin.current = Matrix().identity();
    ModelEditorTest::TearDown();
  }
  // Where the main view shows a world point, as its draw projects it.
  Vec2 screenOf(const Vec &world) {
    ModelEditor::ViewProjection projection(e.views.mainView(), GuiContext::forDesktop(*Gui.activeDesktop));
    Vec2 s;
    EXPECT_TRUE(ProjectToScreen(world, s));
    EXPECT_TRUE(Cuts(s, e.views.mainView().viewport.rect)) << "inside the main view";
    return s;
  }
  void hover(const Vec &world) {
    moveTo(screenOf(world));
    frame();
  }
  void click(const Vec &world, Bool ctrl = false) {
    hover(world);
    if (ctrl) key(SDL_SCANCODE_LCTRL, true);
    button(SDL_BUTTON_LEFT, true);
    frame();
    button(SDL_BUTTON_LEFT, false);
    if (ctrl) key(SDL_SCANCODE_LCTRL, false);
    frame();
  }
  // Two bones standing on each other along +y and a point beside the upper one.
  void standingSkeleton() {
    twoBoneSkeleton();
    for (Int i = 0; i < 2; i++) {
      SkeletonBone &b = e.skeleton.bones[i];
      b.pos = Vec(0, Flt(i), 0);
      b.dir = Vec(0, 1, 0);
      b.perp = Vec(0, 0, 1);
      b.length = 1;
    }
    e.skeleton.setPointCount(1);
    std::strcpy(e.skeleton.points[0].name, "hand");
    e.skeleton.points[0].pos = Vec(0.8f, 1.5f, 0);
    e.skeleton.points[0].bone = 1;
    e.refreshAfterLoad();
  }
};

TEST_F(ModelEditorViews, SkeletonModeHoversAndClicksBonesAndPoints) {
  standingSkeleton();
  e.setMode(Mode::MODE_SKELETON);
  struct Case {
    Vec at;
    Int bone, point;
  };
  const Case cases[] = {
      {Vec(0, 0.5f, 0), 0, -1},      // the lower bone's middle
      {Vec(0, 1.6f, 0), 1, -1},      // the upper one
      {Vec(0.8f, 1.5f, 0), -1, 0},   // the point, away from both bones
      {Vec(1.6f, 0.3f, 0), -1, -1},  // nothing near
  };
  for (const Case &c : cases) {
    hover(c.at);
    EXPECT_EQ(e.hoverBone, c.bone) << c.at.x << ", " << c.at.y;
    EXPECT_EQ(e.hoverPoint, c.point) << c.at.x << ", " << c.at.y;
  }
  // The overlay names what is under the mouse.
  hover(Vec(0, 1.6f, 0));
  Str header;
  Memc<Str> lines, lines2;
  e.infoTexts(header, lines, lines2);
  Bool named = false;
  for (Int i = 0; i < lines.count; i++) named |= U(lines[i]) == u"Bone: \"arm\" (Parent: \"root\", Children: 0)";
  EXPECT_TRUE(named);

  click(Vec(0.8f, 1.5f, 0));
  EXPECT_EQ(e.selPoint, 0);
  EXPECT_EQ(e.selBone, -1);
  click(Vec(0, 0.5f, 0));
  EXPECT_EQ(e.selBone, 0) << "a bone's click drops the point";
  EXPECT_EQ(e.selPoint, -1);
  click(Vec(1.6f, 0.3f, 0));
  EXPECT_EQ(e.selBone, -1) << "a click on nothing selects nothing";
}

TEST_F(ModelEditorViews, ALoadedSkeletonStandsAtItsRestPose) {
  // A new pose had no bone matrices: a mesh skinned by it was drawn collapsed in Mesh mode.
  standingSkeleton();
  e.setMode(Mode::MODE_MESH);
  const Matrix &m = e.skelInstance.bones[1].matrix;
  EXPECT_EQ(m.x, Vec(1, 0, 0));
  EXPECT_EQ(m.y, Vec(0, 1, 0));
  EXPECT_EQ(m.pos, Vec(0, 0, 0));
  Vec from, to;
  ASSERT_TRUE(e.boneSegment(1, from, to));
  EXPECT_EQ(from, Vec(0, 1, 0));
  EXPECT_EQ(to, Vec(0, 2, 0));
}

TEST_F(ModelEditorViews, BonesArePickedWhereTheyArePosed) {
  standingSkeleton();
  e.setMode(Mode::MODE_SKELETON);
  // The transform window's preview moves the skeleton one unit along +x.
  TransPanelWin.current = Matrix(Matrix3x3(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)), Vec(1, 0, 0));
  e.refreshPose();
  hover(Vec(1, 0.5f, 0));
  EXPECT_EQ(e.hoverBone, 0);
  hover(Vec(0, 0.5f, 0));
  EXPECT_EQ(e.hoverBone, -1) << "the rest place is empty";
  // Animation mode picks bones but no points (a selected point would hold the pose).
  e.setMode(Mode::MODE_ANIMATION);
  hover(Vec(0.8f, 1.5f, 0));
  EXPECT_EQ(e.hoverPoint, -1);
  click(Vec(0, 1.6f, 0));
  EXPECT_EQ(e.selBone, 1);
  EXPECT_EQ(e.selPoint, -1);
}

TEST_F(ModelEditorViews, MeshModePicksPartsThenVertexesAndFaces) {
  boxParts(2); // x 0..1 and 1..2, y and z 0..1; the camera sees their z = 0 sides
  e.setMode(Mode::MODE_MESH);
  click(Vec(0.5f, 0.5f, 0));
  EXPECT_EQ(e.selPart, 0) << "all parts selected: a click takes the part";
  EXPECT_EQ(U(e.partLine.text), u"1");

  click(Vec(0.5f, 0.5f, 0));
  ASSERT_EQ(e.selFaces.count, 1) << "within the selected part: the face";
  const MeshGeometry &g = e.mesh.parts[0].geometry;
  UInt f = UInt(e.selFaces[0]);
  ASSERT_TRUE(f & FACE_QUAD);
  const VecI4 &q = g.quad.ind[f & ~FACE_QUAD];
  for (Int c : {q.x, q.y, q.z, q.w}) EXPECT_EQ(g.vtx.pos[c].z, 0) << "the face the camera looks at";

  click(Vec(0, 0, 0));
  ASSERT_EQ(e.selVertices.count, 1) << "a vertex near the mouse wins over the face";
  EXPECT_EQ(g.vtx.pos[e.selVertices[0]], Vec(0, 0, 0));
  EXPECT_EQ(e.selFaces.count, 0) << "a plain click replaces the selection";
  click(Vec(0, 1, 0), true);
  EXPECT_EQ(e.selVertices.count, 2) << "Ctrl adds";
  click(Vec(0, 0, 0), true);
  ASSERT_EQ(e.selVertices.count, 1) << "Ctrl on a selected one takes it out";
  EXPECT_EQ(g.vtx.pos[e.selVertices[0]], Vec(0, 1, 0));

  click(Vec(1.5f, 0.5f, 0));
  EXPECT_EQ(e.selPart, 1) << "off the selected part: the part under the mouse";
  EXPECT_EQ(e.selVertices.count, 0);
  click(Vec(-0.8f, 0.5f, 0));
  EXPECT_EQ(e.selPart, -1) << "off every part: all parts";
  EXPECT_EQ(U(e.partLine.text), u"");
}

TEST_F(ModelEditorViews, HiddenPartsAndOtherLevelsAreNotPicked) {
  boxParts(2);
  e.mesh.parts[0].flag |= PART_HIDDEN;
  e.setMode(Mode::MODE_MESH);
  click(Vec(0.5f, 0.5f, 0));
  EXPECT_EQ(e.selPart, -1) << "a hidden part is not drawn, so not picked";
  click(Vec(1.5f, 0.5f, 0));
  EXPECT_EQ(e.selPart, 1);
}

TEST_F(ModelEditorViews, PhysicsModeSelectsTheBodysPartUnderTheMouse) {
  e.physBody.newPart().create(Box(Vec(-0.5f, 0, 0), Vec(0.3f, 1, 1)), 1);
  e.physBody.newPart().create(Box(Vec(0.7f, 0, 0), Vec(1.5f, 1, 1)), 1);
  e.setMode(Mode::MODE_PHYSICS);
  click(Vec(1.1f, 0.5f, 0));
  EXPECT_EQ(e.selPhysPart, 1);
  click(Vec(0, 0.5f, 0));
  EXPECT_EQ(e.selPhysPart, 0);
  click(Vec(0.5f, 1.8f, 0));
  EXPECT_EQ(e.selPhysPart, -1);
}

TEST_F(ModelEditorViews, NothingIsPickedOutsideTheViewsOrInOtherModes) {
  standingSkeleton();
  e.setMode(Mode::MODE_SKELETON);
  hover(Vec(0, 0.5f, 0));
  ASSERT_EQ(e.hoverBone, 0);
  e.setMode(Mode::MODE_PARTICLE);
  frame();
  EXPECT_EQ(e.hoverBone, -1) << "the particles' mode picks no bones";
  e.setMode(Mode::MODE_SKELETON);
  frame();
  EXPECT_EQ(e.hoverBone, 0);
  SetActiveEditor(EDITOR_NONE);
  button(SDL_BUTTON_LEFT, true);
  frame();
  button(SDL_BUTTON_LEFT, false);
  frame();
  EXPECT_EQ(e.selBone, -1) << "a hidden editor takes no clicks";
}

} // namespace
} // namespace KV
