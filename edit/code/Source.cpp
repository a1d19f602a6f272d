// Source text model: hooks and theme, line operations, load and save, relink through the
// preprocessor and the declaration parser, token look-ups, mark-up, layout.
#include "edit/code/Source.h"

#include "edit/code/Parser.h"
#include "edit/code/Preprocess.h"
#include "edit/code/Undo.h"
#include "gui/Gui.h"
#include "input/Clipboard.h"
#include "misc/Char.h"
#include "misc/Expr.h"
#include "misc/FileSystem.h"
#include "misc/Text.h"
#include "misc/TextFile.h"

#include <algorithm>

namespace KV {
namespace Edit {

// --- hooks and theme ---
CodeEditorHooks CodeHooks;
CodeEditState CodeState;
Color CodeTheme[THEME_COLORS] = {
    Color(255, 255, 255, 255), Color(0, 0, 0, 0),       Color(0, 0, 0, 255),       Color(0, 0, 255, 255),
    Color(0, 0, 0, 255),       Color(0, 128, 0, 255),   Color(163, 21, 21, 255),   Color(163, 21, 21, 255),
    Color(163, 21, 21, 255),   Color(163, 21, 21, 255), Color(0, 0, 0, 255),       Color(0, 0, 255, 255),
    Color(51, 153, 255, 255),  Color(64, 128, 255, 40), Color(128, 128, 128, 255),
};

Str ColorCode(const Color &c) {
  return HexToText(UInt(c.r) << 24 | UInt(c.g) << 16 | UInt(c.b) << 8 | UInt(c.a), 8);
}

UID NewLineId() {
  static UID base = UID().generate();
  static UInt next = 0;
  UID id = base;
  id.i[0] += ++next;
  return id;
}

Bool LineCppMode(const Line *line) { return !line || !line->source || line->source->cppMode; }

namespace {
void Message(const Str &title, const Str &text) {
  if (CodeHooks.message) CodeHooks.message(title, text);
  else Gui.addMsgBox(title, text);
}
} // namespace

// --- Line ---
void Line::update(Bool inComment, Bool continuesPre) {
  if (dirty) {
    LineMode::classify(text, this, inComment, continuesPre);
    other.classify(text, this, !inComment, continuesPre);
    dirty = false;
  } else if (inComment != startsInComment) {
    LineMode::swap(other);
  }
}

void Line::insert(Int pos, const Str &s, Int cls) {
  pos = std::clamp(pos, 0, text.length());
  text.insertText(pos, s);
  for (LineMode *m : {static_cast<LineMode *>(this), &other})
    for (Int i = 0; i < s.length(); i++) m->classes.insertAt(std::min(pos + i, m->classes.count)) = cls;
  markDirty();
}
void Line::append(Char c) { insert(text.length(), Str(c)); }
void Line::remove(Int pos, Int count) {
  if (pos < 0) {
    count += pos;
    pos = 0;
  }
  count = std::min(count, text.length() - pos);
  if (count <= 0) return;
  text.eraseChars(pos, count);
  for (LineMode *m : {static_cast<LineMode *>(this), &other})
    for (Int i = 0; i < count && pos < m->classes.count; i++) m->classes.removeAt(pos, true);
  markDirty();
}
void Line::truncate(Int pos) { remove(pos, text.length() - pos); }
void Line::setText(const Str &s) {
  text = s;
  for (LineMode *m : {static_cast<LineMode *>(this), &other}) {
    m->classes.clear();
    m->tokens.clear();
  }
  preprocessedTokens.clear();
  markDirty();
}
void Line::trimRight() { truncate(contentEnd()); }
Char Line::lastNonSpaceBefore(Int pos, Int &at) const {
  for (Int i = std::min(pos, text.length()) - 1; i >= 0; i--)
    if (text.charAt(i) != ' ') return at = i, text.charAt(i);
  at = -1;
  return 0;
}
Char Line::firstNonSpaceFrom(Int pos, Int &at) const {
  for (Int i = std::max(pos, 0); i < text.length(); i++)
    if (text.charAt(i) != ' ') return at = i, text.charAt(i);
  at = -1;
  return 0;
}
Int Line::contentEnd() const {
  Int n = text.length();
  while (n > 0 && text.charAt(n - 1) == ' ') n--;
  return n;
}
Int Line::indentation() const {
  Int at;
  return firstNonSpaceFrom(0, at) ? at : 0;
}

// --- Source: lines ---
Source::Source() {
  Region::create();
  id.generate();
  fileTime.setUtcNow();
}
Source::~Source() {
  clearViewLines();
  dropSymbols();
  for (Int i = 0; i < undoSteps.count; i++) delete undoSteps[i];
  undoSteps.clear();
  clearLines(); // the labels leave the region before it goes
}

Line &Source::insertLine(Int at) {
  at = std::clamp(at, 0, lines.count());
  Line &l = lines.insertAt(at);
  l.source = this;
  l.index = at;
  return l;
}
void Source::removeLine(Int at) {
  if (UInt(at) < UInt(lines.count())) lines.removeAt(at, true);
}
// Symbols that other sources still hold forget this one, so nothing reads its tokens after it.
void Source::dropSymbols() {
  for (Int i = 0; i < defined.count; i++)
    if (defined[i].get() && defined[i]->source == this) defined[i]->source = nullptr;
  for (Int i = 0; i < declared.count; i++)
    if (declared[i].get() && declared[i]->source == this) declared[i]->source = nullptr;
  defined.clear();
  declared.clear();
  usings.clear();
}

namespace {
// The start of a heap block: the allocator reads its header there when the block is freed.
inline void FetchBlock(CPtr data) {
  if (data) __builtin_prefetch(static_cast<const Byte *>(data) - 24);
}
} // namespace

// The lines go last first, as the container takes them. A big source's lines hold a hundred
// thousand blocks no longer in the cache, and freeing each reads its header: the blocks of the
// lines a few places ahead are fetched while a line's arrays are freed, and the lines themselves
// then go empty.
void Source::clearLines() {
  tokens.clear();
  constexpr Int AHEAD = 6;
  for (Int i = lineCount() - 1; i >= 0; i--) {
    if (i >= AHEAD) {
      const Line &a = line(i - AHEAD);
      FetchBlock(a.text.data());
      FetchBlock(a.classes.data);
      FetchBlock(a.other.classes.data);
      const Byte *t = static_cast<const Byte *>(a.tokens.data);
      for (Int at = -24, end = a.tokens.count * Int(sizeof(Token)); t && at < end; at += 64) __builtin_prefetch(t + at);
    }
    Line &l = line(i);
    l.preprocessedTokens.del();
    l.other.tokens.del();
    l.other.classes.del();
    l.tokens.del();
    l.classes.del();
    l.text.del();
  }
  lines.clear();
}

void Source::setText(const Str &all) { splitText(all); }

Int Source::splitText(const Str &all) {
  clearLines();
  CChar *t = all.text();
  const Int n = all.length();
  Int control = -1;
  for (Int start = 0;;) {
    Int i = start;
    while (i < n && t[i] >= 32) i++; // most lines hold no character below 32 but their LF
    Line &l = insertLine(lines.count());
    if (i >= n || t[i] == '\n') l.text.assign(t + start, i - start);
    else {
      Int end = i;
      while (end < n && t[end] != '\n') end++;
      if (i == end - 1 && t[i] == '\r') l.text.assign(t + start, i - start); // a CR LF line end
      else {
        Str piece;
        for (Int k = start; k < end; k++) {
          if (t[k] == '\t') piece += "   ";
          else if (t[k] >= 32) piece += t[k];
          else if (t[k] != '\r' && control < 0) control = lines.count() - 1;
        }
        l.text = piece;
      }
      i = end;
    }
    l.markDirty();
    if (i >= n) break;
    start = i + 1;
  }
  return control;
}

Str Source::allText() const {
  Str s;
  for (Int i = 0; i < lineCount(); i++) {
    if (i) s += '\n';
    s += line(i).text;
  }
  return s;
}

// --- Source: file ---
Bool Source::load(const Str &file) {
  if (lineCount()) recordStep(0);
  TextFile f;
  Bool opened = f.openRead(file);
  Str all;
  FileInfo info;
  const Bool known = opened && info.get(file);
  // Room for the whole text at once (a byte gives at most a character): the doubling a big file
  // would otherwise go through copies it a dozen times.
  if (known && info.size > 0 && info.size < 0x3FFFFFFF) all.reserveWide(Int(info.size) + 1);
  Int nulLine = -1;
  if (opened)
    // A NUL inside is kept out of the text (the rest is still read) and remembered by its line.
    f.readRun(&all, [&](Char c) {
      if (c) return Int(TEXT_RUN_KEEP);
      if (nulLine < 0 && !f.atEnd()) {
        nulLine = 0;
        for (Int i = 0; i < all.length(); i++) nulLine += all.charAt(i) == '\n';
      }
      return f.atEnd() ? Int(TEXT_RUN_STOP) : Int(TEXT_RUN_DROP);
    });
  Int control = splitText(all);
  if (nulLine >= 0 && (control < 0 || nulLine < control)) control = nulLine;
  path = ReplaceChar(file, '\\', '/'); // our platform keeps '/'
  Int slash = path.length();
  while (slash > 0 && path.charAt(slash - 1) != '/') slash--;
  name = Str(path.text() + slash);
  Int dot = -1;
  for (Int i = name.length() - 1; i >= 0; i--)
    if (name.charAt(i) == '.') {
      dot = i;
      break;
    }
  cppMode = !(dot >= 0 && EqualText(name.text() + dot + 1, "kx"));
  cursor = Pos(0, 0);
  clearSelection();
  readOnly = false;
  message.clear();
  if (opened) {
    if (known) {
      fileTime = info.modifyTime;
      readOnly = info.attributes & FATTRIB_READ_ONLY;
    }
    if (control >= 0) {
      // Control characters would not survive an edit and a save: the file stays as it is.
      readOnly = true;
      message = name + " holds control characters (first on line " + (control + 1) + "): opened read-only";
      Message("Warning", message);
    }
  }
  relink();
  closeSuggestions();
  scrollToCursor(false, true);
  return opened;
}

Bool Source::save(const Str &file) {
  // A read-only source never replaces its own file (one opened read-only for its control
  // characters would lose them).
  if (readOnly && EqualPath(file, path)) {
    Message("Error", Str("Error saving to ") + file);
    return false;
  }
  Bool nonAscii = false;
  for (Int i = 0; i < lineCount() && !nonAscii; i++) nonAscii = HasNonAscii(line(i).text.text());
  // Written beside the file and moved over it whole: a failed save leaves the old file.
  const Str temp = file + ".part";
  TextFile f;
  Bool ok = f.openWrite(temp, nonAscii ? TEXT_UTF8 : TEXT_ANSI);
  if (ok) {
    for (Int i = 0; i < lineCount(); i++) {
      if (i) f.newLine();
      f.writeText(line(i).text);
    }
    ok = f.flush();
    f.close();
  }
  ok = FileReplaceWritten(temp, file, ok);
  if (!ok) {
    Message("Error", Str("Error saving to ") + file);
    return false;
  }
  path = file;
  Int slash = path.length();
  while (slash > 0 && path.charAt(slash - 1) != '/' && path.charAt(slash - 1) != '\\') slash--;
  name = Str(path.text() + slash);
  savedPos = undoPos;
  fileTime.setUtcNow();
  lastStepKind = 0;
  FileSetTime(file, fileTime);
  if (header && CodeHooks.headerSaved) CodeHooks.headerSaved(*this);
  if (CodeHooks.updateTitle) CodeHooks.updateTitle();
  return true;
}

// --- Source: relink ---
void Source::relink(Int first, Int count) {
  Bool inComment = false, continues = false;
  Int written = 0;
  for (Int i = 0; i < lineCount(); i++) {
    Line &l = line(i);
    l.index = i;
    l.source = this;
    l.update(inComment, continues);
    inComment = l.endsInComment;
    continues = l.continuesNext;
    l.markupValid = false;
    written += l.tokens.count;
  }
  // The token list gets the room of the lines' own tokens at once: a big file has a hundred
  // thousand (clear keeps the room).
  tokens.clear();
  tokens.resize(written);
  tokens.clear();
  dropSymbols();
  // The whole source is preprocessed: a conditional's state depends on every line above the edit.
  preprocessLines(0, -1);
  if (parse) ParseSource(*this);
  if (parse || header) analyseAtCursor();
  if (CodeState.declarationsView && viewLines.count) buildViewLines();
  layout();
  fileTime.setUtcNow();
}

// The symbol links of the tokens are reset on the way: every relink rebuilds them. Only the
// parse and the function analyses of parsed sources and headers set links, so the others, whose
// tokens hold none, are not walked for it (on a big file that walk is most of a keystroke).
void Source::rebuildTokens(Bool resetLinks) {
  tokens.clear();
  const Bool links = resetLinks && (parse || header);
  for (Int i = 0; i < lineCount(); i++) {
    Memc<Token> &t = line(i).tokenList();
    for (Int k = 0; k < t.count; k++) {
      if (links) t[k].resetLinks();
      tokens.add(&t[k]);
    }
  }
}

void Source::layout() {
  const Flt h = lineHeight;
  Flt widest = 0;
  for (Int i = 0; i < lineCount(); i++) {
    Line &l = line(i);
    Flt w = l.length() * charWidth;
    widest = std::max(widest, w);
    const Rectangle r(0, -(i + 1) * h, w, -i * h); // apart: create clears the control's own rect
    if (!l.label.parent) {
      l.label.create(r, Str(), codeStyle);
      l.label.user = &l;
      add(l.label);
    }
    l.label.rect = r;
    l.label.hidden = CodeState.declarationsView && viewLines.count;
    l.markupValid = false;
  }
  for (Int i = 0; i < viewLines.count; i++) {
    ViewLine &v = *viewLines[i];
    Flt w = v.cells.count * charWidth;
    widest = std::max(widest, w);
    const Rectangle r(0, -(i + 1) * h, w, -i * h);
    if (!v.label.parent) {
      v.label.create(r, Str(), codeStyle);
      add(v.label);
    }
    v.label.rect = r;
    v.label.hidden = !CodeState.declarationsView;
    v.markupValid = 0;
  }
  Flt rows = Flt(CodeState.declarationsView && viewLines.count ? viewLines.count : lineCount());
  Vec2 size(widest + charWidth, rows * h + clientRect.height() / 2);
  setContentSize(&size);
}

void Source::padLine(Int y, Int x) {
  Line &l = needLine(y);
  if (l.length() < x) {
    Str pad;
    for (Int i = l.length(); i < x; i++) pad += ' ';
    l.insert(l.length(), pad);
  }
}
Line &Source::needLine(Int y) {
  y = std::max(y, 0);
  while (lineCount() <= y) insertLine(lineCount());
  return line(y);
}

Char Source::charAt(const Pos &p) const {
  const Line *l = findLine(p.y);
  return l ? l->charAt(p.x) : Char(0);
}
Int Source::classAt(const Pos &p) const {
  const Line *l = findLine(p.y);
  return l ? l->typeAt(p.x) : 0;
}
Bool Source::stepBack(Pos &p) const {
  if (p.y >= lineCount()) {
    if (!lineCount()) return false;
    p = Pos(line(lineCount() - 1).length(), lineCount() - 1);
  }
  if (p.x > 0) {
    p.x = std::min(p.x - 1, std::max(line(p.y).length() - 1, 0));
    return true;
  }
  for (Int y = p.y - 1; y >= 0; y--)
    if (line(y).length()) {
      p = Pos(line(y).length() - 1, y);
      return true;
    }
  return false;
}
Bool Source::stepForward(Pos &p) const {
  if (p.y < 0 || p.y >= lineCount()) return false;
  if (p.x + 1 < line(p.y).length()) {
    p.x++;
    return true;
  }
  for (Int y = p.y + 1; y < lineCount(); y++)
    if (line(y).length()) {
      p = Pos(0, y);
      return true;
    }
  return false;
}

// --- Source: token look-ups ---
namespace {
Int TokenLine(const Token &t) { return t.line ? t.line->index : -1; }
Bool StartsAtOrBefore(const Token &t, Int x, Int y) {
  Int ty = TokenLine(t);
  return ty < y || (ty == y && t.col <= x);
}
} // namespace

Token *Source::tokenBefore(const Pos &p, Int *index) const {
  const Int x = p.x - 1, y = p.y;
  Int lo = 0, hi = tokens.count - 1, found = -1;
  while (lo <= hi) {
    Int mid = (lo + hi) / 2;
    if (StartsAtOrBefore(*tokens[mid], x, y)) {
      found = mid;
      lo = mid + 1;
    } else hi = mid - 1;
  }
  if (found >= 0 && tokens[found]->expanded()) {
    Int first = found;
    while (first > 0 && tokens[first - 1]->sameGroup(*tokens[found])) first--;
    Int best = -1;
    for (Int i = first; i < tokens.count && tokens[i]->sameGroup(*tokens[found]); i++) {
      const Token &t = *tokens[i];
      if (TokenLine(t) == y && t.col == x) {
        best = i;
        break;
      }
      if (StartsAtOrBefore(t, x, y)) best = i;
    }
    if (best >= 0) found = best;
  }
  if (index) *index = found;
  return found >= 0 ? tokens[found] : nullptr;
}

Token *Source::tokenAt(const Pos &p, Int *index) const {
  Int i;
  Token *t = tokenBefore(Pos(p.x + 1, p.y), &i);
  Token *result = nullptr;
  if (t && TokenLine(*t) == p.y) {
    if (t->col == p.x || p.x < t->col + t->text.length) result = t;
    else if (t->expanded()) {
      Int first = i;
      while (first > 0 && tokens[first - 1]->sameGroup(*t)) first--;
      for (Int k = first; k < tokens.count && tokens[k]->sameGroup(*t); k++) {
        const Token &g = *tokens[k];
        if (TokenLine(g) == p.y && g.col <= p.x && p.x < g.col + g.text.length) {
          result = tokens[k];
          i = k;
          break;
        }
      }
    }
  }
  if (index) *index = result ? i : -1;
  return result;
}

Bool Source::insideBrackets(const Pos &p) const {
  Int i;
  if (!tokenBefore(p, &i)) return false;
  Int depth = 0;
  for (; i >= 0; i--) {
    const Token &t = *tokens[i];
    if (t.is('{') || t.is('}')) break;
    if (t.is('(') || t.is('[') || t.is('<') || t.is("<T")) depth++;
    else if (t.is(')') || t.is(']') || t.is('>') || t.is("T>")) depth--;
  }
  return depth > 0;
}

Bool Source::symbolAtPosition(const Pos &p, SymbolPtr &symbol, const CodeMacro *&macro, Int &fromCol, Int &toCol) const {
  symbol.clear();
  macro = nullptr;
  Token *t = tokenAt(p);
  if (!t) return false;
  fromCol = t->col;
  toCol = t->col + t->text.length;
  if (t->macro && t->col == p.x) {
    Int m = FindMacroName(ActiveMacros, t->text);
    if (m >= 0) {
      macro = &ActiveMacros[m];
      return true;
    }
  }
  // The look-up links the tokens of the function around the position: a change of links, not of
  // the text, so the source stays logically const.
  Source &self = const_cast<Source &>(*this);
  Int index = -1;
  tokenAt(p, &index);
  if (parse) self.analyseAt(index);
  // A token linked by the parse names its symbol; any other is compiled as the target of its term.
  Symbol *s = t->symbol.resource();
  if (!s) s = self.symbolAt(index, false);
  if (!s) return false;
  if (s->isRealFunction() && s->parent && s->parent->kind == SYMBOL_FUNC_LIST) {
    const Symbol &list = *s->parent;
    Memc<Symbol *> candidates;
    for (Int i = 0; i < list.members.count; i++)
      if (Symbol *f = list.members[i].resource())
        if (f == s || f->sameSignature(*s)) candidates.add(f);
    Int self = -1;
    for (Int i = 0; i < candidates.count; i++)
      if (candidates[i] == s) self = i;
    if (self >= 0 && candidates.count > 1) s = candidates[(self + 1) % candidates.count];
    else
      for (Int i = candidates.count - 1; i >= 0; i--) {
        const Symbol *f = candidates[i];
        const Token *n = f->source && UInt(f->nameToken) < UInt(f->source->tokens.count) ? f->source->tokens[f->nameToken] : nullptr;
        if ((f->flags & SF_BODY) && !(n && n->line && n->line->index == p.y)) {
          s = candidates[i];
          break;
        }
      }
  }
  symbol = SymbolPtr::Of(s);
  return true;
}

// --- Source: function bodies ---
Int FunctionBodyStart(const Memc<Token *> &tokens, Int nameToken) {
  for (Int i = std::max(nameToken, 0); i < tokens.count; i++)
    if (tokens[i]->is('{') || tokens[i]->is(';')) return i;
  return -1;
}

Bool StartsExpression(const Memc<Token *> &tokens, Int i) {
  if (UInt(i) >= UInt(tokens.count)) return false;
  const Token &t = *tokens[i];
  if (!t.is('.') && !t.is("->") && !t.is("::")) return true;
  if (i == 0) return true;
  const Token &p = *tokens[i - 1];
  return !(p.is(')') || p.is(']') || p.is("T>") || p.type == TOKEN_KEYWORD || p.type == TOKEN_CODE);
}

// --- Source: mark-up ---
namespace {
// Classes switch colours only where the colour itself changes.
Long ColorKey(const Color &c) { return Long(c.r) << 24 | Long(c.g) << 16 | Long(c.b) << 8 | c.a; }

// Where the token class c (one with a colour) differs in colour from current, the markup closes the
// colour before it and opens c's.
void SwitchColor(Str &out, Int c, Long &current) {
  if (c == TOKEN_NONE || c == TOKEN_HIDDEN || ColorKey(CodeTheme[c]) == current) return;
  if (out.length()) out += "[/nocode][/color]";
  out += "[color=";
  out += ColorCode(CodeTheme[c]);
  out += "][nocode]";
  current = ColorKey(CodeTheme[c]);
}
} // namespace

Str Source::lineMarkup(const Line &l) const {
  Str out;
  if (l.disabled) {
    out = Str("[color=") + ColorCode(CodeTheme[THEME_DISABLED]) + "][nocode]";
    out += l.text;
    return out;
  }
  const Memc<Token> &toks = l.tokenList();
  // Local names resolve once their function is analysed.
  for (Int i = 0; i < toks.count; i++)
    if (Symbol *sym = toks[i].symbol.resource())
      if (Symbol *fn = sym->anyFunctionOf())
        if (fn->source) fn->source->analyseFunction(fn);
  Long current = -1;
  Int prevClass = -1, tk = 0;
  for (Int i = 0; i < l.length(); i++) {
    Int c = l.typeAt(i);
    if (c != prevClass) {
      prevClass = c;
      while (tk < toks.count && (toks[tk].line != &l || toks[tk].col < i)) tk++;
      if (tk < toks.count && toks[tk].col == i && toks[tk].line == &l) {
        const Token &t = toks[tk];
        const Symbol *sym = t.symbol.resource();
        if (t.macro || (sym && ((sym->bits & SB_TYPE) || sym->kind == SYMBOL_NAMESPACE))) c = TOKEN_KEYWORD;
      }
      SwitchColor(out, c, current);
    }
    out += l.text.charAt(i);
  }
  return out;
}

Str Source::viewLineMarkup(const ViewLine &v) const {
  Str out;
  Long current = -1;
  Int prevClass = -1;
  for (Int i = 0; i < v.cells.count; i++) {
    Int c = v.cells[i].type;
    if (c != prevClass) {
      prevClass = c;
      SwitchColor(out, c, current);
    }
    out += v.cells[i].c;
  }
  return out;
}

void Source::closeSuggestions() {
  word.clear();
  if (CodeHooks.closeSuggestions) CodeHooks.closeSuggestions(*this);
}

void Source::hide() {
  closeSuggestions();
  Region::hide();
}

} // namespace Edit
} // namespace KV
