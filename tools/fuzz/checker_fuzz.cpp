// The code editor's statement checker and expression compiler over any function body (each input
// byte one character, the body placed inside a method of a small class): the body is analysed,
// then every statement between ';', '{' and '}' is compiled, alone and with each of its tokens
// as the target, and looked up as the editor's tooltips do. Seeds: bodies of every statement kind
// and of the constructs the compiler types.
#include "tools/fuzz/Fuzz.h"
#include "edit/code/Checker.h"
#include "edit/code/Expression.h"
#include "edit/code/Parser.h"

using namespace KVFuzz;

void WriteSeeds(const std::string &folder) {
  const std::vector<std::string> texts = {
      "if(a) b = 1; else { c = 2; }\nfor(int i = 0; i < 3; i++) v += i;\nwhile(a) a--;\ndo { b++; } while(b < 3);",
      "switch(x) { case 1: return 2; default: break; }\nfor(int v : list) sum += v;\nagain: goto again;",
      "if x; for(a; b) c; while(a; do else } return",
      "int k = sizeof(arr) + sizeof(int) * 2; float f = (float)k; double d = static_cast<double>(f);",
      "this->v = v + 1; w.v = -w.v * 2; o = o + o; int *p = &v; *p = 3; p[1] = 2; v = v ? 1 : 2;",
      "m(1); m(1.5); m(\"s\"); m(null); m(k, 2); C::s(); this.m(v).v;",
      "auto f = [&](int a) { return a; }; int g{1}; return {{a, b}};",
      "a = b = c; a - b - c; !0 && 1 || null; 1.5d; 'x'; L\"y\"; (a, b); o.;",
  };
  for (size_t i = 0; i < texts.size(); i++) SaveSeed(folder, "body" + std::to_string(i), texts[i].data(), texts[i].size());
}

FUZZ_TARGET(data, size) {
  static Memc<SymbolPtr> keywords;
  if (!keywords.count) MakeKeywordSymbols(keywords);
  std::u16string text = u"class C\n{\npublic:\n   int v, arr[N];\n   C o, *ptr;\n   int m(int a);\n   int m(float a);\n"
                        u"   static void s();\n   C operator+(const C &c) const;\n   void fuzzed(C w, int k)\n   {\n";
  for (size_t i = 0; i < size; i++)
    if (data[i]) text += Char(data[i]);
  text += u"\n   }\n};";
  {
    Edit::Source s;
    s.parse = true;
    s.setText(Str(text.c_str()));
    s.relink();
    SymbolPtr list = FindSymbol(Str("C\\fuzzed"));
    if (list)
      for (Int i = 0; i < list->members.count; i++) {
        Memc<CompileMessage> messages;
        s.analyseFunction(list->members[i].resource(), &messages);
      }
    Int from = 0;
    for (Int t = 0; t < s.tokens.count; t++) {
      const Token &k = *s.tokens[t];
      if (!k.is(';') && !k.is('{') && !k.is('}') && t + 1 < s.tokens.count) continue;
      const Int last = k.is(';') || k.is('{') || k.is('}') ? t - 1 : t;
      if (last >= from && last - from < 256) {
        ExprItem r;
        Memc<CompileMessage> messages;
        CompileExpression(s, from, last, r, messages, -1, false);
        ConstantTruth(r);
        for (Int target = from; target <= last && target < from + 16; target++) {
          CompileExpression(s, from, last, r, messages, target, (target & 1) != 0);
          s.symbolAt(target, (target & 2) != 0);
        }
        Bool value;
        Int ptr, code;
        s.expressionType(last, value, ptr, nullptr, code, -1, false);
        s.tokenRangeText(from, last);
      }
      from = t + 1;
    }
  }
  DeclarationMessages.clear();
  return 0;
}
