// The Model Editor's overlay texts per mode and selection, and the timeline's geometry: where a
// time lies on the strip, and the key and event squares of a 64-key animation.
#include "ModelEditorFixture.h"

#include <algorithm>
#include <cmath>

namespace KV {
namespace {

using namespace Edit;
using KV::Test::U;

// Checks what the editor's overlay says and where the timeline puts its squares, with no drawing
// involved. A test sets the editor's fields, the menu ticks and the tool windows by hand, calls
// texts() to have infoTexts() write the header into h and the lines into a and b, then compares
// them. A change of state shows only after another texts(), since h, a and b hold the result of
// the last call. The timeline test reads timeToX() and timelineMarks() instead, after layout() has
// placed the strip.
struct ModelEditorInfo : ModelEditorTest {
  Str h;
  Memc<Str> a, b;
  void texts() { e.infoTexts(h, a, b); }
  std::vector<std::u16string> lines() const {
    std::vector<std::u16string> out;
    for (Int i = 0; i < a.count; i++) out.push_back(U(a[i]));
    return out;
  }
};

// One editor goes through the modes in turn, so state set in one stage is still there in the next
// unless the stage puts it back. A box has 8 vertices and 6 quads, hence 16 and 12 for the two
// parts.
TEST_F(ModelEditorInfo, HeaderAndLinesPerMode) {
  boxParts(2);
  e.mesh.parts[1].flag = PART_NO_PHYS_BODY | PART_HIDDEN;
  e.setMode(Mode::MODE_MESH);
  e.views.linked = false;
  texts();
  EXPECT_EQ(U(h), u"16 vtxs, 0 tris, 12 quads") << "the whole mesh without a part";
  EXPECT_EQ(lines(), std::vector<std::u16string>{u"Cameras Unlocked"});
  e.views.linked = true;
  e.selectPart(1, false);
  // The vertices are added after selectPart(), because picking another part empties the vertex
  // selection.
  e.selVertices.add(3);
  e.selVertices.add(4);
  texts();
  EXPECT_EQ(U(h), u"8 vtxs, 0 tris, 6 quads");
  ASSERT_GE(a.count, 5);
  EXPECT_EQ(U(a[0]), u"Name: \"p1\"") << "with the cameras locked the list starts with the part";
  EXPECT_EQ(U(a[1]), u"Material: \"\"");
  EXPECT_EQ(U(a[2]), u"Flag: NoPhysBody Hidden");
  EXPECT_EQ(U(a[3]).substr(0, 8), u"Vtx: Pos");
  EXPECT_NE(U(a[3]).find(u", selected 2"), std::u16string::npos);
  EXPECT_EQ(U(a[4]).substr(0, 9), u"Face: Ind");
  e.selectPart(0, false);
  texts();
  for (Int i = 0; i < a.count; i++) EXPECT_NE(U(a[i]).substr(0, 5), u"Flag:") << "flags 0 show no line";
  e.joinPart = 0;
  MainMenu.setOn(u"ME View/box", true, true);
  texts();
  EXPECT_NE(std::find(lines().begin(), lines().end(), u"Join Mesh Part 1 with Mesh Part .."), lines().end());
  EXPECT_NE(std::find(lines().begin(), lines().end(), u"size    (1.000, 1.000, 1.000)"), lines().end());
  EXPECT_EQ(b.count, 0) << "the second list only with the transform window";
  TransPanelWin.show();
  // The second list describes the box after the window's matrix: part 0 starts at (0, 0, 0), so
  // moving it by 10 along y gives a min of (0, 10, 0).
  TransPanelWin.current.pos = Vec(0, 10, 0);
  texts();
  ASSERT_EQ(b.count, 4);
  EXPECT_EQ(U(b[0]), u"min     (0.000, 10.000, 0.000)");
  // The window and the menu are global objects; left on, they would add their lines to the stages
  // below.
  TransPanelWin.hide();
  MainMenu.setOn(u"ME View/box", false, true);

  // The level tool's header only.
  e.mesh.addLevel().create(1).parts[0].geometry.createBox(Box(Vec(0, 0, 0), Vec(1, 1, 1)));
  // The new level holds one box against the mesh's two, which gives 8 of 16 vertices and 6 of 12
  // faces. The header counts levels from 1, so lod 1 of levels 0 and 1 reads 2/2.
  e.toggleMeshTool(MESH_TOOL_LOD);
  e.selectLod(1);
  texts();
  EXPECT_EQ(U(h), U(Str(u"2/2 lod, 8/16 vtxs, 6/12 faces, ") + Int(std::lround(100 * e.mesh.levelRatio(1, 0))) + u"%"));
  EXPECT_EQ(a.count, 0);
  e.toggleMeshTool(MESH_TOOL_LOD);
  e.toggleMeshTool(MESH_TOOL_CLOTH);
  e.selectPart(-1, false);
  texts();
  EXPECT_EQ(U(a[a.count - 1]), u"Cloth Edit Mode - Please select a Mesh Part");
  e.toggleMeshTool(MESH_TOOL_CLOTH);

  twoBoneSkeleton();
  e.skeleton.bones[1].flags = BONE_RAGDOLL;
  e.skeleton.setPointCount(1);
  std::strcpy(e.skeleton.points[0].name, "grip");
  e.skeleton.points[0].bone = 1;
  e.setMode(Mode::MODE_SKELETON);
  // Set directly, with no frame before texts(): a frame would pick again from the mouse position
  // and replace both values.
  e.hoverBone = 0;
  e.hoverPoint = 0;
  texts();
  EXPECT_EQ(U(h), u"2 bones, 1 points");
  EXPECT_EQ(lines(), (std::vector<std::u16string>{u"Bone: \"root\" (Children: 1)", u"Point: \"grip\" (Bone: \"arm\")"}));
  MainMenu.setOn(u"Skeleton/Vertex Paint Mode", true, true);
  // hoverBone is still 0 here, so the line about "arm" proves that the selection is used in place
  // of the hovered bone.
  e.selBone = 1;
  texts();
  EXPECT_EQ(U(a[0]), u"Bone: \"arm\" (Parent: \"root\", Children: 0) RAGDOLL") << "the selected bone in paint mode";

  e.animation.length = 1;
  e.animation.flags = ANIM_LOOP | ANIM_LINEAR;
  e.setMode(Mode::MODE_ANIMATION);
  // The time comes after the length, since setAnimTime() wraps into the length that is set at that
  // moment.
  e.setAnimTime(0.5f);
  texts();
  EXPECT_EQ(U(h), u"time 0.500/1.000s looped, linear");

  e.physBody.density = 2.5f;
  e.setMode(Mode::MODE_PHYSICS);
  texts();
  EXPECT_EQ(U(h), u"density 2.500");

  // The particles panel's selected source, when it is a shape.
  e.particles.setSourceShape(Shape(Box(Vec(0, 0, 0), Vec(1, 1, 1))));
  ParticlesPanelWin.fromParticles(e.particles);
  e.setMode(Mode::MODE_PARTICLE);
  texts();
  EXPECT_EQ(a.count, 0) << "the shape only while Draw Shape is on";
  MainMenu.setOn(u"Particle/Draw Shape", true, true);
  texts();
  ASSERT_EQ(a.count, 1);
  EXPECT_EQ(U(a[0]), U(e.particles.shape.asText(true)));
  Particles bones;
  bones.setSourceSkel(&e.skelInstance, false);
  // Draw Shape stays on, so the empty list can only come from the panel's new source.
  ParticlesPanelWin.fromParticles(bones);
  texts();
  EXPECT_EQ(a.count, 0) << "bones are no shape";
  MainMenu.setOn(u"Particle/Draw Shape", false, true);
}

TEST_F(ModelEditorInfo, TheBoneLimitShowsWhenPassed) {
  e.setMode(Mode::MODE_SKELETON);
  // The array is resized directly; 255 is the last count without a message, and 256 exceeds it by
  // 1.
  e.skeleton.bones.setNum(255);
  texts();
  EXPECT_EQ(a.count, 0);
  e.skeleton.bones.setNum(256); // more than a file can hold: an import can make it
  texts();
  ASSERT_EQ(a.count, 1);
  EXPECT_EQ(U(a[0]), u"Error: Number of bones exceeds maximum (max:255, exceeded by:1)");
}

TEST_F(ModelEditorInfo, TimelinePlacesTimesKeysAndEvents) {
  e.layout();
  const Rectangle r = e.timelineRect;
  EXPECT_FLOAT_EQ(r.min.x, -Display.extent.x);
  EXPECT_FLOAT_EQ(r.max.y - r.min.y, 0.1f);
  e.animation.length = 0;
  EXPECT_FLOAT_EQ(e.timeToX(0.7f), r.min.x) << "a length of 0 puts everything at the left edge";
  e.animation.length = 2;
  EXPECT_FLOAT_EQ(e.timeToX(1), (r.min.x + r.max.x) / 2);
  EXPECT_FLOAT_EQ(e.timeToX(2), r.max.x);

  // 64 keys: 16 in each of the first four lists of the root, and 2 events.
  AnimationKeys &k = e.animation.root;
  k.orns.setNum(16);
  k.rots.setNum(16);
  k.poss.setNum(16);
  k.scales.setNum(16);
  // Times run from 0 to 15 * 0.125 = 1.875, so the last key still lies inside the length of 2.
  for (Int i = 0; i < 16; i++) k.orns[i].time = k.rots[i].time = k.poss[i].time = k.scales[i].time = i * 0.125f;
  e.animation.setEventCount(2);
  e.animation.events[0].time = 0.5f;
  e.animation.events[1].time = 1.5f;
  // The row drawn at full alpha; the other three are expected at 0.75 of it.
  e.keyRow = 2;
  e.setMode(Mode::MODE_ANIMATION);
  Memc<ModelEditor::TimelineMark> marks;
  e.timelineMarks(marks);
  ASSERT_EQ(marks.count, 66);
  // The strip's height of 0.1 is split into sixths: the four key rows lie at 5/6 down to 2/6 and
  // the events at 1/6.
  const Flt rowY[4] = {r.min.y + 0.1f * 5 / 6, r.min.y + 0.1f * 4 / 6, r.min.y + 0.1f * 3 / 6, r.min.y + 0.1f * 2 / 6};
  const Color strong[4] = {Color(255, 0, 0, 255), Color(0, 255, 0, 255), Color(64, 96, 255, 255), Color(255, 128, 0, 255)};
  for (Int row = 0; row < 4; row++)
    for (Int i = 0; i < 16; i++) {
      // Marks come row after row, 16 to a row, and the events follow from index 64.
      const ModelEditor::TimelineMark &m = marks[row * 16 + i];
      EXPECT_NEAR(m.pos.x, e.timeToX(i * 0.125f), 1e-5f) << row << " " << i;
      EXPECT_NEAR(m.pos.y, rowY[row], 1e-5f) << row;
      EXPECT_FLOAT_EQ(m.half, 0.006f);
      Color want = row == 2 ? strong[row] : ColorAlpha(strong[row], 0.75f);
      EXPECT_EQ(m.color.a, want.a) << row;
      EXPECT_EQ(m.color.r, want.r) << row;
    }
  EXPECT_NEAR(marks[64].pos.x, e.timeToX(0.5f), 1e-5f);
  EXPECT_NEAR(marks[64].pos.y, r.min.y + 0.1f / 6, 1e-5f);
  EXPECT_EQ(marks[64].color.g, 0) << "events are magenta";

  // A selected bone without a track shows no strong keys; the hovered one its own in light colours.
  twoBoneSkeleton();
  e.animation.setTrackCount(1);
  std::strcpy(e.animation.tracks[0].name, "arm");
  e.animation.tracks[0].keys.poss.setNum(3);
  for (Int i = 0; i < 3; i++) e.animation.tracks[0].keys.poss[i].time = Flt(i) * 0.5f;
  e.refreshAfterLoad();
  // The root has no track and "arm" has 3 position keys, so with the 2 events 5 marks remain; the
  // 64 keys of the animation's own root list are gone.
  e.selBone = 0;
  e.hoverBone = 1;
  e.timelineMarks(marks);
  ASSERT_EQ(marks.count, 5);
  EXPECT_FLOAT_EQ(marks[0].half, 0.011f);
  EXPECT_EQ(marks[0].color.r, 144);
  EXPECT_EQ(marks[0].color.a, 255) << "row 2 is the highlighted row";
}

} // namespace
} // namespace KV
