// The suggestion list: history, scoring, filling and sorting, acceptance, placement, tooltip texts.
#include "edit/code/Suggest.h"
#include "edit/code/CodeEditor.h"
#include "edit/code/Overload.h"
#include "edit/code/Parser.h"
#include "edit/code/Preprocess.h"

#include "graphics/Display.h"
#include "gui/Gui.h"
#include "misc/Text.h"

#include <algorithm>
#include <vector>

namespace KV {
namespace Edit {

// --- history ---
Memc<Str> SuggestionHistory;

// Searches from the newest entry, which is the last. The index doubles as a rank of recency: a
// higher one was used later, and -1 for an unknown name ranks below all.
Int HistoryIndex(const Str &name) {
  for (Int i = SuggestionHistory.count - 1; i >= 0; i--)
    if (EqualText(SuggestionHistory[i].text(), name.text(), true)) return i;
  return -1;
}

// A name already present moves to the end, so each name is held once, and the oldest ones drop off
// the front when the list is too long. Removal has to keep the order of the rest, as the index is
// the rank.
void AddToHistory(const Str &name) {
  Int at = HistoryIndex(name);
  if (at >= 0) SuggestionHistory.removeAt(at, true);
  SuggestionHistory.add(name);
  while (SuggestionHistory.count > SUGGESTION_HISTORY_MAX) SuggestionHistory.removeAt(0, true);
}

// --- scoring ---
namespace {
// Digits, '_' and letters outside a-z count as not lower case, so they can start a hump in
// MatchRun.
Bool IsLower(Char c) { return c >= 'a' && c <= 'z'; }
Char Fold(Char c) { return c >= 'A' && c <= 'Z' ? Char(c + 32) : c; }
} // namespace

// Compares word from t with name from i, ignoring case, until they differ. Each match gives 2,
// plus 1 when the name's character is not lower case and was typed exactly so: 'g' against
// "GetName" gives 2, 'G' gives 3. length returns the number of characters matched.
Int MatchRun(const Str &name, Int i, const Str &word, Int t, Bool hump, Int &length) {
  Int v = 0;
  length = 0;
  while (t + length < word.length() && i + length < name.length()) {
    Char n = name.charAt(i + length), w = word.charAt(t + length);
    if (Fold(n) != Fold(w)) break;
    v += 2;
    if (!IsLower(n) && n == w) v += 1;
    length++;
  }
  if (length > 0 && hump && !IsLower(name.charAt(i))) v += 1;
  return v;
}

// Takes the best run anywhere in name for the rest of word, then goes on behind it. For "gn",
// "GetName" scores 84 for the 'g' and 180 for the 'n' at its hump, 264 in all; "Gain" gets 84 and
// 80, 164 in all.
Int MatchScore(const Str &name, const Str &word, Bool allCaps) {
  Int score = 0;
  for (Int t = 0; t < word.length();) {
    Int best = 0, bestLength = 0;
    for (Int i = 0; i < name.length(); i++) {
      Int length;
      // No hump bonus in names that are all capitals, where every letter would earn it.
      Int v = MatchRun(name, i, word, t, t > 0 && i > 0 && !allCaps, length);
      if (v <= 0) continue;
      // Squaring favours long runs: two lower-case letters in one run give 320, as two separate
      // runs only 160. The small additions decide between runs that are otherwise equal.
      Int w = v * v * 20 + (i == t ? 1 : 0) + (t == 0 ? 3 : 0);
      if (w > best) {
        best = w;
        bestLength = length;
      }
    }
    score += best;
    if (bestLength == name.length() && name.length() == word.length() && EqualText(name.text(), word.text(), true))
      score += 1;
    // A character found nowhere in name is skipped without a penalty, so a score of 0 means that
    // no character of word occurs in name.
    t += std::max(bestLength, 1);
  }
  return score;
}

// --- the list ---
namespace {

Bool IsMemberOp(const Token *t) { return t && (t->is('.') || t->is("->") || t->is("::")); }

Bool WordClass(Int type) { return type == TOKEN_CODE || type == TOKEN_KEYWORD || type == TOKEN_NUMBER; }

// Looks at the direct owner only and accepts null.
Symbol *ClassOwner(Symbol *s) {
  Symbol *o = s ? s->owner() : nullptr;
  return o && o->kind == SYMBOL_CLASS ? o : nullptr;
}

Int LeadingUnderscores(const Str &s) {
  Int n = 0;
  while (s.charAt(n) == '_') n++;
  return n;
}

// A null type means there is no member context, and names are then looked up by scope.
struct MemberContext {
  Symbol *type = nullptr;
  const Memc<TypeDesc> *bindings = nullptr;
  Bool value = false;       // members of an object, else of a type named itself
  Bool staticOnly = false;
  Bool protectedOk = false;
};

// Builds the widgets at the first use. A column count above 0 is the sign that they exist, which
// CloseSuggestions and PlaceSuggestions test as well.
void EnsureList(Source &s) {
  if (s.suggestionList.columns.count) return;
  s.suggestionRegion.create().hide();
  static const ListColumn column([](CPtr r) { return static_cast<const Suggestion *>(r)->display; }, -1, u"");
  s.suggestionList.create().setColumns(&column, 1, true);
  s.suggestionRegion.add(s.suggestionList);
}

// The brackets are for display only; the row's name stays bare, as that is what gets inserted.
Str DisplayOf(const Symbol &y) {
  if (y.kind == SYMBOL_FUNC || y.kind == SYMBOL_FUNC_LIST) return y.name + u"(\u2026)";
  return y.name;
}

} // namespace

Bool SuggestionsShown(const Source &s) { return s.suggestions.count && !s.suggestionRegion.hidden; }

Suggestion *SelectedSuggestion(Source &s) {
  if (!s.suggestions.count) return nullptr;
  Int c = s.suggestionList.cursor;
  // The unsigned comparison rejects a negative cursor and one past the end in a single test.
  if (UInt(c) >= UInt(s.suggestionList.visibleCount)) return nullptr;
  return s.suggestionList(c);
}

void CloseSuggestions(Source &s) {
  s.word.clear();
  // The list lets go of the rows before they are destroyed.
  s.suggestionList.clearData();
  s.suggestions.clear();
  if (s.suggestionList.columns.count) s.suggestionRegion.hide();
}

void SelectSuggestion(Source &s, Int index) {
  if (!s.suggestions.count || Gui.keyboardFocus == &s.suggestionList) return;
  // Callers may pass any index: a step up from row 0 stays at 0.
  s.suggestionList.cursor = std::clamp(index, 0, s.suggestions.count - 1);
  s.suggestionList.scrollTo(s.suggestionList.cursor);
}

// With force above 0 the list opens without a typed word. At 0 or below it needs a word or a
// member operator; below 0 the operator must also end right at the cursor.
void RefreshSuggestions(Source &s, Int force) {
  // Closing first means that every early return below leaves no list on screen.
  CloseSuggestions(s);
  if (!s.parse) return;
  s.wordStart = s.cursor;
  Line *line = s.findLine(s.cursor.y);
  if (line && line->disabled) return;
  const Int x = s.cursor.x, y = s.cursor.y;
  // The class of the character left of the cursor decides whether a word is being typed, so text
  // in comments and literals does not become one. Only the part up to the cursor is taken.
  if (line && x > 0 && x <= line->length() && WordClass(line->typeAt(x - 1))) {
    Int from = WordStart(line->text, x - 1);
    // The '#' belongs to the word, which then selects among preprocessor names only.
    if (from > 0 && line->charAt(from - 1) == '#') from--;
    s.wordStart = Source::Pos(from, y);
    s.word = Str().assign(line->text.text() + from, x - from);
  } else {
    Token *before = s.tokenBefore(s.cursor);
    if (IsMemberOp(before)) {
      const Bool endsHere = before->line && before->line->index == y && before->col + before->text.length == x;
      if (force >= 0 || endsHere) force = 1;
    }
  }
  if (!s.word.length() && force <= 0) return;
  s.analyseAtCursor();
  Symbol *scope = nullptr;
  if (Token *at = s.tokenAt(s.wordStart)) {
    // The word names something being declared here, so nothing is offered unless asked for.
    if (at->declaredName && force <= 0) return;
    scope = at->scope;
  } else if (Token *b = s.tokenBefore(s.wordStart)) {
    scope = b->scope;
    // A '}' carries the scope of the block it closes; the cursor behind it is already in the scope
    // around that block.
    if (b->is('}') && scope) scope = scope->owner();
  }
  if (line && line->preprocessor) {
    if (line->continuesPreprocessor) return;
    const Memc<Token> &t = line->tokens;
    // On a preprocessor line only the first token gets suggestions, and continuation lines get
    // none.
    if (t.count && s.wordStart.x > t[0].col + t[0].text.length) return;
  }
  // The member context.
  MemberContext member;
  TypeDesc objectType;
  Int bi = -1;
  Token *b = s.tokenBefore(s.wordStart, &bi);
  Int opIndex = -1;
  if (b && !b->memberInit) {
    if (IsMemberOp(b)) opIndex = bi;
    else if (bi > 0 && IsMemberOp(s.tokens[bi - 1])) opIndex = bi - 1;
  }
  Bool objectValue = false;
  Int objectPtr = 0, objectCode = COMPILE_FAILED;
  Symbol *objectSymbol =
      opIndex > 0 ? s.expressionType(opIndex - 1, objectValue, objectPtr, &objectType.templateArgs, objectCode, -1, false) : nullptr;
  if (objectSymbol) {
    Symbol *t = objectSymbol;
    if (t->nameIs("super") || t->nameIs("__super")) t = scope ? scope->classOf() : nullptr;
    Int cb = 0, pc = 0;
    member.type = t ? ResolveType(t, cb, pc, &objectType.templateArgs) : nullptr;
    if (!member.type) member.type = t;
    member.bindings = &objectType.templateArgs;
    member.value = objectValue;
    Symbol *f = scope ? scope->functionOf() : nullptr;
    // Protected members are offered when the cursor is in a non-static method whose class derives
    // from the object's type.
    Symbol *fc = f && !(f->flags & SF_STATIC) ? ClassOwner(f) : nullptr;
    member.protectedOk = fc && member.type && fc->derivesFromAccessible(member.type, true, false);
    // After a class name outside any function or class only static members make sense. Inside one,
    // a call such as Base::method() is possible, so the others are kept.
    member.staticOnly = member.type && member.type->kind == SYMBOL_CLASS && !member.value &&
                        (!scope || scope->kind == SYMBOL_NAMESPACE);
  }
  const Bool memberContext = member.type != nullptr;
  const Bool hash = s.word.firstChar() == '#';
  const Str &word = s.word;
  // Macros.
  if (!hash && !memberContext)
    for (Int i = 0; i < ActiveMacros.count; i++) {
      const CodeMacro &m = ActiveMacros[i];
      if (!m.suggest) continue;
      Int score = word.length() ? MatchScore(m.name, word, m.allCaps) : 1;
      if (!score) continue;
      Suggestion &r = s.suggestions.New();
      r.isMacro = 1;
      r.score = score;
      r.name = m.name;
      r.display = m.name;
      r.macroText = m.text;
      // The row points into ActiveMacros, so it must not be used after that list has changed.
      r.macro = &m;
    }
  // Symbols, from the last entry of the store.
  Memc<Symbol *> usings;
  for (Int i = 0; i < s.usings.count; i++)
    if (s.usings[i]) usings.add(s.usings[i].resource());
  for (Int i = CodeSymbolStore.elms() - 1; i >= 0; i--) {
    Symbol *y = static_cast<Symbol *>(static_cast<ResourceStore &>(CodeSymbolStore).data(i));
    // Empty slots, generated symbols, nameless ones and those without a definition are not
    // offered.
    if (!y || (y->flags & SF_GENERATED) || !y->hasDefinitions() || !y->name.length()) continue;
    Int score = 1;
    if (hash) {
      if (y->kind != SYMBOL_PREPROC || !y->visibleInScope(scope, nullptr, false, usings)) continue;
      score = MatchScore(y->name, word, false);
    } else {
      if (y->kind == SYMBOL_PREPROC) continue;
      if (memberContext) {
        // Members only: a cheap test of the owner first, the full rule after.
        if (!ClassOwner(y)) continue;
        if (!y->visibleAsMember(member.type, member.bindings, scope, true, false, member.value, true, false)) continue;
        // A function list passes whole, since its functions are not tested one by one here.
        if (member.staticOnly && !y->isStatic() && y->kind != SYMBOL_FUNC_LIST) continue;
        if (y->access() == 1 && !member.protectedOk && scope && scope->kind != SYMBOL_NAMESPACE) {
          Symbol *cc = scope->classOf();
          if (!cc || cc != ClassOwner(y)) continue;
        }
      } else if (!y->visibleInScope(scope, nullptr, false, usings)) {
        continue;
      }
      if (word.length()) score = MatchScore(y->name, word, y->bits & SB_CAPS);
      else if (force <= 0) continue;
    }
    if (!score) continue;
    Suggestion &r = s.suggestions.New();
    r.score = score;
    r.name = y->name;
    r.display = DisplayOf(*y);
    r.symbol = SymbolPtr::Of(y);
  }
  if (!s.suggestions.count) return;
  // One row per name.
  std::vector<Suggestion> rows(size_t(s.suggestions.count));
  for (Int i = 0; i < s.suggestions.count; i++) rows[size_t(i)] = s.suggestions[i];
  // Sorting and the comparison below use the same kind of comparison, so rows with the same name
  // end up side by side and one pass can merge them.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Suggestion &a, const Suggestion &c) { return CompareText(a.name.text(), c.name.text(), true) < 0; });
  std::vector<Suggestion> unique;
  for (Suggestion &r : rows) {
    if (unique.empty() || !EqualText(unique.back().name.text(), r.name.text(), true)) {
      unique.push_back(r);
      continue;
    }
    Suggestion &k = unique.back();
    Symbol *a = k.symbol.resource(), *c = r.symbol.resource();
    // A macro outranks any symbol of its name through the level 99999. Otherwise the higher level
    // wins; at equal levels a derived class's member replaces the base's, and a class member
    // replaces a name outside classes.
    Int la = k.isMacro ? 99999 : a ? a->level : 0, lc = r.isMacro ? 99999 : c ? c->level : 0;
    Symbol *ca = k.isMacro ? nullptr : ClassOwner(a), *cc = r.isMacro ? nullptr : ClassOwner(c);
    if (la == lc && ca && cc) {
      if (cc->derivesFrom(ca)) k = r;
    } else if (la != lc) {
      if (lc > la) k = r;
    } else if (!ca && cc) {
      k = r;
    }
  }
  if (!word.length()) {
    std::stable_sort(unique.begin(), unique.end(), [](const Suggestion &a, const Suggestion &c) {
      Int ua = LeadingUnderscores(a.name), uc = LeadingUnderscores(c.name);
      // Without a typed word, names with fewer leading underscores come first, then the alphabet
      // decides.
      if (ua != uc) return ua < uc;
      return CompareText(a.name.text(), c.name.text()) < 0;
    });
  } else {
    for (Suggestion &r : unique) r.historyRank = HistoryIndex(r.name);
    std::stable_sort(unique.begin(), unique.end(), [](const Suggestion &a, const Suggestion &c) {
      // The score comes first, then the more recently used name, then the shorter one. Names
      // missing from the history have rank -1 and follow those in it.
      if (a.score != c.score) return a.score > c.score;
      if (a.historyRank != c.historyRank) return a.historyRank > c.historyRank;
      if (a.name.length() != c.name.length()) return a.name.length() < c.name.length();
      return CompareText(a.name.text(), c.name.text(), true) > 0;
    });
  }
  // Cut only after sorting, so the 64 best rows are the ones that stay.
  if (unique.size() > 64) unique.resize(64);
  s.suggestions.clear();
  for (Suggestion &r : unique) s.suggestions.New() = r;
  EnsureList(s);
  s.suggestionList.setData(s.suggestions);
  s.suggestionList.cursor = 0;
  // Shown before it is placed, because PlaceSuggestions returns at once while the region is
  // hidden.
  s.suggestionRegion.show();
  PlaceSuggestions(s);
}

void AcceptSuggestion(Source &s, Bool addSpace, Bool recordUndo, Bool addParentheses, Bool relink) {
  // The undo step has to be recorded before the first change to the text.
  if (recordUndo) s.recordStep(0);
  if (s.hasSelection()) {
    s.deleteSelection(false, false);
    // With the selection gone there is no typed part left to replace, so the name goes in at the
    // cursor.
    s.wordStart = s.cursor;
  }
  Suggestion *row = SelectedSuggestion(s);
  if (!row) return;
  // A copy, because row lies in the list's data, which CloseSuggestions clears.
  const Suggestion chosen = *row;
  AddToHistory(chosen.name);
  const Int y = s.cursor.y;
  s.padLine(y, s.wordStart.x);
  Line &l = s.needLine(y);
  // Replaces the text from wordStart to the cursor and keeps what follows it. With "Fo" at columns
  // 4 and 5, "Foo" goes in at 4 and the cursor ends at 7.
  const Int from = std::min(s.wordStart.x, l.length()), to = std::max(from, std::min(s.cursor.x, l.length()));
  l.remove(from, to - from);
  l.insert(from, chosen.name, TOKEN_NONE);
  s.cursor = Source::Pos(from + chosen.name.length(), y);
  Bool relinked = false;
  Symbol *y0 = chosen.symbol.resource();
  if (addSpace) {
    Bool space = y0 && (y0->flags & SF_INIT);
    if (!space) {
      // Whether the name is a type that starts a statement can be read only from fresh tokens, so
      // the line is relinked here. Later inserts reset relinked, which makes the final relink run
      // again.
      s.relink(y, 1);
      relinked = true;
      Int index = -1;
      Token *t = s.tokenBefore(s.cursor, &index);
      Symbol *ty = t ? t->symbol.resource() : nullptr;
      space = ty && (ty->bits & SB_TYPE) && IsStatementStart(s.tokens, ty, index);
    }
    if (space) {
      s.needLine(y).insert(s.cursor.x, Str(" "));
      s.cursor.x++;
      relinked = false;
    }
  }
  // An existing '(' is kept in use. Otherwise the cursor ends between the two new brackets.
  if (addParentheses && y0 && (y0->kind == SYMBOL_FUNC || y0->kind == SYMBOL_FUNC_LIST) && s.charAt(s.cursor) != '(') {
    s.needLine(y).insert(s.cursor.x, Str("()"), TOKEN_OPERATOR);
    s.cursor.x++;
    relinked = false;
  }
  if (relink) {
    if (!relinked) s.relink(y, 1);
    s.scrollToCursor();
  }
  CloseSuggestions(s);
}

void PlaceSuggestions(Source &s) {
  if (!s.suggestionList.columns.count || s.suggestionRegion.hidden) return;
  const Flt h = s.lineHeight;
  // Heights run downwards as negative values, and top is the lower edge of the cursor's line. With
  // cursor.y 4 and a line height of 0.05 it is -0.25, and the list reaches down to -0.75.
  const Flt x = s.wordStart.x * s.charWidth, top = -(s.cursor.y + 1) * h;
  Flt width = s.suggestionList.columnWidth(0) + s.suggestionRegion.barWidth;
  if (width <= 0) width = 0.5f;
  Rectangle r(x, top - 0.5f, x + width, top);
  // Coordinates inside the source's content; the screen's bottom is checked in screen units.
  const Flt screenTop = s.rect.max.y + s.vertical.offset() + top;
  // When the list would leave the bottom of the screen it goes above the line: in the same example
  // from -0.20 up to 0.30.
  if (screenTop - 0.5f < -Display.extent.y - 0.95f * h) r = Rectangle(x, top + h, x + width, top + h + 0.5f);
  s.suggestionRegion.setRect(r);
  s.suggestionList.setElementHeight(h).setTextSize(h, 0);
}

// --- texts ---
Str SuggestionTipText(const Suggestion &row) {
  Str t;
  auto lineOf = [&](const Str &s) {
    if (t.length()) t += Char('\n');
    t += s;
  };
  if (row.isMacro) {
    lineOf(u"Type:");
    lineOf(u"   Macro");
    lineOf(Str());
    lineOf(u"Definition:");
    lineOf(Str("   ") + row.macroText);
    return t;
  }
  Symbol *y = row.symbol.resource();
  // The row may outlast its symbol, and the tip is then empty.
  if (!y) return t;
  // A list with one distinct function is shown as that function.
  Memc<Symbol *> functions;
  if (y->kind == SYMBOL_FUNC_LIST)
    for (Int i = 0; i < y->members.count; i++) {
      Symbol *f = y->members[i].resource();
      if (!f) continue;
      Bool seen = false;
      // Functions with the same signature count once, so a declaration and its definition make one
      // entry.
      for (Int k = 0; k < functions.count && !seen; k++) seen = functions[k]->sameSignature(*f);
      if (!seen) functions.add(f);
    }
  if (y->kind == SYMBOL_FUNC_LIST && functions.count == 1) y = functions[0];
  lineOf(u"Type:");
  lineOf(Str("   ") + y->kindName());
  if (y->kind != SYMBOL_FUNC_LIST) {
    lineOf(Str());
    lineOf(u"Definition:");
    lineOf(Str("   ") + y->definition());
  }
  if (y->kind != SYMBOL_KEYWORD && y->kind != SYMBOL_PREPROC) {
    lineOf(Str());
    lineOf(u"Full name:");
    lineOf(Str("   ") + y->dottedName());
  }
  Str help = y->help();
  if (help.length()) {
    lineOf(Str());
    lineOf(u"Comments:");
    Memc<Str> parts = SplitText(help, '\n');
    for (Int i = 0; i < parts.count; i++) lineOf(Str("   ") + parts[i]);
  }
  if (y->kind == SYMBOL_FUNC_LIST) {
    lineOf(Str());
    lineOf(u"Functions:");
    for (Int i = 0; i < functions.count; i++) lineOf(Str("   ") + functions[i]->callSignature(-1) + functions[i]->helpComment());
  }
  return t;
}

// Breaks a line of code into short ones: after each ';' and before a "//" that follows other text,
// with runs of blanks reduced to one. "f()  // x" becomes "f()" and "// x" on two lines.
Str ViewLineTipText(const Str &line) {
  Str out;
  for (Int i = 0; i < line.length(); i++) {
    const Char c = line.charAt(i);
    if (c == ' ' && (!out.length() || out.lastChar() == ' ' || out.lastChar() == '\n')) continue;
    if (c == '/' && line.charAt(i + 1) == '/' && out.length() && out.lastChar() != '\n') {
      while (out.lastChar() == ' ') out.dropLastChar();
      out += Char('\n');
    }
    out += c;
    if (c == ';') out += Char('\n');
  }
  while (out.length() && (out.lastChar() == ' ' || out.lastChar() == '\n')) out.dropLastChar();
  return out;
}

// An index outside the tokens gives null. The analysis runs first so that a link it makes on the
// token can be used; symbolAt is the fallback.
Symbol *SymbolAtToken(Source &s, Int token, Bool tokenOnly) {
  if (UInt(token) >= UInt(s.tokens.count)) return nullptr;
  if (s.parse) s.analyseAt(token);
  if (Symbol *linked = s.tokens[token]->symbol.resource()) return linked;
  return s.symbolAt(token, tokenOnly);
}

Int CallScore(Symbol *candidate, const Memc<ExprItem> &typed, Int argument) {
  if (!candidate) return 0;
  // One set of bindings serves all arguments of a candidate, so they are scored together, not
  // independently.
  Memc<TypeDesc> bindings;
  Int score = 0;
  for (Int i = 0; i < typed.count; i++) {
    // Each argument beyond the parameters costs 5, and one that failed to compile counts neither
    // way. A cursor beyond the last parameter costs 5 more, which matters when that argument is
    // still empty.
    if (i >= candidate->params.count) score -= 5;
    else if (!typed[i].failed) score += ArgumentScore(typed[i], candidate->params[i].resource(), &bindings) + 1;
  }
  if (argument >= candidate->params.count) score -= 5;
  return score;
}

Str CallTipText(Source &s) {
  Int index = -1;
  if (!s.tokenBefore(s.cursor, &index)) return Str();
  // Back over the tokens to the '(' that holds the cursor, counting the commas on its level.
  Int depth = 0, argument = 0, open = -1;
  // In "f(a, g(b)," with the cursor at the end, the scan meets a ',', passes over "(b)" by depth,
  // counts the second ',' and stops at the '(' of f with argument 2. A brace or ';' on the way
  // means there is no call.
  for (Int i = index; i >= 0; i--) {
    const Token &t = *s.tokens[i];
    if (t.is('{') || t.is('}') || t.is(';')) break;
    if (t.is(')') || t.is(']')) depth++;
    else if (t.is('[')) depth--;
    else if (t.is('(')) {
      if (!depth) {
        open = i;
        break;
      }
      depth--;
    } else if (t.is(',') && !depth) argument++;
  }
  // Also covers a '(' that is the first token, which has no name before it.
  if (open < 1) return Str();
  Symbol *name = SymbolAtToken(s, open - 1, true);
  if (!name) return Str();
  Memc<Symbol *> candidates;
  auto addList = [&](Symbol *list) {
    for (Int i = 0; i < list->members.count; i++)
      if (Symbol *f = list->members[i].resource()) {
        Int same = -1;
        for (Int k = 0; k < candidates.count && same < 0; k++)
          if (candidates[k]->sameSignature(*f)) same = k;
        if (same < 0) candidates.add(f);
        else if (f->flags & SF_BODY) candidates[same] = f;
      }
  };
  if (name->kind == SYMBOL_FUNC_LIST) addList(name);
  else if (name->kind == SYMBOL_FUNC) candidates.add(name);
  else if (name->kind == SYMBOL_CLASS) {
    // A constructor is stored under its class with the class's own name: for Foo the path is
    // "Foo\Foo".
    SymbolPtr ctor = FindSymbol(name->fullName + Char('\\') + name->name);
    if (ctor && ctor->kind == SYMBOL_FUNC_LIST) addList(ctor.resource());
  } else if (name->holdsValue() && name->valueType.type && name->valueType.type->kind == SYMBOL_CLASS) {
    // An object of a class is called through that class's operator().
    SymbolPtr call = FindSymbol(name->valueType.type->fullName + "\\operator()");
    if (call && call->kind == SYMBOL_FUNC_LIST) addList(call.resource());
  }
  if (!candidates.count) return Str();
  // The arguments typed so far, the one under the cursor too when it is there; each compiled alone.
  Memc<ExprItem> typed;
  Memc<CompileMessage> dropped;
  Int first = open + 1, level = 0;
  // The extra round at index + 1 has no token and ends the last argument, as a ',' would. Commas
  // inside nested brackets do not split.
  for (Int i = open + 1; i <= index + 1; i++) {
    const Token *t = i <= index ? s.tokens[i] : nullptr;
    if (t && (t->is('(') || t->is('['))) level++;
    else if (t && (t->is(')') || t->is(']'))) level--;
    if (t && !(t->is(',') && !level)) continue;
    if (first < i) {
      ExprItem &item = typed.New();
      if (CompileExpression(s, first, i - 1, item, dropped, -1, false) != COMPILE_COMPLETE) item.failed = true;
    } else if (t) {
      // It keeps its place in typed, so the arguments after it are still compared with the right
      // parameters.
      typed.New().failed = true; // an empty argument
    }
    first = i + 1;
  }
  std::vector<std::pair<Int, Symbol *>> scored;
  for (Int i = 0; i < candidates.count; i++) scored.push_back({CallScore(candidates[i], typed, argument), candidates[i]});
  // A stable sort, so candidates with equal scores keep the order in which they were found.
  std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
  Str out;
  for (size_t i = 0; i < scored.size(); i++) {
    if (i) out += Char('\n');
    // All candidates that share the best score get the first colour, the rest the second.
    out += scored[i].first == scored[0].first ? "[color=000F]" : "[color=0008]";
    out += scored[i].second->callSignature(argument) + scored[i].second->helpComment() + "[/color]";
  }
  return out;
}

} // namespace Edit
} // namespace KV
