// Code symbols: the store and its handles, type descriptors, navigation, base walks and lookups,
// visibility, sizes, texts, keyword symbols, set-up and retire.
#include "edit/code/Symbol.h"

#include "edit/code/Source.h"
#include "edit/code/TokenRecord.h"
#include "misc/Char.h"
#include "misc/Text.h"

namespace KV {

// --- the store and its handles ---
namespace {
// Gives the index where the last part of a full name starts, with either slash as separator: for
// KV\Edit the separator sits at 2, so the result is 3. A name without separator gives 0, the whole
// name.
Int LastNamePart(const Str &full) {
  for (Int i = full.length() - 1; i >= 0; i--)
    if (full.charAt(i) == '\\' || full.charAt(i) == '/') return i + 1;
  return 0;
}
// The store's load callback. No data is read: a symbol starts from its name alone, and it succeeds
// for whatever name it is given. SB_CAPS is worked out here once, which is why setUp() and
// retire() carry that bit over when they reset the others.
Bool LoadSymbol(Symbol &s, ResourceElm &elm) {
  s.fullName = elm.name;
  s.name = Str(elm.name.text() + LastNamePart(elm.name));
  s.bits = AllCaps(s.name) ? SB_CAPS : 0;
  return true;
}
} // namespace

// Declared before the lists below in this file, so that they go first at exit.
// Large blocks: a handle finds its record by a walk over the blocks, and the engine's headers
// alone hold tens of thousands of symbols.
ResourceStoreOf<Symbol> CodeSymbolStore(4096, LoadSymbol);
namespace {
// Names are the code's own: case counts.
const Bool StoreSetUp = (CodeSymbolStore.caseSensitive = true, CodeSymbolStore.mode = RESOURCE_NULL, true);
} // namespace

// While set, Counts() accepts only symbols that have been through setUp(), so a lookup passes over
// records that have definitions but are not set up.
Bool HeaderParseActive = false;
// The process-wide symbol lists live beside the store, which must outlive them.
Memc<SymbolPtr> EngineSymbols, WorkSymbols, ActiveSymbols;

// Goes through the store's get(), where FindSymbol() below uses find(). Use this one to make a
// symbol and FindSymbol() to ask about one. An empty name gives an empty handle in both.
SymbolPtr SymbolByName(const Str &fullName) {
  SymbolPtr p;
  if (fullName.length()) p.get(fullName);
  return p;
}
SymbolPtr FindSymbol(const Str &fullName) {
  if (!fullName.length()) return SymbolPtr();
  return SymbolPtr::find(fullName);
}

// Marks one walk over the symbols. Each walk writes its stamp into the symbols it visits, so "seen
// already" is a comparison and no clean-up pass is needed. The base is generated once and a
// counter is added to one of its four parts, so stamps differ from call to call until the 32-bit
// counter wraps.
UID NewStamp() {
  static UID base = UID().generate();
  static UInt next = 0;
  UID id = base;
  id.i[1] += ++next;
  return id;
}
// Zero makes each suffix a generated random one; another value makes the suffixes count up from
// it, which gives repeatable names.
UInt NameSuffixCounter = 0;
Str NewNameSuffix() { return HexToText(NameSuffixCounter ? NameSuffixCounter++ : UID().generate().i[0], 8); }

// True when upper-casing changes nothing, so names without letters, such as _1, pass as well, and
// so does the empty name.
Bool AllCaps(const Str &name) {
  for (Int i = 0; i < name.length(); i++)
    if (ToUpperChar(name.charAt(i)) != name.charAt(i)) return false;
  return true;
}

// The table is indexed by the basic type code, so its order is fixed by those codes. The cast to
// UInt turns a negative code into a huge one, and one test covers both ends of the range.
CChar8 *BasicTypeName(Int code) {
  static CChar8 *const names[] = {"none", "void", "bool", "byte", "short", "int", "long", "flt", "dbl", "char8", "char", "enum"};
  return UInt(code) < 12 ? names[code] : "none";
}

// --- TypeDesc ---
void TypeDesc::reset(Bool clearArgs) {
  constBits = 0;
  ptrCount = 0;
  flags = 0;
  templateIndex = 255;
  dims.setNum(0);
  boundParam.clear();
  type.clear();
  // Without clearArgs the template arguments stay and just lose their parameter index; 255 is the
  // same "no index" value the descriptor itself gets above.
  if (clearArgs) templateArgs.clear();
  else
    for (Int i = 0; i < templateArgs.count; i++) templateArgs[i].templateIndex = 255;
}

// Two descriptors without a type are equal whatever else they hold. Otherwise the symbol, pointer
// count, const bits and reference bit must agree. Array dimensions take no part.
Bool TypeDesc::equals(const TypeDesc &o) const {
  if (!type && !o.type) return true;
  if (!type || !o.type) return false;
  // Any two template parameters count as the same type here, so declarations that merely name
  // their parameters differently still match.
  if (type.resource() != o.type.resource() && !(type->kind == SYMBOL_TYPENAME && o.type->kind == SYMBOL_TYPENAME))
    return false;
  if (ptrCount != o.ptrCount || constBits != o.constBits || (flags & 1) != (o.flags & 1)) return false;
  if (templateArgs.count != o.templateArgs.count) return false;
  for (Int i = 0; i < templateArgs.count; i++) {
    const TypeDesc &a = templateArgs[i], &b = o.templateArgs[i];
    // Arguments compare through their symbols' value types.
    const TypeDesc *va = a.type ? &a.type->valueType : &a, *vb = b.type ? &b.type->valueType : &b;
    if (a.type.resource() != b.type.resource() && !va->equals(*vb)) return false;
  }
  return true;
}

// Bit l of constBits tells whether level l is const: bit 0 is the base type and bit k the k-th
// pointer, as text() prints them. The byte has room for levels 0 to 7; deeper levels read as not
// const, and setConst() leaves them alone.
Bool TypeDesc::isConst() const {
  Int l = level();
  return l < 8 && ((constBits >> l) & 1);
}
void TypeDesc::setConst(Bool on) {
  Int l = level();
  if (l >= 8) return;
  if (on) constBits |= Byte(1 << l);
  else constBits &= Byte(~(1 << l));
}

// Writes the type as source text. With type int, ptrCount 1 and constBits 3 the result is "const
// int *const": bit 0 puts const in front, bit 1 puts it after the star. basicType is used when
// there is no type symbol.
Str TypeDesc::text(Int basicType) const {
  Str s;
  if (constBits & 1) s = "const ";
  if (type) s += type->dottedName();
  else s += BasicTypeName(basicType);
  for (Int k = 1; k <= ptrCount; k++) {
    if (s.length() && s.lastChar() != '\n') s += ' ';
    s += '*';
    if (k < 8 && ((constBits >> k) & 1)) s += "const";
  }
  // Dimensions are stored innermost first, so {4, 3} prints as [3][4]. The value -2 stands for a
  // pointer among the dimensions, and other values below 1 print as empty brackets.
  for (Int i = dims.count - 1; i >= 0; i--) {
    Int d = dims[i];
    if (d == -2) {
      s += ' ';
      s += '*';
    } else {
      s += '[';
      if (d > 0) s += d;
      s += ']';
    }
  }
  return s;
}

void MergeTypeDesc(TypeDesc &desc, const TypeDesc &other);

// Follows typedefs, variables and bound template parameters until a symbol with no further value
// type is reached, merging each step into this descriptor. A parameter without a binding ends the
// walk and stays as the type.
void TypeDesc::resolve(const Memc<TypeDesc> *bindings) {
  UID stamp = NewStamp();
  for (Int guard = 0; type && guard < 256; guard++) {
    Symbol *t = type.resource();
    // A symbol already stamped in this walk means the chain has come back on itself, as with
    // typedefs that name each other.
    if (t->typeStamp.i[0] == stamp.i[0] && t->typeStamp.i[1] == stamp.i[1] && t->typeStamp.i[2] == stamp.i[2] &&
        t->typeStamp.i[3] == stamp.i[3])
      break;
    t->typeStamp = stamp;
    if (t->kind == SYMBOL_TYPENAME) {
      const TypeDesc *bound = nullptr;
      if (bindings)
        for (Int i = 0; i < bindings->count && !bound; i++)
          if ((*bindings)[i].boundParam.resource() == t) bound = &(*bindings)[i];
      if (!bound) break;
      // The merge writes into this descriptor, which may itself own the binding being read, so it
      // works from a copy. The value type below is copied in the same way.
      TypeDesc b = *bound;
      MergeTypeDesc(*this, b);
    } else if (t->valueType.type) {
      TypeDesc v = t->valueType;
      MergeTypeDesc(*this, v);
    } else break;
    // The merge left the type where it was, so another round could not get further.
    if (type.resource() == t) break;
  }
}

// --- stamps ---
namespace {
Bool SameStamp(const UID &a, const UID &b) {
  return a.i[0] == b.i[0] && a.i[1] == b.i[1] && a.i[2] == b.i[2] && a.i[3] == b.i[3];
}
const UID ZeroStamp;
} // namespace

// --- navigation ---
Symbol *Symbol::owner() const {
  Symbol *p = parent.resource();
  while (p && p->kind == SYMBOL_FUNC_LIST) p = p->parent.resource();
  return p;
}
// The class around this symbol, itself included. The climb passes through function lists,
// functions, variables and local spaces, and gives up at other kinds, so an enum or a namespace
// inside the chain yields null.
Symbol *Symbol::classOf() {
  for (Symbol *s = this; s; s = s->parent.resource()) {
    if (s->kind == SYMBOL_CLASS) return s;
    if (s->kind < SYMBOL_FUNC_LIST || s->kind > SYMBOL_SPACE) return nullptr;
  }
  return nullptr;
}
Symbol *Symbol::namespaceOf() {
  for (Symbol *s = this; s; s = s->parent.resource())
    if (s->kind == SYMBOL_NAMESPACE) return s;
  return nullptr;
}
// The nearest symbol on the way up, itself included, that is not anonymous.
Symbol *Symbol::namedOf() {
  for (Symbol *s = this; s; s = s->parent.resource())
    if (!(s->flags & SF_ANONYMOUS)) return s;
  return nullptr;
}
// Climbs through local spaces alone. A variable or a class declared inside a function therefore
// gives null here, while anyFunctionOf() below climbs through every kind and finds the function.
Symbol *Symbol::functionOf() {
  for (Symbol *s = this; s; s = s->parent.resource()) {
    if (s->kind == SYMBOL_FUNC) return s;
    if (s->kind != SYMBOL_SPACE) return nullptr;
  }
  return nullptr;
}
Symbol *Symbol::anyFunctionOf() {
  for (Symbol *s = this; s; s = s->parent.resource())
    if (s->kind == SYMBOL_FUNC) return s;
  return nullptr;
}
Bool Symbol::isMethod() const {
  if (!isRealFunction()) return false;
  Symbol *o = owner();
  return o && o->kind == SYMBOL_CLASS;
}
// A function list counts as static as soon as one of its overloads is.
Bool Symbol::isStatic() const {
  if (kind == SYMBOL_FUNC_LIST) {
    for (Int i = 0; i < members.count; i++)
      if (members[i] && (members[i]->flags & SF_STATIC)) return true;
    return false;
  }
  return flags & SF_STATIC;
}
// 0 is private, 1 protected, 2 public. A list has the access of its most open overload: with one
// private and one protected overload the result is 1. Overloads marked SF_OUTSIDE are left out,
// and a list with none remaining counts as public.
Int Symbol::access() const {
  if (kind == SYMBOL_FUNC_LIST) {
    Int best = -1;
    for (Int i = 0; i < members.count; i++)
      if (members[i] && !(members[i]->flags & SF_OUTSIDE)) best = std::max(best, members[i]->access());
    return best < 0 ? 2 : best;
  }
  if (flags & SF_PRIVATE) return 0;
  if (flags & SF_PROTECTED) return 1;
  return 2;
}
Bool Symbol::nameIs(CChar8 *text) const { return EqualText(name.text(), text, true); }
Bool Symbol::isCastKeyword() const {
  return kind == SYMBOL_KEYWORD && (nameIs("sizeof") || nameIs("typeid") || nameIs("dynamic_cast") ||
                                    nameIs("static_cast") || nameIs("const_cast") || nameIs("reinterpret_cast"));
}
// Tells whether two functions are the same overload: equal result type, constness and parameter
// types, in order. Parameter names are not compared, and an empty parameter handle on either side
// makes them differ.
Bool Symbol::sameSignature(const Symbol &o) const {
  if (!valueType.equals(o.valueType)) return false;
  if ((flags & SF_CONST_METHOD) != (o.flags & SF_CONST_METHOD)) return false;
  if (params.count != o.params.count) return false;
  for (Int i = 0; i < params.count; i++) {
    if (!params[i] || !o.params[i]) return false;
    if (!params[i]->valueType.equals(o.params[i]->valueType)) return false;
  }
  return true;
}

// --- lookups ---
Symbol *ResolveType(Symbol *symbol, Int &constBits, Int &ptrCount, const Memc<TypeDesc> *bindings) {
  constBits = 0;
  ptrCount = symbol ? symbol->fnPointerLevel : 0;
  UID stamp = NewStamp();
  while (symbol) {
    if (SameStamp(symbol->typeStamp, stamp)) return symbol;
    symbol->typeStamp = stamp;
    const TypeDesc *next = nullptr;
    if (symbol->kind == SYMBOL_TYPENAME) {
      if (bindings)
        for (Int i = 0; i < bindings->count && !next; i++)
          if ((*bindings)[i].boundParam.resource() == symbol) next = &(*bindings)[i];
      if (!next) return symbol;
    } else if (symbol->valueType.type) next = &symbol->valueType;
    else return symbol;
    // The type found next lies below the pointers gathered so far, so their bits move up by its
    // pointer count. For a variable "P *const v" with P a typedef of "const int *": the first step
    // gives bits 2 and one pointer, the second (2 << 1) | 1 = 5 and two pointers, which reads
    // const int * *const.
    constBits = (constBits << next->ptrCount) | next->constBits;
    ptrCount += next->ptrCount;
    symbol = next->type.resource();
  }
  return symbol;
}

namespace {
// Decides whether a record found by name is a usable hit. A record can outlive its definitions,
// since handles may still hold it, so its presence in the store is not enough.
Bool Counts(const Symbol *s) {
  if (!s || !s->hasDefinitions()) return false;
  return !HeaderParseActive || (s->bits & SB_SET_UP);
}
} // namespace

// Looks a name up in one scope, and on request in the bases of a class. The scope's own symbol
// wins over inherited ones, and bases are tried in declaration order, depth first. A null scope
// means the global one. The stamp must be fresh for each search: a class that already carries it
// is not entered again.
SymbolPtr FindInScope(const Str &name, Symbol *scope, const Memc<TypeDesc> *bindings, Bool searchBases, const UID &stamp) {
  if (!name.length()) return SymbolPtr();
  SymbolPtr hit = scope ? FindSymbol(scope->fullName + Char('\\') + name) : FindSymbol(name);
  if (Counts(hit.resource())) return hit;
  if (searchBases && scope && scope->kind == SYMBOL_CLASS && !SameStamp(scope->baseStamp, stamp)) {
    // Set before the bases are entered, so that a base reached by two paths, or a class that ends
    // up deriving from itself, is searched once.
    scope->baseStamp = stamp;
    for (Int i = 0; i < scope->bases.count; i++) {
      Int cb, pc;
      Symbol *base = ResolveType(scope->bases[i].type.resource(), cb, pc, bindings);
      if (!base) continue;
      // From here on the bindings are the arguments this class gives to that base, since they are
      // what the base's own template parameters stand for.
      SymbolPtr r = FindInScope(name, base, &scope->bases[i].templateArgs, true, stamp);
      if (r) return r;
    }
  }
  return SymbolPtr();
}

// Searches outwards from scope, with the bases of each class on the way, and ends with the global
// scope when s becomes null. Each level takes its own stamp, because a class already searched from
// an inner level must be open again for an outer one.
SymbolPtr FindVisible(const Str &name, Symbol *scope) {
  for (Symbol *s = scope;;) {
    SymbolPtr hit = FindInScope(name, s, nullptr, true, NewStamp());
    // Constructors and destructors are passed over. Inside class Foo the name Foo could first hit
    // a constructor stored as Foo\Foo; the search then goes on outwards and reaches the class.
    if (hit && !hit->ctorOrDtor()) return hit;
    if (!s) return SymbolPtr();
    s = s->owner();
  }
}

// The enclosing scopes win over the namespaces in usings, which are tried only when those give
// nothing, the last one first.
SymbolPtr FindVisibleUsing(const Str &name, Symbol *scope, const Memc<Symbol *> &usings) {
  SymbolPtr hit = FindVisible(name, scope);
  if (hit) return hit;
  for (Int i = usings.count - 1; i >= 0; i--) {
    SymbolPtr r = FindInScope(name, usings[i], nullptr, true, NewStamp());
    if (r && !r->ctorOrDtor()) return r;
  }
  return SymbolPtr();
}

// --- base walks ---
namespace {
// A base may be named through a typedef or a template parameter, so the walks below compare the
// resolved class. The const bits and pointer count mean nothing for a base and are dropped.
Symbol *BaseClass(const TypeDesc &base, const Memc<TypeDesc> *bindings) {
  Int cb, pc;
  return ResolveType(base.type.resource(), cb, pc, bindings);
}
} // namespace

// Tells whether target is this class or one of its bases at any depth, whatever the access. Pass a
// new stamp for each question: classes marked by an earlier walk with the same stamp would be
// taken as already searched.
Bool Symbol::derivesFrom(Symbol *target, const Memc<TypeDesc> *bindings, const UID &stamp) {
  if (this == target) return true;
  if (SameStamp(baseStamp, stamp)) return false;
  baseStamp = stamp;
  for (Int i = bases.count - 1; i >= 0; i--)
    if (Symbol *b = BaseClass(bases[i], bindings))
      if (b->derivesFrom(target, &bases[i].templateArgs, stamp)) return true;
  return false;
}

// As derivesFrom(), but private inheritance can close a path. With skipPrivate false the class may
// use its own private bases, while the deeper levels are walked with it true. For C : private B
// and B : private A, starting at C, B is reached and A is not. startSelf false leaves out the
// class itself as an answer.
Bool Symbol::derivesFromAccessible(Symbol *target, const Memc<TypeDesc> *bindings, Bool startSelf, Bool skipPrivate,
                                   const UID &stamp) {
  if (startSelf && this == target) return true;
  if (SameStamp(baseStamp, stamp)) return false;
  baseStamp = stamp;
  for (Int i = bases.count - 1; i >= 0; i--) {
    if (skipPrivate && (bases[i].flags & SF_PRIVATE)) continue;
    if (Symbol *b = BaseClass(bases[i], bindings))
      if (b->derivesFromAccessible(target, &bases[i].templateArgs, true, true, stamp)) return true;
  }
  return false;
}

// Tells whether some path to target crosses a private base. With firstLevelPrivate false, private
// bases of the starting class do not count and those further down do. For C : private B and B :
// private A, the answer from C is false for B and true for A.
Bool Symbol::reachesThroughPrivate(Symbol *target, const Memc<TypeDesc> *bindings, Bool firstLevelPrivate,
                                   const UID &stamp) {
  if (SameStamp(baseStamp, stamp)) return false;
  baseStamp = stamp;
  for (Int i = bases.count - 1; i >= 0; i--) {
    Symbol *b = BaseClass(bases[i], bindings);
    if (!b) continue;
    if (firstLevelPrivate && (bases[i].flags & SF_PRIVATE)) {
      // Past a private link the access of the remaining links no longer matters, so the plain walk
      // finishes the path.
      if (b->derivesFrom(target, &bases[i].templateArgs, stamp)) return true;
    } else if (b->reachesThroughPrivate(target, &bases[i].templateArgs, true, stamp))
      return true;
  }
  return false;
}

namespace {
// Rewrites a symbol's token positions after its tokens have moved: each field is a position in the
// given list, and is replaced by the index stored in the token there. Values outside the list,
// such as the -1 of an empty range, stay as they are.
template <typename List> void RemapIndices(Symbol &s, const List &tokens, Int (*indexOf)(const List &, Int)) {
  // A symbol can turn up more than once during a remap. A second pass would take the new indices
  // for old positions, so the bit blocks it; setUp() drops the bit again.
  if (s.bits & SB_REMAPPED) return;
  s.bits |= SB_REMAPPED;
  Int *fields[] = {&s.nameToken, &s.headFirst, &s.headLast, &s.declFirst, &s.declLast, &s.initFirst, &s.initLast};
  for (Int *f : fields)
    if (UInt(*f) < UInt(tokens.count)) *f = indexOf(tokens, *f);
}
Int PtrIndex(const Memc<Token *> &t, Int i) { return t[i]->index; }
Int ValIndex(const Memc<Token> &t, Int i) { return t[i].index; }
} // namespace

void Symbol::remapTokens(const Memc<Token *> &tokens) { RemapIndices(*this, tokens, PtrIndex); }
void Symbol::remapTokens(const Memc<Token> &tokens) { RemapIndices(*this, tokens, ValIndex); }

// --- visibility ---
Bool Symbol::visibleInScope(Symbol *context, Symbol *object, Bool noKeywords, const Memc<Symbol *> &usings) {
  if (noKeywords && kind == SYMBOL_KEYWORD) return false;
  if (ctorOrDtor()) return false;
  Symbol *own = owner();
  if (kind == SYMBOL_FUNC_LIST || kind == SYMBOL_FUNC || kind == SYMBOL_VAR) {
    if (access() == 0 && own != (object ? object->classOf() : nullptr)) return false;
    // An instance member needs an object, so the context must lie in a non-static function whose
    // class is, or derives from, the member's class. This decides the case at once: neither usings
    // nor enclosing scopes can make such a member visible.
    if (own && own->kind == SYMBOL_CLASS && !isStatic()) {
      Symbol *f = context ? context->functionOf() : nullptr;
      if (!f || (f->flags & SF_STATIC)) return false;
      Symbol *fc = f->owner();
      fc = fc ? fc->classOf() : nullptr;
      return fc && fc->derivesFromAccessible(own, nullptr, true, false, NewStamp());
    }
  }
  for (Int i = 0; i < usings.count; i++)
    if (usings[i] == own) return true;
  // The order of the two tests matters: a global symbol has a null owner, and it matches exactly
  // when the climb runs off the top and c is null too. For each scope on the way its direct bases
  // count as well.
  for (Symbol *c = context;; c = c->parent.resource()) {
    if (c == own) return true;
    if (!c) return false;
    for (Int i = 0; i < c->bases.count; i++)
      if (c->bases[i].type.resource() == own) return true;
  }
}

// Tells whether the symbol can be named as a member of object from context. The steps go from
// kind, through the manner of access, to the access rights, and end with the question whether the
// object's type derives from the owner.
Bool Symbol::visibleAsMember(Symbol *object, const Memc<TypeDesc> *bindings, Symbol *context, Bool startSelf,
                             Bool typeAccess, Bool derivedAccess, Bool listsAllowed, Bool ownerOnly) {
  if (kind == SYMBOL_KEYWORD || kind == SYMBOL_PREPROC || kind == SYMBOL_TYPENAME) return false;
  // Code at namespace level or without any context. For it the protected and private tests further
  // down are skipped, and constructors and destructors are let through.
  const Bool outside = !context || context->kind == SYMBOL_NAMESPACE;
  Symbol *contextClass = context ? context->classOf() : nullptr;
  Symbol *own = owner();
  Int cb, pc;
  Symbol *objectType = object ? ResolveType(object, cb, pc, bindings) : nullptr;
  if (ctorOrDtor() && !outside) return false;
  if (!derivedAccess) {
    // With typeAccess the kinds from SYMBOL_ENUM to SYMBOL_CLASS are refused and instance members
    // stay. Without it, a function or variable of a class must be static, or be let in by
    // listsAllowed for a function list or by ownerOnly for a single function or variable.
    if (typeAccess) {
      if (kind >= SYMBOL_ENUM && kind <= SYMBOL_CLASS) return false;
      if (access() == 1 && !outside &&
          !(objectType && contextClass && objectType->derivesFromAccessible(contextClass, bindings, true, false, NewStamp())))
        return false;
    } else if ((kind == SYMBOL_FUNC_LIST || kind == SYMBOL_FUNC || kind == SYMBOL_VAR) && own &&
               own->kind == SYMBOL_CLASS) {
      Bool ok = isStatic() || (kind == SYMBOL_FUNC_LIST && listsAllowed) ||
                ((kind == SYMBOL_FUNC || kind == SYMBOL_VAR) && ownerOnly);
      if (!ok) return false;
    }
  }
  // A global symbol asked for without an object has no class rule left to meet.
  if (!own && !objectType) return true;
  // Demands that the object's own type declares the symbol; inherited members fail, and the access
  // tests below are not reached.
  if (ownerOnly) return own == objectType;
  if (!outside) {
    // Protected members need a context class that is, or derives from, the owner; private ones
    // need the owner itself.
    if (access() == 1 && !(contextClass && contextClass->derivesFromAccessible(own, nullptr, true, false, NewStamp())))
      return false;
    if (access() == 0 && contextClass != own) return false;
  }
  if (contextClass) {
    // Even an otherwise open member is out of reach when the way from the context class to its
    // owner leads through a private base of one of its bases.
    if (contextClass->reachesThroughPrivate(own, nullptr, false, NewStamp()) || !objectType) return false;
    // A private base on the object's side also hides the member, unless the context class is the
    // object's type or derives from it.
    if (objectType->reachesThroughPrivate(own, bindings, true, NewStamp()) &&
        !contextClass->derivesFrom(objectType, nullptr, NewStamp()))
      return false;
  }
  if (!objectType) return false;
  return objectType->derivesFromAccessible(own, bindings, startSelf, false, NewStamp());
}

namespace {
// Symbols without source text, such as keywords, have a null source or a name token of -1. The
// unsigned comparison rejects the negative index together with those past the end.
Bool ValidNameToken(const Symbol &s) { return s.source && UInt(s.nameToken) < UInt(s.source->tokens.count); }
} // namespace

// --- size ---
Long TypeDesc::size(Bool refAsPointer, const UID &stamp) const {
  if (refAsPointer && (flags & 1)) return 8;
  Long product = 1;
  for (Int i = dims.count - 1; i >= 0; i--) {
    Int d = dims[i];
    // A pointer among the dimensions ends the product: what lies below it is pointed at and takes
    // no room here. {-2, 3} is three pointers, 24 bytes.
    if (d == -2) return product * 8;
    if (d < 1) return 0; // unknown dimensions: no size rather than the end of the program
    product *= d;
  }
  if (ptrCount > 0) return product * 8;
  return type ? product * type->size(refAsPointer, stamp) : 0;
}

Long BasicSize(Int basic) {
  switch (basic) {
  case BASIC_BOOL:
  case BASIC_I8:
  case BASIC_CHAR8: return 1;
  case BASIC_I16:
  case BASIC_CHAR16: return 2;
  case BASIC_I32:
  case BASIC_FLT:
  case BASIC_ENUM: return 4;
  case BASIC_I64:
  case BASIC_DBL: return 8;
  default: return 0;
  }
}

// Size of a value of this symbol, or of the type it names; 0 when it has none or it is not known.
// baseStamp serves as an "in progress" mark: a type that contains itself by value meets its own
// stamp and adds 0 instead of recursing without end.
Long Symbol::size(Bool refAsPointer, const UID &stamp) {
  if (SameStamp(baseStamp, stamp)) return 0;
  if (refAsPointer && (flags & SF_REF)) return 8;
  switch (kind) {
  case SYMBOL_KEYWORD: return BasicSize(basicType);
  case SYMBOL_ENUM: return 4;
  case SYMBOL_FUNC: return fnPointerLevel ? 8 : 0;
  case SYMBOL_TYPEDEF:
  case SYMBOL_VAR: {
    if (!valueType.type && !valueType.ptrCount) return 0;
    // Checked before the size is computed so that the message can point at the declaration's name;
    // TypeDesc::size() would quietly return 0 for the same dimensions.
    for (Int i = 0; i < valueType.dims.count; i++)
      if (valueType.dims[i] < 1 && valueType.dims[i] != -2) {
        const Token *at = ValidNameToken(*this) ? source->tokens[nameToken] : nullptr;
        AddCompileMessage(DeclarationMessages, Str("Unknown array dimensions"), at);
        return 0;
      }
    baseStamp = stamp;
    Long s = valueType.size(refAsPointer, stamp);
    // The mark is taken off once the symbol is measured. Left on, a second member of the same type
    // within the same walk would add 0.
    baseStamp = ZeroStamp;
    return s;
  }
  case SYMBOL_CLASS: {
    baseStamp = stamp;
    Long total = 0;
    for (Int i = 0; i < bases.count; i++) total += bases[i].size(false, stamp);
    Long members = 0;
    if (source)
      for (Int i = 0; i < source->defined.count; i++) {
        Symbol *m = source->defined[i].get();
        if (!m || m->owner() != this || m->definitions <= 0 || !m->holdsValue() || (m->flags & SF_STATIC)) continue;
        Long s = m->size(true, stamp);
        // Members of a union share their room: an int and a dbl give 8 there, and 4 + 8 = 12 in a
        // class.
        if (flags & SF_UNION) members = std::max(members, s);
        else members += s;
      }
    baseStamp = ZeroStamp;
    return total + members;
  }
  default: return 0;
  }
}

// --- texts ---
CChar8 *Symbol::kindName() const {
  switch (kind) {
  case SYMBOL_KEYWORD: return "Keyword";
  case SYMBOL_PREPROC: return "Preprocessor Keyword";
  case SYMBOL_ENUM: return "Enum";
  case SYMBOL_ENUM_ELM: return "Enum Element";
  case SYMBOL_TYPEDEF: return "Typedef";
  case SYMBOL_NAMESPACE: return "Namespace";
  case SYMBOL_CLASS: return (flags & SF_UNION) ? "Union" : "Class";
  case SYMBOL_TYPENAME: return "Typename";
  case SYMBOL_FUNC_LIST: return "Function List";
  case SYMBOL_FUNC: return "Function";
  case SYMBOL_VAR: return "Variable";
  case SYMBOL_SPACE: return "Local Space";
  default: return "";
  }
}

// Full names are stored with '\' between the parts, and '`' where a name itself contains '/', as
// in the division operator, because the store treats both slashes as separators. The pair below
// converts one way and the other.
Str SymbolDisplayName(const Str &full) { return ReplaceChar(ReplaceChar(full, '\\', '.'), '`', '/'); }
Str SymbolStoredName(const Str &display) { return ReplaceChar(ReplaceChar(display, '.', '\\'), '/', '`'); }
// Drops the last part of a dotted name: A.B.C gives A.B, and a name of one part gives the empty
// string.
Str SymbolParentDisplay(const Str &display) {
  Str stored = SymbolStoredName(display);
  Int cut = stored.length();
  while (cut > 0 && stored.charAt(cut - 1) != '\\') cut--;
  stored.truncate(cut ? cut - 1 : 0);
  return SymbolDisplayName(stored);
}

// An overload's own name is a suffix below its function list, so the list's name is shown for it.
// Local spaces have no name to show.
Str Symbol::displayName() const {
  if (kind == SYMBOL_SPACE) return Str();
  if (isRealFunction() && parent && parent->kind == SYMBOL_FUNC_LIST) return SymbolDisplayName(parent->name);
  return name;
}

// The path from the outermost scope down, joined by dots. Parts with an empty display name are
// left out.
Str Symbol::dottedName() const {
  Memc<const Symbol *> chain;
  for (const Symbol *s = this; s; s = s->parent.resource()) chain.add(s);
  Str out;
  for (Int i = chain.count - 1; i >= 0; i--) {
    const Symbol *s = chain[i];
    // The function list above it has already supplied this name; without the skip a function would
    // appear twice.
    if (s->isRealFunction()) continue;
    Str d = s->displayName();
    if (!d.length()) continue;
    if (out.length()) out += '.';
    out += d;
  }
  return out;
}

// Joins tokens back into text. One space stands wherever the source had a gap or a line break, so
// "int   a" becomes "int a" while "a[3]" stays closed up. The range is clamped to the list, and a
// last index below the first gives an empty string.
Str TokenRangeText(const Memc<Token *> &tokens, Int first, Int last) {
  Str out;
  const Token *prev = nullptr;
  first = std::max(first, 0);
  last = std::min(last, tokens.count - 1);
  for (Int i = first; i <= last; i++) {
    const Token *t = tokens[i];
    if (prev && (prev->line != t->line || t->col > prev->col + prev->text.length)) out += ' ';
    out += t->text;
    prev = t;
  }
  return out;
}


// The declaration as written: the head tokens, then those of the declarator. Symbols of other
// kinds, or without a usable name token, give their display name.
Str Symbol::definition() const {
  if (((kind >= SYMBOL_ENUM && kind <= SYMBOL_CLASS) || kind == SYMBOL_FUNC || kind == SYMBOL_VAR) && ValidNameToken(*this)) {
    const Memc<Token *> &t = source->tokens;
    return TokenRangeText(t, headFirst, headLast) + ' ' + TokenRangeText(t, declFirst, declLast);
  }
  return displayName();
}

// Rebuilds a function's head with its parameters, the one at index highlight in red. An index that
// matches no parameter, such as -1, colours nothing. Whatever follows the parameter list is left
// out.
Str Symbol::callSignature(Int highlight) const {
  if (!isRealFunction() || !source) return displayName();
  const Memc<Token *> &t = source->tokens;
  Int open = -1, depth = 0;
  // Goes backwards from the end, so the parentheses found are the last outer pair. For
  // "operator()(int a)" that is the one around "int a" and not the pair in the name. When none is
  // found, open stays -1 and the whole declarator is used.
  for (Int i = std::min(declLast, t.count - 1); i >= std::max(declFirst, 0); i--) {
    if (t[i]->is(')')) depth++;
    else if (t[i]->is('(')) {
      if (--depth == 0) {
        open = i;
        break;
      }
    }
  }
  Str out = TokenRangeText(t, headFirst, headLast) + ' ' + TokenRangeText(t, declFirst, open >= 0 ? open - 1 : declLast);
  out += '(';
  for (Int i = 0; i < params.count; i++) {
    if (i) out += ", ";
    const Symbol *p = params[i].resource();
    Str text = p ? TokenRangeText(t, p->headFirst, p->declLast) : Str();
    if (i == highlight) out += Str("[color=F00]") + text + "[/color]";
    else out += text;
  }
  out += ')';
  return out;
}

namespace {
// Up to three spellings share one text; unused slots are null, which help() checks before it
// compares.
struct KeywordHelp {
  CChar8 *names[3];
  CChar8 *text;
};
const KeywordHelp KeywordHelps[] = {
    {{"continue"}, "proceed to the next step of current loop"},
    {{"break"}, "break current loop or case statement"},
    {{"return"}, "return from function"},
    {{"if"}, "Perform conditional code.\n\nSample usage:\n\n   int x;\n   if(x>0)..; // do codes if x is greater than 0"},
    {{"goto"},
     "Jump to specified label (code position).\n\nSample usage:\n\n   for(int x=0; x<10; x++)\n   {\n      for(int y=0; "
     "y<10; y++)\n      {\n         if(..)goto break_both_loops;\n      }\n   }\nbreak_both_loops: // specify label"},
    {{"sizeof"},
     "Obtain size of element in bytes.\n\nSample usage:\n\n   byte b;\n   sizeof(b   ); // 1\n   sizeof(byte); // 1\n\n   "
     "int i;\n   sizeof(i  ); // 4\n   sizeof(int); // 4"},
    {{"this"},
     "Get reference to self.\n\nSample usage:\n\n   class Class\n   {\n      int value;\n\n      void set(int value) "
     "{this.value=value;}\n   }"},
    {{"__super", "super"},
     "Access member/method of a base class.\n\nSample usage:\n\n   class BaseClass\n   {\n      void method() // base "
     "method\n      {\n      }\n   }\n   class ExtendedClass : BaseClass\n   {\n      void method() // extended "
     "method\n      {\n         super.method(); // call base method\n      }\n   }"},
    {{"switch", "case", "default"},
     "keyword used to perform different codes basing on a value of parameter.\n\nSample usage:\n\nint x;\nswitch(x)\n{\n   "
     "case 0: .. break; // do codes for 0 value\n\n   case 1: .. break; // do codes for 1 value\n\n   case 2:\n   case "
     "3: .. break; // do codes for 2,3 values\n\n   default: .. break; // do codes for all other values\n}"},
    {{"bool", "Bool"}, "Boolean value 'true' or 'false' (8-bit size)."},
    {{"char", "Char"}, "Unicode Character (16-bit size)."},
    {{"cchar", "CChar"}, "Const Unicode Character (16-bit size)."},
    {{"char8", "Char8"}, "Ansi Character (8-bit size)."},
    {{"cchar8", "CChar8"}, "Const Ansi Character (8-bit size)."},
    {{"sbyte", "I8"}, "Signed Integer -128 .. 127 (8-bit size)."},
    {{"byte", "Byte", "U8"}, "Unsigned Integer 0 .. 255 (8-bit size)."},
    {{"short", "I16"}, "Signed Integer -32 768 .. 32 767 (16-bit size)."},
    {{"ushort", "U16"}, "Unsigned Integer 0 .. 65 535 (16-bit size)."},
    {{"int", "Int", "I32"}, "Signed Integer -2 147 483 648 .. 2 147 483 647 (32-bit size)."},
    {{"uint", "UInt", "U32"}, "Unsigned Integer 0 .. 4 294 967 295 (32-bit size)."},
    {{"long", "I64"}, "Signed Integer -9 223 372 036 854 775 808 ..  9 223 372 036 854 775 807 (64-bit size)."},
    {{"ulong", "U64"}, "Unsigned Integer 0 .. 18 446 744 073 709 551 615 (64-bit size)."},
    {{"flt", "Flt", "float"}, "Floating Point 1-bit sign + 8-bit exponent + 23-bit mantissa (32-bit size)."},
    {{"dbl", "Dbl", "double"}, "Floating Point 1-bit sign + 11-bit exponent + 52-bit mantissa (64-bit size)."},
    {{"ptr", "Ptr"}, "General Pointer (32-bit or 64-bit)."},
    {{"cptr", "CPtr"}, "General Pointer to const data (32-bit or 64-bit)."},
    {{"uintptr", "UIntPtr"}, "Unsigned Integer capable of storing full memory address (32-bit or 64-bit)."},
};
} // namespace

// The text for a keyword comes from the table above. For other symbols it is the comment on the
// source line that holds the name token.
Str Symbol::help() const {
  if (kind == SYMBOL_KEYWORD)
    for (const KeywordHelp &h : KeywordHelps)
      for (CChar8 *n : h.names)
        if (n && nameIs(n)) return Str(h.text);
  if (kind == SYMBOL_NAMESPACE || kind == SYMBOL_FUNC_LIST || !ValidNameToken(*this)) return Str();
  const Token &t = *source->tokens[nameToken];
  if (!t.line) return Str();
  const Edit::Line &l = *t.line;
  Str c;
  // Starts at the name's column, so a comment standing before the name is not taken. Characters
  // are picked by their token type, which keeps a "//" inside a string out, and runs of spaces
  // shrink to one.
  for (Int i = std::max(t.col, 0); i < l.length(); i++) {
    if (l.typeAt(i) != TOKEN_COMMENT) continue;
    Char ch = l.charAt(i);
    if (ch == ' ' && c.lastChar() == ' ') continue;
    c += ch;
  }
  Int from = 0;
  if (c.charAt(0) == '/' && c.charAt(1) == '/') from = 2;
  while (c.charAt(from) == ' ' || c.charAt(from) == '\t') from++;
  return Str(c.text() + from);
}

Str Symbol::helpComment() const {
  Str h = help();
  if (!h.length()) return h;
  return Str(" [color=080]// ") + h + "[/color]";
}

// --- set-up and retire ---
void Symbol::setUp(Symbol *par, Byte k, Byte basic, Int nameTok, Edit::Source *src) {
  bits = Byte((bits & SB_CAPS) | SB_SET_UP);
  kind = k;
  basicType = basic;
  fnPointerLevel = 0;
  defaultAccess = 2;
  anonymousCount = 0;
  flags = 0;
  members.clear();
  templateParams.clear();
  params.clear();
  usedSymbols.clear();
  valueType.reset(true);
  bases.clear();
  parent = SymbolPtr::Of(par);
  level = par ? Byte(par->level + 1) : 0;
  nameToken = nameTok;
  // Empty ranges: with the first index at 0 and the last at -1, TokenRangeText() yields nothing
  // until the parser fills them in.
  headFirst = declFirst = 0;
  headLast = declLast = -1;
  initFirst = initLast = -1;
  source = src;
  if (k == SYMBOL_ENUM || k == SYMBOL_TYPEDEF || k == SYMBOL_CLASS || k == SYMBOL_TYPENAME) bits |= SB_TYPE;
  if (k == SYMBOL_ENUM) bits |= SB_ENUM;
  if (k == SYMBOL_SPACE) flags |= SF_GENERATED;
}

// Empties a symbol whose last definition is gone. The record itself stays, since other handles may
// still refer to it, and hasDefinitions() is what keeps lookups from returning it.
void Symbol::retire() {
  if (isRealFunction()) {
    Int cut = fullName.length();
    while (cut > 0 && fullName.charAt(cut - 1) != '\\') cut--;
    // The full name of an overload is its list's name, a separator and the suffix, so cutting the
    // last part finds the list. Its entry must go, or the list would keep offering an overload
    // with no content.
    if (cut > 1) {
      Str listName(fullName);
      listName.truncate(cut - 1);
      SymbolPtr list = FindSymbol(listName);
      if (list)
        for (Int i = list->members.count - 1; i >= 0; i--)
          if (list->members[i].resource() == this) list->members.removeAt(i, true);
    }
  }
  bits &= Byte(SB_CAPS | SB_MODIFIER | SB_SET_UP | 0x80);
  basicType = 0;
  fnPointerLevel = 0;
  defaultAccess = 2;
  anonymousCount = 0;
  flags = 0;
  members.clear();
  templateParams.clear();
  params.clear();
  usedSymbols.clear();
  bases.clear();
  valueType.reset(true);
  parent.clear();
  headFirst = declFirst = initFirst = 0;
  headLast = declLast = initLast = -1;
}

// --- source lists ---
SymbolDef::SymbolDef(const SymbolPtr &p) : ptr(p) {
  if (ptr) ptr->definitions++;
}
SymbolDef &SymbolDef::operator=(const SymbolDef &o) {
  if (o.ptr.resource() != ptr.resource()) {
    // Held in a local first: clear() may retire the old symbol, and that can empty lists through
    // which o's symbol was being kept. Assigning the symbol already held changes nothing, so it is
    // not retired and counted anew.
    SymbolPtr keep = o.ptr;
    clear();
    ptr = keep;
    if (ptr) ptr->definitions++;
  }
  return *this;
}
void SymbolDef::clear() {
  if (!ptr) return;
  SymbolPtr held = ptr; // the retire may release the last other handle
  ptr.clear();
  if (--held->definitions <= 0) {
    held->definitions = 0;
    held->retire();
  }
}
SymbolDecl::SymbolDecl(const SymbolPtr &p) : ptr(p) {
  if (ptr) ptr->declarations++;
}
SymbolDecl &SymbolDecl::operator=(const SymbolDecl &o) {
  if (o.ptr.resource() != ptr.resource()) {
    SymbolPtr keep = o.ptr;
    clear();
    ptr = keep;
    if (ptr) ptr->declarations++;
  }
  return *this;
}
// Unlike a definition, the last declaration to go does not retire the symbol; the count just stops
// at zero.
void SymbolDecl::clear() {
  if (!ptr) return;
  if (ptr->declarations > 0) ptr->declarations--;
  ptr.clear();
}

// Adds the symbol unless it is there, so one list adds to the definition count once however often
// the symbol is met. The search runs from the end, where the newest entries are.
SymbolDef &IncludeDefined(Memc<SymbolDef> &list, const SymbolPtr &symbol) {
  for (Int i = list.count - 1; i >= 0; i--)
    if (list[i].get() == symbol.resource()) return list[i];
  SymbolDef &d = list.New();
  d = SymbolDef(symbol);
  return d;
}
SymbolDecl &IncludeDeclared(Memc<SymbolDecl> &list, const SymbolPtr &symbol) {
  for (Int i = list.count - 1; i >= 0; i--)
    if (list[i].get() == symbol.resource()) return list[i];
  SymbolDecl &d = list.New();
  d = SymbolDecl(symbol);
  return d;
}
Int FindSymbolIn(const Memc<SymbolPtr> &list, const Symbol *symbol) {
  for (Int i = list.count - 1; i >= 0; i--)
    if (list[i].resource() == symbol) return i;
  return -1;
}
// True when the symbol was added; false when it is null or already in the list.
Bool IncludeSymbol(Memc<SymbolPtr> &list, Symbol *symbol) {
  if (!symbol || FindSymbolIn(list, symbol) >= 0) return false;
  list.New() = SymbolPtr::Of(symbol);
  return true;
}

// --- keywords ---
namespace {
// What a word means to the parser: its basic type, whether it can stand as a type, and whether it
// can modify one. "signed" and "unsigned" are both type and modifier, as they can stand alone or
// before another type.
struct KeywordInfo {
  CChar8 *word;
  Byte basic;
  Bool type, modifier;
};
// The basic type records width and not sign, so int and uint share BASIC_I32.
const KeywordInfo KeywordInfos[] = {
    {"void", BASIC_VOID, true, false},      {"bool", BASIC_BOOL, true, false},     {"char", BASIC_CHAR16, true, false},
    {"short", BASIC_I16, true, false},      {"int", BASIC_I32, true, false},       {"long", BASIC_I64, true, false},
    {"float", BASIC_FLT, true, false},      {"double", BASIC_DBL, true, false},    {"size_t", BASIC_I64, true, false},
    {"intptr_t", BASIC_I64, true, false},   {"uintptr_t", BASIC_I64, true, false}, {"wchar_t", BASIC_CHAR16, true, false},
    {"__int8", BASIC_I8, true, false},      {"__int16", BASIC_I16, true, false},   {"__int32", BASIC_I32, true, false},
    {"__int64", BASIC_I64, true, false},    {"int8_t", BASIC_I8, true, false},     {"uint8_t", BASIC_I8, true, false},
    {"int16_t", BASIC_I16, true, false},    {"uint16_t", BASIC_I16, true, false},  {"int32_t", BASIC_I32, true, false},
    {"uint32_t", BASIC_I32, true, false},   {"int64_t", BASIC_I64, true, false},   {"uint64_t", BASIC_I64, true, false},
    {"signed", BASIC_I32, true, true},      {"unsigned", BASIC_I32, true, true},   {"byte", BASIC_I8, true, false},
    {"sbyte", BASIC_I8, true, false},       {"ushort", BASIC_I16, true, false},    {"uint", BASIC_I32, true, false},
    {"uintptr", BASIC_I64, true, false},    {"ulong", BASIC_I64, true, false},     {"flt", BASIC_FLT, true, false},
    {"dbl", BASIC_DBL, true, false},        {"ptr", BASIC_NONE, true, false},      {"cptr", BASIC_NONE, true, false},
    {"char8", BASIC_CHAR8, true, false},    {"cchar8", BASIC_CHAR8, true, false},  {"cchar", BASIC_CHAR16, true, false},
    {"true", BASIC_BOOL, false, false},     {"false", BASIC_BOOL, false, false},   {"public", 0, false, true},
    {"private", 0, false, true},            {"protected", 0, false, true},         {"static", 0, false, true},
    {"extern", 0, false, true},             {"const", 0, false, true},             {"mutable", 0, false, true},
    {"explicit", 0, false, true},           {"virtual", 0, false, true},           {"volatile", 0, false, true},
    {"inline", 0, false, true},             {"__forceinline", 0, false, true},     {"friend", 0, false, true},
    {"__cdecl", 0, false, true},            {"__stdcall", 0, false, true},         {"__fastcall", 0, false, true},
    {"__thiscall", 0, false, true},
    // The engine's own names of the basic types, as the data file carries them.
    {"Bool", BASIC_BOOL, true, false},      {"Char", BASIC_CHAR16, true, false},   {"CChar", BASIC_CHAR16, true, false},
    {"Char8", BASIC_CHAR8, true, false},    {"CChar8", BASIC_CHAR8, true, false},  {"I8", BASIC_I8, true, false},
    {"SByte", BASIC_I8, true, false},       {"Byte", BASIC_I8, true, false},       {"U8", BASIC_I8, true, false},
    {"I16", BASIC_I16, true, false},        {"Short", BASIC_I16, true, false},     {"U16", BASIC_I16, true, false},
    {"UShort", BASIC_I16, true, false},     {"Int", BASIC_I32, true, false},       {"I32", BASIC_I32, true, false},
    {"UInt", BASIC_I32, true, false},       {"U32", BASIC_I32, true, false},       {"Long", BASIC_I64, true, false},
    {"I64", BASIC_I64, true, false},        {"ULong", BASIC_I64, true, false},     {"U64", BASIC_I64, true, false},
    {"Flt", BASIC_FLT, true, false},        {"Dbl", BASIC_DBL, true, false},       {"Ptr", BASIC_NONE, true, false},
    {"CPtr", BASIC_NONE, true, false},      {"IntPtr", BASIC_I64, true, false},    {"UIntPtr", BASIC_I64, true, false},
};
// Case counts, which is why int and Int each have an entry.
const KeywordInfo *KeywordInfoOf(const Str &name) {
  for (const KeywordInfo &k : KeywordInfos)
    if (EqualText(name.text(), k.word, true)) return &k;
  return nullptr;
}
} // namespace

// Makes or resets the symbol of a built-in word. It has no parent, no source and a name token of
// -1, so size(), help() and definition() treat it as a symbol without a declaration. Words missing
// from the table keep BASIC_NONE and get neither the type nor the modifier bit.
SymbolPtr SetUpKeywordSymbol(const Str &name, Byte kind) {
  SymbolPtr p = SymbolByName(name);
  if (!p) return p;
  Symbol &s = *p;
  s.setUp(nullptr, kind, BASIC_NONE, -1, nullptr);
  if (const KeywordInfo *k = KeywordInfoOf(name)) {
    s.basicType = k->basic;
    if (k->type) s.bits |= SB_TYPE;
    if (k->modifier) s.bits |= SB_MODIFIER;
  }
  return p;
}

// Fills out in three passes: the editor's keywords, the table's words that the editor does not
// list, and the preprocessor words.
void MakeKeywordSymbols(Memc<SymbolPtr> &out) {
  static CChar8 *const preproc[] = {"include", "if", "ifdef", "ifndef", "elif", "else", "endif", "define", "defined", "pack", "pragma"};
  for (Int i = 0; i < Edit::KeywordCount(); i++) {
    SymbolPtr p = SetUpKeywordSymbol(Str(Edit::KeywordAt(i)));
    if (p) IncludeSymbol(out, p.resource());
  }
  for (const KeywordInfo &k : KeywordInfos) {
    // Set up by the pass above already.
    if (Edit::FindKeyword(Str(k.word).text(), TextLength(k.word))) continue;
    SymbolPtr p = SetUpKeywordSymbol(Str(k.word));
    if (p) IncludeSymbol(out, p.resource());
  }
  for (CChar8 *w : preproc) {
    // Preprocessor words share no name with keywords in the store: they are kept under '#'.
    SymbolPtr p = SetUpKeywordSymbol(Str("#") + w, SYMBOL_PREPROC);
    if (p) IncludeSymbol(out, p.resource());
  }
}

// Looks a word up without making a symbol for it. The same store holds the symbols of user code,
// so a hit of another kind is turned into an empty handle. Preprocessor words are not found here,
// being stored under '#' with a kind of their own.
SymbolPtr KeywordSymbol(const Str &word) {
  SymbolPtr p = FindSymbol(word);
  if (p && p->kind != SYMBOL_KEYWORD) p.clear();
  return p;
}

} // namespace KV
