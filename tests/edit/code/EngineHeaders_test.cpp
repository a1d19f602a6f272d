// The engine's own public headers through the header parse: everything KV.h includes is read, and
// its classes, methods and enums are found by name.
#include "edit/code/Expression.h"
#include "edit/code/Parser.h"
#include "edit/code/Preprocess.h"
#include "edit/code/TokenRecord.h"

#include "CodeTestUtil.h"

#include "misc/Text.h"

#include <gtest/gtest.h>

#include <string>

namespace KV {
namespace Edit {
namespace {

// Cuts the path at the last "/tests/edit/code/", so the result has no trailing slash and callers
// add "/KV.h" themselves. The path in __FILE__ must contain that directory written with forward
// slashes.
std::string RepoRoot() {
  std::string f = __FILE__;
  return f.substr(0, f.rfind("/tests/edit/code/"));
}

TEST(EngineHeaders, ParseAndFindByName) {
  // Declared ahead of the sources and symbols, so it is destroyed after them.
  Memc<SymbolPtr> keywords;
  MakeKeywordSymbols(keywords);
  CodeSources sources;
  Memc<CodeMacro> macros;
  Memc<SymbolPtr> symbols;
  // The message list is shared state outside this test. Emptying it first makes the zero count
  // below speak for this parse alone.
  DeclarationMessages.clear();
  ParseHeader(sources, Str((RepoRoot() + "/KV.h").c_str()), macros, symbols, false);
  EXPECT_EQ(DeclarationMessages.count, 0);
  // Lower bounds rather than exact counts: the headers may grow freely, while a parse that stops
  // early still fails.
  EXPECT_GT(sources.sources.count, 150);
  EXPECT_GT(symbols.count, 5000);
  // Scopes are joined by a single backslash. A function name leads to a list whose members are the
  // functions themselves, hence SYMBOL_FUNC_LIST, and enum elements are found beside their enum in
  // the namespace, not under it.
  struct Case {
    const char *name;
    Byte kind;
  } cases[] = {
      {"KV", SYMBOL_NAMESPACE},
      {"KV\\Str", SYMBOL_CLASS},
      {"KV\\Str\\length", SYMBOL_FUNC_LIST},
      {"KV\\Str\\insertText", SYMBOL_FUNC_LIST},
      {"KV\\TextSpan", SYMBOL_CLASS},
      {"KV\\File", SYMBOL_CLASS},
      {"KV\\File\\getVarUInt", SYMBOL_FUNC_LIST},
      {"KV\\Memc", SYMBOL_CLASS},
      {"KV\\_Memc\\removeAt", SYMBOL_FUNC_LIST},
      {"KV\\UID", SYMBOL_CLASS},
      {"KV\\UID\\generate", SYMBOL_FUNC_LIST},
      {"KV\\ResourceStore", SYMBOL_CLASS},
      {"KV\\ResourceMode", SYMBOL_ENUM},
      {"KV\\RESOURCE_FIND", SYMBOL_ENUM_ELM},
      {"KV\\FileKind", SYMBOL_ENUM},
      {"KV\\FILE_DISK", SYMBOL_ENUM_ELM},
      {"KV\\Int", SYMBOL_TYPEDEF},
      {"KV\\EvalExprInt", SYMBOL_FUNC_LIST},
      {"KV\\SortScheme", SYMBOL_NAMESPACE},
      {"KV\\StringTable\\load", SYMBOL_FUNC_LIST},
      {"KV\\PI", SYMBOL_VAR},
      {"KV\\Abs", SYMBOL_FUNC_LIST},
      {"KV\\Min", SYMBOL_FUNC_LIST},
      {"KV\\CChar", SYMBOL_TYPEDEF},
  };
  for (const Case &c : cases) {
    SymbolPtr s = FindSymbol(Str(c.name));
    ASSERT_TRUE(s) << c.name;
    EXPECT_GT(s->definitions, 0) << c.name;
    EXPECT_EQ(s->kind, c.kind) << c.name;
    EXPECT_TRUE(s->source) << c.name;
  }
  // Int is checked one step deep: its typedef must point at the name int32_t, not at the keyword
  // behind it.
  SymbolPtr i = FindSymbol(Str("KV\\Int"));
  ASSERT_TRUE(i && i->valueType.type);
  EXPECT_EQ(Txt(i->valueType.type->name), Txt("int32_t"));
  // The text types end at the character keywords.
  for (const char *name : {"KV\\CChar", "KV\\CChar8"}) {
    Int constBits, ptr;
    Symbol *r = ResolveType(FindSymbol(Str(name)).resource(), constBits, ptr, nullptr);
    ASSERT_TRUE(r) << name;
    EXPECT_EQ(r->kind, SYMBOL_KEYWORD) << name;
  }
}

// A body over the engine's headers: the text assignments and math calls that the engine's own
// code writes check without a message.
TEST(EngineHeaders, TextAndMathCallsCheckClean) {
  Memc<SymbolPtr> keywords;
  MakeKeywordSymbols(keywords);
  CodeSources sources;
  Memc<CodeMacro> macros;
  Memc<SymbolPtr> symbols;
  ParseHeader(sources, Str((RepoRoot() + "/KV.h").c_str()), macros, symbols, false);
  Source src;
  src.parse = true;
  // Line indexes start at 0, so the declarations stand on index 3 and the seven statements to
  // check on 4 to 10.
  src.setText(Str("namespace KV {\nvoid caller()\n{\n   Str s; Flt f = 1; Int i = 2; CChar *w = nullptr;\n"
                  "   s = \"a\";\n   s = u\"a\";\n   s = w;\n   f = Abs(f);\n   i = Abs(i);\n   f = Min(f, PI);\n   i = Max(i, 3);\n}\n}"));
  src.relink();
  SymbolPtr list = FindSymbol(Str("KV\\caller"));
  ASSERT_TRUE(list && list->members.count == 1);
  Memc<CompileMessage> messages;
  src.analyseFunction(list->members[0].resource(), &messages);
  // Each statement after the declarations (line 3) through the compiler.
  Int statements = 0;
  // A from of -1 means that no statement start is known. After the opening brace the first ';'
  // only sets from, and the other declarations are dropped by the line test.
  for (Int t = 0, from = -1; t < src.tokens.count; t++) {
    if (src.tokens[t]->is('{') || src.tokens[t]->is('}')) from = -1;
    if (!src.tokens[t]->is(';')) continue;
    if (from >= 0 && t > from && src.tokens[from]->line->index > 3) {
      ExprItem r;
      EXPECT_EQ(CompileExpression(src, from, t - 1, r, messages, -1, false), COMPILE_COMPLETE)
          << Txt(TokenRangeText(src.tokens, from, t - 1));
      statements++;
    }
    from = t + 1;
  }
  // Guards the loop itself: if it skipped statements, the checks inside would pass without having
  // run.
  EXPECT_EQ(statements, 7);
  // The analysis and the compiler wrote to the same list, so messages from both are reported here.
  for (Int i = 0; i < messages.count; i++) ADD_FAILURE() << Txt(messages[i].text);
}

} // namespace
} // namespace Edit
} // namespace KV
