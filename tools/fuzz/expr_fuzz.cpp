// The expression calculator over any text (each input byte one character), with two named values.
// Seeds: one call of every function and one use of every operator, from the calculator's own
// tables, and a few longer expressions.
#include "tools/fuzz/Fuzz.h"
#include "misc/Expr.h"

using namespace KVFuzz;

void WriteSeeds(const std::string &folder) {
  std::vector<std::string> texts = {"2*(3+4)", "0x10 << 2", "Length(Vec(1,2,2))", "-x + v * 1e3 % 7",
                                    "Vec4(1,2,3,4) == Vec4(1,2,3,4) && !0 ^^ ~5", "((((1))))", "1.5e-3 // 2 ** 0.5"};
  for (const ExprFunction &f : ExprFunctions) {
    std::string t = std::string(f.name) + "(";
    for (Int i = 0; i < f.arity; i++) t += i ? ", " + std::to_string(i + 1) + ".5" : "Vec(1,2,3)";
    texts.push_back(t + ")");
  }
  for (const ExprOperator &o : ExprOperators)
    if (o.arity == 1) texts.push_back(std::string(o.text) + "3");
    else if (o.arity == 2) texts.push_back("7 " + std::string(o.text) + " 2.5");
  for (size_t i = 0; i < texts.size(); i++) SaveSeed(folder, "expr" + std::to_string(i), texts[i].data(), texts[i].size());
}

FUZZ_TARGET(data, size) {
  std::u16string text;
  for (size_t i = 0; i < size; i++)
    if (data[i]) text += Char(data[i]);
  const ExprNamedValue values[] = {{u"x", ExprValue::fromInt(-3)}, {u"v", ExprValue::fromReal(0.25)}};
  ExprValue out;
  EvalExpr(out, text.c_str(), values, 2);
  EvalExprInt(text.c_str());
  return 0;
}
