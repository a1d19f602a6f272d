// The Mini Data Browser driven as a user drives it: the first show lists the data folder, folders
// open and go up (by mouse and keys), the recursive file list fills from the scanner with icons and
// thumbnails and filters by tab, drops on the path line move it, and a file dragged from the list
// onto a property row hands its name over.
#include "edit/browser/MiniDataBrowser.h"
#include "edit/EditWidgets.h"
#include "edit/EditorFrame.h"
#include "misc/PakSet.h"

#include "edit/browser/BrowserTestUtil.h"
#include "gui/GuiFixture.h"

#include <algorithm>
#include <cstddef>
#include <memory>

namespace KV {
namespace {

using namespace Edit;
using namespace KV::Test;

struct MiniTest : GuiInput {
  DummyImages images;
  TempDir dir{"kv_mini"};
  std::string data = dir / "Data";
  std::unique_ptr<MiniDataBrowser> m;

  void SetUp() override {
    GuiInput::SetUp();
    for (const char *f : {"/Textures/Wood", "/Textures/Stone", "/Meshes"}) ASSERT_TRUE(FolderCreate(S(data + f)));
    DateTime t = T(2021, 1, 1, 0, 0, 0);
    WriteFile(data + "/Textures/Wood/bark.gfx", "x", t);
    WriteFile(data + "/Meshes/rock.mesh", "x", t);
    WriteFile(data + "/Meshes/rock.obj", "x", t);
    WriteFile(data + "/Meshes/notes.txt", "x", t);
    Paks.dataFolder(S(data + "/"));
    m = std::make_unique<MiniDataBrowser>();
    m->build(*Gui.activeDesktop);
  }
  void TearDown() override {
    m->del();
    m.reset();
    Paks.dataFolder(Str());
    GuiInput::TearDown();
  }
  std::vector<std::string> folders() const {
    std::vector<std::string> r;
    for (Int i = 0; i < m->dirs.count(); i++) r.push_back(Narrow(m->dirs.elm(i).name));
    std::sort(r.begin(), r.end());
    return r;
  }
  std::string cursorFolder() const {
    Int c = m->dirList.cursor; // a visible row
    return c >= 0 && c < m->dirList.visibleCount ? Narrow(m->dirList(c)->name) : "";
  }
  std::vector<std::string> shownFiles() const {
    std::vector<std::string> r;
    for (Int row = 0; row < m->elmList.visibleCount; row++) r.push_back(Narrow(m->elmList(row)->name));
    std::sort(r.begin(), r.end());
    return r;
  }
  // Frames until the scanner has delivered count files.
  void waitForFiles(Int count) {
    for (Int i = 0; i < 400 && m->elms.count() < count; i++) {
      frame();
      SDL_Delay(2);
    }
    ASSERT_EQ(m->elms.count(), count);
  }
  static Vec2 centre(const GuiObj &o) {
    Vec2 p = o.screenPos();
    return Vec2(p.x + o.rect.width() / 2, p.y - o.rect.height() / 2);
  }
};

TEST_F(MiniTest, TheFirstShowListsTheDataFolderAndLaterShowsKeepTheFolder) {
  EXPECT_TRUE(m->hidden);
  EXPECT_FALSE(m->listed);
  m->show();
  EXPECT_EQ(folders(), (std::vector<std::string>{"Meshes", "Textures"}));
  waitForFiles(4);
  m->setPath(u"Meshes", Str());
  m->hide();
  m->show();
  EXPECT_EQ(Narrow(m->path), "Meshes");
}

TEST_F(MiniTest, FoldersOpenAndGoUpSelectingTheFolderLeft) {
  m->show();
  m->setPath(u"Textures\\Wood", Str());
  EXPECT_EQ(Narrow(m->fullPath), data + "/Textures\\Wood");
  m->goUp();
  EXPECT_EQ(Narrow(m->path), "Textures");
  EXPECT_EQ(cursorFolder(), "Wood");
  // Enter opens the cursor's folder, Backspace goes up again.
  m->dirList.setFocus();
  key(SDL_SCANCODE_RETURN, true);
  frame();
  key(SDL_SCANCODE_RETURN, false);
  frame();
  EXPECT_EQ(Narrow(m->path), "Textures/Wood");
  m->dirList.setFocus();
  key(SDL_SCANCODE_BACKSPACE, true);
  frame();
  key(SDL_SCANCODE_BACKSPACE, false);
  frame();
  EXPECT_EQ(Narrow(m->path), "Textures");
  EXPECT_EQ(cursorFolder(), "Wood");
}

TEST_F(MiniTest, EveryFileBelowTheFolderWithIconsThumbnailsAndFilters) {
  m->show();
  waitForFiles(4);
  EXPECT_EQ(shownFiles(), (std::vector<std::string>{"bark.gfx", "notes.txt", "rock.mesh", "rock.obj"}));
  for (Int i = 0; i < m->elms.count(); i++) {
    const MiniDataBrowser::Elm &e = m->elms.elm(i);
    if (Narrow(e.name) == "notes.txt") {
      EXPECT_TRUE(e.ready) << "no thumbnail: the file icon at once";
      EXPECT_EQ(Name(e.icon), "gui/file.gfx");
    }
    if (Narrow(e.name) == "bark.gfx") {
      EXPECT_EQ(Narrow(e.relFolder), "Textures\\Wood");
      EXPECT_EQ(Narrow(e.desc), data + "/Textures\\Wood/bark.gfx\nPress and hold LMB to drag and drop\nPress 2xLMB to "
                                       "open\nPress Ctrl+MouseWheel to zoom");
    }
  }
  // The thumbnail queue answers every picture it was asked for (here with the file icon: the
  // image is not a real one).
  for (Int i = 0; i < 400; i++) {
    Bool all = true;
    for (Int k = 0; k < m->elms.count(); k++) all &= m->elms.elm(k).ready;
    if (all) break;
    frame();
    SDL_Delay(2);
  }
  for (Int k = 0; k < m->elms.count(); k++) EXPECT_TRUE(m->elms.elm(k).ready) << Narrow(m->elms.elm(k).name);
  m->filterTabs.select(MiniDataBrowser::MINI_OBJECTS);
  frame(); // the tabs' callback runs queued
  EXPECT_EQ(shownFiles(), std::vector<std::string>{"rock.obj"});
  m->filterTabs.select(MiniDataBrowser::MINI_MESHES);
  frame();
  EXPECT_EQ(shownFiles(), std::vector<std::string>{"rock.mesh"});
  m->filterTabs.select(-1);
  m->filterLine.setText(u"wood");
  frame();
  EXPECT_EQ(shownFiles(), std::vector<std::string>{"bark.gfx"}) << "words match the folder too";
}

TEST_F(MiniTest, DropsOnThePathLineMoveIt) {
  m->show();
  m->activate();
  hover(centre(m->pathLine));
  ASSERT_EQ(Gui.mouseOver, &m->pathLine);
  EXPECT_TRUE(m->drop(S(data + "/Textures/Wood/bark.gfx")));
  EXPECT_EQ(Narrow(m->path), data + "/Textures/Wood");
  EXPECT_EQ(folders(), std::vector<std::string>{});
  EXPECT_TRUE(m->drop(S(data + "/Textures")));
  EXPECT_EQ(Narrow(m->path), data + "/Textures");
  EXPECT_EQ(folders(), (std::vector<std::string>{"Stone", "Wood"}));
  hover(Vec2(-1.2f, -0.95f));
  EXPECT_FALSE(m->drop(S(data + "/Meshes"))) << "elsewhere: the next handler's";
}

struct Target {
  Str text;
};

PropWin *Props = nullptr;
Target PropTarget;

TEST_F(MiniTest, AFileDraggedOntoAPropertyRowHandsOverItsName) {
  PropWin props;
  Property &row = props.add(u"Mesh", MemberDesc(MEMBER_STR, Int(offsetof(Target, text)), Int(sizeof(Str))));
  props.create(u"Props", Vec2(0.01f, -0.01f), nullptr);
  row.setTarget(&PropTarget);
  props.show();
  Props = &props;
  PropTarget.text.clear();
  // The shown editor hands a drop to its property window.
  Editors[EDITOR_MODEL].setActive = [](Bool) {};
  Editors[EDITOR_MODEL].drop = [](const Str &path) { return Props->dropOnRow(path, &PropTarget); };
  ActiveEditor = EDITOR_MODEL;
  InstallEditorDrop();
  InstallMiniDataBrowser();
  m->setRect(Rectangle(-1.2f, -0.9f, -0.2f, 0.9f));
  m->show();
  m->activate();
  m->setPath(u"Meshes", Str());
  waitForFiles(3);
  // Filtered, the one row shown is not the first record: the file under the mouse is dragged.
  const Bool meshFirst = Narrow(m->elms.elm(0).name) == "rock.mesh";
  const std::string wanted = meshFirst ? "rock.obj" : "rock.mesh";
  m->filterTabs.select(meshFirst ? MiniDataBrowser::MINI_OBJECTS : MiniDataBrowser::MINI_MESHES);
  frame();
  ASSERT_EQ(m->elmList.visibleCount, 1);
  ASSERT_EQ(Narrow(m->elmList(0)->name), wanted);
  const Int row0 = 0;
  // The pictures flow in rows: the file's own rectangle.
  ASSERT_EQ(m->elmList.flowRects.count, m->elmList.visibleCount);
  Vec2 p = m->elmList.screenPos();
  const Rectangle &cell = m->elmList.flowRects[row0];
  hover(Vec2(p.x + (cell.min.x + cell.max.x) / 2, p.y + (cell.min.y + cell.max.y) / 2));
  button(SDL_BUTTON_LEFT, true);
  frame();
  ASSERT_TRUE(Gui.dragActive) << "a press on a file starts its drag";
  hover(centre(row.textLine));
  Clock.appTime += 0.5f;
  button(SDL_BUTTON_LEFT, false);
  frame();
  EXPECT_EQ(Narrow(PropTarget.text), data + "/Meshes/" + wanted);
  props.del();
  KV::DropOnEditor = nullptr;
  FrameCalls.miniBrowserDrop = nullptr;
  Editors[EDITOR_MODEL] = EditorHooks();
  ActiveEditor = EDITOR_NONE;
}

} // namespace
} // namespace KV
