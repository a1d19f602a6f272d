// The analysis hooks of the searches and the suggestion list, with the parser's token links
// standing in until the statement checker and the expression compiler install theirs.
#include "edit/code/CodeEditor.h"

namespace KV {
namespace Edit {

CodeAnalysis CodeAnalysisCalls;

Symbol *SymbolAtToken(Source &source, Int tokenIndex) {
  if (CodeAnalysisCalls.symbolAt) return CodeAnalysisCalls.symbolAt(source, tokenIndex);
  if (UInt(tokenIndex) >= UInt(source.tokens.count)) return nullptr;
  Token &t = *source.tokens[tokenIndex];
  if (t.symbol) return t.symbol.resource();
  if (t.type != TOKEN_CODE && t.type != TOKEN_KEYWORD) return nullptr;
  SymbolPtr found = FindVisible(t.text.asStr(), t.scope);
  return found.resource();
}

Bool ExpressionTypeAt(Source &source, Int tokenIndex, TypeDesc &out) {
  if (CodeAnalysisCalls.expressionType) return CodeAnalysisCalls.expressionType(source, tokenIndex, out);
  Symbol *s = SymbolAtToken(source, tokenIndex);
  if (!s) return false;
  out.reset(true);
  if (s->holdsValue()) {
    out = s->valueType;
    return Bool(out.type);
  }
  if (s->isType() || s->kind == SYMBOL_NAMESPACE || s->kind == SYMBOL_CLASS || s->kind == SYMBOL_ENUM) {
    out.type = SymbolPtr::Of(s);
    out.flags |= 0x80000000u; // a type or namespace named itself, not a value of it
    return true;
  }
  return false;
}

} // namespace Edit
} // namespace KV
