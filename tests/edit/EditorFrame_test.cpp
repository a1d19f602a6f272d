// The editor frame: switching editors (the calls made, the menu bar, Alt+Enter and keyboard
// exclusivity, the title), the top rows' layout and the order in which a dropped file is offered.
#include "edit/EditorFrame.h"
#include "mesh/Clouds.h"
#include "mesh/Sky.h"
#include "mesh/Water.h"
#include "misc/App.h"
#include "misc/PakSet.h"

#include "gui/GuiFixture.h"

#include <string>
#include <vector>

namespace KV {
namespace {

using namespace Edit;

// The log shared by all hooks. Tests clear it and then compare it whole, so a missing, extra or
// misplaced call fails.
std::vector<std::string> Calls;

// The template number gives each table slot its own plain function: slot 2 logs "2+" when shown
// and "2-" when hidden.
template <Int K> void SetActiveHook(Bool on) { Calls.push_back(std::to_string(K) + (on ? "+" : "-")); }
template <Int K> Bool DropHook(const Str &) {
  Calls.push_back("drop" + std::to_string(K));
  return K == EDITOR_WORLD; // only the World Editor takes drops in these tests
}

// For comparing ASCII text: each code unit from 128 up becomes one '?', and reading stops at the
// terminating zero.
std::string Utf8(const Str &s) {
  std::string out;
  for (CChar *c = s.text(); *c; c++) out += char(*c < 128 ? *c : '?');
  return out;
}

struct EditorFrameTest : GuiInput {
  void SetUp() override {
    GuiInput::SetUp();
    Calls.clear();
    // The slot number is the editor kind: 0 is the Data Browser, 1 the Model Editor, 2 the World
    // Editor, 3 the GUI editor and 4 the Code Editor.
    Editors[0] = {SetActiveHook<0>, DropHook<0>};
    Editors[1] = {SetActiveHook<1>, DropHook<1>};
    Editors[2] = {SetActiveHook<2>, DropHook<2>};
    Editors[3] = {SetActiveHook<3>, DropHook<3>};
    Editors[4] = {SetActiveHook<4>, DropHook<4>};
    MenuNode root;
    root.create(u"");
    MainMenu.create(root);
    MainMenuCombo.create();
    static CChar *const names[5] = {u"A", u"B", u"C", u"D", u"E"};
    ModeTabs.create(names, 5);
    ASSERT_TRUE(Gui.activeDesktop->add(MainMenu));
    ASSERT_TRUE(Gui.activeDesktop->add(ModeTabs));
    ASSERT_TRUE(Gui.activeDesktop->add(MainMenuCombo));
    // Logged so that a switch which also fires the tab's callback shows up as an extra "tab" in
    // the expected calls.
    ModeTabs.setCallback([](Ptr) { Calls.push_back("tab"); }, nullptr);
    ActiveEditor = EDITOR_NONE;
    EditorDocs = EditorDocuments();
    // Both flags start set, so a kind that must clear one can be told from a kind that leaves it
    // alone.
    App.flags |= APP_ALT_ENTER_TOGGLES_FULL | APP_EXCLUSIVE_KEYBOARD;
  }
  void TearDown() override {
    // The hook tables are global, so they are emptied here to keep one test's hooks out of the
    // next.
    for (EditorHooks &e : Editors) e = EditorHooks();
    FrameCalls = FrameHooks();
    // DropOrder points these at its own local objects, which are gone by now.
    ExtraEditorTxds = ExtraEditorGstl = nullptr;
    ModeTabs.del();
    MainMenu.del();
    MainMenuCombo.del();
    ActiveEditor = EDITOR_NONE;
    GuiInput::TearDown();
  }
  static Bool exclusiveKeyboard() { return (App.flags & APP_EXCLUSIVE_KEYBOARD) != 0; }
  static Bool altEnter() { return (App.flags & APP_ALT_ENTER_TOGGLES_FULL) != 0; }
};

TEST_F(EditorFrameTest, SwitchingToTheShownKindMakesNoCalls) {
  SetActiveEditor(EDITOR_WORLD);
  // Drops the calls of the first switch, so that only the repeated one is judged.
  Calls.clear();
  std::string title = Utf8(EditorTitle());
  SetActiveEditor(EDITOR_WORLD);
  frame();
  EXPECT_TRUE(Calls.empty());
  EXPECT_EQ(Utf8(EditorTitle()), title);
}

TEST_F(EditorFrameTest, EachKindShowsItsEditorAndHidesTheOthersInOrder) {
  struct Case {
    Int kind;
    std::vector<std::string> calls;
    Bool menuHidden, menuDisabled, altEnter, exclusive;
  };
  // Every switch calls all five hooks in slot order, including those of editors that were already
  // hidden. The cases run on from one another: World after Code also proves that Alt+Enter and the
  // exclusive keyboard come back.
  const Case cases[] = {
      {EDITOR_DATA_BROWSER, {"0+", "1-", "2-", "3-", "4-"}, true, false, true, false},
      {EDITOR_MODEL, {"0-", "1+", "2-", "3-", "4-"}, false, false, true, true},
      {EDITOR_CODE, {"0-", "1-", "2-", "3-", "4+"}, false, false, false, false},
      {EDITOR_WORLD, {"0-", "1-", "2+", "3-", "4-"}, false, false, true, true},
      {EDITOR_GUI, {"0-", "1-", "2-", "3+", "4-"}, false, false, true, true},
      {EDITOR_NONE, {"0-", "1-", "2-", "3-", "4-"}, true, true, true, true},
  };
  for (const Case &c : cases) {
    Calls.clear();
    SetActiveEditor(c.kind);
    frame();
    EXPECT_EQ(Calls, c.calls) << c.kind << ": the tab is selected quietly, no tab callback";
    EXPECT_EQ(ActiveEditor, c.kind);
    EXPECT_EQ(ModeTabs.selected, c.kind);
    EXPECT_EQ(MainMenu.hidden, c.menuHidden) << c.kind;
    EXPECT_EQ(MainMenu.disabled, c.menuDisabled) << c.kind;
    EXPECT_EQ(altEnter(), c.altEnter) << c.kind;
    EXPECT_EQ(exclusiveKeyboard(), c.exclusive) << c.kind;
  }
}

TEST_F(EditorFrameTest, BrowserAndModelEditorPreviewInAPlainEnvironment) {
  struct Case {
    Int kind;
    Bool reset;
  };
  const Case cases[] = {{EDITOR_WORLD, false}, {EDITOR_DATA_BROWSER, true}, {EDITOR_CODE, false}, {EDITOR_MODEL, true}};
  for (const Case &c : cases) {
    // Set again for each case, because a preview kind overwrites these values and would otherwise
    // hide what the next switch does.
    Sun.draw = true;
    Water.planeOn = true;
    Clouds.layered.layers = 2;
    Sky.setHorizonColor(Vec4(1, 0, 0, 1));
    Sky.setStartFraction(0.5f);
    SetActiveEditor(c.kind);
    EXPECT_EQ(Sun.draw, !c.reset) << c.kind;
    EXPECT_EQ(Water.planeOn, !c.reset) << c.kind;
    EXPECT_EQ(Clouds.layered.layers, c.reset ? 0 : 2) << c.kind;
    EXPECT_FLOAT_EQ(Sky.horizonColor.x, c.reset ? 0.4f : 1.0f) << c.kind;
    EXPECT_FLOAT_EQ(Sky.frac, c.reset ? 0.9f : 0.5f) << c.kind;
  }
  // The last case was the Model Editor, so the sky still holds the preview colours.
  EXPECT_FLOAT_EQ(Sky.skyColor.w, 0.9f);
  EXPECT_FLOAT_EQ(Sky.skyColor.z, 0.49f);
}

TEST_F(EditorFrameTest, TitleNamesTheShownDocument) {
  App.setName(u"Editor");
  KV::Test::TempDir dir("kv_frame");
  // The trailing slash makes this a folder prefix that file names can be appended to directly.
  Str data = KV::Test::S(dir.path + "/");
  Paks.dataFolder(data);
  EditorDocs.meshPath = data + u"obj/box.mesh";
  EditorDocs.skeletonPath = data + u"obj\\box.skel";
  // Lies outside the data folder, so the title shows it unchanged, while the paths below the
  // folder lose that prefix. The backslash in the skeleton's path is kept.
  EditorDocs.animationPath = u"walk.anim";
  EditorDocs.guiObjectsPath = data + u"gui/menu.gobj";
  struct Case {
    Int kind;
    std::string suffix;
  };
  // No world name is set yet, and the title then says "Temp". The Data Browser adds nothing to the
  // program's name.
  const Case cases[] = {
      {EDITOR_MODEL, " - Mesh: obj/box.mesh (Linked Skeleton: obj\\box.skel), Animation: walk.anim"},
      {EDITOR_WORLD, " - World: Temp"},
      {EDITOR_GUI, " - Gui Objects: gui/menu.gobj"},
      {EDITOR_DATA_BROWSER, ""},
  };
  std::string name = Utf8(App.name());
  for (const Case &c : cases) {
    SetActiveEditor(c.kind);
    EXPECT_EQ(Utf8(EditorTitle()), name + c.suffix) << c.kind;
    // SetActiveEditor also has to pass the title on to the real window, so it is read back through
    // SDL.
    EXPECT_STREQ(SDL_GetWindowTitle(static_cast<SDL_Window *>(Wnd::NativeWindow())), (name + c.suffix).c_str());
  }
  EditorDocs.worldName = u"Land";
  SetActiveEditor(EDITOR_WORLD);
  EXPECT_EQ(Utf8(EditorTitle()), name + " - World: Land");
  // The data folder is global, so the temporary one is taken out before its directory object goes.
  Paks.dataFolder(Str());
}

TEST_F(EditorFrameTest, CodeEditorTitleParts) {
  CodeEditorTitleState s;
  EXPECT_EQ(Utf8(s.titleText()), "");
  // Only the last folder and the file name are shown, joined by a backslash: "game\game.kxproj".
  s.projectPath = u"/home/u/code/game/game.kxproj";
  EXPECT_EQ(Utf8(s.titleText()), " - Project: \"game\\game.kxproj\"") << "a project, no source";
  s.sourceOpen = true;
  s.sourcePath = u"main.kx";
  // The star goes inside the quotes after the name, and the read-only note after them.
  s.modified = s.readOnly = true;
  EXPECT_EQ(Utf8(s.titleText()), " - Project: \"game\\game.kxproj\" - File: \"main.kx*\" (Read Only)");
  // sourceOpen, modified and readOnly stay set, so the empty path alone must suppress the file
  // part with its marks.
  s.projectPath = Str();
  s.sourcePath = Str();
  EXPECT_EQ(Utf8(s.titleText()), "") << "an open source with an empty path shows nothing";
}

TEST_F(EditorFrameTest, TopRowsSitInTheCorner) {
  // Asking the menu bar for a layout places all three controls. With w = 1.6 the combo box spans
  // -1.6 to -1.55 and the tabs start at -1.55.
  MainMenu.relayout();
  Flt w = Display.extent.x, h = Display.extent.y;
  EXPECT_FLOAT_EQ(MainMenuCombo.rect.min.x, -w);
  EXPECT_FLOAT_EQ(MainMenuCombo.rect.max.x, -w + 0.05f);
  EXPECT_FLOAT_EQ(MainMenuCombo.rect.min.y, h - 0.05f);
  EXPECT_FLOAT_EQ(MainMenuCombo.rect.max.y, h);
  EXPECT_FLOAT_EQ(ModeTabs.rect.min.x, -w + 0.05f);
  EXPECT_FLOAT_EQ(ModeTabs.rect.max.y, h);
  EXPECT_FLOAT_EQ(MainMenu.rect.min.x, -w) << "the bar's top-left corner is the combo's bottom-left";
  EXPECT_FLOAT_EQ(MainMenu.rect.max.y, h - 0.05f);
}

// Stands in for a style editor: it logs its name with "Row" or "Open", and takes tells whether a
// drop on a row is accepted.
struct StyleEditor : ExtraEditor {
  std::string name;
  Bool takes = false;
  explicit StyleEditor(const char *n) : name(n) {}
  Bool dropOnRow(const Str &) override {
    Calls.push_back(name + "Row");
    return takes;
  }
  void open(const Str &) override { Calls.push_back(name + "Open"); }
};

TEST_F(EditorFrameTest, DropOrder) {
  // Static so that the lambdas below, which capture nothing, can read the current case's answers.
  static Bool miniTakes, materialTakes;
  FrameCalls.miniBrowserDrop = [](const Str &) {
    Calls.push_back("mini");
    return miniTakes;
  };
  FrameCalls.materialEditorDrop = [](const Str &) {
    Calls.push_back("material");
    return materialTakes;
  };
  FrameCalls.openMaterial = [](const Str &) { Calls.push_back("openMaterial"); };
  FrameCalls.openGuiObjects = [](const Str &) { Calls.push_back("openGui"); };
  FrameCalls.openCode = [](const Str &) { Calls.push_back("openCode"); };
  StyleEditor txds("txds"), gstl("gstl");
  struct Case {
    const char16_t *path;
    Int shown;
    Bool mini, material, styles, txdsTakes;
    std::vector<std::string> calls;
  };
  // A drop is offered to the mini browser, the material editor, the style editors' rows and the
  // shown editor, and the first to accept ends the search. Only then does the extension choose an
  // opener. "a.MTRL" shows that case is ignored, "a.png" stops at the World Editor, "a.gstl"
  // passes both style rows and "drop3" before "gstlOpen", and with no editor shown "a.kxproj" goes
  // straight to the code opener.
  const Case cases[] = {
      {u"a.mtrl", EDITOR_MODEL, true, false, false, false, {"mini"}},
      {u"a.mtrl", EDITOR_MODEL, false, true, false, false, {"mini", "material"}},
      {u"a.MTRL", EDITOR_MODEL, false, false, false, false, {"mini", "material", "drop1", "openMaterial"}},
      {u"a.png", EDITOR_WORLD, false, false, false, false, {"mini", "material", "drop2"}},
      {u"a.txds", EDITOR_GUI, false, false, false, false, {"mini", "material", "drop3"}},
      {u"a.gstl", EDITOR_GUI, false, false, false, false, {"mini", "material", "drop3"}},
      {u"a.txds", EDITOR_GUI, false, false, true, true, {"mini", "material", "txdsRow"}},
      {u"a.gstl", EDITOR_GUI, false, false, true, false, {"mini", "material", "txdsRow", "gstlRow", "drop3", "gstlOpen"}},
      {u"a.gobj", EDITOR_CODE, false, false, false, false, {"mini", "material", "drop4", "openGui"}},
      {u"a.kx", EDITOR_DATA_BROWSER, false, false, false, false, {"mini", "material", "drop0", "openCode"}},
      {u"a.kxproj", EDITOR_NONE, false, false, false, false, {"mini", "material", "openCode"}},
  };
  for (const Case &c : cases) {
    SetActiveEditor(c.shown);
    miniTakes = c.mini;
    materialTakes = c.material;
    txds.takes = c.txdsTakes;
    // With null pointers the style editors are skipped, and a ".txds" or ".gstl" file that nobody
    // takes opens nothing.
    ExtraEditorTxds = c.styles ? &txds : nullptr;
    ExtraEditorGstl = c.styles ? &gstl : nullptr;
    // The switch above logs its own calls, so the log is cleared just before the drop.
    Calls.clear();
    Edit::DropOnEditor(Str(c.path));
    EXPECT_EQ(Calls, c.calls) << Utf8(Str(c.path)) << " shown " << c.shown;
  }
}

TEST_F(EditorFrameTest, TheGuiHandsNamedDropsToTheFrame) {
  InstallEditorDrop();
  SetActiveEditor(EDITOR_WORLD);
  Calls.clear();
  // KV::DropOnEditor is the GUI's hook, apart from the function Edit::DropOnEditor; it has to be
  // set before it can be called.
  ASSERT_TRUE(KV::DropOnEditor);
  KV::DropOnEditor(Str(u"x.obj"));
  // No FrameCalls hooks are set in this test, so the drop reaches the World Editor without "mini"
  // or "material" before it.
  EXPECT_EQ(Calls, std::vector<std::string>{"drop2"});
  KV::DropOnEditor = nullptr;
}

} // namespace
} // namespace KV
