// The preprocessor: macro records and lists, the token reader, expansion, conditions, one line's
// preprocessing and the edited range's.
#include "edit/code/Preprocess.h"

#include "misc/Expr.h"
#include "misc/Text.h"

namespace KV {

// --- macros ---
void CodeMacro::reset() {
  // The name is kept, so a record reset in place holds its sorted position in the list; parameters
  // and body are emptied for the new definition to fill.
  paramCount = -1;
  line = -1;
  tokens.clear();
  source = nullptr;
}

// Binary search, so the list must already be sorted. On a miss lo has stopped at the first greater
// name: looking up B in {A, C} moves lo to 1, then hi to 0, and insertAt gets 1. An empty list
// gives -1 and position 0.
Int FindMacroName(const Memc<CodeMacro> &macros, const TextSpan &text, Int *insertAt) {
  Int lo = 0, hi = macros.count - 1;
  while (lo <= hi) {
    Int mid = (lo + hi) / 2;
    Int c = CompareStrSpan(macros[mid].name, text);
    if (!c) {
      if (insertAt) *insertAt = mid;
      return mid;
    }
    if (c < 0) lo = mid + 1;
    else hi = mid - 1;
  }
  if (insertAt) *insertAt = lo;
  return -1;
}

void SortMacros(Memc<CodeMacro> &macros) {
  // Insertion sort by moving records: lists are short and mostly sorted already.
  for (Int i = 1; i < macros.count; i++) {
    Int j = i;
    while (j > 0) {
      TextSpan s;
      s.set(macros[j].name.text(), macros[j].name.length());
      // Stopping on equality keeps records of the same name in their existing order; duplicates
      // are not merged.
      if (CompareStrSpan(macros[j - 1].name, s) <= 0) break;
      std::swap(macros[j - 1], macros[j]);
      j--;
    }
  }
}

// --- lists ---
Memc<CodeMacro> PredefinedMacros, EngineMacros, WorkMacros, ActiveMacros;

namespace Edit {
namespace {

// Keywords count as names too, so a macro that redefines a keyword is still found.
Bool IsName(const Token &t) { return t.type == TOKEN_KEYWORD || t.type == TOKEN_CODE; }

// A function-like macro counts only before '('; a guarded one not at all.
Int FindMacro(const Memc<CodeMacro> &macros, const Token &t, const Token *next, const Memc<Bool> &guard) {
  // The guard runs parallel to the macro list by index; an index past its end counts as unguarded.
  // next is the token after the name, null when there is none.
  if (!macros.count || !IsName(t)) return -1;
  Int m = FindMacroName(macros, t.text);
  if (m < 0) return -1;
  if (m < guard.count && guard[m]) return -1;
  if (macros[m].paramCount >= 0 && !(next && next->is('('))) return -1;
  return m;
}

// --- the token reader ---
// Tokens come from a list (an expansion being rescanned, then its outer reader) or from the
// source's own line tokens, crossing into later lines only when asked; a line entered is reset.
struct Reader {
  Memc<Token> *list = nullptr;
  Int pos = 0;
  Reader *outer = nullptr;
  Source *src = nullptr;
  Int line = 0, tok = 0;

  Bool crossable(Int y) const { return y < src->lineCount() && !src->line(y).preprocessor; }
  // Looks ahead on copies of the position, so unlike take it leaves the reader and the lines
  // untouched. The counter bounds how many token-less lines one call may step over.
  Token *peek(Bool cross) {
    if (list) {
      if (pos < list->count) return &(*list)[pos];
      return outer ? outer->peek(cross) : nullptr;
    }
    if (!src) return nullptr;
    Int y = line, t = tok;
    for (Int guard = 0; y < src->lineCount(); guard++) {
      Line &l = src->line(y);
      if (t < l.tokens.count) return &l.tokens[t];
      if (!cross || !crossable(y + 1) || guard > 64) return nullptr;
      y++;
      t = 0;
    }
    return nullptr;
  }
  Token *take(Bool cross) {
    if (list) {
      if (pos < list->count) return &(*list)[pos++];
      return outer ? outer->take(cross) : nullptr;
    }
    if (!src) return nullptr;
    for (Int guard = 0; line < src->lineCount(); guard++) {
      Line &l = src->line(line);
      if (tok < l.tokens.count) return &l.tokens[tok++];
      if (!cross || !crossable(line + 1) || guard > 64) return nullptr;
      line++;
      tok = 0;
      Line &n = src->line(line);
      // The entered line's tokens now go to the list of the line where the reading began. Marking
      // it preprocessed with an empty list keeps them from appearing a second time.
      n.usesPreprocessed = true;
      n.preprocessedTokens.clear();
      for (Int i = 0; i < n.tokens.count; i++) n.tokens[i].macro = false;
    }
    return nullptr;
  }
};

constexpr Int EXPANSION_DEPTH_MAX = 64, EXPANSION_TOKENS_MAX = 1 << 16;

// Appends the expansion of macro m to out; the caller has already taken the name. Both failing
// exits come before anything is taken from in, so on false the caller can simply emit the name as
// a plain token.
Bool ExpandMacro(Int m, const Memc<CodeMacro> &macros, Reader &in, Memc<Token> &out, Memc<Bool> &guard, Int depth,
                 Int useCol, Line *useLine) {
  if (depth > EXPANSION_DEPTH_MAX || out.count > EXPANSION_TOKENS_MAX) return false;
  const CodeMacro &mac = macros[m];
  Memc<Memc<Token>> args;
  if (mac.paramCount >= 0) {
    Token *open = in.peek(true);
    if (!open || !open->is('(')) return false;
    in.take(true);
    Int nest = 0;
    args.New();
    // Only commas outside nested parentheses split arguments: F(a, (b, c)) gives "a" and "(b, c)".
    // If the reader runs dry before the closing parenthesis, the arguments gathered so far are
    // used.
    while (Token *t = in.take(true)) {
      if (t->is('(')) nest++;
      else if (t->is(')')) {
        if (!nest) break;
        nest--;
      } else if (t->is(',') && !nest) {
        args.New();
        continue;
      }
      args[args.count - 1].add(*t);
    }
    // An empty pair of parentheses reads as one empty argument; only a macro without parameters
    // turns that into none.
    if (args.count == 1 && !args[0].count && mac.paramCount == 0) args.clear();
  }
  Memc<Token> body;
  // Runs after each token added, when the body may end in left, ##, right. It joins the two into
  // left and drops the rest, so a ## b becomes ab with the type of a. For a multi-token argument
  // only the first token is joined.
  auto paste = [&]() {
    if (body.count < 3 || !body[body.count - 2].is("##")) return;
    Token &left = body[body.count - 3];
    Str joined = left.text.asStr() + body[body.count - 1].text.asStr();
    left.text.copy(joined);
    body.removeAt(body.count - 1, true);
    body.removeAt(body.count - 1, true);
  };
  for (Int i = 0; i < mac.tokens.count; i++) {
    const MacroToken &mt = mac.tokens[i];
    if (mt.param >= 0) {
      // A parameter with no matching argument expands to nothing.
      if (mt.param >= args.count) continue;
      const Memc<Token> &a = args[mt.param];
      for (Int k = 0; k < a.count; k++) {
        Token &c = body.add(a[k]);
        // Argument tokens keep their own col and line, while the origin fields name the place of
        // the outermost use. Tokens from the macro's body have no place in the text, so below they
        // get the use's position for both.
        c.expansion = depth;
        c.originCol = useCol;
        c.originLine = useLine;
        c.macro = false;
        paste();
      }
    } else if (mt.text.length) {
      Token &c = body.New();
      c.text.copy(mt.text.asStr());
      c.type = mt.kind;
      c.col = useCol;
      c.line = useLine;
      c.expansion = depth;
      c.originCol = useCol;
      c.originLine = useLine;
      paste();
    }
  }
  if (guard.count < macros.count) {
    Int old = guard.count;
    guard.resize(macros.count);
    for (Int i = old; i < guard.count; i++) guard[i] = false;
  }
  // Guarded while its body is rescanned, the macro cannot expand itself, directly or through
  // another: with A defined as A + 1, the inner A stays a plain name. The flag is dropped at the
  // end so that a later use expands again.
  guard[m] = true;
  Reader sub;
  sub.list = &body;
  // With the outer reader behind the body, a function-like name that ends it can find its
  // arguments after the use: if CALL is defined as F, then CALL(1) yields F and the parenthesis is
  // read from outside.
  sub.outer = &in;
  while (sub.pos < body.count) {
    Int at = sub.pos++;
    if (IsName(body[at]) && out.count <= EXPANSION_TOKENS_MAX) {
      Int k = FindMacro(macros, body[at], sub.peek(false), guard);
      if (k >= 0 && k != m && ExpandMacro(k, macros, sub, out, guard, depth + 1, useCol, useLine)) continue;
    }
    out.add(body[at]);
  }
  guard[m] = false;
  return true;
}

void ClearGuard(Memc<Bool> &guard, Int count) {
  guard.resize(count);
  for (Int i = 0; i < count; i++) guard[i] = false;
}

} // namespace

// --- conditions ---
Bool Source::evalCondition(Memc<Token> &tokens, const Memc<CodeMacro> &macros, Line *line) {
  Memc<Token> a;
  for (Int i = 0; i < tokens.count; i++) {
    // The operand of defined becomes 1 or 0 before any expansion; otherwise a defined name would
    // be replaced by its body and could no longer be looked up. For "defined ( A )" at 0, n
    // reaches 2 and i ends on the closing parenthesis at 3.
    if (!tokens[i].is("defined")) {
      a.add(tokens[i]);
      continue;
    }
    Int n = i + 1;
    Bool paren = n < tokens.count && tokens[n].is('(');
    if (paren) n++;
    if (n >= tokens.count) break;
    Token &name = a.add(tokens[n]);
    Bool known = FindMacroName(macros, tokens[n].text) >= 0;
    name.text.copy(Str(known ? "1" : "0"));
    name.type = TOKEN_NUMBER;
    i = n + (paren ? 1 : 0);
  }
  // One pass: the rescan of each expansion expands what it produced, and a further pass over the
  // result would only grow a self-referring macro again.
  Memc<Bool> guard;
  for (Int pass = 0; pass < 1; pass++) {
    Bool any = false;
    Memc<Token> b;
    Reader r;
    r.list = &a;
    ClearGuard(guard, macros.count);
    while (r.pos < a.count) {
      Int at = r.pos++;
      if (IsName(a[at])) {
        Int k = FindMacro(macros, a[at], r.peek(false), guard);
        if (k >= 0 && ExpandMacro(k, macros, r, b, guard, 1, a[at].col, line)) {
          any = true;
          continue;
        }
      }
      b.add(a[at]);
    }
    std::swap(a, b);
    if (!any) break;
  }
  Str e;
  for (Int i = 0; i < a.count; i++) {
    e.addSpaceSeparator();
    // A name left after expansion counts as 0, so a condition on an undefined macro is false.
    if (IsName(a[i])) e += "0";
    else e += a[i].text;
  }
  return EvalExprInt(e.text()) != 0;
}

// --- line preprocessing ---
void Source::preprocessLine(Memc<CodeMacro> &macros, Int &index, Memc<TextSpan> &params, Bool applyDefines,
                            Memc<CondState> &stack) {
  // index is also an output: it is left on the last line consumed, and the caller's loop steps on
  // from there. The unsigned comparison rejects negative indexes as well.
  if (UInt(index) >= UInt(lineCount())) return;
  const Bool first = firstReading();
  Line &l = line(index);
  auto reset = [&](Line &x) {
    // Macro marks are only set where an expansion ran, and such a line uses its preprocessed list.
    if (x.usesPreprocessed) {
      x.usesPreprocessed = false;
      if (x.preprocessedTokens.count) x.preprocessedTokens.clear();
      for (Int i = 0; i < x.tokens.count; i++) x.tokens[i].macro = false;
    }
    if (first) x.disabled = false;
  };
  reset(l);
  // The top entry alone decides, because a level opened inside an inactive one is never active.
  auto active = [&]() { return !stack.count || stack[stack.count - 1].active; };
  auto disable = [&](Line &x, Bool on) {
    if (first && on) x.disabled = true;
  };
  // Builds a condition from copies of the line's tokens. The prefixes let the three opening
  // directives share evalCondition: "#ifndef X" is evaluated as "! defined X".
  auto rest = [&](Int from, CChar8 *prefix1, CChar8 *prefix2) {
    Memc<Token> t;
    for (CChar8 *p : {prefix1, prefix2})
      if (p) {
        Token &k = t.New();
        k.text.copy(Str(p));
        k.type = TOKEN_OPERATOR;
        k.line = &l;
      }
    for (Int i = from; i < l.tokens.count; i++) t.add(l.tokens[i]);
    return t;
  };

  if (l.preprocessor) {
    Int last = index;
    const Bool starts = !l.continuesPreprocessor && l.tokens.count;
    if (starts) {
      const Token &d = l.tokens[0];
      const Bool on = active();
      if (d.is("#define")) {
        if (applyDefines) {
          if (!on) disable(l, true);
          else if (l.tokens.count > 1 && IsName(l.tokens[1])) {
            const Token &nameTok = l.tokens[1];
            Int at, m = FindMacroName(macros, nameTok.text, &at);
            if (m < 0) {
              CodeMacro &mac = macros.insertAt(at);
              mac.name = nameTok.text.asStr();
              mac.allCaps = AllCaps(mac.name);
              mac.source = this;
              mac.line = index;
              m = at;
            } else macros[m].reset();
            CodeMacro &mac = macros[m];
            mac.text = l.text;
            params.clear();
            Int b = 2;
            // The parenthesis must touch the name. "#define F(x)" takes a parameter, while
            // "#define F (x)" is object-like with the body "(x)".
            if (l.tokens.count > 2 && l.tokens[2].is('(') && l.tokens[2].col == nameTok.col + nameTok.text.length) {
              mac.paramCount = 0;
              for (b = 3; b < l.tokens.count; b++) {
                const Token &p = l.tokens[b];
                if (p.is(',')) continue;
                if (p.type == TOKEN_CODE) {
                  params.add(p.text);
                  mac.paramCount++;
                  continue;
                }
                // The first token that is neither a comma nor a parameter ends the list, normally
                // the closing parenthesis; b steps past it to the body's start.
                b++;
                break;
              }
            }
            // The body, continued over lines ended by '\'.
            Line *cur = &l;
            for (Int guard = 0; guard < 4096; guard++) {
              Bool cont = false;
              for (Int i = b; i < cur->tokens.count; i++) {
                const Token &t = cur->tokens[i];
                // A backslash continues the body only as the last token in the last column;
                // elsewhere it is an ordinary body token.
                if (t.is('\\') && i == cur->tokens.count - 1 && t.col == cur->length() - 1) {
                  cont = true;
                  break;
                }
                MacroToken &mt = mac.tokens.New();
                mt.kind = t.type;
                mt.param = -1;
                if (t.type == TOKEN_CODE)
                  for (Int p = 0; p < params.count; p++)
                    if (params[p] == t.text) {
                      mt.param = p;
                      break;
                    }
                // A parameter is stored by index alone, any other token by its text.
                if (mt.param < 0) mt.text.copy(t.text.asStr());
              }
              if (!cont || last + 1 >= lineCount()) break;
              cur = &line(++last);
              reset(*cur);
              b = 0;
            }
          }
        }
      } else if (d.is("#undef")) {
        if (applyDefines) {
          if (on && l.tokens.count > 1 && IsName(l.tokens[1])) {
            Int m = FindMacroName(macros, l.tokens[1].text);
            // Removal shifts the indexes of later macros, which is harmless to guards because they
            // are cleared again before each use.
            if (m >= 0) macros.removeAt(m, true);
          } else if (!on) disable(l, true);
        }
      } else if (d.is("#if") || d.is("#ifdef") || d.is("#ifndef")) {
        if (!on) {
          // The condition is not evaluated under an inactive level. The entry is still pushed so
          // that the matching #endif has something to pop, and no later branch can take it.
          stack.add(CondState{false, false});
          disable(l, true);
        } else {
          Memc<Token> e = d.is("#if") ? rest(1, nullptr, nullptr)
                                      : d.is("#ifdef") ? rest(1, "defined", nullptr) : rest(1, "!", "defined");
          Bool r = evalCondition(e, macros, &l);
          stack.add(CondState{!r, r});
        }
      } else if (d.is("#elif")) {
        if (stack.count) {
          CondState &top = stack[stack.count - 1];
          // Once a branch is taken the rest stay inactive: "#if 0", "#elif 1", "#else" go through
          // {true, false}, {false, true} and {false, false}.
          if (top.canTake) {
            Memc<Token> e = rest(1, nullptr, nullptr);
            Bool r = evalCondition(e, macros, &l);
            stack[stack.count - 1] = CondState{!r, r};
          } else top = CondState{false, false};
          // The directive line itself is dimmed by the state of the enclosing level, not by that
          // of its own branch.
          disable(l, stack.count > 1 && !stack[stack.count - 2].active);
        }
      } else if (d.is("#else")) {
        if (stack.count) {
          CondState &top = stack[stack.count - 1];
          top = CondState{false, top.canTake};
          disable(l, stack.count > 1 && !stack[stack.count - 2].active);
        }
      } else if (d.is("#endif")) {
        // Popped first, so that active() below answers for the enclosing level. An #endif without
        // an opening directive is ignored.
        if (stack.count) stack.removeAt(stack.count - 1);
        disable(l, !active());
      } else disable(l, !on);
    } else disable(l, !active());
    // Directive lines, with the continuations a #define consumed, get an empty preprocessed list
    // in place of their own tokens.
    for (Int i = index; i <= last; i++) {
      line(i).usesPreprocessed = true;
      line(i).preprocessedTokens.clear();
    }
    index = last;
    return;
  }
  if (!active()) {
    disable(l, true);
    l.usesPreprocessed = true;
    return;
  }
  if (!macros.count) return;

  Memc<Bool> guard;
  ClearGuard(guard, macros.count);
  Int start = -1, m = -1;
  // A line without a macro use returns before anything is copied and keeps using its own tokens.
  for (Int i = 0; i < l.tokens.count && start < 0; i++) {
    m = FindMacro(macros, l.tokens[i], i + 1 < l.tokens.count ? &l.tokens[i + 1] : nullptr, guard);
    if (m >= 0) start = i;
  }
  if (start < 0) return;
  l.usesPreprocessed = true;
  Memc<Token> &out = l.preprocessedTokens;
  for (Int i = 0; i < start; i++) out.add(l.tokens[i]);
  Reader r;
  r.src = this;
  r.line = index;
  r.tok = start;
  // Reads to the end of the reader's current line, which an argument list may have moved further
  // down; what follows the call there also lands in this line's list.
  while (Token *t = r.take(false)) {
    if (IsName(*t)) {
      Int k = FindMacro(macros, *t, r.peek(false), guard);
      if (k >= 0) {
        ClearGuard(guard, macros.count);
        t->macro = true;
        if (ExpandMacro(k, macros, r, out, guard, 1, t->col, t->line)) continue;
        t->macro = false;
      }
    }
    out.add(*t);
  }
  index = r.line;
}

void Source::preprocessLines(Int first, Int count) {
  tokens.clear();
  if (count < 0) count = lineCount() - first;
  Int from = std::max(first, 0), to = std::min(first + count, lineCount()) - 1;
  if (parse) {
    while (from > 0 && (line(from).continuesPreprocessor || line(from).disabled)) from--;
    while (to + 1 < lineCount() && line(to + 1).continuesPreprocessor) to++;
  }
  for (Int i = 0; i < viewLines.count; i++) viewLines[i]->markupValid = 0;
  Memc<CondState> stack;
  Memc<TextSpan> params;
  // Runs with defines off, so the shared macro list stays unchanged. The condition stack starts
  // empty, hence the first line is taken as active. i is passed by reference and may jump ahead.
  for (Int i = from; i <= to; i++) preprocessLine(ActiveMacros, i, params, false, stack);
  rebuildTokens();
}

} // namespace Edit
} // namespace KV
