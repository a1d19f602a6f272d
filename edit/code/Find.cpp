// The find panel and the searches: the panel's controls and keys, the result tree, the name,
// text and everything searches, find next, the text search and the reference search.
#include "edit/code/CodeEditor.h"
#include "edit/code/Suggest.h"

#include "graphics/Display.h"
#include "gui/Gui.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "misc/System.h"
#include "misc/Text.h"

#include <algorithm>
#include <vector>

namespace KV {
namespace Edit {

// --- symbol tests ---
Bool InsideFunction(const Symbol *s) {
  // The walk starts at the parent, so a function that lies at namespace or class level does not
  // count as inside itself. A null symbol gives false.
  for (Symbol *p = s ? s->parent.resource() : nullptr; p; p = p->parent.resource())
    if (p->kind == SYMBOL_FUNC) return true;
  return false;
}
// The walk starts at b itself, so a symbol counts as its own ancestor. A null a or b gives false,
// because the loop ends before a null pointer is compared.
Bool IsAncestor(const Symbol *a, const Symbol *b) {
  for (const Symbol *p = b; p; p = p->parent.resource())
    if (p == a) return true;
  return false;
}
Bool DeclaredInOwner(Symbol *s) {
  // The cast to UInt turns a negative nameToken into a huge number, so one comparison rejects both
  // "no token" and an index past the end.
  if (!s || !s->source || UInt(s->nameToken) >= UInt(s->source->tokens.count)) return false;
  return s->source->tokens[s->nameToken]->scope == s->owner();
}
// Counts the template classes around a symbol, leaving out the symbol itself. For a method of a
// plain class nested in a class with template parameters the result is 1: the plain class adds
// nothing, the outer one adds 1.
Int TemplateDepth(const Symbol *s) {
  Int n = 0;
  for (Symbol *p = s ? s->parent.resource() : nullptr; p; p = p->parent.resource())
    if (p->kind == SYMBOL_CLASS && p->templateParams.count) n++;
  return n;
}

// --- result tree ---
using Result = Find::ResultRegion::Result;

Result &Result::set(Symbol *s, Bool hideNamespace, Int sc, Int ln) {
  text = s->dottedName();
  // The three characters skipped are "KV.", so "KV.Str" is shown as "Str". Only the text is
  // shortened; the symbol link below does not depend on it.
  if (hideNamespace && TextStartsWith(text.text(), u"KV.", true)) text = Str(text.text() + 3);
  symbol = SymbolPtr::Of(s);
  score = sc;
  line = ln;
  return *this;
}

namespace {
// Writes one flag per row, depth first, and goes into closed rows too, so the flags stay in step
// with the tree. A closed row with two children followed by another row gives 1, 0, 0, 1. A child
// shows only if its parent is both visible and opened.
void FlattenResults(MemvTree<Result> &list, Bool visible, Memc<Byte> &out) {
  for (Int i = 0; i < list.count(); i++) {
    out.add(visible);
    FlattenResults(list.elm(i).children, visible && list.elm(i).opened, out);
  }
}

// Scope values follow the order of the panel's scope choices: 0 the active source, 1 opened
// sources, anything else the sources that are parsed or are headers. A null source is never in
// scope; callers rely on that before they read the path of a macro's source.
Bool InScope(const Source *s, Int scope, const Source *active) {
  if (!s) return false;
  if (scope == 0) return s == active;
  if (scope == 1) return s->opened;
  return s->parse || s->header;
}

Bool Contains(const Str &text, const Str &find, Bool caseSensitive, Bool wholeWords) {
  return TextContains(text.text(), find.text(), caseSensitive, wholeWords);
}

struct Row {
  Str text, path, group;
  SymbolPtr symbol;
  Int line = -1;
  Memc<std::pair<Str, SymbolPtr>> functions;
};

void AddRow(MemvTree<Result> &tree, const Str &text, const Str &path = Str(), Int line = -1) {
  Result &r = tree.add();
  r.text = text;
  r.path = path;
  r.line = line;
}

// The distinct functions of a list whose source is in scope, one row each.
void AddFunctions(Result &row, Symbol *list, Int scope, const Source *active) {
  std::vector<Symbol *> kept;
  for (Int i = 0; i < list->members.count; i++) {
    Symbol *f = list->members[i].resource();
    // Scope is tested before merging, so a body outside the scope cannot take the place of a
    // declaration inside it.
    if (!f || !InScope(f->source, scope, active)) continue;
    Bool merged = false;
    for (Symbol *&k : kept)
      if (k->sameSignature(*f)) {
        // Of several symbols with one signature, one that has a body replaces the one kept so far,
        // so a click leads to the definition. It takes over the same slot, which leaves the order
        // of the rows unchanged.
        if (f->flags & SF_BODY) k = f;
        merged = true;
      }
    if (!merged) kept.push_back(f);
  }
  for (Symbol *f : kept) {
    Result &c = row.children.add();
    c.text = Str("   ") + TrimLeadingBlanks(f->callSignature(-1));
    c.symbol = SymbolPtr::Of(f);
  }
}

// Visits the symbol store by index. The callbacks test for null first, and must go on doing so,
// since a slot's pointer is passed on unchecked.
template <typename F> void EachSymbol(F &&f) {
  ResourceStore &store = CodeSymbolStore;
  for (Int i = 0; i < store.elms(); i++) f(static_cast<Symbol *>(store.data(i)));
}

// Each word must occur somewhere in the name, in whatever order: "find text" accepts a name that
// holds both parts. An empty word list accepts every name.
Bool SymbolNameMatches(Symbol *s, Bool full, const Memc<Str> &words, Bool caseSensitive, Bool wholeWords) {
  const Str &name = full ? s->fullName : s->name;
  for (Int i = 0; i < words.count; i++)
    if (!Contains(name, words[i], caseSensitive, wholeWords)) return false;
  return true;
}
} // namespace

// Must run after each change to the tree or to a row's opened state, because the list draws from
// the flags made here. They are kept in a member, not a local, since the list is handed a pointer
// to them.
void Find::ResultRegion::rebuildList() {
  visible.clear();
  FlattenResults(tree, true, visible);
  list.setTree(tree, Int(offsetof(Result, children)), static_cast<const Byte *>(visible.data));
}

void Find::ResultRegion::search(const Str &rawText, Bool caseSensitive, Bool wholeWords, Int mode, Int scope,
                                Bool hideNamespace) {
  // The list lets go of its data before the rows it was given are destroyed.
  list.clearData();
  tree.clear();
  Str text = ReplaceChar(ReplaceText(rawText, u"::", u".", true, false), u'`', 0);
  text = SymbolStoredName(text);
  // A backslash in the stored form means that a qualified name was typed. Matching then runs
  // against fullName, otherwise against the short name.
  const Bool full = text.length() && TextContains(text.text(), u"\\", true, false);
  CodeEditor &e = editor ? *editor : CodeEditorObj;
  const Source *active = e.active;
  if (mode == 1 && text.length()) {
    EachSymbol([&](Symbol *s) {
      // Skips empty slots, generated symbols, symbols without definitions and whatever is local to
      // a function, so that the list holds only names that can be reached from outside.
      if (!s || (s->flags & SF_GENERATED) || !s->hasDefinitions() || s->kind == SYMBOL_PREPROC ||
          s->kind == SYMBOL_TYPENAME || InsideFunction(s))
        return;
      Int score = MatchScore(full ? s->fullName : s->name, text, s->bits & SB_CAPS);
      if (!score) return;
      if (s->kind == SYMBOL_FUNC_LIST) {
        Result &r = tree.add().set(s, hideNamespace, score, -1);
        r.text += u"(\u2026)";
        // Without a symbol and a path, a click on this row opens or closes it in clickRow instead
        // of jumping; the overloads below it carry the symbols.
        r.symbol.clear();
        AddFunctions(r, s, scope, active);
        // The row is added before its overloads are known, so it is taken out again when none of
        // them is in scope.
        if (!r.children.count()) tree.removeAt(tree.count() - 1, true);
      } else if (InScope(s->source, scope, active)) {
        tree.add().set(s, hideNamespace, score, -1);
      }
    });
    for (Int i = 0; i < ActiveMacros.count; i++) {
      const CodeMacro &m = ActiveMacros[i];
      if (!InScope(m.source, scope, active) || !MatchScore(m.name, text, m.allCaps)) continue;
      AddRow(tree, m.name, m.source->path, m.line);
    }
  } else if (mode == 2 && rawText.length()) {
    // Text mode compares the raw input, not the stored form, so "::" is found as typed. A blank
    // row goes before each file's heading except the first.
    Bool first = true;
    for (Int i = 0; i < e.sources.sources.count; i++) {
      Source &s = *e.sources.sources[i];
      if (!InScope(&s, scope, active)) continue;
      Bool heading = false;
      for (Int y = 0; y < s.lineCount(); y++) {
        if (!Contains(s.line(y).text, rawText, caseSensitive, wholeWords)) continue;
        if (!heading) {
          if (!first) AddRow(tree, Str());
          AddRow(tree, Str("\"") + s.path + "\":");
          heading = true;
          first = false;
        }
        // The path and line let clickRow go to the match. The heading row has neither, so a click
        // on it does not open a source.
        AddRow(tree, Str("  ") + TrimLeadingBlanks(s.line(y).text), s.path, y);
      }
    }
  } else if (mode == 0 && rawText.length()) {
    Memc<Str> words;
    Memc<Str> parts = SplitText(full ? text : rawText, ' ');
    // Several blanks in a row give empty parts, which are dropped here.
    for (Int i = 0; i < parts.count; i++)
      if (parts[i].length()) words.add(parts[i]);
    Bool firstCategory = true;
    // Sorts one kind of result and appends it under its heading; a kind without rows leaves no
    // trace, not even a heading. With byParent, rows are ordered by group first and by text within
    // the group.
    auto category = [&](const Str &heading, std::vector<Row> &rows, Bool byParent) {
      if (rows.empty()) return;
      std::stable_sort(rows.begin(), rows.end(), [&](const Row &a, const Row &b) {
        if (byParent) {
          Int g = CompareText(a.group.text(), b.group.text());
          if (g) return g < 0;
        }
        return CompareText(a.text.text(), b.text.text()) < 0;
      });
      if (!firstCategory) AddRow(tree, Str());
      firstCategory = false;
      AddRow(tree, Str("-------------------------------------------"));
      AddRow(tree, Str());
      AddRow(tree, heading);
      AddRow(tree, Str());
      for (size_t i = 0; i < rows.size(); i++) {
        // The sort has put equal groups next to each other, so comparing with the previous row is
        // enough to place a blank row between groups.
        if (byParent && i && !EqualText(rows[i].group.text(), rows[i - 1].group.text())) AddRow(tree, Str());
        Result &r = tree.add();
        r.text = rows[i].text;
        r.path = rows[i].path;
        r.line = rows[i].line;
        r.symbol = rows[i].symbol;
        for (Int k = 0; k < rows[i].functions.count; k++) {
          Result &c = r.children.add();
          c.text = rows[i].functions[k].first;
          c.symbol = rows[i].functions[k].second;
        }
      }
    };
    auto symbolRow = [&](Symbol *s) {
      Row r;
      r.text = s->dottedName();
      if (hideNamespace && TextStartsWith(r.text.text(), u"KV.", true)) r.text = Str(r.text.text() + 3);
      // The group is taken from the text after "KV." was removed, so the grouping follows what the
      // user sees.
      r.group = SymbolParentDisplay(r.text);
      r.symbol = SymbolPtr::Of(s);
      return r;
    };
    std::vector<Row> files, macros, typedefs, enums, spaces, classes, extending, functions, variables;
    for (Int i = 0; i < e.sources.sources.count; i++) {
      Source &s = *e.sources.sources[i];
      if (!InScope(&s, scope, active) || !s.path.length()) continue;
      Bool all = true;
      for (Int k = 0; k < words.count && all; k++) all = Contains(s.name, words[k], caseSensitive, wholeWords);
      if (!all) continue;
      Row r;
      r.text = s.path;
      r.path = s.path;
      r.group = PathFolder(s.path);
      files.push_back(r);
    }
    for (Int i = 0; i < ActiveMacros.count; i++) {
      const CodeMacro &m = ActiveMacros[i];
      Bool all = true;
      for (Int k = 0; k < words.count && all; k++) all = Contains(m.name, words[k], caseSensitive, wholeWords);
      // InScope also rejects a macro without a source, which makes the access to m.source->path
      // below valid.
      if (!all || !InScope(m.source, scope, active)) continue;
      Row r;
      r.text = m.name;
      r.path = m.source->path;
      r.line = m.line;
      macros.push_back(r);
    }
    EachSymbol([&](Symbol *s) {
      if (!s || (s->flags & SF_GENERATED) || !s->hasDefinitions()) return;
      const Bool anonymous = s->flags & SF_ANONYMOUS;
      const Bool matches = SymbolNameMatches(s, full, words, caseSensitive, wholeWords);
      // Not used for namespaces, which are listed whatever the scope, nor for function lists,
      // where AddFunctions tests the source of each overload.
      const Bool inScope = InScope(s->source, scope, active);
      switch (s->kind) {
        case SYMBOL_TYPEDEF:
          if (matches && inScope && !InsideFunction(s)) typedefs.push_back(symbolRow(s));
          break;
        case SYMBOL_ENUM:
        case SYMBOL_ENUM_ELM:
          if (!anonymous && matches && inScope && !InsideFunction(s)) enums.push_back(symbolRow(s));
          break;
        case SYMBOL_NAMESPACE:
          if (!anonymous && matches && !InsideFunction(s)) spaces.push_back(symbolRow(s));
          break;
        case SYMBOL_CLASS:
          if (anonymous || !inScope) break;
          if (matches) classes.push_back(symbolRow(s));
          // A class can appear both under its own name and as one that extends a match. The inner
          // break ends the loop at the first matching base, so a class with two matching bases is
          // listed once.
          for (Int b = 0; b < s->bases.count; b++)
            if (Symbol *base = s->bases[b].type.resource())
              if (SymbolNameMatches(base, full, words, caseSensitive, wholeWords)) {
                extending.push_back(symbolRow(s));
                break;
              }
          break;
        case SYMBOL_FUNC_LIST:
          if (matches && !s->ctorOrDtor() && !InsideFunction(s)) {
            Row r = symbolRow(s);
            r.text += u"(\u2026)";
            r.symbol.clear();
            // AddFunctions fills the children of a Result, so a temporary one collects the
            // overloads before they are copied into the row. A list with no overload in scope is
            // not shown.
            Result scratch;
            AddFunctions(scratch, s, scope, active);
            for (Int k = 0; k < scratch.children.count(); k++)
              r.functions.New() = {scratch.children.elm(k).text, scratch.children.elm(k).symbol};
            if (r.functions.count) functions.push_back(r);
          }
          break;
        case SYMBOL_VAR:
          if (matches && inScope && !InsideFunction(s)) variables.push_back(symbolRow(s));
          break;
        default: break;
      }
    });
    category(Str("FILES:"), files, true);
    category(Str("MACROS:"), macros, false);
    category(Str("TYPEDEFS:"), typedefs, true);
    category(Str("ENUMS:"), enums, true);
    category(Str("NAMESPACES:"), spaces, true);
    category(Str("CLASSES:"), classes, true);
    category(Str("CLASSES EXTENDING \"") + rawText + "\":", extending, true);
    category(Str("FUNCTIONS:"), functions, true);
    category(Str("VARIABLES:"), variables, true);
  }
  rebuildList();
}

void Find::ResultRegion::update(const GuiContext &c) {
  Region::update(c);
  if (hidden || c.hidden) return;
  // Acts on the press, not the release, and only while the mouse is over the list and a row is
  // lit.
  if ((Mouse.buttons[0] & BUTTON_PUSHED) && (Gui.mouseOver == &list || list.contains(Gui.mouseOver)) && list.lit >= 0)
    clickRow(list.lit);
}

// A row with a symbol jumps to it, a row with neither symbol nor path is opened or closed, and a
// row with a path opens that source. A line of -1, as on the file rows, opens the source without
// moving to a line.
void Find::ResultRegion::clickRow(Int row) {
  Result *r = list(row);
  if (!r) return;
  CodeEditor &e = editor ? *editor : CodeEditorObj;
  if (r->symbol) {
    e.jumpToSymbol(r->symbol.resource());
  } else if (!r->path.length()) {
    r->opened = !r->opened;
    rebuildList();
  } else if (e.openSource(r->path, false, false) && r->line >= 0 && e.active) {
    e.active->goToLine(r->line);
  }
}

// --- the panel ---
void Find::build(CodeEditor &e) {
  editor = &e;
  results.editor = &e;
  Region::create().hide();
  text.create(Str());
  add(text);
  for (Button &b : buttons) {
    b.create(Str());
    add(b);
  }
  Button *toggles[3] = {&caseSensitive, &wholeWords, &hideNamespace};
  CChar *const names[3] = {u"Case", u"Words", u"No KV"};
  for (Int i = 0; i < 3; i++) {
    toggles[i]->create(Str(names[i]));
    toggles[i]->mode = BUTTON_MODE_TOGGLE;
    add(*toggles[i]);
  }
  // The order of both lists is a contract: the selected index is passed straight to search as mode
  // and scope, and the key shortcuts in update select by the same numbers.
  static CChar *const modes[3] = {u"All", u"Names", u"Text"};
  static CChar *const scopes[3] = {u"File", u"Opened", u"Project"};
  mode.create(modes, 3);
  scope.create(scopes, 3);
  mode.select(0);
  scope.select(2);
  add(mode);
  add(scope);
  results.create().hide();
  // Static, because the list is given its address and the object must outlive the call.
  static const ListColumn column([](CPtr r) { return static_cast<const Result *>(r)->text; }, -1, u"");
  results.list.create().setColumns(&column, 1, true);
  results.add(results.list);
}

void Find::place() {
  const Vec2 px = PixelToScreenSize(VecI2(1, 1));
  const Flt w = Display.extent.x, h = Display.extent.y, p = px.y;
  // The height holds five rows of 17 pixels and the six gaps of 4 around them, 109 pixels in
  // total. A further row needs both factors raised.
  const Flt width = 270 * px.x, height = 5 * 17 * p + 6 * 4 * p;
  const Rectangle r(w - 0.12f - width, h - height, w - 0.12f, h);
  setRect(r);
  const Flt row = 17 * p, gap = 4 * p, inner = width - 2 * gap;
  // Gives the rectangle of row i between two fractions of the inner width, with y going negative
  // from the panel's top. Row 0 spans -4 to -21 pixels and row 4 spans -88 to -105, which leaves
  // the last gap of 4.
  auto rowRect = [&](Int i, Flt from, Flt to) {
    Flt top = -gap - i * (row + gap);
    return Rectangle(gap + from * inner, top - row, gap + to * inner, top);
  };
  text.setRect(rowRect(0, 0, 1));
  buttons[0].setRect(rowRect(1, 0, 0.5f));
  buttons[1].setRect(rowRect(1, 0.5f, 1));
  caseSensitive.setRect(rowRect(2, 0, 0.33f));
  wholeWords.setRect(rowRect(2, 0.33f, 0.66f));
  hideNamespace.setRect(rowRect(2, 0.66f, 1));
  mode.setRect(rowRect(3, 0, 1));
  scope.setRect(rowRect(4, 0, 1));
  // The results hang from the lower edge of the panel, so they have to be placed after r is known.
  results.setRect(Rectangle(w - 0.07f - 0.7f * w, r.min.y - 1.5f * h, w - 0.07f, r.min.y));
  const Flt size = editor ? editor->codeStyle.size.y : 0.036f;
  results.list.setElementHeight(size).setTextSize(size, 0);
}

void Find::runSearch() {
  // A hidden panel searches for an empty text, which no mode accepts, so the result is a cleared
  // tree.
  results.search(hidden ? Str() : text.text, caseSensitive.on, wholeWords.on, mode.selected, scope.selected,
                 hideNamespace.on);
}

void Find::show() {
  // Read before Region::show changes it. Only a panel that was hidden picks up a word from the
  // source; calling show on an open panel keeps the typed text.
  const Bool was = hidden;
  Region::show();
  if (was && editor && editor->active) {
    Source &s = *editor->active;
    Line *l = s.findLine(s.cursor.y);
    if (l) {
      Str word;
      if (s.hasSelection() && s.selStart().y == s.cursor.y && s.selEnd().y == s.cursor.y) {
        // Both ends are limited to the line's length, as a selection may reach past it. On a line
        // of 10 characters a selection from 8 to 14 gives the 2 characters from 8; one from 12 to
        // 14 gives an empty word.
        word = Str().assign(l->text.text() + std::min(s.selStart().x, l->length()),
                            std::max(0, std::min(s.selEnd().x, l->length()) - std::min(s.selStart().x, l->length())));
      } else if (s.cursor.x < l->length() && l->charAt(s.cursor.x) != ' ') {
        // Without a usable selection the word at the cursor is taken: back to its start, then
        // forward while the character type stays that of the cursor's character and no blank is
        // met.
        Int from = WordStart(l->text, s.cursor.x), to = s.cursor.x;
        Int kind = l->typeAt(s.cursor.x);
        while (to < l->length() && l->typeAt(to) == kind && l->charAt(to) != ' ') to++;
        word = Str().assign(l->text.text() + from, to - from);
      }
      // An empty word leaves the previous search text in place.
      if (word.length()) text.setText(word, true);
    }
  }
  text.setCursor(text.text.length());
  text.setFocus();
  // Counts as a press inside, so that the next update shows the results.
  pressedInside = true;
  CodeState.findText = text.text;
  CodeState.findOff = false;
  runSearch();
}

void Find::hide() {
  Region::hide();
  results.hide();
  CodeState.findOff = true;
  // Searching for nothing empties the tree, so no rows or symbol links are kept while the panel is
  // closed.
  results.search(Str(), false, false, 0, 0, false);
}

void Find::update(const GuiContext &c) {
  Region::update(c);
  if (!hidden) {
    // The results show while the last press went to the panel or to them; a middle press there
    // closes the panel.
    auto inside = [&](GuiObj *o) { return o && (o == this || contains(o) || o == &results || results.contains(o)); };
    // pressedInside changes only on a press and keeps its value in between, so moving the mouse
    // away does not hide the results.
    for (Int b : {0, 1, 2})
      if (Mouse.buttons[b] & BUTTON_PUSHED) pressedInside = inside(Gui.mouseOver);
    if ((Mouse.buttons[2] & BUTTON_PUSHED) && inside(Gui.mouseOver)) {
      hide();
      return;
    }
    if (pressedInside && results.hidden) results.show();
    else if (!pressedInside && !results.hidden) results.hide();
  }
  // The keys below belong to the panel only while it or one of its controls has the keyboard
  // focus.
  if (hidden || !(Gui.keyboardFocus == this || contains(Gui.keyboardFocus))) return;
  CodeState.findText = text.text;
  CodeState.findCase = caseSensitive.on;
  CodeState.findWholeWords = wholeWords.on;
  const Int k = Keyboard.currentKey;
  if (k == 27) {
    hide();
    // Zeroing the key marks it as used, so code that reads it later in the frame does not act on
    // it again.
    Keyboard.currentKey = 0;
  } else if (k == 13) {
    findNext();
    hide();
    Keyboard.currentKey = 0;
  } else if (Keyboard.alt && k) {
    switch (k) {
      case 'C': caseSensitive.setState(!caseSensitive.on); break;
      case 'W': wholeWords.setState(!wholeWords.on); break;
      case 'E': mode.select(0); break;
      case 'N': mode.select(1); break;
      case 'T': mode.select(2); break;
      case 'F': scope.select(0); break;
      case 'O': scope.select(1); break;
      case 'P': scope.select(2); break;
      // An Alt combination the panel does not know returns before the key is zeroed, leaving it
      // for others.
      default: return;
    }
    Keyboard.currentKey = 0;
  }
}

// Searches in three stages: from the cursor to the end of the active source, then the other
// sources in list order with wrap-around, then the active source from its top down to the cursor's
// line. Selects the first match and returns true, or returns false and leaves the selection alone.
Bool Find::findNext() {
  if (!text.text.length() || !editor) return false;
  CodeEditor &e = *editor;
  Memc<Source *> &list = e.sources.sources;
  Int start = 0;
  for (Int i = 0; i < list.count; i++)
    if (list[i] == e.active) start = i;
  const Int sc = scope.selected;
  auto select = [&](Source *s, Int y, Int at) {
    e.setActiveSource(s);
    // The anchor goes to the start of the match and the cursor to its end. The next call relies on
    // the cursor being there to step past this match.
    s->anchor = Source::Pos(at, y);
    s->cursor = Source::Pos(at + text.text.length(), y);
    if (CodeState.declarationsView) s->goToLine(y);
    else s->scrollToCursor();
    return true;
  };
  auto searchLines = [&](Source *s, Int from, Int to, Int afterCol) {
    for (Int y = from; y <= to && y < s->lineCount(); y++)
      for (Int nth = 0;; nth++) {
        Int at = TextFindIndex(s->line(y).text.text(), text.text.text(), nth, caseSensitive.on, wholeWords.on);
        if (at < 0) break;
        // On the cursor's line, matches that end at or before the cursor are passed over. With a
        // two-letter text and the cursor at 5, a match at 3 ends at 5 and is skipped, while one at
        // 7 is taken.
        if (y == from && afterCol >= 0 && at + text.text.length() <= afterCol) continue;
        return select(s, y, at), true;
      }
    return false;
  };
  Source *a = e.active;
  if (a && InScope(a, sc, a) && searchLines(a, a->cursor.y, a->lineCount() - 1, a->cursor.x)) return true;
  for (Int k = 1; k < list.count; k++) {
    // With 4 sources and the active one at index 2, the order is 3, 0, 1.
    Source *s = list[(start + k) % list.count];
    if (s == a || !InScope(s, sc, a)) continue;
    if (searchLines(s, 0, s->lineCount() - 1, -1)) return true;
  }
  // No column limit here, so matches before the cursor on its own line are reached, and a sole
  // match is found again.
  if (a && InScope(a, sc, a) && searchLines(a, 0, a->cursor.y, -1)) return true;
  return false;
}

// --- the searches into the build results ---
void SearchInSources(const Str &text) {
  CodeEditor &e = CodeEditorObj;
  e.clearBuildResults();
  for (Int i = 0; i < e.sources.sources.count; i++) {
    Source &s = *e.sources.sources[i];
    if (!s.parse && !s.header) continue;
    Bool heading = false;
    for (Int y = 0; y < s.lineCount(); y++) {
      // Case and whole words both count here, whatever the panel's toggles say.
      if (!TextContains(s.line(y).text.text(), text.text(), true, true)) continue;
      if (!heading) {
        e.addBuildResult().text = Str("\"") + s.path + "\":";
        heading = true;
      }
      CodeEditor::BuildResult &r = e.addBuildResult();
      r.text = Str("   ") + s.line(y).text;
      r.file = s.path;
      // Rows store the line's id, not its number.
      r.id = s.line(y).id;
    }
  }
  e.showBuildResults(true);
}

void FindReferences(Symbol *symbol) {
  if (!symbol) return;
  Str name = symbol->dottedName();
  // Keeps what follows the last dot. Without a dot the value stays -1 and the whole name is kept,
  // as the offset becomes 0.
  Int dot = -1;
  for (Int i = name.length() - 1; i >= 0 && dot < 0; i--)
    if (name.charAt(i) == '.') dot = i;
  name = Str(name.text() + dot + 1);
  // An operator is written in the source as its sign, so "operator+" is searched as the token "+".
  if (TextStartsWith(name.text(), u"operator", true)) name = Str(name.text() + 8);
  CodeEditor &e = CodeEditorObj;
  e.clearBuildResults();
  for (Int i = 0; i < e.sources.sources.count; i++) {
    Source &s = *e.sources.sources[i];
    if (!s.parse && !s.header) continue;
    Bool heading = false;
    const Line *last = nullptr;
    for (Int t = 0; t < s.tokens.count; t++) {
      Token &tok = *s.tokens[t];
      // Comparing the text first avoids resolving a symbol for each token. A line already reported
      // is skipped, so two uses on one line give one row.
      if (!tok.line || tok.line == last || !EqualText(tok.text.asStr().text(), name.text(), true)) continue;
      Symbol *at = SymbolAtToken(s, t, false);
      Bool counts = at == symbol;
      // A declaration and its definition can be separate symbols; functions with the same owner
      // and signature count as the same one.
      if (!counts && at && at->kind == SYMBOL_FUNC && symbol->kind == SYMBOL_FUNC && at->owner() == symbol->owner())
        counts = at->sameSignature(*symbol);
      if (!counts) continue;
      // Set only after a token counted, so an unrelated token of the same name does not hide a
      // real use later on the line.
      last = tok.line;
      if (!heading) {
        e.addBuildResult().text = Str("\"") + s.path + "\":";
        heading = true;
      }
      CodeEditor::BuildResult &r = e.addBuildResult();
      r.text = Str("   ") + tok.line->text;
      r.file = s.path;
      r.id = tok.line->id;
    }
  }
  e.showBuildResults(true);
}

} // namespace Edit
} // namespace KV
