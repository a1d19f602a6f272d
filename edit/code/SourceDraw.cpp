// Drawing of a source: selection, bracket match, go-to-line flash, the lines' mark-up, caret.
#include "edit/code/Source.h"
#include "edit/code/Suggest.h"

#include "graphics/Draw2D.h"
#include "graphics/RenderState.h"
#include "gui/Gui.h"
#include "gui/GuiStyle.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "misc/Clock.h"
#include "misc/Text.h"

#include <algorithm>
#include <cmath>

namespace KV {
namespace Edit {

// Each frame turns mouse and keyboard state into cursor moves, selections and edit calls, and then
// paints the result. Input goes first to the suggestion list, next to the declarations view or the
// text, and last to the keys when the text has the focus. Drawing builds mark-up only for lines
// whose cached label is out of date, then paints in layers: back, marks, lines, caret, tips. Both
// halves share the cell grid given by charWidth and lineHeight, in which rows count downwards
// while screen y grows upwards. The edits themselves are made by the methods of the other source
// files.
void Source::update(const GuiContext &c) {
  Region::update(c);
  // goToLine sets this to 1. It runs down before the hidden test, so a flash also ends while the
  // source is hidden.
  flashTime = std::max(0.0f, flashTime - Clock.delta);
  if (hidden || c.hidden) return;
  const GuiContext in = childContext(c);
  const Bool views = CodeState.declarationsView && viewLines.count;
  // Mouse over the suggestion list (drawn over the text).
  if (SuggestionsShown(*this) && Cuts(Mouse.pos, suggestionRegion.rect + in.offset)) {
    const Rectangle r = suggestionRegion.rect + in.offset;
    // A list without a row height falls back to the text's line height, which keeps the division
    // below from having a zero divisor.
    const Flt rowH = suggestionList.elementHeight > 0 ? suggestionList.elementHeight : lineHeight;
    // The row is counted down from the list's top edge, plus what is scrolled away: 0.10 below the
    // top with rows of 0.04 and no scroll is 2.5, so row 2.
    const Int row = Int((r.max.y - Mouse.pos.y + suggestionRegion.vertical.offset()) / rowH);
    if (Mouse.buttons[0] & BUTTON_PUSHED) {
      suggestionList.cursor = std::clamp(row, 0, suggestions.count - 1);
      AcceptSuggestion(*this, false, true, false, true);
      // The push is used up here, so code that reads the buttons later sees no new click at this
      // place.
      Mouse.buttons[0] &= Byte(~BUTTON_PUSHED);
    } else if (Mouse.buttons[1] & BUTTON_ON) {
      suggestionList.cursor = std::clamp(row, 0, suggestions.count - 1);
    } else if (Mouse.buttons[2] & BUTTON_PUSHED) {
      CloseSuggestions(*this);
    }
    // Nothing below runs while the mouse is over the list, so the text under it gets no click and
    // no drag.
    return;
  }
  // The declarations view: the name under the mouse is marked, a left or middle press on it jumps.
  if (views) {
    if ((Gui.mouseOver == this || contains(Gui.mouseOver)) && Cuts(Mouse.pos, in.client)) {
      // floor matters left of or above the first cell: -0.5 becomes -1, while a plain cast would
      // give 0 and hit the first row or column.
      hoverViewCell(Int(std::floor((in.offset.y - Mouse.pos.y) / lineHeight)), Int(std::floor((Mouse.pos.x - in.offset.x) / charWidth)));
      if (hoverRow >= 0 && ((Mouse.buttons[0] | Mouse.buttons[2]) & BUTTON_PUSHED)) {
        const ViewLine &v = *viewLines[hoverRow];
        // A view cell keeps the source column it came from and the row its source line. The hook
        // receives only the source, so the cursor has to name the place first.
        cursor = Pos(v.cells[hoverFrom].col, v.line);
        if (CodeHooks.goToDefinition) CodeHooks.goToDefinition(*this, Keyboard.ctrl);
      }
    } else {
      // Clearing the last looked-up cell as well makes a return to the same cell search again
      // instead of keeping the old answer.
      hoverRow = hoverDeclRow = hoverAtRow = hoverAtCell = -1;
    }
  }
  // Mouse over the text.
  if (!views && (Gui.mouseOver == this || contains(Gui.mouseOver)) && Cuts(Mouse.pos, in.client)) {
    auto at = [&]() {
      // The column rounds to the nearest gap between characters, the row to the line that holds
      // the mouse: 2.4 cells gives column 2 and 2.6 gives column 3.
      Int x = std::max(0, Int(std::floor((Mouse.pos.x - in.offset.x) / charWidth + 0.5f)));
      Int y = std::max(0, Int(std::floor((in.offset.y - Mouse.pos.y) / lineHeight)));
      Pos p(x, y);
      // Without this option a click may put the cursor past the end of a line; the editing methods
      // pad the line when text has to go there.
      if (CodeState.endOfLineClip) {
        p.y = std::min(p.y, std::max(lineCount() - 1, 0));
        p.x = std::min(p.x, lineCount() ? line(p.y).length() : 0);
      }
      return p;
    };
    const Byte left = Mouse.buttons[0];
    if (left & BUTTON_DOUBLE) {
      cursor = at();
      selectWord();
    } else if (left & BUTTON_PUSHED) {
      // A click ends the current run of joined edits, so the next edit records an undo step of its
      // own.
      lastStepKind = 0;
      closeSuggestions();
      const Bool shift = Keyboard.shift;
      // The old cursor becomes the anchor, so this has to happen before the cursor takes the
      // clicked place.
      if (shift && anchor.x < 0) anchor = cursor;
      cursor = at();
      cursor.y = std::min(cursor.y, std::max(lineCount() - 1, 0));
      if (!shift) {
        clearSelection();
        // Only a plain press starts a drag. After a shift press dragStart stays at -1 and holding
        // the button does not move the selection.
        dragStart = cursor;
      }
      setFocus();
      scrollToCursor();
    }
    if (Mouse.buttons[4] & BUTTON_PUSHED) deleteBackward();
    if (Mouse.buttons[2] & BUTTON_PUSHED) {
      cursor = at();
      if (CodeHooks.goToDefinition) CodeHooks.goToDefinition(*this, Keyboard.ctrl);
    }
  }
  // The drag is handled outside the hover test, so it goes on when the mouse leaves the text; the
  // row is then clamped to existing lines and the view scrolls along.
  if ((Mouse.buttons[0] & BUTTON_ON) && dragStart.x >= 0 && !views) {
    Pos p(std::max(0, Int(std::floor((Mouse.pos.x - in.offset.x) / charWidth + 0.5f))),
          std::clamp(Int(std::floor((in.offset.y - Mouse.pos.y) / lineHeight)), 0, std::max(lineCount() - 1, 0)));
    // The selection changes only when the mouse reaches another cell, and going back to the
    // starting cell removes it.
    if (p != cursor) {
      cursor = p;
      anchor = dragStart;
      if (anchor == cursor) clearSelection();
      scrollToCursor();
    }
  } else dragStart = Pos(-1, -1);
  // Keys and typed characters while the text has the keyboard.
  if (Gui.keyboardFocus != this || views) return;
  // This frame's key first, then those still queued.
  for (Int k = Keyboard.currentKey ? Keyboard.currentKey : Keyboard.nextKey(); k; k = Keyboard.nextKey())
    key(k, Keyboard.ctrl, Keyboard.shift, Keyboard.alt);
  // The loop starts from the current key without clearing it, so it is cleared here to keep it
  // from being handled twice.
  Keyboard.currentKey = 0;
  // With Ctrl held the keys have already been handled as shortcuts. A read-only source still gets
  // its keys, for moving and copying, but no characters.
  if (Keyboard.ctrl || readOnly) return;
  Str typed;
  for (Char ch = Keyboard.currentChar ? Keyboard.currentChar : Keyboard.nextChar(); ch; ch = Keyboard.nextChar())
    typed += ch;
  Keyboard.currentChar = 0;
  // The characters gathered in this frame go in as one call, so the relink that ends typeText is
  // done once for them.
  if (typed.length()) typeText(typed);
}

namespace {

// The bracket partner of the bracket at p, counting only characters of the same group; false
// when none.
Int Group(Int type) {
  // Brackets pair only within one group. In f("(") the bracket inside the literal is group 2 and
  // is passed over when the partner of the code bracket, group 0, is looked for.
  if (type == TOKEN_COMMENT) return 1;
  if (type == TOKEN_TEXT8 || type == TOKEN_CHAR8) return 2;
  if (type == TOKEN_TEXT16 || type == TOKEN_CHAR16) return 3;
  return 0;
}
// The position is a copy that walks through the text, and out is written only on success.
Bool FindPartner(const Source &s, Source::Pos p, Source::Pos &out) {
  const Char c = s.charAt(p);
  Char open = 0, close = 0;
  Bool forward = false;
  switch (c) {
    case '(': open = '(', close = ')', forward = true; break;
    case '[': open = '[', close = ']', forward = true; break;
    case '{': open = '{', close = '}', forward = true; break;
    case ')': open = '(', close = ')', forward = false; break;
    case ']': open = '[', close = ']', forward = false; break;
    case '}': open = '{', close = '}', forward = false; break;
    default: return false;
  }
  const Int group = Group(s.classAt(p));
  Int depth = 0;
  while (forward ? s.stepForward(p) : s.stepBack(p)) {
    if (Group(s.classAt(p)) != group) continue;
    Char k = s.charAt(p);
    // In "(a(b)c)" from column 0, the bracket at 2 raises depth to 1, the one at 4 finds depth 1
    // and lowers it to 0, and the one at 6 finds 0 and is the partner.
    if (k == (forward ? open : close)) depth++;
    else if (k == (forward ? close : open) && !depth--) {
      out = p;
      return true;
    }
  }
  return false;
}

// The text drawing takes a code without a colour of its own (the "[nocode]" right after a
// colour) as a return to the style's colour: such codes carry the colour in force instead.
void KeepCodeColours(Text &label) {
  Bool set = false;
  Color current;
  for (Int i = 0; i < label.codes.count; i++) {
    TextCode &t = label.codes[i];
    // Kinds 1 and 2 bring a colour that stays in force for the codes after them, until a code of
    // kind 3 ends it.
    if (t.colorKind == 1 || t.colorKind == 2) {
      current = t.colour;
      set = true;
    } else if (t.colorKind == 3) set = false;
    else if (set) {
      t.colorKind = 2;
      t.colour = current;
    }
  }
}

} // namespace

void Source::draw(const GuiContext &c) {
  if (hidden || c.hidden) return;
  // Mark-up of the lines that draw now.
  for (Int i = 0; i < lineCount(); i++) {
    Line &l = line(i);
    // An unchanged line keeps its label from earlier frames; markDirty clears the flag when the
    // mark-up has to be built again.
    if (!l.markupValid) {
      l.label.style = codeStyle;
      l.label.setCodedText(lineMarkup(l));
      KeepCodeColours(l.label);
      l.markupValid = true;
    }
  }
  for (Int i = 0; i < viewLines.count; i++)
    if (!viewLines[i]->markupValid) {
      viewLines[i]->label.style = codeStyle;
      viewLines[i]->label.setCodedText(viewLineMarkup(*viewLines[i]));
      KeepCodeColours(viewLines[i]->label);
      viewLines[i]->markupValid = 1;
    }
  const GuiContext in = childContext(c);
  // The region's back first, the marks over it, the lines over the marks.
  GuiStyle *back = style;
  // The back is painted by hand because the selection and bracket marks have to lie between it and
  // the lines.
  if (back) {
    SetClipRect(&c.clip);
    back->draw(rect + c.offset);
  }
  SetClipRect(&in.clip);
  const Vec2 o = in.offset;
  const Flt w = charWidth, h = lineHeight;
  // Cells x0 up to but not including x1 of row y: cells 2 to 5 of row 0 cover o.x + 2w to o.x + 5w
  // and the height h below o.y.
  auto cellRect = [&](Int x0, Int x1, Int y, const Color &col) {
    DrawRectFilled(col, o.x + x0 * w, o.y - (y + 1) * h, o.x + x1 * w, o.y - y * h);
  };
  const Bool views = CodeState.declarationsView && viewLines.count;
  if (!views) {
    if (hasSelection()) {
      Pos a = selStart(), b = selEnd();
      // Rows before the last one are marked to the right edge of the clip. The extra 1 covers a
      // column that is cut off: 40.5 columns give 41, so cells 0 to 40.
      const Flt right = (in.clip.max.x - o.x) / w + 1;
      for (Int y = a.y; y <= b.y; y++) {
        Int x0 = y == a.y ? a.x : 0;
        Int x1 = y == b.y ? b.x : Int(right);
        cellRect(x0, x1, y, CodeTheme[THEME_SELECTION]);
      }
    }
    Pos bracket = cursor, partner;
    // The character at the cursor is tried first, then the one to its left, so a bracket is found
    // from either side.
    if (!FindPartner(*this, bracket, partner) && cursor.x > 0) bracket.x--;
    const Char bc = charAt(bracket);
    if (bc == '(' || bc == ')' || bc == '[' || bc == ']' || bc == '{' || bc == '}') {
      const Color &m = CodeTheme[THEME_BRACKET];
      if (FindPartner(*this, bracket, partner)) {
        Pos a = bracket < partner ? bracket : partner, b = bracket < partner ? partner : bracket;
        for (Int y = a.y; y <= b.y; y++) {
          // Inner rows are marked over their whole length, but at least one cell wide, so that an
          // empty line leaves no gap.
          Int x0 = y == a.y ? a.x : 0, x1 = y == b.y ? b.x + 1 : std::max(line(y).length(), 1);
          cellRect(x0, x1, y, m);
        }
        cellRect(partner.x, partner.x + 1, partner.y, m);
      }
      // Drawn even without a partner, so an unmatched bracket is marked alone.
      cellRect(bracket.x, bracket.x + 1, bracket.y, m);
    }
    if (flashTime > 0 && requestedLine >= 0) {
      // The opacity follows the time left: at the start, 1 / 2 * 255 gives 127, and it fades to 0.
      Color cyan(0, 255, 255, Byte(std::clamp(flashTime / 2, 0.0f, 1.0f) * 255));
      DrawRectFilled(cyan, in.clip.min.x, o.y - (requestedLine + 1) * h, in.clip.max.x, o.y - requestedLine * h);
    }
  }
  // As unsigned numbers, -1 and rows past the end both fail this one test, which also covers a
  // hover row left from a longer view.
  if (views && UInt(hoverRow) < UInt(viewLines.count)) {
    if (UInt(hoverDeclRow) < UInt(viewLines.count))
      DrawRectFilled(Color(0, 255, 255, 51), in.clip.min.x, o.y - (hoverDeclRow + 1) * h, in.clip.max.x, o.y - hoverDeclRow * h);
    cellRect(hoverFrom, hoverTo, hoverRow, CodeTheme[THEME_SELECTION]);
  }
  // The lines draw over the selection and the bracket marks, the caret over the lines.
  style = nullptr;
  Region::draw(c);
  // style was null during Region::draw so that the back could not cover the marks; it has to be
  // put back for the next frame.
  style = back;
  SetClipRect(&in.clip);
  if (!views) {
    // The caret also shows when nothing has the keyboard focus.
    if (Gui.keyboardFocus == this || !Gui.keyboardFocus) {
      const Flt x = o.x + cursor.x * w, y = o.y - cursor.y * h;
      if (CodeState.overwrite) DrawRectFilled(Color(0, 0, 0, 128), x, y - h, x + w, y);
      else DrawRectFilled(CodeTheme[TOKEN_CODE], x, y - h, x + h / 10, y);
    }
  }
  // The suggestion list over everything, its tooltip to its right; else the call tip.
  SetClipRect(&c.clip);
  // The point is the box's lower left corner when the tip stands above it, else its upper left
  // corner. The box is as wide as the widest row.
  auto drawTip = [&](const Str &text, const Vec2 &at, Bool above) {
    tipLabel.style = codeStyle;
    tipLabel.setCodedText(text);
    Memc<Str> rows = SplitText(text, '\n');
    Flt width = 0;
    TextStyle ts = codeStyle ? *codeStyle : TextStyle();
    for (Int i = 0; i < rows.count; i++) width = std::max(width, ts.textWidthStr(rows[i]));
    const Flt height = rows.count * h;
    Rectangle box(at.x, above ? at.y : at.y - height, at.x + width, above ? at.y + height : at.y);
    const Rectangle outer(box.min.x - 0.01f, box.min.y - 0.01f, box.max.x + 0.01f, box.max.y + 0.01f);
    DrawRectFilled(Color(255, 255, 255, 255), outer.min.x, outer.min.y, outer.max.x, outer.max.y);
    DrawRectBorder(Color(0, 0, 0, 112), outer.min.x, outer.min.y, outer.max.x, outer.max.y);
    tipLabel.setRect(box);
    GuiContext tc = c;
    // The box is already in screen coordinates, so the context's offset would shift it a second
    // time.
    tc.offset = Vec2(0, 0);
    tipLabel.draw(tc);
  };
  if (!views && SuggestionsShown(*this)) {
    suggestionRegion.draw(in);
    const Rectangle r = suggestionRegion.rect + in.offset;
    if (Suggestion *row = SelectedSuggestion(*this)) {
      Str tip = SuggestionTipText(*row);
      if (tip.length()) drawTip(tip, Vec2(r.max.x + 0.02f, r.max.y), false);
    }
  } else if (!views && Gui.keyboardFocus == this) {
    Str tip = CallTipText(*this);
    if (tip.length()) drawTip(tip, Vec2(o.x + cursor.x * w, o.y - cursor.y * h + 0.01f), true);
  } else if (views && (Gui.mouseOver == this || contains(Gui.mouseOver)) && Cuts(Mouse.pos, in.client)) {
    // A view line wider than the view shows whole under the mouse.
    const Int row = Int(std::floor((o.y - Mouse.pos.y) / h));
    if (UInt(row) < UInt(viewLines.count)) {
      const ViewLine &v = *viewLines[row];
      // The tip appears from just below full width: in a view 100 cells wide, a row needs more
      // than 95 cells.
      if (v.cells.count * w > 0.95f * in.client.width()) {
        Str tip = ViewLineTipText(v.text());
        if (tip.length()) drawTip(tip, Vec2(Mouse.pos.x, Mouse.pos.y - 0.02f), false);
      }
    }
  }
  SetClipRect(&c.clip);
}

} // namespace Edit
} // namespace KV
