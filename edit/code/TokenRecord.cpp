// Stored token records: reading and writing; compile messages.
#include "edit/code/TokenRecord.h"

#include "misc/File.h"
#include "misc/StringTable.h"

#include <cstring>

namespace KV {

Memc<CompileMessage> DeclarationMessages;

void AddCompileMessage(Memc<CompileMessage> &messages, const Str &text, const Token *token) {
  CompileMessage &m = messages.New();
  m.kind = 2;
  m.text = text;
  m.line = token ? token->line : nullptr;
}

namespace {
const Char TemplateOpen[] = u"<T", TemplateClose[] = u"T>";
} // namespace

namespace {
static_assert(sizeof(SymbolPtr) == sizeof(Symbol *), "a handle is its pointer");

// Each path constructs the result in place: a handle copied costs the store two walks to the record.
SymbolPtr NameAt(File &f, const StringTable &strings, Memc<Symbol *> *names, Bool *ok) {
  UInt index = 0;
  if (!strings.readIndex(f, index)) {
    if (ok) *ok = false;
    return SymbolPtr();
  }
  const Bool cached = names && index < UInt(strings.count) && index < UInt(names->count);
  // A name met before costs no text: most references repeat a few thousand names.
  if (cached && (*names)[Int(index)]) return SymbolPtr::Of((*names)[Int(index)]);
  Str name;
  if (!strings.readString(f, index, name) && ok) *ok = false;
  SymbolPtr p = SymbolByName(name);
  // The store keeps the record while anything holds it; the cache holds a plain pointer that the
  // caller's lists keep alive for the read.
  if (cached) (*names)[Int(index)] = p.resource();
  return p;
}

// The reference a handle holds, now owned by a plain pointer; the handle is left empty.
Symbol *Detach(SymbolPtr &p) {
  Symbol *s = p.resource(), *none = nullptr;
  std::memcpy(static_cast<void *>(&p), &none, sizeof none);
  return s;
}
} // namespace

SymbolPtr ReadSymbolName(File &f, const StringTable &strings, Memc<Symbol *> *names, Bool *ok) {
  return NameAt(f, strings, names, ok);
}

void ReadSymbolName(File &f, const StringTable &strings, Memc<Symbol *> *names, SymbolPtr &out, Bool *ok) {
  SymbolPtr p = NameAt(f, strings, names, ok);
  SwapHeld(out, p);
}

Bool ReadStoredToken(Token &t, File &f, const StringTable &strings, Edit::Line *line, const Str &lineText,
                     Memc<Symbol *> *names) {
  t.text.del();
  UInt code = f.getVarUInt();
  if (code == 0) t.text.set(TemplateOpen, 2);
  else if (code == 1) t.text.set(TemplateClose, 2);
  else if (code == 2) t.text.copy(f.getStr());
  else if (code >= 4) {
    UInt length = code - 3;
    if (length <= UInt(lineText.length())) {
      UInt offset = f.getVarUInt();
      // The offset is checked too: a record past the line's end reads as empty text.
      if (ULong(offset) + length <= ULong(lineText.length())) t.text.set(lineText.text() + offset, Int(length));
    }
  }
  Byte marks = f.getByte();
  t.declaredName = marks & 1;
  t.memberInit = marks & 2;
  t.macro = marks & 4;
  t.col = Int(f.getVarUInt());
  t.type = f.getByte();
  ReadSymbolName(f, strings, names, t.symbol);
  SymbolPtr scope = NameAt(f, strings, names, nullptr);
  // The scope link is a plain pointer: its reference stays with the record.
  t.scope = Detach(scope);
  t.line = line;
  t.originCol = -1;
  t.originLine = nullptr;
  t.expansion = 0;
  return true;
}

void WriteStoredToken(const Token &t, File &f, const Str &lineText, StringTableWriter *names) {
  const TextSpan &s = t.text;
  if (s.length == 2 && s.is("<T")) f.putVarUInt(0);
  else if (s.length == 2 && s.is("T>")) f.putVarUInt(1);
  else if (!s.length) f.putVarUInt(3);
  else if (!s.owned && s.data >= lineText.text() && s.data + s.length <= lineText.text() + lineText.length()) {
    f.putVarUInt(UInt(s.length) + 3);
    f.putVarUInt(UInt(s.data - lineText.text()));
  } else {
    f.putVarUInt(2);
    f.putStr(s.asStr());
  }
  f.putByte(Byte(t.declaredName | t.memberInit << 1 | t.macro << 2));
  f.putVarUInt(UInt(t.col));
  f.putByte(Byte(t.type));
  if (names) {
    names->write(f, t.symbol ? t.symbol->fullName : Str());
    names->write(f, t.scope ? t.scope->fullName : Str());
    return;
  }
  // Inline strings: an index at or past the table's count (of 0 strings, the byte 0) then the text.
  f.putByte(0);
  f.putStr(t.symbol ? t.symbol->fullName : Str());
  f.putByte(0);
  f.putStr(t.scope ? t.scope->fullName : Str());
}

} // namespace KV
