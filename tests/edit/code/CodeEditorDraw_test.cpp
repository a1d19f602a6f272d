// The code editor drawn headless: a project source with its suggestion list and tooltip after
// "obj.", then the find panel with its results, and the project list's icons; pixel probes, and
// the pictures go into the build folder for a look.
#include "edit/code/CodeEditor.h"
#include "edit/code/Suggest.h"

#include "graphics/Display.h"
#include "graphics/RenderState.h"
#include "gui/Desktop.h"
#include "gui/Gui.h"
#include "misc/App.h"
#include "port/gpu/Device.h"

#include "graphics/HeadlessDisplay.h"
#include "CodeTestUtil.h"
#include "Golden.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace KV {
namespace Edit {
namespace {

const Int W = 640, H = 360;

struct CodeEditorDraw : testing::Test {
  static void SetUpTestSuite() { KV::Test::CreateSuiteDisplay(KV_CODE_ENGINE_PAK, W, H); }
  static void TearDownTestSuite() { KV::Test::DeleteSuiteDisplay(); }
  static std::vector<Byte> drawn() {
    DisplayLockScope lock;
    Display.viewRect(nullptr);
    ClearColor(Color(64, 64, 64, 255));
    Gui.draw();
    std::vector<Byte> px(size_t(W) * H * 4);
    EXPECT_TRUE(D3DDevice->readBackBuffer(0, 0, W, H, px.data()));
    return px;
  }
  // Pixels darker than mid-grey inside a screen rectangle: text drawn there.
  static Int darkIn(const std::vector<Byte> &px, const Rectangle &r) {
    Int n = 0;
    for (Flt y = r.min.y; y < r.max.y; y += 2 * Display.extent.y / H)
      for (Flt x = r.min.x; x < r.max.x; x += 2 * Display.extent.x / W) n += at(px, Vec2(x, y))[0] < 100;
    return n;
  }
  static const Byte *at(const std::vector<Byte> &px, const Vec2 &p) {
    Int x = std::clamp(Int((p.x + Display.extent.x) * W / (2 * Display.extent.x)), 0, W - 1);
    Int y = std::clamp(Int((Display.extent.y - p.y) * H / (2 * Display.extent.y)), 0, H - 1);
    return &px[(size_t(y) * W + x) * 4];
  }
};

TEST_F(CodeEditorDraw, SuggestionsAndTheFindPanel) {
  App.active = true;
  std::string dir = std::string(KV_TEST_OUTPUT) + "/code_editor_draw";
  std::system(("mkdir -p '" + dir + "'").c_str());
  const std::string path = dir + "/game.cpp";
  std::ofstream(path) << "// A small project source.\nstruct Obj\n{\n   int alpha;\n   int beta;\n   void go();\n};\n"
                         "Obj obj;\nvoid f()\n{\n   obj.\n}\n";
  Memc<SymbolPtr> keywords;
  MakeKeywordSymbols(keywords);
  CodeEditor e;
  e.create(*Gui.activeDesktop);
  e.setCodeSize(0.06f);
  // The first activation reads "Code Editor.dat" from engine.pak: the engine's headers.
  e.setActive(true);
  EXPECT_GT(e.sources.sources.count, 100);
  Item &app = e.items.add().setKind(ITEM_APPLICATION);
  app.name = "Game";
  app.addChild(ITEM_FILE, "game.cpp").path = Str(path.c_str());
  e.refresh(true);
  ASSERT_TRUE(e.openSource(Str(path.c_str()), false, false));
  Source &s = *e.active;
  EXPECT_TRUE(s.parse);
  e.layout();
  s.cursor = Source::Pos(7, 10);
  RefreshSuggestions(s, 1);
  ASSERT_EQ(s.suggestions.count, 3);
  EXPECT_EQ(Txt(s.suggestions[0].name), Txt("alpha"));
  std::vector<Byte> px = drawn();
  KV::Test::SaveRgbaPng(px, W, H, std::string(KV_TEST_OUTPUT) + "/code_editor_suggestions.png");
  // The list's rows stand out from the code's white background; the tooltip box is white.
  const Rectangle list = s.suggestionRegion.rect + (s.childContext(GuiContext()).offset);
  const Flt row = s.lineHeight;
  EXPECT_GT(darkIn(px, Rectangle(list.min.x, list.max.y - row, list.max.x, list.max.y)), 10) << "the first row's name";
  EXPECT_EQ(darkIn(px, Rectangle(list.min.x + 0.02f, list.min.y + 0.02f, list.max.x - 0.02f, list.min.y + row)), 0)
      << "three rows: the list's bottom is empty";
  // The tooltip right of the list names the selected member.
  EXPECT_GT(darkIn(px, Rectangle(list.max.x, list.max.y - 6 * row, list.max.x + 0.6f, list.max.y)), 20);
  // The find panel over the text search of "obj".
  CloseSuggestions(s);
  e.find.text.setText(u"obj", true);
  e.find.mode.select(2);
  e.find.scope.select(1);
  e.find.show();
  e.find.text.setText(u"obj", true);
  e.find.runSearch();
  e.find.results.show();
  EXPECT_GE(e.find.results.tree.count(), 3); // the heading and two lines
  px = drawn();
  KV::Test::SaveRgbaPng(px, W, H, std::string(KV_TEST_OUTPUT) + "/code_editor_find.png");
  EXPECT_GT(darkIn(px, e.find.rect), 50) << "the panel's text line and captions";
  EXPECT_GT(darkIn(px, e.find.results.rect), 50) << "the result rows";
  e.del();
  App.active = false;
}

// Each project row starts with its kind's icon: the engine's library a green folder, the
// application a blue one, its folder a yellow one and the file a page with an outline.
TEST_F(CodeEditorDraw, ProjectRowsShowTheirKindsIcons) {
  App.active = true;
  std::string dir = std::string(KV_TEST_OUTPUT) + "/code_editor_project_icons";
  std::system(("mkdir -p '" + dir + "'").c_str());
  const std::string path = dir + "/game.cpp";
  std::ofstream(path) << "void f() {}\n";
  CodeEditor e;
  e.create(*Gui.activeDesktop);
  e.setCodeSize(0.06f);
  e.setActive(true);
  ASSERT_EQ(e.items.count(), 1);
  ASSERT_EQ(e.items.elm(0).kind, ITEM_LIBRARY);
  Item &app = e.items.add().setKind(ITEM_APPLICATION);
  app.name = "Game";
  app.opened = true;
  Item &folder = app.addChild(ITEM_FOLDER, "Code");
  folder.opened = true;
  folder.addChild(ITEM_FILE, "game.cpp").path = Str(path.c_str());
  e.refresh(false);
  e.itemRegion.show();
  e.layout();
  _List &list = e.itemList;
  ASSERT_EQ(list.visibleCount, 4); // Engine, Game, Code, game.cpp
  std::vector<Byte> px = drawn();
  KV::Test::SaveRgbaPng(px, W, H, std::string(KV_TEST_OUTPUT) + "/code_editor_project_icons.png");
  const Vec2 at = list.screenPos();
  const Flt row = list.rowHeight;
  ASSERT_GT(row, 0);
  struct Counts {
    Int green = 0, blue = 0, yellow = 0, grey = 0;
  };
  // The pixels of a row's icon cell (column 0, moved right by the row's indent).
  auto icon = [&](Int v) {
    const Item *it = static_cast<const Item *>(list.visibleElement(v));
    const Rectangle &cell = list.columns[0].header.rect;
    Rectangle r(at.x + cell.min.x + it->indent, at.y - (v + 1) * row, at.x + cell.max.x + it->indent, at.y - v * row);
    Counts c;
    for (Flt y = r.min.y; y < r.max.y; y += 2 * Display.extent.y / H)
      for (Flt x = r.min.x; x < r.max.x; x += 2 * Display.extent.x / W) {
        const Byte *p = CodeEditorDraw::at(px, Vec2(x, y));
        Int red = p[0], green = p[1], blue = p[2];
        c.green += green > red + 60 && green > blue + 60;
        c.blue += blue > red + 80 && blue > green + 40;
        c.yellow += red > 180 && green > 140 && blue < 120;
        c.grey += red < 200 && std::abs(red - green) < 16 && std::abs(green - blue) < 16;
      }
    return c;
  };
  const Counts engine = icon(0), game = icon(1), code = icon(2), file = icon(3);
  EXPECT_GT(engine.green, 6) << "the library's folder";
  EXPECT_EQ(engine.blue, 0);
  EXPECT_GT(game.blue, 6) << "the application's folder";
  EXPECT_EQ(game.green, 0);
  EXPECT_GT(code.yellow, 6) << "the folder";
  EXPECT_EQ(code.blue + code.green, 0);
  EXPECT_GT(file.grey, 3) << "the page's outline, grey on the list's white at this size";
  EXPECT_EQ(file.blue + file.green + file.yellow, 0);
  e.del();
  App.active = false;
}

} // namespace
} // namespace Edit
} // namespace KV
