// Overload resolution: every candidate function scored against a call's argument items by the
// conversions of its arguments (basic types, pointers, constructors, conversion operators and
// base classes), the best one chosen and an ambiguity reported.
//
// The code editor runs on the main thread only; nothing here takes a lock.
#pragma once
#include "edit/code/Expression.h"

namespace KV {

struct Candidate {
  SymbolPtr function;
  Int score = 0;
};

// Score of a value of one basic type code converted to another: 4 the same, 3 widening, 2 lossy,
// 0 none (codes 1 to 11; anything else 0).
Int BasicConversion(Int from, Int to);
// A built-in argument (basic type code, pointer count) against a parameter type.
Int ParamTypeScore(Symbol *paramType, Int paramPtr, Int argBasic, Int argPtr, const Memc<TypeDesc> *bindings);
// A class-typed argument through constructors, conversion operators and base classes; visited
// holds the argument types met on the way, so that cycles end.
Int ClassConversionScore(Symbol *argType, Int argPtr, Symbol *paramType, Int paramPtr, const Memc<TypeDesc> *bindings,
                         Memc<Symbol *> &visited);
// One argument against one parameter symbol: 0 to 4.
Int ArgumentScore(const ExprItem &arg, Symbol *param, const Memc<TypeDesc> *bindings);
// The template bindings of a candidate: the bound arguments as they are, the positional ones
// (explicit template arguments of the call) bound to the function's parameter at their position.
void CandidateBindings(Symbol *function, const Memc<TypeDesc> &args, Memc<TypeDesc> &out);
// Scores every Function of the list with definitions and appends it.
void AddCandidates(Memc<Candidate> &list, const Memc<SymbolPtr> &functions, const Memc<ExprItem> &args, Int firstArg,
                   const Memc<TypeDesc> &templateArgs, Bool memberBonus);
// The chosen function, after duplicates are dropped and the list is sorted; none (with the
// message) without candidates. An ambiguity gives its messages and the first is used.
Symbol *ResolveCandidates(Memc<Candidate> &list, const Memc<ExprItem> &args, Int firstArg, Memc<CompileMessage> &messages,
                          const Token *callToken);

} // namespace KV
