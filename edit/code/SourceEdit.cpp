// Source editing and undo: snapshots, steps, cursor movement, scrolling, deleting, clipboard.
#include "edit/code/Source.h"
#include "edit/code/Undo.h"

#include "input/Clipboard.h"
#include "misc/Char.h"
#include "misc/Text.h"
#include "misc/compress/Compress.h"

#include <algorithm>

namespace KV {
namespace Edit {

// --- snapshots ---
void Undo::take(const Source &s) {
  File raw;
  raw.writeMemory();
  // The layout is the line count, then an id of 16 bytes and the text for each line. restoreInto
  // reads the same order, so the two have to change together.
  raw.putUInt(UInt(s.lineCount()));
  for (Int i = 0; i < s.lineCount(); i++) {
    raw.put(s.line(i).id.b, 16);
    raw.putStr(s.line(i).text);
  }
  // Writing left the position at the end; Compress has to read from the start.
  raw.pos(0);
  data.writeMemory();
  Compress(raw, data, COMPRESS_ZLIB, 1, false);
  cursorX = s.cursor.x;
  cursorY = s.cursor.y;
  anchorX = s.anchor.x;
  anchorY = s.anchor.y;
  fileTime = s.fileTime;
}

Bool Undo::restoreInto(Source &s) const {
  File raw;
  // Reading moves the file's position, which is why the stored data of a const step is used
  // through a cast.
  File &d = const_cast<File &>(data);
  d.pos(0);
  raw.writeMemory();
  if (!Decompress(d, raw)) return false;
  raw.pos(0);
  if (raw.left() < 4) return false;
  UInt n = raw.getUInt();
  // A count of 1000 with 500 bytes left asks for 20000 and is refused. The test is done in Long so
  // the product cannot overflow, and before clearLines, so that the source keeps its text on
  // failure.
  if (Long(n) * 20 > raw.left()) return false; // an id and a length a line at least
  s.clearLines();
  for (UInt i = 0; i < n; i++) {
    Line &l = s.insertLine(s.lineCount());
    Str text;
    // The stored id replaces the one the new line was given, so a restored line is the same line
    // to whoever knows it by id. If the data ends early, the lines read so far stay.
    if (!raw.get(l.id.b, 16) || !raw.getStr(text)) break;
    l.setText(text);
  }
  // A source keeps at least one line, even after an empty snapshot.
  if (!s.lineCount()) s.insertLine(0);
  s.cursor = Source::Pos(cursorX, cursorY);
  s.anchor = Source::Pos(anchorX, anchorY);
  s.fileTime = fileTime;
  return true;
}

// --- steps ---
void Source::recordStep(Int kind) {
  // Repeated steps of one kind join, except kinds 0 and 3. Three deletes of kind 2 in a row record
  // only before the first, so one undo brings back all three. Call this before the edit, since the
  // snapshot must hold the old text.
  if (kind == lastStepKind && kind != 0 && kind != 3) return;
  lastStepKind = kind;
  // A new edit drops the steps that redo could still have reached.
  for (Int i = undoPos; i < undoSteps.count; i++) delete undoSteps[i];
  undoSteps.resize(std::min(undoPos, undoSteps.count));
  // The saved state was among the dropped steps. undoPos is never -1, so modified() stays true
  // while this value holds.
  if (savedPos > undoPos) savedPos = -1;
  Undo *u = new Undo;
  u->take(*this);
  undoSteps.add(u);
  // undoPos equal to the count means that the present text is not in the list yet; undo relies on
  // this.
  undoPos = undoSteps.count;
  if (CodeHooks.updateTitle) CodeHooks.updateTitle();
}

void Source::restore(const Undo &step) {
  step.restoreInto(*this);
  // The restored lines are new and still dirty, so they have to be classified and linked before
  // anything looks up tokens in them.
  relink();
  closeSuggestions();
  scrollToCursor();
}

Bool Source::canUndo() const { return undoPos > 0; }
// The last step is the newest text, kept by undo. With two recorded steps, undo adds a third and
// goes to 1; redo goes to 2, and there nothing is left to redo.
Bool Source::canRedo() const { return undoPos < undoSteps.count - 1; }

void Source::redo() {
  closeSuggestions();
  if (undoPos < undoSteps.count - 1) {
    undoPos++;
    restore(*undoSteps[undoPos]);
  }
  if (CodeHooks.updateTitle) CodeHooks.updateTitle();
  lastStepKind = 0;
}

// The backward step: the state after the last edit is kept as the last step for redo, then the
// step before undoPos is restored.
void Source::undo() {
  closeSuggestions();
  if (readOnly || undoPos <= 0) return;
  // After a redo up to the newest text undoPos is one below the count, so the text is already kept
  // and is not added twice.
  if (undoPos == undoSteps.count) {
    Undo *u = new Undo;
    u->take(*this);
    undoSteps.add(u);
  }
  undoPos--;
  restore(*undoSteps[undoPos]);
  if (CodeHooks.updateTitle) CodeHooks.updateTitle();
  // The next edit must record a step even if it is of the same kind as the last one before the
  // undo.
  lastStepKind = 0;
}

// --- cursor movement ---
void Source::moveCursor(const Pos &to, Bool shift) {
  // The movement keys come through here, so each move ends the run of joined edits and closes the
  // suggestions.
  lastStepKind = 0;
  closeSuggestions();
  if (!shift) clearSelection();
  else if (anchor.x < 0) anchor = cursor;
  // The row is limited to existing lines, but the column has no upper limit: the cursor may stand
  // past the end of a line.
  cursor = Pos(std::max(to.x, 0), std::clamp(to.y, 0, std::max(lineCount() - 1, 0)));
  if (anchor == cursor) clearSelection();
  scrollToCursor();
}

void Source::left(Bool shift) {
  // With a selection the key only goes to its near edge and drops it, without a further step.
  if (hasSelection() && !shift) {
    cursor = selStart();
    moveCursor(cursor, false);
    return;
  }
  // At column 0 the clamp in moveCursor keeps the cursor in place; it does not go to the line
  // above.
  moveCursor(Pos(cursor.x - 1, cursor.y), shift);
}
void Source::right(Bool shift) {
  if (hasSelection() && !shift) {
    cursor = selEnd();
    moveCursor(cursor, false);
    return;
  }
  moveCursor(Pos(cursor.x + 1, cursor.y), shift);
}
void Source::up(Bool shift) {
  Pos from = hasSelection() && !shift ? selStart() : cursor;
  moveCursor(Pos(from.x, from.y - 1), shift);
}
void Source::down(Bool shift) {
  Pos from = hasSelection() && !shift ? selEnd() : cursor;
  moveCursor(Pos(from.x, from.y + 1), shift);
}

namespace {
Int KindJoin(Char c) {
  // Blanks and other characters become -1, which wordLeft lets join with a neighbour of any kind.
  Int k = CharKind(c);
  return k == CHAR_SPACE || k == CHAR_OTHER ? -1 : k;
}
} // namespace

void Source::wordLeft(Bool shift) {
  Pos p = cursor;
  if (p.x > 0) {
    const Line *l = findLine(p.y);
    p.x--;
    if (l) {
      p.x = std::min(p.x, l->length());
      // In "foo  bar" from column 8 the walk stops at 5, where a blank stands before a word; from
      // 5 it passes the blanks and the word to 0. An operator character ends the walk on either
      // side.
      while (p.x > 0 && l->typeAt(p.x) != TOKEN_OPERATOR) {
        Int a = KindJoin(l->charAt(p.x - 1)), b = KindJoin(l->charAt(p.x));
        if (!(a == b || a < 0 || b < 0) || l->typeAt(p.x - 1) == TOKEN_OPERATOR) break;
        if (a < 0 && b >= 0) break;
        p.x--;
      }
    }
  } else if (p.y > 0) {
    p.y--;
    // From column 0 it goes to the end of the previous line's content, before any trailing blanks.
    p.x = line(p.y).contentEnd();
  }
  moveCursor(p, shift);
}
void Source::wordRight(Bool shift) {
  Pos p = cursor;
  const Line *l = findLine(p.y);
  // In "foo  bar" from column 0 the word and the blanks after it are passed, ending at 5. An
  // operator is passed as a single character. From the end of the content the move goes to the
  // next line.
  if (l && p.x < l->contentEnd()) {
    Int kind = CharKind(l->charAt(p.x));
    Bool op = l->typeAt(p.x) == TOKEN_OPERATOR;
    p.x++;
    if (!op)
      while (p.x < l->length() && CharKind(l->charAt(p.x)) == kind && l->typeAt(p.x) != TOKEN_OPERATOR) p.x++;
    while (p.x < l->length() && l->charAt(p.x) == ' ') p.x++;
  } else p = Pos(0, p.y + 1);
  moveCursor(p, shift);
}
void Source::home(Bool shift) {
  const Line *l = findLine(cursor.y);
  Int ind = l ? l->indentation() : 0;
  // The key switches between the indentation and column 0: with an indentation of 4, column 9 goes
  // to 4, then to 0, then to 4 again.
  moveCursor(Pos(cursor.x == ind ? 0 : ind, cursor.y), shift);
}
void Source::end(Bool shift) {
  const Line *l = findLine(cursor.y);
  moveCursor(Pos(l ? l->length() : 0, cursor.y), shift);
}
void Source::fileStart(Bool shift) {
  moveCursor(Pos(0, 0), shift);
  vertical.scrollTo(0, true);
}
void Source::fileEnd(Bool shift) {
  Int y = std::max(lineCount() - 1, 0);
  moveCursor(Pos(lineCount() ? line(y).length() : 0, y), shift);
}
void Source::pageUp(Bool shift) {
  // A page is the number of whole lines that fit, so a height of 25.5 lines moves 25; the minimum
  // of 1 keeps the key working in a very low view.
  Int n = std::max(1, Int(clientRect.height() / lineHeight));
  moveCursor(Pos(cursor.x, cursor.y - n), shift);
}
void Source::pageDown(Bool shift) {
  Int n = std::max(1, Int(clientRect.height() / lineHeight));
  moveCursor(Pos(cursor.x, cursor.y + n), shift);
}
void Source::goToLine(Int l, Bool immediate) {
  clearSelection();
  requestedLine = l;
  // Only the row changes; the column stays. requestedLine and flashTime tell draw which row to
  // flash.
  cursor.y = std::clamp(l, 0, std::max(lineCount() - 1, 0));
  flashTime = 1;
  scrollToCursor(true, immediate);
}

namespace {
Bool IsOperatorBrace(const Source &s, const Source::Pos &p) {
  Char c = s.charAt(p);
  // Braces in comments and literals have another class and do not count as blocks.
  return (c == '{' || c == '}') && s.classAt(p) == TOKEN_OPERATOR;
}
} // namespace

// The step comes before the test, so a brace under the cursor is not found again. Without a
// further brace the cursor stays.
void Source::prevBrace(Bool shift) {
  Pos p = cursor;
  while (stepBack(p))
    if (IsOperatorBrace(*this, p)) return moveCursor(p, shift);
}
void Source::nextBrace(Bool shift) {
  Pos p = cursor;
  while (stepForward(p))
    if (IsOperatorBrace(*this, p)) return moveCursor(p, shift);
}
void Source::blockStart(Bool shift) {
  Pos p = cursor;
  Int count = IsOperatorBrace(*this, p) && charAt(p) == '{' ? -1 : 0; // starting on '{' counts it twice
  while (stepBack(p)) {
    if (!IsOperatorBrace(*this, p)) continue;
    // In "{ a {} b }" from the b, the inner pair gives -1 and then 0, and the outer '{' gives 1,
    // which is the start of the block around the cursor.
    count += charAt(p) == '{' ? 1 : -1;
    if (count > 0) return moveCursor(p, shift);
  }
}
void Source::blockEnd(Bool shift) {
  Pos p = cursor;
  Int count = IsOperatorBrace(*this, p) && charAt(p) == '}' ? 1 : 0;
  while (stepForward(p)) {
    if (!IsOperatorBrace(*this, p)) continue;
    count += charAt(p) == '{' ? 1 : -1;
    // The mirror of blockStart: the inner pair gives 1 and then 0, and the unmatched '}' gives -1.
    if (count < 0) return moveCursor(p, shift);
  }
}
void Source::selectWord() {
  const Line *l = findLine(cursor.y);
  if (!l) return clearSelection();
  Int start = TokenStart(l->text, *l, cursor.x);
  Int kind = CharKind(l->charAt(start)), e = start;
  while (e < l->length() && CharKind(l->charAt(e)) == kind && !IsSeparatorChar(l->charAt(e))) {
    e++;
    if (IsSeparatorChar(l->charAt(start))) break;
  }
  anchor = Pos(start, cursor.y);
  cursor = Pos(e, cursor.y);
  // On a separator the loop above does not run, so the range is empty and no selection is left.
  if (anchor == cursor) clearSelection();
}

void Source::scrollToCursor(Bool centre, Bool immediate) {
  immediate |= CodeState.immediateScroll;
  const Flt h = lineHeight, viewH = clientRect.height(), viewW = clientRect.width();
  const Flt top = cursor.y * h;
  if (viewH > 0) {
    if (centre) vertical.scrollTo(std::max(0.0f, top - (viewH - h) / 2), immediate);
    else vertical.scrollFit(top, top + h, immediate);
  }
  const Flt x = cursor.x * charWidth;
  if (viewW > 0) {
    if (x < horizontal.offset()) horizontal.scrollTo(x, immediate);
    else if (x + 8 * charWidth > horizontal.offset() + viewW) horizontal.scrollFit(x, x + 8 * charWidth, immediate);
  }
  viewPos = Vec2(horizontal.offset() / charWidth, vertical.offset() / h);
}

// --- editing ---
void Source::afterEdit(Int firstLine, Int count) {
  relink(std::max(firstLine, 0), count);
  scrollToCursor();
}

void Source::deleteSelection(Bool record, Bool close) {
  if (readOnly) return;
  // The step is recorded before the test for a selection: paste counts on getting its undo step
  // here even when nothing is selected.
  if (record) recordStep(0);
  if (close) closeSuggestions();
  if (!hasSelection()) {
    clearSelection();
    return;
  }
  Pos a = selStart(), b = selEnd();
  // The selection lies wholly below the last line, so there is no text to remove and only the
  // cursor moves.
  if (a.y >= lineCount()) {
    cursor = a;
    clearSelection();
    return;
  }
  if (a.y == b.y) line(a.y).remove(a.x, b.x - a.x);
  else {
    Line &first = line(a.y);
    first.truncate(a.x);
    Int last = std::min(b.y, lineCount() - 1);
    Str rest;
    if (last == b.y) {
      Line &l = line(last);
      // The tail of the last line is copied now, because the loop below removes that line.
      rest = Str(l.text.text() + std::min(b.x, l.length()));
    }
    for (Int y = last; y > a.y; y--) removeLine(y);
    // The selection may start past the end of its line; padding makes the tail join at column a.x.
    padLine(a.y, a.x);
    first.insert(first.length(), rest);
  }
  cursor = a;
  clearSelection();
  afterEdit(a.y, 1);
}

void Source::deleteForward() {
  if (readOnly) return;
  if (hasSelection()) return deleteSelection(true);
  recordStep(2);
  if (cursor.y >= lineCount()) return;
  Line &l = line(cursor.y);
  if (cursor.x < l.length()) l.remove(cursor.x, 1);
  else if (cursor.y + 1 < lineCount()) {
    // The cursor may stand past the end of the line; the next line then joins at the cursor's
    // column.
    padLine(cursor.y, cursor.x);
    Str next = line(cursor.y + 1).text;
    removeLine(cursor.y + 1);
    l.insert(l.length(), next);
  }
  afterEdit(cursor.y, 1);
}

void Source::deleteBackward() {
  if (readOnly) return;
  if (hasSelection()) return deleteSelection(true);
  if (lastStepKind == 3 && undoPos > 0) {
    // The character that opened something goes together with its completion.
    recordStep(2);
    // recordStep has just added the present text as the step at undoPos - 1, so the one before it
    // holds the text before the character: undoPos 4 becomes 5, and step 3 is restored.
    restore(*undoSteps[undoPos - 2]);
    if (CodeHooks.refreshSuggestions) CodeHooks.refreshSuggestions(*this, false);
    return;
  }
  recordStep(2);
  if (cursor.y >= lineCount()) {
    if (lineCount()) cursor = Pos(line(lineCount() - 1).length(), lineCount() - 1);
    scrollToCursor();
    return;
  }
  Line &l = line(cursor.y);
  if (cursor.x > 0) {
    // Past the end of the line there is no character to remove and only the cursor moves back.
    if (cursor.x <= l.length()) l.remove(cursor.x - 1, 1);
    cursor.x--;
    afterEdit(cursor.y, 1);
    if (CodeHooks.refreshSuggestions) CodeHooks.refreshSuggestions(*this, false);
  } else if (cursor.y > 0) {
    Line &prev = line(cursor.y - 1);
    // The old length is taken before the join, because it is the column where the cursor has to
    // end up.
    Int end = prev.length();
    prev.insert(end, l.text);
    removeLine(cursor.y);
    cursor = Pos(end, cursor.y - 1);
    afterEdit(cursor.y, 1);
  }
}

void Source::deleteWordForward() {
  if (readOnly) return;
  if (!hasSelection()) {
    Pos from = cursor;
    wordRight(false);
    // The anchor is set after the move, since a move without shift clears the selection.
    anchor = from;
  }
  deleteSelection(true);
}
void Source::deleteWordBackward() {
  if (readOnly) return;
  if (!hasSelection()) {
    Pos from = cursor;
    wordLeft(false);
    anchor = from;
  }
  deleteSelection(true);
}

namespace {
Bool SetClipboard(const Str &s) { return CodeHooks.clipboardSet ? CodeHooks.clipboardSet(s) : ClipboardSet(s); }
Str GetClipboard() { return CodeHooks.clipboardGet ? CodeHooks.clipboardGet() : ClipboardGet(); }
} // namespace

void Source::copy() {
  if (!hasSelection()) {
    Str s;
    if (cursor.y < lineCount()) s = line(cursor.y).text;
    s += "\r\n";
    // Together with the stored text this lets paste recognise a whole line and insert it as a line
    // of its own.
    CodeState.wholeLineCopied = true;
    CodeState.wholeLineText = s;
    SetClipboard(s);
    return;
  }
  Pos a = selStart(), b = selEnd();
  Str s;
  Int last = std::min(b.y, lineCount() - 1);
  for (Int y = a.y; y <= last; y++) {
    const Line &l = line(y);
    Int from = y == a.y ? std::min(a.x, l.length()) : 0;
    Int to = y == b.y ? std::min(b.x, l.length()) : l.length();
    // The break goes before each line but the first, so the copied text does not end with one of
    // its own.
    if (y > a.y) s += "\r\n";
    if (to > from) s.append(l.text.text() + from, to - from);
  }
  CodeState.wholeLineCopied = false;
  SetClipboard(s);
}

void Source::cut() {
  copy();
  // A read-only source still gets the copy; only the removal is left out.
  if (readOnly) return;
  if (hasSelection()) return deleteSelection(true);
  recordStep(0);
  if (cursor.y < lineCount()) {
    removeLine(cursor.y);
    if (!lineCount()) insertLine(0);
  }
  // The line above and the one that moved up are now neighbours, so both are relinked. On row 0
  // the start is -1, which afterEdit raises to 0.
  afterEdit(cursor.y - 1, 2);
}

void Source::insertAtCursor(const Str &text) {
  padLine(cursor.y, cursor.x);
  Line &l = line(cursor.y);
  Memc<Str> pieces = SplitText(text, '\n');
  if (pieces.count == 1) {
    l.insert(cursor.x, text);
    cursor.x += text.length();
    return;
  }
  // With "abcd", the cursor at 2 and the text "X", break, "Y", the tail "cd" is set aside and the
  // lines become "abX" and "Ycd", with the cursor before the "c".
  Str rest(l.text.text() + cursor.x);
  l.truncate(cursor.x);
  l.insert(cursor.x, pieces[0]);
  Int y = cursor.y;
  for (Int i = 1; i < pieces.count; i++) {
    Line &n = insertLine(++y);
    n.setText(pieces[i]);
  }
  // The cursor is set before the tail is added, so it stands right after the inserted text.
  cursor = Pos(line(y).length(), y);
  line(y).insert(line(y).length(), rest);
}

void Source::paste() {
  if (readOnly) return;
  deleteSelection(true);
  Str clip = GetClipboard();
  if (!clip.length()) return;
  if (CodeHooks.recordNavigation) CodeHooks.recordNavigation(*this);
  Str text;
  for (Int i = 0; i < clip.length(); i++) {
    Char c = clip.charAt(i);
    // Tabs become three spaces and CR is dropped, so that LF alone separates lines from here on.
    if (c == '\t') text += "   ";
    else if (c != '\r') text += c;
  }
  Int first = cursor.y;
  // The flag alone is not enough: the clipboard may have been filled elsewhere since, and such
  // text goes in at the cursor.
  if (CodeState.wholeLineCopied && EqualText(clip.text(), CodeState.wholeLineText.text(), true)) {
    Str whole;
    for (Int i = 0; i < text.length(); i++)
      if (text.charAt(i) != '\n') whole += text.charAt(i);
    needLine(cursor.y);
    // The copied line goes in above the current one, and the cursor moves down with its own line,
    // keeping its column.
    insertLine(cursor.y).setText(whole);
    cursor.y++;
  } else insertAtCursor(text);
  // Three pieces pasted at row 5 leave the cursor on row 7, so three lines from row 5 are
  // relinked.
  afterEdit(first, cursor.y - first + 1);
}

} // namespace Edit
} // namespace KV
