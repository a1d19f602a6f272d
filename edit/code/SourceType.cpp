// Typing rules of a source: the step of each character, pairs completed and braces formed while
// typing, Enter, Tab, and the keys bound to the editing operations.
#include "edit/code/Source.h"
#include "edit/code/Suggest.h"

#include "misc/Char.h"
#include "misc/Text.h"

#include <algorithm>
#include <cmath>

namespace KV {
namespace Edit {

namespace {

// Windows virtual-key codes, as the keyboard hands typed keys over.
enum : Int {
  VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_ESCAPE = 27, VK_PRIOR = 33, VK_NEXT = 34, VK_END = 35,
  VK_HOME = 36, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40, VK_INSERT = 45, VK_DELETE = 46,
  // Letter keys arrive as the code of their capital letter, whatever Shift is.
  VK_Y = 'Y', VK_Z = 'Z', VK_SPACE = 32,
};

// Every character from 128 up counts as part of a word, so accented letters do not split a name,
// but neither do signs such as a long dash.
Bool IsWordChar(Char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 128;
}

// The whole chain of tests is the condition of ?:, so quotes, opening brackets, ',' and ';' give 3
// and all else gives 1, closing brackets included. typeChar hands the result to recordStep.
Int StepKindOf(Char c) {
  return c == '"' || c == '\'' || c == '(' || c == ',' || c == ';' || c == '[' || c == '{' ? 3 : 1;
}
// Callers pass cursor.x - 1, which is -1 at column 0, so typeAt has to accept a column outside the
// line.
Bool Literal(const Line &l, Int i) { return IsLiteralType(l.typeAt(i)); }

// The column after a statement that starts at from, ended by ';' or '}' at depth 0 and not
// followed by "else"; -1 when the line ends first.
Int StatementEnd(const Line &l, Int from) {
  // With "if (a) b(); c();" and from at the 'b', the scan passes the call's brackets and returns
  // the column behind the first ';'. The ';' inside a "for (...)" head is passed over because
  // paren is above 0 there.
  Int paren = 0, brace = 0;
  for (Int i = from; i < l.length(); i++) {
    Int t = l.typeAt(i);
    if (t == TOKEN_COMMENT || IsLiteralType(t)) continue;
    Char c = l.charAt(i);
    if (c == '(') paren++;
    else if (c == ')') paren--;
    else if (c == '{' && !paren) brace++;
    else if (c == '}' && !paren) brace--;
    if (!paren && brace <= 0 && (c == ';' || c == '}')) {
      Int k = i + 1;
      while (k < l.length() && (l.charAt(k) == ' ' || l.typeAt(k) == TOKEN_COMMENT)) k++;
      if (TextStartsWith(l.text.text() + k, "else", true, true)) {
        // The loop's i++ then lands on k + 4, the first column after "else", so the else branch
        // counts as part of the same statement and the scan looks for its end instead.
        i = k + 3;
        continue;
      }
      return i + 1;
    }
  }
  return -1;
}

} // namespace

Bool Source::typeSpecialBefore(Char c) {
  Line &l = line(cursor.y);
  Int at;
  if (c == '{' && !l.isBlank() && !Literal(l, cursor.x - 1)) {
    Char before = l.lastNonSpaceBefore(cursor.x, at), after = l.firstNonSpaceFrom(cursor.x, at);
    // A '{' typed between a ')' and a statement wraps that statement: "if (a) b();" gets its '}'
    // behind the ';' here and its '{' from typeChar. The '}' goes in right of the cursor, so
    // cursor.x stays valid.
    if (before == ')' && after != ')') {
      Int e = StatementEnd(l, cursor.x);
      if (e >= 0) l.insert(e, Str(Char('}')), TOKEN_OPERATOR);
    } else if (insideBrackets(cursor)) cursor.x = l.contentEnd() + 1;
  } else if (c == ';' && l.charAt(cursor.x - 1) != ')' && !Literal(l, cursor.x - 1) &&
             !TextContains(l.text.text(), "for", true, true)) {
    Int depth = 0, last = -1;
    for (Int i = cursor.x; i < l.length(); i++) {
      if (Literal(l, i) || l.typeAt(i) == TOKEN_COMMENT) continue;
      if (l.charAt(i) == '(') depth++;
      else if (l.charAt(i) == ')') {
        // A ')' that closes a '(' found right of the cursor only lowers depth; the others close
        // brackets opened before the cursor.
        if (depth) depth--;
        else last = i;
      }
    }
    if (last >= 0) cursor.x = last + 1;
  }
  return true;
}

// Runs with c already in the line at col and the cursor right behind it. "Typing over" a closing
// character therefore means removing the old one at cursor.x, which leaves the new one in its
// place.
void Source::typeSpecialAfter(Char c, Int col) {
  Line &l = line(cursor.y);
  const Char next = l.charAt(cursor.x);
  // The class of the character before c tells whether c was typed inside a literal. It is valid
  // only because typeChar has just classified the line again.
  const Bool literal = Literal(l, col - 1);
  switch (c) {
    case '"':
    case '\'':
      if (next == c) l.remove(cursor.x, 1);
      else if (!literal && !(c == '\'' && l.typeAt(col - 1) == TOKEN_COMMENT)) l.insert(cursor.x, Str(c));
      break;
    case '(':
      // A '(' typed directly before a word stays single, so that existing text can be put in
      // brackets by hand.
      if (next == ' ' || next == ';' || next == ',' || cursor.x >= l.length()) l.insert(cursor.x, Str(Char(')')));
      break;
    case ')':
    case ']':
      if (next == c) l.remove(cursor.x, 1);
      break;
    case '.':
      if (!literal && next == '.') l.remove(cursor.x, 1);
      break;
    case '[': l.insert(cursor.x, Str(Char(']'))); break;
    case '{': {
      const Int brace = cursor.x - 1;
      // A '{' alone on its line opens a block. At column 3 it adds a line of 6 blanks and a line
      // with '}' at column 3, and the cursor goes to column 6 of the first.
      if (l.indentation() == brace && l.contentEnd() == cursor.x && cursor.x == l.length()) {
        const Line *n = findLine(cursor.y + 1);
        // The block counts as closed when the next line has '}' in the brace's column or holds
        // text indented deeper than the brace. On the last line findLine gives null and the block
        // is completed.
        Bool closed = n && (n->charAt(brace) == '}' || (!n->isBlank() && n->indentation() > brace));
        if (!closed) {
          Str inner, close;
          for (Int i = 0; i < brace + 3; i++) inner += ' ';
          for (Int i = 0; i < brace; i++) close += ' ';
          close += '}';
          insertLine(cursor.y + 1).setText(inner);
          insertLine(cursor.y + 2).setText(close);
          cursor = Pos(brace + 3, cursor.y + 1);
        }
      } else if (cursor.x == l.length() && l.length() > 1) l.insert(cursor.x, Str(Char('}')), TOKEN_OPERATOR);
      break;
    }
    case '}': {
      Pos p(cursor.x - 1, cursor.y);
      Int depth = 0;
      // Searches back, across lines if need be, for the '{' this '}' closes. Only operator
      // characters count, so braces in literals and comments do not upset depth.
      while (stepBack(p)) {
        if (classAt(p) != TOKEN_OPERATOR) continue;
        Char b = charAt(p);
        if (b == '}') depth++;
        else if (b == '{' && !depth--) {
          Int at;
          l.lastNonSpaceBefore(cursor.x - 1, at);
          // Blanks before the '}' are removed, but not left of the column of its '{'. On an
          // otherwise blank line with the '{' at column 3, a '}' typed at column 6 moves to column
          // 3 and the cursor to 4.
          Int from = std::max(at + 1, p.x);
          if (from < cursor.x - 1) {
            l.remove(from, cursor.x - 1 - from);
            cursor.x = from + 1;
          }
          break;
        }
      }
      if (l.charAt(cursor.x) == '}') l.remove(cursor.x, 1);
      break;
    }
    default: break;
  }
}

// The order matters: the rules before the insertion, the insertion, a new classification of the
// line, the rules that read those classes, and last the relink. Rules may move the cursor to
// another line, so each later block fetches line(cursor.y) again.
void Source::typeChar(Char c) {
  if (readOnly || c < 32) return;
  needLine(cursor.y);
  if (hasSelection()) deleteSelection(true);
  else recordStep(StepKindOf(c));
  // The cursor may stand past the end of the line; the gap is filled with blanks first.
  padLine(cursor.y, cursor.x);
  const Bool simple = CodeState.simpleMode;
  // The rules before the insertion read tokens, which point into the line's text: a padded line
  // is relinked first.
  if (line(cursor.y).dirty) relink(cursor.y, 1);
  if (!simple) typeSpecialBefore(c);
  Line &l = line(cursor.y);
  if (CodeState.overwrite && cursor.x < l.length()) l.remove(cursor.x, 1);
  // Padded a second time because typeSpecialBefore can put the cursor one column past the content:
  // '{' typed inside the brackets of "if (a)" goes to column 7 of a line that is 6 long.
  padLine(cursor.y, cursor.x);
  l.insert(cursor.x, Str(c));
  cursor.x++;
  // The rules after the insertion read this line's classes only: the line alone is classified
  // again (with the comment state it began in), the source's relink comes at the end.
  l.update(l.startsInComment, l.continuesPreprocessor);
  const Int col = cursor.x - 1;
  if (!simple && !CodeState.overwrite) typeSpecialAfter(c, col);
  if (!simple && !CodeState.overwrite && c != ':' && c != ' ') {
    // A single ':' before the typed character gets a space on both sides.
    Line &m = line(cursor.y);
    const Int colon = cursor.x - 2;
    const Int t = m.typeAt(colon);
    if (m.charAt(colon) == ':' && m.charAt(colon - 1) != ':' && t != TOKEN_COMMENT && !IsLiteralType(t) &&
        t != TOKEN_PREPROC && !m.preprocessor) {
      // The right blank goes in first, so that colon still names the column of the ':' when the
      // left one follows. "a:b" becomes "a: b", then "a : b", with the cursor moved along twice.
      m.insert(colon + 1, Str(Char(' ')));
      cursor.x++;
      if (colon > 0 && m.charAt(colon - 1) != ' ') {
        m.insert(colon, Str(Char(' ')));
        cursor.x++;
      }
    }
  }
  // Unlike the pair and colon rules, the rules from here on also run in overwrite mode, where
  // their inserts shift the rest of the line.
  if (!simple) {
    Line &m = line(cursor.y);
    const Char next = m.charAt(cursor.x);
    if (c == ';' && next && next != ' ' && next != '}' && !Literal(m, cursor.x)) m.insert(cursor.x, Str(Char(' ')));
    const Char two = m.charAt(cursor.x - 2);
    // The blank after ',' or ';' is added when the next character is typed, so a line ending in
    // ',' gets no trailing blank. "f(a,b" becomes "f(a, b"; a '}' stays close to its ';'.
    if (c != ' ' && (two == ',' || (two == ';' && c != '}')) && !Literal(m, cursor.x - 2)) {
      m.insert(cursor.x - 1, Str(Char(' ')));
      cursor.x++;
    }
  }
  if (!simple) {
    Line &m = line(cursor.y);
    // An access section's ':' pulls its line back and opens the section's first line.
    Int ind = m.indentation();
    CChar *content = m.text.text() + ind;
    if (c == ':' && (TextStartsWith(content, "public", true, true) || TextStartsWith(content, "protected", true, true) ||
                     TextStartsWith(content, "private", true, true))) {
      if (m.charAt(cursor.x - 2) == ' ') {
        m.remove(cursor.x - 2, 1);
        cursor.x--;
      }
      // "public:" indented by 6 moves back to column 3 and its section's line starts at 6. With no
      // indentation the label stays at 0 and the section starts at 3.
      Int back = std::min(3, m.indentation());
      m.remove(0, back);
      cursor.x -= back;
      Str pad;
      for (Int i = 0; i < std::max(ind, 3); i++) pad += ' ';
      // The text behind the ':' is copied before truncate cuts it off, and moves to the new line.
      Str rest(m.text.text() + std::min(cursor.x, m.length()));
      m.truncate(cursor.x);
      insertLine(cursor.y + 1).setText(pad + rest);
      cursor = Pos(pad.length(), cursor.y + 1);
    }
    // Comments: "a//" becomes "a //", "//x" becomes "// x".
    Line &k = line(cursor.y);
    const Int at = cursor.x - 1;
    // The test of the character two back keeps "///" together, and its class keeps slashes that
    // follow literal text as they were typed.
    if (c == '/' && k.charAt(at - 1) == '/' && at >= 2 && k.charAt(at - 2) != ' ' && k.charAt(at - 2) != '/' &&
        !IsLiteralType(k.typeAt(at - 2))) {
      k.insert(at - 1, Str(Char(' ')));
      cursor.x++;
    } else if (c != ' ' && c != '/' && at >= 2 && k.charAt(at - 1) == '/' && k.charAt(at - 2) == '/' &&
               k.charAt(at - 3) != '/' && !IsLiteralType(k.typeAt(at - 2))) {
      k.insert(at, Str(Char(' ')));
      cursor.x++;
    }
  }
  relink(cursor.y, 1);
}

// Each character goes through typeChar alone, so all typing rules apply to longer text too. The
// suggestions are refreshed once, after the last character.
void Source::typeText(const Str &text) {
  Bool space = false;
  for (Int i = 0; i < text.length(); i++) {
    const Char c = text.charAt(i);
    space |= c == ' ';
    // A character that cannot belong to a word accepts the selected row before it is typed: '('
    // after "Fo" with "Foo" selected gives "Foo(". AcceptSuggestion empties the list, so row must
    // not be used after it.
    if (Suggestion *row = SelectedSuggestion(*this))
      if (!IsWordChar(c)) {
        if (!CodeState.autocompleteOnEnterOnly) {
          // A label (a name followed by ':' at a statement's start) keeps what was typed.
          Token *before = tokenBefore(wordStart);
          Symbol *y = row->symbol.resource();
          const Bool label = c == ':' && !(y && y->kind == SYMBOL_CLASS) &&
                             (!before || before->is(';') || before->is('{') || before->is('}'));
          if (!label) AcceptSuggestion(*this, false, true, false, true);
        } else if (EqualText(word.text(), row->name.text())) {
          AddToHistory(word);
        }
      }
    // The word just finished goes into the history. The line is looked up here because an accepted
    // suggestion may have changed it, in which case the word is the completed one.
    if (!IsWordChar(c) && !CodeState.overwrite && cursor.x > 0)
      if (Line *l = findLine(cursor.y))
        if (cursor.x <= l->length() && IsWordChar(l->charAt(cursor.x - 1))) {
          Int from = cursor.x;
          while (from > 0 && IsWordChar(l->charAt(from - 1))) from--;
          AddToHistory(Str().assign(l->text.text() + from, cursor.x - from));
        }
    typeChar(c);
  }
  // Each character relinked its lines already.
  scrollToCursor();
  if (CodeHooks.refreshSuggestions) CodeHooks.refreshSuggestions(*this, space);
}

// key passes ctrl only together with shift, as it uses Ctrl+Enter itself.
void Source::enter(Bool ctrl, Bool shift, Bool alt) {
  if (readOnly) return;
  deleteSelection(true);
  needLine(cursor.y);
  if (ctrl && shift) {
    // The bar is 80 characters long: '/', 78 '*' and '/'. It goes above the current line, so
    // cursor.y is raised to stay on the same text.
    Str bar("/");
    for (Int i = 0; i < 78; i++) bar += '*';
    bar += '/';
    insertLine(cursor.y).setText(bar);
    cursor.y++;
    afterEdit(cursor.y - 1, 2);
    return;
  }
  if (alt) {
    nextBrace(false);
    cursor.x++;
  }
  // Taken after the Alt case, which can move the cursor to another line.
  Line &l = line(cursor.y);
  Int at, atBefore;
  const Char after = l.firstNonSpaceFrom(cursor.x, at), before = l.lastNonSpaceBefore(cursor.x, atBefore);
  Int brace = -1;
  if (!CodeState.simpleMode) {
    // A '{' right of the cursor is split off only when text stands before it; one that is first on
    // its line moves down with a plain line break.
    if (after == '{' && l.indentation() < at) brace = at;
    else if (before == '{') brace = atBefore;
  }
  // With "if (a) {}" and the cursor between the braces, brace is 7, moved becomes empty and
  // closing is "}". The result is "if (a)", "{", a line of 3 blanks that holds the cursor, and
  // "}".
  if (brace >= 0) {
    // Rounded down to a multiple of 3, so an indentation of 7 gives 6.
    const Int indent = l.indentation() / 3 * 3;
    Str pad, deeper;
    for (Int i = 0; i < indent; i++) pad += ' ';
    deeper = pad + "   ";
    Str moved(l.text.text() + brace + 1);
    Str closing;
    // A '}' that closes this brace goes to a line of its own.
    Int depth = 0;
    for (Int i = 0; i < moved.length(); i++) {
      // moved is a bare copy without classes; they are read from l, brace + 1 columns further on.
      // This has to happen before l is truncated.
      Int t = l.typeAt(brace + 1 + i);
      if (t != TOKEN_OPERATOR) continue;
      if (moved.charAt(i) == '{') depth++;
      else if (moved.charAt(i) == '}' && !depth--) {
        closing = pad + Str(moved.text() + i);
        moved.truncate(i);
        break;
      }
    }
    moved = TrimLeadingBlanks(moved);
    Int y = cursor.y;
    if (brace > l.indentation()) {
      l.truncate(brace);
      l.trimRight();
      insertLine(++y).setText(pad + "{");
    } else {
      l.truncate(brace + 1);
      l.trimRight();
    }
    Line &inner = insertLine(++y);
    inner.setText(deeper + moved);
    inner.trimRight();
    // trimRight has also taken the indentation of an empty line. It is put back so that the cursor
    // stands on real blanks.
    if (inner.isBlank()) inner.setText(deeper);
    cursor = Pos(deeper.length(), y);
    if (closing.length()) insertLine(++y).setText(closing);
    afterEdit(cursor.y - 2, 5);
  } else {
    Int indent = l.isBlank() ? l.length() : l.indentation();
    // Limited to the cursor's column: Enter at column 2 of a line indented by 6 gives 2 blanks
    // plus the 4 still in rest, so the text stays at column 6. A blank line passes on its whole
    // length as indentation.
    indent = std::min(indent, cursor.x);
    // A cursor past the end of the line leaves no rest; the pointer must not be moved beyond the
    // text.
    Str rest(cursor.x < l.length() ? l.text.text() + cursor.x : u"");
    if (cursor.x < l.length()) l.truncate(cursor.x);
    Str pad;
    for (Int i = 0; i < indent; i++) pad += ' ';
    insertLine(cursor.y + 1).setText(pad + rest);
    cursor = Pos(indent, cursor.y + 1);
    afterEdit(cursor.y - 1, 2);
  }
  closeSuggestions();
}

void Source::tab(Bool shift) {
  if (readOnly) return;
  recordStep(0);
  if (!hasSelection()) {
    Line &l = needLine(cursor.y);
    if (shift) {
      if (cursor.x > l.length()) cursor.x = l.length();
      else {
        // The previous multiple of 3: column 7 goes to 6 and column 6 to 3. The loop below stops
        // at the first character that is no blank, so no text is lost.
        Int to = (cursor.x - 1) / 3 * 3;
        if (cursor.x == 0) to = 0;
        Int from = cursor.x;
        while (from > to && l.charAt(from - 1) == ' ') from--;
        l.remove(from, cursor.x - from);
        cursor.x = from;
      }
    } else {
      padLine(cursor.y, cursor.x);
      Int to = (cursor.x / 3 + 1) * 3;
      // In overwrite mode the blanks replace as many characters, which keeps the text behind them
      // in its column.
      if (CodeState.overwrite) l.remove(cursor.x, to - cursor.x);
      Str pad;
      for (Int i = cursor.x; i < to; i++) pad += ' ';
      l.insert(cursor.x, pad);
      cursor.x = to;
    }
    afterEdit(cursor.y, 1);
    return;
  }
  Pos a = selStart(), b = selEnd();
  // A selection that ends at column 0 does not touch that last line, so it is not indented.
  Int last = b.x > 0 ? b.y : b.y - 1;
  for (Int y = a.y; y <= std::min(last, lineCount() - 1); y++) {
    Line &l = line(y);
    if (!l.length()) continue;
    if (shift) {
      Int n = 0;
      while (n < 3 && l.charAt(n) == ' ') n++;
      l.remove(0, n);
    } else l.insert(0, Str("   "));
  }
  // Column 0 stays where it is, so a selection of whole lines remains one after the shift.
  auto shiftCol = [&](Int x) { return x == 0 ? 0 : std::max(0, x + (shift ? -3 : 3)); };
  anchor.x = shiftCol(anchor.x);
  cursor.x = shiftCol(cursor.x);
  afterEdit(a.y, b.y - a.y + 1);
}

// Returns true when the key was used. A false result covers plain letters and Space as well as
// combinations with no operation.
Bool Source::key(Int vk, Bool ctrl, Bool shift, Bool alt) {
  const Bool none = !ctrl && !shift && !alt;
  // While the suggestion list is shown its keys come first.
  if (SuggestionsShown(*this) && !ctrl && !alt) {
    const Int row = suggestionList.cursor, page = 10;
    switch (vk) {
      // The row may be out of range here; SelectSuggestion limits it to the list.
      case VK_UP: SelectSuggestion(*this, row - 1); return true;
      case VK_DOWN: SelectSuggestion(*this, row + 1); return true;
      case VK_PRIOR: SelectSuggestion(*this, row - page); return true;
      case VK_NEXT: SelectSuggestion(*this, row + page); return true;
      case VK_RETURN:
        if (readOnly) break;
        AcceptSuggestion(*this, false, true, false, true);
        return true;
      case VK_TAB:
        if (readOnly || CodeState.autocompleteOnEnterOnly || !SelectedSuggestion(*this)) break;
        AcceptSuggestion(*this, false, true, false, true);
        return true;
      default: break;
    }
  }
  switch (vk) {
    case VK_SPACE:
      if (!ctrl) return false;
      RefreshSuggestions(*this, 1);
      return true;
    case VK_BACK:
      if (none) deleteBackward();
      else if (ctrl && !shift && !alt) deleteWordBackward();
      else return false;
      return true;
    case VK_PRIOR:
      if (ctrl) fileStart(shift);
      else pageUp(shift);
      return true;
    case VK_NEXT:
      if (ctrl) fileEnd(shift);
      else pageDown(shift);
      return true;
    case VK_HOME:
      // The first line that is wholly in view: an offset of 2.5 lines gives 3. The 0.001 absorbs
      // rounding, so 2.0005 lines still give 2.
      if (ctrl) moveCursor(Pos(cursor.x, Int(std::ceil(vertical.offset() / lineHeight - 0.001f))), shift); // view top
      else home(shift);
      return true;
    case VK_END:
      if (ctrl) moveCursor(Pos(cursor.x, Int((vertical.offset() + clientRect.height()) / lineHeight) - 1), shift);
      else end(shift);
      return true;
    case VK_LEFT:
      if (ctrl) wordLeft(shift);
      else left(shift);
      return true;
    case VK_RIGHT:
      if (ctrl) wordRight(shift);
      else right(shift);
      return true;
    case VK_UP:
    case VK_DOWN: {
      const Bool upKey = vk == VK_UP;
      // Ctrl+Alt is tested before Alt alone; Ctrl without Alt has no operation here.
      if (ctrl && alt) upKey ? blockStart(shift) : blockEnd(shift);
      else if (alt) upKey ? prevBrace(shift) : nextBrace(shift);
      else if (!ctrl) upKey ? up(shift) : down(shift);
      else return false;
      return true;
    }
    case VK_DELETE:
      if (none) deleteForward();
      else if (ctrl && !shift) deleteWordForward();
      else if (shift && !ctrl) cut();
      else return false;
      return true;
    case VK_INSERT:
      if (ctrl && !shift) copy();
      else if (shift && !ctrl) paste();
      else if (none) CodeState.overwrite = !CodeState.overwrite;
      else return false;
      return true;
    case VK_ESCAPE: closeSuggestions(); return true;
    case VK_RETURN:
      if (ctrl && !shift) {
        if (CodeHooks.goToDefinition) CodeHooks.goToDefinition(*this, alt);
        return true;
      }
      enter(ctrl, shift, alt);
      return true;
    case VK_TAB:
      if (ctrl || alt) return false;
      tab(shift);
      return true;
    case VK_Z:
      if (!ctrl) return false;
      if (shift) redo();
      else undo();
      return true;
    case VK_Y:
      if (!ctrl || shift) return false;
      redo();
      return true;
    default: return false;
  }
}

} // namespace Edit
} // namespace KV
