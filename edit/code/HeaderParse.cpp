// The header parse: the source list, one header read with its includes into one token stream, the
// parse of that stream and the hand-over of its results to the sources, the project's header
// parse and the parse driver.
#include "edit/code/Parser.h"
#include "edit/code/Preprocess.h"

#include "misc/System.h"
#include "misc/Text.h"

namespace KV {
namespace Edit {

// --- the source list ---
namespace {
// One spelling per file: '/' separators and ".." resolved.
Str NormalPath(const Str &path) { return PathResolveDots(ReplaceChar(path, '\\', '/')); }
} // namespace

CodeSources::~CodeSources() { clear(); }
void CodeSources::clear() {
  // Sources go last to first; symbols they held forget them first.
  for (Int i = sources.count - 1; i >= 0; i--) sources[i]->dropSymbols();
  for (Int i = sources.count - 1; i >= 0; i--) delete sources[i];
  sources.clear();
}
// The list owns the new source; clear deletes it.
Source &CodeSources::add() {
  Source *s = new Source;
  sources.add(s);
  return *s;
}
Source *CodeSources::find(const Str &path) const {
  // Both sides are normalised before they are compared, so spellings such as "a\b.h" and
  // "a/c/../b.h" lead to the same source.
  Str p = NormalPath(path);
  for (Int i = 0; i < sources.count; i++)
    if (EqualPath(NormalPath(sources[i]->path), p)) return sources[i];
  return nullptr;
}
Source *CodeSources::findOrLoad(const Str &path) {
  if (Source *s = find(path)) return s;
  Source *s = new Source;
  // A source that fails to load is deleted before it enters the list, so a missing file leaves no
  // empty entry behind.
  if (!s->load(NormalPath(path))) {
    delete s;
    return nullptr;
  }
  sources.add(s);
  return s;
}

// --- one header ---
namespace {

struct HeaderRequest {
  CodeSources *sources;
  Str path, folder;
  Memc<Token> *stream;
  Memc<CodeMacro> *macros;
  Bool engineMode;
  Memc<CondState> *stack;
  Int *reads; // file reads in this header parse
};

// Headers that include each other more than once each, without "#pragma once", would be read a
// number of times that doubles with every level of the depth limit: the parse stops reading there.
constexpr Int HEADER_READS_MAX = 4096;

// STRUCT(Name, Base) lines become struct Name: Base, and the commented brace below a real one.
void ConvertStructLines(Source &s) {
  for (Int i = 0; i < s.lineCount(); i++) {
    Line &l = s.line(i);
    if (l.preprocessor) continue;
    // A line holds the macro if removing it changes the text. The private form is tested first and
    // excludes the plain one.
    Bool priv = !EqualText(ReplaceText(l.text, u"STRUCT_PRIVATE(", u"", true, true).text(), l.text.text(), true);
    Bool plain = !priv && !EqualText(ReplaceText(l.text, u"STRUCT(", u"", true, true).text(), l.text.text(), true);
    if (!priv && !plain) continue;
    Str t = ReplaceText(l.text, priv ? u"STRUCT_PRIVATE(" : u"STRUCT(", u"struct ", true, true);
    // Only the first comma and the first closing parenthesis are changed: "STRUCT_PRIVATE(A, B)"
    // becomes "struct A, B)", then "struct A: private B)", then "struct A: private B". A converted
    // line no longer holds the macro, so a second read leaves it alone.
    for (Int k = 0; k < t.length(); k++)
      if (t.charAt(k) == ',') {
        t.eraseChars(k, 1);
        t.insertText(k, Str(priv ? ": private" : ":"));
        break;
      }
    for (Int k = 0; k < t.length(); k++)
      if (t.charAt(k) == ')') {
        t.eraseChars(k, 1);
        break;
      }
    l.setText(t);
    if (i + 1 < s.lineCount()) {
      Line &n = s.line(i + 1);
      n.setText(ReplaceText(n.text, u"//{", u"{", true, false));
    }
  }
  s.relink();
}

// Reads one header and, at each active include, the included one, appending all tokens to the
// shared stream in the order a compiler would meet them.
void LoadHeader(HeaderRequest &r) {
  Source *s = nullptr;
  // A relative path needs the folder of the including header. The first request has an empty
  // folder, so there a relative path loads nothing.
  if (IsFullPath(r.path)) s = r.sources->findOrLoad(r.path);
  else if (r.folder.length()) s = r.sources->findOrLoad(PathResolveDots(r.folder + Char('/') + r.path));
  if (!s) return;
  // timesRead rises only at the end of a read, so includeDepth is what stops a header that
  // includes itself while it is still being read.
  if (s->pragmaOnce && (s->timesRead > 0 || s->includeDepth > 0)) return;
  if (s->includeDepth > 16 || *r.reads >= HEADER_READS_MAX) {
    s->timesRead++;
    return;
  }
  ++*r.reads;
  s->includeDepth++;
  s->header = true;
  if (r.engineMode) {
    s->readOnly = true;
    s->keptHeader = true;
    ConvertStructLines(*s);
  }
  const Str folder = PathFolder(ReplaceChar(s->path, '\\', '/'));
  Memc<TextSpan> params;
  Int count = 0;
  for (Int i = 0; i < s->lineCount(); i++) {
    Int last = i;
    // A construct may run over several lines; last then comes back larger than i, and the loop
    // continues after it.
    s->preprocessLine(*r.macros, last, params, true, *r.stack);
    for (Int k = i; k <= last && k < s->lineCount(); k++) {
      Line &l = s->line(k);
      const Memc<Token> &t = l.tokenList();
      for (Int j = 0; j < t.count; j++) {
        Token &c = r.stream->add(t[j]);
        // count is local to this call, so an index is the token's place in its own source, not in
        // the stream. If 10 tokens precede an include, the included header starts again at 0 and
        // this one goes on at 10.
        c.index = count++;
      }
      const Bool on = !r.stack->count || (*r.stack)[r.stack->count - 1].active;
      if (!l.preprocessor || l.continuesPreprocessor || l.tokens.count < 2 || !on) continue;
      const Token &d = l.tokens[0];
      if (d.is("#pragma") && l.tokens[1].is("once")) s->pragmaOnce = true;
      if (!d.is("#include")) continue;
      Str name;
      if (l.tokens[1].is('<')) {
        for (Int j = 2; j < l.tokens.count && !l.tokens[j].is('>'); j++) name += l.tokens[j].text;
      } else if (l.tokens[1].type == TOKEN_TEXT8 || l.tokens[1].type == TOKEN_TEXT16) {
        const TextSpan &q = l.tokens[1].text;
        // Drops the quotes: a five-character token "a.h" with its quotes gives the three
        // characters of the name.
        if (q.length >= 2) name.append(q.data + 1, q.length - 2);
      }
      if (!name.length()) continue;
      // The copy changes only path and folder. Stream, macros, conditions and the read counter are
      // shared through pointers, so macros defined in the included header hold for the lines after
      // the include.
      HeaderRequest sub = r;
      sub.path = name;
      sub.folder = folder;
      LoadHeader(sub);
    }
    i = last;
  }
  s->rebuildTokens();
  s->includeDepth--;
  s->timesRead++;
}

} // namespace

void ParseHeader(CodeSources &sources, const Str &path, Memc<CodeMacro> &macros, Memc<SymbolPtr> &symbols,
                 Bool engineMode) {
  HeaderParseActive = true;
  Memc<Token> stream;
  Memc<CondState> stack;
  Int reads = 0;
  HeaderRequest r{&sources, path, Str(), &stream, &macros, engineMode, &stack, &reads};
  LoadHeader(r);
  Memc<Token *> ptrs;
  // Pointers are taken only once the stream is complete, since adding tokens could move its
  // storage.
  for (Int i = 0; i < stream.count; i++) ptrs.add(&stream[i]);
  Memc<SymbolDef> defined;
  Memc<SymbolDecl> declared;
  ParseTopLevel(defined, declared, ptrs, nullptr);
  ResolveTypedefsAndBases(defined, ptrs);
  ParseDeclarations(defined, ptrs);
  // Symbols are remapped while ptrs still leads to the parsed tokens. After the swap below, the
  // stream holds the sources' former tokens instead.
  for (Int i = 0; i < defined.count; i++)
    if (Symbol *s = defined[i].get()) {
      s->bits &= Byte(~SB_REMAPPED);
      s->remapTokens(ptrs);
    }
  for (Int i = 0; i < declared.count; i++)
    if (Symbol *s = declared[i].get()) {
      s->bits &= Byte(~SB_REMAPPED);
      s->remapTokens(ptrs);
    }
  for (Int i = 0; i < stream.count; i++) {
    Token &t = stream[i];
    Source *src = t.line ? t.line->source : nullptr;
    // Puts the parsed token, with its links, into the source's own slot. The index set by
    // LoadHeader selects the slot, and tokens without a line or with an index out of range stay in
    // the stream.
    if (src && UInt(t.index) < UInt(src->tokens.count)) std::swap(*src->tokens[t.index], t);
  }
  for (Int i = 0; i < defined.count; i++)
    if (Symbol *s = defined[i].get()) {
      // Defined symbols go to their source and to the caller's list, declared ones only to their
      // source.
      if (s->source) IncludeDefined(s->source->defined, defined[i].ptr);
      IncludeSymbol(symbols, s);
    }
  for (Int i = 0; i < declared.count; i++)
    if (Symbol *s = declared[i].get())
      if (s->source) IncludeDeclared(s->source->declared, declared[i].ptr);
  HeaderParseActive = false;
}

void ClearParse(Source &s) {
  for (Int i = 0; i < s.tokens.count; i++) s.tokens[i]->resetLinks();
  s.dropSymbols();
}

void ParseHeaders(CodeSources &sources, const Memc<Str> &headerList) {
  for (Int i = 0; i < sources.sources.count; i++) {
    Source &s = *sources.sources[i];
    // Kept headers, those read in engine mode, retain their parse. The counters are reset for all
    // sources, so each header can be read again.
    if (s.header && !s.keptHeader) {
      s.header = false;
      ClearParse(s);
    }
    s.timesRead = 0;
    s.pragmaOnce = false;
  }
  WorkSymbols.clear();
  WorkMacros = PredefinedMacros;
  // WorkMacros carries over from one header to the next, so the order of the list matters.
  for (Int i = 0; i < headerList.count; i++) ParseHeader(sources, headerList[i], WorkMacros, WorkSymbols, false);
  // Runs backwards because removing an entry shifts those after it.
  for (Int i = WorkMacros.count - 1; i >= 0; i--)
    if (EqualText(WorkMacros[i].name.text(), "min", true) || EqualText(WorkMacros[i].name.text(), "max", true)) WorkMacros.removeAt(i, true);
  for (Int i = 0; i < EngineSymbols.count; i++) IncludeSymbol(WorkSymbols, EngineSymbols[i].resource());
  // Macros with the name of an engine macro are removed before the engine's own are added, so the
  // engine's definition wins.
  for (Int e = 0; e < EngineMacros.count; e++)
    for (Int i = WorkMacros.count - 1; i >= 0; i--)
      if (EqualText(WorkMacros[i].name.text(), EngineMacros[e].name.text(), true)) WorkMacros.removeAt(i, true);
  for (Int e = 0; e < EngineMacros.count; e++) WorkMacros.add(EngineMacros[e]);
  SortMacros(WorkMacros);
  ActiveMacros = WorkMacros;
  ActiveSymbols = WorkSymbols;
}

void ParseAll(CodeSources &sources, Bool reparseHeaders, const Memc<Str> &headerList) {
  for (Int i = 0; i < sources.sources.count; i++)
    if (!sources.sources[i]->header) ClearParse(*sources.sources[i]);
  // Without a header reparse, headers keep their symbols and the active macros stay as they are.
  // It has to precede the preprocessing of the lines, which follows the new macros.
  if (reparseHeaders) ParseHeaders(sources, headerList);
  for (Int i = 0; i < sources.sources.count; i++) sources.sources[i]->preprocessLines(0, -1);
  Memc<Source *> parsed;
  for (Int i = 0; i < sources.sources.count; i++)
    if (sources.sources[i]->parse) parsed.add(sources.sources[i]);
  // Each stage runs over all parsed sources before the next begins, so a base class in the first
  // source can be resolved even if it is defined in the last one.
  for (Int i = 0; i < parsed.count; i++) ParseTopLevel(parsed[i]->defined, parsed[i]->declared, parsed[i]->tokens, nullptr);
  for (Int i = 0; i < parsed.count; i++) ResolveTypedefsAndBases(parsed[i]->defined, parsed[i]->tokens);
  for (Int i = 0; i < parsed.count; i++) ParseDeclarations(parsed[i]->defined, parsed[i]->tokens);
}

} // namespace Edit
} // namespace KV
