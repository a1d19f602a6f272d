// "Code Editor.dat": contents, the reader (stored symbols, types, lines, sources, elements,
// macros) and the writer of the same records.
#include "edit/code/CodeData.h"
#include "edit/code/TokenRecord.h"

#include "misc/File.h"
#include "misc/StringTable.h"
#include "misc/System.h"
#include "misc/Text.h"

#include <cstring>

namespace KV {
namespace Edit {

// --- contents ---
void CodeData::clear() {
  for (Int i = sources.count - 1; i >= 0; i--) sources[i]->dropSymbols();
  for (Int i = sources.count - 1; i >= 0; i--) delete sources[i];
  sources.clear();
  items.clear();
  macros.clear();
  symbols.clear();
}

// --- reading ---
namespace {

// Nesting deeper than this (template arguments, element children) is a damaged file: the
// recursive readers stop there instead of running out of stack.
constexpr Int DATA_DEPTH_MAX = 64;

// A stored symbol waits here until the whole file has read: a failing file changes no record.
struct StagedSymbol {
  Source *source = nullptr;
  Bool defined = true;
  SymbolPtr self; // the record of its full name
  Byte bits = 0, kind = 0, basicType = 0, level = 0, fnPointerLevel = 0;
  UInt flags = 0;
  Int nameToken = -1, headFirst = 0, headLast = -1, declFirst = 0, declLast = -1, initFirst = -1, initLast = -1;
  TypeDesc valueType;
  Memc<SymbolPtr> lists[4]; // members, templateParams, params, usedSymbols
  Memc<TypeDesc> bases;
  SymbolPtr parent;
};

struct Reader {
  File &f;
  StringTable table;
  Bool ok = true;
  // Grown as raw bytes: the handles inside move without a count.
  Memc<StagedSymbol> staged;

  explicit Reader(File &file) : f(file) {}

  Byte byte() {
    Byte b = 0;
    if (!f.get(&b, 1)) ok = false;
    return b;
  }
  UInt u32() {
    UInt v = 0;
    if (!f.get(&v, 4)) ok = false;
    return v;
  }
  UInt varU() {
    UInt v = 0;
    if (!f.getVarUInt(v)) ok = false;
    return v;
  }
  Int varI() {
    Int v = 0;
    if (!f.getVarInt(v)) ok = false;
    return v;
  }
  Str str() {
    Str s;
    if (!f.getStr(s)) ok = false;
    return s;
  }
  Str name() {
    Str s;
    if (!table.read(f, s)) ok = false;
    return s;
  }
  // Symbol names resolve once per table string.
  Memc<Symbol *> names;
  SymbolPtr symbolName() { return ReadSymbolName(f, table, &names, &ok); }
  void symbolName(SymbolPtr &out) { ReadSymbolName(f, table, &names, out, &ok); }
  // A count of records that each take at least minBytes: more than the file holds is damage.
  Bool count(UInt n, Int minBytes = 1) {
    if (ok && Long(n) * minBytes > f.left()) ok = false;
    return ok;
  }

  void typeDesc(TypeDesc &t, Int depth) {
    if (depth > DATA_DEPTH_MAX) {
      ok = false;
      return;
    }
    t.reset(true);
    symbolName(t.type);
    t.constBits = byte();
    t.ptrCount = SByte(byte());
    t.flags = u32();
    UInt dims = varU();
    if (!count(dims)) return;
    t.dims.setNum(Int(dims));
    for (UInt i = 0; i < dims && ok; i++) t.dims[Int(i)] = Int(varU());
    UInt args = varU();
    if (!count(args)) return;
    t.templateArgs.resize(Int(args));
    for (UInt i = 0; i < args && ok; i++) typeDesc(t.templateArgs[Int(i)], depth + 1);
    symbolName(t.boundParam);
  }

  void symbol(Source &src, Bool defined) {
    // Staged in place; a record that fails fails the whole file, which then drops them all.
    StagedSymbol &s = staged.New();
    s.source = &src;
    s.defined = defined;
    symbolName(s.self);
    Byte b = byte();
    s.bits = Byte((b & 1 ? SB_ENUM : 0) | (b & 2 ? SB_MODIFIER : 0) | (b & 4 ? SB_SET_UP : 0) | (b & 8 ? SB_TYPE : 0));
    s.kind = byte();
    s.basicType = byte();
    s.level = byte();
    s.fnPointerLevel = byte();
    s.flags = u32();
    s.nameToken = varI();
    s.headFirst = varI();
    s.headLast = varI();
    s.declFirst = varI();
    s.declLast = varI();
    if (s.flags & SF_INIT) {
      s.initFirst = varI();
      s.initLast = varI();
    }
    typeDesc(s.valueType, 0);
    for (Memc<SymbolPtr> &list : s.lists) {
      UInt n = varU();
      if (!count(n)) return;
      list.resize(Int(n)); // one allocation; entries a failing read leaves stay empty
      for (UInt i = 0; i < n && ok; i++) symbolName(list[Int(i)]);
    }
    UInt n = varU();
    if (!count(n)) return;
    s.bases.resize(Int(n));
    for (UInt i = 0; i < n && ok; i++) typeDesc(s.bases[Int(i)], 0);
    symbolName(s.parent);
    if (ok && !s.self) ok = false; // a symbol needs a name to be kept under
    // A full name is its parent's, '\' and its own name: a parent that is not a shorter prefix
    // would let the walks up the parents go round for ever.
    if (ok && s.parent) {
      const Str &pn = s.parent->fullName, &full = s.self->fullName;
      ok = pn.length() < full.length() && full.charAt(pn.length()) == '\\' &&
           std::memcmp(full.text(), pn.text(), size_t(pn.length()) * sizeof(Char)) == 0;
    }
  }

  void tokens(Memc<Token> &out, Line &line) {
    UInt n = varU();
    if (!count(n, 6)) return;
    out.resize(Int(n));
    for (UInt i = 0; i < n && ok; i++) {
      ReadStoredToken(out[Int(i)], f, table, &line, line.text, &names);
      if (f.end() && i + 1 < n) ok = false;
    }
  }

  void lineRecord(Source &src) {
    Line &l = src.insertLine(src.lineCount());
    l.source = &src;
    l.index = src.lineCount() - 1;
    l.text = str();
    l.usesPreprocessed = byte();
    l.disabled = byte();
    l.setFlagByte(byte());
    UInt classes = varU();
    if (!count(classes)) return;
    l.classes.resize(Int(classes));
    for (UInt i = 0; i < classes && ok; i++) l.classes[Int(i)] = byte();
    tokens(l.tokens, l);
    if (l.usesPreprocessed) tokens(l.preprocessedTokens, l);
    // The other comment state is classified here; the stored one is kept as it is.
    l.other.classify(l.text, &l, !l.startsInComment, l.continuesPreprocessor);
    l.dirty = false;
  }

  Source *source() {
    Source *s = new Source;
    s->parse = byte();
    s->flag2 = byte();
    s->header = byte();
    s->keptHeader = byte();
    s->cppMode = byte();
    s->readOnly = byte();
    s->path = name();
    s->name = PathFileName(s->path);
    if (f.left() < 9) ok = false;
    else s->fileTime.load(f);
    for (Int pass = 0; pass < 2 && ok; pass++) {
      UInt n = varU();
      if (!count(n)) break;
      for (UInt i = 0; i < n && ok; i++) symbol(*s, pass == 0);
    }
    UInt lines = varU();
    if (count(lines, 8))
      for (UInt i = 0; i < lines && ok; i++) lineRecord(*s);
    if (ok) {
      s->rebuildTokens(false);
      s->layout();
    }
    return s;
  }

  void item(Item &it, Int depth) {
    if (depth > DATA_DEPTH_MAX) {
      ok = false;
      return;
    }
    it.constant = byte();
    it.opened = byte();
    Int kind = byte();
    if (kind < ITEM_LIBRARY || kind > ITEM_FILE) ok = false;
    it.setKind(kind);
    it.path = name();
    it.name = name();
    it.icon = ItemIcon(name());
    UInt n = varU();
    if (!count(n, 3)) return;
    for (UInt i = 0; i < n && ok; i++) item(it.children.add(), depth + 1);
  }

  void macro(CodeMacro &m, const Memc<Source *> &sources) {
    m.allCaps = byte();
    m.suggest = byte();
    m.paramCount = Int(u32());
    m.line = Int(u32());
    m.name = str();
    m.text = str();
    UInt n = u32();
    if (!count(n, 9)) return;
    m.tokens.resize(Int(n));
    for (UInt i = 0; i < n && ok; i++) {
      MacroToken &t = m.tokens[Int(i)];
      t.kind = byte();
      t.param = Int(u32());
      t.text.copy(str());
    }
    m.source = macroSource(sources);
  }

  // The defining source of macros, by the path's table index: macros of one header share it.
  Memc<Source *> pathSources;
  Memc<Byte> pathResolved;
  Source *macroSource(const Memc<Source *> &sources) {
    UInt index = 0;
    if (!table.readIndex(f, index)) {
      ok = false;
      return nullptr;
    }
    const Bool cached = index < UInt(table.count);
    if (cached && pathResolved.count && pathResolved[Int(index)]) return pathSources[Int(index)];
    Str path;
    if (!table.readString(f, index, path)) ok = false;
    Source *found = nullptr;
    for (Int i = sources.count - 1; i >= 0 && path.length(); i--)
      if (SamePath(sources[i]->path, path)) {
        found = sources[i];
        break;
      }
    if (cached) {
      if (!pathResolved.count) {
        pathResolved.resizeZeroed(table.count);
        pathSources.resizeZeroed(table.count);
      }
      pathResolved[Int(index)] = 1;
      pathSources[Int(index)] = found;
    }
    return found;
  }
};

// The staged records into the store: the file has read whole.
void Commit(Memc<StagedSymbol> &staged) {
  for (Int i = 0; i < staged.count; i++) {
    StagedSymbol &s = staged[i];
    Symbol &y = *s.self;
    y.bits = Byte((y.bits & SB_CAPS) | s.bits);
    y.kind = s.kind;
    y.basicType = s.basicType;
    y.level = s.level;
    y.fnPointerLevel = s.fnPointerLevel;
    y.flags = s.flags;
    y.nameToken = s.nameToken;
    y.headFirst = s.headFirst;
    y.headLast = s.headLast;
    y.declFirst = s.declFirst;
    y.declLast = s.declLast;
    y.initFirst = s.initFirst;
    y.initLast = s.initLast;
    // Swapped, not copied: what the record held before leaves with the staged one.
    SwapHeld(y.valueType, s.valueType);
    SwapHeld(y.members, s.lists[0]);
    SwapHeld(y.templateParams, s.lists[1]);
    SwapHeld(y.params, s.lists[2]);
    SwapHeld(y.usedSymbols, s.lists[3]);
    SwapHeld(y.bases, s.bases);
    SwapHeld(y.parent, s.parent);
    y.source = s.source;
    // The writer listed each symbol once per list: no search for one held already. The staged
    // handle becomes the list's, with the count a definition or declaration adds.
    if (s.defined) {
      y.definitions++;
      SwapHeld(s.source->defined.New().ptr, s.self);
    } else {
      y.declarations++;
      SwapHeld(s.source->declared.New().ptr, s.self);
    }
  }
}

// The records are read a few bytes at a time: from a block in memory each read is a copy, not a
// trip through the disk buffer. Larger files than any data file are read where they lie.
constexpr Long DATA_IN_MEMORY_MAX = 256 << 20;

Bool ReadCodeDataFrom(File &f, CodeData &out);

} // namespace

Bool ReadCodeData(File &f, CodeData &out) {
  if (f.memData() || f.left() > DATA_IN_MEMORY_MAX) return ReadCodeDataFrom(f, out);
  Mems<Byte> bytes;
  bytes.setNum(Int(f.left()));
  if (!f.get(bytes.data, bytes.count)) {
    out.clear();
    return false;
  }
  File m(bytes.data, bytes.count);
  return ReadCodeDataFrom(m, out);
}

namespace {
Bool ReadCodeDataFrom(File &f, CodeData &out) {
  out.clear();
  Char8 magic[4] = {};
  if (!f.get(magic, 4) || std::memcmp(magic, CODE_DATA_MAGIC, 4) != 0) return false;
  UInt version = 1;
  if (!f.getVarUInt(version) || version != 0) return false;
  Reader r(f);
  if (!r.table.load(f)) return false;
  r.names.resizeZeroed(r.table.count);
  CodeData data;
  UInt n = r.u32();
  if (r.count(n, 15))
    for (UInt i = 0; i < n && r.ok; i++) data.sources.add(r.source());
  n = r.u32();
  if (r.count(n))
    for (UInt i = 0; i < n && r.ok; i++) r.symbolName(data.symbols.New());
  n = r.u32();
  if (r.count(n, 6))
    for (UInt i = 0; i < n && r.ok; i++) r.item(data.items.add(), 0);
  n = r.u32();
  if (r.count(n, 22))
    for (UInt i = 0; i < n && r.ok; i++) r.macro(data.macros.New(), data.sources);
  if (!r.ok) return false;
  Commit(r.staged);
  for (Int i = 0; i < data.sources.count; i++) out.sources.add(data.sources[i]);
  data.sources.clear();
  while (data.items.count()) {
    out.items.add().copyFrom(data.items.elm(0));
    data.items.removeAt(0, true);
  }
  SwapHeld(out.macros, data.macros);
  SwapHeld(out.symbols, data.symbols);
  return true;
}
} // namespace

// --- writing ---
namespace {

struct Writer {
  File &f;
  StringTableWriter &names;
  Writer(File &file, StringTableWriter &n) : f(file), names(n) {}

  void name(const Str &s) { names.write(f, s); }
  void name(const SymbolPtr &p) { names.write(f, p ? p->fullName : Str()); }

  void typeDesc(const TypeDesc &t) {
    name(t.type);
    f.putByte(t.constBits);
    f.putByte(Byte(t.ptrCount));
    f.putUInt(t.flags);
    f.putVarUInt(UInt(t.dims.count));
    for (Int i = 0; i < t.dims.count; i++) f.putVarUInt(UInt(t.dims[i]));
    f.putVarUInt(UInt(t.templateArgs.count));
    for (Int i = 0; i < t.templateArgs.count; i++) typeDesc(t.templateArgs[i]);
    name(t.boundParam);
  }

  void symbol(const Symbol &s) {
    name(s.fullName);
    f.putByte(Byte((s.bits & SB_ENUM ? 1 : 0) | (s.bits & SB_MODIFIER ? 2 : 0) | (s.bits & SB_SET_UP ? 4 : 0) |
                   (s.bits & SB_TYPE ? 8 : 0)));
    f.putByte(s.kind);
    f.putByte(s.basicType);
    f.putByte(s.level);
    f.putByte(s.fnPointerLevel);
    f.putUInt(s.flags);
    for (Int v : {s.nameToken, s.headFirst, s.headLast, s.declFirst, s.declLast}) f.putVarInt(v);
    if (s.flags & SF_INIT) {
      f.putVarInt(s.initFirst);
      f.putVarInt(s.initLast);
    }
    typeDesc(s.valueType);
    for (const Memc<SymbolPtr> *list : {&s.members, &s.templateParams, &s.params, &s.usedSymbols}) {
      f.putVarUInt(UInt(list->count));
      for (Int i = 0; i < list->count; i++) name((*list)[i]);
    }
    f.putVarUInt(UInt(s.bases.count));
    for (Int i = 0; i < s.bases.count; i++) typeDesc(s.bases[i]);
    name(s.parent);
  }

  void tokens(const Memc<Token> &t, const Str &lineText) {
    f.putVarUInt(UInt(t.count));
    for (Int i = 0; i < t.count; i++) WriteStoredToken(t[i], f, lineText, &names);
  }

  void source(const Source &s) {
    for (Bool b : {s.parse, s.flag2, s.header, s.keptHeader, s.cppMode, s.readOnly}) f.putByte(b);
    name(s.path);
    // A fixed time: the same headers give the same file.
    DateTime().save(f);
    f.putVarUInt(UInt(s.defined.count));
    for (Int i = 0; i < s.defined.count; i++) symbol(*s.defined[i].get());
    f.putVarUInt(UInt(s.declared.count));
    for (Int i = 0; i < s.declared.count; i++) symbol(*s.declared[i].get());
    f.putVarUInt(UInt(s.lineCount()));
    for (Int i = 0; i < s.lineCount(); i++) {
      const Line &l = s.line(i);
      f.putStr(l.text);
      f.putByte(l.usesPreprocessed);
      f.putByte(l.disabled);
      f.putByte(l.flagByte());
      f.putVarUInt(UInt(l.classes.count));
      for (Int k = 0; k < l.classes.count; k++) f.putByte(Byte(l.classes[k]));
      tokens(l.tokens, l.text);
      if (l.usesPreprocessed) tokens(l.preprocessedTokens, l.text);
    }
  }

  void item(const Item &it) {
    f.putByte(it.constant);
    f.putByte(it.opened);
    f.putByte(Byte(it.kind));
    name(it.path);
    name(it.name);
    // The images are the kinds' own (the builder has no display to hold them).
    name(Str(ItemIconName(it.kind)));
    f.putVarUInt(UInt(it.children.count()));
    for (Int i = 0; i < it.children.count(); i++) item(it.children.elm(i));
  }

  void macro(const CodeMacro &m) {
    f.putByte(m.allCaps);
    f.putByte(m.suggest);
    f.putInt(m.paramCount);
    f.putInt(m.line);
    f.putStr(m.name);
    f.putStr(m.text);
    f.putUInt(UInt(m.tokens.count));
    for (Int i = 0; i < m.tokens.count; i++) {
      f.putByte(Byte(m.tokens[i].kind));
      f.putInt(m.tokens[i].param);
      f.putStr(m.tokens[i].text.asStr());
    }
    name(m.source ? m.source->path : Str());
  }

  void body(const Memc<Source *> &sources, const Items &items, const Memc<CodeMacro> &macros,
            const Memc<SymbolPtr> &symbols) {
    f.putUInt(UInt(sources.count));
    for (Int i = 0; i < sources.count; i++) source(*sources[i]);
    f.putUInt(UInt(symbols.count));
    for (Int i = 0; i < symbols.count; i++) name(symbols[i]);
    f.putUInt(UInt(items.count()));
    for (Int i = 0; i < items.count(); i++) item(items.elm(i));
    f.putUInt(UInt(macros.count));
    for (Int i = 0; i < macros.count; i++) macro(macros[i]);
  }
};

} // namespace

Bool WriteCodeData(File &f, const Memc<Source *> &sources, const Items &items, const Memc<CodeMacro> &macros,
                   const Memc<SymbolPtr> &symbols) {
  StringTableWriter names;
  {
    File scratch;
    scratch.writeMemory();
    Writer(scratch, names).body(sources, items, macros, symbols);
  }
  names.finish();
  if (!f.put(CODE_DATA_MAGIC, 4)) return false;
  f.putVarUInt(0);
  names.save(f);
  Writer(f, names).body(sources, items, macros, symbols);
  return f.kind() != FILE_DISK || f.flush();
}

Bool BuildCodeData(const Str &header, const Str &root, File &f) {
  const UInt oldCounter = NameSuffixCounter;
  NameSuffixCounter = 1;
  Memc<SymbolPtr> symbols;
  MakeKeywordSymbols(symbols);
  CodeSources sources;
  Source &keywords = sources.add();
  // Kept like the headers: a project refresh unloads sources that are none of open, in the
  // project or a kept header, and the keywords would lose their definitions with it.
  keywords.header = keywords.keptHeader = keywords.readOnly = true;
  for (Int i = 0; i < symbols.count; i++) IncludeDefined(keywords.defined, symbols[i]);
  Memc<CodeMacro> macros;
  ParseHeader(sources, header, macros, symbols, true);
  NameSuffixCounter = oldCounter;
  if (sources.sources.count < 2) return false; // the header did not open
  SortMacros(macros);
  Items items{32};
  Item &engine = items.add();
  engine.constant = true;
  engine.setKind(ITEM_LIBRARY);
  engine.name = "Engine";
  Str base = PathResolveDots(ReplaceChar(root, '\\', '/'));
  if (base.length() && base.lastChar() != '/') base += Char('/');
  for (Int i = 1; i < sources.sources.count; i++) {
    Source &s = *sources.sources[i];
    Str rel = RelativeToFolder(s.path, base);
    if (IsFullPath(rel)) rel = PathFileName(rel);
    Memc<Str> parts = SplitText(rel, '/');
    Item *at = &engine;
    for (Int k = 0; k + 1 < parts.count; k++) {
      Bool created;
      at = &FindOrAddFolder(*at, parts[k], created);
    }
    Item &file = at->addChild(ITEM_FILE, s.name);
    file.path = s.path;
  }
  SortItems(items);
  return WriteCodeData(f, sources.sources, items, macros, symbols);
}

} // namespace Edit
} // namespace KV
