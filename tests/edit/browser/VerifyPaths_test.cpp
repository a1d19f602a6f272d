// Path verification: the texts of checkPath as a table, a material's report under its header,
// a mesh's repeated path once, the saved report's bytes, and a run through the window ending in
// "All Paths are OK!" or in its rows.
#include "edit/browser/VerifyPaths.h"
#include "game/Area.h"
#include "gui/Button.h"
#include "gui/Gui.h"
#include "gui/GuiObjSet.h"
#include "gui/Window.h"
#include "gui/MsgBox.h"
#include "mesh/Material.h"
#include "misc/File.h"
#include "misc/PakSet.h"
#include "misc/Text.h"

#include "edit/browser/BrowserTestUtil.h"
#include "gui/GuiFixture.h"

#include <fstream>
#include <iterator>

namespace KV {
namespace {

using namespace Edit;
using namespace KV::Test;

// Each test gets its own temporary Data folder with one existing texture, set as the data folder
// of Paks, so relative paths in the tests resolve against it. `data` is initialised from `dir`, so
// `dir` has to stay declared first.
struct VerifyPathsTest : ::testing::Test {
  TempDir dir{"kv_verify"};
  std::string data = dir / "Data";
  void SetUp() override {
    ASSERT_TRUE(FolderCreate(S(data + "/Textures")));
    WriteFile(data + "/Textures/bark.gfx", "x", T(2021, 1, 1, 0, 0, 0));
    Paks.dataFolder(S(data + "/"));
  }
  // Paks outlives the fixture, so its data folder is emptied again; otherwise the next test would
  // start with this test's path.
  void TearDown() override { Paks.dataFolder(Str()); }
};

TEST_F(VerifyPathsTest, CheckPathTexts) {
  struct Case {
    std::string path, text; // empty text: nothing recorded
  };
  // Nothing creates "nowhere" inside the fresh temporary folder, so this full path is missing on
  // whatever machine the test runs.
  const std::string missingFull = dir / "nowhere/t.gfx";
  // The remark on the path's form comes first and ", Doesn't exist" is appended to it; a relative
  // path without dots that is missing gets "Doesn't exist" alone. A dot segment counts wherever it
  // stands, so "Textures/./bark.gfx" is recorded although the file exists.
  // "../Data/Textures/bark.gfx" leaves the data folder and comes back into it, so it exists too. A
  // backslash is as good as a slash, and an empty path records nothing.
  const Case cases[] = {
      {missingFull, "   \"" + missingFull + "\" - Full path, Doesn't exist"},
      {data + "/Textures/bark.gfx", "   \"" + data + "/Textures/bark.gfx\" - Full path"},
      {"../Data/Textures/bark.gfx", "   \"../Data/Textures/bark.gfx\" - Path starts with '.'"},
      {"Textures/./bark.gfx", "   \"Textures/./bark.gfx\" - Path starts with '.'"},
      {"Textures/../Textures/gone.gfx", "   \"Textures/../Textures/gone.gfx\" - Path starts with '.', Doesn't exist"},
      {"Textures/gone.gfx", "   \"Textures/gone.gfx\" - Doesn't exist"},
      {"Textures/bark.gfx", ""},
      {"Textures\\bark.gfx", ""},
      {"", ""},
  };
  for (const Case &c : cases) {
    // A new report for each case, because a report drops repeated paths and its count would
    // otherwise carry over.
    VerifyPathsReport r;
    r.checkPath(S(c.path));
    if (c.text.empty()) {
      EXPECT_EQ(r.problems.count, 0) << c.path;
    } else {
      // ASSERT rather than EXPECT, since problems[0] is read next and must exist.
      ASSERT_EQ(r.problems.count, 1) << c.path;
      EXPECT_EQ(Narrow(r.problems[0].text), c.text);
      // The path is kept as it was passed in: "Textures/../Textures/gone.gfx" is not shortened.
      EXPECT_EQ(Narrow(r.problems[0].path), c.path);
    }
  }
}

TEST_F(VerifyPathsTest, APathIsReportedOncePerFile) {
  VerifyPathsReport r;
  r.checkPath(u"Textures/gone.gfx");
  // Differs from the first path in letter case and separator, so a count of 1 shows that the
  // comparison ignores both.
  r.checkPath(u"textures\\GONE.gfx");
  EXPECT_EQ(r.problems.count, 1);
  VerifyPathsReport other;
  other.checkPath(u"Textures/gone.gfx");
  EXPECT_EQ(other.problems.count, 1) << "and again under another file";
}

// A material whose first texture is a missing full path, saved as the editors save it.
void SaveMaterial(const std::string &path, const std::string &texture) {
  DummyImages dummies;
  Material m;
  m.reset();
  // With an empty texture name base0 stays as reset() left it, which gives the tests a material
  // without findings.
  if (!texture.empty()) m.base0.get(S(texture));
  // A failed ASSERT leaves only this helper, not the calling test, which then goes on without the
  // file.
  ASSERT_TRUE(m.save(S(path)));
}

TEST_F(VerifyPathsTest, AMaterialsMissingFullTextureUnderItsHeader) {
  const std::string missing = dir / "nowhere/t.gfx";
  SaveMaterial(data + "/rock.mtrl", missing);
  VerifyPathsReport report;
  ASSERT_TRUE(VerifyFilePaths(S(data + "/rock.mtrl"), report));
  VerifyPaths w;
  w.addReport(report);
  // One problem makes two rows: the header and the problem. The header's text drops the data
  // folder while its path stays full.
  ASSERT_EQ(w.rows.count, 2);
  EXPECT_EQ(Narrow(w.rows[0].text), "\"rock.mtrl\" uses:");
  EXPECT_EQ(Narrow(w.rows[0].path), data + "/rock.mtrl");
  EXPECT_EQ(Narrow(w.rows[1].text), "   \"" + missing + "\" - Full path, Doesn't exist");
  // A clean material adds no rows, not even its header.
  SaveMaterial(data + "/clean.mtrl", "");
  VerifyPathsReport clean;
  // True means that the file was examined, not that something was found: here the report stays
  // empty.
  ASSERT_TRUE(VerifyFilePaths(S(data + "/clean.mtrl"), clean));
  w.addReport(clean);
  EXPECT_EQ(w.rows.count, 2);
  // A file of no examined kind, and one that fails to load, give no report.
  WriteFile(data + "/notes.txt", "x", T(2021, 1, 1, 0, 0, 0));
  WriteFile(data + "/broken.mtrl", "not a material", T(2021, 1, 1, 0, 0, 0));
  VerifyPathsReport none;
  EXPECT_FALSE(VerifyFilePaths(S(data + "/notes.txt"), none));
  EXPECT_FALSE(VerifyFilePaths(S(data + "/broken.mtrl"), none));
}

// The Gui objects are walked from the top-level ones through their children; a game area's
// file (no extension, in Game/Area) names the terrain's materials.
TEST_F(VerifyPathsTest, GuiObjectsAndAGameAreaNameTheirMissingFiles) {
  {
    // The scope destroys the Gui objects before the check, so VerifyFilePaths has only the saved
    // file to work from.
    DummyImages dummies;
    GuiObjSet set;
    Window &w = set.windows.New();
    w.create(Rectangle(0, -0.5f, 0.5f, 0), u"main");
    Button &b = set.buttons.New();
    b.create(Rectangle(0.05f, -0.1f, 0.2f, -0.05f), u"OK");
    b.image.get(u"Textures/gone.gfx");
    w.add(b);
    set.table.setNum(2);
    // The braces give the fields that are not set below a defined value before the rows are saved.
    GuiObjRecord rows[2] = {};
    rows[0].type = GO_WINDOW;
    rows[1].type = GO_BUTTON;
    // The button hangs below the window, so its image is found only if the walk goes down into the
    // children.
    rows[1].parentType = GO_WINDOW;
    rows[1].parentTab = -1;
    rows[0].parentTab = -1;
    for (Int i = 0; i < 2; i++) set.table[i] = rows[i];
    File f;
    ASSERT_TRUE(f.write(S(data + "/menu.gobj")));
    ASSERT_TRUE(set.save(f));
    f.close();
  }
  VerifyPathsReport gui;
  ASSERT_TRUE(VerifyFilePaths(S(data + "/menu.gobj"), gui));
  ASSERT_EQ(gui.problems.count, 1);
  EXPECT_EQ(Narrow(gui.problems[0].text), "   \"Textures/gone.gfx\" - Doesn't exist");

  ASSERT_TRUE(FolderCreate(S(data + "/Game/Area")));
  {
    Int savedMode = MaterialStore.mode;
    // The mode is shared state; it is changed only while the area is built and saved, and put back
    // before the file is verified.
    MaterialStore.mode = RESOURCE_ALL_DUMMY;
    Game::Area area(VecI2(0, 0));
    Game::Area::Data d(&area);
    // Resolves to Data/ground.mtrl, which nobody creates, so one path yields both remarks.
    d.materials.New().get(u"Textures/../ground.mtrl");
    File f;
    ASSERT_TRUE(f.write(S(data + "/Game/Area/0_0")));
    d.save(f);
    f.close();
    MaterialStore.mode = savedMode;
  }
  VerifyPathsReport area;
  ASSERT_TRUE(VerifyFilePaths(S(data + "/Game/Area/0_0"), area));
  ASSERT_EQ(area.problems.count, 1);
  EXPECT_EQ(Narrow(area.problems[0].text), "   \"Textures/../ground.mtrl\" - Path starts with '.', Doesn't exist");
  // The same name outside Game/Area is no area file.
  WriteFile(data + "/Game/0_0", "x", T(2021, 1, 1, 0, 0, 0));
  VerifyPathsReport none;
  EXPECT_FALSE(VerifyFilePaths(S(data + "/Game/0_0"), none));
}

TEST_F(VerifyPathsTest, TheSavedReportIsUtf16LinesReplacedWhole) {
  VerifyPaths w;
  // Rows are filled in directly, which keeps the test to the saving alone.
  w.rows.New().text = u"\"a.mtrl\" uses:";
  w.rows.New().text = u"   \"\u00E9\" - Doesn't exist";
  std::string out = dir / "report.txt";
  // The file exists beforehand, so appending to it would show up in the byte comparison.
  WriteFile(out, "old contents that are longer than the new ones, and then some", T(2021, 1, 1, 0, 0, 0));
  ASSERT_TRUE(w.saveReport(S(out)));
  std::ifstream f(out, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<unsigned char> want = {0xFF, 0xFE};
  for (const char16_t *line : {u"\"a.mtrl\" uses:\r\n", u"   \"\u00E9\" - Doesn't exist\r\n"})
    for (const char16_t *c = line; *c; c++) {
      // Low byte first, matching the FF FE mark at the start: U+00E9 becomes E9 00.
      want.push_back(static_cast<unsigned char>(*c & 0xFF));
      want.push_back(static_cast<unsigned char>(*c >> 8));
    }
  EXPECT_EQ(bytes, want);
  // No "@new" file may stay behind next to the finished report.
  EXPECT_FALSE(DiskExists(S(out + "@new")));
}

// Returns the open message boxes as "title: text". The strings are copied under the lock, so the
// caller can compare them after it is released.
std::vector<std::string> Boxes() {
  std::vector<std::string> r;
  ThreadLockGuard guard(MsgBoxes.lock);
  for (Int i = 0; i < MsgBoxes.requests.count; i++) {
    MsgBoxRequest *q = MsgBoxes.requests.elmAt(i);
    r.push_back(Narrow(q->title) + ": " + Narrow(q->text));
  }
  return r;
}

struct VerifyPathsWindow : GuiInput {
  TempDir dir{"kv_verify"};
  std::string data = dir / "Data";
  VerifyPaths w;
  // The base sets up the Gui first, because the window is then added to its active desktop. This
  // Data folder has no Textures folder.
  void SetUp() override {
    GuiInput::SetUp();
    ASSERT_TRUE(FolderCreate(S(data)));
    Paks.dataFolder(S(data + "/"));
    w.build(nullptr);
    Gui.activeDesktop->add(w);
  }
  // The reverse of SetUp: the window is deleted while the Gui still exists.
  void TearDown() override {
    w.del();
    Paks.dataFolder(Str());
    GuiInput::TearDown();
  }
};

TEST_F(VerifyPathsWindow, ACleanRunSaysAllPathsAreOk) {
  SaveMaterial(data + "/a.mtrl", "");
  SaveMaterial(data + "/b.mtrl", "");
  Memc<Str> files;
  files.add(S(data + "/a.mtrl"));
  files.add(S(data + "/b.mtrl"));
  w.start(files);
  // start() is given both files, and two frames are enough to work through them and end the run.
  frames(2);
  EXPECT_FALSE(w.running);
  EXPECT_EQ(w.files.count, 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Message: All Paths are OK!"});
  EXPECT_FLOAT_EQ(w.progress.value, 0) << "0 once the run ended";
}

TEST_F(VerifyPathsWindow, ARunWithFindingsEndsSilentlyWithItsRows) {
  SaveMaterial(data + "/a.mtrl", "Textures/gone.gfx");
  Memc<Str> files;
  files.add(S(data + "/a.mtrl"));
  w.start(files);
  frames(2);
  EXPECT_FALSE(w.running);
  // With findings no box appears; the rows themselves are the result.
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
  // One missing texture gives the header and one problem row.
  ASSERT_EQ(w.rows.count, 2);
  EXPECT_EQ(w.list.visibleCount, 2);
  w.hide();
  EXPECT_EQ(w.rows.count, 0) << "hiding cancels and empties";
}

} // namespace
} // namespace KV

namespace KV {
namespace {

using namespace Edit;
using namespace KV::Test;

// The report goes to the desktop folder, else (none made yet) the home folder.
TEST(VerifyPathsReportFolder, TheDesktopElseTheHome) {
  TempDir home("kv_home");
  // getenv gives null for an unset variable, from which a std::string must not be built.
  std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  const char *savedConfig = std::getenv("XDG_CONFIG_HOME");
  // The text is copied because setenv may invalidate the pointer. `savedConfig` itself later
  // serves only to tell whether the variable was set.
  std::string config = savedConfig ? savedConfig : "";
  setenv("HOME", home.path.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home.path + "/config").c_str(), 1); // no user-dirs file there
  Str folder = VerifyPaths::ReportFolder();
  EXPECT_TRUE(EqualPath(folder, S(home.path))) << Narrow(folder);
  ASSERT_TRUE(FolderCreate(S(home / "Desktop")));
  // The same call must now give another answer, so the folder has to be looked up on each call.
  folder = VerifyPaths::ReportFolder();
  EXPECT_TRUE(EqualPath(folder, S(home / "Desktop"))) << Narrow(folder);
  Char last = folder.lastChar();
  EXPECT_TRUE(last == u'/' || last == u'\\') << "a folder to put the file name behind";
  setenv("HOME", savedHome.c_str(), 1);
  // An unset variable is removed again rather than left as an empty one.
  if (savedConfig) setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

} // namespace
} // namespace KV
