// Editing and undo of a source, and the typing rules.
#include "edit/code/Source.h"

#include "CodeTestUtil.h"

#include "gui/Gui.h"
#include "input/Keyboard.h"

#include <gtest/gtest.h>

namespace KV {
namespace Edit {
namespace {

using Pos = Source::Pos;

// Replaces the clipboard by a string for the life of the object. The string is a function-local
// static so that hooks without captures can reach it, and it is cleared on construction so that
// one test doesn't see another's text. The destructor unhooks by setting null and not by
// restoring, so two of these must not overlap.
struct FakeClipboard {
  static Str &text() {
    static Str t;
    return t;
  }
  FakeClipboard() {
    text().clear();
    CodeHooks.clipboardSet = [](const Str &s) {
      text() = s;
      return true;
    };
    CodeHooks.clipboardGet = []() { return text(); };
  }
  ~FakeClipboard() {
    CodeHooks.clipboardSet = nullptr;
    CodeHooks.clipboardGet = nullptr;
  }
};

// The cursor is set last and directly, without clamping here, so a test can place it past the end
// of a line. A Pos is column first, then line.
void Make(Source &s, const char *text, Pos cursor = Pos(0, 0)) {
  s.setText(text);
  s.relink();
  s.cursor = cursor;
}

// Characters of one kind typed in a row share a step: "abc" makes one. In "a(b" the '(' is of
// another kind, which splits the text into three steps and leaves the last one at kind 1.
TEST(SourceEdit, TypingMakesStepsByKind) {
  Source s;
  Make(s, "");
  s.typeText(Str("abc"));
  EXPECT_EQ(s.undoSteps.count, 1);
  EXPECT_EQ(Txt(s.line(0).text), Txt(Str("abc")));
  Source t;
  Make(t, "");
  // This flag is global, so it is switched back straight after the typing; left on, it would
  // change the later tests.
  CodeState.simpleMode = true; // the kinds alone, without the completed ')'
  t.typeText(Str("a(b"));
  CodeState.simpleMode = false;
  EXPECT_EQ(t.undoSteps.count, 3);
  EXPECT_EQ(t.lastStepKind, 1);
}

// Two deletions in a row give one step and "ab". Moving left puts the cursor at column 1, so the
// next one removes 'a' and opens a second step although it is of the same kind.
TEST(SourceEdit, BackspacesMergeUnlessTheCursorMoved) {
  Source s;
  Make(s, "abcd", Pos(4, 0));
  s.deleteBackward();
  s.deleteBackward();
  EXPECT_EQ(s.undoSteps.count, 1);
  EXPECT_EQ(Txt(s.line(0).text), Txt(Str("ab")));
  s.left(false);
  s.deleteBackward();
  EXPECT_EQ(s.undoSteps.count, 2);
  EXPECT_EQ(Txt(s.line(0).text), Txt(Str("b")));
}

// The ')' came with the '(', so a backspace right after typing takes both.
TEST(SourceEdit, BackspaceAfterAnOpeningCharacterRestoresTheLine) {
  Source s;
  Make(s, "f", Pos(1, 0));
  s.typeChar('(');
  EXPECT_EQ(Txt(s.line(0).text), Txt(Str("f()")));
  s.deleteBackward();
  EXPECT_EQ(Txt(s.line(0).text), Txt(Str("f")));
  EXPECT_EQ(s.cursor, Pos(1, 0));
}

TEST(SourceEdit, WholeLineCopyPastesAboveTheCursorLine) {
  FakeClipboard clip;
  Source s;
  Make(s, "one\ntwo\nthree", Pos(1, 0));
  s.copy();
  EXPECT_EQ(Txt(clip.text()), Txt(Str("one\r\n")));
  s.cursor = Pos(2, 2);
  s.paste();
  ASSERT_EQ(s.lineCount(), 4);
  EXPECT_EQ(Txt(s.line(2).text), Txt(Str("one")));
  EXPECT_EQ(Txt(s.line(3).text), Txt(Str("three")));
  EXPECT_EQ(s.cursor, Pos(2, 3));
}

TEST(SourceEdit, SelectionCopyCutAndPasteOverLines) {
  FakeClipboard clip;
  Source s;
  Make(s, "abc\ndef\nghi", Pos(2, 2));
  s.anchor = Pos(1, 0);
  s.copy();
  EXPECT_EQ(Txt(clip.text()), Txt(Str("bc\r\ndef\r\ngh")));
  s.cut();
  EXPECT_EQ(Txt(s.allText()), Txt(Str("ai")));
  // The text is two characters long, so two spaces fill the gap up to column 4 before the paste.
  // The pasted tab turns into three spaces, which puts the cursor at column 4 of the second line.
  s.cursor = Pos(4, 0); // past the end: padded
  clip.text() = Str("x\r\n\ty");
  s.paste();
  EXPECT_EQ(Txt(s.allText()), Txt(Str("ai  x\n   y")));
  EXPECT_EQ(s.cursor, Pos(4, 1));
}

TEST(SourceEdit, UndoAndRedoOfEveryStepKindRestoreTheTextExactly) {
  FakeClipboard clip;
  Source s;
  Make(s, "int a;\n  b(c);\n", Pos(6, 0));
  Memc<Str> states;
  Memc<UID> ids;
  // The line ids are kept as well as the texts: after the undo a line must have its old id back,
  // not a new one.
  for (Int i = 0; i < s.lineCount(); i++) ids.add(s.line(i).id);
  auto snap = [&]() { states.add(s.allText()); };
  snap();
  s.typeText(Str(" x")); // kind 1
  snap();
  s.typeChar('(');       // kind 3
  snap();
  s.deleteForward();     // kind 2
  snap();
  s.enter();             // kind 0
  snap();
  s.anchor = Pos(0, 0);
  s.cursor = Pos(3, 1);
  s.cut();               // kind 0 with a selection
  snap();
  s.paste();
  snap();
  // The last state is the present text, so the first undo has to lead to the one before it. Each
  // edit above must have made exactly one step, or the states and the undos would drift apart.
  for (Int i = states.count - 2; i >= 0; i--) {
    s.undo();
    EXPECT_EQ(Txt(s.allText()), Txt(states[i])) << "undo to " << i;
  }
  for (Int i = 0; i < s.lineCount() && i < ids.count; i++) EXPECT_EQ(s.line(i).id.asText(), ids[i].asText());
  EXPECT_FALSE(s.canUndo());
  for (Int i = 1; i < states.count; i++) {
    s.redo();
    EXPECT_EQ(Txt(s.allText()), Txt(states[i])) << "redo to " << i;
  }
  EXPECT_FALSE(s.canRedo());
  // Ctrl+Z undoes, Ctrl+Y and Ctrl+Shift+Z redo.
  s.key('Z', true, false, false);
  EXPECT_EQ(Txt(s.allText()), Txt(states[states.count - 2]));
  s.key('Y', true, false, false);
  EXPECT_EQ(Txt(s.allText()), Txt(states[states.count - 1]));
  s.key('Z', true, false, false);
  s.key('Z', true, true, false);
  EXPECT_EQ(Txt(s.allText()), Txt(states[states.count - 1]));
}

TEST(SourceEdit, SavedPositionAndDiscardedSteps) {
  Source s;
  Make(s, "a", Pos(1, 0));
  s.typeChar('b');
  s.savedPos = s.undoPos; // as a save does
  EXPECT_FALSE(s.modified());
  s.undo();
  EXPECT_TRUE(s.modified());
  // After the undo the saved state lies ahead, reachable by a redo. A new edit drops the redo
  // steps, so no position matches the file any more: -1 stands for that and keeps the source
  // modified.
  s.enter(); // discards the step the save pointed at
  EXPECT_EQ(s.savedPos, -1);
  EXPECT_TRUE(s.modified());
}

TEST(SourceEdit, TypingRules) {
  struct Case {
    const char *before;
    Pos cursor;
    const char *typed;
    const char *after;
    Pos cursorAfter;
  };
  const Case cases[] = {
      {"f", {1, 0}, "(", "f()", {2, 0}},                      // at the end: ')' added
      {"fx", {1, 0}, "(", "f(x", {2, 0}},                     // before text: none
      {"f()", {2, 0}, ")", "f()", {3, 0}},                    // over the automatic ')'
      {"if(x)foo();", {5, 0}, "{", "if(x){foo();}", {6, 0}},  // wraps the statement
      {"a", {1, 0}, "[", "a[]", {2, 0}},
      {"x = ", {4, 0}, "\"", "x = \"\"", {5, 0}},
      {"f(a)", {2, 0}, ";", "f(a);", {5, 0}},                 // typed inside: after the ')'
      {"f(a)", {3, 0}, ";", "f(a);", {5, 0}},                 // moves past the ')'
      {"f(a,", {4, 0}, "b", "f(a, b", {6, 0}},                // a space after ','
      {"", {0, 0}, "ab", "ab", {2, 0}},
      {"x", {4, 0}, "y", "x   y", {5, 0}},                    // padded to the cursor
      {"a?b", {3, 0}, ":c", "a?b : c", {7, 0}},               // a single ':' spaced
      {"A", {1, 0}, "::b", "A::b", {4, 0}},                   // "::" is not
      {"a", {1, 0}, "//x", "a // x", {6, 0}},
      {"   public", {9, 0}, ":", "public:\n   ", {3, 1}},
  };
  // The typed text goes in through typeText, so a case can depend on several characters. For "a?b"
  // and ":c" the result is "a?b : c": three characters, " : " up to column 6, then the c, which
  // leaves the cursor at 7. In the last case the label loses its three columns of indentation and
  // a new line opens at column 3.
  for (const Case &c : cases) {
    Source s;
    Make(s, c.before, c.cursor);
    s.typeText(Str(c.typed));
    EXPECT_EQ(Txt(s.allText()), Txt(Str(c.after))) << c.before << " + " << c.typed;
    EXPECT_EQ(s.cursor, c.cursorAfter) << c.before << " + " << c.typed;
  }
}

// On a line with nothing else the brace also brings its partner, at the same indentation of 3, and
// the cursor waits between them one level deeper, at 3 + 3 = 6.
TEST(SourceEdit, BraceOnItsOwnLineOpensABlock) {
  Source s;
  Make(s, "   ", Pos(3, 0));
  s.typeChar('{');
  EXPECT_EQ(Txt(s.allText()), Txt(Str("   {\n      \n   }")));
  EXPECT_EQ(s.cursor, Pos(6, 1));
}

// A brace at the line's end moves down to its own line before the new line opens, indented by 3.
// In the second source the break falls inside a statement: the rest takes over the line's
// indentation, and the space before the break stays.
TEST(SourceEdit, EnterMovesTheBraceToItsOwnLine) {
  Source s;
  Make(s, "void f(){", Pos(9, 0));
  s.enter();
  EXPECT_EQ(Txt(s.allText()), Txt(Str("void f()\n{\n   ")));
  EXPECT_EQ(s.cursor, Pos(3, 2));
  Source t;
  Make(t, "   a = b;", Pos(7, 0));
  t.enter();
  EXPECT_EQ(t.allText(), Str("   a = \n   b;"));
  EXPECT_EQ(t.cursor, Pos(3, 1));
}

// Tab stops are three columns apart. From column 7 Shift+Tab goes back to 6 and removes one space,
// while Tab goes on to 9 and adds two. With a selection the lines are shifted as a block: the
// empty one stays empty, an end at column 0 stays there and the other end moves with its text.
TEST(SourceEdit, TabAndShiftTab) {
  Source s;
  Make(s, "       x", Pos(7, 0));
  s.tab(true);
  EXPECT_EQ(s.cursor.x, 6);
  EXPECT_EQ(Txt(s.line(0).text), Txt(Str("      x")));
  Source t;
  Make(t, "       x", Pos(7, 0));
  t.tab(false);
  EXPECT_EQ(t.cursor.x, 9);
  EXPECT_EQ(Txt(t.line(0).text), Txt(Str("         x")));
  Source u;
  Make(u, "a\n\nb", Pos(1, 2));
  u.anchor = Pos(0, 0);
  u.tab(false);
  EXPECT_EQ(Txt(u.allText()), Txt(Str("   a\n\n   b")));
  EXPECT_EQ(u.anchor, Pos(0, 0));
  EXPECT_EQ(u.cursor, Pos(4, 2));
}

TEST(SourceEdit, CursorMovesAndSelectionRule) {
  Source s;
  Make(s, "  foo bar\nx", Pos(0, 0));
  s.end(false);
  EXPECT_EQ(s.cursor, Pos(9, 0));
  s.right(false);
  EXPECT_EQ(s.cursor, Pos(10, 0)); // past the end
  // Home goes to the first non-space, column 2, and from there to column 0; a third press returns
  // to 2, where the word selection below starts.
  s.home(false);
  EXPECT_EQ(s.cursor, Pos(2, 0));
  s.home(false);
  EXPECT_EQ(s.cursor, Pos(0, 0));
  s.home(false);
  s.wordRight(true);
  EXPECT_EQ(s.anchor, Pos(2, 0));
  EXPECT_EQ(s.cursor, Pos(6, 0));
  // A plain left with a selection goes to its start, column 2, and not one column back from 6.
  s.left(false);
  EXPECT_EQ(s.cursor, Pos(2, 0));
  EXPECT_FALSE(s.hasSelection());
  s.down(false);
  s.down(false);
  EXPECT_EQ(s.cursor.y, 1);
}

TEST(SourceEdit, DeletingJoinsLines) {
  Source s;
  Make(s, "ab\ncd", Pos(5, 0));
  // The cursor is three columns past the end of "ab", so the gap becomes three spaces when the
  // next line is pulled up.
  s.deleteForward();
  EXPECT_EQ(Txt(s.allText()), Txt(Str("ab   cd")));
  s.cursor = Pos(0, 0);
  Make(s, "ab\ncd", Pos(0, 1));
  s.deleteBackward();
  EXPECT_EQ(Txt(s.allText()), Txt(Str("abcd")));
  EXPECT_EQ(s.cursor, Pos(2, 0));
}

} // namespace
} // namespace Edit
} // namespace KV

namespace KV {
namespace Edit {
namespace {

// The update reads the keys and characters queued for the focused source.
TEST(SourceEdit, UpdateTypesQueuedCharactersAndUndoesWithCtrlZ) {
  Source s;
  Make(s, "", Pos(0, 0));
  // The focus is a plain pointer to a local source, so it is cleared before the test ends.
  Gui.keyboardFocus = &s;
  Keyboard.queueChar('x');
  Keyboard.queueChar('(');
  s.update(GuiContext());
  EXPECT_EQ(s.allText(), Str("x()"));
  Keyboard.ctrl = true;
  Keyboard.queueKey('Z');
  s.update(GuiContext());
  EXPECT_EQ(s.allText(), Str("x"));
  Keyboard.queueKey('Y');
  s.update(GuiContext());
  EXPECT_EQ(s.allText(), Str("x()"));
  Keyboard.ctrl = false;
  Keyboard.queueKey(8); // Backspace after a redo: a plain one, the '(' alone
  s.update(GuiContext());
  EXPECT_EQ(s.allText(), Str("x)"));
  Gui.keyboardFocus = nullptr;
  // The keyboard is global too; draining both queues keeps leftovers from reaching another test.
  while (Keyboard.nextChar() || Keyboard.nextKey()) {}
}

} // namespace
} // namespace Edit
} // namespace KV
