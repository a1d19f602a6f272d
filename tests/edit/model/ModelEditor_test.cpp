// The Model Editor's object as the editors' program builds it: each mode's menus, tab sets, part
// selector and tool windows; activation; the ambient light; part and level selection; the
// animation time; renaming; the mesh tools; the one-step undo.
#include "edit/model/ModelEditor.h"
#include "edit/EditorFrame.h"
#include "tools/editor/EditorHost.h"
#include "graphics/Display.h"
#include "misc/File.h"

#include "ModelEditorFixture.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace KV {
namespace {

using namespace Edit;
using KV::Test::S;
using KV::Test::U;

// Drives the editor through its public calls and checks both its own fields and the global menu,
// tabs and tool windows that must follow them. Modes, tools and selections are changed with
// setMode(), toggleMeshTool() and selectPart(), and those calls keep the controls in step. Edits
// such as rename() first store a snapshot in ModelUndo, mark the changed elements in the changed
// flags, and can be taken back once with undo(). The mode has to be set before a rename, because
// it decides what the text is applied to.
TEST_F(ModelEditorTest, EachModeShowsItsOwnControls) {
  // One row per mode, telling which groups of controls must be visible in it.
  struct ModeCase {
    Int mode;
    Bool elementTabs, animTabs, selector, particles, destruct;
  };
  const ModeCase cases[] = {
      {Mode::MODE_MESH, true, false, true, false, false},         {Mode::MODE_SKELETON, true, false, true, false, false},
      {Mode::MODE_ANIMATION, false, true, true, false, false},    {Mode::MODE_PHYSICS, true, false, true, false, false},
      {Mode::MODE_PARTICLE, true, false, false, true, false},     {Mode::MODE_DESTRUCTIBLE, false, false, false, false, true},
  };
  // Both arrays are indexed by the mode's number, so their order must match the Mode values;
  // kindTabs uses the same numbers.
  static CChar *const menus[6] = {u"Mesh", u"Skeleton", u"Animation", u"Physics", u"Particle", u"Destructible"};
  static CChar *const items[6] = {u"ME File/Mesh",    u"ME File/Skeleton", u"ME File/Animation",
                                  u"ME File/Physics", u"ME File/Particle", u"ME File/Destructible"};
  for (const ModeCase &c : cases) {
    // Every tool window shown first, so that the switch must hide those the mode doesn't keep.
    GuiObj *tools[7] = {&TransPanelWin, &MeshSimplifyWin, &MaterialLeafWin, &FurLengthWin,
                        &TexMapWin,     &MeshEditLodWin,  &AnimationLengthWin};
    for (GuiObj *w : tools) w->show();
    // Setting the current mode again does nothing, so another mode comes first to make the next
    // setMode() a real switch. That detour hides windows itself, which is why they are shown a
    // second time.
    e.setMode(c.mode == 0 ? 1 : 0);
    for (GuiObj *w : tools) w->show();
    e.setMode(c.mode);
    for (Int m = 0; m < 6; m++) {
      Int entry = MainMenu.entryOf(menus[m]);
      // Stops the test before a menu that was not found is used as an index.
      ASSERT_GE(entry, 0);
      EXPECT_EQ(!MainMenu.entries[entry].hidden, m == c.mode) << c.mode << " menu " << m;
      EXPECT_EQ(MainMenu.isOn(items[m]), m == c.mode) << c.mode << " item " << m;
    }
    EXPECT_EQ(e.kindTabs.selected, c.mode);
    EXPECT_EQ(!e.elementToolTabs.hidden, c.elementTabs) << c.mode;
    EXPECT_EQ(!e.animToolTabs.hidden, c.animTabs) << c.mode;
    for (GuiObj *o : {(GuiObj *)&e.partOn, (GuiObj *)&e.partPrev, (GuiObj *)&e.partNext, (GuiObj *)&e.partLine,
                      (GuiObj *)&e.partText})
      EXPECT_EQ(!o->hidden, c.selector) << c.mode;
    for (Int i = 0; i < 6; i++) EXPECT_EQ(!tools[i]->hidden, c.mode == Mode::MODE_MESH) << c.mode << " tool " << i;
    EXPECT_EQ(!AnimationLengthWin.hidden, c.mode == Mode::MODE_ANIMATION) << c.mode;
    EXPECT_EQ(!ParticlesPanelWin.hidden, c.particles) << c.mode;
    EXPECT_EQ(!DestructGenerateWin.hidden, c.destruct) << c.mode;
  }
}

TEST_F(ModelEditorTest, SettingTheCurrentModeAgainTouchesNothing) {
  e.setMode(Mode::MODE_MESH);
  TransPanelWin.show();
  // Tab 3 is put out of step with Mesh mode, whose tab is 0; a full switch would select 0 again,
  // so the 3 that remains shows that setMode() returned early.
  e.kindTabs.select(3, true);
  e.setMode(Mode::MODE_MESH);
  EXPECT_FALSE(TransPanelWin.hidden);
  EXPECT_EQ(e.kindTabs.selected, 3);
}

TEST_F(ModelEditorTest, AmbientIndexesWrapAndHiddenEditorComesBackAlike) {
  struct AmbientCase {
    Int index, chosen;
    Flt level;
  };
  // Four levels, and the index wraps both ways: 5 becomes 1 and -1 becomes 3. The last row leaves
  // 0.5 chosen, which the end of the test relies on.
  const AmbientCase cases[] = {{0, 0, 0.0f}, {5, 1, 0.3f}, {-1, 3, 1.0f}, {2, 2, 0.5f}};
  static CChar *const items[4] = {u"ME View/Ambient Light/0.0", u"ME View/Ambient Light/0.3",
                                  u"ME View/Ambient Light/0.5", u"ME View/Ambient Light/1.0"};
  for (const AmbientCase &c : cases) {
    e.setAmbient(c.index);
    EXPECT_EQ(e.ambient, c.chosen) << c.index;
    for (Int i = 0; i < 4; i++) EXPECT_EQ(MainMenu.isOn(items[i]), i == c.chosen) << c.index;
    EXPECT_FLOAT_EQ(Display.settings.ambientColor.x, c.level) << c.index;
  }
  e.setMode(Mode::MODE_PARTICLE);
  SetActiveEditor(EDITOR_NONE);
  EXPECT_TRUE(ParticlesPanelWin.hidden);
  EXPECT_TRUE(e.kindTabs.hidden);
  EXPECT_TRUE(MainMenu.entries[MainMenu.entryOf(u"Particle")].hidden);
  EXPECT_TRUE(MainMenu.entries[MainMenu.entryOf(u"ME File")].hidden);
  // Another value is set while the editor is hidden, so the 0.5 found afterwards must have been
  // applied again by the activation.
  Display.ambientColor(0.9f);
  SetActiveEditor(EDITOR_MODEL);
  EXPECT_FALSE(ParticlesPanelWin.hidden);
  EXPECT_FALSE(MainMenu.entries[MainMenu.entryOf(u"Particle")].hidden);
  EXPECT_FALSE(MainMenu.entries[MainMenu.entryOf(u"ME File")].hidden);
  EXPECT_FLOAT_EQ(Display.settings.ambientColor.x, 0.5f);
}

TEST_F(ModelEditorTest, PartsAndLevelsAreClamped) {
  boxParts(3);
  e.setMode(Mode::MODE_MESH);
  // Three parts, so 7 becomes index 2, which the line shows counted from 1 as "3". Below zero the
  // result is -1, meaning all parts, with an empty line.
  e.selectPart(7, false);
  EXPECT_EQ(e.selPart, 2);
  EXPECT_EQ(U(e.partLine.text), u"3");
  EXPECT_TRUE(e.partOn.on);
  e.selVertices.add(1);
  e.selectPart(-5, false);
  EXPECT_EQ(e.selPart, -1);
  EXPECT_EQ(U(e.partLine.text), u"");
  EXPECT_FALSE(e.partOn.on);
  EXPECT_EQ(e.selVertices.count, 0);
  // One further level of one part; in the level tool lod 2 names it and is clamped on the next pick.
  e.mesh.addLevel().create(1).parts[0].geometry.createBox(Box(Vec(0, 0, 0), Vec(1, 1, 1)));
  e.mesh.levels[0].distance = 16;
  e.toggleMeshTool(MESH_TOOL_LOD);
  ASSERT_EQ(e.meshTool(), MESH_TOOL_LOD);
  // Written directly to get past selectLod(). levels[0] is lod 1, as lod 0 is the mesh itself, so
  // 2 is one too high: currentLevel() copes with it and leaves lod alone, and selectPart() then
  // corrects it to 1.
  e.lod = 2;
  EXPECT_EQ(&e.currentLevel(), &e.mesh.levels[0]);
  e.selectPart(2, false);
  EXPECT_EQ(e.lod, 1);
  EXPECT_EQ(e.selPart, 0) << "the level has one part";
  e.selectLod(5);
  // 5 is clamped to lod 1, whose stored distance of 16 the window shows as 4.000, not as the
  // stored number.
  EXPECT_EQ(U(MeshEditLodWin.distance.text), u"4.000");
  e.toggleMeshTool(MESH_TOOL_LOD);
  EXPECT_EQ(&e.currentLevel(), static_cast<MeshLevel *>(&e.mesh)) << "outside the level tool level 0 is edited";
}

// Turning a tool on turns the previous one off, whether its state is a shown window, as for
// transform, or a menu tick, as for cloth. Toggling the active tool leaves none.
TEST_F(ModelEditorTest, MeshToolsAreExclusive) {
  e.toggleMeshTool(MESH_TOOL_TRANSFORM);
  EXPECT_EQ(e.meshTool(), MESH_TOOL_TRANSFORM);
  e.toggleMeshTool(MESH_TOOL_CLOTH);
  EXPECT_TRUE(TransPanelWin.hidden);
  EXPECT_EQ(e.meshTool(), MESH_TOOL_CLOTH);
  e.toggleMeshTool(MESH_TOOL_LEAF);
  EXPECT_FALSE(MainMenu.isOn(u"Mesh/Cloth/Edit"));
  EXPECT_EQ(e.meshTool(), MESH_TOOL_LEAF);
  e.toggleMeshTool(MESH_TOOL_LEAF);
  EXPECT_EQ(e.meshTool(), MESH_TOOL_NONE);
}

TEST_F(ModelEditorTest, AnimationTimeWrapsIntoTheLength) {
  e.animation.length = 1;
  e.setMode(Mode::MODE_ANIMATION);
  e.setAnimTime(2.5f);
  EXPECT_NEAR(e.animTime, 0.5f, 0.001f);
  e.setAnimTime(-1);
  EXPECT_EQ(e.animTime, 0);
  e.animation.length = 0;
  // With a length of 0 there is nothing to wrap into; the two bounds also fail on a NaN, as a
  // division by the length could give.
  e.setAnimTime(3);
  EXPECT_GE(e.animTime, 0);
  EXPECT_LT(e.animTime, 0.0001f);
}

TEST_F(ModelEditorTest, RenamingABoneRenamesItsTracksAndTheMeshMap) {
  twoBoneSkeleton();
  boxParts(1);
  e.mesh.bindSkeleton(&e.skeleton);
  e.animation.setTrackCount(3);
  // Tracks are matched to the bone without regard to case and all matches are renamed, so "ARM"
  // and "arm" both become "hand" while "root" stays.
  std::strcpy(e.animation.tracks[0].name, "ARM");
  std::strcpy(e.animation.tracks[1].name, "root");
  std::strcpy(e.animation.tracks[2].name, "arm");
  e.setMode(Mode::MODE_SKELETON);
  e.selBone = 1;
  e.rename(u"hand");
  EXPECT_STREQ(e.skeleton.bones[1].name, "hand");
  EXPECT_STREQ(e.animation.tracks[0].name, "hand");
  EXPECT_STREQ(e.animation.tracks[1].name, "root");
  EXPECT_STREQ(e.animation.tracks[2].name, "hand");
  EXPECT_STREQ(e.mesh.boneMapName(1), "hand");
  // The bone's name is held by the mesh's bone map, the skeleton and the tracks, so all three
  // count as changed.
  for (Int f : {ModelEditor::CHANGED_MESH, ModelEditor::CHANGED_SKELETON, ModelEditor::CHANGED_ANIMATION})
    EXPECT_TRUE(e.changed[f]) << f;
  ASSERT_GE(e.skelAnim.trackOfBone(1), 0) << "the binding was rebuilt for the new name";
  EXPECT_STREQ(e.animation.tracks[e.skelAnim.trackOfBone(1)].name, "hand");
}

TEST_F(ModelEditorTest, RenameByMode) {
  e.setMode(Mode::MODE_PHYSICS);
  struct DensityCase {
    CChar *text;
    Flt density;
  };
  for (const DensityCase &c : {DensityCase{u"-3", 0}, DensityCase{u"abc", 0}, DensityCase{u"2.5", 2.5f}}) {
    // A start value that no case expects, so a result of 0 must come from rename(): negative text
    // and text that is no number both give 0.
    e.physBody.density = 7;
    e.rename(c.text);
    EXPECT_FLOAT_EQ(e.physBody.density, c.density) << U(Str(c.text)).size();
  }
  boxParts(2);
  e.setMode(Mode::MODE_MESH);
  e.selectPart(1, false);
  e.rename(u"a part name longer than thirty-one characters");
  // The name keeps 31 characters; the expected text is exactly that long, ending at the hyphen.
  EXPECT_EQ(std::string(e.mesh.parts[1].name), std::string("a part name longer than thirty-").substr(0, 31));
  e.animation.setEventCount(1);
  e.setMode(Mode::MODE_ANIMATION);
  e.selEvent = 0;
  e.rename(u"step");
  EXPECT_STREQ(e.animation.events[0].name, "step");
  // Nothing suitable selected: only the snapshot is stored.
  e.selEvent = -1;
  // Flags and snapshot are cleared so that what is found afterwards comes from this rename alone.
  std::memset(e.changed, 0, sizeof(e.changed));
  ModelUndo.clear();
  e.rename(u"x");
  EXPECT_TRUE(ModelUndo.valid);
  for (Byte c : e.changed) EXPECT_FALSE(c);
}

TEST_F(ModelEditorTest, UndoRestoresTheLastChangeByteForByte) {
  KV::Test::TempDir dir;
  twoBoneSkeleton();
  boxParts(2);
  e.mesh.bindSkeleton(&e.skeleton);
  e.physBody.density = 3;
  e.physBody.newPart().create(Box(Vec(0, 0, 0), Vec(1, 2, 3)), 1);
  ASSERT_TRUE(e.skeleton.save(S(dir / "before.skel")));
  ASSERT_TRUE(e.physBody.save(S(dir / "before.phys")));
  File f;
  // The mesh body goes to a file in memory, which has to be rewound with pos(0) before its bytes
  // can be read back.
  f.writeMemory();
  ASSERT_TRUE(e.mesh.saveBody(f, nullptr));
  std::vector<Byte> meshBefore(size_t(f.size()));
  f.pos(0);
  f.get(meshBefore.data(), Int(meshBefore.size()));

  e.setMode(Mode::MODE_SKELETON);
  e.selBone = 0;
  // Renaming a bone also reaches the mesh's bone map, so undo has to bring back the mesh as well
  // as the skeleton; hence both are compared.
  e.rename(u"pelvis");
  ASSERT_STREQ(e.skeleton.bones[0].name, "pelvis");
  ASSERT_TRUE(e.undo());
  EXPECT_FALSE(e.undo()) << "one step only";
  e.setMode(Mode::MODE_PHYSICS);
  // A new edit stores a new snapshot, so undo works again after the refusal above.
  e.rename(u"9");
  ASSERT_TRUE(e.undo());

  ASSERT_TRUE(e.skeleton.save(S(dir / "after.skel")));
  ASSERT_TRUE(e.physBody.save(S(dir / "after.phys")));
  EXPECT_EQ(FileBytes(dir / "after.skel"), FileBytes(dir / "before.skel"));
  EXPECT_EQ(FileBytes(dir / "after.phys"), FileBytes(dir / "before.phys"));
  File g;
  g.writeMemory();
  ASSERT_TRUE(e.mesh.saveBody(g, nullptr));
  std::vector<Byte> meshAfter(size_t(g.size()));
  g.pos(0);
  g.get(meshAfter.data(), Int(meshAfter.size()));
  EXPECT_EQ(meshAfter, meshBefore);
  for (Byte c : e.changed) EXPECT_FALSE(c) << "the flags come back with the elements";
}

TEST_F(ModelEditorTest, RenameWindowRenamesOnEnter) {
  boxParts(1);
  e.setMode(Mode::MODE_MESH);
  e.selectPart(0, false);
  ModelRenameWin.show();
  ModelRenameWin.activate();
  ModelRenameWin.name.setText(u"lid", true);
  // The key press goes through the Gui's input, so the field needs the focus to receive it.
  ModelRenameWin.name.setFocus();
  key(SDL_SCANCODE_RETURN, true);
  frame();
  key(SDL_SCANCODE_RETURN, false);
  frame();
  EXPECT_STREQ(e.mesh.parts[0].name, "lid");
  EXPECT_TRUE(ModelRenameWin.hidden);
}

} // namespace
} // namespace KV
