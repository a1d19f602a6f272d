// Code lines: the character classes of a line (shared with the token kinds and theme colours),
// tokens, one classification of a line (`LineMode`), the display cells of a line (`CodeLine`), and
// the keyword and preprocessor-word tables.
// Sections: classes, Token, LineMode, CodeLine, tables and helpers.
//
// The code editor runs on the main thread only; nothing here takes a lock.
#pragma once
#include "edit/code/Symbol.h"
#include "misc/Memc.h"
#include "misc/Str.h"

namespace KV {

// --- classes ---
enum TokenType : Int {
  TOKEN_NONE = 0,
  TOKEN_HIDDEN = 1, // placeholder cell of a view line for hidden text
  TOKEN_OPERATOR = 2,
  TOKEN_KEYWORD = 3,
  TOKEN_CODE = 4,
  TOKEN_COMMENT = 5,
  TOKEN_TEXT8 = 6,
  TOKEN_TEXT16 = 7,
  TOKEN_CHAR8 = 8,
  TOKEN_CHAR16 = 9,
  TOKEN_NUMBER = 10,
  TOKEN_PREPROC = 11,
};

namespace Edit {
struct Line;
}

// --- Token ---
// The members are ordered for packing: a source holds a great many tokens.
struct Token {
  TextSpan text;              // points into the line's text unless a later pass owns a copy
  Int col = 0;
  Int index = -1;
  Int expansion = 0;
  Int originCol = -1;         // expanded tokens: the column of the macro use
  Int type = TOKEN_NONE;
  Bool declaredName = false;
  Bool memberInit = false;
  Bool macro = false;
  Edit::Line *originLine = nullptr;
  SymbolPtr symbol;           // what the name declares or refers to
  Symbol *scope = nullptr;    // the scope it stands in; the parse that wrote it holds the symbol
  Edit::Line *line = nullptr;

  Bool is(CChar8 *s) const { return text.is(s); }
  Bool is(Char8 c) const { return text.is(c); }
  Bool sameGroup(const Token &o) const { return originCol == o.originCol && originLine == o.originLine; }
  Bool expanded() const { return originLine != nullptr; }
  void resetLinks() {
    symbol.clear();
    scope = nullptr;
    declaredName = memberInit = false;
  }
};

namespace Edit {

// --- LineMode ---
// One classification of a line, for one comment state at its start.
struct LineMode {
  Bool startsInComment = false;
  Bool endsInComment = false;
  Bool preprocessor = false;
  Bool continuesPreprocessor = false;
  Bool continuesNext = false;
  Bool preprocessed = false;
  Memc<Int> classes;
  Memc<Token> tokens;

  // line gives the tokens' line and, through its source, whether words of the script dialect
  // are keywords; null counts as a C++ line.
  void classify(const Str &text, Line *line, Bool startsInComment, Bool continuesPreprocessor);
  void tokenize(const Str &text, Line *line);
  Int typeAt(Int i) const { return UInt(i) < UInt(classes.count) ? classes[i] : 0; }
  // The six flags as bits 0..5, the data file's form.
  Byte flagByte() const;
  void setFlagByte(Byte b);
  void swap(LineMode &other);
};

// --- CodeLine ---
struct CodeCell {
  Char c = 0;
  Int col = -1;
  Int type = TOKEN_NONE;
};

struct CodeLine {
  Int line = -1;
  Memc<CodeCell> cells;

  virtual ~CodeLine() = default;

  Char charAt(Int i) const { return UInt(i) < UInt(cells.count) ? cells[i].c : 0; }
  Int typeAt(Int i) const { return UInt(i) < UInt(cells.count) ? cells[i].type : 0; }
  Int cellOf(Int col) const;
  Str text() const;
  void insertText(Int index, const Str &text, Int type);
  Bool keywordAt(Int index, CChar8 *text) const;
};

// --- tables and helpers ---
struct KeywordEntry {
  CChar8 *word;
  Bool cpp; // a keyword of every file; false: of script sources only
};
// Sorted by raw character codes; null when the word is not in the table.
const KeywordEntry *FindKeyword(const Char *word, Int length);
Bool IsPreprocWord(const Char *word, Int length);
Int KeywordCount();
CChar8 *KeywordAt(Int i); // in table order, 0 <= i < KeywordCount()
Int PreprocWordCount();

Int WordStart(const Str &text, Int pos);
// The mode's text is passed beside it: the walk ends in WordStart over that text.
Int TokenStart(const Str &text, const LineMode &mode, Int pos);
inline Bool IsSeparatorChar(Char c) {
  return c == '(' || c == ')' || c == ',' || c == ';' || c == '[' || c == ']' || c == '{' || c == '}';
}
inline Bool IsLiteralType(Int type) { return type >= TOKEN_TEXT8 && type <= TOKEN_CHAR16; }

} // namespace Edit
} // namespace KV
