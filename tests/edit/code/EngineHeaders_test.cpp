// The engine's own public headers through the header parse: everything KV.h includes is read, and
// its classes, methods and enums are found by name.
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

std::string RepoRoot() {
  std::string f = __FILE__;
  return f.substr(0, f.rfind("/tests/edit/code/"));
}

TEST(EngineHeaders, ParseAndFindByName) {
  Memc<SymbolPtr> keywords;
  MakeKeywordSymbols(keywords);
  CodeSources sources;
  Memc<CodeMacro> macros;
  Memc<SymbolPtr> symbols;
  DeclarationMessages.clear();
  ParseHeader(sources, Str((RepoRoot() + "/KV.h").c_str()), macros, symbols, false);
  EXPECT_EQ(DeclarationMessages.count, 0);
  EXPECT_GT(sources.sources.count, 150);
  EXPECT_GT(symbols.count, 5000);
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
  };
  for (const Case &c : cases) {
    SymbolPtr s = FindSymbol(Str(c.name));
    ASSERT_TRUE(s) << c.name;
    EXPECT_GT(s->definitions, 0) << c.name;
    EXPECT_EQ(s->kind, c.kind) << c.name;
    EXPECT_TRUE(s->source) << c.name;
  }
  SymbolPtr i = FindSymbol(Str("KV\\Int"));
  ASSERT_TRUE(i && i->valueType.type);
  EXPECT_EQ(Txt(i->valueType.type->name), Txt("int32_t"));
}

} // namespace
} // namespace Edit
} // namespace KV
