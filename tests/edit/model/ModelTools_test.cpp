// The small tool windows: leaves attached by clicks on the texture, fur lengths by the slider,
// texture mapping, destructible generation and the animation's length, each applied by the mouse
// and undone.
#include "ModelEditorFixture.h"
#include "mesh/Material.h"
#include "physics/PhysBody.h"
#include "misc/NumberText.h"

namespace KV {
namespace {

using namespace Edit;
using Test::U;

// The tests bring up a tool window by switching the editor's mode or mesh tool, send it mouse
// presses and moves with frame() between them so that each is handled in turn, then read the
// result out of the editor e and undo it. Two tests go around the mouse: one calls AttachLeaves
// directly, the other asks the leaf window which image it would show. The windows, the menu and
// DestructSettings are globals that outlive a test, so TearDown puts them back before the base
// fixture cleans up. tree() builds the two leaves that the click test needs.
struct ModelToolsTest : ModelEditorTest {
  void TearDown() override {
    GuiObj *windows[6] = {&MaterialLeafWin, &FurLengthWin, &TexMapWin, &DestructGenerateWin, &AnimationLengthWin,
                          &TransPanelWin};
    // A window left visible would still be on the desktop when the next test clicks.
    for (GuiObj *w : windows) w->hide();
    // The menu item keeps a state of its own and the leaf window comes with it, so hiding the
    // window is not enough.
    MainMenu.setOn(u"Mesh/Tree Leaf Attachment/Manual", false, true);
    // The generation test expects the default seed without setting it, so settings changed by one
    // test must not reach the next.
    DestructSettings = DestructSettingsRecord();
    ModelEditorTest::TearDown();
  }
  // Two leaves, each a unit square of two triangles with their own corners (as exported), with
  // texture coordinates over the whole texture (v down); the second 5 to the right.
  void tree() {
    e.mesh.createParts(1);
    MeshGeometry &g = e.mesh.parts[0].geometry;
    // Twelve vertexes for four triangles: no triangle shares a vertex with another, which gives
    // the attachment something to merge.
    g.create(12, 0, 4, 0, VTX_POS | VTX_TEX0 | TRI_IND);
    // In step with pos: u equals x within the leaf and v equals 1 - y, so the texel (0.25, 0.25)
    // lies at (0.25, 0.75).
    const Vec2 uv[4] = {Vec2(0, 1), Vec2(1, 1), Vec2(1, 0), Vec2(0, 0)};
    const Vec pos[4] = {Vec(0, 0, 0), Vec(1, 0, 0), Vec(1, 1, 0), Vec(0, 1, 0)};
    // The square is split along the diagonal from corner 0 to corner 2. Those two occur twice, so
    // merging equal corners takes a leaf from six vertexes to four.
    const Int corners[6] = {0, 1, 2, 0, 2, 3};
    for (Int leaf = 0; leaf < 2; leaf++)
      for (Int k = 0; k < 6; k++) {
        Int v = leaf * 6 + k;
        g.vtx.pos[v] = pos[corners[k]] + Vec(5.0f * leaf, 0, 0);
        g.vtx.tex0[v] = uv[corners[k]];
        // Each third corner closes a triangle from the last three vertexes: leaf 1 with k = 5 has
        // v = 11 and writes triangle 3 as (9, 10, 11).
        if (k % 3 == 2) g.tri.ind[leaf * 2 + k / 3] = VecI(v - 2, v - 1, v);
      }
    e.mesh.parts[0].setName("tree");
    e.mesh.computeBox();
  }
};

// --- leaves ---

TEST(AttachLeaves, ALeafGetsThePointUnderTheTexelOrItsFaceCentroid) {
  struct LeafCase {
    const char *what;
    Vec2 uvs[3];
    Vec2 click;
    Vec expected;
  };
  // The click is turned into weights of the corners. Inside, u 0.25 takes a quarter of (2, 0, 0)
  // and v 0.5 half of (0, 2, 0), giving (0.5, 1, 0); outside, u 2 simply extends the same sum to
  // (4, 0, 0). Collinear texture coordinates have no such solution, so the average of the corners
  // stands in, (0 + 2 + 0) / 3 on x and y.
  const LeafCase cases[] = {
      {"inside", {Vec2(0, 0), Vec2(1, 0), Vec2(0, 1)}, Vec2(0.25f, 0.5f), Vec(0.5f, 1, 0)},
      {"outside: the plane's point beyond the face", {Vec2(0, 0), Vec2(1, 0), Vec2(0, 1)}, Vec2(2, 0), Vec(4, 0, 0)},
      {"at the first corner", {Vec2(0, 0), Vec2(1, 0), Vec2(0, 1)}, Vec2(0, 0), Vec(0, 0, 0)},
      {"collinear: the centroid", {Vec2(0, 0), Vec2(0.5f, 0.5f), Vec2(1, 1)}, Vec2(0.3f, 0.1f), Vec(2.0f / 3, 2.0f / 3, 0)},
  };
  for (const LeafCase &c : cases) {
    MeshGeometry g;
    g.create(3, 0, 1, 0, VTX_POS | VTX_TEX0 | TRI_IND);
    g.vtx.pos[0] = Vec(0, 0, 0), g.vtx.pos[1] = Vec(2, 0, 0), g.vtx.pos[2] = Vec(0, 2, 0);
    for (Int i = 0; i < 3; i++) g.vtx.tex0[i] = c.uvs[i];
    g.tri.ind[0] = VecI(0, 1, 2);
    AttachLeaves(g, c.click);
    ASSERT_TRUE(g.vtx.hlp) << c.what;
    // All three vertexes of the face carry the same point, not one each.
    for (Int i = 0; i < 3; i++) {
      EXPECT_NEAR(g.vtx.hlp[i].x, c.expected.x, 1e-5f) << c.what;
      EXPECT_NEAR(g.vtx.hlp[i].y, c.expected.y, 1e-5f) << c.what;
      EXPECT_NEAR(g.vtx.hlp[i].z, c.expected.z, 1e-5f) << c.what;
    }
  }
  // Without VTX_TEX0 there is nothing to solve against; the geometry must come back with no helper
  // array and its vertexes unmerged.
  MeshGeometry bare;
  bare.create(3, 0, 1, 0, VTX_POS | TRI_IND);
  bare.tri.ind[0] = VecI(0, 1, 2);
  AttachLeaves(bare, Vec2(0.5f, 0.5f));
  EXPECT_FALSE(bare.vtx.hlp) << "no texture coordinates: nothing";
  EXPECT_EQ(bare.vtx.count, 3);
}

TEST_F(ModelToolsTest, ClicksOnTheTexturePutEveryLeafsHelperUnderTheTexel) {
  tree();
  e.setMode(Mode::MODE_MESH);
  e.toggleMeshTool(MESH_TOOL_LEAF);
  ASSERT_EQ(e.meshTool(), MESH_TOOL_LEAF);
  ASSERT_FALSE(MaterialLeafWin.hidden) << "the leaf tool's window comes with its menu item";
  MaterialLeafWin.activate();
  frame();
  // A quarter across and a quarter down the texture: u 0.25, v 0.25, that is a quarter up the leaf.
  clickOn(MaterialLeafWin.image, 0.25f, 0.25f);
  const MeshGeometry &g = e.mesh.parts[0].geometry;
  ASSERT_TRUE(g.vtx.hlp);
  EXPECT_EQ(g.vtx.count, 8) << "equal corners merged: each leaf has four";
  for (Int v = 0; v < g.vtx.count; v++) {
    // The first leaf spans x 0..1 and the second 5..6, so x alone tells which leaf a vertex
    // belongs to.
    Flt leafX = g.vtx.pos[v].x >= 5 ? 5.0f : 0.0f;
    EXPECT_NEAR(g.vtx.hlp[v].x, leafX + 0.25f, 1e-4f) << v;
    EXPECT_NEAR(g.vtx.hlp[v].y, 0.75f, 1e-4f) << v;
  }
  EXPECT_TRUE(e.changed[ModelEditor::CHANGED_MESH]);
  // A drag beyond the image's right edge clamps to it.
  moveTo(at(MaterialLeafWin.image, 0.5f, 0.5f));
  // The pointer has to rest on the image before the press, so that the press belongs to it and the
  // later move outside counts as its drag.
  frame();
  button(SDL_BUTTON_LEFT, true);
  frame();
  moveTo(at(MaterialLeafWin.image, 1.4f, 0.5f));
  frame();
  button(SDL_BUTTON_LEFT, false);
  frame();
  for (Int v = 0; v < g.vtx.count; v++) {
    Flt leafX = g.vtx.pos[v].x >= 5 ? 5.0f : 0.0f;
    // The pointer ends at 1.4 of the width; clamped to 1 it gives the leaf's right edge, where an
    // unclamped u would give leafX + 1.4.
    EXPECT_NEAR(g.vtx.hlp[v].x, leafX + 1, 1e-4f) << v;
    EXPECT_NEAR(g.vtx.hlp[v].y, 0.5f, 1e-4f) << v;
  }
  // One undo step per press: back to the first click's points.
  ASSERT_TRUE(e.undo());
  // The second press began at v 0.5, so an undo step per move would still show 0.5 here. The
  // geometry is looked up again because a reference taken before the undo holds only if the part
  // stayed where it was.
  EXPECT_NEAR(e.mesh.parts[0].geometry.vtx.hlp[0].y, 0.75f, 1e-4f);
}

TEST_F(ModelToolsTest, TheTextureIsTheSelectedPartsOrTheFirstWithOne) {
  boxParts(2);
  Material m0, m1;
  Image img0, img1;
  ImageRef r0 = ImageRef::Of(&img0), r1 = ImageRef::Of(&img1);
  m1.base0 = r1;
  e.mesh.parts[1].setMaterial(MaterialRef::Of(&m1), 0);
  // -1 clears the selection, which leaves the choice to the search through the parts; part 0 has
  // no material yet and is passed over.
  e.selectPart(-1, false);
  EXPECT_EQ(MaterialLeafWin.chosenImage().resource(), &img1) << "the first part with a texture";
  m0.base0 = r0;
  e.mesh.parts[0].setMaterial(MaterialRef::Of(&m0), 0);
  // Part 0 now has a texture as well and comes first, so this answer can only come from the
  // selection.
  e.selectPart(1, false);
  EXPECT_EQ(MaterialLeafWin.chosenImage().resource(), &img1) << "the selected part's";
  e.selectPart(-1, false);
  EXPECT_EQ(MaterialLeafWin.chosenImage().resource(), &img0);
  // The materials and images are locals, and the images are destroyed before the materials. The
  // mesh therefore lets go of the materials first, then the materials of the images.
  e.mesh.del();
  m0.base0.clear();
  m1.base0.clear();
}

// --- fur, texture mapping ---

TEST_F(ModelToolsTest, TheFurSliderSetsTheLengthsOfTheSelectionInOneUndoStep) {
  boxParts(2);
  e.setMode(Mode::MODE_MESH);
  e.toggleMeshTool(MESH_TOOL_FUR);
  ASSERT_EQ(e.meshTool(), MESH_TOOL_FUR);
  FurLengthWin.activate();
  e.selectPart(1, false);
  // A drag along the slider, from a quarter to a half.
  moveTo(at(FurLengthWin.length, 0.25f, 0.5f));
  frame();
  button(SDL_BUTTON_LEFT, true);
  frame();
  moveTo(at(FurLengthWin.length, 0.5f, 0.5f));
  frame();
  button(SDL_BUTTON_LEFT, false);
  frame();
  frame();
  // The pointer lands on whole pixels, so the position is checked only roughly; the vertexes are
  // then compared exactly with what the slider really holds.
  Flt value = FurLengthWin.length.value;
  EXPECT_NEAR(value, 0.5f, 0.1f);
  const MeshGeometry &g = e.mesh.parts[1].geometry;
  ASSERT_TRUE(g.vtx.size);
  for (Int v = 0; v < g.vtx.count; v++) EXPECT_EQ(g.vtx.size[v], value);
  EXPECT_FALSE(e.mesh.parts[0].geometry.vtx.size) << "only the selected part";
  ASSERT_TRUE(e.undo());
  EXPECT_FALSE(e.mesh.parts[1].geometry.vtx.size) << "the whole drag is one step";
  // The selected vertexes only: none without a selected part; else theirs, the others at full length.
  clickOn(FurLengthWin.target.tab(1));
  ASSERT_EQ(FurLengthWin.target.selected, 1);
  e.selectPart(-1, false);
  // With the vertex target and no part selected there is nothing to write to, so neither part may
  // even get a size array.
  clickOn(FurLengthWin.length, 0.3f);
  for (Int i = 0; i < 2; i++) EXPECT_FALSE(e.mesh.parts[i].geometry.vtx.size) << i;
  e.selectPart(0, false);
  e.selVertices.add(0);
  e.selVertices.add(2);
  clickOn(FurLengthWin.length, 0.7f); // a change: the slider calls back only then
  const MeshGeometry &g0 = e.mesh.parts[0].geometry;
  ASSERT_TRUE(g0.vtx.size);
  value = FurLengthWin.length.value;
  EXPECT_NEAR(value, 0.7f, 0.1f);
  // The size array covers the whole part once it exists, so the vertexes outside the selection
  // need a value too: 1, the full length.
  for (Int v = 0; v < g0.vtx.count; v++) EXPECT_EQ(g0.vtx.size[v], v == 0 || v == 2 ? value : 1.0f) << v;
  EXPECT_FALSE(e.mesh.parts[1].geometry.vtx.size);
}

TEST_F(ModelToolsTest, TextureMappingProjectsAlongTheChosenAxis) {
  boxParts(1); // 0..1 on each axis
  e.setMode(Mode::MODE_MESH);
  e.toggleMeshTool(MESH_TOOL_TEXMAP);
  ASSERT_EQ(e.meshTool(), MESH_TOOL_TEXMAP);
  std::vector<Vec2> before;
  const MeshGeometry &g0 = e.mesh.parts[0].geometry;
  // The test on tex0 in the condition leaves the list empty when the box has no texture
  // coordinates, and the comparison after the undo then expects none.
  for (Int v = 0; g0.vtx.tex0 && v < g0.vtx.count; v++) before.push_back(g0.vtx.tex0[v]);
  TexMapWin.activate();
  frame();
  clickOn(TexMapWin.axis.tab(1)); // Y: from above, x right and z up the picture
  EXPECT_EQ(TexMapWin.axis.selected, 1);
  clickOn(TexMapWin.map);
  const MeshGeometry &g = e.mesh.parts[0].geometry;
  ASSERT_TRUE(g.vtx.tex0);
  for (Int v = 0; v < g.vtx.count; v++) {
    EXPECT_FLOAT_EQ(g.vtx.tex0[v].x, g.vtx.pos[v].x) << v;
    // v runs down the picture while z runs up it: the corner (1, 0, 1) must get (1, 0), the top
    // right.
    EXPECT_FLOAT_EQ(g.vtx.tex0[v].y, 1 - g.vtx.pos[v].z) << v;
  }
  EXPECT_TRUE(e.changed[ModelEditor::CHANGED_MESH]);
  ASSERT_TRUE(e.undo());
  const MeshGeometry &back = e.mesh.parts[0].geometry;
  ASSERT_EQ(back.vtx.tex0 ? back.vtx.count : 0, Int(before.size()));
  for (Int v = 0; v < Int(before.size()); v++) EXPECT_TRUE(back.vtx.tex0[v].x == before[size_t(v)].x && back.vtx.tex0[v].y == before[size_t(v)].y) << v;
}

// --- destructible generation ---

TEST_F(ModelToolsTest, GenerationCutsTheMeshIntoPiecesWithPhysicalPartsAndIsUndone) {
  e.mesh.createParts(1);
  e.mesh.parts[0].geometry.createBox(Box(Vec(-1, -1, -1), Vec(1, 1, 1)));
  e.mesh.computeBox();
  e.setMode(Mode::MODE_DESTRUCTIBLE);
  ASSERT_FALSE(DestructGenerateWin.hidden);
  DestructGenerateWin.activate();
  Property *pieces = nullptr;
  // The row is found by its label, so the test does not depend on the order of the rows.
  for (Int i = 0; i < DestructGenerateWin.rows.count(); i++)
    if (U(DestructGenerateWin.rows.elm(i).name.text) == u"Pieces") pieces = &DestructGenerateWin.rows.elm(i);
  ASSERT_TRUE(pieces);
  pieces->setValue(4);
  frame();
  EXPECT_EQ(DestructSettings.pieces, 4) << "the row writes the settings";
  // A material applied in this mode becomes the interior; the rows keep what they show.
  Material interior;
  EXPECT_TRUE(e.applyMaterial(&interior));
  EXPECT_EQ(DestructSettings.interior.resource(), &interior);
  EXPECT_EQ(DestructSettings.pieces, 4);
  // The seed was never touched here: applying a material must change the interior alone and not
  // reset the other settings.
  EXPECT_EQ(DestructSettings.seed, 5);
  frame();
  clickOn(DestructGenerateWin.generate);
  DestructibleMesh &d = e.destructible;
  // The number asked for is an upper limit, but fewer than two pieces would mean that nothing was
  // cut.
  ASSERT_GE(d.pieces.count, 2);
  ASSERT_LE(d.pieces.count, 4);
  Int faces = 0, interiorParts = 0;
  for (Int i = 0; i < d.pieces.count; i++) {
    const Mesh &m = d.pieces[i].mesh;
    faces += m.faceCount();
    ASSERT_TRUE(d.pieces[i].phys) << i;
    // No physics engine here: the pieces' boxes.
    EXPECT_EQ(static_cast<const PhysPart *>(d.pieces[i].phys)->type, PHYS_SHAPE) << i;
    EXPECT_GE(m.box.min.x, -1.001f);
    EXPECT_LE(m.box.max.x, 1.001f);
    for (Int p = 0; p < m.parts.count; p++) {
      // The interior material marks the faces made by the cut; parts with the box's own surface
      // are skipped.
      if (m.parts[p].materials[0].resource() != &interior) continue;
      interiorParts++;
      // Mapped flat along each face's main axis: no face of the cut collapses in the texture.
      const MeshGeometry &g = m.parts[p].geometry;
      ASSERT_TRUE(g.vtx.tex0);
      for (Int t = 0; t < g.tri.count; t++) {
        const VecI &c = g.tri.ind[t];
        Vec2 a = g.vtx.tex0[c.y] - g.vtx.tex0[c.x], b = g.vtx.tex0[c.z] - g.vtx.tex0[c.x];
        // Both this and the texture expression below are twice a triangle's area. Projecting along
        // the largest axis of the normal keeps at least 1/sqrt(3) of the area, so a face of real
        // size cannot come out flat; slivers are left out because their texture area is near zero
        // anyway.
        Flt area3 = Cross(g.vtx.pos[c.y] - g.vtx.pos[c.x], g.vtx.pos[c.z] - g.vtx.pos[c.x]).length();
        if (area3 > 1e-4f) {
          EXPECT_GT(std::fabs(a.x * b.y - a.y * b.x), 1e-6f) << i << " " << t;
        }
      }
    }
  }
  // Cutting splits faces and adds new ones, so the total cannot drop below the uncut mesh's.
  EXPECT_GE(faces, e.mesh.faceCount());
  EXPECT_EQ(interiorParts, d.pieces.count) << "each piece closed by the interior where it was cut";
  // The same settings give the same pieces.
  DestructibleMesh again;
  ASSERT_TRUE(GenerateDestructible(e.mesh, DestructSettings, again));
  EXPECT_EQ(again.pieces.count, d.pieces.count);
  ASSERT_TRUE(e.undo());
  EXPECT_EQ(e.destructible.pieces.count, 0) << "the pieces before the generation";
  // interior is a local of this test, and the global settings must not keep a reference to it.
  DestructSettings.interior.clear();
  {
    DestructibleMesh none;
    Mesh empty;
    // A mesh with no parts is refused by the return value.
    EXPECT_FALSE(GenerateDestructible(empty, DestructSettings, none));
  }
}

// --- animation length ---

TEST_F(ModelToolsTest, TheAnimationLengthIsShownAppliedAndUndone) {
  e.animation.length = 1;
  e.animation.setTrackCount(1);
  AnimationKeys &k = e.animation.tracks[0].keys;
  k.orns.setNum(2);
  k.orns[0].time = 0;
  k.orns[1].time = 0.5f;
  e.setMode(Mode::MODE_ANIMATION);
  // The field is filled when the window goes from hidden to shown, so the length has to be set
  // before this.
  AnimationLengthWin.show();
  EXPECT_EQ(ParseFlt(AnimationLengthWin.length.text.text()), 1) << "shown from hidden: the length";
  AnimationLengthWin.activate();
  frame();
  // From 1 to 2 everything is stretched twofold: the key at 0.5 moves to 1 and stays at the
  // middle.
  AnimationLengthWin.length.setText(u"2");
  clickOn(AnimationLengthWin.apply);
  EXPECT_FLOAT_EQ(e.animation.length, 2);
  EXPECT_FLOAT_EQ(e.animation.tracks[0].keys.orns[1].time, 1) << "the keys follow";
  EXPECT_TRUE(e.changed[ModelEditor::CHANGED_ANIMATION]);
  AnimationLengthWin.length.setText(u"-3");
  clickOn(AnimationLengthWin.apply);
  EXPECT_FLOAT_EQ(e.animation.length, 2) << "no length that isn't positive";
  // The refused -3 must not have left an undo step, or this undo would stop at 2 instead of going
  // back to 1.
  ASSERT_TRUE(e.undo());
  EXPECT_FLOAT_EQ(e.animation.length, 1);
  EXPECT_FLOAT_EQ(e.animation.tracks[0].keys.orns[1].time, 0.5f);
}

} // namespace
} // namespace KV
