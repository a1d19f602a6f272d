// The statement checker: every message with its trigger, the statement records and their ranges,
// local spaces of blocks and control statements, the token range text, and the analysis of a
// function body with its local declarations.
#include "edit/code/Checker.h"
#include "edit/code/Parser.h"

#include "CodeTestUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace KV {
namespace Edit {
namespace {

// A function "checked" around the given body, parsed; the checker run over its body.
struct Checked {
  // Filled before the source gets its text and, being declared first, destroyed after the source.
  Memc<SymbolPtr> keywords;
  Source src;
  Memc<Statement> statements;
  Memc<CompileMessage> messages;
  // Stays null when the function was not found, so tests assert it before use. It points at the
  // record of the last relink; a further relink makes a new record.
  Symbol *fn = nullptr;
  // Token indices, which stay -1 when the checker is not run.
  Int open = -1, end = -1;

  explicit Checked(const char *body, Bool run = true) {
    MakeKeywordSymbols(keywords);
    src.parse = true;
    src.setText(Str((std::string("void checked()\n{\n") + body + "\n}").c_str()));
    // The relink parses the text and so declares "checked"; the lookup below would find nothing
    // before it.
    src.relink();
    SymbolPtr list = FindSymbol(Str("checked"));
    if (list && list->members.count) fn = list->members[0].resource();
    if (!fn || !run) return;
    // The body start is the index of the '{', and checking begins at the token behind it.
    open = src.bodyStart(fn->nameToken);
    end = open + 1;
    CheckStatements(src, end, fn, statements, messages);
  }
  // Index of the n-th token with the text.
  Int token(const char *text, Int n = 0) const {
    // `n` is decremented only on a token whose text matches, so token("a", 1) passes over the
    // first "a" and returns the second. With too few matches the result is -1.
    for (Int i = 0; i < src.tokens.count; i++)
      if (src.tokens[i]->is(text) && n-- == 0) return i;
    return -1;
  }
  Str range(Int first, Int last) const { return TokenRangeText(src.tokens, first, last); }
};

TEST(Checker, EachMessageByItsTrigger) {
  // Each body is cut short or malformed at one place. Where the text simply stops, as in "if(a",
  // the next token is the function's own '}', which is why that brace is the one named in the
  // message.
  struct Case {
    const char *body, *message;
  } cases[] = {
      {"if x;", "'if' should be followed by '(' : \"if(..)\", while encountered 'x'"},
      {"if(a", "Unexpected '}' encountered after \"if(..\""},
      {"if(a;b) x;", "Unexpected ';' inside \"if(..)\""},
      {"if(a)", "No commands after \"if(..)\""},
      {"if(a) x; else", "No commands after \"if(..).. else\""},
      {"for x;", "'for' should be followed by '(' : \"for(..)\", while encountered 'x'"},
      {"for(a", "Unexpected '}' encountered after \"for(..\""},
      {"for(a; b) x;", "'for' should be of following format: \"for(initialize; condition; step)\""},
      {"for(;;)", "No commands after \"for(..)\""},
      {"while x;", "'while' should be followed by '(' : \"while(..)\", while encountered 'x'"},
      {"while(a", "Unexpected '}' encountered after \"while(..\""},
      {"while(a;b) x;", "Unexpected ';' inside \"while(..)\""},
      {"while(a)", "No commands after \"while(..)\""},
      {"do", "No commands after 'do'"},
      {"do x; y;", "\"do ..\" should be followed by 'while' : \"do .. while\", while encountered 'y'"},
      {"do x; while y;", "'while' should be followed by '(' : \"while(..)\", while encountered 'y'"},
      {"do x; while(a) y;", "\"do .. while(..)\" should be followed by ';', while encountered 'y'"},
      {"switch x;", "'switch' should be followed by '(' : \"switch(..)\", while encountered 'x'"},
      {"switch(a", "Unexpected '}' encountered after \"switch(..\""},
      {"switch(a;b) {}", "Unexpected ';' inside \"switch(..)\""},
      {"switch(a)", "No commands after \"switch(..)\""},
      {"else x;", "Unexpected 'else'"},
      {"a = b", "Unexpected '}'"},
      {"a = if", "Unexpected 'if'"},
  };
  for (const Case &c : cases) {
    Checked k(c.body);
    ASSERT_TRUE(k.fn) << c.body;
    // An error can bring further messages after it, so only the first one is compared.
    ASSERT_GE(k.messages.count, 1) << c.body;
    EXPECT_EQ(Txt(k.messages[0].text), Txt(c.message)) << c.body;
    EXPECT_EQ(k.messages[0].kind, 2) << c.body;
    // Every trigger lies on the body's line or on the closing brace's.
    ASSERT_TRUE(k.messages[0].line) << c.body;
    EXPECT_GE(k.messages[0].line->index, 2) << c.body;
  }
  // Well-formed statements give none.
  Checked good("if(a) x; else { y; }\nfor(i=0; i<3; i++) { z; }\nwhile(a) b;\ndo { c; } while(d);\n"
               "switch(e) { case 1: f; break; default: g; }\nreturn h;");
  EXPECT_EQ(good.messages.count, 0);
  // if with its else, for, while, do with its while, switch and return make one record each; the
  // statements inside them go into their bodies.
  EXPECT_EQ(good.statements.count, 6);
}

// What the engine's own code writes beyond the statements of the language the checker was made
// for: labels before statements, range loops, braces inside statements, compile-time ifs.
TEST(Checker, TheEngineDialectGivesNoMessage) {
  const char *bodies[] = {
      "switch(x) { case 1: return 2; case A::B: { y; } default: if(z) w; }",
      "for(Int v : list) sum += v;",
      "auto f = [&](Int a) { if(a) return 1; return 2; };",
      "if(Any(list, [](Int a) { return a > 0; })) x;",
      "Vec2 v{1, 2}; struct Local { int a; } l;",
      "return {{a, b}};",
      "if constexpr (A) x; else y;",
      "again: x++; goto again;",
      "c = a ? b : d;",
  };
  for (const char *body : bodies) {
    Checked k(body);
    // The conditional keeps messages[0] from being read when there are none, since the text after
    // << is evaluated on success too.
    EXPECT_EQ(k.messages.count, 0) << body << ": " << Txt(k.messages.count ? k.messages[0].text : Str());
  }
  Checked sw("switch(x) { case 1: return 2; default: break; }");
  ASSERT_EQ(sw.statements.count, 1);
  const Memc<Statement> &body = sw.statements[0].body;
  // A label is a record of its own: "case 1", "return 2", "default" and "break" make four. The
  // label's range ends before the ':'.
  ASSERT_EQ(body.count, 4);
  EXPECT_EQ(body[0].kind, STATEMENT_SIMPLE);
  EXPECT_EQ(Txt(sw.range(body[0].aFirst, body[0].aLast)), Txt("case 1"));
  EXPECT_EQ(body[1].kind, STATEMENT_RETURN);
  EXPECT_EQ(body[3].kind, STATEMENT_BREAK);
  Checked range("for(Int v : list) sum += v;");
  ASSERT_EQ(range.statements.count, 1);
  const Statement &f = range.statements[0];
  // A range loop puts the declaration into range b and the list into range a, the places of the
  // initialisation and the condition in an ordinary for. It has no step, so range c is empty,
  // which is written as last < first.
  EXPECT_EQ(Txt(range.range(f.bFirst, f.bLast)), Txt("Int v"));
  EXPECT_EQ(Txt(range.range(f.aFirst, f.aLast)), Txt("list"));
  EXPECT_LT(f.cLast, f.cFirst);
  EXPECT_EQ(f.body.count, 1);
}

TEST(Checker, StatementRecordsAndRanges) {
  Checked k("a = 1;\n;\nreturn;\nbreak;\nwhile(x) y;\nfor(i = 0; i < 3; i++) j;");
  EXPECT_EQ(k.messages.count, 0);
  ASSERT_EQ(k.statements.count, 5); // the lone ';' makes no record
  const Statement &s = k.statements[0];
  EXPECT_EQ(s.kind, STATEMENT_SIMPLE);
  EXPECT_EQ(Txt(k.range(s.aFirst, s.aLast)), Txt("a = 1"));
  EXPECT_EQ(k.statements[1].kind, STATEMENT_RETURN);
  // A return without a value has an empty range, with last before first.
  EXPECT_LT(k.statements[1].aLast, k.statements[1].aFirst);
  EXPECT_EQ(k.statements[2].kind, STATEMENT_BREAK);
  const Statement &w = k.statements[3];
  EXPECT_EQ(w.kind, STATEMENT_WHILE);
  EXPECT_EQ(Txt(k.range(w.aFirst, w.aLast)), Txt("x"));
  ASSERT_EQ(w.body.count, 1);
  EXPECT_EQ(Txt(k.range(w.body[0].aFirst, w.body[0].aLast)), Txt("y"));
  const Statement &f = k.statements[4];
  EXPECT_EQ(f.kind, STATEMENT_FOR);
  // The ranges are not lettered in source order: b is the initialisation, a the condition and c
  // the step.
  EXPECT_EQ(Txt(k.range(f.bFirst, f.bLast)), Txt("i = 0"));
  EXPECT_EQ(Txt(k.range(f.aFirst, f.aLast)), Txt("i < 3"));
  EXPECT_EQ(Txt(k.range(f.cFirst, f.cLast)), Txt("i++"));
  ASSERT_EQ(f.body.count, 1);
  // The step has a space of its own below the for's.
  Symbol *forSpace = k.src.tokens[f.bFirst]->scope, *stepSpace = k.src.tokens[f.cFirst]->scope;
  ASSERT_TRUE(forSpace && stepSpace);
  EXPECT_EQ(forSpace->kind, SYMBOL_SPACE);
  EXPECT_EQ(stepSpace->parent.resource(), forSpace);
  // An unbraced body lies directly in the for's space, beside the step's space and not inside it.
  EXPECT_EQ(k.src.tokens[f.body[0].aFirst]->scope, forSpace);
}

TEST(Checker, ForWithOneSemicolonHasNoBody) {
  Checked k("for(i = 0; i < 3) x;");
  ASSERT_EQ(k.messages.count, 1);
  EXPECT_EQ(Txt(k.messages[0].text), Txt("'for' should be of following format: \"for(initialize; condition; step)\""));
  // After the format error the for is closed without a body, and checking goes on behind its ')'.
  // So "x;" becomes a statement of the function instead of the loop's body.
  ASSERT_EQ(k.statements.count, 2);
  EXPECT_EQ(k.statements[0].kind, STATEMENT_FOR);
  EXPECT_EQ(k.statements[0].body.count, 0);
  EXPECT_EQ(k.statements[1].kind, STATEMENT_SIMPLE); // "x;" after it
  // The space is made in spite of the error, and the tokens on both sides of the single ';' lie in
  // it.
  Symbol *space = k.src.tokens[k.token("i")]->scope;
  ASSERT_TRUE(space);
  EXPECT_EQ(space->kind, SYMBOL_SPACE);
  EXPECT_EQ(space->parent.resource(), k.fn);
  EXPECT_EQ(k.src.tokens[k.token("3")]->scope, space);
}

TEST(Checker, IfWithoutParenthesisGoesOnAtTheToken) {
  Checked k("if x; y;");
  // The if is recorded although its '(' is missing, with an empty condition range; "x" is not
  // swallowed but checked as the next statement.
  ASSERT_EQ(k.statements.count, 3);
  EXPECT_EQ(k.statements[0].kind, STATEMENT_IF);
  EXPECT_LT(k.statements[0].aLast, k.statements[0].aFirst);
  EXPECT_EQ(Txt(k.range(k.statements[1].aFirst, k.statements[1].aLast)), Txt("x"));
  EXPECT_EQ(Txt(k.range(k.statements[2].aFirst, k.statements[2].aLast)), Txt("y"));
}

TEST(Checker, ABraceInsideASimpleStatementEndsTheBlock) {
  // The '}' that "b" runs into closes the inner block; the statement after it belongs to the body.
  Checked k("{ a = b }\nc;");
  ASSERT_EQ(k.messages.count, 1);
  EXPECT_EQ(Txt(k.messages[0].text), Txt("Unexpected '}'"));
  ASSERT_EQ(k.statements.count, 2);
  EXPECT_EQ(k.statements[0].kind, STATEMENT_BLOCK);
  // "a = b" never reached its ';', so it leaves a message but no record in the block.
  EXPECT_EQ(k.statements[0].body.count, 0);
  EXPECT_EQ(k.statements[1].kind, STATEMENT_SIMPLE);
}

TEST(Checker, NestedBlocksNestTheirSpaces) {
  Checked k("{ a; { b; } }");
  ASSERT_EQ(k.statements.count, 1);
  const Statement &outer = k.statements[0];
  EXPECT_EQ(outer.kind, STATEMENT_BLOCK);
  ASSERT_EQ(outer.body.count, 2);
  EXPECT_EQ(outer.body[1].kind, STATEMENT_BLOCK);
  // The range of a block leaves out its own braces but keeps those of the blocks inside it.
  EXPECT_EQ(Txt(k.range(outer.aFirst, outer.aLast)), Txt("a; { b; }"));
  Symbol *a = k.src.tokens[k.token("a")]->scope, *b = k.src.tokens[k.token("b")]->scope;
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->kind, SYMBOL_SPACE);
  EXPECT_EQ(a->level, k.fn->level + 1);
  EXPECT_EQ(b->level, a->level + 1);
  EXPECT_EQ(b->parent.resource(), a);
  EXPECT_TRUE(a->flags & SF_GENERATED);
  // Named by the parent's running child number.
  EXPECT_EQ(Txt(a->fullName), Txt(k.fn->fullName + Str("\\0")));
  EXPECT_EQ(Txt(b->fullName), Txt(a->fullName + Str("\\0")));
  // The function's brace is number 0, so number 1 opens the outer block: an opening brace already
  // belongs to the space it opens.
  EXPECT_EQ(k.src.tokens[k.token("{", 1)]->scope, a);
}

TEST(Checker, TokenRangeTextIsOneLineWithoutComments) {
  Checked k("int   value /* the count */ =\n      5; // five\nInt a, // first\n    b;", false);
  const Int first = k.token("int"), five = k.token("5");
  // Runs of spaces shrink to one and comments vanish. The space before "5" stems from the indent
  // of its line, not from the line break.
  EXPECT_EQ(Txt(k.src.tokenRangeText(first, five)), Txt("int value = 5"));
  EXPECT_EQ(Txt(k.src.tokenRangeText(k.token("Int"), k.token("b"))), Txt("Int a, b"));
  // Lines join without a separator.
  EXPECT_EQ(Txt(k.src.tokenRangeText(-4, first)), Txt("void checked(){int"));
  // A last index before the first gives an empty text.
  EXPECT_EQ(Txt(k.src.tokenRangeText(five, five - 1)), Txt(""));
  // The last token of the source runs to its line's end.
  const Int last = k.src.tokens.count - 1;
  // A last index behind the end is cut to the last token.
  EXPECT_EQ(Txt(k.src.tokenRangeText(last, last + 5)), Txt("}"));
}

TEST(Checker, BodyAndStatementStarts) {
  Checked k("a; b;", false);
  // The search takes in the token it starts at and stops at a '{' or a ';', so from "b" it ends at
  // the second ';'. Finding neither gives the token count, while starting at the count itself
  // gives -1; callers have to tell these two results apart.
  EXPECT_EQ(k.src.bodyStart(0), k.token("{"));
  EXPECT_EQ(k.src.bodyStart(k.token("b")), k.token(";", 1));
  EXPECT_EQ(k.src.bodyStart(k.src.tokens.count - 1), k.src.tokens.count);
  EXPECT_EQ(k.src.bodyStart(k.src.tokens.count), -1);
  // A token that already begins a statement is its own start.
  EXPECT_EQ(k.src.statementStart(k.token("b")), k.token("b"));
}

TEST(Checker, AnalysisDeclaresLocalsInTheirSpaces) {
  Checked k("int a = 1;\n{ float b; b = a; }\nfor(int i = 0; i < a; i++) a += i;", false);
  ASSERT_TRUE(k.fn);
  Memc<CompileMessage> messages;
  k.src.analyseFunction(k.fn, &messages);
  EXPECT_EQ(messages.count, 0);
  EXPECT_TRUE(k.fn->bits & SB_ANALYSED);
  // The second "a" and the second "b" are both in "b = a", so this checks that uses are linked to
  // their declarations, across the block's border for "a".
  Symbol *a = k.src.tokens[k.token("a", 1)]->symbol.resource(), *b = k.src.tokens[k.token("b", 1)]->symbol.resource();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->kind, SYMBOL_VAR);
  EXPECT_EQ(a->parent.resource(), k.fn);
  EXPECT_TRUE(a->valueType.type && a->valueType.type->nameIs("int"));
  EXPECT_EQ(b->parent->kind, SYMBOL_SPACE);
  EXPECT_TRUE(b->valueType.type && b->valueType.type->nameIs("float"));
  // Number 0 is the declaration, 1 the condition and 2 the step. The step has its own space, so
  // its "i" is found only by looking on into the parent, the for's space.
  Symbol *i = k.src.tokens[k.token("i", 2)]->symbol.resource();
  ASSERT_TRUE(i);
  EXPECT_EQ(i->parent.resource(), k.src.tokens[k.token("i")]->scope);
  // Once until the next relink.
  Int defined = k.src.defined.count;
  // A second analysis that did its work again would define the locals once more and raise the
  // count.
  k.src.analyseFunction(k.fn);
  EXPECT_EQ(k.src.defined.count, defined);
  // A relink parses anew: the function (a new record) waits for its next analysis.
  k.src.relink();
  // Looked up anew, because k.fn still points at the record from before the relink.
  SymbolPtr list = FindSymbol(Str("checked"));
  ASSERT_TRUE(list && list->members.count);
  EXPECT_FALSE(list->members[0]->bits & SB_ANALYSED);
}

TEST(Checker, TheFunctionAtTheCursorIsAnalysedOnRelink) {
  Memc<SymbolPtr> keywords;
  MakeKeywordSymbols(keywords);
  Source src;
  src.parse = true;
  src.setText(Str("void first()\n{\nint a;\na = 1;\n}\nvoid second()\n{\nint b;\nb = 2;\n}"));
  src.cursor = Source::Pos(2, 8);
  src.relink();
  // The last matching token wins, so "a" and "b" are judged by their use in the assignment, not by
  // the declaration. The result is null while that use is unlinked.
  auto linked = [&](const char *text) {
    Symbol *s = nullptr;
    for (Int i = 0; i < src.tokens.count; i++)
      if (src.tokens[i]->is(text)) s = src.tokens[i]->symbol.resource();
    return s;
  };
  ASSERT_TRUE(linked("b"));
  EXPECT_EQ(linked("b")->kind, SYMBOL_VAR);
  EXPECT_FALSE(linked("a")); // the other function waits
  // Drawing a line of the other function analyses it.
  for (Int i = 0; i < src.lineCount(); i++) src.lineMarkup(src.line(i));
  ASSERT_TRUE(linked("a"));
  EXPECT_EQ(linked("a")->kind, SYMBOL_VAR);
}

TEST(Checker, MemberInitialisersLinkToTheClassMembers) {
  Memc<SymbolPtr> keywords;
  MakeKeywordSymbols(keywords);
  Source src;
  src.parse = true;
  src.setText(Str("class P\n{\npublic:\n   int x;\n   P() : x(1) { x = 2; }\n};"));
  src.relink();
  // The backslash separates the class from its member, so this names the constructor P of the
  // class P.
  SymbolPtr list = FindSymbol(Str("P\\P"));
  ASSERT_TRUE(list && list->members.count);
  Symbol *ctor = list->members[0].resource();
  // The used symbols are read after this call, as the analysis of the constructor is what fills
  // them in.
  src.analyseFunction(ctor);
  SymbolPtr x = FindSymbol(Str("P\\x"));
  ASSERT_TRUE(x);
  // An index is returned, so 0 is a hit as well.
  EXPECT_GE(FindSymbolIn(ctor->usedSymbols, x.resource()), 0);
}

} // namespace
} // namespace Edit
} // namespace KV
