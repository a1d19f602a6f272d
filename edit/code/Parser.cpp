// The declaration parser: token tests and symbol creation, type names, specifiers and template
// lists, class and enum heads, the top-level pass, typedef targets and bases, declarators and
// parameter lists, functions, conversion operators, expressions, the declaration pass.
#include "edit/code/Parser.h"

#include "edit/code/TokenRecord.h"

#include "misc/Expr.h"
#include "misc/Text.h"

namespace KV {

// --- token tests and symbol creation ---
namespace {
// A '<' or '>' recognised as part of a template list has its text changed to one of these marked
// forms. IsOpen and IsClose accept both the plain and the marked text, so a later pass finds the
// same lists, while tests for a plain '>' no longer match a marked bracket.
const Char TemplateOpenText[] = u"<T", TemplateCloseText[] = u"T>";

// The cast to unsigned turns a negative index into a huge value, so one comparison rejects both
// ends. The parser relies on this when it probes neighbours such as pos - 1 or pos + 2 without
// checking them first.
Token *At(const TokenList &t, Int i) { return UInt(i) < UInt(t.count) ? t[i] : nullptr; }
Bool Is(const TokenList &t, Int i, CChar8 *s) {
  Token *k = At(t, i);
  return k && k->is(s);
}
Bool IsOpen(const TokenList &t, Int i) { return Is(t, i, "<") || Is(t, i, "<T"); }
Bool IsClose(const TokenList &t, Int i) { return Is(t, i, ">") || Is(t, i, "T>"); }
Bool IsQualifier(const TokenList &t, Int i) { return Is(t, i, ".") || Is(t, i, "::") || Is(t, i, "->"); }
Bool IsNameTok(const TokenList &t, Int i) {
  Token *k = At(t, i);
  return k && k->type == TOKEN_CODE;
}
Bool Native(const Token *k) { return Edit::LineCppMode(k ? k->line : nullptr); }
Edit::Source *SourceOf(const Token *k) { return k && k->line ? k->line->source : nullptr; }
// Any token but a plain '<' is left as it is, so callers may pass a null token, one already
// marked, or each token of a range, as MarkTemplateCall does.
void MakeTemplateOpen(Token *k) {
  if (k && k->is('<')) k->text.set(TemplateOpenText, 2);
}
void MakeTemplateClose(Token *k) {
  if (k && k->is('>')) k->text.set(TemplateCloseText, 2);
}

// Parts are joined by a backslash: name f under a parent with the full name N\C gives N\C\f.
// Without a parent the bare name is the full name.
Str FullNameOf(Symbol *parent, const Str &name) { return parent ? parent->fullName + Char('\\') + name : name; }

// Under a parent the name is the parent's running count, taken before it is raised, so siblings
// get different numbers. At global level there is no counter to use and a fresh suffix serves
// instead.
Str AnonymousName(Symbol *parent) {
  if (parent) return Str() + Int(parent->anonymousCount++);
  return NewNameSuffix();
}

// Appended to the defined list (each declaration counts); a record new in this parse is set up.
SymbolPtr Create(Memc<SymbolDef> &defined, const Str &fullName, Symbol *parent, Byte kind, Byte basic, Int nameToken,
                 Edit::Source *src, Bool &isNew) {
  SymbolPtr p = SymbolByName(fullName);
  isNew = false;
  if (!p) return p;
  // The entry is appended before the count is read. A count of 1 then means this is the sole
  // definition and the record is set up. With a higher count the parent, kind and token positions
  // of the earlier definition stay, and isNew false tells the caller to leave its other fields
  // alone too.
  defined.New() = SymbolDef(p);
  if (p->definitions == 1) {
    p->setUp(parent, kind, basic, nameToken, src);
    isNew = true;
  }
  return p;
}

// Namespaces, classes, enums and their elements: a name already defined gets a "$" suffix.
Str UniqueName(Symbol *parent, const Str &name, UInt &flags) {
  // Only a record with definitions counts as taken. One that exists merely through a forward
  // declaration keeps its plain name, so the class body that follows fills that same record.
  SymbolPtr old = FindSymbol(FullNameOf(parent, name));
  if (old && old->definitions > 0) {
    flags |= SF_GENERATED;
    return name + Char('$') + NewNameSuffix();
  }
  return name;
}

// On C++ mode lines two words change meaning before the look-up: "char" is read as char8 and
// "wchar_t" as char. The two tests are chained in this order so that wchar_t does not end as
// char8.
SymbolPtr KeywordOf(const Token *k) {
  Str w = k->text.asStr();
  if (Native(k)) {
    if (EqualText(w.text(), "char", true)) w = "char8";
    else if (EqualText(w.text(), "wchar_t", true)) w = "char";
  }
  return KeywordSymbol(w);
}
// The keyword's symbol is stored on the token, so the mapping by line mode runs once per token and
// later calls return the stored result.
Symbol *LinkKeyword(Token *k) {
  if (!k->symbol) k->symbol = KeywordOf(k);
  return k->symbol.resource();
}
Bool IsModifier(Token *k) {
  if (!k || k->type != TOKEN_KEYWORD) return false;
  Symbol *s = LinkKeyword(k);
  return s && (s->bits & SB_MODIFIER);
}
// Expects open to be the index of an opening token. Without a match the result is t.count, which
// is not a valid index, so callers clamp it or test it before they use it as one.
Int MatchForward(const TokenList &t, Int open, CChar8 *o, CChar8 *c) {
  Int depth = 0;
  for (Int i = open; i < t.count; i++) {
    if (t[i]->is(o)) depth++;
    else if (t[i]->is(c) && --depth == 0) return i;
  }
  return t.count;
}
// Both ends are inclusive and are clamped to the list, so an empty range (to below from) changes
// nothing.
void ScopeRange(TokenList &t, Int from, Int to, Symbol *scope) {
  for (Int i = std::max(from, 0); i <= to && i < t.count; i++) t[i]->scope = scope;
}
// Starts at the '[' and leaves pos after the ']'. The loop also stops at ';', '{' or '}', so an
// unclosed bracket does not swallow the next statement. A value below 1 becomes -1, which keeps it
// apart from -2, the mark for a pointer level inside a dimension list.
Int EvalDims(TokenList &t, Int &pos, Symbol *scope) {
  Str e;
  pos++;
  while (pos < t.count && !t[pos]->is(']') && !t[pos]->is(';') && !t[pos]->is('{') && !t[pos]->is('}')) {
    t[pos]->scope = scope;
    e.addSpaceSeparator();
    e += t[pos]->text;
    pos++;
  }
  if (Is(t, pos, "]")) pos++;
  Int v = EvalExprInt(e.text());
  return v < 1 ? -1 : v;
}
} // namespace

// char16_t arrives as an ordinary name token, so KeywordOf does not see it. On C++ mode lines it
// gets the same symbol as wchar_t; an empty result sends ReadTypeName on to its normal look-up.
SymbolPtr NativeTypeName(const Token &t) {
  if (t.type != TOKEN_CODE || !t.is("char16_t") || !Native(&t)) return SymbolPtr();
  return KeywordSymbol(Str("char"));
}

// Access is coded 0 private, 1 protected and anything else public, the coding that defaultAccess
// uses. Public has no flag of its own: it is the absence of the other two.
UInt AccessFlags(Int access) { return access == 0 ? UInt(SF_PRIVATE) : access == 1 ? UInt(SF_PROTECTED) : 0u; }

// Replaces desc's type by what that type stands for, keeping desc's own pointers and dimensions
// outside the other's. Bit n of constBits is the const after n pointers, so desc's bits move up by
// the levels of other. With other a "const X*" (bits 1, one pointer) and desc a const use of it
// (bits 1), the result is (1 << 1) | 1 = 3.
void MergeTypeDesc(TypeDesc &desc, const TypeDesc &other) {
  desc.type = other.type;
  desc.flags |= other.flags;
  Int shift = other.ptrCount + other.dims.count;
  desc.constBits = Byte(((desc.constBits << shift) | other.constBits) & 0xFF);
  // Once other has dimensions, desc's pointers lie outside an array and a plain count cannot
  // express that. They go into the list as -2: other {4} with desc one pointer and {3} gives {4,
  // -2, 3}, and ptrCount keeps just other's pointers. The list is built apart because desc.dims is
  // still read while it is filled.
  if (other.dims.count) {
    Mems<Int> d;
    d.setNum(other.dims.count + std::max<Int>(desc.ptrCount, 0) + desc.dims.count);
    Int n = 0;
    for (Int i = 0; i < other.dims.count; i++) d[n++] = other.dims[i];
    for (Int i = 0; i < desc.ptrCount; i++) d[n++] = -2;
    for (Int i = 0; i < desc.dims.count; i++) d[n++] = desc.dims[i];
    desc.dims = d;
    desc.ptrCount = other.ptrCount;
  } else desc.ptrCount = SByte(desc.ptrCount + other.ptrCount);
  for (Int i = 0; i < other.templateArgs.count; i++) desc.templateArgs.add(other.templateArgs[i]);
}

// --- type names ---
namespace {
// With basesOnly the owner's own members are left out and the bases are tried in written order,
// the first hit winning. All base searches share one stamp, which the owner carries as well.
Symbol *MemberOf(Symbol *owner, const Str &name, Bool basesOnly) {
  if (!owner) return nullptr;
  if (basesOnly) {
    UID stamp = NewStamp();
    owner->baseStamp = stamp;
    for (Int i = 0; i < owner->bases.count; i++) {
      Int cb, pc;
      Symbol *b = ResolveType(owner->bases[i].type.resource(), cb, pc, nullptr);
      if (!b) continue;
      SymbolPtr r = FindInScope(name, b, nullptr, true, stamp);
      if (r) return r.resource();
    }
    return nullptr;
  }
  return FindInScope(name, owner, nullptr, true, NewStamp()).resource();
}
} // namespace

// Reads a possibly qualified name with its template arguments, one name per round, and links
// tokens to scopes and symbols on the way. pos moves even when the result is null, so callers that
// may have to go back pass a copy. The three optional outputs are reset first and hold nothing
// from an earlier call.
Symbol *ReadTypeName(TokenList &t, Int &pos, Symbol *scope, Memc<TypeDesc> *templateArgs, Symbol **qualifier, Int *lastName,
                     Bool allowSuper) {
  if (templateArgs) templateArgs->clear();
  if (qualifier) *qualifier = nullptr;
  if (lastName) *lastName = -1;
  if (pos >= t.count) return nullptr;
  Symbol *search = scope, *result = nullptr;
  Bool explicitQ = false, basesOnly = false;
  if (IsQualifier(t, pos)) {
    // A qualifier after a name or keyword is the middle of a longer name, so reading cannot start
    // here. Otherwise it is a leading "::", and the null search scope with explicitQ set restricts
    // the next name to the global scope.
    Token *b = At(t, pos - 1);
    if (b && (b->type == TOKEN_KEYWORD || b->type == TOKEN_CODE)) return nullptr;
    t[pos]->scope = scope;
    pos++;
    search = nullptr;
    explicitQ = true;
  } else if (IsQualifier(t, pos - 1))
    return nullptr;
  for (Int steps = 0; steps < 64 && pos < t.count; steps++) {
    Token *k = t[pos];
    k->scope = scope;
    Symbol *found = nullptr;
    if (k->type == TOKEN_OPERATOR) {
      // "~Name" gives the class itself, and pos ends two tokens past the '~'. ParseDeclarator
      // recognises a destructor by looking for the '~' at pos - 2, so this distance must stay.
      if (!k->is('~') || !IsNameTok(t, pos + 1)) return nullptr;
      pos++;
      k = t[pos];
      k->scope = scope;
      if (!k->symbol && search && search->name.length() == k->text.length && k->text == search->name) k->symbol = SymbolPtr::Of(search);
      if (!k->symbol) return nullptr;
      found = k->symbol.resource();
    } else if (k->type == TOKEN_KEYWORD) {
      // "super" climbs out of the function-level scopes to the enclosing class and yields that
      // class, not a base. basesOnly then makes the name after the qualifier skip the class's own
      // members.
      if (allowSuper && (k->is("super") || k->is("__super"))) {
        Symbol *c = scope;
        while (c && c->kind >= SYMBOL_FUNC_LIST && c->kind <= SYMBOL_SPACE) c = c->parent.resource();
        if (!c || c->kind != SYMBOL_CLASS) return nullptr;
        found = c;
        basesOnly = true;
      } else found = LinkKeyword(k);
    } else if (k->type == TOKEN_CODE) {
      Str name = k->text.asStr();
      // An unqualified name equal to the enclosing scope's own name is that scope, decided before
      // any look-up. After a qualifier the order is reversed: members are tried first and the
      // scope's own name last, which is how the second name in "C::C" can resolve to the class.
      if (!k->symbol && search && !explicitQ && EqualText(search->name.text(), name.text(), true)) k->symbol = SymbolPtr::Of(search);
      else if (explicitQ) {
        if (search) {
          if (Symbol *m = MemberOf(search, name, basesOnly)) k->symbol = SymbolPtr::Of(m);
          else if (EqualText(search->name.text(), name.text(), true)) k->symbol = SymbolPtr::Of(search);
        } else {
          SymbolPtr g = FindInScope(name, nullptr, nullptr, false, NewStamp());
          if (g) k->symbol = g;
        }
        // The restriction set by "super" covers one name; further qualified names search their
        // scope in full.
        basesOnly = false;
      } else if (!k->symbol) {
        SymbolPtr v = NativeTypeName(*k);
        if (!v) v = FindVisible(name, search);
        // Then the namespaces in use in the token's source, the latest first.
        if (Edit::Source *src = v ? nullptr : SourceOf(k))
          for (Int u = src->usings.count - 1; u >= 0 && !v; u--) {
            v = FindInScope(name, src->usings[u].resource(), nullptr, true, NewStamp());
            // A constructor or destructor is no use as a plain name. Clearing it lets the loop go
            // on to the namespaces put in use earlier.
            if (v && v->ctorOrDtor()) v.clear();
          }
        // An unresolved token keeps no symbol, so a later pass, when more names are defined, looks
        // it up again.
        if (v) k->symbol = v;
      }
      found = k->symbol.resource();
      if (lastName) *lastName = pos;
    } else
      return nullptr;
    // The unresolved name itself is passed before null is returned. For "C::f" with f unknown, pos
    // ends after f, and ParseDeclarator finds the name at p - 1 and its qualifier at p - 2.
    if (!found) {
      pos++;
      return nullptr;
    }
    if (found != search && explicitQ && qualifier) *qualifier = search;
    pos++;
    result = found;
    if ((found->kind == SYMBOL_NAMESPACE || found->kind == SYMBOL_CLASS) && IsOpen(t, pos)) {
      MakeTemplateOpen(t[pos]);
      t[pos]->scope = scope;
      pos++;
      // Counts positions by commas, so an argument that is a value and not a type still uses up
      // its position and the following types meet the right parameter.
      Int param = 0;
      for (Int guard = 0; guard < 4096 && pos < t.count; guard++) {
        Token *a = t[pos];
        a->scope = scope;
        if (IsClose(t, pos)) {
          MakeTemplateClose(a);
          pos++;
          break;
        }
        if (a->is(',')) {
          param++;
          pos++;
          continue;
        }
        Byte cb = 0;
        // A sign or length word is passed over just when another keyword follows: "unsigned int"
        // is read as int, while "unsigned" alone stays to be read as the type itself.
        while (pos < t.count && (Is(t, pos, "const") || Is(t, pos, "volatile") ||
                                 ((Is(t, pos, "long") || Is(t, pos, "signed") || Is(t, pos, "unsigned")) && At(t, pos + 1) &&
                                  t[pos + 1]->type == TOKEN_KEYWORD))) {
          if (Is(t, pos, "const")) cb |= 1;
          t[pos++]->scope = scope;
        }
        Int before = pos;
        Memc<TypeDesc> sub;
        // The argument is tried as a type first, recursively for nested lists. When it is not one,
        // pos goes back and the tokens are skipped as an expression in template mode, which stops
        // at the list's own '>' or ','.
        Symbol *at = ReadTypeName(t, pos, scope, &sub, nullptr, nullptr, false);
        if (at && (at->bits & SB_TYPE)) {
          TypeDesc d;
          d.type = SymbolPtr::Of(at);
          d.constBits = cb;
          d.templateArgs = sub;
          while (pos < t.count && (Is(t, pos, "*") || Is(t, pos, "&") || Is(t, pos, "const"))) {
            if (Is(t, pos, "*")) d.ptrCount++;
            else if (Is(t, pos, "const")) d.setConst(true);
            t[pos++]->scope = scope;
          }
          // Arguments without a matching template parameter are dropped, and value arguments add
          // nothing. The index in templateArgs can therefore differ from the written position;
          // boundParam tells which parameter an entry belongs to.
          if (templateArgs && param < found->templateParams.count) {
            d.boundParam = found->templateParams[param];
            templateArgs->add(d);
          }
        } else {
          pos = before;
          SkipExpression(t, pos, scope, true);
        }
        if (pos >= t.count) return nullptr;
        if (!IsClose(t, pos) && !Is(t, pos, ",")) return nullptr;
      }
    }
    // The qualifier is taken only if something that can continue a name follows. Otherwise pos
    // stays on it and the name read so far is the result.
    if ((found->kind == SYMBOL_NAMESPACE || found->kind == SYMBOL_CLASS) && IsQualifier(t, pos) &&
        At(t, pos + 1) && (t[pos + 1]->type == TOKEN_CODE || t[pos + 1]->is('~') || t[pos + 1]->type == TOKEN_KEYWORD)) {
      // "Class::operator" ends with pos on "operator" and the class as both result and qualifier.
      // Callers recognise an operator defined outside its class by these two being equal.
      if (Is(t, pos + 1, "operator")) {
        if (qualifier) *qualifier = found;
        t[pos]->scope = scope;
        pos++;
        return found;
      }
      t[pos]->scope = scope;
      pos++;
      search = found;
      explicitQ = true;
      if (qualifier) *qualifier = found;
      continue;
    }
    return result;
  }
  return result;
}

// --- specifiers and template lists ---
namespace {
struct Specifiers {
  Bool constBefore = false;
  UInt flags = 0;
  Memc<Int> lists; // the index after each template list's '<', outermost first
};

// Walks left from i, the token before the type, over modifiers and template lists, and returns the
// index where the declaration's head begins. In "template < typename T > static const X" it starts
// at const (6), notes static (5), matches the '>' at 4 with the '<' at 1, stores 2 in lists and
// returns 0, the index of "template".
Int ReadSpecifiersBack(TokenList &t, Int i, Specifiers &sp) {
  for (Int guard = 0; guard < 4096; guard++) {
    Token *k = At(t, i);
    if (!k) return i + 1;
    if (k->type == TOKEN_KEYWORD && IsModifier(k)) {
      if (k->is("const")) sp.constBefore = true;
      else if (k->is("static")) sp.flags |= SF_STATIC;
      else if (k->is("friend")) sp.flags |= SF_FRIEND;
      else if (k->is("mutable")) sp.flags |= SF_MUTABLE;
      else if (k->is("explicit")) sp.flags |= SF_EXPLICIT;
      else if (k->is("public")) sp.flags &= ~UInt(SF_PRIVATE | SF_PROTECTED);
      else if (k->is("protected")) sp.flags = (sp.flags | SF_PROTECTED) & ~UInt(SF_PRIVATE);
      else if (k->is("private")) sp.flags = (sp.flags | SF_PRIVATE) & ~UInt(SF_PROTECTED);
      i--;
      continue;
    }
    if (IsClose(t, i)) {
      Int depth = 0, j = i;
      for (; j >= 0; j--) {
        if (IsClose(t, j)) depth++;
        else if (IsOpen(t, j) && --depth == 0) break;
      }
      // A '>' without a '<' before it is no template list, so the head begins after it.
      if (j < 0) return i + 1;
      MakeTemplateOpen(t[j]);
      MakeTemplateClose(t[i]);
      // The walk meets the innermost list first; inserting at the front gives the outermost-first
      // order that ParseDeclarator needs to tell class lists from the function's own.
      sp.lists.insertAt(0) = j + 1;
      if (Is(t, j - 1, "template")) {
        i = j - 2;
        Int first = j - 1;
        // Another '>' before "template" means one more list, as in a member template defined
        // outside a template class, and the walk goes on. Otherwise the head starts at this
        // "template".
        if (!IsClose(t, i)) return first;
        continue;
      }
      return j;
    }
    return i + 1;
  }
  return i + 1;
}


// --- functions ---
// A Variable new in this parse becomes a function pointer or a Function List; a list gets a new
// Function, and sym moves to it.
void MakeFunction(Memc<SymbolDef> &defined, SymbolPtr &sym, Int nameToken, Edit::Source *src, Bool fnPointer) {
  if (!sym) return;
  // For a function pointer the variable itself becomes the function and the next test returns.
  // Otherwise it turns into a list and sym moves on to the new member. Once sym is a function,
  // further calls do nothing, so ParseDeclarator can call this at the template list, the
  // initialiser list and the body without counting calls.
  if (sym->kind == SYMBOL_VAR && sym->definitions == 1) sym->kind = fnPointer ? SYMBOL_FUNC : SYMBOL_FUNC_LIST;
  if (sym->kind != SYMBOL_FUNC_LIST) return;
  Symbol *list = sym.resource();
  Bool isNew;
  // Each overload gets a fresh suffix below the list's name, so overloads have different full
  // names and their parameters, named below them, do not meet.
  SymbolPtr f = Create(defined, list->fullName + Char('\\') + NewNameSuffix(), list, SYMBOL_FUNC, 0, nameToken, src, isNew);
  if (!f) return;
  f->bits &= Byte(~(SB_TYPE | SB_ENUM));
  if (!fnPointer) f->flags |= SF_GENERATED;
  list->members.add(f);
  sym = f;
}

// from is the index after the '<'. With add false the parameters still become symbols under owner,
// so names in the declaration resolve, but they are not entered in its templateParams: that is for
// lists belonging to an enclosing class.
void ParseTemplateParams(Memc<SymbolDef> &defined, TokenList &t, Int from, Symbol *owner, Bool add) {
  Int pos = from;
  for (Int guard = 0; guard < 1024 && pos < t.count; guard++) {
    if (IsClose(t, pos) || Is(t, pos, ")")) {
      MakeTemplateClose(t[pos]);
      return;
    }
    if (Is(t, pos, ",")) {
      pos++;
      continue;
    }
    Int first = pos, nameAt = -1;
    Bool typeName = false;
    // Two forms are type parameters: a name after typename, class or struct, and a bare name
    // directly followed by ',' or the closing bracket. Anything else is read below as a value
    // parameter with a type and a name.
    if ((Is(t, pos, "typename") || Is(t, pos, "class") || Is(t, pos, "struct")) && IsNameTok(t, pos + 1)) {
      typeName = true;
      nameAt = pos + 1;
    } else if (IsNameTok(t, pos) && (Is(t, pos + 1, ",") || IsClose(t, pos + 1))) {
      typeName = true;
      nameAt = pos;
    }
    Bool isNew;
    SymbolPtr p;
    if (typeName) {
      Token *n = t[nameAt];
      n->declaredName = true;
      p = Create(defined, FullNameOf(owner, n->text.asStr()), owner, SYMBOL_TYPENAME, 0, nameAt, SourceOf(n), isNew);
      if (p) {
        n->symbol = p;
        if (isNew) {
          p->headFirst = first;
          p->headLast = nameAt - 1;
          p->declFirst = p->declLast = nameAt;
        }
      }
      pos = nameAt + 1;
    } else {
      if (Is(t, pos, "const")) pos++;
      Symbol *type = ReadTypeName(t, pos, owner, nullptr, nullptr, nullptr, false);
      Int ptrs = 0;
      while (pos < t.count && !IsNameTok(t, pos) && (Is(t, pos, "&") || Is(t, pos, "(") || Is(t, pos, "*") ||
                                                      Is(t, pos, "const") || Is(t, pos, "long"))) {
        if (Is(t, pos, "*")) ptrs++;
        pos++;
      }
      // A value parameter without a name ends the whole list; the parameters already made stay.
      if (!IsNameTok(t, pos)) return;
      Token *n = t[pos];
      n->declaredName = true;
      p = Create(defined, FullNameOf(owner, n->text.asStr()), owner, SYMBOL_VAR, 0, pos, SourceOf(n), isNew);
      if (p) {
        n->symbol = p;
        if (isNew) {
          p->valueType.type = SymbolPtr::Of(type);
          p->valueType.ptrCount = SByte(ptrs);
          p->headFirst = first;
          p->headLast = pos - 1;
          p->declFirst = p->declLast = pos;
        }
      }
      pos++;
      if (Is(t, pos, "[") && p) p->valueType.dims.setNum(1), p->valueType.dims[0] = EvalDims(t, pos, owner);
    }
    if (Is(t, pos, "=")) {
      Int from = ++pos;
      // Template mode lets the default value end at the list's own '>', while brackets of nested
      // lists are counted. The stored range runs from the token after '=' to the one before the
      // separator.
      SkipExpression(t, pos, owner, true);
      if (p) {
        p->flags |= SF_INIT;
        p->initFirst = from;
        p->initLast = pos - 1;
      }
    }
    if (add && owner && p) IncludeSymbol(owner->templateParams, p.resource());
    if (!Is(t, pos, ",") && !IsClose(t, pos)) return;
  }
}

// --- expressions ---
} // namespace

// Decides that a '>' directly before '(' closes a template list. It scans back for the bracket
// that encloses the position: in "f<X>(a)" the '<' raises count to 1 and both brackets are marked.
// If the enclosing bracket is '(' or '[', or a statement ends first, nothing is marked.
void MarkTemplateCall(TokenList &t, Int index) {
  if (!IsClose(t, index) || !Is(t, index + 1, "(")) return;
  Int count = 0;
  for (Int i = index - 1; i >= 0; i--) {
    if (Is(t, i, ";") || Is(t, i, "{") || Is(t, i, "}")) return;
    if (Is(t, i, ")") || IsClose(t, i) || Is(t, i, "]")) count--;
    else if (Is(t, i, "(") || IsOpen(t, i) || Is(t, i, "[")) {
      count++;
      if (count <= 0) return;
      if (IsOpen(t, i)) {
        for (Int k = i; k <= index; k++) {
          MakeTemplateOpen(t[k]);
          MakeTemplateClose(t[k]);
        }
      }
      return;
    }
  }
}

// Passes one expression and stops on, not after, a ',' or ';' outside brackets or a closing
// bracket that was not opened here. With templateMode an unopened '>' stops it too; without it '<'
// and '>' are taken as operators.
void SkipExpression(TokenList &t, Int &pos, Symbol *scope, Bool templateMode) {
  Int start = pos, brackets = 0, templates = 0;
  for (Int guard = 0; pos < t.count && guard < 1 << 20; guard++) {
    Token *k = t[pos];
    k->scope = scope;
    if (k->is('(') || k->is('[') || k->is('{')) brackets++;
    else if (k->is(')') || k->is(']') || k->is('}')) {
      if (!brackets) break;
      brackets--;
    } else if ((k->is(',') || k->is(';')) && !brackets && !templates) break;
    else if (templateMode && IsOpen(t, pos)) templates++;
    else if (templateMode && IsClose(t, pos)) {
      if (!templates) break;
      templates--;
    } else if (k->is('>')) MarkTemplateCall(t, pos);
    else if ((k->type == TOKEN_CODE || k->type == TOKEN_KEYWORD) && !IsQualifier(t, pos - 1) && !k->symbol) {
      // Names are linked as they are passed. The read works on a copy, and a name of several
      // tokens is jumped as a whole, so the comma in "Box<A, B>" does not end the expression.
      Int p = pos;
      ReadTypeName(t, p, scope, nullptr, nullptr, nullptr, false);
      if (p > pos + 1) {
        pos = p;
        continue;
      }
    }
    pos++;
  }
  // Starting on a stop token still takes that one token, so a caller that loops moves forward.
  if (pos == start && pos < t.count) pos++;
}

// Tells a declaration from an expression by its first type name. "X(" is a cast or a constructor
// call unless the parentheses hold one name, with optional '*' or '&' before it: "X (*f)" and "X
// (a)" count as declarations, "X(5)" and "X(a, b)" do not. pos is left after the type.
Bool IsDeclaration(TokenList &t, Int &pos, Symbol *&out, Memc<TypeDesc> &templateArgs, Symbol *scope) {
  out = ReadTypeName(t, pos, scope, &templateArgs, nullptr, nullptr, false);
  if (!out) return false;
  if (out->bits & SB_MODIFIER) return true;
  if (!(out->bits & SB_TYPE)) return false;
  if (!Is(t, pos, "(")) return true;
  Int i = pos + 1;
  while (Is(t, i, "*") || Is(t, i, "&")) i++;
  return IsNameTok(t, i) && Is(t, i + 1, ")");
}

// The token at index is tested as well, so for a ';' the result is index + 1. It gives -1 for an
// index past the end and 0 when no separator comes before.
Int StatementStart(const TokenList &t, Int index) {
  if (index >= t.count) return -1;
  for (Int i = index; i >= 0; i--)
    if (Is(t, i, ";") || Is(t, i, "{") || Is(t, i, "}") || Is(t, i, ":")) return i + 1;
  return 0;
}

// Walks left over what may precede a name within one declaration (types, modifiers, qualifiers,
// commas, template brackets) and judges by the first token that is none of these.
Bool IsStatementStart(const TokenList &t, Symbol *type, Int index) {
  Int i = index - 1, templates = 0;
  for (; i >= 0; i--) {
    Token *k = t[i];
    if (IsClose(t, i)) {
      templates++;
      continue;
    }
    if (IsOpen(t, i)) {
      templates--;
      continue;
    }
    if (k->is('.') || k->is("->") || k->is("::") || k->is(',')) continue;
    Symbol *s = k->symbol.resource();
    if (s && ((s->bits & SB_TYPE) || (s->bits & SB_MODIFIER) || s->kind == SYMBOL_NAMESPACE)) {
      // The same type further left, outside a template list, means index is a later mention and
      // not the beginning of the declaration.
      if (s == type && templates <= 0) return false;
      continue;
    }
    if (k->type == TOKEN_KEYWORD && IsModifier(k)) continue;
    break;
  }
  if (i < 0) return true;
  if (Is(t, i, ";") || Is(t, i, "{") || Is(t, i, "}") || Is(t, i, "do") || Is(t, i, "else") || Is(t, i, "typedef"))
    return true;
  // An opening parenthesis begins a statement only after if, for, while or switch; after any other
  // token it opens a call or a parameter list.
  if (Is(t, i, "(")) return Is(t, i - 1, "if") || Is(t, i - 1, "for") || Is(t, i - 1, "while") || Is(t, i - 1, "switch");
  if (Is(t, i, ")")) return false;
  if (Is(t, i, ":")) {
    if (IsNameTok(t, i - 1) && (i < 2 || Is(t, i - 2, ";") || Is(t, i - 2, "{") || Is(t, i - 2, "}"))) return true;
    if (Is(t, i - 1, "public") || Is(t, i - 1, "protected") || Is(t, i - 1, "private")) return true;
    // The ':' may end a case label or belong to a conditional expression. A "case" found before
    // the statement's start, outside parentheses and square brackets, decides for the label.
    Int depth = 0;
    for (Int j = i - 1; j >= 0; j--) {
      if (Is(t, j, ")") || Is(t, j, "]")) depth++;
      else if (Is(t, j, "(") || Is(t, j, "[")) depth--;
      else if (Is(t, j, ";") || Is(t, j, "{") || Is(t, j, "}")) break;
      else if (!depth && Is(t, j, "case")) return true;
    }
  }
  return false;
}

// --- parameter lists ---
namespace {
// For a modifier that is also a type, such as "unsigned", a following integer or 8-bit character
// keyword becomes the type and pos moves past it. Otherwise type and pos stay as they were.
Symbol *ModifierTypeFollow(TokenList &t, Int &pos, Symbol *type, Symbol *scope) {
  if (!type || !(type->bits & SB_MODIFIER) || !(type->bits & SB_TYPE)) return type;
  Int p = pos;
  Symbol *next = ReadTypeName(t, p, scope, nullptr, nullptr, nullptr, false);
  if (next && next->kind == SYMBOL_KEYWORD &&
      ((next->basicType >= BASIC_I8 && next->basicType <= BASIC_I64) || next->basicType == BASIC_CHAR8)) {
    pos = p;
    return next;
  }
  return type;
}

// pos is after the '('. The list also settles what sym is: the first entry that reads as a
// declaration turns it into a function, while values leave it a variable whose parentheses hold
// its initial value. With sym null, as for the inner list of a function pointer, tokens get their
// scope but no parameter symbols are made.
void ParseParams(Memc<SymbolDef> &defined, TokenList &t, Int &pos, SymbolPtr *sym, Int nameIdx, Bool fnPointer,
                 Symbol *scope) {
  Int values = 0;
  Bool made = false;
  for (Int guard = 0; guard < 4096 && pos < t.count; guard++) {
    t[pos]->scope = scope;
    if (Is(t, pos, ")")) {
      pos++;
      break;
    }
    if (Is(t, pos, ",")) {
      pos++;
      continue;
    }
    Int first = pos;
    Byte constBits = 0;
    if (Is(t, pos, "const")) {
      constBits = 1;
      pos++;
    }
    Symbol *type;
    Memc<TypeDesc> args;
    Int save = pos;
    // A function template's parameters name its own template parameters (Box<T>): their types
    // are looked up from the function; the tokens keep the declaration's scope.
    Symbol *tf = sym && *sym && (*sym)->kind == SYMBOL_FUNC && (*sym)->templateParams.count ? sym->resource() : nullptr;
    const Bool declaration = IsDeclaration(t, pos, type, args, tf ? tf : scope);
    if (tf) ScopeRange(t, save, pos - 1, scope);
    if (!declaration) {
      pos = save;
      Int before = pos;
      SkipExpression(t, pos, scope, false);
      values++;
      if (pos == before) break;
      continue;
    }
    type = ModifierTypeFollow(t, pos, type, scope);
    Int typeLast = pos - 1;
    // The function must exist before its first parameter symbol, which is created under the
    // function's full name. made keeps a second parameter from creating another overload.
    if (sym && !made) {
      MakeFunction(defined, *sym, nameIdx, SourceOf(At(t, nameIdx)), fnPointer);
      made = true;
    }
    Bool ref = false;
    Int outer = 0, inner = 0, parens = 0;
    Byte cb = constBits;
    Bool ended = false;
    while (pos < t.count && !IsNameTok(t, pos)) {
      Token *k = t[pos];
      k->scope = scope;
      if (k->is('&')) ref = true;
      else if (k->is('(')) parens++;
      else if (k->is('*')) {
        if (parens) inner++;
        else outer++;
      } else if (k->is("const")) {
        // The bit is the number of pointers read so far at this level. "const X * const p" starts
        // with bit 0, meets one '*', then sets bit 1, giving 3. Levels from 8 up do not fit the
        // byte and are not recorded.
        Int lv = parens ? inner : outer;
        if (lv < 8) cb |= Byte(1 << lv);
      } else if (k->is("long")) {
      } else if (k->is('=')) {
        pos++;
        SkipExpression(t, pos, scope, false);
        continue;
      } else if (k->is(',') || k->is(')')) {
        ended = true;
        break;
      } else {
        ended = true;
        break;
      }
      pos++;
    }
    // An unnamed parameter makes no symbol and adds nothing to the function's params. The ',' or
    // ')' stays for the top of the loop to handle.
    if (ended) {
      if (Is(t, pos, ",") || Is(t, pos, ")")) continue;
      break;
    }
    if (pos >= t.count) break;
    Token *n = t[pos];
    n->scope = scope;
    n->declaredName = true;
    Int nameAt = pos++;
    while (parens > 0 && Is(t, pos, ")")) {
      parens--;
      pos++;
    }
    SymbolPtr p;
    Symbol *fn = sym ? sym->resource() : nullptr;
    if (fn && (fn->kind == SYMBOL_FUNC)) {
      Bool isNew;
      p = Create(defined, fn->fullName + Char('\\') + n->text.asStr(), fn, SYMBOL_VAR, 0, nameAt, SourceOf(n), isNew);
      if (p) {
        n->symbol = p;
        if (isNew) {
          p->valueType.type = SymbolPtr::Of(type);
          p->valueType.templateArgs = args;
          p->flags |= SF_PARAM | (ref ? UInt(SF_REF) : 0u);
          p->valueType.ptrCount = SByte(outer + inner);
          p->valueType.constBits = Byte((cb >> 0));
          p->headFirst = first;
          p->headLast = typeLast;
          p->declFirst = typeLast + 1;
        }
        // Done for a parameter that already has a record as well, not just for a new one.
        IncludeSymbol(fn->params, p.resource());
      }
    }
    if (Is(t, pos, "(")) {
      pos++;
      // A function pointer's own parameter list is read with no symbol, so the names in it do not
      // become parameters of the outer function.
      ParseParams(defined, t, pos, nullptr, -1, false, scope);
    }
    while (Is(t, pos, "[")) {
      Int d = EvalDims(t, pos, scope);
      if (p) p->valueType.dims.setNum(p->valueType.dims.count + 1), p->valueType.dims[p->valueType.dims.count - 1] = d;
    }
    if (Is(t, pos, "=")) {
      Int from = ++pos;
      SkipExpression(t, pos, scope, false);
      if (p) {
        p->flags |= SF_INIT;
        p->initFirst = from;
        p->initLast = pos - 1;
      }
    }
    if (p) p->declLast = pos - 1;
    if (Is(t, pos, ",")) continue;
    if (Is(t, pos, ")")) {
      pos++;
      break;
    }
    break;
  }
  // Reached without values or declarations for "()", which counts as an empty parameter list, so
  // "X f()" is a function and not a variable.
  if (!values && sym && !made) MakeFunction(defined, *sym, nameIdx, SourceOf(At(t, nameIdx)), fnPointer);
}
} // namespace

// --- declarators ---
void ParseDeclarator(Symbol *type, Memc<SymbolDef> &defined, TokenList &t, Int &pos, Int typeFirst,
                     const Memc<TypeDesc> &templateArgs, Symbol *qualifier) {
  // typeFirst may point past a written "struct", "class", "union" or "enum"; that word belongs to
  // the head, so the walk back over the specifiers has to start before it.
  Int start = typeFirst;
  if (Is(t, start - 1, "struct") || Is(t, start - 1, "class") || Is(t, start - 1, "union") || Is(t, start - 1, "enum"))
    start--;
  Token *startTok = At(t, start);
  if (!startTok) return;
  // The scope comes from the token, not from the caller, so the tokens must have been given their
  // scopes before this runs. A class here means the declaration stands in that class's body.
  Symbol *declScope = startTok->scope;
  Symbol *bodyClass = declScope && declScope->kind == SYMBOL_CLASS ? declScope : nullptr;
  Specifiers sp;
  // The access in force is set before the specifiers are read, so that an access word written on
  // the declaration itself overrides it.
  if (bodyClass) sp.flags = AccessFlags(bodyClass->defaultAccess);
  Int first = ReadSpecifiersBack(t, start - 1, sp);
  const Bool isTypedef = Is(t, first - 1, "typedef") || (Is(t, first - 1, "typename") && Is(t, first - 2, "typedef"));
  UInt typedefFlag = 0;
  // For a typedef of a class or enum defined in the same statement the alias gets SF_TYPEDEF as
  // well. ResolveTypedefsAndBases skips such aliases: their target is known here and cannot be
  // read again as a plain type name.
  if (isTypedef && type && (type->kind == SYMBOL_CLASS || type->kind == SYMBOL_ENUM) && (type->flags & SF_TYPEDEF) &&
      type->source == SourceOf(startTok))
    typedefFlag = SF_TYPEDEF;
  type = ModifierTypeFollow(t, pos, type, declScope);
  Int headEnd = pos - 1;
  // With a body or a base list between the specifiers and the declarator, the recorded head ends
  // before it and so covers just the words that introduce the type.
  for (Int i = first; i < pos; i++)
    if (Is(t, i, ":") || Is(t, i, "{")) {
      headEnd = i - 1;
      break;
    }
  const Int headFirst = isTypedef ? first - 1 : first;
  const Int typeLast = pos - 1;
  Bool constBefore = sp.constBefore;

  // One round per declarator. In "X a, *b" the type and specifiers are shared, while pointers,
  // const bits, name and dimensions start afresh.
  for (Int declarator = 0; declarator < 4096 && pos < t.count; declarator++) {
    Bool ref = false, innerRef = false, dtor = Is(t, pos - 2, "~"), ctor = false;
    Int outer = 0, inner = 0, parens = 0;
    Byte outerConst = 0, innerConst = 0;
    UInt declFlags = 0;
    Int nameFirst = -1;
    Symbol *target = nullptr, *operatorClass = nullptr;
    Str declared;
    // Tokens before the name.
    for (Int guard = 0; guard < 256 && pos < t.count; guard++) {
      Token *k = t[pos];
      if (k->type != TOKEN_OPERATOR) break;
      k->scope = declScope;
      if (k->is('&')) (parens ? innerRef : ref) = true;
      else if (k->is('*')) (parens ? inner : outer)++;
      else if (k->is('(')) {
        // A class name followed by '(' is a constructor inside that class, or outside it when the
        // class is also the qualifier ("C::C("). A second '(' after the closing one means a
        // declarator such as "C (*f)(...)" instead. pos stays on the '(' so that the parameter
        // loop below reads it.
        if (!parens && type && type->kind == SYMBOL_CLASS &&
            (bodyClass == type || ((!declScope || declScope->kind == SYMBOL_NAMESPACE) && qualifier == type))) {
          Int close = MatchForward(t, pos, "(", ")");
          if (close < t.count && !Is(t, close + 1, "(")) {
            ctor = true;
            break;
          }
        }
        parens++;
      } else if (k->is(')') || k->is(';') || k->is('{') || k->is('}'))
        return;
      else if (k->is('~'))
        break;
      pos++;
    }
    if (ctor) {
      declared = dtor ? Str("~") + type->name : type->name;
      target = type;
      nameFirst = typeFirst;
      declFlags |= dtor ? SF_DTOR : SF_CTOR;
    } else {
      // The name, with its modifiers.
      for (Int guard = 0; guard < 64 && pos < t.count; guard++) {
        Token *k = t[pos];
        if (k->type == TOKEN_KEYWORD && IsModifier(k)) {
          k->scope = declScope;
          // The place of const decides its bit: after pointers it takes the bit of that pointer
          // count, inside or outside the parentheses. With no pointer yet, as in "X const a", it
          // means the same as a const before the type.
          if (k->is("const")) {
            if (parens) innerConst |= Byte(1 << std::min(inner, 7));
            else if (outer) outerConst |= Byte(1 << std::min(outer, 7));
            else constBefore = true;
          } else if (k->is("static")) sp.flags |= SF_STATIC;
          else if (k->is("friend")) sp.flags |= SF_FRIEND;
          else if (k->is("mutable")) sp.flags |= SF_MUTABLE;
          else if (k->is("explicit")) sp.flags |= SF_EXPLICIT;
          pos++;
          while (pos < t.count && (t[pos]->is('*') || t[pos]->is('&'))) {
            t[pos]->scope = declScope;
            if (t[pos]->is('*')) (parens ? inner : outer)++;
            else (parens ? innerRef : ref) = true;
            pos++;
          }
          continue;
        }
        if (k->is("operator")) {
          k->scope = declScope;
          static const struct {
            CChar8 *a, *b, *name;
          } ops[] = {{"(", ")", "operator()"}, {"[", "]", "operator[]"}, {"<", "<", "operator<<"}, {">", ">", "operator>>"}};
          Str name;
          Int n = pos + 1;
          // The two-token operators are tried first; otherwise "operator<<", which arrives as two
          // '<' tokens, would be taken for "operator<" with a token left over.
          for (auto &o : ops)
            if (Is(t, n, o.a) && Is(t, n + 1, o.b)) {
              name = o.name;
              n += 2;
              break;
            }
          if (!name.length()) {
            static CChar8 *const single[] = {"+",  "-",  "*",  "/",  "%",  "!",  "~",  "=",   "<",   ">",   "&",
                                             "^",  "|",  "->", "++", "--", "+=", "-=", "*=",  "/=",  "%=",  "&=",
                                             "^=", "|=", "==", "!=", ">=", "<=", "===", "!!=", "<<=", ">>="};
            for (CChar8 *o : single)
              if (Is(t, n, o)) {
                // The '/' of a division operator is stored as a backquote, so code comparing names
                // has to use that form.
                name = Str("operator") + ReplaceChar(Str(o), '/', '`');
                n++;
                break;
              }
            if (!name.length() && Is(t, n, "new")) name = "operator new", n++;
            else if (!name.length() && Is(t, n, "delete")) name = "operator delete", n++;
          }
          if (!name.length()) return;
          ScopeRange(t, pos, n - 1, declScope);
          if (!operatorClass) nameFirst = pos;
          t[n - 1]->declaredName = true;
          declared = name;
          declFlags |= SF_GENERATED;
          Symbol *in = operatorClass ? operatorClass : qualifier ? qualifier : declScope;
          // A friend operator written in a class body is not a member, so it gets no target here
          // and ends in the global scope below.
          target = in && in->kind == SYMBOL_CLASS && !(sp.flags & SF_FRIEND) ? in : nullptr;
          pos = n;
          break;
        }
        Int p = pos;
        Symbol *q = nullptr;
        Int last = -1;
        Symbol *named = ReadTypeName(t, p, declScope, nullptr, &q, &last, false);
        if (named && named == q && named->kind == SYMBOL_CLASS && Is(t, p, "operator")) {
          // Class::operator: an operator defined outside its class.
          operatorClass = named;
          nameFirst = pos;
          pos = p;
          continue;
        }
        // A keyword that is not a modifier cannot be declared, so the text is no declaration and
        // nothing is created.
        if (named && named->kind == SYMBOL_KEYWORD) return;
        if (named) {
          // A member defined outside (the written qualifier), or a name declared again: the same
          // full name. An unqualified name goes to the declaration's own scope, even when the
          // look-up found it in a base class or an outer scope (a method overriding a base's, a
          // member named like a global).
          declared = named->name;
          nameFirst = pos;
          target = q;
          pos = p;
          if (last >= 0) t[last]->declaredName = true;
          break;
        }
        // Unresolved: the written name (after a qualifier that resolved, a member of it).
        Int n = pos;
        Symbol *qual = nullptr;
        if (p > pos + 1 && IsNameTok(t, p - 1) && IsQualifier(t, p - 2)) {
          n = p - 1;
          Int qp = pos;
          qual = ReadTypeName(t, qp, declScope, nullptr, nullptr, nullptr, false);
          if (qual && qual->kind != SYMBOL_CLASS && qual->kind != SYMBOL_NAMESPACE) qual = nullptr;
          if (Is(t, n + 1, "*")) {
            pos = n + 2;
            continue;
          }
        }
        if (!IsNameTok(t, n)) return;
        t[n]->scope = declScope;
        t[n]->declaredName = true;
        declared = t[n]->text.asStr();
        nameFirst = pos;
        target = qual;
        pos = n + 1;
        break;
      }
      if (!declared.length()) return;
    }
    // The scope the symbol goes to.
    Symbol *in = target;
    // Without a written qualifier the symbol goes to the nearest named scope. A function list is
    // not a scope to declare in, so its owner is used, and a friend belongs to the namespace
    // around the class.
    if (!in) {
      in = declScope ? declScope->namedOf() : nullptr;
      if (in && in->kind == SYMBOL_FUNC_LIST) in = in->owner();
      if (sp.flags & SF_FRIEND) in = in ? in->namespaceOf() : nullptr;
    }
    // SF_GENERATED is set in declFlags for operators alone. Those that are not class members lose
    // their namespace, so operators of one name from different namespaces gather in a single
    // global function list.
    if (declFlags & SF_GENERATED && !(in && in->kind == SYMBOL_CLASS && !(sp.flags & SF_FRIEND))) in = nullptr;
    Str full = FullNameOf(in, declared);
    {
      // A name carrying forward declarations is not reused for this declarator; it gets a suffix,
      // so that the forward-declared record keeps its own meaning.
      SymbolPtr old = FindSymbol(full);
      if (old && old->declarations > 0) full = full + Char('$') + NewNameSuffix();
    }
    Bool isNew;
    Token *nameTok = At(t, nameFirst);
    SymbolPtr sym = Create(defined, full, in, isTypedef ? SYMBOL_TYPEDEF : SYMBOL_VAR, 0, nameFirst, SourceOf(nameTok), isNew);
    if (!sym) return;
    if (isNew) sym->flags |= declFlags;
    Token *linkTok = nullptr;
    if (nameTok) {
      // The symbol is linked to the last token of the name: for "C::f" that is f, while C keeps
      // its link to the class. A constructor has no separate name token and uses the one where its
      // type began.
      Int lastTok = std::max(nameFirst, pos - 1);
      if (ctor) lastTok = nameFirst;
      if ((linkTok = At(t, lastTok))) linkTok->symbol = sym;
    }
    const Int symNameIdx = nameFirst;
    if (sp.lists.count) {
      // A template list implies a function, which has to exist now because it owns the template
      // parameters parsed next.
      MakeFunction(defined, sym, symNameIdx, SourceOf(nameTok), inner > 0 || innerRef);
      // Outside a class the first lists belong to the enclosing template classes. For a member
      // template of one template class, enclosing is 1: list 0 is parsed without being added and
      // list 1 gives the function's own parameters. Inside a class body all lists are the
      // function's.
      Int enclosing = 0;
      for (Symbol *c = in; c; c = c->parent.resource())
        if (c->kind == SYMBOL_CLASS && c->templateParams.count) enclosing++;
      for (Int i = 0; i < sp.lists.count; i++)
        ParseTemplateParams(defined, t, sp.lists[i], sym.resource(), bodyClass ? true : i >= enclosing);
      // The return type may name a template parameter that did not exist when the caller looked.
      // It is read again from inside the new function, where the parameter is now visible.
      if (!type) {
        Int p = typeFirst;
        Symbol *again = ReadTypeName(t, p, sym.resource(), nullptr, nullptr, nullptr, false);
        if (again && (again->bits & SB_TYPE)) type = again;
      }
    }
    // Tokens after the name.
    Bool hadParams = false, body = false;
    Mems<Int> dims;
    for (Int guard = 0; guard < 4096 && pos < t.count; guard++) {
      Token *k = t[pos];
      k->scope = declScope;
      if (k->is('(')) {
        pos++;
        if (!hadParams) {
          hadParams = true;
          Int open = pos;
          Bool wasVar = sym->kind == SYMBOL_VAR;
          ParseParams(defined, t, pos, &sym, symNameIdx, inner > 0 || innerRef, declScope);
          // Still a variable after its parentheses: they held values, as in "X v(1, 2)". pos is
          // past the ')', so pos - 2 is the last value token and the range leaves out both
          // parentheses.
          if (wasVar && sym->kind == SYMBOL_VAR && sym->definitions == 1) {
            sym->flags |= SF_INIT;
            sym->initFirst = open;
            sym->initLast = pos - 2;
          }
          while (Is(t, pos, "const") || Is(t, pos, "throw") || Is(t, pos, "override") || Is(t, pos, "volatile")) {
            if (Is(t, pos, "const") && sym->kind == SYMBOL_FUNC) sym->flags |= SF_CONST_METHOD;
            if (Is(t, pos, "throw") && Is(t, pos + 1, "(")) pos = MatchForward(t, pos + 1, "(", ")");
            pos++;
          }
        } else
          ParseParams(defined, t, pos, nullptr, -1, false, declScope);
        continue;
      }
      // After a parameter list a ':' and a name begin a constructor's member initialisers. Their
      // tokens get the function as scope, so its parameters can be found, and memberInit marks
      // them. Any other ':' goes to the branch below, which passes over it, for example a
      // bit-field width.
      if (k->is(':') && IsNameTok(t, pos + 1) && hadParams) {
        MakeFunction(defined, sym, symNameIdx, SourceOf(nameTok), false);
        pos++;
        for (Int g = 0; g < 1024 && pos < t.count; g++) {
          Int p = pos;
          while (p < t.count && !Is(t, p, "(") && !Is(t, p, "{") && !Is(t, p, ";") && !Is(t, p, "}")) p++;
          if (!Is(t, p, "(")) break;
          Int close = MatchForward(t, p, "(", ")");
          for (Int i = pos; i <= close && i < t.count; i++) {
            t[i]->memberInit = true;
            t[i]->scope = sym.resource();
          }
          pos = close + 1;
          if (Is(t, pos, ",")) {
            t[pos]->memberInit = true;
            t[pos]->scope = sym.resource();
            pos++;
            continue;
          }
          break;
        }
        continue;
      }
      if (k->is(':')) {
        while (pos < t.count && !Is(t, pos, ",") && !Is(t, pos, ";") && !Is(t, pos, "{") && !Is(t, pos, "}"))
          t[pos++]->scope = declScope;
        continue;
      }
      if (k->is('=')) {
        Int from = ++pos;
        SkipExpression(t, pos, declScope, false);
        if (sym->definitions == 1) {
          sym->flags |= SF_INIT;
          sym->initFirst = from;
          sym->initLast = pos - 1;
        }
        continue;
      }
      if (k->is('[')) {
        Int d = EvalDims(t, pos, declScope);
        dims.setNum(dims.count + 1);
        // Each new dimension goes to the front: "a[2][3]" gives {3, 2}.
        for (Int i = dims.count - 1; i > 0; i--) dims[i] = dims[i - 1];
        dims[0] = d;
        continue;
      }
      if (k->is(')') && parens) {
        parens--;
        pos++;
        continue;
      }
      break;
    }
    if (Is(t, pos, "{")) {
      MakeFunction(defined, sym, symNameIdx, SourceOf(nameTok), false);
      body = true;
      sym->flags |= SF_BODY;
      // Marks a member function whose body stands outside its class; one defined inside the class
      // body has bodyClass set and does not get the flag.
      if (!bodyClass) {
        Symbol *o = sym->owner();
        if (o && o->kind == SYMBOL_CLASS) sym->flags |= SF_OUTSIDE;
      }
    }
    if (linkTok) linkTok->symbol = sym; // the function a list made, when it made one
    // Positions and types are written for the first definition alone, so a repeated declaration
    // does not overwrite them.
    if (sym->definitions == 1) {
      Symbol &s = *sym;
      s.headFirst = headFirst;
      s.headLast = headEnd;
      s.declFirst = typeLast + 1;
      s.declLast = pos - 1;
      s.valueType.type = SymbolPtr::Of(type);
      s.valueType.templateArgs = templateArgs;
      s.flags |= sp.flags | typedefFlag | declFlags;
      if (s.kind == SYMBOL_FUNC) {
        // An array of function pointers is not placed: a soft failure, the program goes on.
        if (dims.count) {
          s.valueType.dims.setNum(0);
          AddCompileMessage(DeclarationMessages, Str("array of pointer to functions is not currently supported"), nameTok);
        }
        if (ref) s.valueType.flags |= SF_REF;
        // For a function valueType is the return type. Pointers before the parentheses belong to
        // it, and those inside give the function pointer level: "X *(*f)()" has ptrCount 1 and
        // level 1.
        s.fnPointerLevel = Byte(inner);
        s.valueType.ptrCount = SByte(outer);
        s.valueType.constBits = Byte(outerConst | (constBefore ? 1 : 0));
      } else {
        if (ref) s.flags |= SF_REF;
        if (dims.count) {
          s.valueType.ptrCount = SByte(outer);
          // Pointers inside the parentheses lie outside the array: "X *(*a)[4]" gives ptrCount 1
          // and dims {4, -2}. Their const bits move above the outer pointers and the dimensions,
          // here by 1 + 1 = 2.
          Int shift = outer + dims.count;
          Byte cb = Byte((shift < 8 ? innerConst << shift : 0) | outerConst | (constBefore ? 1 : 0));
          s.valueType.constBits = cb;
          Mems<Int> d;
          d.setNum(dims.count + inner);
          for (Int i = 0; i < dims.count; i++) d[i] = dims[i];
          for (Int i = 0; i < inner; i++) d[dims.count + i] = -2;
          s.valueType.dims = d;
        } else {
          s.valueType.ptrCount = SByte(outer + inner);
          s.valueType.constBits =
              Byte((outer < 8 ? innerConst << outer : 0) | outerConst | (constBefore ? 1 : 0));
        }
      }
    }
    if (body) {
      Int close = MatchForward(t, pos, "{", "}");
      // The body's tokens get the function as scope. ParseDeclarations passes over tokens in
      // function scopes, so statements inside the body are not taken for members or globals. A
      // body also ends the declaration: no ',' is looked for after it.
      ScopeRange(t, pos, std::min(close, t.count - 1), sym.resource());
      pos = std::min(close + 1, t.count);
      return;
    }
    if (Is(t, pos, ",")) {
      t[pos]->scope = declScope;
      pos++;
      constBefore = sp.constBefore;
      continue;
    }
    return;
  }
}

// --- class and enum heads ---
namespace {
Symbol *ParseClassHead(Memc<SymbolDef> &defined, Memc<SymbolDecl> &declared, TokenList &t, Symbol *scope, Int k,
                       Int headKind) {
  // k is the class, struct or union keyword and headKind is 0, 1 or 2 for these. After "friend",
  // '<' or ',' the word names a type or a template parameter and starts no head.
  if (Is(t, k - 1, "friend") || IsOpen(t, k - 1) || Is(t, k - 1, ",")) return nullptr;
  Int n = k + 1;
  if (Is(t, n, "__declspec")) {
    n++;
    if (Is(t, n, "(")) {
      Int depth = 0;
      for (; n < t.count; n++) {
        if (Is(t, n, "{") || Is(t, n, "}") || Is(t, n, ";")) return nullptr;
        if (Is(t, n, "(")) depth++;
        else if (Is(t, n, ")") && --depth == 0) break;
      }
      n++;
    }
  }
  Token *nameTok = At(t, n);
  if (!nameTok) return nullptr;
  Bool anonymous = nameTok->is('{');
  if (!anonymous && !IsNameTok(t, n)) return nullptr;
  const Bool native = Native(nameTok);
  if (!anonymous) {
    nameTok->declaredName = true;
    if (native) {
      // A qualified or specialised name: the class is named after its last name token.
      Int p = n;
      for (Int g = 0; g < 64; g++) {
        if (IsOpen(t, p + 1)) {
          MakeTemplateOpen(t[p + 1]);
          Int depth = 0, q = p + 1;
          for (; q < t.count; q++) {
            if (IsOpen(t, q)) depth++;
            else if (IsClose(t, q) && --depth == 0) break;
            if (Is(t, q, "{") || Is(t, q, ";")) return nullptr;
          }
          MakeTemplateClose(At(t, q));
          p = q;
        }
        if (IsQualifier(t, p + 1) && IsNameTok(t, p + 2)) {
          p += 2;
          continue;
        }
        break;
      }
      n = IsNameTok(t, p) ? p : n;
      nameTok = t[n];
      nameTok->declaredName = true;
    }
    // A forward declaration goes into declared, not defined. The record is set up only while it
    // has no definition and is not already set up as a class, so a later "class X;" does not reset
    // it. Null is returned because no body follows to enter.
    if (Is(t, n + 1, ";")) {
      SymbolPtr c = SymbolByName(FullNameOf(scope, nameTok->text.asStr()));
      if (!c) return nullptr;
      declared.New() = SymbolDecl(c);
      if (c->definitions <= 0 && !(c->bits & SB_SET_UP && c->kind == SYMBOL_CLASS))
        c->setUp(scope, SYMBOL_CLASS, 0, n, SourceOf(nameTok));
      nameTok->symbol = c;
      return nullptr;
    }
  }
  Int brace = anonymous ? n : n + 1;
  // Bases may stand between the name and '{'. Reaching ';', '(', '=' or '}' first means the class
  // is merely named there, for example as a return type, and nothing is defined.
  while (brace < t.count && !Is(t, brace, "{") && !Is(t, brace, ";") && !Is(t, brace, "}") && !Is(t, brace, "(") &&
         !Is(t, brace, "="))
    brace++;
  if (!Is(t, brace, "{")) return nullptr;
  UInt flags = 0;
  Str name = anonymous ? AnonymousName(scope) : UniqueName(scope, nameTok->text.asStr(), flags);
  if (anonymous) flags |= SF_ANONYMOUS | SF_GENERATED;
  if (headKind == 2) flags |= SF_UNION;
  if (Is(t, k - 1, "typedef")) flags |= SF_TYPEDEF;
  Bool isNew;
  Int nameIdx = anonymous ? k : n;
  SymbolPtr c = Create(defined, FullNameOf(scope, name), scope, SYMBOL_CLASS, 0, nameIdx, SourceOf(t[nameIdx]), isNew);
  if (!c) return nullptr;
  c->flags |= flags;
  if (!anonymous) nameTok->symbol = c;
  Specifiers sp;
  Int first = ReadSpecifiersBack(t, k - 1, sp);
  c->headFirst = first;
  c->headLast = k;
  c->declFirst = c->declLast = nameIdx;
  // Members start private only for "class" on a C++ mode line; otherwise they start public.
  // ParseDeclarations changes this value at each access label.
  c->defaultAccess = Byte(headKind == 0 && native ? 0 : 2);
  if (sp.lists.count) ParseTemplateParams(defined, t, sp.lists[0], c.resource(), true);
  return c.resource();
}

// The enum's body, from the enum keyword at k; returns the index of its "}" (or where it stopped).
Int ParseEnum(Memc<SymbolDef> &defined, TokenList &t, Symbol *scope, Int k) {
  // Returning k means no enum body was read, and the caller goes on with the next token.
  if (Is(t, k + 2, ";")) return k;
  Int brace;
  Bool anonymous = Is(t, k + 1, "{");
  if (anonymous) brace = k + 1;
  else if (IsNameTok(t, k + 1) && Is(t, k + 2, "{")) brace = k + 2;
  else if (IsNameTok(t, k + 1) && Is(t, k + 2, ":")) {
    // The engine's enums name their underlying type: it is passed over when a body follows.
    brace = k + 3;
    while (brace < t.count && brace < k + 16 && !Is(t, brace, "{") && !Is(t, brace, ";") && !Is(t, brace, "}")) brace++;
    if (!Is(t, brace, "{")) return k;
    for (Int i = k + 2; i < brace; i++) t[i]->scope = scope;
  } else
    return k;
  UInt flags = 0;
  Str name = anonymous ? AnonymousName(scope) : UniqueName(scope, t[k + 1]->text.asStr(), flags);
  if (anonymous) flags |= SF_ANONYMOUS | SF_GENERATED;
  Bool isNew;
  Int nameIdx = anonymous ? k : k + 1;
  SymbolPtr e = Create(defined, FullNameOf(scope, name), scope, SYMBOL_ENUM, BASIC_ENUM, nameIdx, SourceOf(t[nameIdx]), isNew);
  if (!e) return k;
  e->flags |= flags;
  e->headFirst = e->headLast = k;
  e->declFirst = e->declLast = nameIdx;
  if (!anonymous) {
    t[k + 1]->symbol = e;
    t[k + 1]->declaredName = true;
  }
  Int i = brace;
  for (; i < t.count; i++) {
    Token *x = t[i];
    x->scope = e.resource();
    if (x->is('}')) break;
    if (i == brace) continue;
    x->declaredName = true;
    if (x->type == TOKEN_CODE) {
      UInt ef = 0;
      // Elements are created in the scope around the enum, not inside it, so they are found
      // without the enum's name. Their link to the enum is the value type.
      Str en = UniqueName(scope, x->text.asStr(), ef);
      SymbolPtr el = Create(defined, FullNameOf(scope, en), scope, SYMBOL_ENUM_ELM, BASIC_ENUM, i, SourceOf(x), isNew);
      if (el) {
        el->flags |= ef;
        el->valueType.type = e;
        el->headFirst = e->declFirst;
        el->headLast = e->declLast;
        el->declFirst = el->declLast = i;
        x->symbol = el;
      }
    } else if (x->is('=')) {
      for (i++; i < t.count && !Is(t, i, ",") && !Is(t, i, "}") && !Is(t, i, ";") && !Is(t, i, "{"); i++)
        t[i]->scope = e.resource();
      // The loop's own increment comes next: it may pass a ',' but has to land on a '}', so the
      // index steps back in that case.
      if (!Is(t, i, ",")) i--;
    }
  }
  if (i < t.count && Is(t, k - 1, "typedef")) {
    // Set before the declarator is parsed, since ParseDeclarator checks this flag to see that the
    // alias names an enum defined in the same statement.
    e->flags |= SF_TYPEDEF;
    Int p = i + 1;
    Memc<TypeDesc> none;
    ParseDeclarator(e.resource(), defined, t, p, nameIdx, none, nullptr);
  }
  return i;
}
} // namespace

// --- the top-level pass ---
void ParseTopLevel(Memc<SymbolDef> &defined, Memc<SymbolDecl> &declared, TokenList &t, Symbol *scope) {
  // current is the scope of the tokens being read and pending the one that the next '{' enters. A
  // class or namespace head sets pending; any other '{' re-enters current and just raises the
  // depth.
  Symbol *current = scope, *pending = scope;
  Int depth = scope ? scope->level + 1 : 0;
  for (Int i = 0; i < t.count; i++) {
    Token *k = t[i];
    k->scope = current;
    if (k->is('{')) {
      depth++;
      current = pending;
      k->scope = current;
      continue;
    }
    if (k->is('}')) {
      // "typedef struct { ... } X;": the alias follows the class's own closing brace, which the
      // depth check tells from braces of bodies inside it. This has to happen while current is
      // still the class.
      if (current && current->kind == SYMBOL_CLASS && (current->flags & SF_TYPEDEF) && depth == current->level + 1) {
        Int p = i + 1;
        Memc<TypeDesc> none;
        ParseDeclarator(current, defined, t, p, current->nameToken, none, nullptr);
      }
      depth--;
      // A brace closes the scope only when the depth falls to the scope's level. With a class at
      // level 0, the end of a method body brings depth from 2 to 1 and the class stays; its own
      // '}' gives 0 and the parent returns.
      if (current && current->level >= depth) current = pending = current->parent.resource();
      continue;
    }
    if (k->type != TOKEN_KEYWORD || i + 1 >= t.count) continue;
    // Heads are read only directly inside the current scope. In a function body the depth is
    // higher than level + 1, so classes and enums written there are left alone.
    if (depth != (current ? current->level + 1 : 0)) continue;
    if (k->is("class") || k->is("struct") || k->is("union")) {
      if (Symbol *c = ParseClassHead(defined, declared, t, current, i, k->is("class") ? 0 : k->is("struct") ? 1 : 2))
        pending = c;
    } else if (k->is("enum")) {
      i = ParseEnum(defined, t, current, i);
    } else if (k->is("namespace") && Is(t, i - 1, "using")) {
      Int p = i + 1;
      Symbol *ns = ReadTypeName(t, p, current, nullptr, nullptr, nullptr, false);
      Edit::Source *src = SourceOf(k);
      // The namespace is remembered for the whole source; ReadTypeName tries these after the
      // visible scopes.
      if (ns && ns->kind == SYMBOL_NAMESPACE && src) IncludeSymbol(src->usings, ns);
      i = std::max(i, p - 1);
    } else if (k->is("namespace") && !Is(t, i - 1, "using")) {
      t[i + 1]->declaredName = true;
      if (IsNameTok(t, i + 1)) {
        Bool isNew;
        SymbolPtr n = Create(defined, FullNameOf(current, t[i + 1]->text.asStr()), current, SYMBOL_NAMESPACE, 0, i + 1,
                             SourceOf(t[i + 1]), isNew);
        if (n) {
          if (isNew) {
            n->headFirst = n->headLast = i;
            n->declFirst = n->declLast = i + 1;
          }
          t[i + 1]->symbol = n;
          pending = n.resource();
        }
      }
    } else if (k->is("typedef")) {
      Int p = i + 1;
      while (Is(t, p, "const") || Is(t, p, "volatile") || Is(t, p, "typename") ||
             ((Is(t, p, "long") || Is(t, p, "signed") || Is(t, p, "unsigned")) && At(t, p + 1) &&
              t[p + 1]->type == TOKEN_KEYWORD))
        p++;
      // When the typedef has a body, the index is put just before the class or enum keyword, and
      // the next round reads it through the normal branch. That branch finds the "typedef" again
      // by looking back.
      if ((Is(t, p, "struct") || Is(t, p, "class") || Is(t, p, "union") || Is(t, p, "enum")) &&
          (Is(t, p + 1, "{") || (IsNameTok(t, p + 1) && (Is(t, p + 2, "{") || Is(t, p + 2, ":"))))) {
        i = p - 1;
        continue;
      }
      Int typeFirst = p;
      if (IsQualifier(t, p)) p++;
      // The target type is passed by its shape and not looked up, since it may be defined further
      // on. The alias is therefore made with a null type, which ResolveTypedefsAndBases fills in.
      for (Int g = 0; g < 64 && p < t.count; g++) {
        if (IsNameTok(t, p) || t[p]->type == TOKEN_KEYWORD) p++;
        else break;
        if (IsOpen(t, p)) {
          Int depth2 = 0;
          for (; p < t.count; p++) {
            if (IsOpen(t, p)) depth2++;
            else if (IsClose(t, p) && --depth2 == 0) break;
          }
          p++;
        }
        if (IsQualifier(t, p)) p++;
        else break;
      }
      // Keyword pairs such as "unsigned int" leave the last keyword as the type.
      while (p < t.count && t[p]->type == TOKEN_KEYWORD && !IsModifier(t[p])) p++;
      Memc<TypeDesc> none;
      Int q = std::min(p, t.count); // an unclosed template list runs to the end
      // From the token after "typedef": the skipped "const" is read again for the target.
      for (Int j = i + 1; j < q; j++) t[j]->scope = current;
      ParseDeclarator(nullptr, defined, t, q, typeFirst, none, nullptr);
      i = std::max(i, q - 1);
    }
  }
}

// --- typedef targets and bases ---
void ResolveTypedefsAndBases(Memc<SymbolDef> &defined, TokenList &t) {
  // Works on symbols of the first pass, when the classes and namespaces of the source exist, so a
  // target or base may be written before its definition in the text.
  for (Int d = defined.count - 1; d >= 0; d--) {
    Symbol *s = defined[d].get();
    if (!s || s->definitions <= 0) continue;
    if (s->kind == SYMBOL_TYPEDEF && !(s->flags & SF_TYPEDEF)) {
      Int at = s->nameToken;
      Int p = at;
      while (p > 0 && !Is(t, p - 1, "typedef") && !Is(t, p - 1, ";") && !Is(t, p - 1, "{") && !Is(t, p - 1, "}")) p--;
      if (!Is(t, p - 1, "typedef")) continue;
      s->valueType.type.clear();
      Symbol *scope = At(t, p) ? t[p]->scope : nullptr;
      for (Int g = 0; g < 64 && p < at; g++) {
        Int q = p;
        Memc<TypeDesc> args;
        Symbol *ty = ReadTypeName(t, q, scope, &args, nullptr, nullptr, false);
        if (!ty || q <= p) break;
        if (ty->kind == SYMBOL_KEYWORD && (ty->bits & SB_MODIFIER)) {
          // Modifiers are read one by one until the type itself is met, and a const before it sets
          // bit 0.
          if (ty->nameIs("const")) s->valueType.constBits |= 1;
          // "unsigned" alone is the type when nothing follows it.
          if ((ty->bits & SB_TYPE) && (q >= at || !At(t, q) || t[q]->type != TOKEN_KEYWORD)) {
            s->valueType.type = SymbolPtr::Of(ty);
            s->headLast = q - 1;
            break;
          }
          p = q;
          continue;
        }
        s->valueType.type = SymbolPtr::Of(ty);
        s->valueType.templateArgs = args;
        s->headLast = q - 1;
        break;
      }
    } else if (s->kind == SYMBOL_CLASS) {
      // The base list is rebuilt from the tokens, so a repeated run does not double it. A base
      // without an access word gets the class's default access, at this point still the one set by
      // the head.
      s->bases.clear();
      Int p = s->nameToken + 1;
      if (!Is(t, p, ":") || (s->flags & SF_ANONYMOUS)) continue;
      p++;
      for (Int g = 0; g < 64 && p < t.count; g++) {
        Int access = s->defaultAccess;
        while (Is(t, p, "private") || Is(t, p, "protected") || Is(t, p, "public") || Is(t, p, "virtual")) {
          if (Is(t, p, "private")) access = 0;
          else if (Is(t, p, "protected")) access = 1;
          else if (Is(t, p, "public")) access = 2;
          p++;
        }
        Memc<TypeDesc> args;
        // Read inside the class, whose template parameters a base's arguments may name; the
        // tokens stay in the outer scope (a "public" here sets no member access).
        const Int from = p;
        Symbol *b = ReadTypeName(t, p, s, &args, nullptr, nullptr, false);
        ScopeRange(t, from, p - 1, s->parent.resource());
        if (!b) break;
        TypeDesc &d = s->bases.New();
        d.type = SymbolPtr::Of(b);
        d.templateArgs = args;
        d.flags = AccessFlags(access);
        s->declLast = p - 1;
        if (!Is(t, p, ",")) break;
        p++;
      }
    }
  }
}

// --- conversion operators ---
namespace {
// At the "operator" token; cls is the qualifier written before it (a definition outside the class).
void ParseCastOperator(Symbol *cls, Memc<SymbolDef> &defined, Int &pos, Int at, TokenList &t) {
  Token *op = At(t, at);
  if (!op) return;
  Symbol *scope = op->scope;
  // Without a written class the operator has to stand in a class body. With one, it has to stand
  // at namespace or global level; elsewhere the text is an expression.
  if (!cls) {
    if (!scope || scope->kind != SYMBOL_CLASS) return;
    cls = scope;
  } else if (scope && scope->kind != SYMBOL_NAMESPACE)
    return;
  if (cls->kind != SYMBOL_CLASS) return;
  pos = at + 1;
  Byte constBits = 0;
  if (Is(t, pos, "const")) {
    constBits = 1;
    t[pos++]->scope = scope;
  }
  Memc<TypeDesc> args;
  Symbol *type = ReadTypeName(t, pos, scope, &args, nullptr, nullptr, false);
  // Symbol operators such as "operator+" leave here, because no type follows the word;
  // ParseDeclarator handles those.
  if (!type || !(type->bits & SB_TYPE)) return;
  Int ptrs = 0;
  UInt flags = 0;
  for (; pos < t.count; pos++) {
    t[pos]->scope = scope;
    if (Is(t, pos, "*")) ptrs++;
    else if (Is(t, pos, "&")) flags |= SF_REF;
    else if (Is(t, pos, "const")) constBits |= Byte(1 << std::min(ptrs, 7));
    else break;
  }
  // A conversion takes no parameters, so anything but "()" after the type is refused before a
  // symbol is made.
  if (!Is(t, pos, "(") || !Is(t, pos + 1, ")")) return;
  pos += 2;
  for (; pos < t.count; pos++) {
    if (Is(t, pos, "const")) flags |= SF_CONST_METHOD;
    else if (Is(t, pos, "throw") && Is(t, pos + 1, "(")) pos = MatchForward(t, pos + 1, "(", ")");
    else break;
  }
  Bool isNew;
  // A class has one list of this name for all its conversions, each a member with its target as
  // return type. Overload resolution looks the list up by this exact name, so the two must agree.
  SymbolPtr list = Create(defined, cls->fullName + Str("\\operator cast"), cls, SYMBOL_FUNC_LIST, 0, at, SourceOf(op), isNew);
  if (!list) return;
  list->flags |= SF_GENERATED;
  SymbolPtr f = list;
  MakeFunction(defined, f, at, SourceOf(op), false);
  if (!f || f.resource() == list.resource()) return;
  f->flags |= flags;
  f->declFirst = at;
  f->declLast = pos - 1;
  f->valueType.type = SymbolPtr::Of(type);
  f->valueType.ptrCount = SByte(ptrs);
  f->valueType.constBits = constBits;
  f->valueType.templateArgs = args;
  op->symbol = f;
  if (Is(t, pos, "{")) {
    f->flags |= SF_BODY;
    Int close = MatchForward(t, pos, "{", "}");
    ScopeRange(t, pos, std::min(close, t.count - 1), f.resource());
    pos = std::min(close + 1, t.count);
  }
}
} // namespace

// --- the declaration pass ---
void ParseDeclarations(Memc<SymbolDef> &defined, TokenList &t) {
  Int i = 0;
  for (Int guard = 0; i < t.count && guard < 1 << 24; guard++) {
    Token *k = t[i];
    Symbol *sc = k->scope;
    // Tokens already linked by an earlier step are passed over, and so are those whose scope is a
    // function or an enum. Clearing a token's symbol or scope before this pass would therefore
    // bring it up for declaration again.
    const Bool candidate = !k->symbol && (!sc || sc->kind == SYMBOL_NAMESPACE || sc->kind == SYMBOL_CLASS);
    Int next = i + 1;
    if (candidate) {
      Int p = i;
      Memc<TypeDesc> args;
      Symbol *q = nullptr;
      Symbol *ty = ReadTypeName(t, p, sc, &args, &q, nullptr, false);
      if (ty && ty->kind == SYMBOL_CLASS && p > i && Is(t, p, "operator") && q == ty) {
        // Class::operator Type(): a conversion operator defined outside its class.
        Int p2 = p;
        ParseCastOperator(ty, defined, p2, p, t);
        next = std::max(p2, i + 1);
      } else if (ty && (ty->bits & SB_TYPE) && p > i) {
        ParseDeclarator(ty, defined, t, p, i, args, q);
        // A parse that fails may leave pos anywhere, so the next index is at least i + 1 and the
        // loop moves on.
        next = std::max(p, i + 1);
      } else if (k->is("operator")) {
        Int p2 = i;
        ParseCastOperator(q, defined, p2, i, t);
        next = std::max(p2, i + 1);
      } else if (sc && sc->kind == SYMBOL_CLASS && (k->is("private") || k->is("protected") || k->is("public"))) {
        // A label changes the access for the members after it: ParseDeclarator reads defaultAccess
        // when it starts a declaration, so the tokens have to be visited in source order.
        sc->defaultAccess = Byte(k->is("private") ? 0 : k->is("protected") ? 1 : 2);
      } else if (IsOpen(t, i)) {
        // The list ends before the statement does: a '<' of an expression has no '>' or a far one.
        Int depth = 0, j = i;
        for (; j < t.count && !Is(t, j, ";") && !Is(t, j, "{") && !Is(t, j, "}"); j++) {
          if (IsOpen(t, j)) depth++;
          else if (IsClose(t, j) && --depth == 0) break;
        }
        if (j >= t.count || !IsClose(t, j)) {
          i = next;
          continue;
        }
        if (!Is(t, i - 1, "template")) {
          // The template arguments of a name (a base's, an unknown type's): their types declare
          // nothing, and what follows the list is read as usual.
          i = j + 1;
          continue;
        }
        // The parameter list is passed here and its tokens are marked as declared. ParseDeclarator
        // finds the list again by walking back from the type, and makes the parameter symbols
        // then.
        for (Int m = i; m <= j; m++) t[m]->declaredName = true;
        j++;
        Token *n = At(t, j);
        // Class and namespace heads were handled by the top-level pass, and a further template
        // list is left for the next rounds, where the declaration after it picks up all its lists.
        if (n && !n->is("struct") && !n->is("class") && !n->is("union") && !n->is("namespace") && !n->is("friend") &&
            !n->is("template") && !IsOpen(t, j)) {
          while (Is(t, j, "inline") || Is(t, j, "const") || Is(t, j, "typename") || Is(t, j, "static") || Is(t, j, "mutable"))
            j++;
          if (Is(t, j, "operator")) {
            Int p3 = j;
            ParseCastOperator(nullptr, defined, p3, j, t);
            i = std::max(p3, i + 1);
            continue;
          }
          Int p2 = j;
          Memc<TypeDesc> a2;
          Symbol *q2 = nullptr;
          Symbol *ty2 = At(t, j) ? ReadTypeName(t, p2, t[j]->scope, &a2, &q2, nullptr, false) : nullptr;
          if (ty2 && (ty2->bits & SB_TYPE) && ty2->kind != SYMBOL_TYPENAME) {
            if (!Is(t, p2, "{") && !Is(t, p2, "}") && !Is(t, p2, ";")) ParseDeclarator(ty2, defined, t, p2, j, a2, q2);
            next = std::max(p2, i + 1);
          } else if (At(t, j)) {
            // The type names the declaration's own template parameter (or is unknown): the written
            // name is passed, and the declarator reads it again inside the declared symbol.
            Int p3 = j;
            Symbol *sj = t[j]->scope;
            auto typeWord = [&](Int at) {
              return IsNameTok(t, at) || (At(t, at) && t[at]->type == TOKEN_KEYWORD && !Is(t, at, "operator"));
            };
            for (Int g = 0; g < 64 && typeWord(p3); g++) {
              t[p3++]->scope = sj;
              if (IsOpen(t, p3)) {
                Int depth = 0;
                for (; p3 < t.count && !Is(t, p3, ";") && !Is(t, p3, "{") && !Is(t, p3, "}"); p3++) {
                  t[p3]->scope = sj;
                  if (IsOpen(t, p3)) depth++;
                  else if (IsClose(t, p3) && --depth == 0) break;
                }
                if (!IsClose(t, p3)) break;
                p3++;
              }
              if (!IsQualifier(t, p3)) break;
              t[p3++]->scope = sj;
            }
            Memc<TypeDesc> none;
            // A null type asks ParseDeclarator to read the type again from j once the function and
            // its template parameters exist.
            if (p3 > j && !Is(t, p3, "{") && !Is(t, p3, "}") && !Is(t, p3, ";")) ParseDeclarator(nullptr, defined, t, p3, j, none, nullptr);
            next = std::max(p3, i + 1);
          }
        }
      } else if (k->is('}') && Native(k) && sc && (sc->kind == SYMBOL_CLASS || sc->kind == SYMBOL_ENUM)) {
        // On C++ mode lines a name after a class's closing brace declares a variable of that
        // class. A ';', a token already linked, as a typedef's alias is, or one still in the
        // class's scope does not.
        Token *n = At(t, i + 1);
        if (n && !n->symbol && n->scope != sc && !n->is(';')) {
          Int p2 = i + 1;
          Memc<TypeDesc> none;
          ParseDeclarator(sc, defined, t, p2, sc->nameToken, none, nullptr);
          next = std::max(p2, i + 1);
        }
      }
    }
    i = next;
  }
}

void ParseSource(Edit::Source &s) {
  // The order matters. The first pass gives tokens their scopes and creates classes, enums and
  // namespaces; the second resolves typedef targets and bases against them, before access labels
  // change any defaultAccess; the third declares variables and functions, whose look-ups need the
  // bases and typedefs in place.
  ParseTopLevel(s.defined, s.declared, s.tokens, nullptr);
  ResolveTypedefsAndBases(s.defined, s.tokens);
  ParseDeclarations(s.defined, s.tokens);
}

} // namespace KV
