// Code symbols: the symbol record of everything named in the code the editor reads, its value type
// (`TypeDesc`), the store that keeps symbols by full name (`CodeSymbolStore`), the handles that
// count a source's definitions and declarations, lookups through scopes and bases, sizes, texts and
// the keyword symbols.
// Sections: codes, handles, TypeDesc, Symbol, source lists, lookups, keywords, helpers.
//
// The code editor runs on the main thread only; the store keeps its own lock for the counts.
#pragma once
#include "misc/Memc.h"
#include "misc/Mems.h"
#include "misc/ResourceStore.h"
#include "misc/Str.h"
#include "misc/Uid.h"

namespace KV {

struct Symbol;
struct Token;
namespace Edit {
struct Source;
}

// --- codes ---
enum SymbolKind : Byte {
  SYMBOL_NONE = 0,
  SYMBOL_KEYWORD = 1,
  SYMBOL_PREPROC = 2,
  SYMBOL_ENUM = 3,
  SYMBOL_ENUM_ELM = 4,
  SYMBOL_TYPEDEF = 5,
  SYMBOL_NAMESPACE = 6,
  SYMBOL_CLASS = 7,
  SYMBOL_TYPENAME = 8,
  SYMBOL_FUNC_LIST = 9,
  SYMBOL_FUNC = 10,
  SYMBOL_VAR = 11,
  SYMBOL_SPACE = 12,
};

enum BasicType : Byte {
  BASIC_NONE = 0,
  BASIC_VOID = 1,
  BASIC_BOOL = 2,
  BASIC_I8 = 3,
  BASIC_I16 = 4,
  BASIC_I32 = 5,
  BASIC_I64 = 6,
  BASIC_FLT = 7,
  BASIC_DBL = 8,
  BASIC_CHAR8 = 9,
  BASIC_CHAR16 = 10,
  BASIC_ENUM = 11,
};
CChar8 *BasicTypeName(Int code); // "none" .. "enum"; "none" outside
Long BasicSize(Int code);        // bytes of a value of the type; 0 for none and void

// Symbol::bits
enum SymbolBits : Byte {
  SB_CAPS = 0x01,
  SB_ENUM = 0x02,
  SB_MODIFIER = 0x04,
  SB_SET_UP = 0x08,
  SB_TYPE = 0x10,
  SB_ANALYSED = 0x20,
  SB_REMAPPED = 0x40,
};

// Symbol::flags
enum SymbolFlag : UInt {
  SF_REF = 0x1,
  SF_INIT = 0x2,
  SF_STATIC = 0x4,
  SF_FRIEND = 0x8,
  SF_MUTABLE = 0x10,
  SF_EXPLICIT = 0x20,
  SF_PRIVATE = 0x40,
  SF_PROTECTED = 0x80,
  SF_CTOR = 0x100,
  SF_DTOR = 0x200,
  SF_BODY = 0x400,
  SF_CONST_METHOD = 0x800,
  SF_PARAM = 0x1000,
  SF_UNION = 0x2000,
  SF_ANONYMOUS = 0x4000,
  SF_GENERATED = 0x8000,
  SF_OUTSIDE = 0x10000,
  SF_TYPEDEF = 0x20000,
};

// --- handles ---
extern ResourceStoreOf<Symbol> CodeSymbolStore;
typedef ResourceRef<Symbol, CodeSymbolStore> SymbolPtr;

// The store's record of a full name, created when absent.
SymbolPtr SymbolByName(const Str &fullName);
// The record only when present; none otherwise.
SymbolPtr FindSymbol(const Str &fullName);

// A fresh visit mark: a running count over one random base, so that walks ask the system for random
// bytes once per run.
UID NewStamp();
// Eight upper-case hexadecimal digits of the first 32 bits of a new random UID.
Str NewNameSuffix();
// When not zero, the suffixes count up from it instead: a data file built twice from the same
// headers is the same file.
extern UInt NameSuffixCounter;

// True while the header parse runs: lookups then count only records it has set up.
extern Bool HeaderParseActive;

// --- TypeDesc ---
struct TypeDesc {
  SymbolPtr type;
  Byte constBits = 0;
  SByte ptrCount = 0;
  Byte templateIndex = 255;
  UInt flags = 0; // bit 0 reference; in a base list SF_PRIVATE / SF_PROTECTED inheritance
  Mems<Int> dims; // innermost first: a size, -1 unknown, -2 a pointer level between dimensions
  Memc<TypeDesc> templateArgs;
  SymbolPtr boundParam;

  void reset(Bool clearArgs);
  Bool equals(const TypeDesc &o) const;
  Int level() const { return ptrCount + dims.count; }
  Bool isConst() const;
  void setConst(Bool on);
  Str text(Int basicType = BASIC_NONE) const;
  void resolve(const Memc<TypeDesc> *bindings);
  // Byte size; dimensions below 1 give 0 (see Symbol::size).
  Long size(Bool refAsPointer, const UID &stamp) const;
};

// --- Symbol ---
struct Symbol {
  Str name;
  Byte bits = 0, kind = SYMBOL_NONE, basicType = BASIC_NONE, level = 0, fnPointerLevel = 0;
  Byte defaultAccess = 2;
  Short definitions = 0, declarations = 0;
  UShort anonymousCount = 0;
  UInt flags = 0;
  UID baseStamp, typeStamp;
  Str fullName;
  Memc<SymbolPtr> members, templateParams, params, usedSymbols;
  TypeDesc valueType;
  Memc<TypeDesc> bases;
  SymbolPtr parent;
  Int nameToken = -1, headFirst = 0, headLast = -1, declFirst = 0, declLast = -1, initFirst = -1, initLast = -1;
  Edit::Source *source = nullptr;

  // --- navigation ---
  Symbol *owner() const;
  Symbol *classOf();
  Symbol *namespaceOf();
  Symbol *namedOf();
  Symbol *functionOf();
  Symbol *anyFunctionOf();
  Bool holdsValue() const { return kind == SYMBOL_VAR || (kind == SYMBOL_FUNC && fnPointerLevel); }
  Bool isRealFunction() const { return kind == SYMBOL_FUNC && !fnPointerLevel; }
  Bool isMethod() const;
  Bool isInstanceMethod() const { return isMethod() && !(flags & SF_STATIC); }
  Bool isStatic() const;
  Bool isType() const { return bits & SB_TYPE; }
  Int access() const;
  Bool nameIs(CChar8 *text) const;
  Bool isCastKeyword() const;
  Bool sameSignature(const Symbol &o) const;
  Bool hasDefinitions() const { return definitions > 0 || declarations > 0; }
  Bool ctorOrDtor() const { return flags & (SF_CTOR | SF_DTOR); }

  // --- base walks ---
  Bool derivesFrom(Symbol *target, const Memc<TypeDesc> *bindings, const UID &stamp);
  Bool derivesFromAccessible(Symbol *target, const Memc<TypeDesc> *bindings, Bool startSelf, Bool skipPrivate,
                             const UID &stamp);
  Bool reachesThroughPrivate(Symbol *target, const Memc<TypeDesc> *bindings, Bool firstLevelPrivate, const UID &stamp);
  // The store's lookups with fresh stamps.
  Bool derivesFrom(Symbol *target) { return derivesFrom(target, nullptr, NewStamp()); }
  Bool derivesFromAccessible(Symbol *target, Bool startSelf, Bool skipPrivate) {
    return derivesFromAccessible(target, nullptr, startSelf, skipPrivate, NewStamp());
  }

  void remapTokens(const Memc<Token *> &tokens);
  void remapTokens(const Memc<Token> &tokens);

  // --- visibility ---
  Bool visibleInScope(Symbol *context, Symbol *object, Bool noKeywords, const Memc<Symbol *> &usings);
  Bool visibleAsMember(Symbol *object, const Memc<TypeDesc> *bindings, Symbol *context, Bool startSelf, Bool typeAccess,
                       Bool derivedAccess, Bool listsAllowed, Bool ownerOnly);

  // --- size ---
  // Bytes without alignment: pointers and references count 8. Nothing here ends the program: an
  // array of unknown size counts 0.
  Long size(Bool refAsPointer, const UID &stamp);
  Long size() { return size(false, NewStamp()); }

  // --- texts ---
  CChar8 *kindName() const;
  Str displayName() const;
  Str dottedName() const;
  Str definition() const;
  Str callSignature(Int highlight) const;
  Str help() const;
  Str helpComment() const;

  // The record as new in a parse (everything cleared but the names and the capitals mark), then
  // set up as the declaration parser gives it.
  void setUp(Symbol *parent, Byte kind, Byte basicType, Int nameToken, Edit::Source *source);
  // The record after its last definition left (the retire of a defined handle).
  void retire();
};

// --- source lists ---
// A handle that raises the symbol's definition count while it holds it; the last one to go retires
// the record.
struct SymbolDef {
  SymbolPtr ptr;
  SymbolDef() = default;
  explicit SymbolDef(const SymbolPtr &p);
  SymbolDef(const SymbolDef &o) : SymbolDef(o.ptr) {}
  SymbolDef &operator=(const SymbolDef &o);
  ~SymbolDef() { clear(); }
  void clear();
  Symbol *operator->() const { return ptr.resource(); }
  Symbol *get() const { return ptr.resource(); }
};
// The same for the declaration count (forward declarations); no retire.
struct SymbolDecl {
  SymbolPtr ptr;
  SymbolDecl() = default;
  explicit SymbolDecl(const SymbolPtr &p);
  SymbolDecl(const SymbolDecl &o) : SymbolDecl(o.ptr) {}
  SymbolDecl &operator=(const SymbolDecl &o);
  ~SymbolDecl() { clear(); }
  void clear();
  Symbol *operator->() const { return ptr.resource(); }
  Symbol *get() const { return ptr.resource(); }
};

// Appends unless the symbol is held already (searched from the last); the held or new entry.
SymbolDef &IncludeDefined(Memc<SymbolDef> &list, const SymbolPtr &symbol);
SymbolDecl &IncludeDeclared(Memc<SymbolDecl> &list, const SymbolPtr &symbol);
Bool IncludeSymbol(Memc<SymbolPtr> &list, Symbol *symbol);
Int FindSymbolIn(const Memc<SymbolPtr> &list, const Symbol *symbol);

// --- lookups ---
Symbol *ResolveType(Symbol *symbol, Int &constBits, Int &ptrCount, const Memc<TypeDesc> *bindings);
SymbolPtr FindInScope(const Str &name, Symbol *scope, const Memc<TypeDesc> *bindings, Bool searchBases,
                      const UID &stamp);
SymbolPtr FindVisible(const Str &name, Symbol *scope);
SymbolPtr FindVisibleUsing(const Str &name, Symbol *scope, const Memc<Symbol *> &usings);

// --- keywords ---
// The keyword symbols as the data file gives them: the keyword and preprocessor word tables, and
// any further name (the engine's basic type names) through SetUpKeywordSymbol.
void MakeKeywordSymbols(Memc<SymbolPtr> &out);
SymbolPtr SetUpKeywordSymbol(const Str &name, Byte kind = SYMBOL_KEYWORD);
// The store's record of a keyword; none for a word that is no keyword symbol.
SymbolPtr KeywordSymbol(const Str &word);

// --- helpers ---
// Display form of a full name ('\' to '.', grave accent to '/') and back.
Str SymbolDisplayName(const Str &fullName);
Str SymbolStoredName(const Str &displayName);
Str SymbolParentDisplay(const Str &displayName);
// The tokens of a range on one line: texts joined, a space where the source had one or a line ended.
Str TokenRangeText(const Memc<Token *> &tokens, Int first, Int last);
Bool AllCaps(const Str &name);

} // namespace KV
