// The host's controls as the editors' program builds them: only built editors have a live tab and
// a click on it switches editors; the combo box opens the data server connect window (hidden again
// by a switch of editors) and the language window, whose choice switches
// the editor language at once and whose button keeps the data languages.
#include "tools/editor/EditorHost.h"
#include "edit/browser/MiniDataBrowser.h"
#include "edit/browser/OpenInEditor.h"
#include "edit/material/MaterialEditor.h"
#include "edit/model/ModelEditor.h"
#include "physics/PhysBody.h"
#include "misc/FileSystem.h"
#include "edit/DataServerConnect.h"
#include "edit/EditWidgets.h"
#include "edit/EditorFrame.h"
#include "misc/App.h"
#include "misc/Text.h"

#include "gui/GuiFixture.h"
#include "TestUtil.h"

#include <string>
#include <vector>

namespace KV {
namespace {

using namespace Edit;
using KV::Test::U;

std::vector<std::string> Calls;

struct EditorHostTest : GuiInput {
  Int savedLanguage = LANG_ENGLISH;
  void SetUp() override {
    GuiInput::SetUp();
    savedLanguage = App.language;
    App.language = LANG_ENGLISH;
    Calls.clear();
    ActiveEditor = EDITOR_NONE;
    BuildEditorControls(*Gui.activeDesktop);
    // The World Editor's own hook stands aside for a witness of the frame's calls.
    Editors[EDITOR_WORLD].setActive = [](Bool on) { Calls.push_back(on ? "world+" : "world-"); };
    frame();
  }
  void TearDown() override {
    DeleteEditorControls();
    for (EditorHooks &e : Editors) e = EditorHooks();
    ActiveEditor = EDITOR_NONE;
    App.language = savedLanguage;
    GuiInput::TearDown();
  }
  static Vec2 centre(const GuiObj &o) {
    Vec2 p = o.screenPos();
    return Vec2(p.x + o.rect.width() / 2, p.y - o.rect.height() / 2);
  }
};

TEST_F(EditorHostTest, OnlyBuiltEditorsTabsSwitch) {
  for (Int k = 0; k < EDITOR_KINDS; k++)
    EXPECT_EQ(ModeTabs.tab(k).disabled, k != EDITOR_WORLD && k != EDITOR_MODEL && k != EDITOR_GUI && k != EDITOR_CODE) << k;
  click(centre(ModeTabs.tab(EDITOR_DATA_BROWSER)));
  frame();
  EXPECT_EQ(ActiveEditor, EDITOR_NONE) << "a disabled tab does nothing";
  click(centre(ModeTabs.tab(EDITOR_WORLD)));
  frame();
  EXPECT_EQ(ActiveEditor, EDITOR_WORLD);
  EXPECT_EQ(Calls, std::vector<std::string>{"world+"});
  EXPECT_EQ(ModeTabs.selected, EDITOR_WORLD);
  EXPECT_FALSE(MainMenu.hidden);
}

TEST_F(EditorHostTest, FilesDroppedOnTheWindowReachTheShownEditor) {
  static std::vector<std::string> dropped;
  dropped.clear();
  Editors[EDITOR_WORLD].drop = [](const Str &path) {
    std::string s;
    for (CChar *c = path.text(); *c; c++) s += char(*c);
    dropped.push_back(s);
    return true;
  };
  SetActiveEditor(EDITOR_WORLD);
  auto saved = App.dropFiles;
  InstallWindowDrops();
  Wnd::AcceptDrops(true);
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_DROPBEGIN;
  push(e);
  for (const char *name : {"/data/a.mesh", "/data/b.obj"}) {
    SDL_zero(e);
    e.type = SDL_DROPFILE;
    e.drop.file = SDL_strdup(name);
    push(e);
  }
  SDL_zero(e);
  e.type = SDL_DROPCOMPLETE;
  push(e);
  frame();
  EXPECT_EQ(dropped, (std::vector<std::string>{"/data/a.mesh", "/data/b.obj"}));
  Wnd::AcceptDrops(false);
  App.dropFiles = saved;
}

TEST_F(EditorHostTest, TheLanguageWindowSwitchesTheLanguageLive) {
  EXPECT_EQ(U(ModeTabs.tab(EDITOR_MODEL).text), u"Model Editor");
  EXPECT_TRUE(LangSelectWin.hidden);
  MainMenuCombo.select(COMBO_LANGUAGE);
  frame();
  ASSERT_FALSE(LangSelectWin.hidden) << "the combo box's item opens it";
  EXPECT_EQ(LangSelectWin.language.selected, 0) << "English";
  LangSelectWin.language.select(3); // "Polish", as a click on its row does
  frame();
  EXPECT_EQ(App.language, LANG_POLISH);
  EXPECT_EQ(U(ModeTabs.tab(EDITOR_MODEL).text), u"Edytor modeli") << "the captions follow at once";
  EXPECT_EQ(U(LangSelectWin.title), u"J\u0119zyk");
  // The data languages: German ticked, then the button keeps it beside the default.
  click(centre(LangSelectWin.dataBoxes[2]));
  EXPECT_TRUE(LangSelectWin.dataBoxes[2].on);
  click(centre(LangSelectWin.apply));
  frame();
  EXPECT_TRUE(LangSelectWin.hidden);
  ASSERT_EQ(LangSelectWin.dataLanguages.count, 2);
  EXPECT_EQ(LangSelectWin.dataLanguages[0], LANG_ENGLISH);
  EXPECT_EQ(LangSelectWin.dataLanguages[1], LANG_GERMAN);
  // Shown again: the boxes show the kept languages.
  LangSelectWin.dataBoxes[2].setState(false, true);
  LangSelectWin.show();
  EXPECT_TRUE(LangSelectWin.dataBoxes[2].on);
  EXPECT_EQ(LangSelectWin.language.selected, 3);
}

TEST_F(EditorHostTest, TheComboBoxOpensTheConnectWindowAndASwitchOfEditorsHidesIt) {
  EXPECT_TRUE(DataServerConnectWin.hidden);
  MainMenuCombo.select(COMBO_DATA_SERVER);
  frame();
  ASSERT_FALSE(DataServerConnectWin.hidden);
  EXPECT_EQ(Gui.activeWindow, &DataServerConnectWin) << "ready for typing and Enter";
  EXPECT_TRUE(DataServerConnectWin.password.edit.password);
  SetActiveEditor(EDITOR_WORLD);
  EXPECT_TRUE(DataServerConnectWin.hidden);
}

TEST_F(EditorHostTest, TheComboBoxShowsTheMiniDataBrowserOverAnyEditor) {
  MiniDataBrowserObj.build(*Gui.activeDesktop);
  SetActiveEditor(EDITOR_MODEL);
  ASSERT_TRUE(MiniDataBrowserObj.hidden);
  MainMenuCombo.select(COMBO_MINI_BROWSER);
  frame();
  EXPECT_FALSE(MiniDataBrowserObj.hidden);
  EXPECT_TRUE(MiniDataBrowserObj.listed) << "the first show lists the data folder";
  EXPECT_EQ(Gui.activeWindow, &MiniDataBrowserObj);
  EXPECT_EQ(MainMenuCombo.selected, -1) << "an action, not a choice that stays";
  MiniDataBrowserObj.del();
}

// What the Data Browser opens by type reaches the Model Editor, and the Material Editor's links
// reach the Model Editor's mesh.
TEST_F(EditorHostTest, FilesOpenedByTypeReachTheModelEditorAndTheMaterialLinksItsMesh) {
  KV::Test::TempDir dir("kv_host");
  PhysBody body;
  body.density = 4;
  ASSERT_TRUE(body.save(KV::Test::S(dir / "b.phys")));
  OpenInEditor(KV::Test::S(dir / "b.phys"), false);
  EXPECT_EQ(ActiveEditor, EDITOR_MODEL);
  EXPECT_TRUE(EqualPath(ModelEditorObj.physPath, KV::Test::S(dir / "b.phys")));
  EXPECT_FLOAT_EQ(ModelEditorObj.physBody.density, 4);
  ASSERT_TRUE(Openers.loadMesh && Openers.loadSkeleton && Openers.loadAnimation && Openers.loadParticles &&
              Openers.openObject && Openers.importModel);
  EXPECT_TRUE(Openers.openWorld) << "the World Editor opens world folders";

  ModelEditorObj.setMeshPath(u"/data/ship.mesh");
  ModelEditorObj.selPart = 2;
  ASSERT_TRUE(MaterialLinks.modelMeshPath && MaterialLinks.modelMesh && MaterialLinks.modelSelectedPart &&
              MaterialLinks.modelSetChanged && MaterialLinks.modelApplyMaterial);
  EXPECT_EQ(U(MaterialLinks.modelMeshPath()), u"/data/ship.mesh");
  EXPECT_EQ(MaterialLinks.modelMesh(), &ModelEditorObj.mesh);
  EXPECT_EQ(MaterialLinks.modelSelectedPart(), 2);
  ModelEditorObj.changed[ModelEditor::CHANGED_MESH] = 0;
  MaterialLinks.modelSetChanged();
  EXPECT_EQ(ModelEditorObj.changed[ModelEditor::CHANGED_MESH], 1);
  ModelEditorObj.selPart = -1;
  ModelEditorObj.changed[ModelEditor::CHANGED_MESH] = 0;
}

} // namespace
} // namespace KV
