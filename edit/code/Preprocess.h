// The code editor's preprocessor and header parse: macros (`CodeMacro`) and the process-wide macro
// and symbol lists, conditional compilation, macro expansion into a second token list per line,
// `#include` following, and the parse driver over a set of sources.
// Sections: macros, lists, conditionals, line preprocessing, header parse.
//
// The code editor runs on the main thread only; nothing here takes a lock.
#pragma once
#include "edit/code/Source.h"

namespace KV {

// --- macros ---
struct MacroToken {
  Int kind = TOKEN_NONE;
  Int param = -1;  // parameter index, -1 for a plain token
  TextSpan text;   // an owned copy: the macro outlives the line it came from
};

struct CodeMacro {
  Bool allCaps = false;
  Bool suggest = true;
  Int paramCount = -1; // -1 object-like
  Int line = -1;
  Str name;
  Str text; // the "#define" line, its first line only
  Memc<MacroToken> tokens;
  Edit::Source *source = nullptr;

  void reset();
};

// Index of the macro named text in a list sorted by raw character codes (CompareStrSpan), or -1; insertAt gets the sorted position.
Int FindMacroName(const Memc<CodeMacro> &macros, const TextSpan &text, Int *insertAt = nullptr);
void SortMacros(Memc<CodeMacro> &macros);

// --- lists ---
extern Memc<CodeMacro> PredefinedMacros, EngineMacros, WorkMacros, ActiveMacros;
extern Memc<SymbolPtr> EngineSymbols, WorkSymbols, ActiveSymbols;

// --- conditionals ---
struct CondState {
  Bool canTake; // no branch taken yet and the enclosing level is active
  Bool active;  // lines here are compiled
};

namespace Edit {

// --- header parse ---
// The sources the header parse reads and keeps: the code editor's list of sources. Owned.
struct CodeSources {
  Memc<Source *> sources;

  CodeSources() = default;
  CodeSources(const CodeSources &) = delete;
  CodeSources &operator=(const CodeSources &) = delete;
  ~CodeSources();

  Source *find(const Str &path) const;
  Source *findOrLoad(const Str &path); // null when the file does not load
  Source &add();                       // a new empty source
  void clear();
};

// One header with all it includes, parsed into symbols that the sources then hold; its defined
// symbols are appended to symbols.
void ParseHeader(CodeSources &sources, const Str &path, Memc<CodeMacro> &macros, Memc<SymbolPtr> &symbols,
                 Bool engineMode);
// The project's header parse: WorkMacros and WorkSymbols rebuilt from the headers, then active.
void ParseHeaders(CodeSources &sources, const Memc<Str> &headerList);
// The parse driver: every parsed source's declarations, after the headers when reparseHeaders.
void ParseAll(CodeSources &sources, Bool reparseHeaders, const Memc<Str> &headerList);
// The parse results of a source dropped: token links reset, defined and declared emptied.
void ClearParse(Source &s);

} // namespace Edit
} // namespace KV
