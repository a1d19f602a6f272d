// "Code Editor.dat": the engine's headers as the code editor keeps them, already tokenized and
// parsed (sources with lines and tokens, symbols, project elements, macros), read at the first
// activation and written by the data builder.
// Sections: contents, reading, writing.
//
// The code editor runs on the main thread only; nothing here takes a lock.
#pragma once
#include "edit/code/Preprocess.h"
#include "edit/code/Project.h"

namespace KV {
namespace Edit {

// --- contents ---
constexpr CChar8 CODE_DATA_MAGIC[5] = "CDKX";

struct CodeData {
  Memc<Source *> sources; // owned until taken
  Items items{32};
  Memc<CodeMacro> macros;
  Memc<SymbolPtr> symbols;

  CodeData() = default;
  CodeData(const CodeData &) = delete;
  CodeData &operator=(const CodeData &) = delete;
  ~CodeData() { clear(); }
  void clear();
};

// --- reading ---
// The whole file into out (emptied first); false for a wrong magic, a version other than 0, a
// bad string table or a record cut short or out of range, with out left empty. Symbols named by
// the file are created in the store; their definitions and sources are set only on success.
Bool ReadCodeData(File &f, CodeData &out);

// --- writing ---
// The file of the given sources (their defined and declared symbols with them), elements, macros
// and symbol list. Sources write their lines' first classification and tokens as they are.
Bool WriteCodeData(File &f, const Memc<Source *> &sources, const Items &items, const Memc<CodeMacro> &macros,
                   const Memc<SymbolPtr> &symbols);

// The data builder's step: the header parse in engine mode over header (the engine's public
// header, which includes the others), the keyword and preprocessor-word symbols as the defined
// symbols of a source without a path or lines, and one constant library "Engine" whose folders
// follow the headers' paths below root; written into f. Generated names count from 1, so the
// same headers give the same file.
Bool BuildCodeData(const Str &header, const Str &root, File &f);

} // namespace Edit
} // namespace KV
