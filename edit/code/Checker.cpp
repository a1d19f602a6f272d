// Statement checker: local spaces, the control statements, simple statements; the source's token
// helpers of the front end (body start, statement start, token range text) and the analysis of a
// function body.
#include "edit/code/Checker.h"

#include "edit/code/Parser.h"

namespace KV {

namespace {
// The messages that the checker gives, by the rule that gives each.
CChar8 *const IfParen = "'if' should be followed by '(' : \"if(..)\", while encountered '";
CChar8 *const IfBrace = "Unexpected '}' encountered after \"if(..\"";
CChar8 *const IfSemicolon = "Unexpected ';' inside \"if(..)\"";
CChar8 *const IfEmpty = "No commands after \"if(..)\"";
CChar8 *const ElseEmpty = "No commands after \"if(..).. else\"";
CChar8 *const ForParen = "'for' should be followed by '(' : \"for(..)\", while encountered '";
CChar8 *const ForBrace = "Unexpected '}' encountered after \"for(..\"";
CChar8 *const ForFormat = "'for' should be of following format: \"for(initialize; condition; step)\"";
CChar8 *const ForEmpty = "No commands after \"for(..)\"";
CChar8 *const WhileParen = "'while' should be followed by '(' : \"while(..)\", while encountered '";
CChar8 *const WhileBrace = "Unexpected '}' encountered after \"while(..\"";
CChar8 *const WhileSemicolon = "Unexpected ';' inside \"while(..)\"";
CChar8 *const WhileEmpty = "No commands after \"while(..)\"";
CChar8 *const DoEmpty = "No commands after 'do'";
CChar8 *const DoWhile = "\"do ..\" should be followed by 'while' : \"do .. while\", while encountered '";
CChar8 *const DoSemicolon = "\"do .. while(..)\" should be followed by ';', while encountered '";
CChar8 *const SwitchParen = "'switch' should be followed by '(' : \"switch(..)\", while encountered '";
CChar8 *const SwitchBrace = "Unexpected '}' encountered after \"switch(..\"";
CChar8 *const SwitchSemicolon = "Unexpected ';' inside \"switch(..)\"";
CChar8 *const SwitchEmpty = "No commands after \"switch(..)\"";
CChar8 *const UnexpectedElse = "Unexpected 'else'";

// The cast turns a negative index into a huge one, so one compare covers both ends. The null
// returned past the last token is how the callers below notice that the tokens ran out.
Token *At(const Edit::Source &s, Int i) { return UInt(i) < UInt(s.tokens.count) ? s.tokens[i] : nullptr; }
Bool IsKeyword(const Token *t, CChar8 *text) { return t && t->type == TOKEN_KEYWORD && t->is(text); }

void Message(Memc<CompileMessage> &messages, CChar8 *text, const Token *t) { AddCompileMessage(messages, Str(text), t); }
// A message that quotes the token it met ("... while encountered 'x'").
void Quoting(Memc<CompileMessage> &messages, CChar8 *text, const Token *t) {
  // The texts passed here end in an opening quote; the token's text and the closing quote are
  // added. With the tokens run out t is null, and the message ends in an empty pair of quotes.
  Str m(text);
  if (t) m += t->text;
  m += '\'';
  AddCompileMessage(messages, m, t);
}

// The ends of a parenthesised condition, scanned from the token after its '('.
enum CondEnd { COND_CLOSED, COND_BRACE, COND_SEMICOLON, COND_EXHAUSTED };

// Every token of the condition takes inner; the closing ')' takes outer and is passed. At an
// unopened '}' the index stays on it.
CondEnd ScanCondition(Edit::Source &src, Int &i, Symbol *outer, Symbol *inner, Int &last) {
  // The count starts at 1 because OpenParen has already taken the '('. For "if (a < b) x;" the
  // scan starts at token 2, finds the ')' at 5, sets last to 4 and leaves i at 6, the first token
  // of the body. "()" gives last one below the first index, an empty range.
  Int paren = 1, brace = 0;
  Bool semicolon = false;
  for (; i < src.tokens.count; i++) {
    Token *t = src.tokens[i];
    // Tested before the counting, so brace never goes below zero. Leaving the '}' untaken lets the
    // enclosing CheckStatements end its block there, and one malformed condition does not upset
    // the nesting of what follows.
    if (t->is('}') && !brace) return COND_BRACE;
    if (t->is('{')) brace++;
    else if (t->is('}')) brace--;
    else if (t->is('(')) paren++;
    else if (t->is(')') && --paren == 0) {
      t->scope = outer;
      last = i - 1;
      i++;
      // A ';' is reported only once the ')' is found, so the whole condition is passed first and
      // the callers find that ')' at i - 1 for their message.
      return semicolon ? COND_SEMICOLON : COND_CLOSED;
    } else if (t->is(';') && !brace)
      semicolon = true; // not one of a lambda's body
    t->scope = inner;
  }
  // The tokens ended inside the condition: the callers give no message for this and leave the
  // statement's range unset.
  return COND_EXHAUSTED;
}

// The body of a control statement under the local space: a '}' gives the message and stays for
// the enclosing block; a '{' takes the space and its statements fill the body; otherwise one
// statement does.
void CheckBody(Edit::Source &src, Int &i, Symbol *space, Memc<Statement> &body, Memc<CompileMessage> &messages,
               CChar8 *empty) {
  Token *t = At(src, i);
  if (!t) return;
  if (t->is('}')) {
    Message(messages, empty, t);
    return;
  }
  // The '{' is taken here instead of through CheckStatement, which would wrap the statements in a
  // STATEMENT_BLOCK record and open a second space. CheckStatements also takes the matching '}'.
  if (t->is('{')) {
    t->scope = space;
    i++;
    CheckStatements(src, i, space, body, messages);
  } else
    CheckStatement(src, i, space, body, messages);
}

// The '(' after a control keyword; false (with the quoting message) when another token stands there.
Bool OpenParen(Edit::Source &src, Int &i, Symbol *scope, Memc<CompileMessage> &messages, CChar8 *missing) {
  Token *t = At(src, i);
  if (!t || !t->is('(')) {
    Quoting(messages, missing, t);
    return false;
  }
  t->scope = scope;
  i++;
  return true;
}

// The condition has a space of its own and each branch gets a child of it, so both branches can
// see a name declared in the condition but not each other's names. On a malformed condition the
// record stays in the list with an empty range and no branches, and checking goes on from where
// the scan stopped.
void CheckIf(Edit::Source &src, Int &i, Symbol *scope, Statement &s, Memc<CompileMessage> &messages) {
  // C++17's compile-time "if constexpr" is an if like the others.
  if (Token *c = At(src, i); c && c->is("constexpr")) {
    c->scope = scope;
    i++;
  }
  if (!OpenParen(src, i, scope, messages, IfParen)) return;
  Symbol *cond = NewLocalSpace(src, scope, i);
  s.aFirst = i;
  Int last = -1;
  switch (ScanCondition(src, i, scope, cond, last)) {
  case COND_BRACE: Message(messages, IfBrace, At(src, i)); return;
  case COND_SEMICOLON: Message(messages, IfSemicolon, At(src, i - 1)); return;
  case COND_EXHAUSTED: return;
  case COND_CLOSED: s.aLast = last; break;
  }
  CheckBody(src, i, NewLocalSpace(src, cond, i), s.body, messages, IfEmpty);
  // The else is looked for right after the first branch, so in "if (a) if (b) x; else y;" the
  // inner if, checked first through CheckBody, takes it.
  Token *e = At(src, i);
  if (IsKeyword(e, "else")) {
    e->scope = scope;
    i++;
    CheckBody(src, i, NewLocalSpace(src, cond, i), s.secondBranch, messages, ElseEmpty);
  }
}

// Splits the parentheses into three ranges while writing scopes. In "for (a; b; c)", with "for" as
// token 0, the initialisation is 2..2, the condition 4..4 and the step 6..6. In "for (T v : list)"
// the colon is token 4, giving the initialisation 2..3 and the condition 5..5, with the step left
// empty.
void CheckFor(Edit::Source &src, Int &i, Symbol *scope, Statement &s, Memc<CompileMessage> &messages) {
  if (!OpenParen(src, i, scope, messages, ForParen)) return;
  Symbol *space = NewLocalSpace(src, scope, i), *current = space;
  s.bFirst = i;
  Int paren = 1, brace = 0, semicolons = 0, rangeColon = -1;
  for (;; i++) {
    Token *t = At(src, i);
    if (!t) return;
    if (t->is('}') && !brace) {
      Message(messages, ForBrace, t);
      return;
    }
    // C++11's "for(declaration : range)": the declaration as the initialisation, the range as
    // the condition.
    if (t->is(':') && paren == 1 && !brace && !semicolons && rangeColon < 0) rangeColon = i;
    if (t->is('{')) brace++;
    else if (t->is('}')) brace--;
    else if (t->is('(')) paren++;
    else if (t->is(')') && --paren == 0) {
      t->scope = scope;
      i++;
      if (!semicolons && rangeColon >= 0) {
        s.bLast = rangeColon - 1;
        s.aFirst = rangeColon + 1;
        s.aLast = i - 2;
        break;
      }
      // Only semicolons directly inside the for's own parentheses are counted; those in nested
      // parentheses or in a lambda's body are not.
      if (semicolons != 2) {
        Message(messages, ForFormat, t);
        return;
      }
      // i already stands past the ')', so the last token before it is at i - 2.
      s.cLast = i - 2;
      break;
    } else if (t->is(';') && paren == 1 && !brace) {
      t->scope = current;
      if (++semicolons == 1) {
        s.bLast = i - 1;
        s.aFirst = i + 1;
      } else if (semicolons == 2) {
        s.aLast = i - 1;
        s.cFirst = i + 1;
        // The step gets a child space, while the body is checked under the outer one that holds
        // the initialisation and the condition.
        current = NewLocalSpace(src, space, i);
      }
      // Skips the scope write at the end of the loop, which would move the second ';' into the
      // step's new space.
      continue;
    }
    t->scope = current;
  }
  // The body shares the loop's space, so a variable declared in the initialisation is found from
  // the body.
  CheckBody(src, i, space, s.body, messages, ForEmpty);
}

// The "while(..)" condition of a while or a do, from the '(' on.
Bool CheckWhileCondition(Edit::Source &src, Int &i, Symbol *scope, Statement &s, Memc<CompileMessage> &messages,
                         Symbol *&space) {
  // The space comes back through the reference for the caller: CheckWhile checks its body in it,
  // CheckDo has no further use for it.
  if (!OpenParen(src, i, scope, messages, WhileParen)) return false;
  space = NewLocalSpace(src, scope, i);
  s.aFirst = i;
  Int last = -1;
  switch (ScanCondition(src, i, scope, space, last)) {
  case COND_BRACE: Message(messages, WhileBrace, At(src, i)); return false;
  case COND_SEMICOLON: Message(messages, WhileSemicolon, At(src, i - 1)); return false;
  case COND_EXHAUSTED: return false;
  case COND_CLOSED: s.aLast = last; return true;
  }
  return false;
}

void CheckWhile(Edit::Source &src, Int &i, Symbol *scope, Statement &s, Memc<CompileMessage> &messages) {
  Symbol *space = nullptr;
  if (CheckWhileCondition(src, i, scope, s, messages, space)) CheckBody(src, i, space, s.body, messages, WhileEmpty);
}

void CheckDo(Edit::Source &src, Int &i, Symbol *scope, Statement &s, Memc<CompileMessage> &messages) {
  Symbol *space = NewLocalSpace(src, scope, i);
  Token *t = At(src, i);
  if (!t) return;
  // CheckBody would give the same message, but returning here avoids a second one about the
  // missing 'while'.
  if (t->is('}')) {
    Message(messages, DoEmpty, t);
    return;
  }
  CheckBody(src, i, space, s.body, messages, DoEmpty);
  // The 'while' has to be taken here. Left in place, it would be read by the next CheckStatement
  // as the start of a separate while loop.
  Token *w = At(src, i);
  if (!IsKeyword(w, "while")) {
    Quoting(messages, DoWhile, w);
    return;
  }
  w->scope = scope;
  i++;
  Symbol *condition = nullptr;
  // The condition's space is created under scope, not under the body's space, so names declared in
  // the body are not visible in the condition, as in C++.
  if (!CheckWhileCondition(src, i, scope, s, messages, condition)) return;
  Token *end = At(src, i);
  if (end && end->is(';')) {
    end->scope = scope;
    i++;
  } else
    Quoting(messages, DoSemicolon, end);
}

void CheckSwitch(Edit::Source &src, Int &i, Symbol *scope, Statement &s, Memc<CompileMessage> &messages) {
  if (!OpenParen(src, i, scope, messages, SwitchParen)) return;
  Symbol *space = NewLocalSpace(src, scope, i);
  s.aFirst = i;
  Int last = -1;
  switch (ScanCondition(src, i, scope, space, last)) {
  case COND_BRACE: Message(messages, SwitchBrace, At(src, i)); return;
  case COND_SEMICOLON: Message(messages, SwitchSemicolon, At(src, i - 1)); return;
  case COND_EXHAUSTED: return;
  case COND_CLOSED: s.aLast = last; break;
  }
  // The case labels become simple statements of their own in s.body, in order with the statements
  // that follow them; no tree is built per case.
  CheckBody(src, i, space, s.body, messages, SwitchEmpty);
}

// Tokens that cannot stand inside a simple statement, so meeting one means that a ';' is missing:
// "x = 1 return;" reports the 'return'. Braces that belong to the statement are taken by
// CheckSimpleStatement before it asks here.
Bool EndsSimpleStatement(const Token &t) {
  if (t.is('{') || t.is('}')) return true;
  if (t.type != TOKEN_KEYWORD) return false;
  static CChar8 *const words[] = {"if", "for", "while", "do", "return", "break", "continue", "goto", "else"};
  for (CChar8 *w : words)
    if (t.is(w)) return true;
  return false;
}
} // namespace

Symbol *NewLocalSpace(Edit::Source &src, Symbol *parent, Int token) {
  Str name = parent ? Str() + Int(parent->anonymousCount++) : NewNameSuffix();
  SymbolPtr p = SymbolByName(parent ? parent->fullName + Char('\\') + name : name);
  // Without a symbol for the name the parent itself serves as the space, so the callers' tokens
  // still get a scope; the result is null only when the parent is null too.
  if (!p) return parent;
  // The handle in defined keeps the symbol alive; the function returns a bare pointer, and the
  // tokens store it as their scope.
  src.defined.New() = SymbolDef(p);
  p->setUp(parent, SYMBOL_SPACE, BASIC_NONE, token, &src);
  return p.resource();
}

Bool CheckStatements(Edit::Source &src, Int &index, Symbol *scope, Memc<Statement> &list, Memc<CompileMessage> &messages) {
  // The loop ends because each call takes at least one token or returns false. A token that
  // stopped a simple statement is left in place and is the first one taken by the next call.
  while (CheckStatement(src, index, scope, list, messages)) {
  }
  return false;
}

Bool CheckStatement(Edit::Source &src, Int &index, Symbol *scope, Memc<Statement> &list, Memc<CompileMessage> &messages) {
  Token *t = At(src, index);
  if (!t) return false;
  // Written before the kind is known. A '}' therefore keeps the space of the block it closes,
  // which the block case below relies on; a '{' is given its new space afterwards.
  t->scope = scope;
  index++;
  if (t->is('}')) return false;
  if (t->is('{')) {
    Statement &s = list.New();
    s.kind = STATEMENT_BLOCK;
    s.aFirst = index;
    Symbol *space = NewLocalSpace(src, scope, index - 1);
    t->scope = space;
    CheckStatements(src, index, space, s.body, messages);
    // The token before the block's '}' (which took the block's space); a block that the tokens
    // end runs to the last token.
    Token *close = At(src, index - 1);
    // For "{ a; }" at token 0 the index ends at 4 and the range is 1..2; for an unclosed "{ a;" it
    // ends at 3 and the range is again 1..2. The scope comparison tells this block's '}' from that
    // of a nested block that happens to be the last token.
    s.aLast = close && close->is('}') && close->scope == space ? index - 2 : index - 1;
    return true;
  }
  if (t->type == TOKEN_KEYWORD) {
    static const struct {
      CChar8 *word;
      Int kind;
    } simple[] = {{"return", STATEMENT_RETURN}, {"break", STATEMENT_BREAK}, {"continue", STATEMENT_CONTINUE}, {"goto", STATEMENT_GOTO}};
    // The index is already past the keyword, so these records hold only what follows it: "return x
    // + 1;" gives 1..3, and "return;" gives 1..0, an empty range.
    for (const auto &k : simple)
      if (t->is(k.word)) {
        CheckSimpleStatement(index, src, scope, list, messages, k.kind);
        return true;
      }
    static const struct {
      CChar8 *word;
      Int kind;
      void (*check)(Edit::Source &, Int &, Symbol *, Statement &, Memc<CompileMessage> &);
    } control[] = {{"if", STATEMENT_IF, CheckIf},          {"for", STATEMENT_FOR, CheckFor},
                   {"while", STATEMENT_WHILE, CheckWhile}, {"do", STATEMENT_DO, CheckDo},
                   {"switch", STATEMENT_SWITCH, CheckSwitch}};
    for (const auto &k : control)
      if (t->is(k.word)) {
        // The record is filled in place: nothing else is appended to this list meanwhile.
        Statement &s = list.New();
        s.kind = k.kind;
        k.check(src, index, scope, s, messages);
        return true;
      }
    if (t->is("else")) {
      // An else that no if has taken. Only the word itself is passed, so the statement after it is
      // checked as an ordinary one.
      Message(messages, UnexpectedElse, t);
      return true;
    }
  }
  // Steps back onto the first token, which is part of a simple statement's range.
  index--;
  CheckSimpleStatement(index, src, scope, list, messages, STATEMENT_SIMPLE);
  return true;
}

void CheckSimpleStatement(Int &index, Edit::Source &src, Symbol *scope, Memc<Statement> &list,
                          Memc<CompileMessage> &messages, Int kind) {
  // A record is added only at the closing ';' or at a label's ':'. A statement cut off by an
  // unexpected token gives a message and no record; one cut off by the end of the tokens gives
  // neither.
  const Int first = index;
  // A label ("case 1:", "default:", "name:") is a statement of its own, so that the statement
  // after it is checked as one.
  Token *start = At(src, first);
  const Bool label = kind == STATEMENT_SIMPLE && start &&
                     (IsKeyword(start, "case") || IsKeyword(start, "default") ||
                      (start->type == TOKEN_CODE && At(src, first + 1) && At(src, first + 1)->is(':')));
  // In "case a ? 1 : 2:" the first ':' uses up the '?' and only the second ends the label. A ':'
  // inside parentheses or brackets is passed over.
  Int paren = 0, questions = 0;
  for (Token *t; (t = At(src, index));) {
    // Braces inside a statement (a lambda's body, an initialiser list, a local class) belong to
    // it, as do those of a returned list.
    if (t->is('{') && (index > first || kind != STATEMENT_SIMPLE)) {
      // Takes the whole brace group without looking at its contents, so the 'return' and the ';'
      // in a lambda's body do not end the statement around it. The tokens inside all take the
      // statement's scope, with no spaces of their own.
      for (Int depth = 0; (t = At(src, index));) {
        t->scope = scope;
        index++;
        if (t->is('{')) depth++;
        else if (t->is('}') && --depth == 0) break;
      }
      continue;
    }
    if (EndsSimpleStatement(*t)) {
      AddCompileMessage(messages, Str("Unexpected '") + t->text + Str("'"), t);
      return;
    }
    t->scope = scope;
    index++;
    if (t->is('(') || t->is('[')) paren++;
    else if (t->is(')') || t->is(']')) paren--;
    else if (t->is('?')) questions++;
    else if (t->is(':') && label && paren <= 0 && questions-- <= 0) {
      Statement &s = list.New();
      s.kind = kind;
      s.aFirst = first;
      s.aLast = index - 2;
      return;
    }
    if (t->is(';')) {
      // A lone ';' leaves no record. The test on kind keeps "break;" and "return;", whose first
      // token after the keyword is the ';' too.
      if (kind == STATEMENT_SIMPLE && index - 1 == first) return;
      Statement &s = list.New();
      s.kind = kind;
      s.aFirst = first;
      s.aLast = index - 2;
      return;
    }
  }
}

namespace Edit {

// --- token helpers ---
Int Source::bodyStart(Int index) const {
  // There are two ways to fail: -1 for an index past the end, and the token count when neither a
  // '{' nor a ';' follows. Callers have to test both. Stopping at a ';' keeps a declaration
  // without a body from finding the body of the next function.
  if (index >= tokens.count) return -1;
  for (Int i = std::max(index, 0); i < tokens.count; i++)
    if (tokens[i]->is('{') || tokens[i]->is(';')) return i;
  return tokens.count;
}

Int Source::statementStart(Int index) const { return StatementStart(tokens, index); }

Str Source::tokenRangeText(Int first, Int last) const {
  // The text is read from the source lines, not joined from the tokens, so a macro use appears as
  // it was written. Comments are dropped, runs of spaces shrink to one and leading spaces go: "a
  // +  b" gives "a + b". A range outside the tokens is clamped, and an empty one gives an empty
  // string.
  first = std::max(first, 0);
  last = std::min(last, tokens.count - 1);
  Str out;
  if (first > last) return out;
  const Token &a = *tokens[first], &b = *tokens[last];
  if (!a.line || !b.line) return out;
  // Start: the first token, or the macro use it was expanded from.
  const Line *startLine = a.originLine && a.originCol >= 0 ? a.originLine : a.line;
  Int startCol = a.originLine && a.originCol >= 0 ? a.originCol : a.col;
  // End: the character before the next token, or the end of the last token's line.
  const Line *endLine;
  Int endCol;
  if (last + 1 < tokens.count && tokens[last + 1]->line) {
    const Token &n = *tokens[last + 1];
    endLine = n.originLine && n.originCol >= 0 ? n.originLine : n.line;
    endCol = (n.originLine && n.originCol >= 0 ? n.originCol : n.col) - 1;
  } else {
    endLine = b.line;
    endCol = b.line->length() - 1;
  }
  if (endLine->index < startLine->index) return out;
  // Backwards over blanks, comments and what lies past a line's classes.
  for (Int guard = 0; guard < 1 << 20; guard++) {
    if (endCol >= 0 && endCol < endLine->classes.count) {
      Int c = endLine->classes[endCol];
      if (c != TOKEN_NONE && c != TOKEN_COMMENT) break;
    }
    // Steps left, jumping straight to the last classified column when the position lies beyond it.
    // Below column 0 the walk moves to the end of the previous line.
    if (endCol > 0) endCol = std::min(endCol - 1, endLine->classes.count - 1);
    else {
      if (endLine == startLine || endLine->index <= 0) {
        // Nothing but blanks and comments was found back to the start line's first column; -1
        // makes the copying loop take nothing from this line.
        endCol = -1;
        break;
      }
      endLine = &line(endLine->index - 1);
      endCol = endLine->length() - 1;
    }
  }
  for (Int y = startLine->index; y <= endLine->index; y++) {
    const Line &l = line(y);
    Int from = y == startLine->index ? startCol : 0, to = y == endLine->index ? endCol : l.length() - 1;
    for (Int x = std::max(from, 0); x <= to && x < l.length(); x++) {
      if (l.typeAt(x) == TOKEN_COMMENT) continue;
      Char c = l.charAt(x);
      if (c == ' ') {
        if (out.length() && out.lastChar() != ' ') out += c;
      } else
        out += c;
    }
    // Lines join without a separator: the blank that ends one line is kept once.
  }
  if (out.lastChar() == ' ') out.truncate(out.length() - 1);
  return out;
}

// --- function bodies ---
void Source::analyseFunction(Symbol *fn, Memc<CompileMessage> *messages) {
  if (!fn || (!parse && !header) || !(fn->flags & SF_BODY) || (fn->bits & SB_ANALYSED)) return;
  // Set before any work, so a function is analysed once while the bit stays set. A later call
  // returns at once, and a message list passed to it receives nothing.
  fn->bits |= SB_ANALYSED;
  const Int open = bodyStart(fn->nameToken);
  if (open < 0 || open >= tokens.count) return;
  fn->usedSymbols.clear();
  Symbol *owner = fn->owner();
  // The tokens between the name and the '{' hold a constructor's initialisers. Their names are
  // looked up in the owning class, linked to the tokens and recorded as used by the function.
  for (Int i = std::max(fn->nameToken, 0); i < open; i++) {
    Token &t = *tokens[i];
    if (!t.memberInit || t.type != TOKEN_CODE || !owner) continue;
    SymbolPtr m = FindInScope(t.text.asStr(), owner, nullptr, false, NewStamp());
    if (m) {
      t.symbol = m;
      IncludeSymbol(fn->usedSymbols, m.resource());
    }
  }
  if (!tokens[open]->is('{')) return;
  Memc<Statement> statements;
  Memc<CompileMessage> local;
  Int end = open + 1;
  // The function itself is the scope of its outermost statements. The statement tree is dropped on
  // return; what lasts is the scopes written to the tokens, the local spaces and the messages. end
  // comes back past the body's '}' and bounds the walk below.
  CheckStatements(*this, end, fn, statements, messages ? *messages : local);
  // Local declarations, in the scopes the checker wrote.
  for (Int i = open + 1; i < end && i < tokens.count;) {
    Token &t = *tokens[i];
    if (t.is('>')) {
      MarkTemplateCall(tokens, i);
      i++;
      continue;
    }
    if (StartsExpression(tokens, i) && (t.type == TOKEN_CODE || t.type == TOKEN_KEYWORD)) {
      Int pos = i;
      Symbol *type = nullptr;
      Memc<TypeDesc> args;
      // This is the scope that CheckStatements wrote, so the walk has to come after it: a
      // declaration is resolved in the block it stands in.
      Symbol *scope = t.scope;
      if (IsDeclaration(tokens, pos, type, args, scope) && type && (type->bits & SB_TYPE) && pos > i &&
          IsStatementStart(tokens, type, i)) {
        ParseDeclarator(type, defined, tokens, pos, i, args, nullptr);
        // Moves at least one token on, whatever pos holds, so the walk cannot stall on a
        // declaration.
        i = std::max(pos, i + 1);
        continue;
      }
      // Not accepted as a declaration, but more than one token was passed while finding out; the
      // walk resumes after them.
      if (pos > i + 1) {
        i = pos;
        continue;
      }
    }
    i++;
  }
}

// Works from the scope already stored in the token, so a token without a scope, or outside any
// function, does nothing. The analysis runs on the function's own source, which need not be this
// one.
void Source::analyseAt(Int token) {
  Token *t = UInt(token) < UInt(tokens.count) ? tokens[token] : nullptr;
  Symbol *scope = t ? t->scope : nullptr;
  Symbol *fn = scope ? scope->functionOf() : nullptr;
  if (fn && fn->source) fn->source->analyseFunction(fn);
}

void Source::analyseAtCursor() {
  // Stays -1 when no token is found, and then nothing is analysed.
  Int index = -1;
  tokenBefore(Pos(cursor.x + 1, cursor.y), &index);
  if (index >= 0) analyseAt(index);
}

} // namespace Edit
} // namespace KV
