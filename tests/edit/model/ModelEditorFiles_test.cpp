// The Model Editor's files: what an opened file becomes by its extension, import through the
// dispatcher (files written beside the source, inside its folder only, existing ones replaced only
// after the save-changes window), the saves of each element and their reload, the stored skeleton
// left alone by a mesh save, a failed write keeping the old file, and the ask step of the loaders.
#include "ModelEditorFixture.h"
#include "edit/SaveChanges.h"
#include "misc/Text.h"
#include "game/ObjectParams.h"
#include "mesh/Material.h"

#include <filesystem>

namespace KV {
namespace {

using namespace Edit;
using KV::Test::S;
using KV::Test::U;
using KV::Test::TempDir;

// Four vertices and two f lines that share the edge 2-3, so a correct import gives one part with
// two triangles. The usemtl name must match the newmtl name in MTL_TEXT.
const char *OBJ_TEXT = "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nusemtl Red\nf 1 2 3\nf 2 4 3\n";
const char *MTL_TEXT = "newmtl Red\nKd 1 0 0\n";

// googletest constructs a new fixture object for each test, so dir is made anew and files written
// by one test are not met by the next through path().
struct ModelEditorFiles : ModelEditorTest {
  TempDir dir{"kv_model"};
  // Gives a native path for the test's own file access; S() turns it into the engine's string for
  // calls on the editor, and U() makes engine strings comparable in the expectations.
  std::string path(const char *name) const { return dir / name; }
};

// Each row sets a mode, opens a file and checks both the return value and the mode afterwards. The
// "gone" files are never written, and openFile still returns true for them: the result says that
// the extension was taken, not that anything was loaded.
TEST_F(ModelEditorFiles, OpenedFilesGoByTheirExtension) {
  struct OpenCase {
    Int mode;       // before
    const char *file;
    Bool taken;
    Int modeAfter;
  };
  WriteText(path("a.png"), "not really an image");
  // The same image is refused in Mesh mode and taken in Particle mode, so the answer depends on
  // the current mode as well as on the extension. The last row starts in Physics mode because a
  // start in Mesh mode would not show the switch.
  const OpenCase cases[] = {
      {Mode::MODE_MESH, "a.png", false, Mode::MODE_MESH},
      {Mode::MODE_PARTICLE, "a.png", true, Mode::MODE_PARTICLE},
      {Mode::MODE_MESH, "notes.txt", false, Mode::MODE_MESH},
      {Mode::MODE_MESH, "gone.skel", true, Mode::MODE_SKELETON},
      {Mode::MODE_MESH, "gone.anim", true, Mode::MODE_ANIMATION},
      {Mode::MODE_MESH, "gone.phys", true, Mode::MODE_PHYSICS},
      {Mode::MODE_MESH, "gone.particle", true, Mode::MODE_PARTICLE},
      {Mode::MODE_MESH, "gone.destruct", true, Mode::MODE_DESTRUCTIBLE},
      {Mode::MODE_PHYSICS, "gone.mesh", true, Mode::MODE_MESH},
  };
  for (const OpenCase &c : cases) {
    e.setMode(c.mode);
    // No row may start with elements left unsaved by the row before it, as loading can ask about
    // those first.
    std::memset(e.changed, 0, sizeof(e.changed));
    EXPECT_EQ(e.openFile(S(path(c.file))), c.taken) << c.file;
    EXPECT_EQ(e.mode, c.modeAfter) << c.file;
  }
  e.setMode(Mode::MODE_PARTICLE);
  e.openFile(S(path("a.png")));
  EXPECT_FALSE(e.changed[ModelEditor::CHANGED_PARTICLES]) << "an image that can't be imported changes nothing";
  // A model file with animations over a loaded skeleton waits in its import menu.
  twoBoneSkeleton();
  // One part is put in the editor so that the count of 1 checked after openFile shows the mesh was
  // left as it was.
  boxParts(1);
  e.setMode(Mode::MODE_MESH);
  EXPECT_TRUE(e.openFile(S(path("walk.dae"))));
  EXPECT_EQ(U(e.importPath), U(S(path("walk.dae"))));
  EXPECT_EQ(e.mesh.parts.count, 1) << "nothing imported yet";
  EXPECT_FALSE(e.importMenus[2].hidden) << "the COLLADA menu";
  e.importMenus[2].hide();
}

// With no m.mesh in the folder there is nothing to ask about: the import writes its files at once,
// takes the new path and leaves the mesh unchanged in the editor's flags. It starts in Physics
// mode so that the switch to Mesh mode can be seen.
TEST_F(ModelEditorFiles, ObjImportWritesTheMeshAndItsMaterialsBesideIt) {
  WriteText(path("m.obj"), OBJ_TEXT);
  WriteText(path("m.mtl"), MTL_TEXT);
  e.setMode(Mode::MODE_PHYSICS);
  ASSERT_TRUE(e.openFile(S(path("m.obj"))));
  EXPECT_EQ(e.mode, Mode::MODE_MESH);
  EXPECT_EQ(ActiveEditor, EDITOR_MODEL);
  EXPECT_EQ(U(e.meshPath), U(S(path("m.mesh"))));
  EXPECT_FALSE(e.changed[ModelEditor::CHANGED_MESH]);
  ASSERT_TRUE(std::filesystem::exists(path("m.mesh")));
  ASSERT_TRUE(std::filesystem::exists(path("Red.mtrl")));
  ASSERT_EQ(e.mesh.parts.count, 1);
  ASSERT_TRUE(e.mesh.parts[0].materials[0]);
  // The material's Kd 1 0 0 arrives as the colour, so its second component, green, is 0.
  EXPECT_FLOAT_EQ(e.mesh.parts[0].materials[0]->color.y, 0);
  // Read through a separate Mesh, so the triangle count comes from the written file and not from
  // the editor's memory.
  Mesh back;
  ASSERT_TRUE(back.load(S(path("m.mesh"))));
  ASSERT_EQ(back.parts.count, 1);
  EXPECT_EQ(back.parts[0].triangleCount(), 2);
  EXPECT_FALSE(std::filesystem::exists(path("m.skel"))) << "no bones: no skeleton";
  EXPECT_EQ(U(e.skelPath), u"");
}

// The same import runs three times against an existing m.mesh, answered by cancel, discard and
// save in that order. Save has to come last, since it replaces the text that the first two rounds
// compare with.
TEST_F(ModelEditorFiles, AnExistingFileIsReplacedOnlyAfterTheWindowSaidSo) {
  WriteText(path("m.obj"), OBJ_TEXT);
  WriteText(path("m.mesh"), "the user's own file");
  e.importFile(S(path("m.obj")), false);
  ASSERT_FALSE(SaveChangesWin.hidden) << "the window asks about the existing file";
  ASSERT_EQ(SaveChangesWin.elms.count, 1);
  EXPECT_EQ(U(SaveChangesWin.elms[0].text), U(Str(u"Mesh - \"") + S(path("m.mesh")) + u"\""));
  EXPECT_EQ(e.mesh.parts.count, 1) << "the import is in the editor meanwhile";
  SaveChangesWin.cancel();
  // Only the first three bytes of the user's text are compared. std::equal runs over the length of
  // own, so the file must hold at least that many bytes.
  std::vector<char> own = {'t', 'h', 'e'};
  EXPECT_TRUE(std::equal(own.begin(), own.end(), FileBytes(path("m.mesh")).begin())) << "cancel keeps the file";
  e.importFile(S(path("m.obj")), false);
  SaveChangesWin.discard();
  EXPECT_TRUE(std::equal(own.begin(), own.end(), FileBytes(path("m.mesh")).begin())) << "discard writes only new files";
  EXPECT_TRUE(e.changed[ModelEditor::CHANGED_MESH]) << "the unwritten import stays unsaved";
  // Discard left the imported mesh marked as changed; the mark is dropped so that the third round
  // starts like the first.
  std::memset(e.changed, 0, sizeof(e.changed));
  e.importFile(S(path("m.obj")), false);
  SaveChangesWin.saveAll();
  // The user's text is no mesh, so a successful load shows that the file was replaced.
  Mesh back;
  EXPECT_TRUE(back.load(S(path("m.mesh")))) << "save replaces it with the import";
  EXPECT_TRUE(SaveChangesWin.hidden);
}

// Slashes, backslashes and colons are dropped from a name while dots stay: "../../etc/x" loses its
// three slashes and becomes "....etcx", one file name inside /d. An empty name or ".." alone falls
// back to the base name and the index, here "m_2".
TEST_F(ModelEditorFiles, AnimationFileNamesStayInTheFolder) {
  struct NameCase {
    CChar *name, *path;
  };
  const NameCase cases[] = {{u"walk", u"/d/walk.anim"},           {u"../../etc/x", u"/d/....etcx.anim"},
                            {u"a/../b", u"/d/a..b.anim"},         {u"..", u"/d/m_2.anim"},
                            {u"", u"/d/m_2.anim"},                {u"c:\\w", u"/d/cw.anim"}};
  for (const NameCase &c : cases) EXPECT_EQ(U(ImportedAnimationPath(u"/d", c.name, u"m", 2)), U(Str(c.path))) << U(Str(c.name)).size();
}

TEST_F(ModelEditorFiles, AMotionImportWritesItsSkeletonAndAnimationBesideIt) {
  // Two joints make two bones; the End Site adds none. A motion line holds nine numbers, six for
  // Hips and three for Chest: over the three frames Hips rises 0, 1, 2 while Chest turns 0, 30, 60
  // degrees about X.
  const std::string bvh = "HIERARCHY\nROOT Hips\n{\n  OFFSET 0 0 0\n  CHANNELS 6 Xposition Yposition Zposition "
                          "Zrotation Xrotation Yrotation\n  JOINT Chest\n  {\n    OFFSET 0 2 0\n    CHANNELS 3 "
                          "Xrotation Yrotation Zrotation\n    End Site\n    {\n      OFFSET 0 1 0\n    }\n  }\n}\n"
                          "MOTION\nFrames: 3\nFrame Time: 0.5\n0 0 0 0 0 0 0 0 0\n0 1 0 0 0 0 30 0 0\n0 2 0 0 0 0 60 0 0\n";
  // The source lies one folder down, so that a file written to the parent folder by mistake would
  // show in the listing of dir below.
  std::filesystem::create_directories(path("in"));
  WriteText(path("in/walk.bvh"), bvh);
  boxParts(2);
  e.setMode(Mode::MODE_MESH);
  e.importFile(S(path("in/walk.bvh")), false);
  EXPECT_EQ(e.mesh.parts.count, 2) << "a motion file carries no mesh: the edited one stays";
  EXPECT_EQ(e.mode, Mode::MODE_SKELETON);
  EXPECT_EQ(KV::Test::FolderNames(path("in")), (std::vector<std::string>{"walk.anim", "walk.bvh", "walk.skel"}))
      << "the skeleton and the one animation beside the file, nothing elsewhere";
  EXPECT_EQ(KV::Test::FolderNames(dir.path), std::vector<std::string>{"in"});
  EXPECT_TRUE(EqualPath(e.skelPath, S(path("in/walk.skel"))));
  EXPECT_TRUE(EqualPath(e.animPath, S(path("in/walk.anim"))));
  EXPECT_EQ(e.skeleton.bones.count, 2);
  // The mesh points at the editor's own skeleton member, whose contents the import replaced, so
  // the binding has to be made again for the new bones.
  EXPECT_EQ(e.mesh.skeleton, &e.skeleton) << "the mesh is bound again";
  EXPECT_TRUE(e.changed[ModelEditor::CHANGED_MESH]) << "its parts now refer to another skeleton file";
  EXPECT_FALSE(e.changed[ModelEditor::CHANGED_SKELETON]);
  EXPECT_FALSE(e.changed[ModelEditor::CHANGED_ANIMATION]);
  Animation back;
  ASSERT_TRUE(back.loadFile(S(path("in/walk.anim"))));
  EXPECT_NEAR(back.length, e.animation.length, 1e-6f);
  EXPECT_EQ(back.tracks.count, e.animation.tracks.count);
}

// A round trip in two halves: values set here are saved, loaded into an emptied editor and
// compared, then saved again under other names and compared byte for byte, which also covers
// fields that have no check of their own.
TEST_F(ModelEditorFiles, ElementsSavedLoadBackEqual) {
  twoBoneSkeleton();
  boxParts(2);
  e.mesh.bindSkeleton(&e.skeleton);
  // The skeleton is saved before the mesh, because the mesh file stores the skeleton's path and
  // saveMesh refuses a mesh with bones whose skeleton file does not exist.
  ASSERT_TRUE(e.saveSkeleton(S(path("s.skel"))));
  ASSERT_TRUE(e.saveMesh(S(path("m.mesh"))));
  e.animation.length = 2;
  e.animation.setTrackCount(1);
  std::strcpy(e.animation.tracks[0].name, "arm");
  e.animation.tracks[0].keys.poss.setNum(1);
  e.animation.tracks[0].keys.poss[0] = PositionKey{0.5f, Vec(1, 2, 3), Vec(0, 0, 0)};
  e.animation.setEventCount(1);
  std::strcpy(e.animation.events[0].name, "step");
  ASSERT_TRUE(e.saveAnimation(S(path("a.anim"))));
  e.physBody.density = 4;
  e.physBody.newPart().create(Box(Vec(0, 0, 0), Vec(1, 2, 3)), 1);
  ASSERT_TRUE(e.savePhysBody(S(path("b.phys"))));
  e.particles.sourceKind = PARTICLE_SOURCE_SHAPE;
  e.particles.particles.setNum(8);
  e.particles.radius = 0.25f;
  e.particles.life = 3;
  ASSERT_TRUE(e.saveParticles(S(path("p.particle"))));
  // Every save has to clear the mark of its own element; one left set would fail here.
  for (Byte c : e.changed) EXPECT_FALSE(c);

  // The editor is torn down and made again, so what the checks below find can only come from the
  // files.
  e.del();
  e.create(*Gui.activeDesktop);
  e.loadMesh(S(path("m.mesh")), false);
  EXPECT_EQ(e.mesh.parts.count, 2);
  EXPECT_STREQ(e.mesh.parts[1].name, "p1");
  EXPECT_TRUE(EqualPath(e.skelPath, S(path("s.skel")))) << "the mesh names its skeleton";
  ASSERT_EQ(e.skeleton.bones.count, 2);
  EXPECT_STREQ(e.skeleton.bones[1].name, "arm");
  e.loadAnimation(S(path("a.anim")), false);
  EXPECT_FLOAT_EQ(e.animation.length, 2);
  ASSERT_EQ(e.animation.tracks.count, 1);
  EXPECT_EQ(e.animation.tracks[0].keys.poss[0].pos.y, 2);
  EXPECT_STREQ(e.animation.events[0].name, "step");
  e.loadPhysBody(S(path("b.phys")), false);
  EXPECT_FLOAT_EQ(e.physBody.density, 4);
  EXPECT_EQ(e.physBody.parts.count, 1);
  e.loadParticles(S(path("p.particle")), false);
  EXPECT_EQ(e.particles.particles.count, 8);
  EXPECT_FLOAT_EQ(e.particles.radius, 0.25f);
  // And written again, the same bytes.
  const char *const again[5][2] = {{"m.mesh", "m2.mesh"}, {"s.skel", "s2.skel"}, {"a.anim", "a2.anim"},
                                   {"b.phys", "b2.phys"}, {"p.particle", "p2.particle"}};
  // The mesh is written first, while the editor's skeleton still belongs to s.skel. The path
  // stored in m2.mesh is then the same as in m.mesh, which the byte comparison needs.
  ASSERT_TRUE(e.saveMesh(S(path(again[0][1]))));
  ASSERT_TRUE(e.saveSkeleton(S(path(again[1][1]))));
  ASSERT_TRUE(e.saveAnimation(S(path(again[2][1]))));
  ASSERT_TRUE(e.savePhysBody(S(path(again[3][1]))));
  ASSERT_TRUE(e.saveParticles(S(path(again[4][1]))));
  for (const auto &a : again) EXPECT_EQ(FileBytes(path(a[0])), FileBytes(path(a[1]))) << a[0];
}

// Two skeletons come from one file: the shared one held by SkeletonStore and the editor's own. A
// bone renamed in the editor must reach the saved mesh without altering the shared one, which
// other meshes may be using.
TEST_F(ModelEditorFiles, SavingAMeshLeavesTheStoredSkeletonAlone) {
  twoBoneSkeleton();
  ASSERT_TRUE(e.skeleton.save(S(path("s.skel"))));
  Skeleton *stored = SkeletonStore.get(S(path("s.skel")));
  ASSERT_TRUE(stored);
  e.loadSkeleton(S(path("s.skel")), false);
  boxParts(1);
  e.mesh.bindSkeleton(&e.skeleton);
  e.setMode(Mode::MODE_SKELETON);
  // rename acts on the selection of the current mode, so Skeleton mode and bone 1 turn "arm" into
  // "hand".
  e.selBone = 1;
  e.rename(u"hand");
  ASSERT_TRUE(e.saveMesh(S(path("m.mesh"))));
  EXPECT_STREQ(stored->bones[1].name, "arm") << "the store's skeleton is not the editor's";
  EXPECT_EQ(stored->bones.count, 2);
  // The bone name is searched for in the raw bytes, because a loaded mesh is bound to the stored
  // skeleton, where the bone is still called "arm".
  std::vector<char> bytes = FileBytes(path("m.mesh"));
  std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("hand"), std::string::npos) << "the bone map follows the edited bones";
  Mesh back;
  ASSERT_TRUE(back.load(S(path("m.mesh"))));
  EXPECT_EQ(back.skeleton, stored) << "the file names the skeleton file";
  // The mesh lets go of the stored skeleton before the reference taken by get is released.
  back.del();
  SkeletonStore.release(stored);
}

TEST_F(ModelEditorFiles, AMeshWhoseSkeletonFileIsGoneIsNotSavedWithoutIt) {
  twoBoneSkeleton();
  boxParts(1);
  e.mesh.bindSkeleton(&e.skeleton);
  e.setSkelPath(S(path("gone.skel")));
  EXPECT_FALSE(e.saveMesh(S(path("m.mesh")))) << "the bones' link would be lost";
  EXPECT_FALSE(std::filesystem::exists(path("m.mesh")));
  // The path still names the missing file; only the bones are gone. That alone makes the same save
  // succeed.
  e.skeleton.del();
  e.mesh.bindSkeleton(&e.skeleton);
  EXPECT_TRUE(e.saveMesh(S(path("m.mesh")))) << "nothing to lose without bones";
}

TEST_F(ModelEditorFiles, AWorldObjectOpensItsMesh) {
  boxParts(2);
  ASSERT_TRUE(e.saveMesh(S(path("o.mesh"))));
  // The mesh and its path are emptied so that the two parts found later must have come through
  // openObj.
  e.mesh.del();
  e.setMeshPath(Str());
  MeshRef mesh;
  mesh.get(S(path("o.mesh")));
  ASSERT_TRUE(mesh);
  ObjectParams params;
  params.setMesh(true, mesh);
  e.setMode(Mode::MODE_PARTICLE);
  e.openObj(params);
  EXPECT_EQ(e.mesh.parts.count, 2);
  EXPECT_TRUE(EqualPath(e.meshPath, S(path("o.mesh"))));
  EXPECT_EQ(e.mode, Mode::MODE_MESH);
  params.del();
  mesh.clear();
}

// With a part selected the material goes to that part alone; with none selected it goes to every
// part. The return value follows the mode: false in Mesh mode, true in Destructible mode.
TEST_F(ModelEditorFiles, AppliedMaterialsGoToTheSelectedParts) {
  boxParts(3);
  Material m;
  m.reset();
  e.setMode(Mode::MODE_MESH);
  e.selectPart(1, false);
  EXPECT_FALSE(e.applyMaterial(&m));
  EXPECT_EQ(e.mesh.parts[1].materials[0].resource(), &m);
  EXPECT_FALSE(e.mesh.parts[0].materials[0]);
  EXPECT_TRUE(e.changed[ModelEditor::CHANGED_MESH]);
  EXPECT_TRUE(ModelUndo.valid);
  // An index of -1 clears the selection.
  e.selectPart(-1, false);
  e.applyMaterial(&m);
  for (Int i = 0; i < 3; i++) EXPECT_EQ(e.mesh.parts[i].materials[0].resource(), &m) << i;
  e.setMode(Mode::MODE_DESTRUCTIBLE);
  EXPECT_TRUE(e.applyMaterial(&m));
  // m lives on this function's stack and the mesh's parts refer to it, so the undo history and the
  // mesh are emptied before it goes out of scope.
  ModelUndo.clear();
  e.mesh.del();
}

TEST_F(ModelEditorFiles, AFailedWriteKeepsTheOldFile) {
  boxParts(3);
  ASSERT_TRUE(e.saveMesh(S(path("m.mesh"))));
  std::vector<char> before = FileBytes(path("m.mesh"));
  e.setMode(Mode::MODE_MESH);
  e.selectPart(0, false);
  // The rename makes the editor's mesh differ from the file, so equal bytes afterwards mean that
  // the old contents survived, not that the same ones were written again.
  e.rename(u"changed");
  {
    // Sixteen bytes are too few for the mesh, so the write fails. The inner block ends the limit
    // before the file is read back.
    KV::Test::FileSizeLimit limit(16);
    EXPECT_FALSE(e.saveMesh(S(path("m.mesh"))));
  }
  EXPECT_EQ(FileBytes(path("m.mesh")), before);
  EXPECT_TRUE(e.changed[ModelEditor::CHANGED_MESH]);
}

TEST_F(ModelEditorFiles, ASecondSkeletonMarksTheMeshChanged) {
  twoBoneSkeleton();
  // Both files hold the same bones, so the mark checked at the end follows the file's path and not
  // its contents.
  ASSERT_TRUE(e.skeleton.save(S(path("a.skel"))));
  ASSERT_TRUE(e.skeleton.save(S(path("b.skel"))));
  boxParts(1);
  e.loadSkeleton(S(path("a.skel")), false);
  // The first load may already have marked the mesh, as it went from no skeleton file to a.skel.
  // The flag is reset so that the repeated load is judged by itself.
  e.changed[ModelEditor::CHANGED_MESH] = 0;
  e.loadSkeleton(S(path("a.skel")), false);
  EXPECT_FALSE(e.changed[ModelEditor::CHANGED_MESH]) << "the same file again";
  e.loadSkeleton(S(path("b.skel")), false);
  EXPECT_TRUE(e.changed[ModelEditor::CHANGED_MESH]);
  EXPECT_EQ(e.mode, Mode::MODE_SKELETON);
}

TEST_F(ModelEditorFiles, LoadingAsksAboutUnsavedElementsFirst) {
  boxParts(1);
  ASSERT_TRUE(e.saveMesh(S(path("new.mesh"))));
  // The file holds one part and the editor now two, under the same mesh path. A later count of 2
  // in the file therefore proves that the save wrote it.
  boxParts(2);
  twoBoneSkeleton();
  e.changed[ModelEditor::CHANGED_MESH] = e.changed[ModelEditor::CHANGED_SKELETON] = 1;
  e.loadMesh(S(path("new.mesh")), true);
  ASSERT_FALSE(SaveChangesWin.hidden);
  ASSERT_EQ(SaveChangesWin.elms.count, 2);
  EXPECT_EQ(U(SaveChangesWin.elms[0].text), U(Str(u"Mesh - \"") + S(path("new.mesh")) + u"\""));
  EXPECT_EQ(U(SaveChangesWin.elms[1].text), u"Skeleton - \"\"");
  // Save: the mesh is written to its file; the never-saved skeleton asks for a name in its dialog,
  // so the window stays and nothing is loaded yet.
  SaveChangesWin.saveAll();
  EXPECT_FALSE(SaveChangesWin.hidden);
  EXPECT_FALSE(e.dialogs[1].hidden) << "the skeleton's save dialog";
  EXPECT_FALSE(e.changed[ModelEditor::CHANGED_MESH]) << "the mesh was saved";
  Mesh saved;
  ASSERT_TRUE(saved.load(S(path("new.mesh"))));
  EXPECT_EQ(saved.parts.count, 2);
  saved.del();
  e.dialogs[1].hide();
  SaveChangesWin.cancel();
  EXPECT_EQ(e.mesh.parts.count, 2) << "cancelled: nothing loaded";
  EXPECT_EQ(e.skeleton.bones.count, 2);
  e.changed[ModelEditor::CHANGED_MESH] = 1;
  // The skeleton is still marked from before, as its dialog was closed without a name. Discard
  // drops both elements and lets the waiting load go on.
  e.loadMesh(S(path("new.mesh")), true);
  SaveChangesWin.discard();
  EXPECT_EQ(e.mesh.parts.count, 2) << "the file saved above";
  // The editor and the file both have two parts by now, so the vanished bones are what shows that
  // the load took place.
  EXPECT_EQ(e.skeleton.bones.count, 0) << "the mesh has no skeleton";
  EXPECT_FALSE(e.changed[ModelEditor::CHANGED_MESH]);
}

} // namespace
} // namespace KV
