// Stored token records of the code editor's data file, and the compile messages of the checker
// and the expression compiler.
//
// The code editor runs on the main thread only; nothing here takes a lock.
#pragma once
#include "edit/code/CodeLine.h"

#include <cstring>

namespace KV {

class File;
struct StringTable;
struct StringTableWriter;

// One problem found in the code, tied to the line it lies on.
struct CompileMessage {
  Int kind = 2;
  Str text;
  Edit::Line *line = nullptr;
};

// What the declaration parser and the size computation could not place (an array of function
// pointers, an array of unknown size): collected here instead of ending the program. Main thread.
extern Memc<CompileMessage> DeclarationMessages;

// Appends a message of kind 2 on the token's line (none without a token).
void AddCompileMessage(Memc<CompileMessage> &messages, const Str &text, const Token *token);

// Reads one stored token whose text lies in lineText (the line's own text, in place before its
// tokens are read). A text that does not fit the line stays empty; names link through the store.
// Names of the table resolve once when names is given (one entry per table string).
Bool ReadStoredToken(Token &token, File &f, const StringTable &strings, Edit::Line *line, const Str &lineText,
                     Memc<Symbol *> *names = nullptr);
// A name of the table through the store, remembered in names by its index.
SymbolPtr ReadSymbolName(File &f, const StringTable &strings, Memc<Symbol *> *names, Bool *ok = nullptr);
// The same into a handle (what it held is released): the one count the store takes for it.
void ReadSymbolName(File &f, const StringTable &strings, Memc<Symbol *> *names, SymbolPtr &out, Bool *ok = nullptr);
// Handles hold only their pointer, which may move as raw bytes: swapping them (or records made
// of such members) hands references over without the store counting up and down.
template <typename T> void SwapHeld(T &a, T &b) {
  alignas(T) unsigned char t[sizeof(T)];
  std::memcpy(t, static_cast<void *>(&a), sizeof(T));
  std::memcpy(static_cast<void *>(&a), static_cast<void *>(&b), sizeof(T));
  std::memcpy(static_cast<void *>(&b), t, sizeof(T));
}
// The writer of the same record: constant and empty texts as codes 0, 1 and 3, a text inside
// lineText by its offset, any other as an explicit copy. Names go through names, or inline
// after an index of a table of no strings when names is null.
void WriteStoredToken(const Token &token, File &f, const Str &lineText, StringTableWriter *names = nullptr);

} // namespace KV
