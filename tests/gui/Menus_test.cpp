// Context menus, menu bars and combo boxes driven as a user drives them (pointer, Enter, Escape,
// right click, Alt, Left and Right, shortcuts, the wheel), their paths and placement computed by
// hand, and the combo box's records from hand-made bytes.
#include "gui/CMenu.h"
#include "gui/CheckBox.h"
#include "gui/Tabs.h"
#include "gui/ComboBox.h"
#include "gui/Gui.h"
#include "gui/GuiObjSet.h"
#include "gui/Menu.h"
#include "gui/TextLine.h"
#include "gui/Window.h"
#include "input/Touch.h"
#include "misc/File.h"

#include "GuiFixture.h"
#include "ByteFields.h"
#include "TestUtil.h"

#include <cstring>
#include <string>
#include <vector>

namespace KV {
namespace {

// The menu callbacks are plain functions without an object, so their results go into globals,
// which SetUp clears before each test.
Int Opened = 0, Leafs = 0;
void CountOpen() { Opened++; }
void CountLeaf(Ptr) { Leafs++; }
std::u16string LastPath;
// Each report overwrites the one before, so a test sees the path of the latest activation.
void KeepPath(const Str &path, Ptr) { LastPath = KV::Test::U(path); }

// Open, a separator, a checkable item, a sub-menu of two leaves.
void FileNode(MenuNode &root) {
  // The tests address these items by index: 0 Open, 1 the separator, 2 Check, 3 More. A new item
  // in between would shift both the indices and the row positions that are computed from them.
  root.add(Str(u"Open"), CountOpen);
  root.add(Str());
  root.add(Str(u"Check")).setFlags(CMENU_CHECKABLE);
  MenuNode &more = root.add(Str(u"More"));
  more.add(Str(u"Leaf"), CountLeaf, nullptr);
  more.add(Str(u"Other"));
}

class Menus : public GuiInput {
 protected:
  void SetUp() override {
    GuiInput::SetUp();
    Opened = Leafs = 0;
    LastPath.clear();
  }
  // The press and the release get a frame each, so a test may look at the result as soon as this
  // returns.
  static void tap(SDL_Scancode code) {
    key(code, true);
    frame();
    key(code, false);
    frame();
  }
  // The event is zeroed first, so the byte after the character ends the string. Nothing is handled
  // until the caller runs a frame.
  static void typeChar(char c) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_TEXTINPUT;
    e.text.text[0] = c;
    push(e);
  }
};

// A menu whose rect's top-left corner is at p: row r is centred at y = p.y - 0.03 - 0.04 r.
struct OpenMenu {
  MenuNode root;
  CMenu menu;
  explicit OpenMenu(Vec2 p) {
    FileNode(root);
    // The first call sets up an empty menu and the second fills it from the node. The menu must be
    // on the desktop and placed before it is activated, since activating it is what opens it and
    // gives its list the keyboard focus.
    menu.create();
    menu.create(root);
    menu.setCallback(KeepPath, nullptr);
    Gui.activeDesktop->add(menu);
    menu.setPos(p);
    menu.activate();
  }
  // The border takes 0.01 and half a row 0.02, which gives the 0.03. For a menu at y = 0.5, row 0
  // is centred at 0.47 and row 3 at 0.35.
  static Flt rowY(Vec2 p, Int r) { return p.y - 0.03f - 0.04f * r; }
};

TEST_F(Menus, BuildingFromANode) {
  OpenMenu m(Vec2(-0.5f, 0.5f));
  CMenu &c = m.menu;
  // The separator counts as an item, so the sub-menu is at index 3.
  ASSERT_EQ(c.items.count, 4);
  EXPECT_TRUE(c.items[1].disabled) << "an empty name is a separator";
  EXPECT_NE(c.items[3].cmenu, nullptr);
  EXPECT_EQ(c.items[3].cmenu->parent, &c);
  EXPECT_FALSE(c.list.columns[0].header.hidden);
  EXPECT_TRUE(c.list.columns[2].header.hidden) << "no shortcuts: no shortcut column";
  EXPECT_FALSE(c.list.columns[3].header.hidden);
  EXPECT_EQ(c.nameColumn(), 1);
  EXPECT_NEAR(c.inner.height(), 4 * 0.04f, 1e-5f) << "as large as its rows";
  EXPECT_NEAR(c.rect.max.y, 0.5f, 1e-6f);
  // The inner rectangle starts one border of 0.01 inside the left edge at -0.5.
  EXPECT_NEAR(c.inner.min.x, -0.49f, 1e-6f);
  EXPECT_EQ(Gui.openContextMenu, &c);
  EXPECT_EQ(Gui.keyboardFocus, &c.list);
}

TEST_F(Menus, SetPosKeepsTheMenuOnTheScreen) {
  CMenu m;
  m.create();
  m.setRect(Rectangle(0, -0.4f, 0.5f, 0)); // rect 0.52 x 0.42
  // The screen reaches from -1.25 to 1.25 and from -1 to 1. A menu 0.52 wide asked for at x = 1
  // would end at 1.52, so its left edge is put at 0.73; asked for at y = -0.8, one 0.42 high is
  // raised until its top is at -0.58.
  const struct {
    Vec2 at, topLeft;
  } cases[] = {
      {{0, 0}, {0, 0}},
      {{1.0f, 0.9f}, {1.25f - 0.52f, 0.9f}},  // past the right edge
      {{-1.3f, -0.8f}, {-1.25f, -1 + 0.42f}}, // past the left and bottom edges
      {{0, 1.2f}, {0, 1}},                     // past the top
  };
  for (const auto &k : cases) {
    m.setPos(k.at);
    EXPECT_NEAR(m.rect.min.x, k.topLeft.x, 1e-5f) << k.at.x;
    EXPECT_NEAR(m.rect.max.y, k.topLeft.y, 1e-5f) << k.at.y;
    // The inner rectangle has to move together with the outer one, or the rows would be drawn and
    // hit away from the frame.
    EXPECT_NEAR(m.inner.min.x, m.rect.min.x + 0.01f, 1e-5f);
  }
  m.setRect(Rectangle(0, -2.5f, 3, 0)); // larger than the screen: left and top win
  m.setPos(Vec2(0.5f, 0.5f));
  // At 3 by 2.5 plus the borders the menu exceeds the screen in both directions, and the overflow
  // is left at the right and the bottom.
  EXPECT_NEAR(m.rect.min.x, -1.25f, 1e-5f);
  EXPECT_NEAR(m.rect.max.y, 1, 1e-5f);
}

TEST_F(Menus, AStyleOfSizeZeroGivesRowsOfHeightZero) {
  // The rows take their height from this style while the menu is built, so it has to be changed
  // before OpenMenu is made.
  Gui.styles[2].size = Vec2(0, 0);
  Vec2 p(-0.5f, 0.5f);
  OpenMenu m(p);
  EXPECT_EQ(m.menu.list.rowHeight, 0);
  EXPECT_EQ(m.menu.list.rowAtPoint(GuiContext(), Vec2(-0.4f, 0.45f)), -1) << "no row anywhere";
  m.menu.list.cursor = 0;
  tap(SDL_SCANCODE_PAGEDOWN);
  EXPECT_EQ(m.menu.list.cursor, 1) << "a page of one row";
  click(Vec2(-0.4f, 0.49f));
  EXPECT_EQ(Opened, 0);
}

TEST_F(Menus, ActionItemsCloseTheChainCheckableOnesStayOpen) {
  Vec2 p(-0.5f, 0.5f);
  OpenMenu m(p);
  // Row 2 is centred at 0.5 - 0.03 - 0.08 = 0.39. The menu's callback is called for a checkable
  // item too, although the menu stays open.
  click(Vec2(-0.4f, OpenMenu::rowY(p, 2)));
  EXPECT_EQ(m.menu.items[2].on, 1) << "the check mark flips";
  EXPECT_FALSE(m.menu.hidden) << "and the menu stays open";
  EXPECT_EQ(LastPath, u"Check");
  click(Vec2(-0.4f, OpenMenu::rowY(p, 1)));
  EXPECT_FALSE(m.menu.hidden) << "a separator does nothing";
  click(Vec2(-0.4f, OpenMenu::rowY(p, 0)));
  EXPECT_EQ(Opened, 1);
  EXPECT_TRUE(m.menu.hidden) << "an action closes the menu";
  EXPECT_EQ(Gui.openContextMenu, nullptr);
}

TEST_F(Menus, SubMenusOpenByPointerAndReportTheFullPath) {
  Vec2 p(-0.5f, 0.5f);
  OpenMenu m(p);
  CMenu &sub = *m.menu.items[3].cmenu;
  // No button is pressed: hovering moves the cursor to row 3, and that alone shows the sub-menu.
  // It is not yet the open menu; that changes when the pointer moves onto it.
  hover(Vec2(-0.4f, OpenMenu::rowY(p, 3)));
  ASSERT_FALSE(sub.hidden) << "the cursor on the item shows its sub-menu";
  EXPECT_NEAR(sub.rect.min.x, m.menu.inner.max.x, 1e-5f) << "on the right";
  // Three rows of 0.04 lie above the item, so the top of the sub-menu is 0.12 below that of its
  // parent.
  EXPECT_NEAR(sub.rect.max.y, 0.5f - 0.12f, 1e-5f) << "level with the item";
  Flt x = sub.inner.min.x + 0.06f, y = sub.rect.max.y - 0.03f;
  // The target is derived from the sub-menu's rectangle, so it is rounded to a multiple of 0.005
  // like the hand-written points.
  hover(Vec2(std::round(x / 0.005f) * 0.005f, std::round(y / 0.005f) * 0.005f));
  EXPECT_EQ(Gui.openContextMenu, &sub) << "moving onto it opens it";
  EXPECT_EQ(m.menu.list.cursor, 3) << "the parent's cursor stays on the item";
  button(SDL_BUTTON_LEFT, true);
  frame();
  button(SDL_BUTTON_LEFT, false);
  frame();
  EXPECT_EQ(Leafs, 1);
  // The callback was set on the outer menu alone, yet it receives the choice made in the sub-menu,
  // with the parent's name put in front and a backslash between.
  EXPECT_EQ(LastPath, u"More\\Leaf");
  EXPECT_TRUE(m.menu.hidden);
  EXPECT_TRUE(sub.hidden);
}

TEST_F(Menus, ASubMenuWithoutRoomOnTheRightOpensLeft) {
  Vec2 p(1.2f, 0.5f); // pushed left to the screen edge
  OpenMenu m(p);
  ASSERT_NEAR(m.menu.rect.max.x, 1.25f, 1e-5f);
  CMenu &sub = *m.menu.items[3].cmenu;
  // The x is taken from the menu's real position, as it was pushed away from the requested 1.2.
  // The height was not changed, so rowY still holds.
  hover(Vec2(std::round((m.menu.inner.min.x + 0.1f) / 0.005f) * 0.005f, OpenMenu::rowY(p, 3)));
  ASSERT_FALSE(sub.hidden);
  EXPECT_NEAR(sub.rect.max.x, m.menu.inner.min.x, 1e-5f) << "on the left";

  CMenu wide;
  wide.create();
  wide.setRect(Rectangle(0, -0.1f, 2.3f, 0));
  Gui.activeDesktop->add(wide);
  wide.setPos(Vec2(-1.25f, 0));
  // The left edge at -1.25 plus a width of 2.3 and two borders of 0.01 puts the right edge at
  // 1.07.
  EXPECT_GT(wide.rect.max.x, 1.0f) << "a menu that fits on neither side stays right of the limit";
}

TEST_F(Menus, ASubMenuFittingOnNeitherSideStaysOnTheRight) {
  MenuNode root;
  root.add(Str(u"Plain"));
  root.add(Str(u"Wide")).add(Str(u"Leaf"));
  CMenu menu;
  menu.create();
  menu.create(root);
  Gui.activeDesktop->add(menu);
  menu.setPos(Vec2(-0.1f, 0.5f));
  menu.activate();
  CMenu &sub = *menu.items[1].cmenu;
  // Column 1 holds the names. With the menu starting at -0.1 there is about 1.16 to its left and
  // less than 1.35 to its right, so a sub-menu of more than 1.4 fits on neither side.
  sub.list.setColumnWidth(1, 1.4f); // the menu follows its rows' size
  ASSERT_GT(sub.rect.width(), 1.3f) << "wider than the room on either side";
  hover(Vec2(std::round((menu.inner.min.x + 0.05f) / 0.005f) * 0.005f, OpenMenu::rowY(Vec2(-0.1f, 0.5f), 1)));
  ASSERT_FALSE(sub.hidden);
  EXPECT_NEAR(sub.rect.max.x, 1.25f, 1e-5f) << "held at the right edge, not moved to the left";
}

TEST_F(Menus, EscapeAndRightClickCloseTheWholeChain) {
  Vec2 p(-0.5f, 0.5f);
  OpenMenu m(p);
  tap(SDL_SCANCODE_ESCAPE);
  EXPECT_TRUE(m.menu.hidden);
  // The closed menu is used again: activating it reopens the same object with its items and
  // sub-menu.
  m.menu.activate();
  // The cursor is set directly, which saves hovering; Right then acts on the item at the cursor
  // and opens its sub-menu.
  m.menu.list.cursor = 3;
  tap(SDL_SCANCODE_RIGHT);
  CMenu &sub = *m.menu.items[3].cmenu;
  ASSERT_EQ(Gui.openContextMenu, &sub);
  tap(SDL_SCANCODE_ESCAPE);
  EXPECT_TRUE(sub.hidden) << "Escape in a sub-menu closes it";
  EXPECT_TRUE(m.menu.hidden) << "and its parent";
  EXPECT_EQ(Gui.openContextMenu, nullptr);
  m.menu.activate();
  hover(Vec2(-0.4f, OpenMenu::rowY(p, 0)));
  button(SDL_BUTTON_RIGHT, true);
  frame();
  button(SDL_BUTTON_RIGHT, false);
  frame();
  EXPECT_TRUE(m.menu.hidden);
  // The right click lands on Open, so this shows that it closes the menu without running the item
  // under it.
  EXPECT_EQ(Opened, 0);
}

TEST_F(Menus, KeysOpenSubMenusAndComeBack) {
  Vec2 p(-0.5f, 0.5f);
  OpenMenu m(p);
  CMenu &sub = *m.menu.items[3].cmenu;
  m.menu.list.cursor = 3;
  tap(SDL_SCANCODE_RIGHT);
  EXPECT_EQ(Gui.openContextMenu, &sub) << "Right opens the sub-menu";
  // A sub-menu opened by a key starts with its cursor on row 0, so the next key has a row to work
  // from.
  EXPECT_TRUE(sub.keyboardMode);
  EXPECT_EQ(sub.list.cursor, 0);
  tap(SDL_SCANCODE_LEFT);
  EXPECT_EQ(Gui.openContextMenu, &m.menu) << "Left comes back";
  EXPECT_TRUE(sub.hidden);
  // The parent's cursor is still on the item that led to the sub-menu, so Right would open it
  // again.
  EXPECT_EQ(m.menu.list.cursor, 3);
  m.menu.list.cursor = 0;
  tap(SDL_SCANCODE_RETURN);
  EXPECT_EQ(Opened, 1) << "Enter activates the cursor's item";
}

TEST_F(Menus, ShortcutsFireWhileTheMenuIsClosed) {
  MenuNode root;
  KeyShortcut ctrlS;
  ctrlS.flags = 1;
  ctrlS.type = SHORTCUT_CHAR;
  ctrlS.code = u's';
  root.add(Str(u"Save"), CountOpen).setShortcut(ctrlS);
  // The hidden item is left out of the visible rows, which is why the list shows one row, but it
  // stays among the items that are searched for shortcuts.
  root.add(Str(u"Hidden"), CountOpen).setFlags(CMENU_HIDDEN).setShortcut(KeyShortcut{1, SHORTCUT_CHAR, u'h'});
  CMenu menu;
  menu.create();
  menu.create(root);
  // The menu is put on the desktop but not activated, so the keys below reach it through the
  // shortcut check and not through the focus.
  Gui.activeDesktop->add(menu);
  EXPECT_FALSE(menu.list.columns[2].header.hidden) << "a shortcut shows its column";
  EXPECT_EQ(menu.list.visibleCount, 1);
  key(SDL_SCANCODE_LCTRL, true);
  frame();
  tap(SDL_SCANCODE_S);
  EXPECT_EQ(Opened, 1);
  tap(SDL_SCANCODE_H);
  EXPECT_EQ(Opened, 2) << "hidden items keep their shortcuts";
  key(SDL_SCANCODE_LCTRL, false);
  frame();
  // The counter must stay at 2 from here. Ctrl is released before the change and pressed anew, so
  // the second S is a complete shortcut.
  menu.disabled = true;
  key(SDL_SCANCODE_LCTRL, true);
  tap(SDL_SCANCODE_S);
  key(SDL_SCANCODE_LCTRL, false);
  frame();
  EXPECT_EQ(Opened, 2) << "a disabled menu checks none";
}

TEST_F(Menus, PathsReachTheLastItemOfTheName) {
  MenuNode root;
  root.add(Str(u"Dup"));
  root.add(Str(u"Dup"));
  MenuNode &view = root.add(Str(u"View"));
  view.add(Str(u"Grid"), CountOpen);
  CMenu m;
  m.create();
  m.create(root);
  // Names are compared without case. Of the two equal names the last one is changed, and the item
  // before it stays off.
  m.setOn(Str(u"dup"));
  EXPECT_EQ(m.items[0].on, 0);
  EXPECT_EQ(m.items[1].on, 1) << "the later of two equal names";
  m.setOn(Str(u"View/Grid"), true);
  EXPECT_TRUE(m.isOn(Str(u"view\\grid"))) << "not checkable, still changed";
  // setOn only queues the item's function; Gui.update runs it. Without this call the counter would
  // still be 0.
  Gui.update();
  EXPECT_EQ(Opened, 1) << "and its function queued";
  // The third argument changes the state without queuing the function, so the counter stays at 1.
  m.setOn(Str(u"View/Grid"), false, true);
  Gui.update();
  EXPECT_EQ(Opened, 1) << "quiet";
  EXPECT_TRUE(m.exists(Str(u"View")));
  EXPECT_TRUE(m.exists(Str(u"View/Grid")));
  EXPECT_FALSE(m.exists(Str(u"View/None")));
  EXPECT_FALSE(m.isOn(Str(u"Nothing/Grid")));
  // Grid was switched off above, so it would read as on if the empty part were skipped and the
  // rest of the path searched.
  m.setOn(Str(u"/Grid"));
  EXPECT_FALSE(m.isOn(Str(u"View/Grid"))) << "an empty first part does nothing";
}

TEST_F(Menus, TheWheelMovesALongMenuWhileTheMouseStaysInside) {
  MenuNode root;
  for (Int i = 0; i < 40; i++) root.add(Str(u"Item"));
  CMenu m;
  m.create();
  m.create(root);
  Gui.activeDesktop->add(m);
  m.setPos(Vec2(-0.5f, 0.9f)); // 1.6 high: the bottom is held on the screen
  m.activate();
  // The top is read back instead of being assumed to be 0.9, so the test depends only on the
  // distance moved.
  Flt top = m.rect.max.y;
  hover(Vec2(-0.45f, 0));
  // The wheel goes to the menu itself and not to the list inside it, because the whole menu is
  // shifted by one row of 0.04 per notch.
  ASSERT_EQ(Gui.wheelTarget, &m);
  wheel(-1);
  frame();
  EXPECT_NEAR(m.rect.max.y, top + 0.04f, 1e-5f) << "down by a row's height: the menu moves up";
  wheel(1);
  frame();
  EXPECT_NEAR(m.rect.max.y, top, 1e-5f);
}

// --- the menu bar ---

struct Bar {
  MenuNode root;
  Menu bar;
  Bar() {
    // Each child of the root becomes one entry of the bar with its own drop-down, in this order: 0
    // File, 1 Edit, 2 View. The tests use these indices.
    MenuNode &file = root.add(Str(u"File"));
    file.add(Str(u"New"), CountOpen);
    file.add(Str(u"Quit"));
    root.add(Str(u"Edit")).add(Str(u"Undo"));
    root.add(Str(u"View")).add(Str(u"Zoom"));
    bar.create(root);
    Gui.activeDesktop->add(bar);
  }
  CMenu &menu(Int i) { return bar.entries[i].menu; }
};

TEST_F(Menus, AltTappedOpensTheFirstEntryAndClosesIt) {
  Bar b;
  EXPECT_NEAR(b.bar.rect.max.y, 1, 1e-6f);
  EXPECT_NEAR(b.bar.rect.height(), 0.055f, 1e-6f);
  tap(SDL_SCANCODE_LALT);
  frame();
  EXPECT_EQ(Gui.openContextMenu, &b.menu(0));
  EXPECT_EQ(b.menu(0).list.cursor, 0) << "with its cursor on the first row";
  tap(SDL_SCANCODE_LALT);
  frame();
  EXPECT_EQ(Gui.openContextMenu, nullptr) << "tapped again, it closes";

  // Ctrl goes down first and comes up last, so the whole tap of Alt happens while it is held.
  key(SDL_SCANCODE_LCTRL, true);
  frame();
  tap(SDL_SCANCODE_LALT);
  key(SDL_SCANCODE_LCTRL, false);
  frames(2);
  EXPECT_EQ(Gui.openContextMenu, nullptr) << "Alt with Ctrl opens nothing";
  key(SDL_SCANCODE_LALT, true);
  frame();
  // The letter gets a frame of its own while Alt is still down, so the bar has seen it before the
  // release that would otherwise open the first menu.
  typeChar('f');
  frame();
  key(SDL_SCANCODE_LALT, false);
  frames(2);
  EXPECT_EQ(Gui.openContextMenu, nullptr) << "nor Alt followed by a letter";
}

TEST_F(Menus, LeftAndRightWalkTheEntriesWrapping) {
  Bar b;
  tap(SDL_SCANCODE_LALT);
  frame();
  ASSERT_EQ(Gui.openContextMenu, &b.menu(0));
  tap(SDL_SCANCODE_RIGHT);
  frame();
  EXPECT_EQ(Gui.openContextMenu, &b.menu(1)) << "Right on an item without a sub-menu";
  // The second argument is the visibility and the third whether the entry is enabled. View stays
  // in the bar but can't be opened, so Right goes from entry 1 to 0, and Left from 0 goes back to
  // 1.
  b.bar.setEntry(Str(u"View"), true, false);
  tap(SDL_SCANCODE_RIGHT);
  frame();
  EXPECT_EQ(Gui.openContextMenu, &b.menu(0)) << "wrapping past the disabled entry";
  tap(SDL_SCANCODE_LEFT);
  frame();
  EXPECT_EQ(Gui.openContextMenu, &b.menu(1)) << "Left wraps back";
}

TEST_F(Menus, ABarsShortcutCheckReachesComboBoxesWithItsFlag) {
  Window win;
  win.create(Rectangle(-0.5f, -0.3f, 0.5f, 0.3f), Str(u"editor"));
  Gui.activeDesktop->add(win);
  MenuNode root;
  root.add(Str(u"File")).add(Str(u"New"));
  Menu bar;
  bar.create(root);
  win.add(bar);
  MenuNode choices;
  choices.add(Str(u"Pick"), CountOpen).setShortcut(KeyShortcut{1, SHORTCUT_CHAR, u'p'});
  ComboBox combo;
  combo.create(Rectangle(0.6f, -0.1f, 1.0f, 0));
  combo.setMenu(choices);
  // The combo box is a sibling of the window, so it is not found by searching the window that
  // holds the bar.
  Gui.activeDesktop->add(combo); // beside the window, on the desktop
  win.activate();
  ASSERT_EQ(Gui.menuBarWindow, &win);
  key(SDL_SCANCODE_LCTRL, true);
  tap(SDL_SCANCODE_P);
  EXPECT_EQ(Opened, 0) << "without the flag the bar's check stays with its own menus";
  // The same shortcut is tried again with Ctrl still held; this flag is the only difference
  // between the two taps.
  bar.flags = 1;
  tap(SDL_SCANCODE_P);
  key(SDL_SCANCODE_LCTRL, false);
  frame();
  EXPECT_EQ(Opened, 1) << "with it the combo box's drop-down is checked too";
}

TEST_F(Menus, HiddenEntriesLeaveNoGapAndThePointerSwitchesMenus) {
  Bar b;
  Flt editX = b.bar.entries[1].x;
  // The call asks for File/New to be hidden and disabled. Only a plain entry name is accepted, so
  // File itself must stay visible.
  b.bar.setEntry(Str(u"File/New"), false, false);
  EXPECT_FALSE(b.bar.entries[0].hidden) << "a name with a further part changes nothing";
  b.bar.setEntryVisible(Str(u"Edit"), false);
  EXPECT_EQ(b.bar.entries[2].x, editX) << "View moves into Edit's place";
  // Edit is shown again because its position is needed for the hover below.
  b.bar.setEntryVisible(Str(u"Edit"), true);
  // File spans x -1.25 .. -1.25 + its width along the top strip y 0.945..1.
  Flt fileX = -1.25f + b.bar.entries[0].width * 0.5f, editMid = -1.25f + b.bar.entries[1].x + b.bar.entries[1].width * 0.5f;
  click(Vec2(std::round(fileX / 0.005f) * 0.005f, 0.97f));
  EXPECT_EQ(Gui.openContextMenu, &b.menu(0));
  EXPECT_EQ(b.menu(0).list.cursor, -1) << "opened by the pointer: no cursor";
  // The first entry starts at -1.25, where the border would fall off the screen, so the menu is
  // moved 0.01 to the right. Edit lies further in, and its menu starts exactly at the entry.
  EXPECT_NEAR(b.menu(0).inner.min.x, -1.24f, 1e-5f) << "under the entry's left edge, the border held on the screen";
  EXPECT_NEAR(b.menu(0).rect.max.y, 1 - 0.055f, 1e-5f) << "below the bar";
  hover(Vec2(std::round(editMid / 0.005f) * 0.005f, 0.97f));
  EXPECT_EQ(Gui.openContextMenu, &b.menu(1)) << "hovering another entry switches";
  EXPECT_NEAR(b.menu(1).inner.min.x, -1.25f + b.bar.entries[1].x, 1e-5f);
  click(Vec2(std::round(editMid / 0.005f) * 0.005f, 0.97f));
  EXPECT_EQ(Gui.openContextMenu, nullptr) << "clicking the open entry closes it";
  EXPECT_TRUE(b.bar.exists(Str(u"file/quit")));
  // The first part of the path picks the entry, and the rest is looked up in that entry's
  // drop-down.
  b.bar.setOn(Str(u"File/Quit"));
  EXPECT_TRUE(b.bar.isOn(Str(u"File/Quit")));
}

// --- the combo box ---

CChar *const Colours[] = {u"red", u"green", u"blue", u"dir/leaf"};

// A combo box in a window at screen x -0.4..0, y 0.145..0.205; its open drop-down's row r is
// centred at y = 0.115 - 0.04 r.
struct Combo {
  Window win;
  ComboBox box;
  Combo() {
    win.create(Rectangle(-0.5f, -0.3f, 0.5f, 0.3f), Str(u"combo"));
    Gui.activeDesktop->add(win);
    // The rectangle is relative to the client origin (-0.5, 0.245): x 0.1 to 0.5 becomes -0.4 to 0
    // on the screen, and y -0.1 to -0.04 becomes 0.145 to 0.205.
    box.create(Rectangle(0.1f, -0.1f, 0.5f, -0.04f));
    box.setData(Colours, 4);
    box.setCallback(CountFire, nullptr);
    win.add(box);
  }
};

TEST_F(Menus, ComboBoxStepsByKeysAndWheelWithinTheEnds) {
  Combo c;
  // The counter is cleared after the combo box is built, so the steps below are counted from zero.
  Fired = 0;
  EXPECT_EQ(c.box.selected, -1);
  c.box.activate();
  ASSERT_EQ(Gui.keyboardFocus, &c.box);
  tap(SDL_SCANCODE_DOWN);
  EXPECT_EQ(c.box.selected, 0);
  EXPECT_EQ(KV::Test::U(c.box.face.text), u"red");
  tap(SDL_SCANCODE_UP);
  EXPECT_EQ(c.box.selected, 0) << "Up on the first row changes nothing";
  for (Int i = 0; i < 4; i++) tap(SDL_SCANCODE_DOWN);
  EXPECT_EQ(c.box.selected, 3) << "nor Down on the last";
  // The first Down counts once. Of the four in the loop three move, from 0 to 3, and the last one
  // is held at the end: 1 + 3 = 4. The Up on row 0 adds nothing.
  EXPECT_EQ(Fired, 4);
  hover(Vec2(-0.2f, 0.175f));
  ASSERT_EQ(Gui.wheelTarget, &c.box);
  wheel(1);
  frame();
  EXPECT_EQ(c.box.selected, 2) << "wheel up steps back";
  wheel(-1);
  frame();
  wheel(-1);
  frame();
  EXPECT_EQ(c.box.selected, 3);
}

TEST_F(Menus, ComboBoxOpensChoosesAndCloses) {
  Combo c;
  click(Vec2(-0.2f, 0.175f));
  EXPECT_TRUE(c.box.face.on);
  ASSERT_EQ(Gui.openContextMenu, &c.box.menu);
  EXPECT_NEAR(c.box.menu.inner.min.x, -0.4f, 0.002f) << "under the face's left edge";
  EXPECT_NEAR(c.box.menu.rect.max.y, 0.145f, 0.002f);
  EXPECT_NEAR(c.box.menu.list.columnWidth(0), 0.4f, 1e-5f) << "as wide as the combo box";
  click(Vec2(-0.2f, 0.115f - 0.04f * 2));
  // The additional frame lets the face notice that its menu has closed; the face follows the menu
  // and is not switched by the choice itself.
  frame();
  EXPECT_EQ(c.box.selected, 2);
  EXPECT_EQ(KV::Test::U(c.box.face.text), u"blue");
  EXPECT_FALSE(c.box.face.on) << "the face follows the closed menu";
  EXPECT_TRUE(c.box.menu.hidden);

  click(Vec2(-0.2f, 0.175f));
  click(Vec2(-0.2f, 0.115f - 0.04f * 3));
  frame();
  // The row's text is dir/leaf. The choice puts the last part on the face, while the lookup of a
  // row uses dir, which is no row's text.
  EXPECT_EQ(c.box.selected, -1) << "a row holding a path matches no row by its first part";
  EXPECT_EQ(KV::Test::U(c.box.face.text), u"leaf");

  ASSERT_EQ(Gui.keyboardFocus, &c.box);
  tap(SDL_SCANCODE_RETURN);
  EXPECT_EQ(Gui.openContextMenu, &c.box.menu) << "Enter opens the drop-down";
  // No row is selected at this point, so Down goes to row 0 and Enter takes it.
  tap(SDL_SCANCODE_DOWN);
  tap(SDL_SCANCODE_RETURN);
  frame();
  EXPECT_EQ(c.box.selected, 0) << "and picks the cursor's row";
  EXPECT_TRUE(c.box.menu.hidden);
}

TEST_F(Menus, ComboBoxSetText) {
  Combo c;
  Fired = 0;
  c.box.setText(Str(u"GREEN"));
  EXPECT_EQ(c.box.selected, 1);
  EXPECT_EQ(KV::Test::U(c.box.face.text), u"green") << "the row's own text";
  c.box.setText(Str(u"pink"));
  EXPECT_EQ(c.box.selected, -1);
  EXPECT_EQ(c.box.face.text.length(), 0);
  c.box.setText(Str(u"pink"));
  Gui.update();
  // The three calls are GREEN and pink twice. The queued callbacks run in Gui.update, so the count
  // is checked after it.
  EXPECT_EQ(Fired, 3) << "an unlisted text without keeping queues every time";
  // The second argument keeps a text that is in no row. The face goes from empty to pink, which
  // counts once, and the repeat finds the same text.
  c.box.setText(Str(u"pink"), true);
  c.box.setText(Str(u"pink"), true);
  Gui.update();
  EXPECT_EQ(KV::Test::U(c.box.face.text), u"pink");
  EXPECT_EQ(Fired, 4) << "kept, a repeat changes nothing";
  c.box.select(7);
  EXPECT_EQ(c.box.selected, -1) << "out of range becomes none";
}

// --- the core's steps that reach the menus ---

TEST_F(Menus, AFadingWindowClosesItsComboBoxesDropDown) {
  Combo c;
  click(Vec2(-0.2f, 0.175f));
  ASSERT_EQ(Gui.openContextMenu, &c.box.menu);
  // No frame runs before the checks, so the fade itself has to close the drop-down. That takes a
  // separate step, because the menu is a child of the desktop and does not fade with the window.
  c.win.fadeOut();
  EXPECT_TRUE(c.box.menu.hidden);
  EXPECT_EQ(Gui.openContextMenu, nullptr);
}

TEST_F(Menus, ABarsMenusFollowTheScreensLeftEdge) {
  Bar b;
  b.menu(1).setPos(Vec2(-1.0f, 0.9f));
  Display.extent = Vec2(1.5f, 1);
  // The arguments are the former half sizes. The half width grew from 1.25 to 1.5, so the left
  // edge and the menu move by -0.25, from -1.0 to -1.25, and the height stays.
  Gui.layoutDesktops(1.25f, 1);
  EXPECT_NEAR(b.menu(1).rect.min.x, -1.25f, 1e-5f) << "moved by the change of the half width";
  EXPECT_NEAR(b.menu(1).rect.max.y, 0.9f, 1e-5f);
}

TEST_F(Menus, TheFocusDescendsThroughABarsLitEntry) {
  Bar b;
  // The lit entry decides where the focus goes: from the bar to that entry's menu and from there
  // to its list.
  b.bar.lit = 1;
  b.bar.activate();
  EXPECT_EQ(Gui.keyboardFocus, &b.menu(1).list);
}

TEST_F(Menus, TabMovesWithinTheSelectedTab) {
  Window win;
  win.create(Rectangle(-0.5f, -0.3f, 0.5f, 0.3f), Str(u"tabs"));
  Gui.activeDesktop->add(win);
  Tabs tabs;
  CChar *names[2] = {u"a", u"b"};
  tabs.create(names, 2).setRect(Rectangle(0, -0.1f, 0.4f, 0));
  win.add(tabs);
  // A tab has to be selected before its controls can take part, since those of the other tabs get
  // no input.
  tabs.select(0);
  CheckBox one, two;
  one.create().focusable = true;
  two.create().setRect(Rectangle(0.1f, -0.3f, 0.14f, -0.26f));
  two.focusable = true;
  tabs.tab(0).add(one);
  tabs.tab(0).add(two);
  one.activate();
  ASSERT_EQ(Gui.keyboardFocus, &one);
  key(SDL_SCANCODE_TAB, true);
  frame();
  key(SDL_SCANCODE_TAB, false);
  frame();
  EXPECT_EQ(Gui.keyboardFocus, &two);
}

TEST_F(Menus, TabsSelectToggleStayValidAndHideTheirControls) {
  Window win;
  win.create(Rectangle(-0.5f, -0.3f, 0.5f, 0.3f), Str(u"tabs"));
  Gui.activeDesktop->add(win);
  Tabs tabs;
  CChar *names[3] = {u"a", u"b", u"c"};
  tabs.create(names, 3).setRect(Rectangle(0, -0.1f, 0.6f, 0));
  win.add(tabs);
  CheckBox box;
  box.create().setRect(Rectangle(0.1f, -0.3f, 0.2f, -0.2f)); // centre (-0.35, -0.005) on the screen
  tabs.tab(1).add(box);
  // The tab rectangles are relative to the window's client area, so adding its top left corner
  // gives screen positions. The check box is placed from that same corner and not from its tab.
  Vec2 origin(win.clientRect.min.x, win.clientRect.max.y);
  auto centre = [&](Int i) {
    Vec2 c = (tabs.tab(i).rect + origin).center();
    return Vec2(std::round(c.x / 0.005f) * 0.005f, std::round(c.y / 0.005f) * 0.005f);
  };
  click(Vec2(-0.35f, -0.005f));
  EXPECT_FALSE(box.on) << "the controls of a tab that is not selected get no input";
  click(centre(1));
  EXPECT_EQ(tabs.selected, 1);
  click(Vec2(-0.35f, -0.005f));
  EXPECT_TRUE(box.on) << "shown with its tab";
  click(centre(1));
  EXPECT_EQ(tabs.selected, -1) << "clicking the selected tab deselects it";
  // Clicking the selected tab again switches it off by default. With this setting such a click
  // does nothing, and only another tab can take over.
  tabs.setValid(true);
  tabs.select(2);
  click(centre(2));
  EXPECT_EQ(tabs.selected, 2) << "a valid strip keeps one tab selected";
  click(centre(0));
  EXPECT_EQ(tabs.selected, 0);
}


// --- touches ---

TEST_F(Menus, FingersPickItemsAndOpenSubMenusWhereTapped) {
  Vec2 p(-0.5f, 0.5f);
  OpenMenu m(p);
  CMenu &sub = *m.menu.items[3].cmenu;
  // With the mouse far off, neither hovering nor the mouse cursor can open the sub-menu or move
  // the list's cursor; the taps do it.
  hover(Vec2(0.8f, -0.8f)); // the mouse away from the menus
  tapFinger(Vec2(-0.4f, OpenMenu::rowY(p, 2)));
  EXPECT_EQ(m.menu.items[2].on, 1) << "a tap on a checkable item flips it";
  EXPECT_FALSE(m.menu.hidden);
  EXPECT_EQ(LastPath, u"Check");
  tapFinger(Vec2(-0.4f, OpenMenu::rowY(p, 3)));
  ASSERT_EQ(Gui.openContextMenu, &sub) << "a tap on an item with a sub-menu opens it";
  // A tap places the sub-menu differently from the mouse: centred on the finger's x instead of
  // beside the parent. The next tap can therefore use the same x.
  EXPECT_NEAR(sub.rect.center().x, -0.4f, 1e-4f) << "centred on the tap";
  EXPECT_NEAR(sub.rect.max.y, 0.5f - 0.12f, 1e-5f) << "level with the item";
  EXPECT_EQ(Leafs, 0);
  tapFinger(Vec2(-0.4f, sub.rect.max.y - 0.03f));
  EXPECT_EQ(Leafs, 1) << "a tap on a leaf runs it once";
  EXPECT_EQ(LastPath, u"More\\Leaf");
  EXPECT_TRUE(m.menu.hidden);
  EXPECT_TRUE(sub.hidden);
  m.menu.activate();
  tapFinger(Vec2(-0.4f, OpenMenu::rowY(p, 0)));
  EXPECT_EQ(Opened, 1);
  EXPECT_EQ(Gui.openContextMenu, nullptr) << "an action closes the chain";
}

TEST_F(Menus, AComboBoxOpensAndChoosesByTaps) {
  Combo c;
  Fired = 0;
  hover(Vec2(0.8f, -0.8f));
  tapFinger(Vec2(-0.2f, 0.175f));
  EXPECT_TRUE(c.box.face.on);
  ASSERT_EQ(Gui.openContextMenu, &c.box.menu) << "a tap on the face opens the drop-down";
  tapFinger(Vec2(-0.2f, 0.115f - 0.04f * 2));
  frame();
  EXPECT_EQ(c.box.selected, 2);
  EXPECT_EQ(KV::Test::U(c.box.face.text), u"blue");
  // The tap on the face opens the drop-down without a report; the choice of a row reports once.
  EXPECT_EQ(Fired, 1);
  EXPECT_TRUE(c.box.menu.hidden);
  EXPECT_FALSE(c.box.face.on);
}

// The mouse acting as a finger: the button and its touch arrive together and act once.
TEST_F(Menus, EmulatedTouchesOpenTheBarAndRunAnItemOnce) {
  // The setting is global, so it is switched off again at the end for the tests that follow.
  TouchEmulation = true;
  {
    // The block ends the bar's life before the combo box is built, so the second half starts
    // without the bar or its menus on the desktop.
    Bar b;
    Flt fileX = std::round((-1.25f + b.bar.entries[0].width * 0.5f) / 0.005f) * 0.005f;
    click(Vec2(fileX, 0.97f));
    ASSERT_EQ(Gui.openContextMenu, &b.menu(0)) << "a tap on an entry opens its menu";
    CMenu &file = b.menu(0);
    Flt newY = std::round((file.rect.max.y - 0.03f) / 0.005f) * 0.005f;
    click(Vec2(fileX, newY));
    // Were the button and its touch both acted on, the counter would be 2. In the half below, a
    // face toggled twice would end up closed.
    EXPECT_EQ(Opened, 1) << "a tap on an item runs it once";
    EXPECT_EQ(Gui.openContextMenu, nullptr);
  }
  {
    Combo c;
    Fired = 0;
    click(Vec2(-0.2f, 0.175f));
    EXPECT_EQ(Gui.openContextMenu, &c.box.menu) << "the face toggles once";
    click(Vec2(-0.2f, 0.115f - 0.04f));
    frame();
    EXPECT_EQ(c.box.selected, 1);
    EXPECT_EQ(Fired, 1);
  }
  TouchEmulation = false;
}

// --- records ---

struct Bytes : Test::ByteFields<Bytes> {};

// This is the head shared by the records here: the combo box, its face and the old text line each
// start with it, and their own bytes are appended.
Bytes Common() { return Bytes().u8(2).u8(0).u8(0).rect(0, -0.06f, 0.4f, 0).text(""); }
Bytes Face() {
  return Common().u8(2).u8(2).u8(0).u8(0).u8(0).u8(255).u8(255).u8(255).u8(255).f32(1).f32(0.03f).u8(0).text("blue").text("");
}

// These tests need no input or frames, but loading attaches the drop-down to the active desktop,
// so the Gui has to exist.
class ComboRecords : public testing::Test {
 protected:
  void SetUp() override { Gui.create(); }
  void TearDown() override { Gui.del(); }
};

TEST_F(ComboRecords, VersionsRoundTripsAndDamage) {
  Bytes oldLine = Common().u8(0).u8(1).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).f32(0).raw8("old");
  const struct {
    Int version;
    Bytes body;
  } cases[] = {
      {1, Bytes().u8(1).u8(1).u32(2).add(Face())},
      {0, Bytes().u8(1).u8(1).u32(0xDEADBEEF).u32(2).add(oldLine).add(Face())}, // 4 skipped bytes, a text line
  };
  for (const auto &k : cases) {
    Bytes b = Common().u8(k.version).add(k.body);
    File f(b.v.data(), Long(b.v.size()));
    ComboBox c;
    ASSERT_TRUE(c.load(f)) << k.version;
    // Nothing may be left over: a wrong count of skipped bytes in either version would show here,
    // even if the fields looked right.
    EXPECT_EQ(f.left(), 0) << k.version;
    EXPECT_EQ(c.type, GO_COMBOBOX);
    EXPECT_TRUE(c.focusable);
    EXPECT_EQ(c.flags, 1);
    // Rows are not part of the record, so the index can't be checked while loading. select, in
    // contrast, turns an index out of range into -1.
    EXPECT_EQ(c.selected, 2) << "kept though the drop-down has no rows yet";
    EXPECT_EQ(KV::Test::U(c.face.text), u"blue");
    EXPECT_EQ(c.face.parent, &c);
    EXPECT_EQ(c.menu.ownerObj, &c);
    EXPECT_EQ(c.menu.parent, Gui.activeDesktop) << "the drop-down lives on the desktop";
    File out;
    ASSERT_TRUE(c.save(out.writeMemory()));
    out.pos(0);
    std::vector<Byte> saved(size_t(out.size()));
    out.get(saved.data(), Int(saved.size()));
    // The saved bytes are compared for version 1 alone. The version 0 record is checked by its
    // loaded fields.
    if (k.version == 1) {
      EXPECT_EQ(saved, b.v) << "the round trip is byte-identical";
    }
  }
  // Version 2 is above the newest one known, and the load must fail even though the rest is laid
  // out like version 1.
  Bytes newer = Common().u8(2).u8(1).u8(1).u32(2).add(Face());
  File g(newer.v.data(), Long(newer.v.size()));
  ComboBox c;
  EXPECT_FALSE(c.load(g));

  // The store is shared, so its mode is remembered here and put back after the damaged loads.
  Int imageMode = ImageStore.mode;
  ImageStore.mode = RESOURCE_NULL;
  for (const auto &k : cases) {
    std::vector<Byte> good = Common().u8(k.version).add(k.body).v;
    auto load = [](const std::vector<Byte> &bytes) {
      File h(bytes.data(), Long(bytes.size()));
      ComboBox box;
      // The result is ignored on purpose: a damaged record may load or be refused, and the test
      // asks only that the call returns.
      box.load(h);
    };
    // Every shorter prefix is tried, from no bytes up to one byte less than the full record.
    for (size_t n = 0; n < good.size(); n++) load(std::vector<Byte>(good.begin(), good.begin() + Long(n)));
    for (size_t i = 0; i < good.size(); i++)
      for (Byte x : {0x01, 0x5A, 0xFF}) {
        // Each round starts from an intact copy, so one byte is damaged at a time. The masks flip
        // its lowest bit, four bits or all eight.
        std::vector<Byte> bad = good;
        bad[i] ^= x;
        load(bad);
      }
  }
  ImageStore.mode = imageMode;
}

TEST_F(ComboRecords, AnObjectsFileHoldsListsMenusAndComboBoxes) {
  auto record = [](GuiObjRecord &r, const char *name, UInt type, UInt parentType) {
    // Clearing the record first leaves a zero after the copied name and in the members that are
    // not set. The characters are widened one by one, which suits plain ASCII names.
    std::memset(&r, 0, sizeof(r));
    for (Int i = 0; name[i]; i++) r.name[i] = Char(name[i]);
    r.type = Byte(type);
    r.parentType = Byte(parentType);
    r.parentTab = -1;
  };
  GuiObjSet set;
  set.windows.New().create(Rectangle(-0.5f, -0.3f, 0.5f, 0.3f), Str(u"w"));
  set.regions.New().create().setRect(Rectangle(0, -0.3f, 0.4f, 0));
  set.lists.New().create();
  set.comboBoxes.New().create(Rectangle(0.5f, -0.1f, 0.9f, 0)).selected = 1;
  set.menus.New();
  set.cmenus.New().create();
  // One row in the table for each of the six objects made above. There is one object of each type,
  // so a type is enough to tell which object a row describes.
  set.table.setNum(6);
  record(set.table[0], "w", GO_WINDOW, 0);
  record(set.table[1], "r", GO_REGION, GO_WINDOW);
  record(set.table[2], "l", GO_LIST, GO_REGION);
  record(set.table[3], "c", GO_COMBOBOX, GO_WINDOW);
  record(set.table[4], "m", GO_MENU, GO_WINDOW);
  record(set.table[5], "cm", GO_CMENU, 0);
  File f;
  ASSERT_TRUE(set.save(f.writeMemory()));
  f.pos(0);
  GuiObjSet loaded;
  ASSERT_TRUE(loaded.load(f));
  _List *l = static_cast<_List *>(loaded.find(Str(u"l"), GO_LIST));
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->type, GO_LIST);
  // The parent is compared with the region found by name in the loaded set, so the link must lead
  // to the new region and not to the one that was saved.
  EXPECT_EQ(l->parent, loaded.find(Str(u"r"), GO_REGION));
  ComboBox *c = static_cast<ComboBox *>(loaded.find(Str(u"c"), GO_COMBOBOX));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->selected, 1);
  Menu *m = static_cast<Menu *>(loaded.find(Str(u"m"), GO_MENU));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->type, GO_MENU);
  // The bar was added without a size of its own, so this height comes from the layout done while
  // loading.
  EXPECT_NEAR(m->rect.height(), 0.055f, 1e-6f) << "laid along the top of the window";
  EXPECT_EQ(loaded.find(Str(u"cm"), GO_CMENU)->type, GO_CMENU);
  File again;
  ASSERT_TRUE(loaded.save(again.writeMemory()));
  // A second save must be as long as the first. The lengths are compared, not the bytes.
  EXPECT_EQ(again.size(), f.size());
}

} // namespace
} // namespace KV
