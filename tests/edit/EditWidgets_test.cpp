// Editor widgets driven as a user drives them: Escape and the middle button close only the active
// closable window (and only one whose close button is shown), the property window's typed rows
// edit their record by typing and dragging, a file dropped on its rows, and the language window.
#include "edit/EditWidgets.h"
#include "gui/ColorPicker.h"
#include "graphics/Image.h"
#include "misc/App.h"
#include "misc/FileSystem.h"

#include "gui/GuiFixture.h"

#include <cstddef>
#include <string>

namespace KV {
namespace {

using namespace Edit;
using KV::Test::S;
using KV::Test::U;

struct WidgetsTest : GuiInput {
  // Queues one text input event and runs a frame, so the text has been handled on return. SDL_zero
  // and the copy limit of one byte below the buffer size keep the text terminated; a longer one is
  // cut there.
  static void type(const char *text) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text, sizeof(e.text.text) - 1);
    push(e);
    frame();
  }
  // screenPos() gives the top-left corner and y grows upwards, so half the height is subtracted: a
  // 0.1 by 0.04 object at (0.2, 0.6) has its centre at (0.25, 0.58).
  static Vec2 centre(const GuiObj &o) {
    Vec2 p = o.screenPos();
    return Vec2(p.x + o.rect.width() / 2, p.y - o.rect.height() / 2);
  }
  // The desktop is handed a reference, so the window belongs to the caller.
  static void makeWindow(ClosableWindow &w, const Rectangle &r, Int level) {
    w.create(r, u"w");
    w.closeButton().show(); // windows start without their bar buttons
    w.setLevel(level);
    Gui.activeDesktop->add(w);
  }
};

TEST_F(WidgetsTest, EscapeClosesOnlyTheActiveClosableWindow) {
  ClosableWindow back, front;
  makeWindow(back, Rectangle(-1, -0.5f, 0, 0.5f), 0);
  makeWindow(front, Rectangle(-0.5f, -0.4f, 0.5f, 0.4f), 0);
  // Both windows have level 0 and overlap, so activation alone decides which of them Escape
  // reaches.
  front.activate();
  frame();
  ASSERT_EQ(Gui.activeWindow, &front);
  key(SDL_SCANCODE_ESCAPE, true);
  frame();
  key(SDL_SCANCODE_ESCAPE, false);
  frame();
  EXPECT_TRUE(front.hidden) << "the active one closes";
  EXPECT_FALSE(back.hidden) << "the key was consumed: the one behind stays in the same frame";

  // The middle button closes the same way.
  back.activate();
  // The front window is hidden by now, so the back one is activated by hand before the button is
  // tried.
  frame();
  button(SDL_BUTTON_MIDDLE, true);
  frame();
  button(SDL_BUTTON_MIDDLE, false);
  frame();
  EXPECT_TRUE(back.hidden);
}

TEST_F(WidgetsTest, AWindowWithAHiddenCloseButtonStaysOpen) {
  ClosableWindow w;
  makeWindow(w, Rectangle(-0.5f, -0.4f, 0.5f, 0.4f), 0);
  w.closeButton().hide();
  w.activate();
  frame();
  key(SDL_SCANCODE_ESCAPE, true);
  // The updates are called one by one instead of through frame(), so the key state can be read
  // directly after Gui.update().
  pump();
  Keyboard.clear();
  Mouse.clear();
  Keyboard.update();
  Mouse.update();
  Gui.update();
  EXPECT_FALSE(w.hidden);
  EXPECT_TRUE(Keyboard.keyState[1] & KEY_PUSHED) << "the key is left for later readers";
  key(SDL_SCANCODE_ESCAPE, false);
  frame();
}

// The object the rows edit. Rows reach its fields by byte offset, so a field's type must agree
// with the kind its row is created with.
struct Record {
  Bool flag = false;
  Int count = 0;
  Flt real = 0;
  Str text;
  Vec vec = Vec(0, 0, 0);
  Int choice = 0;
  ImageRef image;
  Color color = Color(0, 0, 0, 255);
};

// Kind, offset and size are taken from one field name, so they can't drift apart when Record
// changes.
#define MEMBER(kind, field) MemberDesc(kind, Int(offsetof(Record, field)), Int(sizeof(Record::field)))

struct PropWinTest : WidgetsTest {
  PropWin win;
  Record rec;
  // These point at rows held by the window. They are taken while further rows are still being
  // added and used afterwards, so a row must keep its address.
  Property *flag = nullptr, *count = nullptr, *real = nullptr, *text = nullptr, *vec = nullptr, *choice = nullptr,
           *image = nullptr, *color = nullptr;
  // Static because the window's callback is a lambda without captures. SetUp zeroes it, so counts
  // don't carry over between tests.
  static inline Int changes = 0;
  void SetUp() override {
    WidgetsTest::SetUp();
    flag = &win.add(u"Flag", MEMBER(MEMBER_BOOL, flag));
    count = &win.add(u"Count", MEMBER(MEMBER_INT, count));
    // The Create helpers receive a name and an offset but no size; the row's member description is
    // filled in by them.
    real = &CreateFlt(win.rows.add(), u"Real", Int(offsetof(Record, real)));
    text = &win.add(u"Text", MEMBER(MEMBER_STR, text));
    vec = &CreateVec(win.rows.add(), u"Vec", Int(offsetof(Record, vec)));
    choice = &win.add(u"Choice", MEMBER(MEMBER_INT, choice));
    static CChar8 *const rows[3] = {"zero", "one", "two"};
    choice->setComboData(rows, 3);
    image = &win.add(u"Image", MEMBER(MEMBER_IMAGE_REF, image));
    color = &CreateColor(win.rows.add(), u"Color", Int(offsetof(Record, color)));
    changes = 0;
    // The rows are added before this call, and the window's expected height counts all eight of
    // them.
    win.create(u"Props", Vec2(0.01f, -0.01f), [] { changes++; });
    // A row knows only an offset until it is given the record that the offset applies to.
    for (Int i = 0; i < win.rows.count(); i++) win.rows.elm(i).setTarget(&rec);
    win.show();
    win.activate();
    frame();
  }
  void TearDown() override {
    win.del();
    WidgetsTest::TearDown();
  }
  // The click must give the row keyboard focus, or the typed text would go elsewhere. A failed
  // ASSERT leaves only this helper, and the calling test goes on.
  void typeInto(Property &row, const char *value) {
    click(centre(row.textLine));
    ASSERT_EQ(Gui.keyboardFocus, &row.textLine);
    // Emptied first, so that "42" replaces the shown value instead of joining it.
    row.textLine.setText(Str(), true);
    type(value);
  }
};

TEST_F(PropWinTest, TheWindowSitsAtTheBottomRightAboveOtherWindows) {
  Flt w = Display.extent.x, h = Display.extent.y;
  EXPECT_FLOAT_EQ(win.rect.max.x, w);
  EXPECT_FLOAT_EQ(win.rect.min.y, -h);
  EXPECT_EQ(win.level, 0xCA);
  // Eight rows of 0.045 make 0.36, and the fixed 0.065 brings the height to 0.425.
  EXPECT_NEAR(win.rect.height(), 0.02f + 0.045f + 8 * 0.045f, 1e-4f);
  EXPECT_EQ(color->controlType, Int(GO_CUSTOM)) << "a colour row is a swatch";
  // Three floats of four bytes, though the row was created from an offset alone.
  EXPECT_EQ(vec->member.size, 12);
}

TEST_F(PropWinTest, TypedRowsWriteTheirRecord) {
  click(centre(flag->checkBox));
  EXPECT_TRUE(rec.flag);
  typeInto(*count, "42");
  EXPECT_EQ(rec.count, 42);
  typeInto(*real, "2.5");
  EXPECT_FLOAT_EQ(rec.real, 2.5f);
  typeInto(*text, "hello");
  EXPECT_EQ(U(rec.text), u"hello");
  // One line of text fills x, y and z in order, with spaces between the numbers.
  typeInto(*vec, "1 2 3");
  EXPECT_FLOAT_EQ(rec.vec.x, 1);
  EXPECT_FLOAT_EQ(rec.vec.y, 2);
  EXPECT_FLOAT_EQ(rec.vec.z, 3);
  // Five rows were edited, so at least five calls are due. The count has no upper bound here
  // because typeInto also empties the text.
  EXPECT_GT(changes, 4) << "every change calls the window's callback";
}

TEST_F(PropWinTest, ComboRowsChooseByClickAndKeys) {
  // The drop-down's rows stand 0.04 apart from 0.03 under its top (it opens above the face when
  // the window sits at the screen's bottom).
  click(centre(choice->comboBox));
  ASSERT_EQ(Gui.openContextMenu, &choice->comboBox.menu);
  const Rectangle &menu = choice->comboBox.menu.rect;
  // The third row has index 2, so it lies 0.03 + 0.08 = 0.11 below the menu's top.
  click(Vec2((menu.min.x + menu.max.x) / 2, menu.max.y - 0.03f - 0.04f * 2));
  frame();
  EXPECT_EQ(rec.choice, 2) << "a click on the third row";
  // The Up key below acts on the combo box only if the click left the focus there.
  ASSERT_EQ(Gui.keyboardFocus, &choice->comboBox);
  key(SDL_SCANCODE_UP, true);
  frame();
  key(SDL_SCANCODE_UP, false);
  frame();
  EXPECT_EQ(rec.choice, 1) << "Up steps back a row";
}

TEST_F(PropWinTest, ImageRowsTakeATypedName) {
  KV::Test::TempDir dir("kv_imgrow");
  Image img;
  // The width of 3 is what later shows that the loaded image came from this file.
  ASSERT_TRUE(img.createTry(3, 2, 1, R8G8B8A8, IMAGE_SOFT, 1, false));
  const std::string gfx = dir / "typed.gfx";
  ASSERT_TRUE(img.saveFile(S(gfx)));
  typeInto(*image, gfx.c_str());
  ASSERT_TRUE(rec.image) << "the typed name is loaded into the member";
  EXPECT_EQ(rec.image->w, 3);
  rec.image.clear();
}

TEST_F(PropWinTest, ColourRowsEditThroughTheirPickerByTypingAndDragging) {
  // A click on the swatch opens the row's picker above the property window.
  click(centre(color->swatch));
  ASSERT_NE(color->picker, nullptr);
  ColorPicker &picker = *color->picker;
  EXPECT_FALSE(picker.hidden);
  EXPECT_GT(picker.level, win.level);
  // Typed: the picker's Red row takes 0..255.
  Property &red = picker.rows.elm(0), &green = picker.rows.elm(1);
  click(centre(red.textLine));
  ASSERT_EQ(Gui.keyboardFocus, &red.textLine);
  red.textLine.setText(Str(), true);
  // Taken after the old text is emptied, so only the typing can raise the count.
  const Int before = changes;
  type("200");
  frame();
  EXPECT_EQ(rec.color.r, 200);
  EXPECT_GT(changes, before) << "the window's callback runs for the colour row";
  // Dragged: the Green row's "^" raises green by the mouse's movement.
  hover(centre(green.button));
  button(SDL_BUTTON_LEFT, true);
  frame();
  for (Int step = 0; step < 4; step++) {
    moveTo(Mouse.pos + Vec2(0.01f, 0));
    frame();
  }
  button(SDL_BUTTON_LEFT, false);
  frame();
  frame();
  EXPECT_GT(rec.color.g, 0) << "dragging raised green";
  EXPECT_EQ(rec.color.r, 200) << "and left red";
  EXPECT_EQ(rec.color.a, 255);
}

TEST_F(PropWinTest, NumericRowsEditByDragging) {
  // Dragging a row's "^" button right raises the number: integers at 40 per unit, reals at 1,
  // by the same mouse movement.
  Flt moved[2] = {0, 0};
  // The order matches moved: index 0 is the integer row, index 1 the real one.
  Property *dragged[2] = {count, real};
  for (Int i = 0; i < 2; i++) {
    Property &row = *dragged[i];
    row.textLine.setText(u"0", false);
    hover(centre(row.button));
    button(SDL_BUTTON_LEFT, true);
    frame();
    for (Int step = 0; step < 5; step++) {
      moveTo(Mouse.pos + Vec2(0.01f, 0));
      frame();
      // Adds up the movement the mouse really reported, which the results are compared with,
      // instead of assuming five steps of exactly 0.01.
      moved[i] += Mouse.delta.x;
    }
    button(SDL_BUTTON_LEFT, false);
    frame();
  }
  // Without any movement the comparisons below would hold at zero and prove nothing.
  ASSERT_GT(moved[1], 0);
  EXPECT_NEAR(rec.real, moved[1], 1e-4f);
  // A total movement of 0.05 makes the real 0.05 and the integer 0.05 * 40 = 2.
  EXPECT_EQ(rec.count, Int(std::lround(moved[0] * 40)));
  EXPECT_GT(rec.count, 0);
}

TEST_F(PropWinTest, DropOnRowTakesTextAndImageRowsOnly) {
  KV::Test::TempDir dir("kv_drop");
  // Over a numeric row: nothing.
  hover(centre(count->textLine));
  // dropOnRow is given no position: the row under the mouse decides, so each case hovers first.
  ASSERT_EQ(Gui.mouseOver, &count->textLine);
  EXPECT_FALSE(win.dropOnRow(u"a.txt", &rec));
  EXPECT_EQ(rec.count, 0);
  // Over the text row: the name as it is.
  hover(centre(text->textLine));
  EXPECT_TRUE(win.dropOnRow(u"some/file.txt", &rec));
  EXPECT_EQ(U(rec.text), u"some/file.txt");
  // Over the image row: the ".gfx" made beside the foreign image.
  Image img;
  ASSERT_TRUE(img.createTry(2, 2, 1, R8G8B8A8, IMAGE_SOFT, 1, false));
  const std::string png = dir / "pic.png";
  ASSERT_TRUE(img.exportPNG(S(png)));
  hover(centre(image->textLine));
  // One drop has three results: a converted file in the same folder, its path in the row's text,
  // and the image loaded into the record.
  EXPECT_TRUE(win.dropOnRow(S(png), &rec));
  EXPECT_EQ(U(image->textLine.text), U(S(dir / "pic.gfx")));
  EXPECT_TRUE(DiskExists(S(dir / "pic.gfx")));
  ASSERT_TRUE(rec.image);
  EXPECT_EQ(rec.image->w, 2);
  rec.image.clear();
  // Nowhere over a row: false.
  hover(Vec2(-1, 0.8f));
  EXPECT_FALSE(win.dropOnRow(u"x.txt", &rec));
}

TEST_F(WidgetsTest, LanguageWindowShowsTheLanguages) {
  // App and LangSelectWin outlive the test, so the language is put back and the window deleted at
  // the end.
  Int saved = App.language;
  LangSelect &w = LangSelectWin;
  w.create(Rectangle(-0.5f, -0.4f, 0.5f, 0.4f), u"Language");
  static CChar8 *rows[6];
  for (Int i = 0; i < 6; i++) rows[i] = EditorLanguages[i].text;
  w.language.create().setData(rows, 6);
  for (CheckBox &b : w.dataBoxes) b.create();
  w.dataLanguages.clear();
  w.dataLanguages.add(LANG_GERMAN);
  struct Case {
    Int app, row;
  };
  // French is expected to give row 0, the same as English, while Polish and Portuguese have rows
  // of their own.
  const Case cases[] = {{LANG_POLISH, 3}, {LANG_FRENCH, 0}, {LANG_PORTUGUESE, 5}, {LANG_ENGLISH, 0}};
  for (const Case &c : cases) {
    App.language = c.app;
    // Rows are refreshed only when a hidden window is shown, so each case has to hide it first.
    w.hide();
    w.show();
    EXPECT_EQ(w.language.selected, c.row) << c.app;
    EXPECT_FALSE(w.hidden);
  }
  // Only German was put in dataLanguages, so this box is ticked without being listed.
  EXPECT_TRUE(w.dataBoxes[0].on) << "Default is always on";
  EXPECT_TRUE(w.dataBoxes[2].on) << "German was selected";
  EXPECT_FALSE(w.dataBoxes[3].on);
  // Shown again while open: the rows are left as the user set them.
  w.language.select(1, true);
  w.show();
  EXPECT_EQ(w.language.selected, 1);
  w.del();
  App.language = saved;
}

} // namespace
} // namespace KV
