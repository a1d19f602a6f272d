// The code editor's preprocessor and declaration parser over any text (each input byte one
// character): the lines are preprocessed with their own definitions applied, then parsed, and every
// symbol is sized and described. Seeds: small sources of every construct the parser knows.
#include "tools/fuzz/Fuzz.h"
#include "edit/code/Parser.h"
#include "edit/code/Preprocess.h"
#include "edit/code/TokenRecord.h"

using namespace KVFuzz;

void WriteSeeds(const std::string &folder) {
  const std::vector<std::string> texts = {
      "namespace N { int a; }\nnamespace N { int b; }",
      "class C\n{\npublic:\n   int get(int i) const;\n};\nint C::get(int i) const { return i; }",
      "int (*p)(int a);\nint (*table[4])(int);\nint a[N];\nint b[3][2];",
      "class A {};\nclass B : public A, private A { protected: int x; };\nclass B {};",
      "typedef unsigned int T;\ntypedef struct { int x; } Anon;\nenum { A0, A1 = 5 };\nenum E : int { X };",
      "template<class T, int N> class Arr { T data[N]; T &operator[](int i); operator T*() const; };",
      "#define F(x) x+1\n#define CAT(a,b) a##b\n#if defined(F) && !B\nint CAT(x,y) = F(2);\n#else\nint z;\n#endif",
      "#define LONG \\\n  int \\\n  y\nLONG;\n#define R R+1\nint a = R;\n#undef R\n#elif\n#endif",
      "struct S { S(int); ~S(); S &operator/=(int); static int n; union { int u; char c; }; } s(5), *ps;",
      "void f(char c, unsigned short s, const int *const q = 0) { class Inner {}; int local; }",
  };
  for (size_t i = 0; i < texts.size(); i++) SaveSeed(folder, "code" + std::to_string(i), texts[i].data(), texts[i].size());
}

FUZZ_TARGET(data, size) {
  static Memc<SymbolPtr> keywords;
  if (!keywords.count) MakeKeywordSymbols(keywords);
  std::u16string text;
  for (size_t i = 0; i < size; i++)
    if (data[i]) text += Char(data[i]);
  {
    Edit::Source s;
    s.setText(Str(text.c_str()));
    s.relink();
    Memc<CodeMacro> macros;
    Memc<CondState> stack;
    Memc<TextSpan> params;
    for (Int i = 0; i < s.lineCount(); i++) s.preprocessLine(macros, i, params, true, stack);
    s.rebuildTokens();
    ParseSource(s);
    for (Int i = 0; i < s.defined.count; i++)
      if (Symbol *sym = s.defined[i].get()) {
        sym->size();
        sym->definition();
        sym->callSignature(0);
        sym->help();
        sym->dottedName();
        sym->valueType.text();
      }
    s.parse = true; // the editing path: active macros, then the parse on relink
    s.relink();
  }
  DeclarationMessages.clear();
  return 0;
}
