// The expression compiler: an expression's tokens reduced to one typed item (`ExprItem`) by
// operator precedence, with names, member access, casts, calls and overloads resolved, for the
// tooltips, completion and go-to-definition of the code editor. It generates no code.
//
// The code editor runs on the main thread only; nothing here takes a lock.
#pragma once
#include "edit/code/Source.h"
#include "edit/code/TokenRecord.h"
#include "misc/Text.h"

namespace KV {

// Result codes of a compilation.
enum CompileResult : Int {
  COMPILE_FAILED = 0,   // no item left
  COMPILE_PARTIAL = 1,  // more than one item left, or the target not resolved
  COMPILE_COMPLETE = 2, // one item left, or the target resolved
};

// One item of an expression: a token at first, then a sub-expression as the list is reduced.
struct ExprItem {
  Str text;             // the token's text; a resolved item's type name; a constant's value
  Bool value = false;   // a variable, function, enum element, literal or result (not a type or keyword)
  Bool target = false;  // is or holds the target token
  Bool memberAccess = false;
  Bool leftToRight = true;
  Bool constant = false;
  Bool temporary = false;
  Bool call = false;    // an operation node of the call pass
  Bool failed = false;  // a node that could not be typed: nothing reduces over it
  Int precedence = 0;   // 0 for items that are not operators
  Int kind = 0;         // token kind: 2 operator, 3 keyword, 4 name; 8, 9 strings; 10 constants
  Int basicType = 0;
  TypeDesc type;        // its type symbol is the item's symbol
  SymbolPtr named;      // the symbol the item names, before its type was resolved
  Memc<ExprItem> object;   // what a member, "()" or "[]" is applied to
  Memc<ExprItem> op;       // an operation node's operator or called item
  Memc<ExprItem> operands; // an operation node's operands or arguments
  Token *token = nullptr;  // the token the item started from

  Symbol *symbol() const { return type.type.resource(); }
  Bool is(CChar8 *s) const { return EqualText(text.text(), s, true); }
  Bool isOperator() const { return kind == TOKEN_OPERATOR && !value; }
};

// Compiles tokens first..last of the source into result; target is a token index or -1.
// Messages are appended in the order the nodes meet them.
Int CompileExpression(Edit::Source &src, Int first, Int last, ExprItem &result, Memc<CompileMessage> &messages,
                      Int target, Bool acceptList);
// Sets a symbol into an item: a value's type resolved through typedefs, variables, functions and
// template bindings, unless the item is the target.
void SetItemSymbol(ExprItem &item, Symbol *symbol);
// The truth of a constant item.
Bool ConstantTruth(const ExprItem &item);

} // namespace KV
