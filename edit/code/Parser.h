// The declaration parser: the three passes that turn a token list into code symbols (namespaces,
// classes, enums, typedefs, template parameters, function lists, functions, parameters and
// variables), and the readers they share (type names, declarators, parameter lists).
// Sections: passes, readers.
//
// A tolerant recogniser: it reports nothing and passes over what it does not know. The code
// editor runs on the main thread only; nothing here takes a lock.
#pragma once
#include "edit/code/Source.h"

namespace KV {

typedef Memc<Token *> TokenList;

// --- passes ---
void ParseTopLevel(Memc<SymbolDef> &defined, Memc<SymbolDecl> &declared, TokenList &tokens, Symbol *scope);
void ResolveTypedefsAndBases(Memc<SymbolDef> &defined, TokenList &tokens);
void ParseDeclarations(Memc<SymbolDef> &defined, TokenList &tokens);
// The three passes over one source's tokens into its own lists.
void ParseSource(Edit::Source &s);

// --- readers ---
// The keyword symbol of a native name the keyword table lacks: "char16_t", the platform's type
// of the engine's Char, reads as "char" (as "wchar_t" does); none for any other token.
SymbolPtr NativeTypeName(const Token &t);
UInt AccessFlags(Int access);
void MergeTypeDesc(TypeDesc &desc, const TypeDesc &other);
Symbol *ReadTypeName(TokenList &t, Int &pos, Symbol *scope, Memc<TypeDesc> *templateArgs, Symbol **qualifier,
                     Int *lastName, Bool allowSuper);
void ParseDeclarator(Symbol *type, Memc<SymbolDef> &defined, TokenList &t, Int &pos, Int typeFirst,
                     const Memc<TypeDesc> &templateArgs, Symbol *qualifier);
void SkipExpression(TokenList &t, Int &pos, Symbol *scope, Bool templateMode);
Bool IsDeclaration(TokenList &t, Int &pos, Symbol *&out, Memc<TypeDesc> &templateArgs, Symbol *scope);
Int StatementStart(const TokenList &t, Int index);
Bool IsStatementStart(const TokenList &t, Symbol *type, Int index);
void MarkTemplateCall(TokenList &t, Int index);

} // namespace KV
