// Property rows: what typed texts store by member kind and size (8-byte extremes included), limits,
// values, the "^" drag with its modifiers and the multiplying mode, binding, and the layout.
#include "gui/Property.h"
#include "graphics/Display.h"
#include "gui/Gui.h"
#include "gui/Window.h"
#include "misc/File.h"
#include "misc/NumberText.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "misc/Text.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace KV {
namespace {

using Test::U;

// A target for the rows, which reach its fields by byte offset and size. The integer fields cover
// widths of 1, 2, 4 and 8 bytes, so that clamping can be checked at each.
struct Record {
  Byte u8 = 0;
  short s16 = 0;
  Int s32 = 0;
  Flt real = 0;
  Long s64 = 0;
  ULong u64 = 0;
  Vec2 v2 = Vec2(0, 0);
  Bool flag = false;
};

// Besides the Gui and the screen extent, TearDown clears the mouse and keyboard state, because the
// drag test writes those globals and a later test would otherwise start with a button or modifier
// held.
class PropertyTest : public testing::Test {
 protected:
  Vec2 savedExtent = Vec2(1, 1);
  void SetUp() override {
    savedExtent = Display.extent;
    Display.extent = Vec2(1.25f, 1);
    Gui.create();
  }
  void TearDown() override {
    Gui.del();
    Display.extent = savedExtent;
    Mouse.delta = Vec2(0, 0);
    Mouse.buttons[0] = Mouse.buttons[1] = 0;
    Keyboard.ctrl = Keyboard.shift = false;
  }
};

// Derives offset and size from the field itself, so a row follows any change to Record.
// MEMBER(MEMBER_INT, s16), for example, describes a 2-byte signed member.
#define MEMBER(kind, field) MemberDesc(kind, Int(offsetof(Record, field)), Int(sizeof(Record::field)))

TEST_F(PropertyTest, TypedTextsStoreClampedValues) {
  struct Case {
    MemberDesc member;
    const char16_t *typed;
    // Unsigned 8-byte results are compared by bit pattern, so the largest one is written as
    // Long(~0ull), which is -1.
    Long expected;
  };
  // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. Numbers out of range stop at the
  // nearest limit, and text that is no number stores 0.
  const Case cases[] = {
      {MEMBER(MEMBER_UINT, u8), u"300", 255},
      {MEMBER(MEMBER_UINT, u8), u"-5", 0},
      {MEMBER(MEMBER_UINT, u8), u"2.5", 3},
      {MEMBER(MEMBER_INT, s16), u"40000", 32767},
      {MEMBER(MEMBER_INT, s16), u"-40000", -32768},
      {MEMBER(MEMBER_INT, s32), u"-2.5", -3},
      {MEMBER(MEMBER_INT, s32), u"words", 0},
      {MEMBER(MEMBER_INT, s64), u"9223372036854775807", 0x7FFFFFFFFFFFFFFFll},
      {MEMBER(MEMBER_INT, s64), u"99999999999999999999", 0x7FFFFFFFFFFFFFFFll},
      {MEMBER(MEMBER_INT, s64), u"-9223372036854775808", -0x7FFFFFFFFFFFFFFFll - 1},
      {MEMBER(MEMBER_INT, s64), u"5000000000", 5000000000ll},
      {MEMBER(MEMBER_UINT, u64), u"18446744073709551615", Long(~0ull)},
      {MEMBER(MEMBER_UINT, u64), u"1e30", Long(~0ull)},
      {MEMBER(MEMBER_UINT, u64), u"-1", 0},
  };
  for (const Case &c : cases) {
    Record r;
    Property row;
    row.create(Str(u"n"), c.member);
    // Binding fills the control from the record, so it has to come before the typed text, which it
    // would otherwise replace.
    row.setTarget(&r);
    row.textLine.setText(Str(c.typed), true);
    row.toData(&r);
    Long got = 0;
    // Only the member's own bytes are copied into the zeroed Long, which suits unsigned and 8-byte
    // members on a little-endian machine. A short of -32768 would come out as 32768 for lack of
    // sign extension, so the next line reads the smaller signed fields by their type.
    std::memcpy(&got, reinterpret_cast<Byte *>(&r) + c.member.offset, size_t(c.member.size));
    if (c.member.type == MEMBER_INT && c.member.size < 8) got = c.member.size == 2 ? Long(r.s16) : Long(r.s32);
    EXPECT_EQ(got, c.expected) << U(Str(c.typed)).size() << " " << c.member.size;
  }
  Record r;
  Property real;
  real.create(Str(u"r"), MEMBER(MEMBER_REAL, real));
  // Starts at 5 so that the 0 found afterwards proves toData wrote the field and did not just
  // leave it alone.
  r.real = 5;
  real.textLine.setText(Str(u"not a number"), true);
  real.toData(&r);
  EXPECT_EQ(r.real, 0);
  // 8-byte extremes read back whole, and write back unchanged.
  Record big;
  // Written as a subtraction because 9223372036854775808 does not fit a signed 8-byte literal.
  // Neither 8-byte maximum is exact in a double, so a row that passed these values through one
  // could not return every digit.
  big.s64 = -0x7FFFFFFFFFFFFFFFll - 1;
  big.u64 = ~0ull;
  Property s64, u64;
  s64.create(Str(u"s"), MEMBER(MEMBER_INT, s64)).setTarget(&big);
  u64.create(Str(u"u"), MEMBER(MEMBER_UINT, u64)).setTarget(&big);
  EXPECT_EQ(U(s64.textLine.text), u"-9223372036854775808");
  EXPECT_EQ(U(u64.textLine.text), u"18446744073709551615");
  s64.toData(&big);
  u64.toData(&big);
  EXPECT_EQ(big.s64, -0x7FFFFFFFFFFFFFFFll - 1);
  EXPECT_EQ(big.u64, ~0ull);
}

TEST_F(PropertyTest, LimitsAndControlsByKind) {
  struct Case {
    MemberDesc member;
    Int controlType;
    Bool limits;
    Dbl min, max;
    Flt speed;
  };
  // The limits are doubles, so the 8-byte maxima appear as 2^63 and 2^64, each one above the
  // largest value the member can hold. Storing therefore can't rely on comparing with max alone.
  // Real, bool and untyped rows have no limits.
  const Case cases[] = {
      {MEMBER(MEMBER_UINT, u8), GO_TEXTLINE, true, 0, 255, 40},
      {MEMBER(MEMBER_INT, s16), GO_TEXTLINE, true, -32768, 32767, 40},
      {MEMBER(MEMBER_INT, s32), GO_TEXTLINE, true, -2147483648.0, 2147483647.0, 40},
      {MEMBER(MEMBER_INT, s64), GO_TEXTLINE, true, -9223372036854775808.0, 9223372036854775808.0, 40},
      {MEMBER(MEMBER_UINT, u64), GO_TEXTLINE, true, 0, 18446744073709551616.0, 40},
      {MEMBER(MEMBER_REAL, real), GO_TEXTLINE, false, 0, 0, 1},
      {MEMBER(MEMBER_BOOL, flag), GO_CHECKBOX, false, 0, 0, 1},
      {MemberDesc(0, 0, 0), GO_NONE, false, 0, 0, 1},
  };
  for (const Case &c : cases) {
    Property row;
    row.create(Str(u"n"), c.member);
    EXPECT_EQ(row.controlType, c.controlType) << c.member.type;
    EXPECT_EQ(row.minEnabled && row.maxEnabled, c.limits) << c.member.type;
    EXPECT_EQ(row.min, c.min) << c.member.type << " " << c.member.size;
    EXPECT_EQ(row.max, c.max) << c.member.type << " " << c.member.size;
    EXPECT_EQ(row.mouseSpeed, c.speed);
    EXPECT_EQ(row.button.type != GO_NONE, c.controlType == GO_TEXTLINE) << "the ^ button";
  }
  // A text line alone does not bring a button: a string row has none, and an image reference gets
  // "..." in place of "^".
  Property text;
  text.create(Str(u"t"), MemberDesc(MEMBER_STR, 0, sizeof(Str)));
  EXPECT_EQ(text.button.type, GO_NONE);
  Property file;
  file.create(Str(u"i"), MemberDesc(MEMBER_IMAGE_REF, 0, 8));
  EXPECT_EQ(U(file.button.text), u"...");
  EXPECT_EQ(file.controlType, GO_TEXTLINE);
}

TEST_F(PropertyTest, ValuesOnComboCheckAndTextRows) {
  Property combo;
  combo.create(Str(u"c"), MemberDesc(0, 0, 0));
  CChar *items[] = {u"a", u"b", u"c", u"d"};
  // A row made with type 0 has no control until this call, which gives it the list and turns its
  // member into an integer.
  combo.setComboData(items, 4);
  EXPECT_EQ(combo.member.type, MEMBER_INT);
  // 2.5 rounds to 3, the last of the four indices, and any index but 0 would read as true.
  combo.setValue(2.5f, true);
  EXPECT_EQ(combo.comboBox.selected, 3);
  EXPECT_TRUE(combo.boolValue());
  EXPECT_EQ(U(combo.valueText()), u"3");
  Property check;
  check.create(Str(u"f"), MEMBER(MEMBER_BOOL, flag));
  // A check box tests for nonzero without rounding; rounding -0.25 first would have given 0 and
  // left it off.
  check.setValue(-0.25f, true);
  EXPECT_TRUE(check.checkBox.on);
  check.setValue(0.0f, true);
  EXPECT_FALSE(check.checkBox.on);
  Property byte;
  byte.create(Str(u"b"), MEMBER(MEMBER_UINT, u8));
  byte.setValue(1000.0f, true);
  EXPECT_EQ(U(byte.textLine.text), u"255");
  byte.setValue(-2.5f, true);
  EXPECT_EQ(U(byte.textLine.text), u"0");

  // Bound once: binding the same record again leaves the control as it is.
  Record r;
  r.u8 = 9;
  byte.setTarget(&r);
  EXPECT_EQ(U(byte.textLine.text), u"9");
  byte.textLine.setText(Str(u"7"), true);
  // The row compares the record's address with the one it is bound to, so the typed 7 survives. A
  // different record, as below, is read afresh.
  byte.setTarget(&r);
  EXPECT_EQ(U(byte.textLine.text), u"7");
  Record other;
  other.u8 = 4;
  byte.setTarget(&other);
  EXPECT_EQ(U(byte.textLine.text), u"4");
}

TEST_F(PropertyTest, DraggingTheNumber) {
  struct Case {
    MemberDesc member;
    const char16_t *start;
    Bool shift, ctrl;
    Int mode;
    // Rows holding a single number use only x, and their y is expected to be 0.
    Vec2 delta, expected;
  };
  // Without modifiers each axis follows its own delta. Shift sends both deltas to y (2 + 0.25 +
  // 0.5 = 2.75), Ctrl sends both to x (1.75), and the two together add the sum to both. A single
  // number also takes the sum: 4 + 0.75. In mode 1 a delta of 1 doubles the value and -1 halves
  // it.
  const Case cases[] = {
      {MEMBER(MEMBER_VEC2, v2), u"1, 2", false, false, 0, Vec2(0.25f, 0.5f), Vec2(1.25f, 2.5f)},
      {MEMBER(MEMBER_VEC2, v2), u"1, 2", true, false, 0, Vec2(0.25f, 0.5f), Vec2(1, 2.75f)},
      {MEMBER(MEMBER_VEC2, v2), u"1, 2", false, true, 0, Vec2(0.25f, 0.5f), Vec2(1.75f, 2)},
      {MEMBER(MEMBER_VEC2, v2), u"1, 2", true, true, 0, Vec2(0.25f, 0.5f), Vec2(1.75f, 2.75f)},
      {MEMBER(MEMBER_REAL, real), u"4", false, false, 1, Vec2(1, 0), Vec2(8, 0)},
      {MEMBER(MEMBER_REAL, real), u"4", false, false, 1, Vec2(-1, 0), Vec2(2, 0)},
      {MEMBER(MEMBER_REAL, real), u"4", false, false, 0, Vec2(0.5f, 0.25f), Vec2(4.75f, 0)},
  };
  for (const Case &c : cases) {
    Property row;
    row.create(Str(u"v"), c.member);
    row.mouseMode = c.mode;
    row.textLine.setText(Str(c.start), true);
    Keyboard.shift = c.shift;
    Keyboard.ctrl = c.ctrl;
    // BUTTON_PUSHED marks the first frame of a drag, when the starting value is taken from the
    // text. The handler reads the global mouse and keyboard, so they must be set before it is
    // called.
    Mouse.buttons[0] = BUTTON_ON | BUTTON_PUSHED;
    Mouse.delta = c.delta;
    Property::onMouseEdit(&row);
    Vec2 got = row.member.type == MEMBER_VEC2 ? ParseVec2(row.textLine.text.text()) : Vec2(ParseFlt(row.textLine.text.text()), 0);
    EXPECT_NEAR(got.x, c.expected.x, 1e-4f) << U(row.textLine.text).size();
    EXPECT_NEAR(got.y, c.expected.y, 1e-4f);
    EXPECT_TRUE(Mouse.keepInPlaceRequest);
    // Held on: the next frame goes on from the value being edited, not from the text.
    if (c.mode == 0 && c.member.type == MEMBER_REAL) {
      // BUTTON_ON alone continues the drag: 4.75 + 0.25 = 5.
      Mouse.buttons[0] = BUTTON_ON;
      Mouse.delta = Vec2(0.25f, 0);
      Property::onMouseEdit(&row);
      EXPECT_NEAR(ParseFlt(row.textLine.text.text()), 5, 1e-4f);
    }
  }
  // The integer speed: 40 per unit.
  Property count;
  count.create(Str(u"n"), MEMBER(MEMBER_INT, s32));
  count.textLine.setText(Str(u"0"), true);
  Mouse.buttons[0] = BUTTON_ON | BUTTON_PUSHED;
  // 0.1 * 40 = 4, and the integer row shows it without decimals.
  Mouse.delta = Vec2(0.1f, 0);
  Property::onMouseEdit(&count);
  EXPECT_EQ(U(count.textLine.text), u"4");
}

TEST_F(PropertyTest, AFileRowStoresTheChoiceWithoutTheDataFolder) {
  struct Named {
    Str path;
  } r;
  // The hook is a global function pointer, so it is saved here and restored at the end for the
  // tests that follow. A lambda can stand in for it only while it captures nothing.
  Str (*saved)() = PakHooks.dataFolder;
  PakHooks.dataFolder = [] { return Str(u"/data/game/"); };
  Property row;
  row.create(Str(u"Mesh"), MemberDesc(MEMBER_STR, Int(offsetof(Named, path)), Int(sizeof(Str))));
  row.makeFile(Str(u"mesh"));
  EXPECT_EQ(U(row.button.text), u"...");
  row.setTarget(&r);
  // The folder prefix is cut off, leaving a path relative to the data folder. The text line has it
  // at once, but r.path is only checked after the update has delivered the change.
  Property::onFileChosen(Str(u"/data/game/obj/box.mesh"), &row);
  Gui.update(); // the text line's change reaches the row through the queue
  EXPECT_EQ(U(row.textLine.text), u"obj/box.mesh");
  EXPECT_EQ(U(r.path), u"obj/box.mesh");
  Property::onFileChosen(Str(u"/elsewhere/box.mesh"), &row);
  EXPECT_EQ(U(row.textLine.text), u"/elsewhere/box.mesh") << "outside the data folder: kept whole";
  PakHooks.dataFolder = saved;
}

TEST_F(PropertyTest, ThreeRowsLaidAtTheOrigin) {
  MemvOf<Property> rows(8);
  rows.add().create(Str(u"Flag"), MEMBER(MEMBER_BOOL, flag));
  rows.add().create(Str(u"Count"), MEMBER(MEMBER_INT, s32));
  CChar *items[] = {u"a", u"b"};
  rows.add().create(Str(u"Choice"), MemberDesc(0, 0, 0)).setComboData(items, 2);
  Window w;
  w.create(Rectangle(-1, -1, 1, 1), Str(u"Rows"));
  Rectangle out;
  // The rows stack downwards from the given position, each 0.045 high, so three reach -0.135. The
  // same bounds are returned and written to out.
  Rectangle got = AddPropertyRows(out, rows, w, Vec2(0, 0), nullptr, nullptr, 0.3f);
  EXPECT_EQ(got.min.x, 0);
  EXPECT_NEAR(got.min.y, -0.135f, 1e-6f);
  EXPECT_EQ(got.max.y, 0);
  EXPECT_EQ(out.max.x, got.max.x);
  Property &count = rows.elm(1);
  Flt x0 = count.textLine.rect.min.x;
  // The 0.3 passed in is split between the text line and 0.041 for the button, which begins where
  // the text line ends.
  EXPECT_NEAR(count.textLine.rect.width(), 0.3f - 0.041f, 1e-6f);
  EXPECT_NEAR(count.button.rect.min.x, x0 + 0.3f - 0.041f, 1e-6f);
  // The second row's centre lies 1.5 rows down, at -0.0675, and the text line reaches 0.0205 below
  // it.
  EXPECT_NEAR(count.textLine.rect.min.y, -0.0675f - 0.0205f, 1e-6f);
  EXPECT_NEAR(got.max.x, count.button.rect.max.x, 1e-6f) << "the text line and its button are the widest row";
  EXPECT_EQ(count.textLine.parent, &w);
  EXPECT_EQ(rows.elm(0).textLine.parent, nullptr) << "controls a row does not use stay out";
}

} // namespace
} // namespace KV
