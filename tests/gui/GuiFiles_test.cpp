// Control records, Gui objects files and Gui style files from hand-made bytes: every version,
// lookups, the fatal messages, round trips, and every truncation and byte corruption of small
// files (they load, fail, or end with the image store's "Can't load").
#include "gui/Button.h"
#include "gui/Desktop.h"
#include "gui/Gui.h"
#include "gui/GuiObjSet.h"
#include "gui/GuiStyle.h"
#include "gui/Window.h"
#include "graphics/Display.h"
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

// Passing Bytes itself as the template argument lets the chained field calls hand back a Bytes, so
// a whole record can be written as one expression and returned by value.
struct Bytes : Test::ByteFields<Bytes> {};

// The prefix shared by the control records. The callers append the version byte of the control
// itself right behind it, so a change here shifts every hand-made button, window, image and custom
// record at once.
Bytes Common() { return Bytes().u8(2).u8(0).u8(0).rect(0, -0.1f, 0.3f, 0).text(""); }

// Display, App and Gui are globals, so each test gets a newly created Gui and puts back what it
// changed. The extent is set before Gui.create and restored after Gui.del, so one Gui never sees
// two extents. Tests may change App.language freely, since TearDown restores it.
class GuiFiles : public testing::Test {
 protected:
  Vec2 savedExtent = Vec2(1, 1);
  Int savedLanguage = 0;
  void SetUp() override {
    savedExtent = Display.extent;
    savedLanguage = App.language;
    Display.extent = Vec2(1.25f, 1);
    Gui.create();
  }
  void TearDown() override {
    Gui.del();
    Display.extent = savedExtent;
    App.language = savedLanguage;
  }
};

// --- control records ---

TEST_F(GuiFiles, ButtonVersions) {
  struct Case {
    Int version;
    Bytes body;
  };
  // Takes the record by value and appends to the copy, so a prefix such as v0 stays usable. The
  // two colour branches write the same colour in a different byte order: 30, 20, 10 read as b, g,
  // r gives r = 10 and b = 30, just as 10, 20, 30 does read as r, g, b. One set of expectations
  // therefore serves all versions.
  auto fields = [](Bytes b, Bool bgra) {
    b.u8(2).u8(1).u8(1).u8(40); // mode, image mode, focusable, shadow
    if (bgra) b.u8(30).u8(20).u8(10).u8(255);
    else b.u8(10).u8(20).u8(30).u8(255);
    return b.f32(1).f32(0.02f).u8(1);
  };
  // Version 0 keeps its text in a fixed field of 32 one-byte characters placed before the other
  // fields, here "Go" and 30 zeros. Versions 1 and 2 have it behind them, which is why only this
  // case passes a filled prefix to fields.
  Bytes v0 = Bytes();
  v0.u8('G').u8('o');
  for (Int i = 2; i < 32; i++) v0.u8(0);
  Bytes full32; // a text filling all 32 characters, unterminated
  for (Int i = 0; i < 32; i++) full32.u8('x');
  const Case cases[] = {
      {2, fields(Bytes(), false).text("Go").text("")},
      {1, fields(Bytes(), true).raw16("Go").raw16("")},
      {0, fields(v0, true).raw8("")},
  };
  for (const Case &c : cases) {
    Bytes b = Common().u8(c.version).add(c.body);
    File f(b.v.data(), Long(b.v.size()));
    Button btn;
    ASSERT_TRUE(btn.load(f)) << c.version;
    EXPECT_EQ(btn.type, GO_BUTTON);
    EXPECT_EQ(KV::Test::U(btn.text), u"Go") << c.version;
    EXPECT_EQ(btn.mode, 2u);
    EXPECT_EQ(btn.imageMode, 1u);
    EXPECT_TRUE(btn.focusable);
    EXPECT_EQ(btn.shadow, 40);
    EXPECT_EQ(btn.color.r, 10) << c.version;
    EXPECT_EQ(btn.color.b, 30) << c.version;
    EXPECT_FLOAT_EQ(btn.textAlign, 1);
    EXPECT_FLOAT_EQ(btn.shadowSize, 0.02f);
    EXPECT_TRUE(btn.on);
    // The record must be used up exactly. In a file of several controls the next one starts where
    // this one stops, so a field read too short or too long would shift everything after it.
    EXPECT_EQ(f.left(), 0) << c.version;
  }
  // The byte right after the 32 characters is the mode, 2, followed by more non-zero bytes. A text
  // read that looked for a terminator beyond the field would pick these up and give a length above
  // 32.
  Bytes b = Common().u8(0).add(full32);
  b = fields(b, true).raw8("");
  File f(b.v.data(), Long(b.v.size()));
  Button btn;
  ASSERT_TRUE(btn.load(f));
  EXPECT_EQ(btn.text.length(), 32) << "the fixed field is read to its end, no further";
  // One above the newest version the loader knows: it must refuse the record on the version byte,
  // as nothing follows it.
  Bytes bad = Common().u8(3);
  File g(bad.v.data(), Long(bad.v.size()));
  EXPECT_FALSE(btn.load(g));
}

// A version 2 button record with empty texts. It is the same for all window versions, because a
// nested button carries its own version byte and is read by that, not by the version of the window
// around it.
Bytes TitleButton() {
  return Common().u8(2).u8(0).u8(1).u8(0).u8(0).u8(255).u8(255).u8(255).u8(255).f32(0).f32(0.03f).u8(0).text("").text("");
}

TEST_F(GuiFiles, WindowVersionsWithTheDefaultStyle) {
  for (Int version = 0; version <= 2; version++) {
    // Everything up to here is the same in all three versions; only the encoding of the two texts
    // that follow, the title and then the style name, depends on the version.
    Bytes b = Common().u8(version).u8(3).i32(7).rect(0, -0.5f, 0.5f, 0).u8(1).u8(0).f32(0.06f).f32(1).f32(0);
    if (version == 2) b.text("Title").text("");
    else if (version == 1) b.raw16("Title").raw16("");
    else b.raw8("Title").raw8("");
    // A window record ends with its three title bar buttons. They must be there even with the bar
    // hidden, or the load runs out of bytes.
    for (Int i = 0; i < 3; i++) b.add(TitleButton());
    File f(b.v.data(), Long(b.v.size()));
    Window w;
    ASSERT_TRUE(w.load(f)) << version;
    EXPECT_EQ(w.type, GO_WINDOW);
    EXPECT_EQ(KV::Test::U(w.title), u"Title");
    EXPECT_EQ(w.flags, 3);
    EXPECT_EQ(w.level, 7);
    EXPECT_FALSE(w.barVisible);
    EXPECT_FLOAT_EQ(w.barHeight, 0.06f);
    EXPECT_EQ(w.style, &Gui.windowStyle) << "an empty style name: the default";
    // The title buttons point to the window as their parent without being in its child list, so
    // code walking the children does not meet them.
    EXPECT_EQ(w.closeButton().parent, &w);
    EXPECT_EQ(w.children.count(), 0) << "the bar buttons are not children";
    EXPECT_EQ(f.left(), 0);
  }
  Bytes b = Common().u8(3);
  File f(b.v.data(), Long(b.v.size()));
  Window w;
  EXPECT_FALSE(w.load(f));
}

// Colours are r, g, b, a from version 3 on and b, g, r, a before. The frame colour comes first:
// its bytes 9, 8, 7, 6 give r = 9 in version 3 but r = 7 in versions 0 to 2. Version 0 has no
// second colour, and the image colour then becomes opaque white.
TEST_F(GuiFiles, ImageAndCustomVersions) {
  struct Case {
    Int version;
    Bytes body;
    Color color, frame;
  };
  Bytes colours;
  colours.u8(3).u8(9).u8(8).u8(7).u8(6).u8(1).u8(2).u8(3).u8(4).u8(0).u8(0).u8(0).u8(0);
  const Case cases[] = {
      {3, Bytes(colours).text(""), Color(1, 2, 3, 4), Color(9, 8, 7, 6)},
      {2, Bytes(colours).text(""), Color(3, 2, 1, 4), Color(7, 8, 9, 6)},
      {1, Bytes(colours).raw8(""), Color(3, 2, 1, 4), Color(7, 8, 9, 6)},
      {0, Bytes().u8(3).u8(9).u8(8).u8(7).u8(6).raw8(""), Color(255, 255, 255, 255), Color(7, 8, 9, 6)},
  };
  for (const Case &c : cases) {
    Bytes b = Common().u8(c.version).add(c.body);
    File f(b.v.data(), Long(b.v.size()));
    GuiImage img;
    ASSERT_TRUE(img.load(f)) << c.version;
    EXPECT_EQ(img.blend, 3u);
    EXPECT_EQ(img.color.r, c.color.r) << c.version;
    EXPECT_EQ(img.color.b, c.color.b) << c.version;
    EXPECT_EQ(img.color.a, c.color.a) << c.version;
    EXPECT_EQ(img.frameColor.r, c.frame.r) << c.version;
    EXPECT_FALSE(img.image) << "an empty name: no image";
    EXPECT_EQ(f.left(), 0);
  }
  // Custom controls have a single version, 0, so the expected result of the load is simply whether
  // the version is 0.
  for (Int version : {0, 1}) {
    Bytes b = Common().u8(version).u8(1);
    File f(b.v.data(), Long(b.v.size()));
    GuiCustom cu;
    EXPECT_EQ(cu.load(f), version == 0) << version;
    if (version == 0) {
      EXPECT_TRUE(cu.focusable);
    }
  }
}

// --- Gui objects files ---

// A window named "Main" holding buttons "OK" and "ok" (the later one found by either name).
Bytes Controls() {
  Window w;
  w.create(Rectangle(-0.5f, -0.3f, 0.5f, 0.3f), Str(u"Main"));
  Button a, b;
  a.create(Rectangle(0, -0.1f, 0.3f, 0), Str(u"first"));
  b.create(Rectangle(0, -0.3f, 0.3f, -0.2f), Str(u"second"));
  // Each control is preceded by its type byte, and the order must match that of the name tables in
  // the Gobj functions: the window, then button 0, then button 1. The names are not stored here,
  // only in the tables. As save writes the records, they are in the current control versions
  // whatever the version of the objects file around them.
  File f;
  f.writeMemory();
  f.putByte(GO_WINDOW);
  w.save(f);
  f.putByte(GO_BUTTON);
  a.save(f);
  f.putByte(GO_BUTTON);
  b.save(f);
  Bytes out;
  out.v.resize(size_t(f.size()));
  // Writing leaves the position at the end, so the file is rewound before its bytes are read back.
  f.pos(0);
  f.get(out.v.data(), Int(f.size()));
  return out;
}

// A fixed field of two-byte characters, low byte first, padded with zeros: "OK" in 48 characters
// is 'O', 0, 'K', 0 and 92 zero bytes. A string of chars or more characters fills the field and
// leaves no terminator.
Bytes Name16(const char *s, Int chars) {
  Bytes b;
  Int n = Int(std::strlen(s));
  for (Int i = 0; i < chars; i++) b.u8(i < n ? s[i] : 0).u8(0);
  return b;
}

// The header is 9 bytes: four of magic, the version at offset 4 and the record count at 5 to 8.
// Each table row has a name, the type, the parent's type, two zero bytes, the index among controls
// of its type, the parent's index and a last number. The tests that patch single bytes rely on
// these offsets.
Bytes GobjV2() {
  Bytes b = Bytes().magic("GOBJ").u8(2).u32(3);
  b.add(Name16("Main", 48)).u8(GO_WINDOW).u8(0).u8(0).u8(0).i32(0).i32(0).i32(-1);
  b.add(Name16("OK", 48)).u8(GO_BUTTON).u8(GO_WINDOW).u8(0).u8(0).i32(0).i32(0).i32(-1);
  b.add(Name16("ok", 48)).u8(GO_BUTTON).u8(GO_WINDOW).u8(0).u8(0).i32(1).i32(0).i32(-1);
  return b.add(Controls());
}

// As version 2 but without the last number of each row; a save turns the missing number into -1.
Bytes GobjV1() {
  Bytes b = Bytes().magic("GOBJ").u8(1).u32(3);
  b.add(Name16("Main", 48)).u8(GO_WINDOW).u8(0).u8(0).u8(0).i32(0).i32(0);
  b.add(Name16("OK", 48)).u8(GO_BUTTON).u8(GO_WINDOW).u8(0).u8(0).i32(0).i32(0);
  b.add(Name16("ok", 48)).u8(GO_BUTTON).u8(GO_WINDOW).u8(0).u8(0).i32(1).i32(0);
  return b.add(Controls());
}

Bytes Name8(const char *s) {
  Bytes b;
  Int n = Int(std::strlen(s));
  for (Int i = 0; i < 24; i++) b.u8(i < n ? s[i] : 0);
  return b;
}

// The pool holds "tip" and an unterminated "xy"; the second button's offset lies outside.
Bytes GobjV0() {
  // The text pool stands between the version and the count: its size at offset 5, then 6 bytes.
  // The last number of a row is an offset into it: 0 gives "tip", 4 gives "xy", which runs into
  // the end of the pool with no terminator, and 99 is beyond the 6 bytes.
  Bytes b = Bytes().magic("GOBJ").u8(0).u32(6).u8('t').u8('i').u8('p').u8(0).u8('x').u8('y').u32(3);
  b.add(Name8("Main")).u8(GO_WINDOW).u8(0).u8(0).u8(0).i32(0).i32(0).i32(4);
  b.add(Name8("OK")).u8(GO_BUTTON).u8(GO_WINDOW).u8(0).u8(0).i32(0).i32(0).i32(0);
  b.add(Name8("ok")).u8(GO_BUTTON).u8(GO_WINDOW).u8(0).u8(0).i32(1).i32(0).i32(99);
  return b.add(Controls());
}

Bool LoadSet(GuiObjSet &set, const Bytes &b) {
  File f(b.v.data(), Long(b.v.size()));
  return set.load(f);
}

TEST_F(GuiFiles, ObjectsFilesOfEveryVersionBuildTheTree) {
  // The array is indexed by version below, so its order matters.
  const Bytes files[] = {GobjV0(), GobjV1(), GobjV2()};
  for (Int version = 0; version <= 2; version++) {
    GuiObjSet set;
    ASSERT_TRUE(LoadSet(set, files[version])) << version;
    // The file says "Main" and the search "main": letter case is ignored. The checks below add
    // that the type must match as well, and that the start of a name, "O", is not enough.
    Window *w = static_cast<Window *>(set.find(Str(u"main"), GO_WINDOW));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->children.count(), 2) << version;
    GuiObj *ok = set.find(Str(u"OK"), GO_BUTTON);
    EXPECT_EQ(ok, &set.buttons[1]) << "the later record wins";
    EXPECT_EQ(set.find(Str(u"OK"), GO_WINDOW), nullptr);
    EXPECT_EQ(set.find(Str(u"O"), GO_BUTTON), nullptr);
    EXPECT_EQ(set.buttons[0].parent, w);
    EXPECT_EQ(KV::Test::U(set.buttons[0].desc), version == 0 ? u"tip" : u"") << version;
    EXPECT_EQ(set.buttons[1].desc.length(), 0) << "an offset outside the pool gives none";
    EXPECT_EQ(w->desc.length(), 0) << "an unterminated text gives none";
    // Loading builds the tree but leaves the window without a desktop until addTo. Activating a
    // hidden set also shows it again.
    set.addTo(*Gui.activeDesktop);
    EXPECT_EQ(w->parent, Gui.activeDesktop);
    set.hide();
    EXPECT_TRUE(w->hidden);
    set.activate();
    EXPECT_FALSE(w->hidden);
    EXPECT_EQ(Gui.activeWindow, w);
  }
}

TEST_F(GuiFiles, ANameFillingAllItsCharactersComparesWithinThem) {
  Bytes b = GobjV2();
  // The window's name: 48 'W's, no terminator.
  for (Int i = 0; i < 48; i++) {
    b.v[9 + 2 * i] = 'W';
    b.v[9 + 2 * i + 1] = 0;
  }
  GuiObjSet set;
  ASSERT_TRUE(LoadSet(set, b));
  EXPECT_TRUE(set.find(Str(std::string(48, 'w').c_str()), GO_WINDOW));
  EXPECT_FALSE(set.find(Str(std::string(49, 'w').c_str()), GO_WINDOW));
}

// Every patch hits one header field: offset 5 begins the count (the pool size in version 0),
// offset 8 ends it, offset 4 is the version and offset 0 the magic. The claimed sizes have to be
// checked against the bytes that are left before anything is read by them. The same set is used
// throughout, so a failed load must leave it fit for another.
TEST_F(GuiFiles, CountsBeyondTheFileFail) {
  Bytes b = GobjV2();
  b.v[5] = 0xFF; // count 0x...FF03
  GuiObjSet set;
  EXPECT_FALSE(LoadSet(set, b));
  Bytes pool = GobjV0();
  pool.v[8] = 0x7F; // pool size far past the end
  EXPECT_FALSE(LoadSet(set, pool));
  Bytes wrong = GobjV2();
  wrong.v[0] = 'X';
  EXPECT_FALSE(LoadSet(set, wrong));
  Bytes newer = GobjV2();
  newer.v[4] = 3;
  EXPECT_FALSE(LoadSet(set, newer));
}

TEST_F(GuiFiles, GetEndsTheProgramInTheApplicationsLanguage) {
  GuiObjSet set;
  ASSERT_TRUE(LoadSet(set, GobjV2()));
  // Where find returns null for a missing name, get ends the program. EXPECT_EXIT runs the
  // statement in a child process, so this test goes on after it, and the child sees the language
  // set here.
  EXPECT_EQ(set.get(Str(u"main"), GO_WINDOW), &set.windows[0]);
  EXPECT_EXIT(set.get(Str(u"Gone"), GO_BUTTON), testing::ExitedWithCode(255), "Can't find Gui Object \"Gone\"");
  App.language = LANG_POLISH;
  EXPECT_EXIT(set.get(Str(u"Gone"), GO_BUTTON), testing::ExitedWithCode(255), "Obiektu Gui \"Gone\"");
}

TEST_F(GuiFiles, SaveLoadSaveIsIdentical) {
  GuiObjSet set;
  ASSERT_TRUE(LoadSet(set, GobjV1()));
  File a, b;
  a.writeMemory();
  ASSERT_TRUE(set.save(a));
  std::vector<Byte> first(size_t(a.size()));
  a.pos(0);
  a.get(first.data(), Int(first.size()));
  Bytes again;
  again.v = first;
  GuiObjSet back;
  ASSERT_TRUE(LoadSet(back, again));
  b.writeMemory();
  ASSERT_TRUE(back.save(b));
  std::vector<Byte> second(size_t(b.size()));
  b.pos(0);
  b.get(second.data(), Int(second.size()));
  EXPECT_EQ(first, second);
  // This holds only because Controls() is itself written by save, so the control records are
  // already in the form a new save gives them, and because the number missing from version 1 is
  // saved as -1.
  EXPECT_EQ(first, GobjV2().v) << "version 1 saved as version 2";
}

// Windows "Main", "W1", ..., the buttons' parent the window of index parent (which need not be
// there), holding n buttons with texts of the given length.
Bytes GobjOfButtons(Int n, Int textLength, Int windows = 1, Int parent = 0) {
  // The count covers both types, while the index in each row starts again at 0 for the buttons.
  // Table and control records are written in the same order, windows first.
  Bytes b = Bytes().magic("GOBJ").u8(2).u32(UInt(windows + n));
  for (Int i = 0; i < windows; i++)
    b.add(Name16(i ? ("W" + std::to_string(i)).c_str() : "Main", 48)).u8(GO_WINDOW).u8(0).u8(0).u8(0).i32(i).i32(0).i32(-1);
  for (Int i = 0; i < n; i++)
    b.add(Name16(("B" + std::to_string(i)).c_str(), 48)).u8(GO_BUTTON).u8(GO_WINDOW).u8(0).u8(0).i32(i).i32(parent).i32(-1);
  File f;
  f.writeMemory();
  for (Int i = 0; i < windows; i++) {
    Window w;
    // Each window is 0.1 wider than the one before and has its own level, so a control that ended
    // up in the wrong slot shows in the comparison.
    w.create(Rectangle(-0.5f, -0.3f, 0.5f + 0.1f * i, 0.3f), Str(i ? u"Other" : u"Main"));
    w.setLevel(i);
    f.putByte(GO_WINDOW);
    w.save(f);
  }
  for (Int i = 0; i < n; i++) {
    Button button;
    // The text is the button's number followed by textLength times 'x': button 2 with length 3 has
    // "2xxx". The buttons are stacked downwards in strips 0.1 high.
    button.create(Rectangle(0, -0.1f * (i + 1), 0.3f, -0.1f * i), Str((std::to_string(i) + std::string(size_t(textLength), 'x')).c_str()));
    f.putByte(GO_BUTTON);
    button.save(f);
  }
  Bytes out;
  out.v.resize(size_t(f.size()));
  f.pos(0);
  f.get(out.v.data(), Int(f.size()));
  return b.add(out);
}

std::vector<Byte> Saved(const GuiObjSet &set) {
  File f;
  f.writeMemory();
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
  // used in a function that returns one.
  EXPECT_TRUE(set.save(f));
  std::vector<Byte> v(size_t(f.size()));
  f.pos(0);
  f.get(v.data(), Int(v.size()));
  return v;
}

// A set loading over its older controls (attached, focused, changed by hand) ends as a set that
// loaded the file fresh: counts, texts, images, parents, the saved bytes; a failed load too.
TEST_F(GuiFiles, LoadingOverAnOlderSetMatchesAFreshLoad) {
  // The Gui's images as dummies, so that the controls hold images to compare.
  Int imageMode = ImageStore.mode;
  ImageStore.mode = RESOURCE_ALL_DUMMY;
  // The Gui was made in SetUp under the former mode, so it is made again for its images to load as
  // dummies.
  Gui.del();
  Gui.create();
  ASSERT_TRUE(Gui.images[GUI_WIN_CLOSE]);
  GuiObjSet set;
  ASSERT_TRUE(LoadSet(set, GobjOfButtons(5, 40)));
  // Counted before the set is attached. Once later loads have replaced the attached window, the
  // desktop must be back to this number.
  Int desktopChildren = Gui.activeDesktop->children.count();
  set.addTo(*Gui.activeDesktop);
  set.activate();
  // From here each line changes something that the files do not hold or that differs from them, so
  // any state a reload forgets to reset makes the set differ from the fresh one.
  set.buttons[3].setFocus();
  set.buttons[0].vertical = true;
  set.buttons[1].image.clear();
  set.buttons[2].setCallback([](Ptr) {}, nullptr);
  Window &old = set.windows[0];
  old.setTitle(Str(u"changed")).setLevel(7);
  old.closeButton().image.clear();
  old.minimizeButton().vertical = true;
  old.fadeOut();
  old.flash = 0.5f;
  // The last 30 bytes lie inside the last button's record, so this load fails only after the
  // window and the earlier buttons have been read.
  Bytes truncated = GobjOfButtons(4, 2);
  truncated.v.resize(truncated.v.size() - 30);
  // Three windows, then one whose buttons name a second window that is no longer there; loads
  // cut short in the second window or its title buttons.
  std::vector<Bytes> files = {GobjOfButtons(2, 3), GobjOfButtons(6, 60, 3), GobjOfButtons(6, 1, 1, 1),
                              GobjOfButtons(3, 1, 2, 1)};
  for (size_t cut : {60, 120, 180, 240}) {
    Bytes b = GobjOfButtons(1, 2, 2);
    b.v.resize(b.v.size() - cut);
    files.push_back(b);
  }
  files.push_back(truncated);
  // The order of the files is part of the test, as set always starts from what the file before
  // left. Text lengths go 40, 3, 60, 1, and the numbers of windows and buttons rise and fall, so
  // leftovers of a bigger load would show.
  for (const Bytes &file : files) {
    GuiObjSet fresh;
    Bool loaded = LoadSet(fresh, file);
    // A failed load is compared as well: it must stop with the same counts and contents as in a
    // fresh set.
    ASSERT_EQ(LoadSet(set, file), loaded);
    ASSERT_EQ(set.buttons.count, fresh.buttons.count);
    ASSERT_EQ(set.windows.count, fresh.windows.count);
    for (Int i = 0; i < fresh.windows.count; i++) {
      const Window &a = set.windows[i], &b = fresh.windows[i];
      EXPECT_EQ(KV::Test::U(a.title), KV::Test::U(b.title)) << i;
      EXPECT_EQ(a.level, b.level) << i;
      EXPECT_EQ(a.fadeState, b.fadeState) << i;
      EXPECT_EQ(a.flash, b.flash) << i;
      EXPECT_EQ(a.rect.max.x, b.rect.max.x) << i;
      EXPECT_EQ(a.style, b.style) << i;
      EXPECT_EQ(a.children.count(), b.children.count()) << i;
      for (Int k = 0; k < 3; k++) {
        EXPECT_EQ(a.buttons[k].image.resource(), b.buttons[k].image.resource()) << i << " " << k;
        // The two sets own different windows, so parents can't be compared as pointers. Each side
        // is checked against its own window, and for the ordinary buttons below the parent's type
        // is compared, with GO_NONE for no parent.
        EXPECT_EQ(a.buttons[k].parent == &a, b.buttons[k].parent == &b) << i << " " << k;
        EXPECT_EQ(a.buttons[k].type, b.buttons[k].type) << i << " " << k;
        EXPECT_FALSE(a.buttons[k].vertical) << i << " " << k;
      }
      EXPECT_EQ(a.buttons[2].callback, b.buttons[2].callback) << i << " closes";
    }
    for (Int i = 0; i < fresh.buttons.count; i++) {
      const Button &a = set.buttons[i], &b = fresh.buttons[i];
      EXPECT_EQ(KV::Test::U(a.text), KV::Test::U(b.text)) << i;
      EXPECT_EQ(a.image.resource(), b.image.resource()) << i;
      EXPECT_EQ(a.type, b.type) << i;
      EXPECT_FALSE(a.vertical) << i;
      EXPECT_FALSE(a.callback) << i;
      EXPECT_EQ(a.parent ? a.parent->type : GO_NONE, b.parent ? b.parent->type : GO_NONE) << i;
      EXPECT_EQ(a.rect.min.y, b.rect.min.y) << i;
    }
    if (loaded) {
      EXPECT_EQ(Saved(set), Saved(fresh));
      // Skipped for files whose buttons name window 1, present or not. For the others the child
      // list must hold exactly the new buttons and none of the old ones.
      if (fresh.buttons.count && fresh.buttons[0].parent == &fresh.windows[0]) {
        EXPECT_EQ(set.windows[0].children.count(), fresh.buttons.count);
      }
      EXPECT_EQ(set.windows[0].parent, nullptr) << "the old windows left the desktop";
    }
    EXPECT_NE(Gui.keyboardFocus, &set.buttons[0]);
  }
  EXPECT_EQ(Gui.activeDesktop->children.count(), desktopChildren);
  set.clear();
  ImageStore.mode = imageMode;
}

// Every cut and every byte changed: the load succeeds or fails, and never crashes or reads past
// (the sanitizer build checks). A changed name length can turn an empty image or style name into
// a name that is not there, which ends the program with the store's message: in the loop the
// stores give null for it instead, and one case below ends the program as the game would.
template <typename Load> void Damage(const std::vector<Byte> &good, Load load) {
  Int imageMode = ImageStore.mode, styleMode = GuiStyleStore.mode;
  ImageStore.mode = GuiStyleStore.mode = RESOURCE_NULL;
  // Starts with an empty input and stops one byte short of the whole. Each input is a vector of
  // just that size, so a read past the end leaves the allocation, where the sanitizer can see it.
  for (size_t n = 0; n < good.size(); n++) load(std::vector<Byte>(good.begin(), good.begin() + Long(n)));
  // None of the three masks is zero, so the byte always changes: the lowest bit alone, a mixture,
  // and all bits. 0x01 turns a length of 0 into 1, and 0xFF makes small numbers huge or negative.
  for (size_t i = 0; i < good.size(); i++)
    for (Byte x : {0x01, 0x5A, 0xFF}) {
      std::vector<Byte> bad = good;
      bad[i] ^= x;
      load(bad);
    }
  ImageStore.mode = imageMode;
  GuiStyleStore.mode = styleMode;
}

TEST_F(GuiFiles, DamagedObjectsFilesLoadFailOrEndWithCantLoad) {
  for (const Bytes &file : {GobjV0(), GobjV2()})
    Damage(file.v, [](const std::vector<Byte> &bytes) {
      File f(bytes.data(), Long(bytes.size()));
      GuiObjSet set;
      // The result is ignored on purpose, since a changed byte may still give a valid file.
      set.load(f);
    });
  // One set loading every damaged file over what the last one left.
  GuiObjSet reused;
  Damage(GobjV2().v, [&reused](const std::vector<Byte> &bytes) {
    File f(bytes.data(), Long(bytes.size()));
    reused.load(f);
  });
  // The first button's image name (its last 4 bytes: an empty text) becomes one character long.
  Bytes named = GobjV2();
  Bytes controls = Controls();
  // The control records stand at the end of the file, so their start is the file size less their
  // own size. The window and first button are then saved again only to measure them. They must be
  // created with the same values as in Controls(): another text length here would move nameAt off
  // the image name.
  size_t at = named.v.size() - controls.v.size();
  Window w;
  File probe;
  probe.writeMemory();
  probe.putByte(GO_WINDOW);
  w.create(Rectangle(-0.5f, -0.3f, 0.5f, 0.3f), Str(u"Main"));
  w.save(probe);
  Button a;
  a.create(Rectangle(0, -0.1f, 0.3f, 0), Str(u"first"));
  File one;
  one.writeMemory();
  one.putByte(GO_BUTTON);
  a.save(one);
  size_t nameAt = at + size_t(probe.size()) + size_t(one.size()) - 4;
  named.v[nameAt] = 1;
  // The new character goes right behind the four length bytes. Damage has restored the stores'
  // modes by now, so the missing image is fatal here.
  named.v.insert(named.v.begin() + Long(nameAt) + 4, 'q');
  GuiObjSet set;
  EXPECT_EXIT(LoadSet(set, named), testing::ExitedWithCode(255), "Can't load");
}

// --- Gui style files ---

Bytes Block54(Int version) {
  // 54 bytes: two flags, three colours of four bytes and ten floats. Versions 2 and 3 get the same
  // bytes, so what differs after loading comes from how the loader reads them.
  Bytes b = Bytes().u8(1).u8(99);
  b.u8(10).u8(20).u8(30).u8(255).u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).u8(7).u8(8);
  b.f32(0.5f).f32(0.04f).f32(-0.01f).f32(2).f32(0.1f).f32(0.2f).f32(0.01f).f32(0.02f).f32(0.03f).f32(0.04f);
  (void)version;
  return b;
}

Bytes Gstl(Int version) {
  Bytes b = Bytes().magic("GSTL").u8(version);
  if (version >= 2) return b.add(Block54(version)).text("").text("").text("").text("");
  // The older layout has the shadow before the stretch flag, colours as b, g, r, a, a blur colour
  // only in version 1, and four floats: tile size, border size, shadow size and shadow offset.
  b.u8(99).u8(1).u8(0).u8(0).u8(30).u8(20).u8(10).u8(255).u8(3).u8(2).u8(1).u8(4);
  if (version == 1) b.u8(7).u8(6).u8(5).u8(8);
  return b.f32(2).f32(0.07f).f32(0.04f).f32(0.5f).raw8("").raw8("").raw8("").raw8("");
}

Bool LoadStyle(GuiStyle &s, const std::vector<Byte> &v) {
  File f(v.data(), Long(v.size()));
  return s.load(f, Str());
}

TEST_F(GuiFiles, StyleFilesOfEveryVersion) {
  for (Int version = 0; version <= 3; version++) {
    GuiStyle s;
    ASSERT_TRUE(LoadStyle(s, Gstl(version).v)) << version;
    EXPECT_TRUE(s.stretch);
    EXPECT_EQ(s.shadow, 99);
    // Only version 2 comes out swapped, because it reads the shared block as b, g, r, a: the bytes
    // 10, 20, 30 give r = 30 and b = 10, and the blur bytes 5, 6, 7 give r = 7. Version 3 reads
    // the same bytes as r, g, b, a.
    Bool swapped = version == 2; // the fixtures of 0 and 1 are written b, g, r, a
    EXPECT_EQ(s.backColor.r, swapped ? 30 : 10) << version;
    EXPECT_EQ(s.backColor.b, swapped ? 10 : 30) << version;
    EXPECT_EQ(s.borderColor.r, swapped ? 3 : 1) << version;
    EXPECT_FLOAT_EQ(s.shadowOffset, 0.5f);
    EXPECT_FLOAT_EQ(s.shadowSize, 0.04f);
    EXPECT_FLOAT_EQ(s.tileSize, 2);
    if (version >= 2) {
      EXPECT_FLOAT_EQ(s.borderSize, -0.01f);
      EXPECT_FLOAT_EQ(s.cornerSize, 0.1f);
      EXPECT_FLOAT_EQ(s.topOffset.y, 0.04f);
      EXPECT_EQ(s.blurColor.r, swapped ? 7 : 5);
    } else {
      EXPECT_FLOAT_EQ(s.borderSize, 0.07f);
      EXPECT_FLOAT_EQ(s.cornerSize, 0.07f) << "version 1 uses the border size";
      EXPECT_FLOAT_EQ(s.topSize, 0.07f);
      EXPECT_EQ(s.cornerOffset.x, 0);
      EXPECT_EQ(s.blurColor.a, version == 1 ? 8 : 0) << version;
    }
  }
  std::vector<Byte> v4 = Gstl(3).v;
  v4[4] = 4;
  GuiStyle s;
  EXPECT_FALSE(LoadStyle(s, v4));
  EXPECT_EQ(s.shadow, 0);
  EXPECT_EQ(s.backColor.a, 0) << "a bad file leaves nothing to draw";
  EXPECT_EQ(s.tileSize, 0);
  // A cut file is bad: all zero.
  for (Int version = 0; version <= 3; version++) {
    std::vector<Byte> good = Gstl(version).v;
    // Stricter than Damage: every cut must be refused, even one inside the final names, when all
    // the numbers have already been read, and the style must not keep those numbers.
    for (size_t n = 0; n < good.size(); n++) {
      std::vector<Byte> cut(good.begin(), good.begin() + Long(n));
      GuiStyle c;
      EXPECT_FALSE(LoadStyle(c, cut)) << version << " at " << n;
      EXPECT_EQ(c.shadow, 0);
    }
  }
  GuiStyle back;
  ASSERT_TRUE(LoadStyle(back, Gstl(3).v));
  File f;
  f.writeMemory();
  ASSERT_TRUE(back.save(f));
  std::vector<Byte> saved(size_t(f.size()));
  f.pos(0);
  f.get(saved.data(), Int(saved.size()));
  // Only version 3 can be compared byte for byte, being the version that save writes.
  EXPECT_EQ(saved, Gstl(3).v);
}

TEST_F(GuiFiles, DamagedStyleFilesLoadFailOrEndWithCantLoad) {
  Damage(Gstl(3).v, [](const std::vector<Byte> &bytes) {
    GuiStyle s;
    LoadStyle(s, bytes);
  });
  std::vector<Byte> named = Gstl(3).v;
  // The file ends with four empty names of four bytes each, so the first one's length is 16 bytes
  // from the end. Its character belongs before the 12 bytes of the other three. The length is
  // patched first, while the offset from the end still holds.
  named[named.size() - 16] = 1; // the top image's name: one character
  named.insert(named.end() - 12, 'q');
  GuiStyle s;
  EXPECT_EXIT(LoadStyle(s, named), testing::ExitedWithCode(255), "Can't load");
}

TEST_F(GuiFiles, TheCoveredArea) {
  const Rectangle r(0, 0, 1, 1);
  struct Case {
    Byte shadow;
    Flt offset, size, border;
    Byte borderAlpha;
    Rectangle want;
  };
  // A negative border size reaches outwards, so -0.005 widens every side by 0.005, but only if the
  // border's alpha is not 0; a positive one stays inside. In the last case the shadow moves by 0.5
  // * 0.1 = 0.05 to the right and down and spreads by 0.1: x runs from 0.05 - 0.1 = -0.05 to 1.05
  // + 0.1 = 1.15, y from -0.05 - 0.1 = -0.15 to 0.95 + 0.1 = 1.05.
  const Case cases[] = {
      {0, 0, 0, -0.005f, 192, Rectangle(-0.005f, -0.005f, 1.005f, 1.005f)},
      {0, 0, 0, -0.005f, 0, Rectangle(0, 0, 1, 1)},
      {0, 0, 0, 0.01f, 192, Rectangle(0, 0, 1, 1)},
      {170, 0.5f, 0.1f, 0, 0, Rectangle(-0.05f, -0.15f, 1.15f, 1.05f)},
  };
  for (const Case &c : cases) {
    GuiStyle s;
    s.shadow = c.shadow;
    s.shadowOffset = c.offset;
    s.shadowSize = c.size;
    s.borderSize = c.border;
    s.borderColor.a = c.borderAlpha;
    Rectangle got = s.coverRect(r);
    EXPECT_NEAR(got.min.x, c.want.min.x, 1e-5f);
    EXPECT_NEAR(got.min.y, c.want.min.y, 1e-5f);
    EXPECT_NEAR(got.max.x, c.want.max.x, 1e-5f);
    EXPECT_NEAR(got.max.y, c.want.max.y, 1e-5f);
  }
}

} // namespace
} // namespace KV
