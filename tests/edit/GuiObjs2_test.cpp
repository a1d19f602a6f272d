// The Gui editor's objects: their defaults, removal, and the ".gobj" writer against hand-made
// bytes, read back by the engine's reader and the editor's, round trips and damaged files.
#include "edit/GuiObjs2.h"
#include "graphics/Display.h"
#include "gui/Gui.h"
#include "misc/App.h"
#include "misc/File.h"

#include "ByteFields.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace KV {
namespace {

using Test::U;

// Checks an editor object set by saving it to memory and comparing or reloading the bytes. Bytes
// spells out a file by hand, field by field, while Saved, Control and Load move sets and single
// controls through in-memory files. The fixture creates a Gui around each test and offers build, a
// small nested scene, with fixture, the bytes that scene should save to. Later tests alter such
// bytes, by cutting, patching or writing them in the version 1 form, and look at what a set holds
// afterwards. Offsets into saved bytes assume a 9 byte header followed by 112 byte records.
struct Bytes : Test::ByteFields<Bytes> {
  Bytes &name16(const char *s, Int chars = 48) { return ByteFields::name16(s, chars); }
};

// Rewinds first, because writing leaves the position at the end. An empty file gives an empty
// vector without a read into a buffer that has no storage.
std::vector<Byte> Contents(File &f) {
  std::vector<Byte> out(size_t(f.size()));
  f.pos(0);
  if (!out.empty()) f.get(out.data(), Int(out.size()));
  return out;
}

// Checks that the save succeeded, so tests that expect damage call save on the set directly
// instead.
std::vector<Byte> Saved(const GuiObjs2 &set) {
  File f;
  f.writeMemory();
  EXPECT_TRUE(set.save(f));
  return Contents(f);
}

// A control's own record, as its type's save writes it, after its type byte.
std::vector<Byte> Control(const GuiObj &o) {
  // The type byte is written here because o.save writes only what follows it; a set's file needs
  // both for each control.
  File f;
  f.writeMemory();
  f.putByte(Byte(o.type));
  EXPECT_TRUE(o.save(f));
  return Contents(f);
}

// A template so the same bytes can go to the engine's GuiObjSet and to the editor's GuiObjs2. The
// file lives only for this call, so a temporary vector from the caller outlasts it.
template <typename Set> Bool Load(Set &set, const std::vector<Byte> &bytes) {
  File f(bytes.data(), Long(bytes.size()));
  return set.load(f);
}

class GuiObjs2Test : public testing::Test {
 protected:
  // Display.extent is global, so its old value is kept here and put back for the tests that
  // follow.
  Vec2 savedExtent = Vec2(1, 1);
  void SetUp() override {
    savedExtent = Display.extent;
    Display.extent = Vec2(1.25f, 1);
    Gui.create();
  }
  // Runs after the test body has returned, so sets local to a test are destroyed while the Gui
  // still exists.
  void TearDown() override {
    Gui.del();
    Display.extent = savedExtent;
  }

  // A button in tab 1 of a Tabs, the Tabs and a region in a window: in container order the
  // button (type 1) comes before its Tabs (14) and the window (19) that hold it.
  void build(GuiObjs2 &set) {
    // New returns the base type; each cast relies on New making the editor's own class for that
    // type number.
    auto &w = static_cast<Edit::Window2 &>(*set.New(GO_WINDOW));
    auto &r = static_cast<Edit::Region2 &>(*set.New(GO_REGION));
    auto &t = static_cast<Edit::Tabs2 &>(*set.New(GO_TABS));
    auto &b = static_cast<Edit::Button2 &>(*set.New(GO_BUTTON));
    w.setName(Str(u"Main"));
    r.setName(Str(u"Area"));
    t.setName(Str(u"Pages"));
    b.setName(Str(u"Go"));
    b.text = Str(u"go");
    Gui.activeDesktop->add(w);
    w.add(r);
    w.add(t);
    // Tab 1 is the second of the three a new Tabs has. It is what puts a 1 in the last field of
    // the button's record, where the others have -1.
    t.tab(1).add(b);
  }

  // Only the header and table are written by hand. The control records come from the set's own
  // objects, so a comparison with this tests the table and the order of the controls, not the
  // content of each control's record.
  std::vector<Byte> fixture(const GuiObjs2 &set) {
    Bytes b;
    // Four magic bytes, the version and the record count: 4 + 1 + 4 = 9 bytes before the first
    // record.
    b.u8('G').u8('O').u8('B').u8('J').u8(2).u32(4);
    // name, type, parent type, 2 zero bytes, index, parent index, parent tab
    b.name16("Main").u8(GO_WINDOW).u8(0).u8(0).u8(0).i32(0).i32(-1).i32(-1);
    // An index counts within its own type, so all four records have index 0. A parent is named by
    // type and index together: here window 0.
    b.name16("Area").u8(GO_REGION).u8(GO_WINDOW).u8(0).u8(0).i32(0).i32(0).i32(-1);
    b.name16("Pages").u8(GO_TABS).u8(GO_WINDOW).u8(0).u8(0).i32(0).i32(0).i32(-1);
    // The parent is the Tabs object, type and index, and the final 1 picks the tab inside it. One
    // record is 96 bytes of name, 4 single bytes and three 4 byte integers, 112 in all.
    b.name16("Go").u8(GO_BUTTON).u8(GO_TABS).u8(0).u8(0).i32(0).i32(0).i32(1);
    // The controls in container order.
    b.add(Control(set.buttons[0])).add(Control(set.regions[0])).add(Control(set.tabs[0])).add(Control(set.windows[0]));
    return b.v;
  }
};

TEST_F(GuiObjs2Test, KindsStartWithTheirDefaults) {
  GuiObjs2 set;
  // Each type is made once in the same set, which is why the checks further down can use index 0
  // for every list.
  for (Byte t : GuiObjs2::Types) {
    GuiObj *o = set.New(t);
    ASSERT_TRUE(o) << Int(t);
    EXPECT_EQ(o->type, t);
    EXPECT_EQ(set.listOf(t)->count, 1);
    EXPECT_EQ(Edit::EditPart(o)->nameText().length(), 0);
    EXPECT_EQ(Edit::EditPart(o)->value, 0);
  }
  // Types without a list here, with 0 and 20 lying on either side of the numbered types. Both
  // listOf and New must answer null for them.
  for (UInt t : {0u, UInt(GO_CMENU), UInt(GO_DESKTOP), UInt(GO_LIST), UInt(GO_MENU), UInt(GO_TEXTBOX), 20u}) {
    EXPECT_EQ(set.listOf(t), nullptr) << t;
    EXPECT_EQ(set.New(t), nullptr) << t;
  }
  struct SizeCase {
    UInt type;
    Vec2 size;
  };
  const SizeCase sizes[] = {{GO_COMBOBOX, Vec2(0.3f, 0.05f)}, {GO_CUSTOM, Vec2(0.3f, 0.3f)}, {GO_REGION, Vec2(0.3f, 0.3f)},
                            {GO_SLIDEBAR, Vec2(0.3f, 0.05f)}, {GO_TABS, Vec2(0.6f, 0.06f)},   {GO_TEXT, Vec2(0.04f, 0.04f)},
                            {GO_WINDOW, Vec2(0.3f, 0.3f)}};
  for (const SizeCase &c : sizes) {
    GuiObj *o = set.get(c.type, 0);
    EXPECT_NEAR(o->rect.width(), c.size.x, 1e-6f) << c.type;
    EXPECT_NEAR(o->rect.height(), c.size.y, 1e-6f) << c.type;
  }
  Tabs &tabs = set.tabs[0];
  ASSERT_EQ(tabs.tabCount(), 3);
  EXPECT_EQ(U(tabs.tab(2).text), u"Tab 2");
  EXPECT_EQ(U(set.texts[0].text), u"Text");
  // The third argument picks a tab of the Tabs. With three tabs, 1 gives a tab and 3 gives null,
  // as do object indices 1 and -1 when the set has one Tabs.
  EXPECT_EQ(set.get(GO_TABS, 0, 1), &tabs.tab(1));
  EXPECT_EQ(set.get(GO_TABS, 0, 3), nullptr);
  EXPECT_EQ(set.get(GO_TABS, 1), nullptr);
  EXPECT_EQ(set.get(GO_TABS, -1), nullptr);
  EXPECT_TRUE(set.viewports[0].drawCallback);
  // This button has a type the set does hold, so indexOf has to tell objects apart by identity and
  // not by type.
  Button stranger;
  stranger.create(Str(u"x"));
  EXPECT_EQ(set.indexOf(&stranger), -1);
  EXPECT_EQ(set.indexOf(&set.windows[0]), 0);
  set.setVisible(false);
  EXPECT_TRUE(set.windows[0].hidden && set.buttons[0].hidden);
  set.setVisible(true);
  EXPECT_FALSE(set.windows[0].hidden);
}

TEST_F(GuiObjs2Test, TheTableListsParentsBeforeChildrenAndTabsByIndex) {
  GuiObjs2 set;
  build(set);
  std::vector<Byte> saved = Saved(set);
  // Depth first: Main, its children Area and Pages, then Go under Pages, although the set's lists
  // put the button first.
  EXPECT_EQ(saved, fixture(set));

  // The engine's reader must rebuild the same tree, which shows that files from the editor load at
  // run time.
  GuiObjSet engine;
  ASSERT_TRUE(Load(engine, saved));
  Window *w = static_cast<Window *>(engine.find(Str(u"Main"), GO_WINDOW));
  Tabs *t = static_cast<Tabs *>(engine.find(Str(u"Pages"), GO_TABS));
  GuiObj *go = engine.find(Str(u"Go"), GO_BUTTON);
  ASSERT_TRUE(w && t && go);
  EXPECT_EQ(t->parent, w);
  EXPECT_EQ(engine.find(Str(u"Area"), GO_REGION)->parent, w);
  EXPECT_EQ(go->parent, &t->tab(1));
  EXPECT_EQ(U(static_cast<Button *>(go)->text), u"go");

  GuiObjs2 back;
  ASSERT_TRUE(Load(back, saved));
  EXPECT_EQ(back.windows[0].parent, Gui.activeDesktop);
  EXPECT_EQ(back.buttons[0].parent, &back.tabs[0].tab(1));
  EXPECT_EQ(back.regions[0].parent, &back.windows[0]);
  EXPECT_EQ(U(back.tabs[0].nameText()), u"Pages");
  EXPECT_EQ(Saved(back), saved) << "save, load, save";
}

TEST_F(GuiObjs2Test, NamesFillingAllUnitsAndTheEmptySet) {
  GuiObjs2 set;
  // An empty set is still a full header: magic, version 2 and a 4 byte count of zero.
  EXPECT_EQ(Saved(set), (std::vector<Byte>{'G', 'O', 'B', 'J', 2, 0, 0, 0, 0}));
  ASSERT_TRUE(Load(set, Saved(set)));

  auto &b = static_cast<Edit::Button2 &>(*set.New(GO_BUTTON));
  // 60 characters are cut to 48, which fill the 96 byte field with no terminating zero. Reading
  // back must therefore stop at the field's end.
  b.setName(Str(std::string(60, 'n').c_str()));
  EXPECT_EQ(b.nameText().length(), 48) << "cut to its 48 units";
  std::vector<Byte> saved = Saved(set);
  GuiObjs2 back;
  ASSERT_TRUE(Load(back, saved));
  EXPECT_EQ(U(back.buttons[0].nameText()), std::u16string(48, u'n'));
  // A shorter name leaves the rest zero, whatever the name held before.
  b.setName(Str(u"ab"));
  saved = Saved(set);
  // The two letters take bytes 0 to 3 of the name field, so bytes 4 to 95 must be zero. The 9
  // skips the header.
  for (Int i = 4; i < 96; i++) EXPECT_EQ(saved[size_t(9 + i)], 0) << i;
}

TEST_F(GuiObjs2Test, AVersion1FileHasNoTabs) {
  Edit::Window2 w;
  Edit::Button2 b;
  Bytes file;
  // Version 1 records end after the parent index, so they are 108 bytes long and the reader has to
  // step by that size.
  file.u8('G').u8('O').u8('B').u8('J').u8(1).u32(2);
  file.name16("Main").u8(GO_WINDOW).u8(0).u8(0).u8(0).i32(0).i32(-1);
  file.name16("OK").u8(GO_BUTTON).u8(GO_WINDOW).u8(0).u8(0).i32(0).i32(0);
  file.add(Control(b)).add(Control(w));
  GuiObjs2 set;
  ASSERT_TRUE(Load(set, file.v));
  EXPECT_EQ(set.buttons[0].parent, &set.windows[0]);
  EXPECT_EQ(U(set.buttons[0].nameText()), u"OK");
  std::vector<Byte> saved = Saved(set);
  ASSERT_GE(saved.size(), size_t(9 + 2 * 112));
  Int tab;
  // Saving writes the newer layout. This reads the last field of the second record, the button's
  // parent tab, at 9 + 112 + 108 = 229; it is -1 because the parent is a window.
  std::memcpy(&tab, &saved[9 + 112 + 108], 4);
  EXPECT_EQ(tab, -1);
}

TEST_F(GuiObjs2Test, DamagedFilesFailAndKeepWhatWasRead) {
  GuiObjs2 set;
  build(set);
  std::vector<Byte> good = Saved(set);
  // Tries each proper prefix, from no bytes to one short of the whole, so a cut within the header,
  // the table or a control must each be noticed.
  for (size_t n = 0; n < good.size(); n++) {
    GuiObjs2 back;
    EXPECT_FALSE(Load(back, std::vector<Byte>(good.begin(), good.begin() + Long(n)))) << n;
  }
  struct Patch {
    size_t at;
    Byte value;
    const char *what;
  };
  // 9 + 3 * 112 is the start of the fourth record, the button's. Its type is at +96 and the low
  // byte of its parent index at +104, so 7 there asks for an eighth Tabs where there is one.
  const Patch patches[] = {{0, 'X', "magic"},
                           {4, 3, "newer version"},
                           {9 + 3 * 112 + 96, GO_LIST, "a type without a container"},
                           {9 + 3 * 112 + 104, 7, "a missing parent"}};
  for (const Patch &p : patches) {
    std::vector<Byte> bad = good;
    bad[p.at] = p.value;
    GuiObjs2 back;
    EXPECT_FALSE(Load(back, bad)) << p.what;
  }
  // The missing parent fails after every control was read: they stay in the set.
  std::vector<Byte> bad = good;
  bad[9 + 3 * 112 + 104] = 7;
  GuiObjs2 back;
  EXPECT_FALSE(Load(back, bad));
  EXPECT_EQ(back.windows.count, 1);
  EXPECT_EQ(back.buttons.count, 1);

  // Cut inside the window's own record (the last): the window stays, a control whose load failed,
  // and can still be saved and removed.
  GuiObjs2 cut;
  EXPECT_FALSE(Load(cut, std::vector<Byte>(good.begin(), good.end() - 20)));
  ASSERT_EQ(cut.windows.count, 1);
  EXPECT_EQ(cut.indexOf(&cut.windows[0]), 0);
  File out;
  out.writeMemory();
  cut.save(out);
  // The guard ends the loop after four tries, so a remove that leaves the window in place fails
  // the check below instead of hanging the test.
  for (Int guard = 0; cut.windows.count && guard < 4; guard++) cut.remove(&cut.windows[0]);
  EXPECT_EQ(cut.windows.count, 0);
}

TEST_F(GuiObjs2Test, CyclicAndOutOfRangeRecordsAreRefused) {
  Edit::Window2 w;
  Edit::Region2 r;
  struct Case {
    const char *what;
    Byte windowParent;
    Int windowParentIndex, regionIndex;
  };
  // The window under the region and the region under the window; the window under itself; a
  // region index past the one region.
  const Case cases[] = {{"cycle", GO_REGION, 0, 0}, {"self", GO_WINDOW, 0, 0}, {"out of range", 0, -1, 1}};
  // Each file holds one window and one region with well-formed fields; only the relations between
  // the records are wrong. Load must refuse them rather than follow a parent chain that never ends
  // or index past a list.
  for (const Case &c : cases) {
    Bytes file;
    file.u8('G').u8('O').u8('B').u8('J').u8(2).u32(2);
    file.name16("W").u8(GO_WINDOW).u8(c.windowParent).u8(0).u8(0).i32(0).i32(c.windowParentIndex).i32(-1);
    file.name16("R").u8(GO_REGION).u8(GO_WINDOW).u8(0).u8(0).i32(c.regionIndex).i32(0).i32(-1);
    file.add(Control(r)).add(Control(w));
    GuiObjs2 set;
    EXPECT_FALSE(Load(set, file.v)) << c.what;
  }
}

TEST_F(GuiObjs2Test, RemovingTakesChildrenAndKeepsTheMovedObjectWhole) {
  GuiObjs2 set;
  build(set);
  // A second window with a child region: removing the first moves it into place 0.
  auto &w2 = static_cast<Edit::Window2 &>(*set.New(GO_WINDOW));
  w2.setName(Str(u"Second"));
  w2.setRect(Rectangle(0.1f, -0.5f, 0.6f, -0.1f));
  auto &r2 = static_cast<Edit::Region2 &>(*set.New(GO_REGION));
  r2.setName(Str(u"Inner"));
  Gui.activeDesktop->add(w2);
  w2.add(r2);
  // Takes Area, Pages and Go along with Main. That leaves one window, one region and no tabs or
  // buttons, the survivors being Second and Inner.
  set.remove(&set.windows[0]);
  EXPECT_EQ(set.windows.count, 1);
  EXPECT_EQ(set.tabs.count, 0);
  EXPECT_EQ(set.buttons.count, 0);
  ASSERT_EQ(set.regions.count, 1);
  // Fetched again from the set, since w2 may no longer refer to the live object once the window
  // has moved to place 0.
  Edit::Window2 &w = set.windows[0];
  EXPECT_EQ(U(w.nameText()), u"Second");
  EXPECT_NEAR(w.rect.min.x, 0.1f, 1e-6f);
  EXPECT_EQ(w.parent, Gui.activeDesktop);
  EXPECT_EQ(set.regions[0].parent, &w);
  // Exactly one child: the move must neither lose Inner nor list it twice.
  EXPECT_EQ(w.children.count(), 1);
  EXPECT_EQ(U(set.regions[0].nameText()), u"Inner");
  set.remove(&set.regions[0]);
  EXPECT_EQ(w.children.count(), 0);
  // Clearing must also detach the objects from the desktop, which would otherwise keep pointers to
  // removed windows.
  set.clear();
  EXPECT_EQ(Gui.activeDesktop->children.count(), 0);
}

} // namespace
} // namespace KV
