// The data-bound list driven as a user drives it: clicks with Ctrl and Shift, the pending click,
// keys with and without wrapping, paging, type-ahead, sort keys, column widths and resizing,
// zoom; and its row tests and layout computed by hand.
#include "gui/CMenu.h"
#include "gui/Gui.h"
#include "gui/List.h"
#include "gui/Region.h"
#include "gui/Window.h"
#include "input/Touch.h"

#include "GuiFixture.h"
#include "TestUtil.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <cstddef>

namespace KV {
namespace {

// The list finds a member of a record by its byte offset, so any type can be a row as long as each
// column and option is given the matching offsetof. The desc text stays empty until the tooltip
// test fills it and sets descOffset.
struct Item {
  Str name;
  Flt value = 0;
  Str desc;
};

// A window of 1 x 0.6 centred on the screen (client origin (-0.5, 0.245)), a region filling its
// left 0.6 x 0.5, and a list in it with a name column (0.3) and a value column (0.2). With the
// header, row r is centred at y = 0.165 - 0.05 r; x = -0.3 is inside the name column.
struct Scene {
  Window win;
  Region region;
  _List list;
  Memc<Item> items;
  // Values count up from 1 in the order of the names, so {"a", "b"} holds 1 and 2. The list hands
  // back addresses inside items, so that array has to stay alive and in place for as long as the
  // list is used.
  Scene(std::initializer_list<const char *> names, UInt flags = LIST_SORTABLE | LIST_TYPE_SEARCH) {
    win.create(Rectangle(-0.5f, -0.3f, 0.5f, 0.3f), Str(u"list"));
    Gui.activeDesktop->add(win);
    region.create().setRect(Rectangle(0, -0.5f, 0.6f, 0));
    win.add(region);
    Flt v = 0;
    for (const char *n : names) {
      Item &it = items.New();
      it.name = n;
      it.value = v += 1;
    }
    ListColumn cols[2] = {{MEMBER_STR, Int(offsetof(Item, name)), Int(sizeof(Str)), 0.3f, Str(u"Name")},
                          {MEMBER_REAL, Int(offsetof(Item, value)), 4, 0.2f, Str(u"Value")}};
    list.create();
    list.flags = flags;
    list.setColumns(cols, 2);
    region.add(list);
    list.setData(items);
  }
};

// The client top 0.245 less the header 0.055 leaves 0.19, the first row of 0.05 ends at 0.14, and
// its middle is 0.165. This holds while the region is unscrolled and the row height is 0.05.
Flt RowY(Int r) { return 0.165f - 0.05f * r; }

class Lists : public GuiInput {
 protected:
  void SetUp() override {
    GuiInput::SetUp();
    Clock.speed = 1;
  }
  // The key stays down for a whole frame before its release is pushed, so the press and the
  // release are handled in separate frames. A tap therefore costs two frames of clock time.
  static void tap(SDL_Scancode code) {
    key(code, true);
    frame();
    key(code, false);
    frame();
  }
  static void type(const char *text) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_TEXTINPUT;
    // SDL's text field holds 32 bytes, so at most 31 are copied, and the zeroed event supplies the
    // terminator. Longer text is cut. The event is only pushed here; the caller must run frames
    // for the list to read it.
    size_t n = std::min(std::strlen(text), sizeof(e.text.text) - 1);
    std::memcpy(e.text.text, text, n);
    push(e);
  }
  // The indices are sorted so that a comparison does not depend on the order in which the rows
  // were added.
  static std::vector<Int> selection(const _List &l) {
    std::vector<Int> s;
    for (Int i = 0; i < l.selection.count; i++) s.push_back(l.selection[i]);
    std::sort(s.begin(), s.end());
    return s;
  }
};

TEST_F(Lists, CtrlShiftAndThePendingClickInMultipleSelection) {
  Scene s({"a", "b", "c", "d", "e"}, LIST_MULTI_SELECT);
  click(Vec2(-0.3f, RowY(1)));
  EXPECT_EQ(s.list.cursor, 1);
  EXPECT_EQ(selection(s.list), std::vector<Int>({1}));
  key(SDL_SCANCODE_LSHIFT, true);
  // The range runs from the cursor, left on row 1 by the click before, to the clicked row 3.
  click(Vec2(-0.3f, RowY(3)));
  key(SDL_SCANCODE_LSHIFT, false);
  frame();
  EXPECT_EQ(selection(s.list), std::vector<Int>({1, 2, 3})) << "Shift adds every row between, inclusive";
  EXPECT_EQ(s.list.cursor, 3);
  key(SDL_SCANCODE_LCTRL, true);
  click(Vec2(-0.3f, RowY(2)));
  key(SDL_SCANCODE_LCTRL, false);
  frame();
  EXPECT_EQ(selection(s.list), std::vector<Int>({1, 3})) << "Ctrl on a selected row removes it";

  hover(Vec2(-0.3f, RowY(1)));
  // Press and release are sent apart here, with a frame after each, because the state between them
  // is the point: the press only notes row 1 in pendingClick, and the selection {1, 3} is reduced
  // when the button comes up.
  button(SDL_BUTTON_LEFT, true);
  frame();
  EXPECT_EQ(s.list.pendingClick, 1);
  EXPECT_EQ(selection(s.list), std::vector<Int>({1, 3})) << "a press on a selected record keeps the selection";
  button(SDL_BUTTON_LEFT, false);
  frame();
  EXPECT_EQ(selection(s.list), std::vector<Int>({1})) << "the release selects it alone";
  EXPECT_EQ(s.list.pendingClick, -1);

  click(Vec2(-0.3f, -0.2f)); // below the last row
  EXPECT_EQ(s.list.cursor, -1);
  EXPECT_TRUE(s.list.selection.count == 0);
}

TEST_F(Lists, ATitleRowOnlyMovesTheCursor) {
  struct Row {
    Str name, title;
  };
  Scene s({"a"}, LIST_MULTI_SELECT);
  Memc<Row> rows;
  // Each New() makes another record, so these two lines give two rows: row 0 with a name and an
  // empty title, and row 1 with a title, which makes it a title row.
  rows.New().name = u"x";
  rows.New().title = u"Group";
  ListColumn col(MEMBER_STR, Int(offsetof(Row, name)), Int(sizeof(Str)), 0.3f, Str(u"Name"));
  s.list.setColumns(&col, 1);
  s.list.titleOffset = Int(offsetof(Row, title));
  s.list.setData(rows);
  click(Vec2(-0.3f, RowY(0)));
  // This click moves the cursor off row 0 but leaves row 0 selected, so the cursor and the
  // selection may differ.
  click(Vec2(-0.3f, RowY(1)));
  EXPECT_EQ(s.list.cursor, 1);
  EXPECT_EQ(selection(s.list), std::vector<Int>({0})) << "the title row is never selected";
}

TEST_F(Lists, KeysWrapOnlyWithTheFlag) {
  Scene s({"a", "b", "c", "d"});
  s.list.activate();
  ASSERT_EQ(Gui.keyboardFocus, &s.list);
  tap(SDL_SCANCODE_DOWN);
  EXPECT_EQ(s.list.cursor, 0) << "Down from no row goes to row 0";
  tap(SDL_SCANCODE_UP);
  EXPECT_EQ(s.list.cursor, 0) << "no wrap: Up stops at the first row";
  tap(SDL_SCANCODE_END);
  EXPECT_EQ(s.list.cursor, 3);
  tap(SDL_SCANCODE_DOWN);
  EXPECT_EQ(s.list.cursor, 3);
  s.list.flags |= LIST_WRAP;
  tap(SDL_SCANCODE_DOWN);
  EXPECT_EQ(s.list.cursor, 0) << "wrapping past the last row";
  tap(SDL_SCANCODE_UP);
  EXPECT_EQ(s.list.cursor, 3) << "and before the first";
  // No row is -1, and stepping down from it must give 0 under the wrapping rule as well as without
  // it.
  s.list.cursor = -1;
  tap(SDL_SCANCODE_DOWN);
  EXPECT_EQ(s.list.cursor, 0) << "Down from no row goes to row 0 with wrapping too";
  tap(SDL_SCANCODE_HOME);
  EXPECT_EQ(s.list.cursor, 0);
}

TEST_F(Lists, PagesByTheRegionAndByHalfAShortMenu) {
  std::initializer_list<const char *> many = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "17", "18", "19"};
  Scene s(many);
  s.list.activate();
  // The cursor starts at -1 but the page counts from row 0: the result is 0 + 8 = 8, not -1 + 8 =
  // 7.
  tap(SDL_SCANCODE_PAGEDOWN);
  // The region's client is 0.5 high less the header 0.055: 8 whole rows of 0.05.
  EXPECT_EQ(s.list.cursor, 8);
  tap(SDL_SCANCODE_PAGEUP);
  EXPECT_EQ(s.list.cursor, 0);
  tap(SDL_SCANCODE_PAGEUP);
  EXPECT_EQ(s.list.cursor, 0) << "clamped without wrapping";
  EXPECT_GT(s.region.vertical.target + s.region.vertical.offsetValue, -1);

  MenuNode root;
  root.add(Str(u"one"));
  root.add(Str(u"two"));
  root.add(Str(u"three"));
  CMenu menu;
  menu.create();
  menu.create(root);
  Gui.activeDesktop->add(menu);
  menu.setPos(Vec2(0.5f, 0.5f));
  menu.activate();
  ASSERT_EQ(Gui.keyboardFocus, &menu.list);
  // Half of three rows, rounded down, is one, so the cursor goes from 0 to 1 and not straight to
  // the last row.
  menu.list.cursor = 0;
  tap(SDL_SCANCODE_PAGEDOWN);
  EXPECT_EQ(menu.list.cursor, 1) << "a page covering all three rows is halved";
}

TEST_F(Lists, RowsOfHeightZeroPageByOne) {
  Scene s({"a", "b", "c", "d"});
  // With no height there is no count of rows in a page and no row for a given y. Paging then falls
  // back to a step of one, and a click counts as a click on no row, which clears the cursor.
  s.list.setElementHeight(0);
  s.list.activate();
  s.list.cursor = 0;
  tap(SDL_SCANCODE_PAGEDOWN);
  EXPECT_EQ(s.list.cursor, 1) << "no division by the row height";
  click(Vec2(-0.3f, RowY(0)));
  EXPECT_EQ(s.list.cursor, -1) << "and no row under the mouse";
}

TEST_F(Lists, TypeAheadSearchesForgetsAndStopsAt31Characters) {
  Scene s({"apple", "apricot", "banana", "blueberry", "cherry"});
  s.list.activate();
  type("b");
  frame();
  EXPECT_EQ(s.list.cursor, 2);
  // The search text is now "bL". Banana no longer matches it, so the cursor goes on from row 2 to
  // blueberry in row 3.
  type("L");
  frame();
  EXPECT_EQ(s.list.cursor, 3) << "the typed text grows, compared without case";
  EXPECT_FLOAT_EQ(s.list.typedTime, 0.9f);
  // The two counts bracket the time limit: 17 frames leave the text in place and 19 end it, which
  // puts a frame at about 0.05 s. Changing the frame time of the fixture means changing both
  // counts.
  frames(17);
  EXPECT_EQ(s.list.typedLength, 2) << "kept until 0.9 s have passed";
  frames(2);
  EXPECT_EQ(s.list.typedLength, 0) << "then forgotten";
  // Cherry is found only because the old text is gone; "blc" would match no row.
  type("c");
  frame();
  EXPECT_EQ(s.list.cursor, 4);

  frames(20);
  type("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"); // 31 characters, one a frame
  frames(31);
  EXPECT_EQ(s.list.typedLength, 31);
  // One idle frame lets the time fall below 0.9, so that a new time set by the next character
  // would show up in the comparison.
  frame();
  Flt t = s.list.typedTime;
  EXPECT_LT(t, 0.9f);
  type("y");
  frame();
  EXPECT_EQ(s.list.typedLength, 31) << "the 32nd character is swallowed";
  // The times are exactly equal, so the frame that swallows the character does not count the time
  // down either.
  EXPECT_EQ(s.list.typedTime, t) << "without a search or a new time";
}

TEST_F(Lists, SortKeysByHeaderClicksAndByCode) {
  Scene s({"b", "a", "c", "a"});
  // The values are replaced so that the order by value differs from both the order of the data and
  // the ascending order by name.
  s.items[0].value = 2;
  s.items[1].value = 5;
  s.items[2].value = 1;
  s.items[3].value = 3;
  s.list.setData(s.items);
  auto order = [&] {
    std::vector<Int> o;
    for (Int v = 0; v < s.list.visibleCount; v++) o.push_back(s.list.visibleToIndex(v));
    return o;
  };
  // The header strip: y 0.19..0.245; Name x -0.5..-0.2, Value x -0.2..0.
  click(Vec2(-0.35f, 0.22f));
  EXPECT_EQ(s.list.sortColumn[0], 0);
  EXPECT_FALSE(s.list.descending[0]);
  // The names b, a, c, a sort to a (1), a (3), b (0), c (2); the two equal names stay in the order
  // of the data.
  EXPECT_EQ(order(), std::vector<Int>({1, 3, 0, 2})) << "by name; the data never moves";
  EXPECT_EQ(KV::Test::U(s.items[0].name), u"b");
  click(Vec2(-0.1f, 0.22f));
  EXPECT_EQ(s.list.sortColumn[0], 1);
  EXPECT_EQ(s.list.sortColumn[1], 0);
  // The values 2, 5, 1, 3 sort upwards to records 2, 0, 3, 1. The name, primary until now, moves
  // down to become the secondary key.
  EXPECT_EQ(order(), std::vector<Int>({2, 0, 3, 1}));
  click(Vec2(-0.1f, 0.22f));
  EXPECT_TRUE(s.list.descending[0]) << "the primary column toggles";
  EXPECT_EQ(order(), std::vector<Int>({1, 3, 0, 2}));
  // Sorting by name, descending, pushes the value key into second place with its descending flag.
  // The -1 in the next call asks for no direction of its own, so the value key returns as it was
  // and the name key keeps its flag behind it.
  s.list.sortBy(0, 1);
  s.list.sortBy(1, -1);
  EXPECT_EQ(s.list.sortColumn[0], 1);
  EXPECT_TRUE(s.list.descending[0]) << "the secondary key comes back with its old direction";
  EXPECT_TRUE(s.list.descending[1]);
  // The two records named a hold 5 and 3, so the descending value puts record 1 before record 3;
  // an ascending one would swap them.
  s.list.sortBy(0, 0);
  EXPECT_EQ(order(), std::vector<Int>({1, 3, 0, 2})) << "ties on the name broken by the value, descending";

  // The cursor is a visible row, not a record index. Record 2, named c, sits in row 3 now and in
  // row 0 once the names descend, so the sort has to move the cursor with it.
  s.list.cursor = s.list.visibleIndexOf(&s.items[2]);
  s.list.sortBy(0, 1);
  EXPECT_EQ(s.list.visibleElement(s.list.cursor), &s.items[2]) << "the cursor stays on its record";
  s.list.flags &= ~LIST_SORTABLE;
  std::vector<Int> before = order();
  s.list.sortBy(0, 0);
  EXPECT_EQ(order(), before) << "without the flag nothing sorts";
}

TEST_F(Lists, ColumnWidthRulesAndResizingByTheHeaderEdge) {
  Scene s({"a", "a much longer name"}, LIST_SORTABLE | LIST_RESIZE_COLUMNS);
  // This is a copy of the style, so setting its size to the row height 0.05 measures the text as
  // the list draws it without changing the list.
  TextStyle ts = s.list.style();
  ts.size = Vec2(0.05f, 0.05f);
  Flt widest = ts.textWidth(u"a much longer name") + 0.02f;
  // Negative widths are rules and not sizes: -1 fits the widest text plus 0.02, -2 takes the
  // parent's client width, -3 the larger of the two, and an unknown one such as -7 gives 0.
  s.list.setColumnWidth(0, -1);
  EXPECT_NEAR(s.list.columnWidth(0), widest, 1e-5f);
  s.list.setColumnWidth(0, -2);
  EXPECT_NEAR(s.list.columnWidth(0), s.region.clientRect.width(), 1e-5f) << "the parent's client width";
  s.list.setColumnWidth(0, -3);
  EXPECT_NEAR(s.list.columnWidth(0), Max(widest, s.region.clientRect.width()), 1e-5f);
  s.list.setColumnWidth(0, -7);
  EXPECT_EQ(s.list.columnWidth(0), 0);
  // A plain width is put back before the drag, because the mouse positions below count on the edge
  // at 0.3.
  s.list.setColumnWidth(0, 0.3f);
  EXPECT_NEAR(s.list.columns[1].header.rect.min.x, 0.3f, 1e-6f);

  // The Name header's right edge lies at x = -0.2 on the screen.
  hover(Vec2(-0.21f, 0.22f));
  EXPECT_EQ(s.list.columns[0].header.edge, 1);
  button(SDL_BUTTON_LEFT, true);
  frame();
  moveTo(Vec2(-0.31f, 0.22f));
  frame();
  // The mouse went 0.1 to the left, from -0.21 to -0.31, so the width goes from 0.3 to 0.2. The
  // grip's distance of 0.01 from the edge is kept.
  EXPECT_NEAR(s.list.columnWidth(0), 0.2f, 0.002f) << "the column follows the mouse";
  moveTo(Vec2(-0.6f, 0.22f));
  frame();
  // Following the mouse to -0.6 would give 0.3 - 0.39 = -0.09, which the lower limit replaces.
  EXPECT_NEAR(s.list.columnWidth(0), 0.03f, 1e-5f) << "not narrower than 0.03";
  button(SDL_BUTTON_LEFT, false);
  frame();
  EXPECT_EQ(s.list.sortColumn[0], -1) << "a resize is no header click";
}

TEST_F(Lists, CtrlWheelZoomsWithinItsLimits) {
  Scene s({"a", "b"}, LIST_ZOOMABLE);
  key(SDL_SCANCODE_LCTRL, true);
  hover(Vec2(-0.3f, RowY(0)));
  ASSERT_EQ(Gui.wheelTarget, &s.list);
  wheel(1);
  frame();
  EXPECT_NEAR(s.list.zoom, 1.2f, 1e-5f);
  EXPECT_NEAR(s.list.rowHeight, 0.06f, 1e-6f);
  // Each notch multiplies by 1.2. The first of these reaches 1.2 * 1.2 = 1.44, and the other two
  // must change nothing.
  for (Int i = 0; i < 3; i++) {
    wheel(1);
    frame();
  }
  EXPECT_NEAR(s.list.zoom, 1.44f, 1e-5f) << "held at the upper limit";
  key(SDL_SCANCODE_LCTRL, false);
  frame();
  Flt z = s.list.zoom;
  hover(Vec2(-0.3f, RowY(0)));
  wheel(1);
  frame();
  EXPECT_EQ(s.list.zoom, z) << "without Ctrl the wheel does not zoom";
}

TEST(ListRows, RowTestsAndAZeroRowHeight) {
  _List l;
  l.create();
  Memc<Item> items;
  for (Int i = 0; i < 3; i++) items.New().value = Flt(i);
  ListColumn col(MEMBER_REAL, Int(offsetof(Item, value)), 4, 0.2f, Str(u"v"));
  l.setColumns(&col, 1);
  l.setData(items);
  GuiContext c;
  c.offset = Vec2(0, 1);
  c.client = c.clip = Rectangle(0, 0, 1, 1);
  // The origin is at y = 1, so the header covers 1 to 0.945 and the rows follow down to 0.895,
  // 0.845 and 0.795. The points lie just inside or outside those edges: 0.896 is still row 0 and
  // 0.894 is row 1.
  const struct {
    Flt y;
    Int row;
  } cases[] = {{0.97f, -1}, {0.944f, 0}, {0.896f, 0}, {0.894f, 1}, {0.80f, 2}, {0.79f, -1}};
  for (const auto &k : cases) EXPECT_EQ(l.rowAt(c, k.y), k.row) << k.y;
  // Row tops are measured downwards and include the header: 0.055 + 2 * 0.05. The content height
  // adds the third row.
  EXPECT_FLOAT_EQ(l.rowTop(2), 0.155f);
  EXPECT_FLOAT_EQ(l.contentSize.y, 0.205f);
  l.setElementHeight(0);
  for (const auto &k : cases) EXPECT_EQ(l.rowAt(c, k.y), -1) << "no rows at height 0";
}

TEST_F(Lists, BindingKeepsTheCursorOnlyWhenAsked) {
  Scene s({"a", "b", "c"}, LIST_MULTI_SELECT);
  s.list.cursor = 2;
  s.list.selection.add(2);
  // One flag for each record: records 0 and 2 become visible rows 0 and 1. The cursor stood at 2,
  // which is no longer a visible row.
  Byte visible[3] = {1, 0, 1};
  s.list.setData(s.items.data, 3, Int(sizeof(Item)), visible, true);
  EXPECT_EQ(s.list.visibleCount, 2);
  EXPECT_EQ(s.list.cursor, -1) << "a cursor past the new rows goes";
  EXPECT_EQ(s.list.indexToVisible(1), -1);
  EXPECT_EQ(s.list.visibleToIndex(1), 2);
  // The selection holds record indices, so entry 2 survives with two visible rows; it goes below,
  // when the data shrinks to records 0 and 1.
  EXPECT_EQ(s.list.selection.count, 1);
  s.list.setData(s.items.data, 2, Int(sizeof(Item)), nullptr, true);
  EXPECT_EQ(s.list.selection.count, 0) << "entries past the data go";
  s.list.clearData();
  EXPECT_EQ(s.list.elementAt(0), nullptr);
  click(Vec2(-0.3f, RowY(0)));
  EXPECT_EQ(s.list.cursor, -1) << "an empty list ignores clicks";
}

// A tree record: a name and its children.
struct Node {
  Str name;
  Memv children;
  // The container is untyped, so it is told the element size and how to construct and destroy a
  // node. Running this in the constructor makes every child ready to take children of its own.
  Node() { children.init(UInt(sizeof(Node)), 4, ElmCtorOf<Node>(), ElmDtorOf<Node>()); }
  // The new child is returned, so chained calls go one level deeper each time:
  // add(u"a1").add(u"a1x") puts a1x under a1.
  Node &add(const char16_t *n) {
    Node &c = *static_cast<Node *>(children.add());
    c.name = n;
    return c;
  }
};

TEST(ListTree, RowsInDepthFirstOrderThroughHiddenRecords) {
  Node root;
  Node &a = root.add(u"a");
  a.add(u"a1").add(u"a1x");
  root.add(u"b").add(u"b1");
  _List l;
  l.create();
  l.flags = 0;
  ListColumn col(MEMBER_STR, Int(offsetof(Node, name)), Int(sizeof(Str)), 0.3f, Str(u"Name"));
  l.setColumns(&col, 1);
  Byte visible[5] = {1, 0, 1, 1, 1}; // a, (a1), a1x, b, b1
  // The list walks down by the offset of the children member. The flags follow the depth-first
  // numbering, and hiding a1 does not hide its child a1x.
  l.setTree(root.children, Int(offsetof(Node, children)), visible);
  ASSERT_EQ(l.dataCount, 5);
  ASSERT_EQ(l.visibleCount, 4);
  const char16_t *want[4] = {u"a", u"a1x", u"b", u"b1"};
  for (Int v = 0; v < 4; v++)
    EXPECT_EQ(KV::Test::U(static_cast<const Node *>(l.visibleElement(v))->name), want[v]) << v;
  EXPECT_EQ(l.indexOf(&a), 0);
  l.flags = LIST_SORTABLE;
  l.sortBy(0, 1);
  EXPECT_EQ(KV::Test::U(static_cast<const Node *>(l.visibleElement(0))->name), u"b1") << "sorted through the maps";
}

TEST_F(Lists, AnImageHeaderSwitchesToIconsFlowedAndHitByHand) {
  struct Pic {
    Str name;
    Image *image;
  };
  Image image; // 64 x 32 pixels: icons of 0.1 x 0.05
  image.w = 64;
  image.h = 32;
  Scene s({"a"});
  Memc<Pic> pics;
  // The records share one image, so the icons are of equal size and the flow can be worked out by
  // hand.
  for (Int i = 0; i < 12; i++) pics.New().image = &image;
  ListColumn cols[2] = {{MEMBER_STR, Int(offsetof(Pic, name)), Int(sizeof(Str)), 0.3f, Str(u"Name")},
                        {MEMBER_IMAGE_PTR, Int(offsetof(Pic, image)), Int(sizeof(Image *)), 0.1f, Str(u"Pic")}};
  s.list.setColumns(cols, 2);
  s.list.setData(pics);
  ASSERT_EQ(s.list.imageColumn, 1);
  click(Vec2(-0.15f, 0.22f)); // the image column's header
  ASSERT_EQ(s.list.viewMode, 1) << "a click on an image header toggles icon mode";
  // The flow's limit is the region's width less its bar, 0.55: five icons a line, three lines.
  ASSERT_EQ(s.list.flowRects.count, 12);
  // Five icons of 0.1 end at 0.5 and a sixth would end at 0.6, beyond the limit, so icon 4 closes
  // the first line and icon 5 starts the next.
  EXPECT_NEAR(s.list.flowRects[4].min.x, 0.4f, 1e-6f);
  EXPECT_NEAR(s.list.flowRects[5].min.x, 0, 1e-6f);
  EXPECT_NEAR(s.list.flowRects[5].max.y, -0.05f, 1e-6f);
  EXPECT_NEAR(s.list.contentSize.y, 0.15f + 0.055f, 1e-5f);
  // Rows start at y 0.19 on the screen, x -0.5.
  click(Vec2(-0.25f, 0.115f));
  EXPECT_EQ(s.list.cursor, 7) << "line 1, third icon";
  click(Vec2(-0.45f, 0.065f));
  EXPECT_EQ(s.list.cursor, 10);
  click(Vec2(-0.15f, 0.065f));
  EXPECT_EQ(s.list.cursor, -1) << "past the last icon of the last line";
  s.list.cursor = 3;
  s.list.activate();
  tap(SDL_SCANCODE_RIGHT);
  EXPECT_EQ(s.list.cursor, 4) << "Right steps in icon mode";
}

TEST_F(Lists, TheTooltipIsTheRecordsText) {
  Scene s({"a", "b"});
  // The text is set after the data was bound and shows without binding again, since the list reads
  // the record itself.
  s.items[1].desc = u"second";
  s.list.descOffset = Int(offsetof(Item, desc));
  hover(Vec2(-0.3f, RowY(1)));
  frame();
  ASSERT_EQ(Gui.tooltipObject, &s.list);
  EXPECT_EQ(s.list.lit, 1);
  EXPECT_EQ(std::u16string(s.list.recordDesc()), u"second");
}

// --- touches ---

TEST_F(Lists, ATapSelectsTheRowAloneAndOneFingerDraggedDoesNotScroll) {
  std::initializer_list<const char *> many = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "17", "18", "19"};
  Scene s(many, LIST_MULTI_SELECT);
  // The columns are made wider than the region so that a sideways pan would be possible and its
  // absence means something.
  s.list.setColumnWidth(0, 1.0f);
  frame();
  s.list.selection.add(1);
  s.list.selection.add(3);
  hover(Vec2(0.8f, 0.8f)); // the mouse away from the list
  Int f = -1;
  touchFrame([&] { f = putFinger(Vec2(-0.3f, RowY(2))); });
  ASSERT_EQ(Touches[f].guiObj, &s.list);
  EXPECT_EQ(Gui.keyboardFocus, &s.list) << "the tap activates the list";
  EXPECT_EQ(s.list.cursor, 2);
  EXPECT_EQ(selection(s.list), std::vector<Int>({2})) << "a tap selects the row alone, Ctrl or not";
  Flt h = s.region.horizontal.offsetValue, v = s.region.vertical.offsetValue;
  // The finger moves left as well as down, so a pan along either axis would show in the offsets
  // taken above.
  for (Int r = 3; r <= 5; r++) {
    Touches[f].pos = Vec2(-0.3f - 0.02f * r, RowY(r));
    frame();
  }
  EXPECT_EQ(s.list.cursor, 5) << "the row follows the finger";
  EXPECT_EQ(selection(s.list), std::vector<Int>({5}));
  EXPECT_EQ(s.region.horizontal.offsetValue, h) << "one finger does not pan";
  EXPECT_EQ(s.region.vertical.offsetValue, v);
  touchFrame([&] { liftFinger(f); });
  frame();
  EXPECT_EQ(Touches.count, 0);
  EXPECT_EQ(selection(s.list), std::vector<Int>({5})) << "lifting keeps the choice";
}

TEST_F(Lists, TwoFingersPanTheRegionByTheirMeanMovement) {
  std::initializer_list<const char *> many = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "17", "18", "19"};
  Scene s(many);
  s.list.setColumnWidth(0, 1.0f); // 1.2 wide in a 0.6 region: both bars
  frame();
  ASSERT_GT(s.region.horizontal.total, s.region.horizontal.page);
  ASSERT_GT(s.region.vertical.total, s.region.vertical.page);
  hover(Vec2(0.8f, 0.8f));
  Int a = -1, b = -1;
  touchFrame([&] {
    a = putFinger(Vec2(-0.35f, RowY(1)));
    b = putFinger(Vec2(-0.2f, RowY(3)));
  });
  EXPECT_EQ(s.region.horizontal.offsetValue, 0);
  EXPECT_EQ(s.region.vertical.offsetValue, 0);
  // Both fingers drag up and left: the content follows them, showing what lies below and right.
  Touches[a].pos += Vec2(-0.1f, 0.1f);
  // Moving left and up raises both offsets. The mean of two equal moves is the move itself, 0.1 on
  // each axis.
  Touches[b].pos += Vec2(-0.1f, 0.1f);
  frame();
  EXPECT_NEAR(s.region.horizontal.offsetValue, 0.1f, 1e-4f) << "at once, without gliding";
  EXPECT_NEAR(s.region.vertical.offsetValue, 0.1f, 1e-4f);
  // The mean of 0.08 and 0 is 0.04, which takes the vertical offset from 0.1 to 0.14.
  Touches[a].pos += Vec2(0, 0.08f); // one finger alone: half of it
  frame();
  EXPECT_NEAR(s.region.vertical.offsetValue, 0.14f, 1e-4f);
  EXPECT_NEAR(s.region.horizontal.offsetValue, 0.1f, 1e-4f);
  touchFrame([&] {
    liftFinger(a);
    liftFinger(b);
  });
  frame();
  EXPECT_EQ(Touches.count, 0);
}

} // namespace
} // namespace KV
