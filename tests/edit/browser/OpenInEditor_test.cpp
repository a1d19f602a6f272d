// Opening files by type as a table over the editors' hooks, the two kinds of ".obj", files no
// editor takes, and the imported materials given to a mesh's parts.
#include "edit/browser/OpenInEditor.h"
#include "edit/EditServices.h"
#include "edit/EditorFrame.h"
#include "game/ObjectParams.h"
#include "import/Import.h"
#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "misc/App.h"
#include "misc/PakSet.h"

#include "edit/browser/BrowserTestUtil.h"

#include <filesystem>

namespace KV {
namespace {

using namespace Edit;
using namespace KV::Test;

// The hook lambdas capture nothing, so they report into this namespace-level log. Entries stand in
// call order and the tests compare the whole list, so it must be empty before each check.
std::vector<std::string> Calls;

void Record(const char *what, const Str &path) { Calls.push_back(std::string(what) + " " + Narrow(path)); }

// Openers, FrameCalls and RevealInFileManager are global. The member initialisers copy them while
// the fixture is constructed, before SetUp puts the recording hooks in, and TearDown puts the
// copies back so that later tests see the usual ones.
struct OpenInEditorTest : ::testing::Test {
  TempDir dir{"kv_open"};
  EditorOpeners savedOpeners = Openers;
  FrameHooks savedFrame = FrameCalls;
  Bool (*savedReveal)(const Str &) = RevealInFileManager;
  void SetUp() override {
    Calls.clear();
    ActiveEditor = EDITOR_MODEL;
    Editors[EDITOR_DATA_BROWSER].setActive = [](Bool on) { Calls.push_back(on ? "browser+" : "browser-"); };
    Editors[EDITOR_MODEL].setActive = [](Bool on) { Calls.push_back(on ? "model+" : "model-"); };
    Editors[EDITOR_WORLD].setActive = [](Bool on) { Calls.push_back(on ? "world+" : "world-"); };
    // Folder and name arrive as two arguments; the bar shows where the path was split, so
    // "/d/t/bark.gfx" is logged as "browse /d/t|bark.gfx".
    Openers.browse = [](const Str &folder, const Str &name) { Record("browse", folder + u"|" + name); };
    Openers.loadMesh = [](const Str &p) { Record("mesh", p); };
    Openers.loadSkeleton = [](const Str &p) { Record("skel", p); };
    Openers.loadAnimation = [](const Str &p) { Record("anim", p); };
    Openers.loadPhysBody = [](const Str &p) { Record("phys", p); };
    Openers.loadParticles = [](const Str &p) { Record("particle", p); };
    Openers.openObject = [](const ObjectParams &o, const Str &p) { Record("object", p); };
    Openers.importModel = [](const Str &p) { Record("import", p); };
    Openers.openWorld = [](const Str &p) { Record("world", p); };
    FrameCalls.openMaterial = [](const Str &p) { Record("material", p); };
    FrameCalls.openGuiObjects = [](const Str &p) { Record("gui", p); };
    FrameCalls.openCode = [](const Str &p) { Record("code", p); };
    RevealInFileManager = [](const Str &p) {
      Record("reveal", p);
      return true;
    };
  }
  void TearDown() override {
    Openers = savedOpeners;
    FrameCalls = savedFrame;
    RevealInFileManager = savedReveal;
    // The editor hooks are not saved like the others: each one goes back to a default-constructed
    // EditorHooks.
    for (EditorHooks &e : Editors) e = EditorHooks();
    ActiveEditor = EDITOR_NONE;
  }
};

// One path a row, with the shell flag and the exact calls expected in order. The mixed-case
// extensions (".PAK", ".KXPROJ", ".MTRL") pin that the type is matched without case. "notes.txt"
// stands twice, since only the shell flag decides between doing nothing and revealing the file.
TEST_F(OpenInEditorTest, EachKindGoesToItsEditor) {
  struct Case {
    const char *path;
    Bool shell;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      // The frame switches every installed editor: the new one on, the others off.
      {"/d/Data.PAK", false, {"browse /d|Data.PAK", "browser+", "model-", "world-"}},
      {"/d/t/bark.gfx", false, {"browse /d/t|bark.gfx", "browser+", "model-", "world-"}},
      {"/d/s/main.kx", false, {"code /d/s/main.kx"}},
      {"/d/s/game.KXPROJ", false, {"code /d/s/game.KXPROJ"}},
      {"/d/g/menu.gobj", false, {"gui /d/g/menu.gobj"}},
      {"/d/rock.MTRL", false, {"material /d/rock.MTRL"}},
      {"/d/rock.mesh", false, {"mesh /d/rock.mesh"}},
      {"/d/rock.mshg", false, {"mesh /d/rock.mshg"}},
      {"/d/man.skel", false, {"skel /d/man.skel"}},
      {"/d/walk.anim", false, {"anim /d/walk.anim"}},
      {"/d/rock.phys", false, {"phys /d/rock.phys"}},
      {"/d/fire.particle", false, {"particle /d/fire.particle"}},
      {"/d/Forest.world", false, {"world /d/Forest.world", "browser-", "model-", "world+"}},
      {"/d/ship.3ds", false, {"import /d/ship.3ds"}},
      {"/d/notes.txt", false, {}},
      {"/d/notes.txt", true, {"reveal /d/notes.txt"}},
      {"/d/run.sh", true, {"reveal /d/run.sh"}},
      {"/d/app.desktop", true, {"reveal /d/app.desktop"}},
      {"/d/style.txds", true, {}}, // no text style editor installed: opens nowhere
      {"", true, {}},
  };
  for (const Case &c : cases) {
    Calls.clear();
    // A browse or world case switches editors, so each case starts again from the model editor and
    // does not depend on the order of the table.
    ActiveEditor = EDITOR_MODEL;
    OpenInEditor(S(c.path), c.shell);
    EXPECT_EQ(Calls, c.calls) << c.path;
  }
}

// Both files end in ".obj", so the name cannot tell them apart and both must really exist on the
// disk. The shell flag is on, yet neither is revealed, because each one has an opener.
TEST_F(OpenInEditorTest, AnObjectParametersObjOpensAsAnObjectAndAWavefrontObjIsImported) {
  ObjectParams o;
  ASSERT_TRUE(o.save(S(dir / "tree.obj")));
  WriteFile(dir / "box.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", T(2021, 1, 1, 0, 0, 0));
  OpenInEditor(S(dir / "tree.obj"), true);
  OpenInEditor(S(dir / "box.obj"), true);
  EXPECT_EQ(Calls, (std::vector<std::string>{"object " + dir.path + "/tree.obj", "import " + dir.path + "/box.obj"}));
}

TEST_F(OpenInEditorTest, TheDefaultRevealOpensTheFolderNotTheFile) {
  // Compares the pointer saved before SetUp replaced it and never calls it, so no file manager
  // starts during the test.
  EXPECT_EQ(savedReveal, &RevealFolderOfFile);
}

// The material files are made beside the model from the descriptions; one that is there already
// is kept as it is.
TEST(ApplyImportedMaterials, PartsTakeTheMaterialFilesMadeBesideTheModelByIndex) {
  TempDir dir("kv_open");
  Material kept;
  kept.reset();
  kept.color = Vec4(0.5f, 0.25f, 1, 1);
  ASSERT_TRUE(kept.save(S(dir / "Hull.mtrl")));
  Mesh mesh;
  for (Int i = 0; i < 4; i++) mesh.parts.add();
  Memc<ImportMaterialDesc> descs;
  // Sail is description 0 and Hull is description 1. Hull gets no colour here, so the 0.5 expected
  // below can only come from the Hull.mtrl saved above.
  descs.New().name = u"Sail";
  descs[0].color = Vec4(0.75f, 0, 0, 1);
  descs.New().name = u"Hull";
  Memc<Int> index;
  // Read by part: part 0 takes description 1 (Hull), part 1 takes description 0 (Sail), part 2
  // asks for 7 where only 0 and 1 exist, and part 3 has no index at all.
  for (Int i : {1, 0, 7}) index.add(i); // three indexes for four parts; 7 is past the materials
  ApplyImportedMaterials(S(dir / "ship.3ds"), mesh, index, descs);
  EXPECT_TRUE(std::filesystem::exists(dir.path + "/Sail.mtrl"));
  ASSERT_TRUE(mesh.parts[0].materials[0]);
  ASSERT_TRUE(mesh.parts[1].materials[0]);
  EXPECT_FLOAT_EQ(mesh.parts[0].materials[0]->color.x, 0.5f) << "the file that was there is kept";
  EXPECT_FLOAT_EQ(mesh.parts[1].materials[0]->color.x, 0.75f) << "the new file takes the description's values";
  EXPECT_FALSE(mesh.parts[2].materials[0]) << "an index past the materials changes nothing";
  EXPECT_FALSE(mesh.parts[3].materials[0]) << "more parts than indexes";
}

// The first text is the fallback, followed by pairs of language and text. Russian is in neither
// pair, so it gives "Yes". App.language is global and is restored at the end.
TEST(LanguageText2, ByTheApplicationLanguage) {
  Int saved = App.language;
  App.language = LANG_GERMAN;
  EXPECT_EQ(Narrow(LanguageText2(u"Yes", LANG_POLISH, u"Tak", LANG_GERMAN, u"Ja")), "Ja");
  App.language = LANG_POLISH;
  EXPECT_EQ(Narrow(LanguageText2(u"Yes", LANG_POLISH, u"Tak", LANG_GERMAN, u"Ja")), "Tak");
  App.language = LANG_RUSSIAN;
  EXPECT_EQ(Narrow(LanguageText2(u"Yes", LANG_POLISH, u"Tak", LANG_GERMAN, u"Ja")), "Yes");
  App.language = saved;
}

} // namespace
} // namespace KV
