// Text line: the editing keys, the pointer, the caret's scroll, drawing, save and load; the
// text box.
#include "gui/TextLine.h"
#include "graphics/Draw2D.h"
#include "graphics/Font.h"
#include "graphics/RenderState.h"
#include "gui/Gui.h"
#include "gui/GuiFile.h"
#include "input/Clipboard.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "input/Touch.h"
#include "misc/Char.h"
#include "misc/Clock.h"
#include "misc/Text.h"

namespace KV {

// Virtual-key codes of the editing keys.
enum : Int {
  VK_BACK_KEY = 0x08, VK_END_KEY = 0x23, VK_HOME_KEY = 0x24, VK_LEFT_KEY = 0x25, VK_RIGHT_KEY = 0x27,
  VK_INSERT_KEY = 0x2D, VK_DELETE_KEY = 0x2E,
};

// --- editing keys ---

static Bool HasSelection(const TextEdit &e) { return e.selectionStart >= 0 && e.selectionStart != e.cursor; }

// Without a selection this deletes the whole text, so callers that mean just the selection test
// selectionStart first. The anchor may lie on either side of the caret: in "abcdef" with anchor 4
// and caret 1, three characters go, leaving "aef" and the caret at 1.
void TextEditDelete(Str &text, TextEdit &e) {
  if (e.selectionStart >= 0) {
    Int a = Min(e.selectionStart, e.cursor), b = Max(e.selectionStart, e.cursor);
    text.eraseChars(a, b - a);
    e.cursor = a;
  } else {
    text.clear();
    e.cursor = 0;
  }
  e.selectionStart = -1;
}

static void StartSelection(TextEdit &e) {
  // The anchor is set before the caret moves and is kept while a selection is already being
  // extended.
  if (e.selectionStart < 0) e.selectionStart = e.cursor;
}

static Str Selected(const Str &text, const TextEdit &e) {
  // No selection stands for the whole text, matching TextEditDelete, so a cut without one copies
  // and removes everything.
  if (e.selectionStart < 0) return text;
  Int a = Min(e.selectionStart, e.cursor), b = Max(e.selectionStart, e.cursor);
  Str s;
  s.append(text.text() + a, b - a);
  return s;
}

static Bool CopyOut(const Str &text, const TextEdit &e) {
  // Password text does not reach the clipboard. The false result also keeps a cut from deleting
  // what was not copied.
  if (e.password) return false;
  ClipboardSet(Selected(text, e));
  return true;
}

Bool TextEditKeys(Str &text, TextEdit &e) {
  // A push of mouse button 4 acts as Backspace. The result tells whether the text changed; caret
  // moves alone return false, so the caller compares the caret itself.
  Int key = (Mouse.buttons[4] & BUTTON_PUSHED) ? VK_BACK_KEY : Keyboard.currentKey;
  if (!key && !Keyboard.currentChar) return false;
  Int n = text.length();
  // The text may have been replaced since the last call, so a caret outside it goes to the end.
  if (e.cursor < 0 || e.cursor > n) e.cursor = n;
  if (e.selectionStart > n) e.selectionStart = n;
  Bool shift = Keyboard.shift, ctrl = Keyboard.ctrl, changed = false;
  auto kind = [&](Int i) { return CharKind(text.text()[i]); };
  switch (key) {
  case VK_HOME_KEY:
  case VK_END_KEY:
    if (shift) StartSelection(e);
    else e.selectionStart = -1;
    e.cursor = key == VK_HOME_KEY ? 0 : n;
    Keyboard.consumeAll();
    break;
  case VK_LEFT_KEY:
    // With a selection and no Shift, the arrow drops the selection and puts the caret at its left
    // end without a further step.
    if (e.selectionStart >= 0 && !shift) {
      e.cursor = Min(e.cursor, e.selectionStart);
      e.selectionStart = -1;
    } else {
      if (shift) StartSelection(e);
      if (e.cursor > 0) {
        // With Ctrl the caret goes to the start of the run of one character kind, passing spaces
        // first: from the end of "foo bar  " it stops at 4, before "bar".
        Int k = kind(--e.cursor);
        if (ctrl)
          while (e.cursor > 0) {
            Int before = kind(e.cursor - 1);
            if (k == CHAR_SPACE) k = before; // spaces before the caret, then the word before them
            else if (before != k) break;
            e.cursor--;
          }
      }
    }
    Keyboard.consumeAll();
    break;
  case VK_RIGHT_KEY:
    if (e.selectionStart >= 0 && !shift) {
      e.cursor = Max(e.cursor, e.selectionStart);
      e.selectionStart = -1;
    } else {
      if (shift) StartSelection(e);
      if (e.cursor < n) {
        // With Ctrl the rest of the current run and then the spaces after it are passed: in "foo
        // bar" from 0 to 4.
        Int k = kind(e.cursor++);
        if (ctrl) {
          while (e.cursor < n && kind(e.cursor) == k) e.cursor++;
          while (e.cursor < n && kind(e.cursor) == CHAR_SPACE) e.cursor++;
        }
      }
    }
    Keyboard.consumeAll();
    break;
  case VK_BACK_KEY:
    if (e.selectionStart >= 0) {
      TextEditDelete(text, e);
      changed = true;
    } else if (e.cursor > 0) {
      Int from = e.cursor - 1;
      if (ctrl) {
        // Here spaces are a run of their own, unlike in the Ctrl+Left move: "foo bar" loses "bar"
        // and keeps the space.
        Int k = kind(from);
        while (from > 0 && kind(from - 1) == k) from--;
      }
      text.eraseChars(from, e.cursor - from);
      e.cursor = from;
      changed = true;
    }
    Keyboard.consumeAll();
    break;
  case VK_DELETE_KEY:
    // Shift+Delete is a cut and is handled in the chain below.
    if (shift) break;
    if (e.selectionStart >= 0) {
      TextEditDelete(text, e);
      changed = true;
    } else if (e.cursor < n) {
      Int to = e.cursor + 1;
      if (ctrl) {
        // Starting on a space, the spaces, the word after them and the spaces behind that word all
        // go: "foo bar baz" with the caret at 3 becomes "foobaz".
        Int k = kind(e.cursor);
        for (; to < n; to++) {
          Int next = kind(to);
          if (k == CHAR_SPACE) k = next;
          else if (next != k) break;
        }
        while (to < n && kind(to) == CHAR_SPACE) to++;
      }
      text.eraseChars(e.cursor, to - e.cursor);
      changed = true;
    }
    Keyboard.consumeAll();
    break;
  default: break;
  }
  Char ch = Keyboard.currentChar;
  // The combinations with Insert are tested before Insert alone, which would otherwise toggle
  // overwriting on a copy or paste.
  if ((ctrl && key == VK_INSERT_KEY) || (ctrl && ch == u'c')) {
    CopyOut(text, e);
    Keyboard.consumeAll();
  } else if ((shift && key == VK_INSERT_KEY) || (ctrl && ch == u'v')) {
    // The test is needed, since deleting without a selection would clear the whole text before the
    // paste.
    if (e.selectionStart >= 0) TextEditDelete(text, e);
    Str paste = ClipboardGet();
    text.insertText(e.cursor, paste);
    e.cursor += paste.length();
    changed = true;
    Keyboard.consumeAll();
  } else if ((shift && key == VK_DELETE_KEY) || (ctrl && ch == u'x')) {
    if (CopyOut(text, e)) {
      TextEditDelete(text, e);
      changed = true;
    }
    Keyboard.consumeAll();
  } else if (key == VK_INSERT_KEY) {
    e.overwrite = !e.overwrite;
    Keyboard.consumeAll();
  } else if (ctrl && ch == u'a') {
    if (text.length()) {
      e.selectionStart = 0;
      e.cursor = text.length();
    }
    Keyboard.consumeAll();
  } else if (!ctrl && !(Keyboard.keyState[KEY_LEFT_ALT] & KEY_ON)) {
    // Several characters may be waiting for one update; they are taken until nextChar gives 0. A
    // selection is replaced by the first of them, and the rest are inserted after it.
    for (Char c = Keyboard.currentChar; c;) {
      if (e.selectionStart >= 0) TextEditDelete(text, e);
      // Overwriting removes the character under the caret; at the end of the text there is none
      // and the new one is appended.
      if (e.overwrite && e.cursor < text.length()) text.eraseChars(e.cursor, 1);
      text.insertText(e.cursor, Str(c));
      e.cursor++;
      changed = true;
      Keyboard.consumeAll();
      c = Keyboard.nextChar();
    }
  }
  // A selection shrunk back to nothing counts as none, so after this a selectionStart of 0 or more
  // means at least one character is selected.
  if (e.selectionStart == e.cursor) e.selectionStart = -1;
  (void)HasSelection;
  return changed;
}

// --- the line ---

TextLine::~TextLine() { TextLine::del(); }

TextLine &TextLine::create(const Str &value) {
  del();
  type = GO_TEXTLINE;
  focusable = focusOutline = true;
  background = Color(255, 255, 255, 255);
  frame = Color(0, 0, 0, 112);
  // A default place, 0.4 wide and 0.05 high just below y = 0, until setRect is called.
  rect = Rectangle(0, -0.05f, 0.4f, 0);
  setText(value, true);
  return *this;
}

TextLine &TextLine::create(const Rectangle &r, const Str &value) {
  create(value);
  setRect(r);
  return *this;
}

void TextLine::del() {
  focusable = true;
  focusOutline = false;
  background = frame = Color(0, 0, 0, 0);
  dragReady = false;
  // -1 means no limit. Since create calls del first, an earlier limit does not cut the new text.
  maxLength = -1;
  scroll = 0;
  text.del();
  edit = TextEdit();
  callbackUser = nullptr;
  callback = nullptr;
  GuiObj::del();
}

TextLine &TextLine::setText(const Str &value, Bool quiet) {
  // Copied because it may be cut below, and value is not ours to change.
  Str v = value;
  if (maxLength >= 0 && v.length() > maxLength) v.truncate(maxLength);
  // Compared after the cut: with a limit of 3 and "abc" shown, setting "abcd" changes nothing,
  // keeps the caret and selection and queues no callback.
  if (v.length() == text.length() && EqualText(v.text(), text.text(), true)) return *this;
  text = v;
  scroll = 0;
  edit.cursor = Min(edit.cursor, text.length());
  edit.selectionStart = -1;
  if (!quiet && callback) Gui.queueCall(callback, callbackUser);
  return *this;
}

TextLine &TextLine::selectAll() {
  if (text.length()) {
    edit.selectionStart = 0;
    edit.cursor = text.length();
  }
  return *this;
}

TextLine &TextLine::selectBeforeExtension() {
  if (!text.length()) return *this;
  Int dot = -1;
  for (Int i = 0; i < text.length(); i++)
    if (text.text()[i] == u'.') {
      dot = i;
      break;
    }
  edit.selectionStart = 0;
  // Selects up to the first dot, so "archive.tar.gz" selects "archive". With no dot, or one at the
  // very start as in ".cfg", the whole text is selected.
  edit.cursor = dot > 0 ? dot : text.length();
  return *this;
}

const Str &TextLine::shownText() const {
  if (!edit.password) return text;
  // The mask is one buffer shared through Gui, and the next password line to call this overwrites
  // it, so the reference is for immediate use. One mask character per text character keeps caret
  // indexes the same in both.
  Str &mask = Gui.maskedText;
  mask.clear();
  for (Int i = 0; i < text.length(); i++) mask += Gui.passwordChar;
  return mask;
}

Rectangle TextLine::innerRect() const {
  Rectangle r = rect;
  r.extend(-0.005f);
  return r;
}

TextStyle TextLine::textStyle() const {
  TextStyle ts = Gui.styles[6];
  // The style's size is a factor here, turned into a real size by the height of the inner rect.
  ts.size *= innerRect().height();
  // No caret for measuring; draw sets edit when the line has the focus.
  ts.edit = nullptr;
  return ts;
}

TextLine &TextLine::setCursor(Int i) {
  edit.cursor = Clamp(i, 0, text.length());
  // l is the caret's distance from the left edge, and scroll is 0 or negative. When the caret
  // leaves the visible part it is brought to the middle: width 0.4, caret at 0.5 and scroll 0 give
  // scroll -0.3, so l becomes 0.2. Min keeps a short text from being pushed away from the left
  // edge.
  Flt w = textStyle().textWidthStr(shownText(), edit.cursor), W = rect.width(), l = scroll + w;
  if (l < 0) scroll = Min(0.0f, W * 0.5f - w);
  else if (l >= W - 0.03f) scroll -= l - W * 0.5f;
  return *this;
}

void TextLine::update(const GuiContext &c) {
  if (disabled || c.disabled) return;
  if (Gui.keyboardFocus == this) {
    Int cursor = edit.cursor;
    Bool changed = TextEditKeys(text, edit);
    if (changed) {
      // The limit is applied after the edit, so the end of the text falls off, not what was typed:
      // with limit 4, typing x after the a of "abcd" gives "axbc".
      if (maxLength >= 0 && text.length() > maxLength) {
        text.truncate(maxLength);
        edit.cursor = Min(edit.cursor, maxLength);
        // The -1 of no selection passes through Min unchanged.
        edit.selectionStart = Min(edit.selectionStart, maxLength);
      }
      if (callback) Gui.queueCall(callback, callbackUser);
    }
    // Brings the scroll up to date after typing as well as after plain caret moves.
    if (changed || edit.cursor != cursor) setCursor(edit.cursor);
  }
  Bool held = false;
  Byte state = 0;
  Vec2 at(0, 0);
  if (Gui.mouseFocus == this && (Mouse.buttons[0] & BUTTON_ON)) {
    held = true;
    at = Mouse.pos;
    state = Mouse.buttons[0];
  } else {
    for (Int i = 0; i < Touches.count; i++)
      if (Touches[i].guiObj == this && (Touches[i].state & BUTTON_ON)) {
        held = true;
        at = Touches[i].pos;
        state = Touches[i].state;
        break;
      }
  }
  if (!text.length() || !held) {
    // A released pointer arms dragging again. A double click disarms it, so small moves before the
    // release do not spoil the selected word.
    dragReady = true;
    return;
  }
  TextStyle ts = textStyle();
  Rectangle inner = innerRect();
  const Str &shown = shownText();
  Bool dbl = (state & BUTTON_DOUBLE) != 0;
  // Takes off the same offset, scroll and margin that draw adds when it places the text; the two
  // sums must stay alike, or a press would land on another character.
  Int index = ts.textPos(shown.text(), at.x - (c.offset.x + scroll + inner.min.x + 0.0025f), !dbl);
  index = Clamp(index, 0, text.length());
  if (dbl) {
    edit.selectionStart = edit.cursor = index;
    // The index may be the text's length, so the last character is used there. In "foo bar" a
    // double click at 5 or at the end 7 selects 4 to 7.
    Int k = CharKind(text.text()[Min(index, text.length() - 1)]);
    while (edit.selectionStart > 0 && CharKind(text.text()[edit.selectionStart - 1]) == k) edit.selectionStart--;
    while (edit.cursor < text.length() && CharKind(text.text()[edit.cursor]) == k) edit.cursor++;
    if (edit.selectionStart == edit.cursor) edit.selectionStart = -1;
    dragReady = false;
  } else if (dragReady) {
    if (state & BUTTON_PUSHED) {
      edit.selectionStart = -1;
      edit.cursor = index;
    } else if (index != edit.cursor) {
      // The first move after the press makes the old caret the anchor; later moves shift just the
      // caret.
      if (edit.selectionStart < 0) edit.selectionStart = edit.cursor;
      edit.cursor = index;
    }
    // While dragging past an edge the text glides by a step scaled with the frame time, instead of
    // jumping as in setCursor.
    Flt w = ts.textWidthStr(shown, edit.cursor);
    if (scroll + w < 0) scroll = Min(0.0f, scroll + 2 * Clock.gameDelta);
    else if (scroll + w >= rect.width() - 0.03f) scroll -= 2 * Clock.gameDelta;
  }
}

void TextLine::draw(const GuiContext &c) {
  if (hidden || c.hidden) return;
  Rectangle r = rect + c.offset;
  if (!Cuts(r, c.clip)) return;
  // A disabled line inside a combo box keeps its normal look, unless the surrounding context is
  // disabled too.
  Bool off = c.disabled || (disabled && !IsType(parent, GO_COMBOBOX));
  SetClipRect(&c.clip);
  if (background.a) r.draw(off ? ColorLerp(background, Color(128, 128, 128, background.a), 0.13f) : background, true);
  if (frame.a) r.draw(frame, false);
  Rectangle inner = r;
  inner.extend(-0.005f);
  // The text is cut at the inner rect, so a scrolled line does not run over the frame, and also at
  // the parent's clip.
  Rectangle clip = inner & c.clip;
  SetClipRect(&clip);
  TextStyle ts = textStyle();
  Bool focused = Gui.keyboardFocus == this;
  if (focused && !off) ts.edit = &edit;
  DrawTextW(ts, scroll + inner.min.x + 0.0025f, (inner.min.y + inner.max.y) * 0.5f, shownText().text());
  if (focusOutline && focused) {
    // The outline runs around the full rect and needs the wider clip back.
    SetClipRect(&c.clip);
    DrawGuiOutline(r);
  }
}

// --- save and load ---

Bool TextLine::save(File &f) const {
  if (!GuiObj::save(f)) return false;
  f.putVarUInt(4);
  // The password flag is the last of these ten bytes; load reads nine and then the flag on its
  // own, because versions 0 and 1 have the scroll in that place.
  Byte b[10] = {focusOutline, background.r, background.g, background.b, background.a,
                frame.r, frame.g, frame.b, frame.a, edit.password};
  f.put(b, 10);
  f.putInt(maxLength);
  f.putStr(text);
  return f.flush();
}

Bool TextLine::load(File &f) {
  del();
  if (!GuiObj::load(f)) return false;
  UInt version;
  if (!f.getVarUInt(version) || version > 4) return false;
  type = GO_TEXTLINE;
  Byte b[9];
  if (!f.get(b, 9)) return false;
  focusOutline = b[0] != 0;
  Bool bgra = version <= 3;
  // Up to version 3 the colours are stored blue first: bytes 10, 20, 30, 255 are read as red 30,
  // green 20, blue 10, and in version 4 as red 10, green 20, blue 30.
  background = bgra ? Color(b[3], b[2], b[1], b[4]) : Color(b[1], b[2], b[3], b[4]);
  frame = bgra ? Color(b[7], b[6], b[5], b[8]) : Color(b[5], b[6], b[7], b[8]);
  if (version <= 1) {
    if (!GetRaw(f, scroll)) return false;
  } else {
    Byte password;
    if (!GetRaw(f, password)) return false;
    edit.password = password != 0;
    // Version 2 has no limit stored and keeps the -1 set by del.
    if (version >= 3 && !GetRaw(f, maxLength)) return false;
  }
  // The text is a raw AnsiStr in version 0, a raw string in version 1 and the getStr form from
  // version 2 on.
  if (version == 0) {
    AnsiStr t;
    if (!f.getStrRaw(t)) return false;
    text = t;
  } else if (version == 1) {
    if (!f.getStrRaw(text)) return false;
  } else if (!f.getStr(text)) {
    return false;
  }
  return true;
}

// --- the text box ---

TextBox &TextBox::create(const Rectangle &r) {
  del();
  type = GO_TEXTBOX;
  setRect(r);
  return *this;
}

void TextBox::draw(const GuiContext &c) {
  if (hidden || c.hidden) return;
  Rectangle r = rect + c.offset;
  if (!Cuts(r, c.clip)) return;
  SetClipRect(&c.clip);
  r.draw(Color(255, 255, 255, 255), true);
  // The frame comes after the white fill, which would otherwise cover it.
  r.draw(Color(0, 0, 0, 255), false);
}

Bool TextBox::load(File &f) {
  del();
  // The common part is all that is read here; there is no version number or field of the box's
  // own.
  if (!GuiObj::load(f)) return false;
  type = GO_TEXTBOX;
  return true;
}

} // namespace KV
