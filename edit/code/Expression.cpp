// Expression compiler: items from tokens, setting symbols, the operator table, the reduction
// passes, node evaluation (built-in rules, casts, calls and operator overloads), results,
// constant truth, and the source's expression type and symbol look-ups.
#include "edit/code/Expression.h"

#include "edit/code/Overload.h"
#include "edit/code/Parser.h"
#include "misc/NumberText.h"

namespace KV {

namespace {
// The const bits of the levels below level (eight levels are kept).
Byte LevelsBelow(Int level) { return level <= 0 ? 0 : level >= 8 ? 0xFF : Byte((1u << level) - 1); }
// Pointer levels stop growing where no type has that many.
constexpr Int MaxPointers = 64;
} // namespace

// --- setting symbols ---
void SetItemSymbol(ExprItem &item, Symbol *symbol) {
  // The template arguments must survive this reset: callers fill them in first, and the loop below
  // looks up bound parameters among them.
  item.type.reset(false);
  item.type.type = SymbolPtr::Of(symbol);
  // named keeps the symbol as it was found, while type.type moves on to its value type. The call
  // step uses it to tell a function from the type it returns.
  item.named = SymbolPtr::Of(symbol);
  item.value = item.constant = item.temporary = false;
  if (!symbol) {
    item.kind = 0;
    return;
  }
  item.type.flags |= symbol->flags;
  // The target item is not followed to its type, so that a look-up of a variable gives the
  // variable itself and not its class.
  if (!item.target) {
    // Typedefs, variables, functions and enum elements stand for their value types; template
    // parameters for what the item's own arguments bind them to.
    const Memc<TypeDesc> bindings = item.type.templateArgs;
    // Follows one link per round: a variable of a typedef of a class goes variable, typedef,
    // class. It ends when there is no further type, when a symbol leads to itself, at more than 64
    // levels, or after 64 rounds.
    for (Int guard = 0; guard < 64 && item.type.type; guard++) {
      Symbol *t = item.type.type.resource();
      const TypeDesc *next = nullptr;
      // A template parameter is replaced by the argument bound to it. With T bound to Int, a
      // member declared as T* ends as Int with one pointer level.
      if (t->kind == SYMBOL_TYPENAME) {
        for (Int i = 0; i < bindings.count && !next; i++)
          if (bindings[i].boundParam.resource() == t) next = &bindings[i];
      } else if ((t->kind == SYMBOL_TYPEDEF || t->kind == SYMBOL_VAR || t->kind == SYMBOL_FUNC || t->kind == SYMBOL_ENUM_ELM) &&
                 t->valueType.type)
        next = &t->valueType;
      if (!next || next->type.resource() == t || item.type.level() > MaxPointers) break;
      const TypeDesc v = *next; // the merge may touch the list it came from
      MergeTypeDesc(item.type, v);
    }
  }
  const Byte k = symbol->kind;
  if (k == SYMBOL_ENUM_ELM || k == SYMBOL_FUNC_LIST || k == SYMBOL_FUNC || k == SYMBOL_VAR) item.value = true;
  // An enum element is a constant without an address, and its const bit makes an assignment to it
  // fail.
  if (k == SYMBOL_ENUM_ELM) {
    item.constant = item.temporary = true;
    item.type.constBits |= 1;
  }
  Symbol *r = item.symbol();
  // After the links were followed this is the name of the type, not of the variable: a variable
  // count of a class Foo gets the text "Foo".
  item.text = r ? r->name : Str();
  item.kind = r && r->kind == SYMBOL_KEYWORD && r->isType() ? TOKEN_KEYWORD : TOKEN_CODE;
  item.basicType = r ? r->basicType : 0;
}

// --- constant truth ---
Bool ConstantTruth(const ExprItem &x) {
  // Works from the text, so a constant whose text is empty counts as false, as does anything not
  // constant. The text 5 gives true and 0 gives false.
  if (!x.constant || !x.text.length()) return false;
  if (x.is("null") || x.is("false")) return false;
  if (x.is("true")) return true;
  const Int level = x.type.level(), b = x.basicType;
  // The types from BASIC_FLT to BASIC_ENUM are left for the tests below; the others are read as
  // whole numbers.
  if (!level && (b < BASIC_FLT || b > BASIC_ENUM)) return ParseLong(x.text.text()) != 0;
  if (!level && (b == BASIC_FLT || b == BASIC_DBL)) {
    ExprValue v;
    ParseNumber(x.text.text(), v);
    return v.type == EXPR_REAL ? v.d != 0 : v.type == EXPR_INT && v.i != 0;
  }
  if (!level && b == BASIC_ENUM) return false;
  // What remains here without pointer levels is compared by its spelling with the zero character,
  // in its plain and prefixed forms.
  if (!level) return !(x.is("'\\0'") || x.is("8'\\0'") || x.is("L'\\0'"));
  // A pointer is false only when its text starts with 0 and parses as zero; other pointer
  // constants, string literals among them, are true.
  if (x.text.charAt(0) == '0') return ParseLong(x.text.text()) != 0;
  return true;
}

namespace {

// --- the operator table ---
struct OperatorInfo {
  CChar8 *text;
  // A higher number binds tighter. Signs that are both unary and binary carry their binary value
  // here; passPrefix works with its own limit of 17 instead.
  Byte precedence;
  Bool rightToLeft;
};
const OperatorInfo Operators[] = {
    {".", 19, false},   {"->", 19, false},  {"::", 19, false},  {"(", 18, false},   {")", 18, false},   {"[", 18, false},
    {"]", 18, false},   {"<T", 18, false},  {"T>", 18, false},  {"++", 18, false},  {"--", 18, false},  {"~", 17, true},
    {"!", 17, true},    {".*", 16, false},  {"->*", 16, false}, {"*", 15, false},   {"/", 15, false},   {"%", 15, false},
    {"+", 14, false},   {"-", 14, false},   {"<<", 13, false},  {">>", 13, false},  {"<", 12, false},   {">", 12, false},
    {"<=", 12, false},  {">=", 12, false},  {"==", 11, false},  {"!=", 11, false},  {"===", 11, false}, {"!!=", 11, false},
    {"&", 10, false},   {"^", 9, false},    {"|", 8, false},    {"&&", 7, false},   {"^^", 6, false},   {"||", 5, false},
    {"?", 4, true},     {":", 4, true},     {"=", 3, true},     {"*=", 3, true},    {"/=", 3, true},    {"%=", 3, true},
    {"+=", 3, true},    {"-=", 3, true},    {"<<=", 3, true},   {">>=", 3, true},   {"&=", 3, true},    {"^=", 3, true},
    {"|=", 3, true},    {",", 2, false},
};

// Must be called again whenever the text of an operator item changes, since precedence and
// direction are looked up from it. Operators outside the table get precedence 1, below all listed
// ones, and group from left to right.
void SetOperator(ExprItem &it) {
  it.memberAccess = it.is(".") || it.is("->") || it.is("::");
  it.precedence = 1;
  it.leftToRight = true;
  for (const OperatorInfo &o : Operators)
    if (it.is(o.text)) {
      it.precedence = o.precedence;
      it.leftToRight = !o.rightToLeft;
      return;
    }
}

Bool IsOp(const ExprItem &it, CChar8 *text) { return it.isOperator() && it.is(text); }
Bool Opening(const ExprItem &it) { return IsOp(it, "(") || IsOp(it, "[") || IsOp(it, "{") || IsOp(it, "<T"); }
Bool Closing(const ExprItem &it) { return IsOp(it, ")") || IsOp(it, "]") || IsOp(it, "}") || IsOp(it, "T>"); }
Bool TypeItem(const ExprItem &it) { return !it.value && it.symbol() && it.symbol()->isType(); }
Bool CastLike(const ExprItem &it) { return !it.value && it.symbol() && it.symbol()->isCastKeyword(); }
// A pointer to a class or an array of them is no class object, so the built-in rules apply to it.
// The test does not ask for a value: a class name passes too.
Bool ClassObject(const ExprItem &it) {
  return it.symbol() && it.symbol()->kind == SYMBOL_CLASS && !it.type.level();
}
// Built-in values: a basic type, a pointer, an array, or a value whose type is not known.
Bool BuiltIn(const ExprItem &it) { return !ClassObject(it); }
// A name or keyword no look-up has settled yet. Failed items have kind 0 and so do not count,
// which keeps the passes from trying them again.
Bool Unresolved(const ExprItem &it) {
  return !it.symbol() && !it.value && (it.kind == TOKEN_KEYWORD || it.kind == TOKEN_CODE);
}
// Accepts types as well as values, because sizeof and template lists take both.
Bool Element(const ExprItem &it) { return !it.isOperator() && !it.failed && (it.value || it.symbol()); }

Bool UnaryOperator(const ExprItem &it) {
  static CChar8 *const ops[] = {"~", "!", "*", "&", "+", "-", "++", "--"};
  for (CChar8 *o : ops)
    if (IsOp(it, o)) return true;
  return false;
}
// The comma and the ternary signs are absent because passCommas and passTernary reduce them.
Bool BinaryOperator(const ExprItem &it) {
  static CChar8 *const ops[] = {"*",  "/",  "%",  "+",  "-",  "<<", ">>", "<",  ">",  "<=", ">=", "==",  "!=",  "===",
                                "!!=", "&", "^",  "|",  "&&", "^^", "||", "=",  "*=", "/=", "%=", "+=",  "-=",  "<<=",
                                ">>=", "&=", "|=", "^="};
  for (CChar8 *o : ops)
    if (IsOp(it, o)) return true;
  return false;
}
// The logical operators are included since they share the bool result.
Bool Comparison(const ExprItem &it) {
  static CChar8 *const ops[] = {"==", "===", "!=", "!!=", "<", ">", "<=", ">=", "&&", "^^", "||"};
  for (CChar8 *o : ops)
    if (it.is(o)) return true;
  return false;
}
Bool Assignment(const ExprItem &it) {
  static CChar8 *const ops[] = {"=", "*=", "/=", "%=", "+=", "-=", "<<=", ">>=", "&=", "|=", "^="};
  for (CChar8 *o : ops)
    if (it.is(o)) return true;
  return false;
}

// In C++ files char means char8 and wchar_t means the script's char. The second test hangs on an
// else, so a wchar_t turned into char is not turned into char8 as well.
SymbolPtr KeywordOf(const Token &t) {
  Str w = t.text.asStr();
  if (Edit::LineCppMode(t.line)) {
    if (EqualText(w.text(), "char", true)) w = "char8";
    else if (EqualText(w.text(), "wchar_t", true)) w = "char";
  }
  return KeywordSymbol(w);
}

// The class that "super" stands for: the one enclosing the scope.
Symbol *EnclosingClass(Symbol *s) {
  while (s && s->kind >= SYMBOL_FUNC_LIST && s->kind <= SYMBOL_SPACE) s = s->parent.resource();
  return s && s->kind == SYMBOL_CLASS ? s : nullptr;
}

// A null outer scope contains everything. The guard of 256 steps ends the walk even if the parents
// form a ring.
Bool Inside(Symbol *s, Symbol *outer) {
  if (!outer) return true;
  for (Int guard = 0; s && guard < 256; s = s->parent.resource(), guard++)
    if (s == outer) return true;
  return false;
}

// --- the compiler ---
struct Compiler {
  // One Compiler serves one expression. The list starts with an item per token, and the passes
  // replace runs of items by single nodes until one item is left, the target is known or nothing
  // changes any more.
  Edit::Source &src;
  Memc<CompileMessage> &messages;
  Memc<ExprItem> items;
  Memc<Symbol *> usings;
  Symbol *scope = nullptr;
  // acceptList lets an overload list count as the answer for the target; without it the compiler
  // goes on until a call has picked one function.
  Bool hasTarget = false, acceptList = false;
  Int resultAt = -1; // the item that ended the compilation with its target

  Compiler(Edit::Source &s, Memc<CompileMessage> &m) : src(s), messages(m) {}

  void fail(ExprItem &n, const Str &text) {
    AddCompileMessage(messages, text, n.token);
    failQuiet(n);
  }
  // A node whose message was given already.
  void failQuiet(ExprItem &n) {
    // Clears whatever the passes look for, namely value, type and name, so a failed node is not
    // reduced further as an operand and does not set off a row of follow-up messages.
    n.failed = true;
    n.value = n.constant = n.temporary = false;
    n.kind = 0;
    n.type.reset(true);
    n.named.clear();
    n.text.clear();
  }

  // --- items from tokens ---
  void build(Int first, Int last, Int target) {
    // Each token gives one item. Literals become finished values at once, names linked by the
    // parse get their symbol, and the rest stays unresolved for passNames.
    for (Int i = first; i <= last; i++) {
      Token &t = *src.tokens[i];
      ExprItem &it = items.New();
      it.text = t.text.asStr();
      it.target = i == target;
      it.token = &t;
      it.kind = t.type;
      switch (t.type) {
      case TOKEN_OPERATOR: SetOperator(it); break;
      case TOKEN_TEXT8:
      case TOKEN_TEXT16:
        it.kind = t.type == TOKEN_TEXT8 ? 8 : 9;
        it.basicType = t.type == TOKEN_TEXT8 ? BASIC_CHAR8 : BASIC_CHAR16;
        it.type.ptrCount = 1;
        // Bit 0 is the const of the innermost value and bit 1 that of the pointer to it. A string
        // literal has both set, while null below sets only the pointer's bit.
        it.type.constBits = 3;
        it.value = it.constant = it.temporary = true;
        break;
      case TOKEN_CHAR8:
      case TOKEN_CHAR16:
        it.kind = TOKEN_NUMBER;
        it.basicType = t.type == TOKEN_CHAR8 ? BASIC_CHAR8 : BASIC_CHAR16;
        it.type.constBits = 1;
        it.value = it.constant = it.temporary = true;
        break;
      case TOKEN_NUMBER: {
        // A literal without a point is BASIC_I32 here; with one, the last character decides: 10 is
        // BASIC_I32, 1.5 is BASIC_FLT and 1.5d is BASIC_DBL.
        Bool point = false;
        for (Int k = 0; k < it.text.length(); k++) point |= it.text.charAt(k) == '.';
        Char end = it.text.lastChar();
        it.basicType = !point ? BASIC_I32 : (end == 'd' || end == 'D') ? BASIC_DBL : BASIC_FLT;
        it.type.constBits = 1;
        it.value = it.constant = it.temporary = true;
        break;
      }
      case TOKEN_KEYWORD:
      case TOKEN_CODE:
        if (t.type == TOKEN_KEYWORD && it.is("this")) this_(it, t);
        else if (it.is("true") || it.is("false")) {
          it.kind = TOKEN_NUMBER;
          it.basicType = BASIC_BOOL;
          it.type.constBits = 1;
          it.value = it.constant = it.temporary = true;
        } else if (it.is("null")) {
          it.kind = TOKEN_NUMBER;
          it.basicType = BASIC_VOID;
          it.type.ptrCount = 1;
          it.type.constBits = 2;
          it.value = it.constant = it.temporary = true;
        } else if (t.symbol) {
          // A base's member linked by the parse takes the base path's arguments as a looked-up
          // one does; after a member access it belongs to that object instead.
          Token *before = i > first ? src.tokens[i - 1] : nullptr;
          if (!(before && (before->is('.') || before->is("->") || before->is("::"))))
            BaseArguments(t.symbol.resource(), it.type.templateArgs);
          SetItemSymbol(it, t.symbol.resource());
        }
        break;
      default: break;
      }
    }
    // "<<" and ">>" come as two tokens each (so that template lists close): joined where they touch.
    for (Int i = 0; i + 1 < items.count; i++) {
      // Only signs of the same line in neighbouring columns join, so "> >" stays two operators.
      // Template brackets have the texts "<T" and "T>" and never match.
      ExprItem &a = items[i], &b = items[i + 1];
      if (!((IsOp(a, "<") && IsOp(b, "<")) || (IsOp(a, ">") && IsOp(b, ">")))) continue;
      if (!a.token || !b.token || a.token->line != b.token->line || b.token->col != a.token->col + 1) continue;
      a.text += b.text;
      a.target |= b.target;
      // The joined text needs its own table entry: "<" has precedence 12, but "<<" has 13.
      SetOperator(a);
      items.removeAt(i + 1, true);
    }
  }

  void this_(ExprItem &it, const Token &t) {
    Symbol *fn = t.scope ? t.scope->functionOf() : nullptr;
    if (!fn || !fn->isInstanceMethod()) {
      fail(it, Str("'this' can be used only in non-static class methods"));
      return;
    }
    Symbol *cls = fn->owner();
    it.type.type = SymbolPtr::Of(cls);
    it.named = it.type.type;
    it.type.ptrCount = 1;
    // The pointer itself is const, giving 2, and in a const method the object is const too, giving
    // 3.
    it.type.constBits = Byte(2 | ((fn->flags & SF_CONST_METHOD) ? 1 : 0));
    it.value = it.temporary = true;
    it.kind = TOKEN_CODE;
    it.text = cls ? cls->name : Str();
  }

  // --- nodes ---
  // What a node keeps of a part: the part and its own parts, whose parts go, so that a long
  // expression makes no deep tree (a node is never more than three levels deep).
  static void Keep(Memc<ExprItem> &list, const ExprItem &part) {
    // Example: keeping the node of a + b retains a and b as its operands, but whatever a and b
    // were made of is dropped. Code that inspects a node can therefore rely on its direct parts
    // and on their parts, not on more.
    ExprItem &k = list.New();
    k = part;
    for (Memc<ExprItem> *children : {&k.object, &k.op, &k.operands})
      for (Int i = 0; i < children->count; i++) {
        ExprItem &c = (*children)[i];
        c.object.clear();
        c.op.clear();
        c.operands.clear();
      }
  }

  // Items first..last become one node with the item at opAt as its operator and the items at the
  // operand indexes as its operands; then it is evaluated.
  void node(Int first, Int last, const ExprItem &opItem, const Int *operandAt, Int operandCount, Bool call) {
    // Takes the operator as an item of its own, because the list shrinks below; callers pass a
    // copy, not a reference into items. A range outside the list is ignored.
    if (first < 0 || last >= items.count || first > last) return;
    ExprItem n;
    Keep(n.op, opItem);
    n.target = opItem.target;
    // Index -1 stands for an argument left out, as in f(a,), and becomes an empty operand that
    // keeps its place in the list.
    for (Int k = 0; k < operandCount; k++) {
      if (operandAt[k] < 0) {
        n.operands.New(); // a missing argument
        continue;
      }
      Keep(n.operands, items[operandAt[k]]);
      n.target |= items[operandAt[k]].target;
    }
    // The target may be any swallowed item, also a bracket or comma that is no operand, so the
    // whole range is searched. The node then carries the mark on.
    for (Int k = first; k <= last; k++) n.target |= items[k].target;
    n.token = opItem.token;
    n.call = call;
    // The operands were copied above, so the items can go. In a + b * c, node(2, 4) leaves three
    // items: a, + and the product.
    for (Int k = last; k > first; k--) items.removeAt(k, true);
    items[first] = n;
    evaluate(items[first]);
  }

  // --- evaluation ---
  void evaluate(ExprItem &n) {
    // Starts every node as a plain non-constant value without a type; the branch chosen below
    // fills in the rest. The order matters: cast keywords also have a symbol and would otherwise
    // be taken for ordinary calls.
    const ExprItem u = n.op[0];
    Memc<ExprItem> &o = n.operands;
    n.value = true;
    n.constant = n.temporary = n.failed = false;
    n.kind = TOKEN_CODE;
    n.basicType = 0;
    n.precedence = 0;
    n.memberAccess = false;
    n.type.reset(true);
    n.named.clear();
    n.text.clear();
    Symbol *us = u.symbol();
    if (n.call && CastLike(u)) {
      if (us->nameIs("sizeof")) return sizeOf(n);
      if (us->nameIs("typeid")) {
        n.basicType = BASIC_VOID;
        n.type.ptrCount = 1;
        n.type.constBits = 3;
        n.temporary = true;
        return;
      }
      // A cast with a template argument takes that type, as static_cast<T>(x) takes T. Without one
      // the node keeps the type of its first operand.
      if (u.type.templateArgs.count) {
        n.type = u.type.templateArgs[0];
        // The type came from an argument list; without clearing these marks it would still read as
        // the binding of a template parameter.
        n.type.boundParam.clear();
        n.type.templateIndex = 255;
      } else if (o.count && Element(o[0])) {
        n.type = o[0].type;
        n.basicType = o[0].basicType;
      } else
        return fail(n, Str("Invalid token"));
      if (Symbol *t = n.symbol()) {
        n.basicType = t->basicType;
        n.text = t->name;
        n.kind = t->kind == SYMBOL_KEYWORD ? TOKEN_KEYWORD : TOKEN_CODE;
      }
      n.temporary = true;
      return;
    }
    if (!n.call && u.is("[]") && u.object.count) return index(n, u);
    if (n.call && u.is("()") && u.object.count) return objectOperator(n, u);
    if (n.call && us) return call(n, u);
    if (n.call) return fail(n, Str("Invalid token"));
    operation(n, u);
  }

  // Produces a constant, with the text "0" when there is not exactly one usable operand or when an
  // array dimension is unknown, so that the surrounding expression can still be reduced.
  void sizeOf(ExprItem &n) {
    n.basicType = BASIC_I32;
    n.type.constBits = 1;
    n.constant = n.temporary = true;
    n.kind = TOKEN_NUMBER;
    Long size = 0;
    if (n.operands.count == 1 && Element(n.operands[0])) {
      const ExprItem &x = n.operands[0];
      Bool unknown = false;
      // The dimension -2 is the mark that unary & adds for a pointer to an array, so it is not an
      // unknown size.
      for (Int i = 0; i < x.type.dims.count; i++) unknown |= x.type.dims[i] < 1 && x.type.dims[i] != -2;
      // An array of unknown size has no size: the call tip compiles this on every draw.
      if (unknown) AddCompileMessage(messages, Str("Unknown array dimensions"), n.token);
      else if (x.symbol()) size = x.type.size(false, NewStamp());
      else if (x.type.level()) size = 8;
      else size = BasicSize(x.basicType);
    }
    n.text = LongToText(size);
  }

  void index(ExprItem &n, const ExprItem &u) {
    const ExprItem &obj = u.object[0];
    if (obj.type.level() && Element(obj)) {
      n.type = obj.type;
      n.basicType = obj.basicType;
      // Array dimensions go before pointer levels: for an array of 4 Int pointers, one index
      // leaves a plain Int pointer.
      if (n.type.dims.count) n.type.dims.setNum(n.type.dims.count - 1);
      else n.type.ptrCount--;
      const Int top = n.type.level();
      n.type.constBits &= LevelsBelow(top); // the removed level's bit goes, the element's is clear
      n.temporary = obj.temporary;
      nameAfterType(n);
      return;
    }
    if (ClassObject(obj)) return objectOperator(n, u);
    fail(n, Str("Invalid object for the [] operator"));
  }

  // "()" and "[]" applied to a class object: its operator functions.
  void objectOperator(ExprItem &n, const ExprItem &u) {
    if (u.object.count != 1 || !u.object[0].value || !ClassObject(u.object[0]))
      return fail(n, Str("Invalid object for the ") + u.text + Str(" operator"));
    const ExprItem &obj = u.object[0];
    Memc<Candidate> cands;
    SymbolPtr list = FindInScope(Str("operator") + u.text, obj.symbol(), &obj.type.templateArgs, true, NewStamp());
    // The object is not among the operands, so the first operand already matches the first
    // parameter; hence the 0.
    if (list && list->kind == SYMBOL_FUNC_LIST) AddCandidates(cands, list->members, n.operands, 0, obj.type.templateArgs, true);
    Symbol *g = ResolveCandidates(cands, n.operands, 0, messages, n.token);
    // ResolveCandidates was handed the message list, so the node fails without a second message.
    if (!g) return failQuiet(n);
    finishCall(n, g, 0, obj.type.templateArgs);
  }

  // Functions are tried before types. A single function is wrapped in a list of one, so it runs
  // through the same candidate check as an overload list.
  void call(ExprItem &n, const ExprItem &u) {
    Symbol *us = u.symbol();
    Memc<ExprItem> &o = n.operands;
    Symbol *named = u.named.resource();
    Memc<Candidate> cands;
    if (us->kind == SYMBOL_FUNC_LIST || (named && named->kind == SYMBOL_FUNC)) {
      if (us->kind == SYMBOL_FUNC_LIST) AddCandidates(cands, us->members, o, 0, u.type.templateArgs, false);
      else {
        Memc<SymbolPtr> one;
        one.add(u.named);
        AddCandidates(cands, one, o, 0, u.type.templateArgs, false);
      }
      Symbol *g = ResolveCandidates(cands, o, 0, messages, n.token);
      if (!g) return failQuiet(n);
      return finishCall(n, g, 0, u.type.templateArgs);
    }
    // A type used like a function. For a class the result is an object of that class and the
    // constructor's arguments are not checked; any other type is a cast and needs exactly one
    // argument.
    if (us->isType() || (!u.value && us->kind == SYMBOL_KEYWORD)) {
      if (u.value) return fail(n, Str("Invalid constructor call from object instance"));
      n.type = u.type;
      n.basicType = u.basicType;
      n.text = u.text;
      n.temporary = true;
      if (!ClassObject(u)) {
        if (o.count != 1) return fail(n, Str("Invalid number of parameters for cast to ") + u.text);
        // The result of a cast to a built-in type is const, so an assignment to it is refused in
        // binary.
        n.type.setConst(true);
      }
      return;
    }
    fail(n, Str("Invalid token"));
  }

  // The node takes the chosen function: itself when the node holds the target, else its result.
  void finishCall(ExprItem &n, Symbol *g, Int firstArg, const Memc<TypeDesc> &explicitArgs) {
    // Collects what the template parameters stand for before the symbol is set, since
    // SetItemSymbol resolves the return type through these bindings.
    Memc<TypeDesc> bindings;
    CandidateBindings(g, explicitArgs, bindings);
    const Memc<ExprItem> &o = n.operands;
    for (Int i = 0; i < g->params.count && firstArg + i < o.count; i++) {
      const Symbol *p = g->params[i].resource();
      Symbol *pt = p ? p->valueType.type.resource() : nullptr;
      if (!pt || pt->kind != SYMBOL_TYPENAME) continue;
      TypeDesc &b = bindings.New();
      b = o[firstArg + i].type;
      // Pointers written in the parameter are not part of the argument bound to it: for a
      // parameter T* and an argument Int*, T becomes Int with 1 - 1 = 0 levels.
      b.ptrCount = SByte(std::max(b.ptrCount - p->valueType.ptrCount, 0));
      b.boundParam = SymbolPtr::Of(pt);
    }
    n.type.reset(true);
    // Must stand between the full reset, which would drop the bindings, and SetItemSymbol, which
    // reads them.
    n.type.templateArgs = bindings;
    SetItemSymbol(n, g);
    n.value = true;
    n.constant = false;
    // Only a function returning a reference gives something that can be assigned to or have its
    // address taken; any other result is a temporary, and const when it is no class object.
    if (!(n.type.flags & SF_REF)) {
      n.temporary = true;
      if (!ClassObject(n)) n.type.setConst(true);
    }
  }

  // Free operator functions of the namespaces around the scope and in use, and the members of
  // the first operand's class.
  Bool operatorCandidates(ExprItem &n, const ExprItem &u) {
    // Returns false when no operator function applies and the built-in rules should go on; true
    // means the node is finished, also when it failed because no candidate fitted.
    Memc<ExprItem> &o = n.operands;
    Bool anyClass = false;
    for (Int i = 0; i < o.count; i++) anyClass |= ClassObject(o[i]);
    // Built-in operands never call an operator function.
    if (!anyClass) return false;
    // Names of operator functions are looked up with '`' in place of '/': for "/=" the name is
    // "operator`=".
    const Str name = Str("operator") + ReplaceChar(u.text, '/', '`');
    Memc<Candidate> cands;
    Memc<Symbol *> spaces;
    // Namespaces are gathered from the innermost outwards, then the global scope as null, then the
    // ones in use, last first.
    for (Symbol *ns = scope ? scope->namespaceOf() : nullptr; ns; ns = ns->parent ? ns->parent->namespaceOf() : nullptr)
      spaces.add(ns);
    spaces.add(nullptr);
    for (Int i = usings.count - 1; i >= 0; i--) spaces.add(usings[i]);
    Memc<Symbol *> lists;
    for (Int i = 0; i < spaces.count; i++) {
      SymbolPtr l = FindInScope(name, spaces[i], nullptr, false, NewStamp());
      if (!l || l->kind != SYMBOL_FUNC_LIST) continue;
      Bool seen = false;
      // One function list can be reached through several namespaces; adding it twice would offer
      // the same functions as rival candidates.
      for (Int k = 0; k < lists.count; k++) seen |= lists[k] == l.resource();
      if (seen) continue;
      lists.add(l.resource());
      Memc<TypeDesc> none;
      AddCandidates(cands, l->members, o, 0, none, false);
    }
    Memc<TypeDesc> classArgs;
    if (o.count && ClassObject(o[0])) {
      classArgs = o[0].type.templateArgs;
      // For a member operator operand 0 is the object, so the parameters start at operand 1.
      // finishCall is given the same offset once an instance method was chosen.
      SymbolPtr l = FindInScope(name, o[0].symbol(), &classArgs, true, NewStamp());
      if (l && l->kind == SYMBOL_FUNC_LIST) AddCandidates(cands, l->members, o, 1, classArgs, true);
    }
    if (!cands.count) return false;
    Symbol *g = ResolveCandidates(cands, o, 0, messages, n.token);
    if (!g) {
      failQuiet(n);
      return true;
    }
    finishCall(n, g, g->isInstanceMethod() ? 1 : 0, g->isInstanceMethod() ? classArgs : Memc<TypeDesc>());
    return true;
  }

  // A built-in result's text: its type's name.
  static void nameAfterType(ExprItem &n) {
    if (Symbol *t = n.symbol()) n.text = t->name;
  }

  void operation(ExprItem &n, const ExprItem &u) {
    Memc<ExprItem> &o = n.operands;
    // A type, an unresolved name or a missing argument cannot be an operand, and is refused before
    // any operator function is looked for.
    for (Int i = 0; i < o.count; i++)
      if (!o[i].value) return fail(n, Str("Invalid token"));
    if (!o.count) return fail(n, Str("Invalid token"));
    if (operatorCandidates(n, u)) return;
    Bool oneOperand = o.count == 1;
    // "*" and "&" between two class objects with no operator function act on the first.
    if (o.count == 2 && (u.is("*") || u.is("&")) && ClassObject(o[0]) && ClassObject(o[1])) oneOperand = true;
    if (oneOperand) return unary(n, u, o[0]);
    if (o.count == 2) return binary(n, u, o[0], o[1]);
    if (o.count == 3) {
      if (!u.is("?")) return fail(n, Str("Invalid ternary operator"));
      const ExprItem c = o[0], a = o[1], b = o[2];
      // The type comes from the first branch. A constant condition also picks the constant: true ?
      // 1 : 2 gets the text "1". If the chosen branch is not constant, the node is not either.
      n.type = a.type;
      n.basicType = a.basicType;
      n.temporary = a.temporary;
      n.text = a.text;
      if (c.constant) {
        const ExprItem &chosen = ConstantTruth(c) ? a : b;
        n.constant = chosen.constant;
        if (n.constant) n.text = chosen.text;
      }
      return;
    }
    fail(n, Str("Invalid parameter number for operator"));
  }

  // The operand comes in by value, since it would otherwise refer into the operands of the node
  // being written.
  void unary(ExprItem &n, const ExprItem &u, const ExprItem x) {
    // Taking the address of a class object needs no operator function.
    if (ClassObject(x) && !u.is("&")) return fail(n, Str("No function/operator found able to process command"));
    if (u.is("*")) {
      if (!x.type.level()) return fail(n, Str("Invalid * operator"));
      n.type = x.type;
      n.basicType = x.basicType;
      if (n.type.dims.count) n.type.dims.setNum(n.type.dims.count - 1);
      else n.type.ptrCount--;
      // Keeps the bits of the value reached and of the levels below it. For a pointer to const Int
      // the result has level 0, the mask is 1 and the value stays const.
      n.type.constBits &= LevelsBelow(n.type.level() + 1);
      nameAfterType(n);
      return;
    }
    if (u.is("&")) {
      // Class objects are exempt, so the address of a returned object is allowed while that of a
      // number is not.
      if (x.temporary && BuiltIn(x)) return fail(n, Str("Can't take address of a temporary"));
      n.type = x.type;
      n.basicType = x.basicType;
      if (n.type.dims.count) {
        Mems<Int> d = n.type.dims;
        d.setNum(d.count + 1);
        // A pointer to an array is a further dimension of -2: the address of an array {4} is {4,
        // -2}, and unary * takes the -2 off again.
        d[d.count - 1] = -2;
        n.type.dims = d;
      } else
        n.type.ptrCount = SByte(std::min(n.type.ptrCount + 1, MaxPointers));
      n.temporary = true;
      n.type.setConst(true);
      nameAfterType(n);
      return;
    }
    if (u.is("!")) {
      n.basicType = BASIC_BOOL;
      n.type.constBits = 1;
      n.temporary = true;
      if (x.constant) {
        n.constant = true;
        n.kind = TOKEN_NUMBER;
        n.text = ConstantTruth(x) ? "false" : "true";
      }
      return;
    }
    n.type = x.type;
    n.basicType = x.basicType;
    n.temporary = true;
    n.type.setConst(true);
    n.constant = x.constant;
    if (n.constant) {
      n.kind = TOKEN_NUMBER;
      // Signs are folded as text, so -5 becomes "-5". For the other operators the text stays
      // empty.
      n.text = u.is("-") ? Str("-") + x.text : u.is("+") ? x.text : Str();
    } else
      nameAfterType(n);
  }

  // Tries the comma, the class check, comparisons, assignments and then plain arithmetic. Both
  // operands are copies, which lets the comma case overwrite the whole node, its operand list
  // included.
  void binary(ExprItem &n, const ExprItem &u, const ExprItem a, const ExprItem b) {
    if (u.is(",")) {
      const Memc<ExprItem> op = n.op, operands = n.operands;
      Token *token = n.token;
      const Bool target = n.target;
      // The comma's result is its right operand. That copy brings along its own parts, token and
      // target mark, so those of this node are saved before and put back after.
      n = b;
      n.op = op;
      n.operands = operands;
      n.token = token;
      n.target = target;
      return;
    }
    const Bool assignment = Assignment(u);
    if (!BuiltIn(a) || !BuiltIn(b)) {
      // A class copied by "=" without an operator function of its own: the implicit assignment.
      if (!(u.is("=") && ClassObject(a) && ClassObject(b) && b.symbol()->derivesFrom(a.symbol())))
        return fail(n, Str("No function/operator found able to process command"));
    }
    if (Comparison(u)) {
      n.basicType = BASIC_BOOL;
      n.type.constBits = 1;
      n.temporary = true;
      n.constant = a.constant && b.constant;
      // One constant side can settle the result: 0 && x is constant false and 1 || x constant
      // true, even when x is not constant.
      if (u.is("&&") && ((a.constant && !ConstantTruth(a)) || (b.constant && !ConstantTruth(b)))) {
        n.constant = true;
        n.text = "false";
      } else if (u.is("||") && ((a.constant && ConstantTruth(a)) || (b.constant && ConstantTruth(b)))) {
        n.constant = true;
        n.text = "true";
      }
      if (n.constant) n.kind = TOKEN_NUMBER;
      return;
    }
    if (assignment) {
      // This is where the const marks of casts, call results, enum elements and arithmetic results
      // take effect.
      if (a.type.isConst()) return fail(n, Str("Can't modify a const value"));
      n.type = a.type;
      n.basicType = a.basicType;
      n.temporary = a.temporary;
      nameAfterType(n);
      return;
    }
    // The left operand decides the type. The result is a const temporary, so it can be neither
    // assigned to nor have its address taken.
    n.type = a.type;
    n.basicType = a.basicType;
    n.temporary = true;
    n.type.setConst(true);
    n.constant = a.constant && b.constant;
    if (n.constant) n.kind = TOKEN_NUMBER;
    else nameAfterType(n);
  }

  // A member of a base class used inside a class derived from it: the template arguments written
  // along the base-class path bind the base's parameters.
  void BaseArguments(Symbol *member, Memc<TypeDesc> &args) const {
    // Adds nothing for a null member, for members outside classes, and when the scope stands in no
    // class or in the member's own.
    Symbol *owner = member ? member->owner() : nullptr;
    Symbol *cls = EnclosingClass(scope);
    if (!owner || owner->kind != SYMBOL_CLASS || !cls || cls == owner) return;
    Memc<Symbol *> visited;
    Memc<TypeDesc> path;
    if (BasePath(cls, owner, visited, path))
      for (Int i = 0; i < path.count; i++) args.add(path[i]);
  }
  // Searches the bases depth first. If C derives from B<Int> and B<T> from A<T>, a member of A
  // used in C collects B's argument Int and A's argument T, through which SetItemSymbol reaches
  // Int.
  static Bool BasePath(Symbol *from, Symbol *to, Memc<Symbol *> &visited, Memc<TypeDesc> &path) {
    if (from == to) return true;
    // A class seen before is not entered again, which also ends the search if classes derive from
    // each other in a ring.
    for (Int i = 0; i < visited.count; i++)
      if (visited[i] == from) return false;
    visited.add(from);
    for (Int i = 0; i < from->bases.count; i++) {
      Int cb, pc;
      Symbol *b = ResolveType(from->bases[i].type.resource(), cb, pc, nullptr);
      if (!b) continue;
      const Int kept = path.count;
      for (Int a = 0; a < from->bases[i].templateArgs.count; a++) path.add(from->bases[i].templateArgs[a]);
      if (BasePath(b, to, visited, path)) return true;
      // Takes back the arguments of a branch that did not lead to the wanted class, so the path
      // holds only those of the successful one.
      path.resize(kept);
    }
    return false;
  }

  // --- the passes ---
  Bool targetDone() {
    // Lets the compilation stop as soon as the target item has a symbol, before the rest of the
    // expression is reduced.
    if (!hasTarget) return false;
    for (Int i = items.count - 1; i >= 0; i--) {
      const ExprItem &it = items[i];
      if (it.target && it.symbol() && (acceptList || it.symbol()->kind != SYMBOL_FUNC_LIST)) {
        resultAt = i;
        return true;
      }
    }
    return false;
  }

  // The neighbour test: the operator before the left operand and the one after the right one
  // must not bind tighter.
  Bool neighboursAllow(Int left, Int right, Int precedence, Bool leftToRight) const {
    // In a - b - c the second minus waits, since the one before it is equally strong; the first
    // may go. For a = b = c it is the other way round. Opening brackets on the left and closing
    // ones on the right never block.
    if (left >= 0) {
      const ExprItem &l = items[left];
      if (l.isOperator() && !Opening(l) && (leftToRight ? l.precedence >= precedence : l.precedence > precedence)) return false;
    }
    if (right < items.count) {
      const ExprItem &r = items[right];
      if (r.isOperator() && !Closing(r) && (leftToRight ? r.precedence > precedence : r.precedence >= precedence)) return false;
    }
    return true;
  }
  Bool afterMemberAccess(Int i) const { return i > 0 && items[i - 1].memberAccess; }

  // Resolves free names first, then the names after a member access, whose left side must be
  // known. It returns at once when the target is settled; run notices that by resultAt.
  Bool passNames() {
    Bool changed = false;
    for (Int i = 0; i < items.count; i++) {
      ExprItem &it = items[i];
      if (!Unresolved(it) || afterMemberAccess(i) || !it.token) continue;
      SymbolPtr found = it.kind == TOKEN_KEYWORD ? KeywordOf(*it.token) : NativeTypeName(*it.token);
      if (!found && it.kind != TOKEN_KEYWORD) found = FindVisibleUsing(it.text, scope, usings);
      if (!found) continue;
      BaseArguments(found.resource(), it.type.templateArgs);
      SetItemSymbol(it, found.resource());
      changed = true;
      if (it.target && targetDone()) return true;
    }
    for (Int j = 1; j + 1 < items.count; j++) {
      // Chains go from left to right: in a.b.c the second '.' waits until a.b has become one item.
      if (!items[j].memberAccess || (j >= 2 && items[j - 2].memberAccess)) continue;
      ExprItem &w = items[j - 1];
      if (Unresolved(w) || Closing(w) || w.failed) continue;
      ExprItem &n = items[j + 1];
      if ((n.kind != TOKEN_CODE && n.kind != TOKEN_KEYWORD) || !n.token || n.op.count || n.operands.count || n.failed) continue;
      // An object with its own operator-> is replaced by what that returns, less one pointer
      // level, and the access goes on as '.'. With a return type of T* the left side becomes a T.
      if (IsOp(items[j], "->") && w.value && ClassObject(w)) {
        SymbolPtr arrow = FindInScope(Str("operator->"), w.symbol(), &w.type.templateArgs, true, NewStamp());
        if (arrow && arrow->kind == SYMBOL_FUNC_LIST && arrow->members.count && arrow->members[0]) {
          ExprItem r;
          r.type.templateArgs = w.type.templateArgs;
          SetItemSymbol(r, arrow->members[0].resource());
          r.type.ptrCount = SByte(std::max(r.type.ptrCount - 1, 0));
          r.token = w.token;
          r.target = w.target;
          w = r;
          items[j].text = ".";
        }
      }
      SymbolPtr found;
      // "super" stands for the direct bases of the enclosing class, tried in their order until one
      // has the name.
      if (!w.value && (w.is("super") || w.is("__super"))) {
        if (Symbol *c = EnclosingClass(scope)) {
          UID stamp = NewStamp();
          for (Int b = 0; b < c->bases.count && !found; b++) {
            Int cb, pc;
            Symbol *base = ResolveType(c->bases[b].type.resource(), cb, pc, nullptr);
            if (base) found = FindInScope(n.text, base, &c->bases[b].templateArgs, true, stamp);
          }
        }
      } else if (w.symbol())
        found = FindInScope(n.text, w.symbol(), &w.type.templateArgs, true, NewStamp());
      if (!found) continue;
      // The object's arguments go in front of the member's own. SetItemSymbol takes the first
      // binding that fits, so the object's win.
      Memc<TypeDesc> args = w.type.templateArgs;
      for (Int a = 0; a < n.type.templateArgs.count; a++) args.add(n.type.templateArgs[a]);
      n.type.templateArgs = args;
      n.object.clear();
      // The object and the symbol are set before the two removals below, because w and n refer
      // into the list and the removals shift it.
      Keep(n.object, w);
      SetItemSymbol(n, found.resource());
      items.removeAt(j, true);
      items.removeAt(j - 1, true);
      j--;
      changed = true;
      if (targetDone()) return true;
    }
    return changed;
  }

  // Runs before passPrefix, so -i++ is read as -(i++). A name still waiting for its member access
  // is left alone.
  Bool passPostfix() {
    Bool changed = false;
    for (Int i = 1; i < items.count; i++) {
      if (!(IsOp(items[i], "++") || IsOp(items[i], "--")) || !items[i - 1].value || afterMemberAccess(i - 1)) continue;
      const ExprItem op = items[i];
      const Int operand = i - 1;
      node(i - 1, i, op, &operand, 1, false);
      changed = true;
    }
    return changed;
  }

  Bool passPrefix() {
    Bool changed = false;
    for (Int i = 0; i + 1 < items.count; i++) {
      if (!UnaryOperator(items[i]) || !items[i + 1].value) continue;
      if (i > 0) {
        const ExprItem &b = items[i - 1];
        // Something that can be a left operand stands before the sign, so it is binary as in a -
        // b, or may become so once the name is resolved.
        if (b.value || (b.kind == TOKEN_CODE && !b.failed) || Unresolved(b) || TypeItem(b) || CastLike(b)) continue;
        // The ')' of a cast that waits for this operand, as in "(T*)&x", lets it apply.
        const Bool castBefore = IsOp(b, ")") && i >= 3 && IsOp(items[i - 3], "(") && TypeItem(items[i - 2]) && !callParen(i - 3);
        if (b.isOperator() && b.precedence > 17 && !Opening(b) && !castBefore) continue;
      }
      if (i + 2 < items.count) {
        const ExprItem &a = items[i + 2];
        // An operator after the operand that binds tighter goes first: -a.b and -a[0] wait for the
        // member and the index, while -a * b may apply the minus now.
        if (!(a.precedence < 17 || Closing(a))) continue;
      }
      const ExprItem op = items[i];
      const Int operand = i + 1;
      node(i, i + 1, op, &operand, 1, false);
      changed = true;
    }
    return changed;
  }

  // Example: in a + b * c the plus sees 15 against its 14 on the right and waits; the product is
  // made in this pass and the sum in the next cycle.
  Bool passBinary() {
    Bool changed = false;
    for (Int i = 1; i + 1 < items.count; i++) {
      const ExprItem &op = items[i];
      if (!BinaryOperator(op) || !items[i - 1].value || !items[i + 1].value) continue;
      if (!neighboursAllow(i - 2, i + 2, op.precedence, op.leftToRight)) continue;
      const ExprItem o = op;
      const Int operands[2] = {i - 1, i + 1};
      node(i - 1, i + 1, o, operands, 2, false);
      changed = true;
    }
    return changed;
  }

  Bool passTernary() {
    Bool changed = false;
    for (Int i = 1; i + 3 < items.count; i++) {
      if (!IsOp(items[i], "?") || !IsOp(items[i + 2], ":") || !items[i - 1].value || !items[i + 1].value ||
          !items[i + 3].value)
        continue;
      // 4 is the precedence of "?" and ":" in the table. Grouping from the right makes a ? b : c ?
      // d : e reduce its inner part first.
      if (!neighboursAllow(i - 2, i + 4, 4, false)) continue;
      const ExprItem op = items[i];
      const Int operands[3] = {i - 1, i + 1, i + 3};
      node(i - 1, i + 3, op, operands, 3, false);
      changed = true;
    }
    return changed;
  }

  // Whether the '(' at i, after the item before it, is a call.
  Bool callParen(Int i) const {
    // A '(' at the start is never a call. A name not resolved yet counts as one that may be
    // called, so its parentheses are kept for passCalls.
    if (i <= 0) return false;
    const ExprItem &b = items[i - 1];
    return !b.failed && (b.value || b.kind == TOKEN_CODE || Closing(b) || (b.kind == TOKEN_KEYWORD && TypeItem(b)) || CastLike(b));
  }

  // Handles two cases: a type in parentheses before a finished value becomes a cast, and
  // parentheses around any other single item are taken away.
  Bool passParentheses() {
    Bool changed = false;
    for (Int i = 0; i + 2 < items.count; i++) {
      if (!IsOp(items[i], "(") || !IsOp(items[i + 2], ")") || items[i + 1].isOperator() || callParen(i)) continue;
      ExprItem &x = items[i + 1];
      if (TypeItem(x) && i + 3 < items.count) {
        const ExprItem &v = items[i + 3];
        // The operand is still growing: in (T)a.b the cast must wait for the member, or it would
        // apply to a alone.
        const Bool more = i + 4 < items.count && (items[i + 4].memberAccess || IsOp(items[i + 4], "(") ||
                                                  IsOp(items[i + 4], "[") || IsOp(items[i + 4], "<T"));
        if (v.value && !more) {
          // The cast is the type item turned into a value, so it keeps the type's pointers and
          // template arguments.
          ExprItem cast = x;
          cast.value = cast.temporary = true;
          cast.target |= v.target;
          cast.operands.clear();
          Keep(cast.operands, v);
          for (Int k = i + 3; k > i; k--) items.removeAt(k, true);
          items[i] = cast;
          changed = true;
          continue;
        }
        // A cast of what is still being reduced waits for its operand.
        if (!Closing(v) && !IsOp(v, ",")) continue;
      }
      // The closing parenthesis goes first, which keeps the index of the opening one valid.
      items.removeAt(i + 2, true);
      items.removeAt(i, true);
      changed = true;
    }
    return changed;
  }

  Bool passIndex() {
    Bool changed = false;
    for (Int i = 1; i + 2 < items.count; i++) {
      if (!IsOp(items[i], "[") || !items[i - 1].value || afterMemberAccess(i - 1) || !items[i + 1].value ||
          !IsOp(items[i + 2], "]"))
        continue;
      ExprItem u = items[i];
      // Builds an operator "[]" that carries the indexed item as its object; evaluate recognises
      // an index by that text together with the object.
      u.type.templateArgs = items[i - 1].type.templateArgs;
      u.object.clear();
      Keep(u.object, items[i - 1]);
      u.text = "[]";
      u.target |= items[i - 1].target;
      const Int operand = i + 1;
      node(i - 1, i + 2, u, &operand, 1, false);
      changed = true;
    }
    return changed;
  }

  Bool passModifiers() {
    Bool changed = false;
    // Folds const, '*' and '&' into the type item beside them. A const before the type sets the
    // innermost bit, while one after it goes through setConst on the levels read so far. '&' is
    // swallowed without adding a level.
    for (Int i = 1; i < items.count; i++) {
      ExprItem &t = items[i - 1];
      if (TypeItem(items[i]) && !t.value && t.is("const") && t.kind != TOKEN_OPERATOR) {
        items[i].type.constBits |= 1;
        items[i].target |= t.target;
        items.removeAt(i - 1, true);
        changed = true;
        i--;
        continue;
      }
      if (!TypeItem(t) || afterMemberAccess(i - 1)) continue;
      const ExprItem &m = items[i];
      if (IsOp(m, "*")) t.type.ptrCount = SByte(std::min(t.type.ptrCount + 1, MaxPointers));
      else if (IsOp(m, "&")) {
      } else if (!m.value && m.is("const") && m.kind != TOKEN_OPERATOR)
        t.type.setConst(true);
      else
        continue;
      t.target |= m.target;
      items.removeAt(i, true);
      changed = true;
      // The next item has moved into this place, so stepping back lets several modifiers in a row,
      // as in Int **, be taken in one pass.
      i--;
    }
    return changed;
  }

  // Elements between an opening item at open and its closer, separated by ','; false while they
  // are not reduced yet (or, with twoValuesEnd, when two values stand together).
  enum ListState { LIST_READY, LIST_WAIT, LIST_NONE };
  // An empty list is ready with no elements. Omitted elements are given as -1: (a,) yields a and
  // -1, and (,b) yields -1 and b. Any operator between the brackets other than a comma means the
  // contents still need reducing.
  ListState readList(Int open, CChar8 *closer, Memc<Int> &elements, Int &end) const {
    elements.clear();
    Bool expectElement = true;
    for (Int k = open + 1; k < items.count; k++) {
      const ExprItem &x = items[k];
      if (IsOp(x, closer)) {
        if (expectElement && elements.count) elements.add(-1);
        end = k;
        return LIST_READY;
      }
      if (IsOp(x, ",")) {
        if (expectElement) elements.add(-1);
        expectElement = true;
        continue;
      }
      if (!Element(x)) return LIST_WAIT;
      if (!expectElement) {
        const Int prev = elements.count ? elements[elements.count - 1] : -1;
        return prev >= 0 && items[prev].value && x.value ? LIST_NONE : LIST_WAIT;
      }
      elements.add(k);
      expectElement = false;
    }
    return LIST_WAIT;
  }

  // Moves a finished list onto the item before it, each argument with the parameter it binds when
  // that item is a class. An omitted argument still takes a place, so later ones keep their
  // positions.
  Bool passTemplates() {
    Bool changed = false;
    Memc<Int> args;
    for (Int i = 1; i < items.count; i++) {
      if (!IsOp(items[i], "<T") || !items[i - 1].symbol() || afterMemberAccess(i - 1)) continue;
      Int end = -1;
      if (readList(i, "T>", args, end) != LIST_READY) continue;
      ExprItem &t = items[i - 1];
      Symbol *ts = t.symbol();
      for (Int p = 0; p < args.count; p++) {
        TypeDesc &d = t.type.templateArgs.New();
        if (args[p] >= 0) {
          d = items[args[p]].type;
          t.target |= items[args[p]].target;
        }
        d.boundParam.clear();
        // Positions stop at 254 because evaluate uses 255 for a type that is no template argument.
        d.templateIndex = Byte(std::min(p, 254));
        if (ts->kind == SYMBOL_CLASS && p < ts->templateParams.count) d.boundParam = ts->templateParams[p];
      }
      for (Int k = end; k >= i; k--) items.removeAt(k, true);
      changed = true;
    }
    return changed;
  }

  Bool passCalls() {
    Bool changed = false;
    Memc<Int> args;
    for (Int i = 1; i < items.count; i++) {
      if (!IsOp(items[i], "(") || afterMemberAccess(i - 1)) continue;
      const ExprItem &b = items[i - 1];
      if (b.failed || !(b.value || TypeItem(b) || CastLike(b))) continue;
      Int end = -1;
      // Waits until every argument is one element, so that the candidates are judged by the
      // arguments' final types.
      if (readList(i, ")", args, end) != LIST_READY) continue;
      ExprItem u = b;
      Symbol *named = b.named.resource();
      // A value whose symbol is no function is called through its operator(). The object is stored
      // in the operator item, not among the operands, as objectOperator expects.
      if (b.value && b.symbol() && b.symbol()->kind != SYMBOL_FUNC_LIST && !(named && named->kind == SYMBOL_FUNC) &&
          b.symbol()->kind != SYMBOL_FUNC) {
        // An object called: its operator().
        u = ExprItem();
        u.text = "()";
        u.kind = TOKEN_OPERATOR;
        u.token = items[i].token;
        u.target = b.target;
        Keep(u.object, b);
      }
      node(i - 1, end, u, args.count ? &args[0] : nullptr, args.count, true);
      changed = true;
    }
    return changed;
  }

  // A ',' inside a call's parentheses or a template list waits for them.
  Bool insideCall(Int i) const {
    Int depth = 0;
    for (Int k = i - 1; k >= 0; k--) {
      if (Closing(items[k])) depth++;
      else if (Opening(items[k]) && depth-- == 0) return IsOp(items[k], "<T") || (IsOp(items[k], "(") && callParen(k));
    }
    return false;
  }

  // Reduces one comma at a time and returns, and run calls it only when no other pass changed
  // anything. As the weakest operator it must see both sides fully reduced.
  Bool passCommas() {
    for (Int i = 1; i + 1 < items.count; i++) {
      if (!IsOp(items[i], ",") || !items[i - 1].value || !items[i + 1].value || insideCall(i)) continue;
      if (!neighboursAllow(i - 2, i + 2, 2, true)) continue;
      const ExprItem op = items[i];
      const Int operands[2] = {i - 1, i + 1};
      node(i - 1, i + 1, op, operands, 2, false);
      return true;
    }
    return false;
  }

  // Range ends outside the tokens are cut to fit, and a target outside the range counts as no
  // target. Names are looked up from the scope of the first token.
  Int run(Int first, Int last, ExprItem &result, Int target, Bool accept) {
    result = ExprItem();
    if (first < 0) first = 0;
    if (last >= src.tokens.count) last = src.tokens.count - 1;
    if (first > last) return COMPILE_FAILED;
    hasTarget = target >= first && target <= last;
    acceptList = accept;
    scope = src.tokens[first]->scope;
    for (Int i = 0; i < src.usings.count; i++)
      if (src.usings[i]) usings.add(src.usings[i].resource());
    build(first, last, hasTarget ? target : -1);
    // Every pass that changes the list removes items or resolves a name for good, so the cycles
    // end; the bound stands against a fault in that argument.
    const Int maxCycles = 4 * items.count + 64;
    Bool done = false;
    for (Int cycle = 0; !done; cycle++) {
      if (cycle >= maxCycles) {
        AddCompileMessage(messages, Str("The expression could not be reduced"), src.tokens[first]);
        break;
      }
      if (targetDone()) break;
      // The order follows the strength of binding: names and members, then postfix, prefix, binary
      // and ternary. A pass that cannot act yet gets another chance in the next cycle.
      Bool changed = passNames();
      if (resultAt >= 0) break;
      changed |= passPostfix();
      changed |= passPrefix();
      changed |= passBinary();
      changed |= passTernary();
      changed |= passParentheses();
      changed |= passIndex();
      changed |= passModifiers();
      changed |= passTemplates();
      changed |= passCalls();
      if (!changed) changed = passCommas();
      if (!changed && items.count && items[items.count - 1].memberAccess) {
        // An expression ending in '.' while it is typed: the type of what stands before it.
        if (items.count > 1) items[items.count - 2].target |= items[items.count - 1].target;
        items.removeAt(items.count - 1, true);
        changed = true;
      }
      done = !changed;
    }
    if (!items.count) return COMPILE_FAILED;
    if (hasTarget) {
      // The target got no final symbol during the cycles. The last item that carries its mark is
      // used, and the outcome is complete only if that item has an accepted symbol.
      if (resultAt < 0)
        for (Int i = items.count - 1; i >= 0 && resultAt < 0; i--)
          if (items[i].target) resultAt = i;
      if (resultAt < 0) {
        result = items[items.count - 1];
        return COMPILE_PARTIAL;
      }
      result = items[resultAt];
      const Symbol *s = result.symbol();
      return s && (acceptList || s->kind != SYMBOL_FUNC_LIST) ? COMPILE_COMPLETE : COMPILE_PARTIAL;
    }
    result = items[items.count - 1];
    // Without a target the expression is complete only when it shrank to a single item. Otherwise
    // the last item is handed back as the best partial answer.
    return items.count == 1 ? COMPILE_COMPLETE : COMPILE_PARTIAL;
  }
};

} // namespace

Int CompileExpression(Edit::Source &src, Int first, Int last, ExprItem &result, Memc<CompileMessage> &messages, Int target,
                      Bool acceptList) {
  Compiler c(src, messages);
  return c.run(first, last, result, target, acceptList);
}

namespace Edit {

// --- look-ups through the compiler ---
Symbol *Source::expressionType(Int last, Bool &value, Int &ptrCount, Memc<TypeDesc> *templateArgs, Int &code, Int target,
                               Bool acceptList) {
  // Finds where the expression ending at last begins, then compiles that range. All outputs are
  // set first, so an early return leaves them empty with COMPILE_FAILED.
  value = false;
  ptrCount = 0;
  code = COMPILE_FAILED;
  if (templateArgs) templateArgs->clear();
  if (UInt(last) >= UInt(tokens.count)) return nullptr;
  Symbol *lastScope = tokens[last]->scope;
  // Going backwards, closing brackets count down and opening ones up, so depth is negative inside
  // a pair. In x = f(a).b the walk passes (a) at depth -1 and stops at '=', leaving f(a).b.
  Int depth = 0, first = last + 1;
  for (Int i = last; i >= 0; i--) {
    const Token &t = *tokens[i];
    if (t.is('(') || t.is('[') || t.is("<T")) {
      if (++depth > 0) break; // opened before the range
    } else if (t.is(')') || t.is(']') || t.is("T>"))
      depth--;
    else if (t.is(';') || t.is('{') || t.is('}') || !Inside(t.scope, lastScope))
      break;
    else if (!depth) {
      // Inside brackets everything is passed.
      if (t.type == TOKEN_KEYWORD && (t.is("return") || t.is("do") || t.is("else"))) break;
      if (t.type == TOKEN_OPERATOR && !t.is('.') && !t.is("->") && !t.is("::")) break;
      // Without a target a literal ends the range; with one it is kept, as it may be part of what
      // decides the target.
      if (target < 0 && t.type >= TOKEN_TEXT8 && t.type <= TOKEN_NUMBER) break;
    }
    first = i;
  }
  if (first > last) return nullptr;
  // The messages are discarded: a look-up in unfinished text may well fail, and the caller learns
  // of it through code.
  Memc<CompileMessage> dropped;
  ExprItem result;
  code = CompileExpression(*this, first, last, result, dropped, target, acceptList);
  value = result.value;
  ptrCount = result.type.ptrCount;
  if (templateArgs) *templateArgs = result.type.templateArgs;
  return result.symbol();
}

// Compiles the whole term around the token, so that call arguments can pick the overload: for f in
// f(a).b the range runs on to b and f is the target. With tokenOnly the range ends at the token
// itself.
Symbol *Source::symbolAt(Int token, Bool tokenOnly) {
  if (UInt(token) >= UInt(tokens.count)) return nullptr;
  Int end = token;
  if (!tokenOnly) {
    // The rest of the term: brackets and what they hold, member access and the names after it.
    Int depth = 0;
    for (Int i = token + 1; i < tokens.count; i++) {
      const Token &t = *tokens[i];
      if (t.is(';') || t.is('{') || t.is('}')) break;
      if (t.is('(') || t.is('[') || t.is("<T")) depth++;
      else if (t.is(')') || t.is(']') || t.is("T>")) {
        // A closing bracket not opened since the token belongs to an outer expression and ends the
        // term.
        if (!depth) break;
        depth--;
      } else if (!depth) {
        const Token &p = *tokens[i - 1];
        const Bool member = t.is('.') || t.is("->") || t.is("::");
        const Bool afterMember = (p.is('.') || p.is("->") || p.is("::")) && (t.type == TOKEN_CODE || t.type == TOKEN_KEYWORD);
        if (!member && !afterMember) break;
      }
      end = i;
    }
  }
  Bool value;
  Int ptr, code;
  return expressionType(end, value, ptr, nullptr, code, token, false);
}

} // namespace Edit
} // namespace KV
