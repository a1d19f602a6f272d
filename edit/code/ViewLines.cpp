// The declarations view: view lines built from the source lines, hidden bodies as placeholder
// cells, and the compaction that closes the declarations up afterwards.
#include "edit/code/Source.h"

#include <algorithm>

namespace KV {
namespace Edit {

using ViewLine = Source::ViewLine;

// Linear search, first match wins. Null means the source line has no view line, as happens once
// compaction has dropped a line made of placeholders.
ViewLine *ViewLineOf(Memc<ViewLine *> &lines, Int sourceLine) {
  for (Int i = 0; i < lines.count; i++)
    if (lines[i]->line == sourceLine) return lines[i];
  return nullptr;
}

namespace {

Bool Visible(Int type) { return type != TOKEN_NONE && type != TOKEN_HIDDEN; }
// At least one hidden cell is required, so an empty line or one of plain blanks gives false and
// the source's own blank lines survive the first compaction pass.
Bool OnlyPlaceholders(const ViewLine &v) {
  Bool hidden = false;
  for (Int i = 0; i < v.cells.count; i++) {
    if (Visible(v.cells[i].type)) return false;
    hidden |= v.cells[i].type == TOKEN_HIDDEN;
  }
  return hidden;
}
// True for a line without cells too. Placeholders also hold ' ', so this test alone does not tell
// them from blanks.
Bool OnlySpaces(const ViewLine &v) {
  for (Int i = 0; i < v.cells.count; i++)
    if (v.cells[i].c != ' ') return false;
  return true;
}
Char FirstNonSpace(const ViewLine &v) {
  for (Int i = 0; i < v.cells.count; i++)
    if (v.cells[i].c != ' ') return v.cells[i].c;
  return 0;
}
Char LastNonSpace(const ViewLine &v) {
  for (Int i = v.cells.count - 1; i >= 0; i--)
    if (v.cells[i].c != ' ') return v.cells[i].c;
  return 0;
}
// The list owns its view lines through plain pointers, so the object is deleted before its slot
// goes.
void RemoveLine(Memc<ViewLine *> &lines, Int i) {
  delete lines[i];
  lines.removeAt(i, true);
}

// A walked line of a placeholder column at i: 1 joins the block, 0 ends it, -1 leaves the
// column alone.
Int Walk(const ViewLine &v, Int i) {
  // A line that ends before the column has no cell to give up, so the block stops there.
  if (i >= v.cells.count) return 0;
  const CodeCell &c = v.cells[i];
  if (c.type == TOKEN_COMMENT || c.c == ')') return 0;
  if (Visible(c.type)) return -1;
  // The blank after a ',' and the one before a '{' are kept for reading, which vetoes the column
  // for the whole block.
  if (v.charAt(i - 1) == ',' || v.charAt(i + 1) == '{') return -1;
  // A blank between two words must stay: without it "int x" would close up to "intx".
  auto word = [&](Int k) { return v.typeAt(k) == TOKEN_CODE || v.typeAt(k) == TOKEN_KEYWORD; };
  if (word(i - 1) && word(i + 1)) return -1;
  return 1;
}

// The type is compared as well, so a brace inside a string or comment does not count.
Bool IsOp(const CodeCell &c, Char ch) { return c.type == TOKEN_OPERATOR && c.c == ch; }

// Private sections of class bodies become placeholders, from "private" followed by ':' up to the
// next "public" or "protected" of the same body (or the body's end).
void HidePrivate(const Source &s, Memc<ViewLine *> &lines) {
  Memc<Int> braces; // per open brace: 1 when it opened a class body
  Bool pendingClass = false;
  // -1 while nothing is hidden, otherwise the brace count of the class body whose private section
  // is being hidden.
  Int hideDepth = -1;
  for (Int y = 0; y < lines.count; y++) {
    ViewLine &v = *lines[y];
    const Line *src = s.findLine(v.line);
    const Bool directive = src && src->preprocessor;
    for (Int i = 0; i < v.cells.count; i++) {
      CodeCell &c = v.cells[i];
      if (hideDepth >= 0) {
        // Equal depth is needed: a "public" inside a class nested in the hidden section sees a
        // higher brace count and is hidden with the rest.
        if (!directive && braces.count == hideDepth && (v.keywordAt(i, "public") || v.keywordAt(i, "protected"))) {
          hideDepth = -1;
          Bool only = true;
          for (Int k = 0; k < i && only; k++) only = v.cells[k].type == TOKEN_HIDDEN || v.cells[k].c == ' ';
          // With only placeholders and spaces before the keyword, these become plain blanks, so
          // the line keeps its indentation as ordinary cells.
          if (only)
            for (Int k = 0; k < i; k++)
              if (v.cells[k].type == TOKEN_HIDDEN) v.cells[k] = CodeCell{' ', -1, TOKEN_NONE};
        } else if (IsOp(c, '}') && braces.count == hideDepth) {
          // Control goes on to the checks below, where this '}' takes the class body off braces.
          // Removing it here as well would drop the enclosing brace too.
          hideDepth = -1; // the body's end stays
        } else {
          // Braces are counted inside the hidden part too, so the count is back at hideDepth only
          // at the section's own level.
          if (IsOp(c, '{')) braces.add(0);
          else if (IsOp(c, '}') && braces.count) braces.removeAt(braces.count - 1);
          c = CodeCell{' ', -1, TOKEN_HIDDEN};
          continue;
        }
      }
      if (c.type == TOKEN_KEYWORD && (v.keywordAt(i, "class") || v.keywordAt(i, "struct") || v.keywordAt(i, "union")))
        pendingClass = true;
      else if (IsOp(c, ';')) pendingClass = false;
      else if (IsOp(c, '{')) {
        // In "class A; void f() {" the ';' has cleared the flag, so the brace is stored as 0. In
        // "class A {" it is stored as 1, and "private" counts directly inside it.
        braces.add(pendingClass);
        pendingClass = false;
      } else if (IsOp(c, '}') && braces.count) braces.removeAt(braces.count - 1);
      else if (!directive && braces.count && braces[braces.count - 1] && v.keywordAt(i, "private")) {
        // 7 is the length of "private". The ':' has to follow on the same line, so the "private"
        // of a base class list does not start a section.
        Int k = i + 7;
        while (k < v.cells.count && v.cells[k].c == ' ') k++;
        if (k < v.cells.count && v.cells[k].c == ':') {
          // Just the 'p' is replaced here. The remaining cells, from "rivate" on, go through the
          // hiding branch at the top of the loop.
          hideDepth = braces.count;
          c = CodeCell{' ', -1, TOKEN_HIDDEN};
        }
      }
    }
  }
}

} // namespace

// Works in place on heap-allocated lines, deleting those it drops. Lines go before columns, so a
// line of nothing but placeholders has no say in which columns may close.
void CompactViewLines(Memc<ViewLine *> &lines) {
  // Placeholder lines, from the last.
  for (Int i = lines.count - 1; i >= 0; i--) {
    if (!OnlyPlaceholders(*lines[i])) continue;
    // After the removal, i names the line that followed. With "int a;", a blank line, the hidden
    // line and "};", the blank line goes too, unless the line above it ends in '{'.
    RemoveLine(lines, i);
    if (i > 0 && OnlySpaces(*lines[i - 1]) && i < lines.count && FirstNonSpace(*lines[i]) == '}' &&
        !(i > 1 && LastNonSpace(*lines[i - 2]) == '{'))
      RemoveLine(lines, --i);
  }
  // Placeholder columns.
  for (Int y = 0; y < lines.count; y++)
    for (Int i = lines[y]->cells.count - 1; i >= 0; i--) {
      if (i >= lines[y]->cells.count || lines[y]->cells[i].type != TOKEN_HIDDEN) continue;
      Int from = y, to = y;
      Bool alone = Walk(*lines[y], i) < 0;
      for (Int k = y - 1; k >= 0 && !alone; k--) {
        Int w = Walk(*lines[k], i);
        if (w < 0) alone = true;
        else if (!w) break;
        else from = k;
      }
      for (Int k = y + 1; k < lines.count && !alone; k++) {
        Int w = Walk(*lines[k], i);
        if (w < 0) alone = true;
        else if (!w) break;
        else to = k;
      }
      if (alone) continue;
      for (Int k = from; k <= to; k++) {
        ViewLine &v = *lines[k];
        if (i >= v.cells.count) continue;
        // This line keeps its blank, which is what separates its text from the comment behind it.
        if (Visible(v.typeAt(i - 1)) && v.typeAt(i + 1) == TOKEN_COMMENT) continue;
        v.cells.removeAt(i, true);
      }
    }
  // Placeholders before ';'.
  for (Int y = 0; y < lines.count; y++) {
    ViewLine &v = *lines[y];
    for (Int i = 0; i + 1 < v.cells.count; i++)
      if (v.cells[i].type == TOKEN_HIDDEN && v.cells[i + 1].c == ';') {
        // The placeholder moves behind the ';' instead of vanishing: with the placeholder at 5 and
        // ';' at 6, the ';' ends at 5 and the placeholder at 6. The line's length and all later
        // columns stay as they were.
        v.cells.removeAt(i, true);
        CodeCell &s = v.cells.insertAt(i + 1);
        s.c = ' ';
        s.col = -1;
        s.type = TOKEN_HIDDEN;
      }
  }
}

// The hover fields are indexes into viewLines, so they are reset together with it.
void Source::clearViewLines() {
  for (Int i = 0; i < viewLines.count; i++) delete viewLines[i];
  viewLines.clear();
  hoverRow = hoverDeclRow = hoverAtRow = hoverAtCell = -1;
}

void Source::hoverViewCell(Int row, Int cell) {
  if (row == hoverAtRow && cell == hoverAtCell) return;
  hoverAtRow = row;
  hoverAtCell = cell;
  hoverRow = hoverDeclRow = -1;
  hoverFrom = hoverTo = 0;
  if (UInt(row) >= UInt(viewLines.count)) return;
  const ViewLine &v = *viewLines[row];
  // Cells with col -1, placeholders and the inserted ';', have no source position to look up.
  if (UInt(cell) >= UInt(v.cells.count) || v.cells[cell].col < 0 || v.line < 0) return;
  SymbolPtr symbol;
  const CodeMacro *macro = nullptr;
  Int from = 0, to = 0;
  if (!symbolAtPosition(Pos(v.cells[cell].col, v.line), symbol, macro, from, to)) return;
  // Compares source columns, not cell indexes: the two differ once cells have been removed or
  // inserted.
  auto inName = [&](Int i) { return v.cells[i].col >= from && v.cells[i].col < to; };
  if (!inName(cell)) return;
  Int a = cell, b = cell + 1;
  while (a > 0 && inName(a - 1)) a--;
  while (b < v.cells.count && inName(b)) b++;
  hoverRow = row;
  hoverFrom = a;
  hoverTo = b;
  const Symbol *y = symbol.resource();
  // The unsigned comparison also rejects a negative nameToken. If the declaration's line has no
  // view line, hoverDeclRow stays -1.
  if (!y || y->source != this || UInt(y->nameToken) >= UInt(tokens.count) || !tokens[y->nameToken]->line) return;
  const Int declLine = tokens[y->nameToken]->line->index;
  for (Int i = 0; i < viewLines.count; i++)
    if (viewLines[i]->line == declLine) {
      hoverDeclRow = i;
      break;
    }
}

void Source::buildViewLines() {
  clearViewLines();
  Memc<ViewLine *> built;
  // Bodies: after a ')' the first '{' at depth 0 opens a hidden body up to its '}'.
  Int depth = 0;
  // True from a ')' until a '{' opens a body or some other token shows that none follows. Blanks
  // and comments leave it on, and it lasts over line ends.
  Bool watch = false;
  ViewLine *watchLine = nullptr;
  Int watchCell = -1;
  for (Int y = 0; y < lineCount(); y++) {
    const Line &l = line(y);
    ViewLine *v = new ViewLine;
    v->line = y;
    v->source = this;
    for (Int x = 0; x < l.length(); x++) {
      CodeCell cell;
      cell.c = l.charAt(x);
      cell.col = x;
      cell.type = l.typeAt(x);
      const Bool op = cell.type == TOKEN_OPERATOR;
      if (!CodeState.showBodies) {
        if (depth > 0) {
          // The closing '}' brings depth to 0 but is still replaced below, so the whole body
          // including both braces is hidden.
          if (op && cell.c == '{') depth++;
          else if (op && cell.c == '}') depth--;
          cell = CodeCell{' ', -1, TOKEN_HIDDEN};
          v->cells.add(cell);
          continue;
        }
        if (op && cell.c == ')') {
          watch = true;
          watchLine = v;
          watchCell = v->cells.count;
        } else if (watch && op && cell.c == '{') {
          watch = false;
          depth = 1;
          CodeCell semi{';', -1, TOKEN_OPERATOR};
          // In "int f() const {" the 't' is cell 12, so the ';' goes in at 13. The blank pushed to
          // 14 is removed, and the placeholder for '{' keeps column 14. watchLine may be an
          // earlier line when the brace stands on its own.
          watchLine->cells.insertAt(watchCell + 1) = semi;
          Int after = watchCell + 2;
          if (after < watchLine->cells.count && watchLine->cells[after].c == ' ' &&
              watchLine->cells[after].type == TOKEN_NONE)
            watchLine->cells.removeAt(after, true);
          v->cells.add(CodeCell{' ', -1, TOKEN_HIDDEN});
          continue;
        } else if (watch && (cell.type == TOKEN_KEYWORD || (cell.type == TOKEN_CODE && cell.c == 'C'))) {
          watchCell = v->cells.count; // the ';' goes after the last of them
          watchLine = v;
        } else if (watch && cell.type != TOKEN_NONE && cell.type != TOKEN_COMMENT) {
          watch = false;
        }
      }
      v->cells.add(cell);
    }
    built.add(v);
  }
  // Must run before the compaction, which closes up the placeholders made here along with those of
  // the bodies.
  if (!CodeState.showPrivate) HidePrivate(*this, built);
  if (!CodeState.showBodies || !CodeState.showPrivate) CompactViewLines(built);
  // The pointers pass to viewLines, and clearViewLines deletes them later.
  for (Int i = 0; i < built.count; i++) viewLines.add(built[i]);
}

} // namespace Edit
} // namespace KV
