// The Gui Editor driven as a user drives it: files saved and opened (a child under a tab, the
// game's menu files byte for byte), the changed flag and the save-changes question, creation at
// the mouse with the grid snap, moving and resizing by the handles, undo, dropped images, and
// the Tabs property rows.
#include "edit/gui/GuiEditor.h"
#include "edit/EditorFrame.h"
#include "graphics/Image.h"
#include "gui/GuiStyle.h"
#include "misc/FileSystem.h"
#include "math/Plane.h"
#include "misc/Text.h"

#include "TestUtil.h"
#include "gui/GuiFixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace KV {
namespace {

using namespace Edit;
using KV::Test::U;

// Reads in binary mode so that the comparisons see the exact bytes. A file that can't be opened
// gives an empty vector.
std::vector<char> ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the one global editor on the test desktop, with simulated mouse input from the base fixture
// and a temporary folder for files. Since the editor is shared, each test creates it in SetUp and
// deletes it in TearDown.
struct GuiEditorTest : GuiInput {
  KV::Test::TempDir dir{"gui_editor"};
  GuiEditor &e = GuiEditorObj;

  void SetUp() override {
    // The base goes first because the editor is created on the active desktop.
    GuiInput::SetUp();
    ActiveEditor = EDITOR_NONE;
    // A lambda without captures, so it reaches the editor through the global object. It has to be
    // in place before SetActiveEditor below, which is what activates the editor.
    Editors[EDITOR_GUI].setActive = [](Bool on) { GuiEditorObj.setActive(on); };
    e.create(*Gui.activeDesktop);
    SetActiveEditor(EDITOR_GUI);
    frame();
  }
  void TearDown() override {
    e.del();
    SaveChangesWin.hide();
    // The hook is cleared once the editor is deleted, so a later switch of editors can't call into
    // it.
    Editors[EDITOR_GUI] = EditorHooks();
    ActiveEditor = EDITOR_NONE;
    GuiInput::TearDown();
  }
  Str path(const char *name) const { return Str((dir / name).c_str()); }

  // A window on the desktop, away from the editor's own windows.
  Window2 &window() {
    // The cast relies on the GO_ code passed to New deciding the type of the object. The object
    // belongs to the editor's set; adding it to the desktop only gives it a parent.
    auto &w = static_cast<Window2 &>(*e.objs.New(GO_WINDOW));
    w.setName(Str(u"Main"));
    w.setRect(Rectangle(0.2f, -0.5f, 1.0f, 0.3f));
    Gui.activeDesktop->add(w);
    return w;
  }
  // Gives the screen point at a fraction of the object's size, measured from its top-left corner.
  // Screen y grows upwards, so the height is subtracted: (0.31, 0.43) in a 0.8 by 0.8 window lies
  // 0.248 to the right and 0.344 down.
  static Vec2 inside(const GuiObj &o, Vec2 at = Vec2(0.5f, 0.5f)) {
    Vec2 p = o.screenPos();
    return Vec2(p.x + o.rect.width() * at.x, p.y - o.rect.height() * at.y);
  }
  // A left drag from a to b in device steps, one frame per move.
  void drag(Vec2 a, Vec2 b) {
    hover(a);
    button(SDL_BUTTON_LEFT, true);
    // The press gets a frame of its own before the move, so the drag starts at a and not at b.
    frame();
    moveTo(b);
    frame();
    button(SDL_BUTTON_LEFT, false);
    frame();
  }
};

TEST_F(GuiEditorTest, AChildUnderATabSavesAndOpens) {
  Window2 &w = window();
  auto &t = static_cast<Tabs2 &>(*e.objs.New(GO_TABS));
  t.setName(Str(u"Pages"));
  w.add(t);
  auto &b = static_cast<Button2 &>(*e.objs.New(GO_BUTTON));
  b.setName(Str(u"Go"));
  // A new Tabs has three tabs, so this is the last one. A child under a tab has that tab as its
  // parent, not the Tabs.
  t.tab(2).add(b);
  e.markChanged();
  e.saveAs(path("a.gobj"));
  EXPECT_FALSE(e.elements.changed);
  EXPECT_EQ(U(EditorDocs.guiObjectsPath), U(path("a.gobj")));
  // The title is the file name without folder and extension.
  EXPECT_EQ(U(e.elements.title), u"a");

  e.open(path("a.gobj"), true);
  ASSERT_EQ(e.objs.buttons.count, 1);
  ASSERT_EQ(e.objs.tabs.count, 1);
  // Opening replaces the whole set, so everything is read through the editor from here on and the
  // references taken above are not used again. The parents must point into the new objects.
  EXPECT_EQ(e.objs.buttons[0].parent, &e.objs.tabs[0].tab(2));
  EXPECT_EQ(e.objs.tabs[0].parent, &e.objs.windows[0]);
  EXPECT_EQ(U(e.objs.buttons[0].nameText()), u"Go");
  EXPECT_FALSE(e.objs.windows[0].hidden) << "shown: the editor is active";
  // Saving again writes the same bytes.
  e.saveAs(path("b.gobj"));
  EXPECT_EQ(ReadAll(dir / "a.gobj"), ReadAll(dir / "b.gobj"));
}

TEST_F(GuiEditorTest, TheGamesMenuFilesOpenAndSaveBackByteIdentical) {
  // Styles are named in the files; dummies keep the names without loading them, as the data build does.
  Int guiMode = GuiStyleStore.mode, textMode = TextStyleStore.mode;
  // The modes belong to shared stores; they are kept above and set back after the loop.
  GuiStyleStore.mode = TextStyleStore.mode = RESOURCE_ALL_DUMMY;
  Int files = 0;
  for (const auto &entry : std::filesystem::directory_iterator(KV_GUI_DATA_DIR)) {
    if (entry.path().extension() != ".gobj") continue;
    // Counted so that an empty or wrong folder fails at the end instead of passing with nothing
    // compared.
    files++;
    e.open(Str(entry.path().c_str()), false);
    EXPECT_GT(e.objs.windows.count, 0) << entry.path();
    e.saveAs(path("back.gobj"));
    EXPECT_EQ(ReadAll(entry.path().string()), ReadAll(dir / "back.gobj")) << entry.path();
  }
  e.deselectAll();
  GuiStyleStore.mode = guiMode;
  TextStyleStore.mode = textMode;
  EXPECT_EQ(files, 9) << "the game's nine window files, inventory and storage included";
}

TEST_F(GuiEditorTest, OpeningAChangedSetAsksFirstAndOpensTheFileGivenThen) {
  window();
  e.saveAs(path("first.gobj"));
  // The first file holds only the window and the second also the button, so the button count tells
  // which one is open.
  e.objs.New(GO_BUTTON);
  e.saveAs(path("second.gobj"));
  e.markChanged();
  e.open(path("first.gobj"), true);
  EXPECT_FALSE(SaveChangesWin.hidden);
  ASSERT_EQ(SaveChangesWin.elms.count, 1);
  // The question names the file with the unsaved changes, not the one about to be opened.
  EXPECT_EQ(U(SaveChangesWin.elms[0].text), U(Str(u"Gui Objects - \"") + path("second.gobj") + u"\""));
  EXPECT_EQ(e.objs.buttons.count, 1) << "nothing opened yet";
  // Discarding carries out the open that was waiting, with the path given to it earlier: the
  // button is gone and the path is that of the first file.
  SaveChangesWin.discard();
  EXPECT_EQ(e.objs.buttons.count, 0);
  EXPECT_EQ(U(e.elements.path), U(path("first.gobj")));
  EXPECT_FALSE(e.elements.changed);
}

TEST_F(GuiEditorTest, SavingWithoutAPathOpensTheDialogAndAFailedWriteKeepsTheChange) {
  // With no path yet nothing is written: save() returns false and leaves it to the dialog, opened
  // in mode 1, to ask for a name.
  EXPECT_FALSE(e.save());
  EXPECT_FALSE(e.fileDialog.hidden);
  EXPECT_EQ(e.fileDialog.mode, 1);
  e.fileDialog.hide();
  window();
  e.markChanged();
  // The folder doesn't exist, so the write fails and the set must still count as changed.
  e.saveAs(path("missing/folder/x.gobj"));
  EXPECT_TRUE(e.elements.changed);
  // A write cut short (a full disk) leaves the old file whole.
  e.saveAs(path("kept.gobj"));
  std::vector<char> old = ReadAll(dir / "kept.gobj");
  // Forty more buttons make the new file far larger than the old one plus the 100 bytes allowed
  // below, so the write breaks off partway and not at its start.
  for (Int i = 0; i < 40; i++) e.objs.New(GO_BUTTON);
  e.markChanged();
  {
    // The limit lasts for this block only; the comparison after it runs without one.
    KV::Test::FileSizeLimit limit(old.size() + 100);
    e.saveAs(path("kept.gobj"));
  }
  EXPECT_TRUE(e.elements.changed);
  EXPECT_EQ(ReadAll(dir / "kept.gobj"), old);
}

TEST_F(GuiEditorTest, CreatedAtTheMouseOnTheGridMovedAndResizedByHandlesAndUndone) {
  Window2 &w = window();
  e.elements.gridStep = 0.05f;
  hover(inside(w, Vec2(0.31f, 0.43f)));
  GuiObj *b = e.create(GO_BUTTON);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->parent, &w);
  EXPECT_EQ(e.elements.selected, b);
  EXPECT_TRUE(e.elements.changed);
  // At a multiple of the step from the window's client top-left corner, the nearest to the mouse.
  EXPECT_NEAR(b->rect.min.x, AlignRound(b->rect.min.x, 0.05f), 1e-5f);
  EXPECT_NEAR(b->rect.max.y, AlignRound(b->rect.max.y, 0.05f), 1e-5f);
  // The nearest grid point is never more than half a step away: 0.05 / 2 = 0.025.
  EXPECT_LE(Abs(b->screenPos().x - Mouse.pos.x), 0.025f + 1e-5f);
  EXPECT_LE(Abs(b->screenPos().y - Mouse.pos.y), 0.025f + 1e-5f);
  // The click that ends placing leaves it where the mouse put it.
  button(SDL_BUTTON_LEFT, true);
  frame();
  button(SDL_BUTTON_LEFT, false);
  frame();
  EXPECT_FALSE(e.elements.placing);
  Rectangle placed = b->rect;
  // A known size, so that the widths and heights after the drags can be given as plain numbers.
  b->setSize(Vec2(0.3f, 0.1f));
  placed = b->rect;

  // Moving: by whole steps of the grid.
  drag(inside(*b), inside(*b) + Vec2(0.16f, -0.11f));
  // The drag of 0.16 is 3.2 steps of 0.05 and rounds to 3, or 0.15; down, 0.11 is 2.2 steps and
  // rounds to 2, or 0.1.
  EXPECT_NEAR(b->rect.min.x, placed.min.x + 0.15f, 1e-5f);
  EXPECT_NEAR(b->rect.max.y, placed.max.y - 0.1f, 1e-5f);
  EXPECT_NEAR(b->rect.width(), 0.3f, 1e-5f);

  // Resizing by the right-bottom corner handle.
  Rectangle s;
  ASSERT_TRUE(e.selectionRect(s));
  Rectangle h = HandleRect(s, 2);
  // The centre of the handle, so that the press falls on it and not on the object's body, where a
  // drag would move the object.
  Vec2 corner((h.min.x + h.max.x) / 2, (h.min.y + h.max.y) / 2);
  EXPECT_EQ(e.handleAt(corner), 2);
  Rectangle before = b->rect;
  // Two whole steps to the right and two down, so the size grows by exactly 0.1 each way: 0.3 to
  // 0.4 and 0.1 to 0.2.
  drag(corner, corner + Vec2(0.1f, -0.1f));
  EXPECT_NEAR(b->rect.min.x, before.min.x, 1e-5f) << "the left edge stays";
  EXPECT_NEAR(b->rect.max.y, before.max.y, 1e-5f) << "the top edge stays";
  EXPECT_NEAR(b->rect.width(), 0.4f, 1e-5f);
  EXPECT_NEAR(b->rect.height(), 0.2f, 1e-5f);

  // Undo goes back one step: before the resize.
  ASSERT_TRUE(e.undo());
  // The object is looked up again through the set after the undo instead of through the pointer
  // from before it, and its parent is checked against the window now in the set.
  ASSERT_EQ(e.objs.buttons.count, 1);
  EXPECT_NEAR(e.objs.buttons[0].rect.width(), 0.3f, 1e-5f);
  EXPECT_EQ(e.objs.buttons[0].parent, &e.objs.windows[0]);
  EXPECT_FALSE(e.undo()) << "one step";
}

TEST_F(GuiEditorTest, APaletteChoiceIsCreatedWhereTheMouseGoesAndPlacedByAClick) {
  Window2 &w = window();
  Tabs &palette = e.elements.palette;
  Vec2 p = palette.tab(0).screenPos();
  click(Vec2(p.x + 0.05f, p.y - 0.02f)); // "Button"
  // Choosing from the palette creates nothing yet; the object appears once the mouse is over
  // something that can hold it.
  EXPECT_EQ(e.objs.buttons.count, 0) << "not over the palette";
  hover(inside(w, Vec2(0.3f, 0.3f)));
  ASSERT_EQ(e.objs.buttons.count, 1);
  GuiObj &b = e.objs.buttons[0];
  EXPECT_EQ(b.parent, &w);
  EXPECT_TRUE(e.elements.placing);
  hover(inside(w, Vec2(0.5f, 0.6f)));
  // The top-left corner sits right at the mouse; no grid step was set in this test.
  EXPECT_NEAR(b.screenPos().x, Mouse.pos.x, 1e-4f) << "it follows the mouse";
  EXPECT_NEAR(b.screenPos().y, Mouse.pos.y, 1e-4f);
  button(SDL_BUTTON_LEFT, true);
  frame();
  button(SDL_BUTTON_LEFT, false);
  frame();
  EXPECT_FALSE(e.elements.placing);
  Vec2 placed = b.screenPos();
  // The mouse moves on after the click, which shows that the object no longer follows it.
  hover(inside(w, Vec2(0.2f, 0.2f)));
  EXPECT_NEAR(b.screenPos().x, placed.x, 1e-6f) << "placed";
}

TEST_F(GuiEditorTest, NothingIsCreatedOverAControlThatCannotHoldIt) {
  Window2 &w = window();
  auto &t = static_cast<Text2 &>(*e.objs.New(GO_TEXT));
  w.add(t);
  // Over the editor's own state window: not one of the editor's objects.
  hover(inside(e.elements));
  EXPECT_EQ(e.create(GO_BUTTON), nullptr);
  EXPECT_EQ(e.objs.buttons.count, 0);
  // Over the desktop: a top-level object.
  hover(Vec2(-0.3f, -0.9f));
  // The desktop itself accepts objects, so here the new window gets it as its parent instead of
  // being refused.
  GuiObj *top = e.create(GO_WINDOW);
  ASSERT_TRUE(top);
  EXPECT_EQ(top->parent, Gui.activeDesktop);
}

TEST_F(GuiEditorTest, ADroppedImageBecomesAnImageAsHighAsItsAspectSays) {
  Window2 &w = window();
  Image img;
  ASSERT_TRUE(img.createTry(200, 100, 1, R8G8B8A8, IMAGE_SOFT, 1, false));
  ASSERT_TRUE(img.exportPNG(path("wide.png")));
  hover(inside(w));
  // The result tells whether the drop was used up, not whether it worked: here an image is created
  // and the result is still false.
  EXPECT_FALSE(e.drop(path("wide.png"))) << "the drop goes on";
  ASSERT_EQ(e.objs.images.count, 1);
  GuiImage2 &g = e.objs.images[0];
  EXPECT_EQ(g.parent, &w);
  ASSERT_TRUE(g.image);
  // The picture is 200 by 100, so the height is half of the width.
  EXPECT_NEAR(g.rect.height(), g.rect.width() / 2, 1e-5f);
  // The PNG is also converted to an image file of the same name beside it.
  EXPECT_TRUE(std::filesystem::exists(dir / "wide.gfx"));
  // The result is the same false as for the picture above, so the unchanged image count is what
  // shows that the text file was ignored.
  EXPECT_FALSE(e.drop(path("notes.txt")));
  EXPECT_EQ(e.objs.images.count, 1);
}

TEST_F(GuiEditorTest, AnImageDroppedOnTheSelectionsImageRowIsTakenThere) {
  Window2 &w = window();
  auto &g = static_cast<GuiImage2 &>(*e.objs.New(GO_IMAGE));
  w.add(g);
  e.select(&g);
  Image img;
  ASSERT_TRUE(img.createTry(8, 8, 1, R8G8B8A8, IMAGE_SOFT, 1, false));
  ASSERT_TRUE(img.exportPNG(path("face.png")));
  GuiPropWin &pw = e.propWins[GO_IMAGE];
  // The row is found by its index, so its name is checked first; a change in the order of the rows
  // fails here and not in the drop.
  ASSERT_EQ(U(pw.rows.elm(2).name.text), u"Image");
  hover(inside(pw.rows.elm(2).textLine));
  // Selecting or adding may have set the flag already; after clearing it, only the drop can
  // account for it.
  e.elements.changed = 0;
  EXPECT_TRUE(e.drop(path("face.png"))) << "taken by the row";
  EXPECT_EQ(e.objs.images.count, 1) << "no new image";
  ASSERT_TRUE(g.image);
  EXPECT_TRUE(e.elements.changed);
  EXPECT_TRUE(std::filesystem::exists(dir / "face.gfx"));
}

TEST_F(GuiEditorTest, ThePositionWindowTakesUndoAndAppliesItsRowsWhileActive) {
  Window2 &w = window();
  e.select(&w);
  // Cleared first, so that the snapshot seen below can come only from activating the window.
  e.elements.undoAvailable = 0;
  e.posSize.activate();
  EXPECT_TRUE(e.elements.undoAvailable) << "showing it takes a snapshot";
  frame();
  ASSERT_EQ(e.posSize.rows.count(), 4);
  EXPECT_EQ(U(e.posSize.rows.elm(0).textLine.text), u"0.200");
  // Row 2 is the width and row 0 the left edge. Typing 0.5 changes the width and leaves the left
  // edge at 0.2.
  e.posSize.rows.elm(2).textLine.setText(Str(u"0.5"), true);
  frame();
  EXPECT_NEAR(w.rect.width(), 0.5f, 1e-5f);
  EXPECT_NEAR(w.rect.min.x, 0.2f, 1e-5f);
  EXPECT_TRUE(e.elements.changed);
  // Not active: the rows follow the object.
  e.elements.activate();
  // The window is changed directly and not through the rows. With the position window inactive,
  // the next frame copies the object into the rows and not the other way round.
  w.setRect(Rectangle(0.1f, -0.5f, 0.9f, 0.3f));
  frame();
  EXPECT_NEAR(e.posSize.values.x, 0.1f, 1e-6f);
  ASSERT_TRUE(e.undo());
  // The width before the typed 0.5 was 1.0 - 0.2 = 0.8.
  EXPECT_NEAR(e.objs.windows[0].rect.width(), 0.8f, 1e-5f);
}

TEST_F(GuiEditorTest, TabsRowsShowTwelveTabsAndRemoveAndAddTabs) {
  Window2 &w = window();
  auto &t = static_cast<Tabs2 &>(*e.objs.New(GO_TABS));
  w.add(t);
  // A new Tabs has three tabs; ten more make 13, one over the number of rows shown.
  for (Int i = 3; i < 13; i++) t.add(Str(u"T") + IntToText(i));
  e.select(&t);
  GuiPropWin &pw = e.propWins[GO_TABS];
  EXPECT_FALSE(pw.hidden);
  ASSERT_EQ(pw.rows.count(), 6 + 12) << "13 tabs, rows for the first 12";
  // The first six rows belong to the Tabs as a whole, so tab i is in row 6 + i.
  EXPECT_EQ(U(pw.rows.elm(6).textLine.text), u"Tab 0");
  EXPECT_EQ(U(pw.title), u"Tabs Properties");
  EXPECT_EQ(U(pw.rows.elm(2).name.text), u"Valid");
  EXPECT_EQ(U(pw.removeTab[0].desc), u"Remove");

  // A typed tab text changes the tab; every row change marks the set changed.
  e.elements.changed = 0;
  pw.rows.elm(7).textLine.setText(Str(u"Second"));
  frame();
  EXPECT_EQ(U(t.tab(1).text), u"Second");
  EXPECT_TRUE(e.elements.changed);
  // The row takes a backslash and an "n" as two typed characters; the description gets a real line
  // break.
  pw.rows.elm(1).textLine.setText(Str(u"two\\nlines"));
  frame();
  EXPECT_EQ(U(t.desc), u"two\nlines");

  // "R" moves the tab's children to the Tabs' parent.
  auto &b = static_cast<Button2 &>(*e.objs.New(GO_BUTTON));
  t.tab(0).add(b);
  // Calls what the button would call on a click, with the same user pointer.
  pw.removeTab[0].callback(pw.removeTab[0].callbackUser);
  EXPECT_EQ(t.tabCount(), 12);
  // The child outlives its tab and moves up to the window that holds the Tabs.
  EXPECT_EQ(b.parent, &w);
  EXPECT_EQ(e.elements.selected, &t);
  pw.newTab.callback(pw.newTab.callbackUser);
  EXPECT_EQ(t.tabCount(), 13);
  // Row 17 is the last one shown and belongs to tab 11; tab 12 has no row. The window is looked up
  // again because the rows were rebuilt.
  EXPECT_EQ(U(e.propWins[GO_TABS].rows.elm(6 + 11).textLine.text), U(t.tab(11).text));

  // Removing the last tab removes the Tabs too.
  while (e.objs.tabs.count && e.objs.tabs[0].tabCount() > 1) e.objs.tabs[0].remove(0);
  e.select(&e.objs.tabs[0]);
  GuiPropWin &again = e.propWins[GO_TABS];
  again.removeTab[0].callback(again.removeTab[0].callbackUser);
  EXPECT_EQ(e.objs.tabs.count, 0);
  // The selection is cleared together with the object, or it would point at something deleted.
  EXPECT_EQ(e.elements.selected, nullptr);
}

TEST_F(GuiEditorTest, DeactivatingHidesTheObjectsAndTheWindows) {
  Window2 &w = window();
  e.select(&w);
  EXPECT_FALSE(e.propWins[GO_WINDOW].hidden);
  // Deactivating hides things but keeps the selection, which is why the same property window comes
  // back when the editor is active again.
  e.setActive(false);
  EXPECT_TRUE(w.hidden);
  EXPECT_TRUE(e.elements.hidden);
  EXPECT_TRUE(e.propWins[GO_WINDOW].hidden);
  EXPECT_TRUE(e.grid.hidden);
  e.setActive(true);
  EXPECT_FALSE(w.hidden);
  EXPECT_FALSE(e.propWins[GO_WINDOW].hidden);
}

} // namespace
} // namespace KV
