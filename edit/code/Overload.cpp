// Overload resolution: the basic conversion table, parameter types, constructor and class
// conversions, argument scores, candidates and the choice among them.
#include "edit/code/Overload.h"

#include "misc/Sort.h"

namespace KV {

// --- basic conversions ---
namespace {
// Rows: the target code, columns: the source code (1 void .. 11 enum).
const Byte Conversions[11][11] = {
    {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, // void
    {0, 4, 2, 2, 2, 2, 2, 2, 2, 2, 2}, // bool
    {0, 3, 4, 2, 2, 2, 2, 2, 3, 2, 2}, // 8-bit integer
    {0, 3, 3, 4, 2, 2, 2, 2, 3, 3, 2}, // 16-bit integer
    {0, 3, 3, 3, 4, 2, 2, 2, 3, 3, 3}, // 32-bit integer
    {0, 3, 3, 3, 3, 4, 2, 2, 3, 3, 3}, // 64-bit integer
    {0, 3, 3, 3, 2, 2, 4, 2, 0, 0, 0}, // 32-bit float
    {0, 3, 3, 3, 3, 2, 3, 4, 0, 0, 0}, // 64-bit float
    {0, 0, 3, 2, 2, 2, 0, 0, 4, 2, 0}, // 8-bit character
    {0, 0, 3, 3, 2, 2, 0, 0, 3, 4, 0}, // 16-bit character
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, // enum: decided by the symbols
};
} // namespace

Int BasicConversion(Int from, Int to) {
  if (from < 1 || from > 11 || to < 1 || to > 11) return 0;
  return Conversions[to - 1][from - 1];
}

// --- parameter types ---
namespace {
// A parameter's type through typedefs and bound template parameters; ptr gets the total pointer
// count (array dimensions count as pointers: an array argument decays).
Symbol *ResolveParam(const Symbol *param, const Memc<TypeDesc> *bindings, Int &ptr) {
  ptr = 0;
  if (!param) return nullptr;
  Int constBits, pc;
  Symbol *t = ResolveType(param->valueType.type.resource(), constBits, pc, bindings);
  ptr = param->valueType.ptrCount + param->valueType.dims.count + pc;
  return t;
}

// A Function List named name directly inside scope.
Symbol *ListIn(Symbol *scope, const Str &name) {
  if (!scope) return nullptr;
  SymbolPtr p = FindInScope(name, scope, nullptr, false, NewStamp());
  return p && p->kind == SYMBOL_FUNC_LIST ? p.resource() : nullptr;
}

// A definition with a body that repeats the signature of an earlier member (the declaration).
Bool RepeatsEarlier(const Symbol &list, Int i) {
  const Symbol *f = list.members[i].resource();
  if (!f || !(f->flags & SF_BODY)) return false;
  for (Int k = 0; k < list.members.count; k++)
    if (k != i && list.members[k] && list.members[k]->sameSignature(*f)) return true;
  return false;
}

// Constructors that convert one value: one parameter, or a defaulted second one.
template <typename Visit> void ForConvertingCtors(Symbol *cls, Visit visit) {
  if (!cls || cls->kind != SYMBOL_CLASS) return;
  Symbol *list = ListIn(cls, cls->name);
  if (!list) return;
  for (Int i = 0; i < list->members.count; i++) {
    Symbol *f = list->members[i].resource();
    if (!f || !f->isRealFunction() || !f->params.count || !f->params[0]) continue;
    if (f->params.count > 1 && !(f->params[1] && (f->params[1]->flags & SF_INIT))) continue;
    if (RepeatsEarlier(*list, i)) continue;
    if (!visit(f->params[0].resource())) return;
  }
}
} // namespace

Int ParamTypeScore(Symbol *paramType, Int paramPtr, Int argBasic, Int argPtr, const Memc<TypeDesc> *bindings) {
  Int score = 0;
  if (paramPtr == 1 && paramType && paramType->basicType == BASIC_VOID && argPtr != 0) score = 3;
  if (argBasic == BASIC_NONE) return score;
  if (paramPtr == argPtr) {
    Int c = BasicConversion(argBasic, paramType ? paramType->basicType : 0);
    if (c) return c;
  }
  if (paramPtr != 0) return score;
  Bool unbound = false;
  ForConvertingCtors(paramType, [&](Symbol *first) {
    Int ptr;
    Symbol *t = ResolveParam(first, bindings, ptr);
    if (t && t->kind == SYMBOL_TYPENAME) {
      unbound = true;
      return false;
    }
    if (ptr == argPtr && BasicConversion(argBasic, t ? t->basicType : 0) > 0 && score <= 0) score = 1;
    return true;
  });
  return unbound ? 3 : score;
}

Int ClassConversionScore(Symbol *argType, Int argPtr, Symbol *paramType, Int paramPtr, const Memc<TypeDesc> *bindings,
                         Memc<Symbol *> &visited) {
  if (!argType || !paramType) return 0;
  for (Int i = 0; i < visited.count; i++)
    if (visited[i] == argType) return 0;
  visited.add(argType);
  if (argType == paramType && argPtr == paramPtr) return 4;
  Int best = 0;
  if (paramPtr == 0)
    ForConvertingCtors(paramType, [&](Symbol *first) {
      Int ptr;
      Symbol *t = ResolveParam(first, bindings, ptr);
      if ((t == argType && ptr == argPtr) || (t && t->kind == SYMBOL_TYPENAME)) {
        best = std::max(best, 3);
        return false;
      }
      return true;
    });
  if (argPtr == 0 && argType->kind == SYMBOL_CLASS)
    if (Symbol *casts = ListIn(argType, Str("operator cast")))
      for (Int i = 0; i < casts->members.count; i++) {
        Symbol *f = casts->members[i].resource();
        if (!f || RepeatsEarlier(*casts, i)) continue;
        Int constBits, pc;
        Symbol *r = ResolveType(f->valueType.type.resource(), constBits, pc, bindings);
        const Int rPtr = f->valueType.ptrCount + pc;
        best = std::max(best, ParamTypeScore(paramType, paramPtr, r ? r->basicType : 0, rPtr, bindings) - 1);
        best = std::max(best, ClassConversionScore(r, rPtr, paramType, paramPtr, bindings, visited) - 1);
      }
  if (argType->kind == SYMBOL_CLASS)
    for (Int i = 0; i < argType->bases.count; i++) {
      Int constBits, pc;
      Symbol *b = ResolveType(argType->bases[i].type.resource(), constBits, pc, bindings);
      best = std::max(best, ClassConversionScore(b, argPtr, paramType, paramPtr, bindings, visited));
    }
  return best;
}

namespace {
// A parameter written as a template instance (Box<float>, or Box<T> with the function's T bound):
// the instance's arguments bind the class's own parameters, ahead of the bindings given, so that
// its constructors and conversions see the inner parameter bound. An argument naming an unbound
// template parameter binds nothing.
void Rebind(const Symbol *param, const Memc<TypeDesc> *bindings, Memc<TypeDesc> &out) {
  out.clear();
  if (param)
    for (Int i = 0; i < param->valueType.templateArgs.count; i++) {
      const TypeDesc &a = param->valueType.templateArgs[i];
      if (!a.boundParam || !a.type) continue;
      TypeDesc b = a;
      if (a.type->kind == SYMBOL_TYPENAME) {
        const TypeDesc *bound = nullptr;
        for (Int k = 0; bindings && k < bindings->count && !bound; k++)
          if ((*bindings)[k].boundParam.resource() == a.type.resource()) bound = &(*bindings)[k];
        if (!bound || bound->type.resource() == a.boundParam.resource()) continue;
        b = *bound;
        b.constBits = Byte(((bound->constBits << std::max<Int>(a.ptrCount, 0)) | a.constBits) & 0xFF);
        b.ptrCount = SByte(bound->ptrCount + a.ptrCount);
        b.boundParam = a.boundParam;
      }
      out.add(b);
    }
  for (Int i = 0; bindings && i < bindings->count; i++) out.add((*bindings)[i]);
}
} // namespace

Int ArgumentScore(const ExprItem &arg, Symbol *param, const Memc<TypeDesc> *given) {
  Memc<TypeDesc> rebound;
  Rebind(param, given, rebound);
  const Memc<TypeDesc> *bindings = &rebound;
  Int paramPtr;
  Symbol *type = ResolveParam(param, bindings, paramPtr);
  if (!type) return 0;
  if (type->kind == SYMBOL_TYPENAME) return 3;
  const Int argPtr = arg.type.ptrCount + arg.type.dims.count;
  Int score = std::max(0, ParamTypeScore(type, paramPtr, arg.basicType, argPtr, bindings));
  Memc<Symbol *> visited;
  score = std::max(score, ClassConversionScore(arg.symbol(), argPtr, type, paramPtr, bindings, visited));
  if (paramPtr != 0 && arg.kind != TOKEN_OPERATOR && arg.is("null")) score = std::max(score, 3);
  return score;
}

// --- candidates ---
void CandidateBindings(Symbol *function, const Memc<TypeDesc> &args, Memc<TypeDesc> &out) {
  out.clear();
  for (Int i = 0; i < args.count; i++) {
    const TypeDesc &a = args[i];
    if (a.boundParam) out.add(a);
    else if (function && a.templateIndex < function->templateParams.count) {
      TypeDesc &b = out.New();
      b = a;
      b.boundParam = function->templateParams[a.templateIndex];
    }
  }
}

void AddCandidates(Memc<Candidate> &list, const Memc<SymbolPtr> &functions, const Memc<ExprItem> &args, Int firstArg,
                   const Memc<TypeDesc> &templateArgs, Bool memberBonus) {
  const Int argCount = std::max(args.count - firstArg, 0);
  Memc<TypeDesc> bindings;
  for (Int f = 0; f < functions.count; f++) {
    Symbol *fn = functions[f].resource();
    if (!fn || fn->kind != SYMBOL_FUNC || fn->definitions == 0) continue;
    if (const Symbol *l = fn->parent.resource())
      if ((l->nameIs("operator*") || l->nameIs("operator&") || l->nameIs("operator+") || l->nameIs("operator-")) &&
          fn->params.count != argCount)
        continue;
    CandidateBindings(fn, templateArgs, bindings);
    Int score = memberBonus ? 5 : 0;
    const Int n = std::max(fn->params.count, argCount);
    for (Int i = 0; i < n; i++) {
      if (i < fn->params.count && i < argCount) score += ArgumentScore(args[firstArg + i], fn->params[i].resource(), &bindings) + 1;
      else if (i < fn->params.count) {
        if (!(fn->params[i] && (fn->params[i]->flags & SF_INIT))) score -= 5;
      } else
        score -= 5;
    }
    Candidate &c = list.New();
    c.function = functions[f];
    c.score = score;
  }
}

Symbol *ResolveCandidates(Memc<Candidate> &list, const Memc<ExprItem> &args, Int firstArg, Memc<CompileMessage> &messages,
                          const Token *callToken) {
  if (!list.count) {
    AddCompileMessage(messages, Str("No function/operator found able to process command"), callToken);
    return nullptr;
  }
  // A declaration and its definition elsewhere are one candidate: the declaration stays, the
  // definition goes (when the later one has no body, the earlier one goes instead).
  for (Int j = list.count - 1; j >= 1; j--) {
    const Symbol *later = list[j].function.resource();
    for (Int k = 0; k < j; k++) {
      const Symbol *earlier = list[k].function.resource();
      if (!later || !earlier || !earlier->sameSignature(*later)) continue;
      if (later->flags & SF_BODY) list.removeAt(j, true);
      else {
        list.removeAt(k, true);
        j--;
      }
      break;
    }
  }
  SortElms(&list[0], list.count, [](const Candidate &a, const Candidate &b) { return a.score - b.score; }, true);
  if (list.count >= 2 && list[0].score == list[1].score) {
    Str text("Multiple function candidates found for ");
    text += list[0].function->dottedName();
    text += '(';
    for (Int i = firstArg; i < args.count; i++) {
      if (i > firstArg) text += ", ";
      text += args[i].type.text(args[i].basicType);
    }
    text += ')';
    AddCompileMessage(messages, text, callToken);
    for (Int i = 0; i < list.count && list[i].score == list[0].score; i++) {
      const Symbol *f = list[i].function.resource();
      const Token *name = f->source && UInt(f->nameToken) < UInt(f->source->tokens.count) ? f->source->tokens[f->nameToken] : nullptr;
      AddCompileMessage(messages, Str("   ") + f->definition(), name);
    }
  }
  return list[0].function.resource();
}

} // namespace KV
