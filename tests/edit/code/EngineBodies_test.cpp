// The engine's own function bodies through the statement checker: every function defined in the
// sources of misc/ and math/ (with the engine's headers parsed first) is analysed and gives no
// message; every statement's expression then goes through the compiler, which ends on each.
#include "edit/code/Checker.h"
#include "edit/code/Expression.h"
#include "edit/code/Parser.h"
#include "edit/code/Preprocess.h"

#include "CodeTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace KV {
namespace Edit {
namespace {

std::string RepoRoot() {
  std::string f = __FILE__;
  return f.substr(0, f.rfind("/tests/edit/code/"));
}

std::string Narrow(const Str &s) {
  std::string out;
  for (Int i = 0; i < s.length(); i++) out += s.charAt(i) < 128 ? char(s.charAt(i)) : '?';
  return out;
}

TEST(EngineBodies, MiscAndMathCheck) {
  Memc<SymbolPtr> keywords;
  MakeKeywordSymbols(keywords);
  // The engine's headers first, so that the sources' types are known.
  CodeSources headers;
  Memc<CodeMacro> macros;
  Memc<SymbolPtr> symbols;
  ParseHeader(headers, Str((RepoRoot() + "/KV.h").c_str()), macros, symbols, false);
  std::vector<std::string> files;
  for (const char *dir : {"misc", "math"})
    for (auto &e : std::filesystem::directory_iterator(RepoRoot() + "/" + dir))
      if (e.path().extension() == ".cpp") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  ASSERT_GT(files.size(), 50u);
  Int functions = 0, statements = 0, complete = 0, compilerMessages = 0;
  std::vector<std::string> found;
  for (const std::string &path : files) {
    Source src;
    src.parse = true;
    ASSERT_TRUE(src.load(Str(path.c_str()))) << path;
    Memc<SymbolPtr> bodies;
    for (Int i = 0; i < src.defined.count; i++)
      if (Symbol *s = src.defined[i].get())
        if (s->kind == SYMBOL_FUNC && (s->flags & SF_BODY) && s->source == &src) IncludeSymbol(bodies, s);
    for (Int i = 0; i < bodies.count; i++) {
      Memc<CompileMessage> messages;
      src.analyseFunction(bodies[i].resource(), &messages);
      functions++;
      // Every statement's expression through the compiler: it ends, whatever the code.
      const Int open = src.bodyStart(bodies[i]->nameToken);
      Int from = open + 1, depth = 0;
      for (Int t = open; t < src.tokens.count; t++) {
        const Token &k = *src.tokens[t];
        if (k.is('{')) depth++;
        else if (k.is('}')) depth--;
        if (k.is(';') || k.is('{') || k.is('}')) {
          if (t > from) {
            ExprItem r;
            Memc<CompileMessage> m;
            Int code = CompileExpression(src, from, t - 1, r, m, -1, false);
            statements++;
            complete += code == COMPILE_COMPLETE;
            compilerMessages += m.count;
          }
          from = t + 1;
        }
        if (!depth) break;
      }
      for (Int m = 0; m < messages.count; m++)
        found.push_back(path.substr(path.rfind('/') + 1) + ":" +
                        std::to_string(messages[m].line ? messages[m].line->index + 1 : 0) + ": " + Narrow(messages[m].text));
    }
  }
  EXPECT_GT(functions, 1000);
  // The compiler's figures over real code (it types only part of the engine's C++).
  RecordProperty("statements", statements);
  RecordProperty("complete", complete);
  RecordProperty("compilerMessages", compilerMessages);
  EXPECT_GT(complete, 0);
  for (const std::string &f : found) std::printf("%s\n", f.c_str());
  EXPECT_EQ(found.size(), 0u);
}

} // namespace
} // namespace Edit
} // namespace KV
