// The text line driven by keys, text input and the mouse: the length limit on paste, cut and
// copy, password mode, selections by Shift, Ctrl moves and deletes, double-click, Left Alt; its
// record's versions.
#include "gui/Button.h"
#include "gui/Gui.h"
#include "gui/TextLine.h"
#include "gui/Window.h"
#include "input/Clipboard.h"
#include "input/Touch.h"
#include "misc/File.h"

#include "GuiFixture.h"
#include "TestUtil.h"

#include <cstring>
#include <vector>

namespace KV {
namespace {

// The helpers push SDL events and run frames, so the tests go through the same input path as a
// user. Calls such as setText() and setCursor() merely prepare the starting state.
class TextLines : public GuiInput {
 protected:
  Window win;
  TextLine line;
  // The base fixture comes first, as the desktop is used here. The line is focused before a test
  // begins, so typed text reaches it. The callback is attached last, so creating and activating
  // the line adds nothing to Fired.
  void SetUp() override {
    GuiInput::SetUp();
    win.create(Rectangle(-0.5f, -0.3f, 0.5f, 0.3f), Str(u"edit"));
    line.create(Rectangle(0.1f, -0.2f, 0.9f, -0.1f), Str());
    win.add(line);
    Gui.activeDesktop->add(win);
    line.activate();
    Fired = 0;
    line.setCallback(CountFire, nullptr);
  }
  // Runs in the reverse order: the line before the window that holds it, and both before the base
  // fixture ends.
  void TearDown() override {
    line.del();
    win.del();
    GuiInput::TearDown();
  }
  // Sends the whole string as one text event and runs one frame. The event is zeroed and at most
  // its size less one byte is copied, so the text stays terminated; a longer string would be cut.
  static void type(const char *utf8) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
    push(e);
    frame();
  }
  // What the input method composes: the text, its cursor and the length of the target clause.
  static void compose(const char *utf8, Int start, Int length) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_TEXTEDITING;
    std::strncpy(e.edit.text, utf8, sizeof(e.edit.text) - 1);
    // Both values count characters, not bytes: for the three kana below, nine bytes in UTF-8, 1
    // and 2 mean the second and third character.
    e.edit.start = start;
    e.edit.length = length;
    push(e);
    frame();
  }
  // Press and release fall in separate frames, so the key is seen going down and then up.
  static void tap(SDL_Scancode code) {
    key(code, true);
    frame();
    key(code, false);
    frame();
  }
  // The modifier goes down a frame before the key and comes up after it, so it is held during the
  // whole tap.
  static void chord(SDL_Scancode modifier, SDL_Scancode code) {
    key(modifier, true);
    frame();
    tap(code);
    key(modifier, false);
    frame();
  }
  std::u16string text() const { return KV::Test::U(line.text); }
};

TEST_F(TextLines, TypingAndTheLengthLimitOnPaste) {
  ASSERT_EQ(Gui.keyboardFocus, &line);
  type("ab");
  EXPECT_EQ(text(), u"ab");
  EXPECT_EQ(line.edit.cursor, 2);
  line.clear(true);
  line.maxLength = 5;
  ClipboardSet(Str(u"abcdefgh"));
  // Delivers the callback still waiting from the typing and clear() before Fired is reset, so the
  // count below belongs to the paste alone.
  Gui.update();
  Fired = 0;
  chord(SDL_SCANCODE_LCTRL, SDL_SCANCODE_V);
  Gui.update();
  // Eight letters meet a limit of five: the paste is cut to what fits instead of being refused,
  // and the cursor ends behind the last letter kept.
  EXPECT_EQ(text(), u"abcde");
  EXPECT_EQ(line.edit.cursor, 5);
  // One paste makes one callback, not one for each letter.
  EXPECT_EQ(Fired, 1);
}

TEST_F(TextLines, CutCopiesTheWholeTextUnlessPassword) {
  line.setText(Str(u"secret"), true);
  ClipboardSet(Str(u""));
  chord(SDL_SCANCODE_LCTRL, SDL_SCANCODE_X);
  EXPECT_EQ(text(), u"");
  EXPECT_EQ(KV::Test::U(ClipboardGet()), u"secret");
  line.setText(Str(u"hidden"), true);
  line.edit.password = true;
  // The "x" is a marker: if it is still there after Ctrl+X, the hidden text did not reach the
  // clipboard.
  ClipboardSet(Str(u"x"));
  chord(SDL_SCANCODE_LCTRL, SDL_SCANCODE_X);
  EXPECT_EQ(text(), u"hidden") << "password: cut does nothing";
  EXPECT_EQ(KV::Test::U(ClipboardGet()), u"x");
  EXPECT_EQ(KV::Test::U(line.shownText()), u"******");
}

TEST_F(TextLines, ShiftHomeThenTypingReplaces) {
  line.setText(Str(u"hello world"), true);
  line.setCursor(5);
  // The selection starts where the cursor stood, at 5, and the cursor goes to 0, so "hello" is
  // selected and the next letter replaces it.
  chord(SDL_SCANCODE_LSHIFT, SDL_SCANCODE_HOME);
  EXPECT_EQ(line.edit.selectionStart, 5);
  EXPECT_EQ(line.edit.cursor, 0);
  type("J");
  EXPECT_EQ(text(), u"J world");
}

TEST_F(TextLines, CtrlMovesAndDeletesByWords) {
  line.setText(Str(u"one two"), true);
  // 7 is the end of "one two"; the second word starts at 4, the first at 0.
  line.setCursor(7);
  chord(SDL_SCANCODE_LCTRL, SDL_SCANCODE_LEFT);
  EXPECT_EQ(line.edit.cursor, 4) << "before the second word";
  chord(SDL_SCANCODE_LCTRL, SDL_SCANCODE_LEFT);
  EXPECT_EQ(line.edit.cursor, 0);
  line.setCursor(4);
  // From 4 the first delete takes the space and leaves the cursor at 3, between "one" and "two";
  // the second one then takes "one".
  chord(SDL_SCANCODE_LCTRL, SDL_SCANCODE_BACKSPACE);
  EXPECT_EQ(text(), u"onetwo") << "the space first";
  chord(SDL_SCANCODE_LCTRL, SDL_SCANCODE_BACKSPACE);
  EXPECT_EQ(text(), u"two") << "then the word";
}

TEST_F(TextLines, LeftAltTypesNothing) {
  key(SDL_SCANCODE_LALT, true);
  frame();
  // The text event arrives while Left Alt is down and must be dropped. The key is released before
  // the check, so it is not left held.
  type("q");
  key(SDL_SCANCODE_LALT, false);
  frame();
  EXPECT_EQ(text(), u"");
}

TEST_F(TextLines, SameTextMovesNothing) {
  line.setText(Str(u"abc"), true);
  line.setCursor(1);
  // Uses up the callback of the first setText(), which did change the text. What is counted
  // afterwards comes from setting the same text again.
  Gui.update();
  Fired = 0;
  line.setText(Str(u"abc"));
  Gui.update();
  EXPECT_EQ(Fired, 0);
  EXPECT_EQ(line.edit.cursor, 1);
  line.setText(Str(u"ABC"));
  Gui.update();
  EXPECT_EQ(Fired, 1) << "compared with case";
}

TEST_F(TextLines, DoubleClickSelectsAWord) {
  line.setText(Str(u"alpha beta"), true);
  // The line's inner left edge is at x = -0.395 on the screen; "alpha" lies just right of it.
  Vec2 onAlpha(-0.38f, 0.095f);
  hover(onAlpha);
  button(SDL_BUTTON_LEFT, true);
  frame();
  button(SDL_BUTTON_LEFT, false);
  frame();
  // The second press at the same place makes the double click. The button stays down for the
  // checks, since the word must be selected at the press and not at the release.
  button(SDL_BUTTON_LEFT, true);
  frame();
  EXPECT_EQ(line.edit.selectionStart, 0);
  EXPECT_EQ(line.edit.cursor, 5) << "the whole word";
  // A plain drag this far to the right would move the cursor beyond 5.
  moveTo(onAlpha + Vec2(0.3f, 0));
  frame();
  EXPECT_EQ(line.edit.cursor, 5) << "dragging does not change it until the release";
  button(SDL_BUTTON_LEFT, false);
  frame();
}

TEST_F(TextLines, TheCompositionIsTakenWhileALineHasTheFocus) {
  frame();
  compose("\xe3\x81\xab\xe3\x81\xbb\xe3\x82\x93", 1, 2); // three kana, the last two the clause
  EXPECT_EQ(KV::Test::U(Keyboard.composition), u"\u306b\u307b\u3093");
  EXPECT_EQ(Keyboard.compositionCursor, 1);
  EXPECT_EQ(Keyboard.clauseStart, 1);
  // The clause is kept as start and end: start 1 and length 2 give 1 to 3, the end not included.
  EXPECT_EQ(Keyboard.clauseEnd, 3);
  EXPECT_EQ(text(), u"") << "composing types nothing";
  // An empty composition ends it, and the finished text then comes as ordinary text input.
  compose("", 0, 0);
  type("\xe6\x97\xa5\xe6\x9c\xac");
  EXPECT_EQ(Keyboard.composition.length(), 0);
  EXPECT_EQ(Keyboard.clauseStart, -1);
  EXPECT_EQ(text(), u"\u65e5\u672c") << "the result is typed";
  EXPECT_EQ(Fired, 1);
  // Only two characters are composed, so the cursor 5 is pulled back to 2 and a clause from 5 to 8
  // has nothing left to cover.
  compose("ab", 5, 3);
  EXPECT_EQ(Keyboard.compositionCursor, 2) << "a cursor past the text is held at its end";
  EXPECT_EQ(Keyboard.clauseStart, -1) << "and no clause lies past it";
  compose("", 0, 0);

  Button other;
  other.create(Rectangle(0.1f, -0.4f, 0.5f, -0.3f), Str(u"other"));
  win.add(other);
  other.activate(); // the focus leaves the line
  frame();
  ASSERT_NE(Gui.keyboardFocus, &line);
  compose("xy", 1, 1);
  EXPECT_EQ(Keyboard.composition.length(), 0) << "no composition without a focused line";
}

TEST_F(TextLines, AFingerPlacesTheCaretAndDragsASelection) {
  line.setText(Str(u"alpha beta"), true);
  frame();
  hover(Vec2(0.4f, 0.8f)); // the mouse away from the line
  Int f = -1;
  touchFrame([&] { f = putFinger(Vec2(0.3f, 0.095f)); }); // right of the text
  ASSERT_EQ(Touches[f].guiObj, &line);
  EXPECT_EQ(line.edit.cursor, 10) << "the caret at the end";
  EXPECT_EQ(line.edit.selectionStart, -1);
  // The line begins at -0.5 + 0.1 = -0.4 on the screen, so -0.45 is outside it but still over the
  // window.
  Touches[f].pos.x = -0.45f; // past the line's left edge: the finger still holds it
  frame();
  EXPECT_EQ(line.edit.selectionStart, 10) << "the drag selects from where it began";
  EXPECT_EQ(line.edit.cursor, 0);
  touchFrame([&] { liftFinger(f); });
  frame();
  EXPECT_EQ(line.edit.selectionStart, 10) << "lifting keeps it";
  type("X");
  EXPECT_EQ(text(), u"X") << "and typing replaces it";
}

// Builds a record byte by byte, so the expected layout is spelled out here without using the code
// that saves it. The methods return the record itself to allow chaining.
struct Rec {
  std::vector<Byte> v;
  Rec &u8(Int b) {
    v.push_back(Byte(b));
    return *this;
  }
  // The lowest byte goes first: 7 becomes 7, 0, 0, 0.
  Rec &u32(UInt x) {
    for (Int i = 0; i < 4; i++) v.push_back(Byte(x >> (8 * i)));
    return *this;
  }
};

TEST(TextLineRecords, Versions) {
  // The part in front of the text line's own version byte, the same for the three records: three
  // bytes and five zero numbers, 23 bytes in all.
  auto common = [] {
    Rec r;
    r.u8(2).u8(0).u8(0);
    for (Int i = 0; i < 4; i++) r.u32(0);
    return r.u32(0);
  };
  Rec v2 = common();
  // Two colours, the password flag, then the text as its length and one byte a letter. There is no
  // length limit in this version, so loading must leave maxLength at -1.
  v2.u8(2).u8(1).u8(30).u8(20).u8(10).u8(255).u8(3).u8(2).u8(1).u8(112).u8(1).u32(2).u8('h').u8('i');
  Rec v4 = common();
  // Here the colours are stored r, g, b, a, and the limit 7 stands between the password flag and
  // the text's length.
  v4.u8(4).u8(1).u8(10).u8(20).u8(30).u8(255).u8(1).u8(2).u8(3).u8(112).u8(0).u32(7).u32(2).u8('h').u8('i');
  Rec v5 = common();
  // A version the loader does not know: load() must return false.
  v5.u8(5);
  TextLine a, b, c;
  File fa(v2.v.data(), Long(v2.v.size())), fb(v4.v.data(), Long(v4.v.size())), fc(v5.v.data(), Long(v5.v.size()));
  ASSERT_TRUE(a.load(fa));
  ASSERT_TRUE(b.load(fb));
  EXPECT_FALSE(c.load(fc));
  EXPECT_TRUE(a.background == Color(10, 20, 30, 255)) << "version 2 stored b, g, r, a";
  EXPECT_TRUE(a.frame == Color(1, 2, 3, 112));
  EXPECT_TRUE(a.edit.password);
  EXPECT_EQ(a.maxLength, -1);
  EXPECT_TRUE(b.background == Color(10, 20, 30, 255));
  EXPECT_EQ(b.maxLength, 7);
  EXPECT_EQ(KV::Test::U(b.text), u"hi");
  File out;
  out.writeMemory();
  ASSERT_TRUE(b.save(out));
  // Writing leaves the position at the end, so it goes back to the start before the bytes are
  // read.
  out.pos(0);
  std::vector<Byte> bytes(size_t(out.size()));
  ASSERT_TRUE(out.get(bytes.data(), Int(bytes.size())));
  // The line loaded from version 4 is compared because saving writes that version; a record of
  // version 2 would not come back byte for byte.
  EXPECT_EQ(bytes, v4.v) << "round trip";
}

} // namespace
} // namespace KV
