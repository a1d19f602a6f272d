// Code lines: tables, classification, tokenizer, cells.
#include "edit/code/CodeLine.h"

#include "edit/code/Source.h"
#include "misc/Char.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace KV {
namespace Edit {

// --- tables ---
namespace {

// The second field says whether the word is also a keyword in C++ mode: tokenize() leaves a word
// marked false, such as "uint", as plain code on a C++ line. The order here is free, since Tables
// sorts its own copy, but each word must be ASCII because its first character indexes tables of
// 128 entries.
const KeywordEntry KeywordList[] = {
    {"using", true}, {"namespace", true}, {"union", true}, {"struct", true}, {"class", true},
    {"enum", true}, {"typedef", true}, {"operator", true}, {"public", true}, {"private", true},
    {"protected", true}, {"static", true}, {"extern", true}, {"const", true}, {"mutable", true},
    {"explicit", true}, {"virtual", true}, {"volatile", true}, {"inline", true}, {"__forceinline", true},
    {"friend", true}, {"switch", true}, {"case", true}, {"default", true}, {"return", true},
    {"break", true}, {"continue", true}, {"goto", true}, {"if", true}, {"else", true},
    {"for", true}, {"while", true}, {"do", true}, {"throw", true}, {"void", true},
    {"bool", true}, {"char", true}, {"short", true}, {"int", true}, {"long", true},
    {"float", true}, {"double", true}, {"size_t", true}, {"intptr_t", true}, {"uintptr_t", true},
    {"wchar_t", true}, {"__int8", true}, {"__int16", true}, {"__int32", true}, {"__int64", true},
    {"int8_t", true}, {"uint8_t", true}, {"int16_t", true}, {"uint16_t", true}, {"int32_t", true},
    {"uint32_t", true}, {"int64_t", true}, {"uint64_t", true}, {"signed", true}, {"unsigned", true},
    {"template", true}, {"typename", true}, {"sizeof", true}, {"typeid", true}, {"dynamic_cast", true},
    {"static_cast", true}, {"const_cast", true}, {"reinterpret_cast", true}, {"__super", true}, {"this", true},
    {"true", true}, {"false", true}, {"new", true}, {"delete", true}, {"__cdecl", true},
    {"__stdcall", true}, {"__fastcall", true}, {"__thiscall", true}, {"__declspec", true},
    {"super", false}, {"byte", false}, {"sbyte", false}, {"ushort", false}, {"uint", false},
    {"uintptr", false}, {"ulong", false}, {"flt", false}, {"dbl", false}, {"ptr", false},
    {"cptr", false}, {"char8", false}, {"cchar8", false}, {"cchar", false}, {"null", false},
};
// These count on preprocessor lines alone, and after the keywords: in "#if defined X" the word
// "defined" is found here, while the "if" of "# if" is already taken by the keyword table. Written
// without a space, "#if" is one preprocessor run from classify() and is not looked up.
CChar8 *const PreprocList[] = {"include", "if", "ifdef", "ifndef", "elif", "else",
                               "endif", "define", "defined", "pack", "pragma"};

// Raw codes, then the shorter first; the words are ASCII, so bytes compare as Char codes.
Int CompareWord(CChar8 *a, const Char *w, Int n) {
  // w is not terminated, so n bounds the walk. An entry that ends first sorts before the word, and
  // the Byte cast keeps a signed char from turning negative.
  for (Int i = 0; i < n; i++) {
    Char ca = Byte(a[i]);
    if (!ca) return -1;
    if (ca != w[i]) return ca < w[i] ? -1 : 1;
  }
  // All n characters agree: an entry with more left is the longer one and sorts after. For the
  // entry "int8_t" and the word "int", a[3] is '8' and the result is 1.
  return a[n] ? 1 : 0;
}
// Must order exactly as CompareWord does (unsigned bytes, a prefix before the longer word), or the
// binary search would miss entries.
Bool LessWord(CChar8 *a, CChar8 *b) { return std::strcmp(a, b) < 0; }

// Sorted copies of both word lists with an index by first character. Everything is computed in the
// constructor and read-only afterwards, as TablesObj() hands it out const.
struct Tables {
  std::vector<KeywordEntry> keywords;
  std::vector<CChar8 *> preproc;
  // Most words of a source are in neither table: the search runs over the entries of the word's
  // first character only (none for most), and a word longer than every entry is not searched.
  Int longest = 0;
  // Half-open ranges [from, to) into the sorted vectors. A character that starts no entry keeps 0
  // and 0, an empty range.
  Int keyFrom[128] = {}, keyTo[128] = {}, preFrom[128] = {}, preTo[128] = {};
  Tables() {
    keywords.assign(std::begin(KeywordList), std::end(KeywordList));
    std::sort(keywords.begin(), keywords.end(),
              [](const KeywordEntry &a, const KeywordEntry &b) { return LessWord(a.word, b.word); });
    preproc.assign(std::begin(PreprocList), std::end(PreprocList));
    std::sort(preproc.begin(), preproc.end(), LessWord);
    // Covers both lists, as mayHold() serves both. With the present words it is 16, from
    // "reinterpret_cast".
    for (const KeywordEntry &e : keywords) longest = std::max(longest, Int(std::strlen(e.word)));
    for (CChar8 *w : preproc) longest = std::max(longest, Int(std::strlen(w)));
    // Walking down leaves the lowest index of each first character as the last one written; the
    // walk up below leaves the highest, plus one. This gives whole ranges only because the sort
    // has put equal first characters side by side.
    for (Int i = Int(keywords.size()) - 1; i >= 0; i--) keyFrom[Byte(keywords[size_t(i)].word[0]) & 127] = i;
    for (Int i = 0; i < Int(keywords.size()); i++) keyTo[Byte(keywords[size_t(i)].word[0]) & 127] = i + 1;
    for (Int i = Int(preproc.size()) - 1; i >= 0; i--) preFrom[Byte(preproc[size_t(i)][0]) & 127] = i;
    for (Int i = 0; i < Int(preproc.size()); i++) preTo[Byte(preproc[size_t(i)][0]) & 127] = i + 1;
  }
  // Must pass before the ranges are indexed: it rejects an empty word before w[0] is read, and a
  // first character of 128 or more, which would index past the arrays.
  Bool mayHold(const Char *w, Int n) const { return n > 0 && n <= longest && w[0] < 128; }
};
const Tables &TablesObj() {
  // Built at the first call, so it is also ready for callers that run during static
  // initialization.
  static const Tables t;
  return t;
}

// Binary search over the entries [from, to) of v.
template <typename T, typename W> Int Search(const std::vector<T> &v, Int from, Int to, W word, const Char *w, Int n) {
  // An empty range makes hi less than lo at once and gives -1. The word argument is a function
  // that fetches the text of an entry, which lets one search serve both vectors.
  Int lo = from, hi = to - 1;
  while (lo <= hi) {
    Int mid = (lo + hi) / 2, c = CompareWord(word(v[mid]), w, n);
    if (!c) return mid;
    if (c < 0) lo = mid + 1;
    else hi = mid - 1;
  }
  return -1;
}

inline const KeywordEntry *KeywordIn(const Tables &t, const Char *word, Int length) {
  if (!t.mayHold(word, length)) return nullptr;
  const Int c = word[0];
  // The cheap way out for a first character that no keyword has.
  if (t.keyFrom[c] == t.keyTo[c]) return nullptr;
  Int i = Search(t.keywords, t.keyFrom[c], t.keyTo[c], [](const KeywordEntry &e) { return e.word; }, word, length);
  return i >= 0 ? &t.keywords[size_t(i)] : nullptr;
}
inline Bool PreprocWordIn(const Tables &t, const Char *word, Int length) {
  if (!t.mayHold(word, length)) return false;
  const Int c = word[0];
  return Search(t.preproc, t.preFrom[c], t.preTo[c], [](CChar8 *e) { return e; }, word, length) >= 0;
}

} // namespace

// Also finds the words that are not C++ keywords, so a caller that cares has to look at the
// entry's cpp field. The pointer leads into the static table and stays valid.
const KeywordEntry *FindKeyword(const Char *word, Int length) { return KeywordIn(TablesObj(), word, length); }
Bool IsPreprocWord(const Char *word, Int length) { return PreprocWordIn(TablesObj(), word, length); }
Int KeywordCount() { return Int(TablesObj().keywords.size()); }
// Counts in sorted order, not in the order of KeywordList. The index is not checked: it must be
// from 0 to KeywordCount() - 1.
CChar8 *KeywordAt(Int i) { return TablesObj().keywords[size_t(i)].word; }
Int PreprocWordCount() { return Int(TablesObj().preproc.size()); }

// --- LineMode ---
Byte LineMode::flagByte() const {
  // One bit a flag, startsInComment lowest: a line that both starts and ends in a comment, with
  // nothing else set, gives 1 + 2 = 3. setFlagByte() reads the same positions, so the two must
  // change together. Classes and tokens are not part of the byte.
  return Byte(startsInComment | endsInComment << 1 | preprocessor << 2 | continuesPreprocessor << 3 |
              continuesNext << 4 | preprocessed << 5);
}
void LineMode::setFlagByte(Byte b) {
  startsInComment = b & 1;
  endsInComment = b & 2;
  preprocessor = b & 4;
  continuesPreprocessor = b & 8;
  continuesNext = b & 16;
  preprocessed = b & 32;
}
void LineMode::swap(LineMode &o) {
  std::swap(startsInComment, o.startsInComment);
  std::swap(endsInComment, o.endsInComment);
  std::swap(preprocessor, o.preprocessor);
  std::swap(continuesPreprocessor, o.continuesPreprocessor);
  std::swap(continuesNext, o.continuesNext);
  std::swap(preprocessed, o.preprocessed);
  // The arrays hold no pointers into themselves: their records trade places as bytes.
  alignas(_Memc) Byte tmp[sizeof(_Memc)];
  // No constructor, assignment or destructor runs here, so each allocation changes owner without
  // being copied or freed. All three copies are needed; stopping between them would leave two
  // arrays owning the same memory.
  std::memcpy(tmp, static_cast<void *>(&classes), sizeof(_Memc));
  std::memcpy(static_cast<void *>(&classes), static_cast<void *>(&o.classes), sizeof(_Memc));
  std::memcpy(static_cast<void *>(&o.classes), tmp, sizeof(_Memc));
  std::memcpy(tmp, static_cast<void *>(&tokens), sizeof(_Memc));
  std::memcpy(static_cast<void *>(&tokens), static_cast<void *>(&o.tokens), sizeof(_Memc));
  std::memcpy(static_cast<void *>(&o.tokens), tmp, sizeof(_Memc));
}

// Gives each character a class in one pass from left to right, then has tokenize() group them. The
// two flags are the state the line begins in; endsInComment and continuesNext are the matching
// state at its end.
void LineMode::classify(const Str &text, Line *line, Bool inComment, Bool continuesPre) {
  startsInComment = inComment;
  continuesPreprocessor = preprocessor = continuesPre;
  const Int n = text.length();
  // One class a character, written in place: the walk below stores exactly n of them.
  classes.clear();
  classes.resize(n);
  // An empty line has no element 0 to point at; the loops below then do not run.
  Int *const cl = n ? &classes[0] : nullptr;
  CChar *const t = text.text(); // terminated: t[n] reads 0 as charAt(n) does
  auto before = [&](Int i) -> Char { return i > 0 ? t[i - 1] : Char(0); };
  // Has to come before the table is read.
  NeedCharTables();
  const Byte *const flags = CharFlagsTable;
  auto kind = [&](Char c) -> Int { // CharKind over the table read once
    const Byte f = flags[c];
    if (f & (CHARF_WORD | CHARF_DIGIT)) return CHAR_WORD;
    if (f & CHARF_SPACE) return CHAR_SPACE;
    if (f & CHARF_SYMBOL) return CHAR_SYMBOL;
    return CHAR_OTHER;
  };
  const Bool cpp = LineCppMode(line);
  // The class the previous character hands on. It decides whether the next one continues a run or
  // starts afresh.
  Int running = inComment ? TOKEN_COMMENT : TOKEN_NONE;
  Bool escape = false, lineComment = false, anyToken = false;
  constexpr Byte WORD = CHARF_WORD | CHARF_DIGIT;
  for (Int i = 0; i < n; i++) {
    if (!escape) {
      // Runs that keep the running class are taken at once: a block comment up to "*/", a word
      // over word characters, a number over them and dots, a literal up to a backslash or its
      // closing quote. What stops a run goes the general way below.
      if (running == TOKEN_COMMENT) {
        while (i < n && !(t[i] == '*' && t[i + 1] == '/')) cl[i++] = TOKEN_COMMENT;
        // The line ran out inside the block comment: running is still TOKEN_COMMENT, which sets
        // endsInComment below.
        if (i >= n) break;
        // The "/" is known to be there, so i + 1 is within the line. The step here and the loop's
        // own step pass both characters.
        cl[i] = cl[i + 1] = TOKEN_COMMENT;
        i++;
        running = TOKEN_NONE;
        continue;
      }
      if (running == TOKEN_CODE || running == TOKEN_KEYWORD) {
        while (i < n && (flags[t[i]] & WORD)) cl[i++] = running;
      } else if (running == TOKEN_NUMBER) {
        while (i < n && ((flags[t[i]] & WORD) || t[i] == '.')) cl[i++] = running;
      } else if (IsLiteralType(running)) {
        const Char close = running == TOKEN_TEXT8 || running == TOKEN_TEXT16 ? '"' : '\'';
        while (i < n && t[i] != '\\' && t[i] != close) cl[i++] = running;
      }
      // Spaces inside a literal keep the literal's class, hence the exception.
      if (!IsLiteralType(running) && i < n && t[i] == ' ') { // spaces end any other run
        while (i < n && t[i] == ' ') cl[i++] = TOKEN_NONE;
        running = TOKEN_NONE;
      }
      if (i >= n) break;
    }
    const Char c = t[i], next = t[i + 1];
    const Int prev = running;
    // The character after a backslash takes the literal's class untested, so the quote in "a\"b"
    // does not close it.
    if (escape) {
      cl[i] = running;
      escape = false;
      continue;
    }
    if (IsLiteralType(running) && c == '\\') {
      cl[i] = running;
      escape = true;
      continue;
    }
    Int cls;
    if (running == TOKEN_NUMBER && c == '.') cls = TOKEN_NUMBER;
    else if (running >= TOKEN_COMMENT && running <= TOKEN_CHAR16) cls = running;
    else if (c == '/' && next == '*') {
      cl[i] = TOKEN_COMMENT; // the '/'; the '*' is stored below, c stays the '/'
      i++;
      running = cls = TOKEN_COMMENT;
    } else if (c == '/' && next == '/') {
      // The rest of the line is the comment.
      for (; i < n; i++) cl[i] = TOKEN_COMMENT;
      running = TOKEN_COMMENT;
      // Keeps endsInComment false, since running alone would look like an open block comment.
      lineComment = true;
      break;
    } else if (c == ' ') cls = TOKEN_NONE;
    else if (c == '"' || c == '\'') {
      const Bool quote = c == '"';
      const Char b = before(i);
      // "u" is this platform's spelling of "L" in C++ (Char is char16_t), unless it ends a word.
      const Bool wide = b == 'L' || (cpp && b == 'u' && kind(before(i - 1)) != CHAR_WORD);
      if (i > 0 && wide) {
        cls = quote ? TOKEN_TEXT16 : TOKEN_CHAR16;
        // The prefix was already classed as code. Giving it the literal's class makes L"a" a
        // single token of four characters.
        cl[i - 1] = cls;
      } else if (cpp) cls = quote ? TOKEN_TEXT8 : TOKEN_CHAR8;
      else if (i > 0 && b == '8') {
        // Outside C++ mode a plain quote opens a 16-bit literal and the prefix 8 selects the 8-bit
        // one.
        cls = quote ? TOKEN_TEXT8 : TOKEN_CHAR8;
        cl[i - 1] = cls;
      } else cls = quote ? TOKEN_TEXT16 : TOKEN_CHAR16;
    } else {
      const Byte f = flags[c];
      const Int k = kind(c);
      // Symbols are settled first. After them a digit starts a number unless a word is running: in
      // "x2" the run above has already taken the 2 as code, while in "2x" the x stays in the
      // number.
      if (k == CHAR_SYMBOL) {
        // ".5" is a number from its dot on. A lone '#' starts a preprocessor run, but both
        // characters of "##" are operators, which OperatorExtent() joins.
        if (c == '.' && (flags[next] & CHARF_DIGIT)) cls = TOKEN_NUMBER;
        else if (c == '#' && next != '#' && before(i) != '#') cls = TOKEN_PREPROC;
        else cls = TOKEN_OPERATOR;
      } else if (running == TOKEN_KEYWORD || running == TOKEN_CODE) cls = running;
      else if (f & CHARF_DIGIT) cls = TOKEN_NUMBER;
      else if (running == TOKEN_NUMBER || running == TOKEN_PREPROC) cls = running;
      else if (i == 0 || kind(t[i - 1]) != CHAR_WORD) cls = TOKEN_CODE;
      else cls = running;
    }
    cl[i] = cls;
    // The runs taken at once above need no such mark: they extend a class whose first character
    // came through here.
    if (cls != TOKEN_NONE && cls != TOKEN_COMMENT) anyToken = true;
    if (cls == TOKEN_PREPROC) preprocessor = true;
    // Tests prev, the class before this character, because the opening quote has just set cls to
    // the literal's class and would otherwise close it at once. An operator is not handed on
    // either, so what follows it is classed afresh.
    if ((prev == TOKEN_TEXT8 || prev == TOKEN_TEXT16) && c == '"') running = TOKEN_NONE;
    else if ((prev == TOKEN_CHAR8 || prev == TOKEN_CHAR16) && c == '\'') running = TOKEN_NONE;
    else if (cls == TOKEN_OPERATOR) running = TOKEN_NONE;
    else running = cls;
  }
  // Only a block comment is carried over to the next line; an unclosed literal ends with its line.
  endsInComment = running == TOKEN_COMMENT && !lineComment;
  continuesNext = preprocessor && n && text.lastChar() == '\\';
  // A line of comments and spaces has no tokens (the other record of most lines).
  if (anyToken) tokenize(text, line);
  else tokens.clear();
}

namespace {

// Characters merged into an operator token starting at i: 0, 1 or 2.
Int OperatorExtent(const Str &text, const Memc<Int> &classes, Int i) {
  // Reads 0 past the end and for characters of another class, so an operator does not merge with a
  // symbol that belongs to a comment or a literal.
  auto at = [&](Int k) -> Char {
    return UInt(i + k) < UInt(classes.count) && classes[i + k] == TOKEN_OPERATOR ? text.charAt(i + k) : Char(0);
  };
  const Char a = at(0), b = at(1), c = at(2);
  // The result is the count beyond the first character: "->*" gives 2, "+=" gives 1. "<<" and ">>"
  // alone give 0 and stay two tokens, while "<<=" and ">>=" are one.
  switch (a) {
    case '!':
      if (b == '=') return 1;
      if (b == '!' && c == '=') return 2;
      return 0;
    case '<':
    case '>':
      if (b == '=') return 1;
      if (b == a && c == '=') return 2;
      return 0;
    case '=':
      if (b == '=') return c == '=' ? 2 : 1;
      return 0;
    case '+': return b == '=' || b == '+';
    case '-':
      if (b == '>') return c == '*' ? 2 : 1;
      return b == '=' || b == '-';
    case '%':
    case '*':
    case '/': return b == '=';
    case '&':
    case '|':
    case '^': return b == '=' || b == a;
    case ':': return b == ':';
    case '.': return b == '*';
    case '#': return b == '#';
    default: return 0;
  }
}

} // namespace

namespace {
struct TokenPlace {
  Int col, length, type;
};
// Room for the places of a long line, kept out of the tokenizer's loop.
[[gnu::noinline]] TokenPlace *MorePlaces(std::unique_ptr<TokenPlace[]> &heap, TokenPlace *&places, TokenPlace *&end) {
  // Called when the room is full, so this is both the capacity and the number of places in use:
  // 256 at first, then 512.
  const Int have = Int(end - places);
  std::unique_ptr<TokenPlace[]> bigger(new TokenPlace[size_t(have) * 2]);
  // Must come before the move below, which frees the old heap block that places may still point
  // into.
  std::copy(places, end, bigger.get());
  heap = std::move(bigger);
  places = heap.get();
  end = places + have * 2;
  // The old end moved to the new block: the first free place, where the caller goes on writing.
  return places + have;
}
} // namespace

// Groups the classes into tokens, so the classes must be filled first, and rewrites the class of
// words it recognizes. "int x+=2" gives a keyword at column 0, code at 4, an operator of length 2
// at 5 and a number at 7.
void LineMode::tokenize(const Str &text, Line *line) {
  tokens.clear();
  const Int n = classes.count;
  if (!n) return;
  Int *const cl = &classes[0];
  const Bool cpp = LineCppMode(line);
  CChar *const t = text.text();
  const Tables &tables = TablesObj();
  // The tokens' places are gathered first, so that the list is allocated once at its size.
  TokenPlace local[256];
  std::unique_ptr<TokenPlace[]> heap;
  TokenPlace *places = local, *out = local, *end = local + 256;
  for (Int i = 0; i < n; i++) {
    const Int cls = cl[i];
    if (cls == TOKEN_NONE || cls == TOKEN_HIDDEN || cls == TOKEN_COMMENT) continue;
    Int len = 1, type = cls;
    // An operator's length comes from its spelling, as neighbouring operators share a class
    // without being one token; other tokens run as far as their class does.
    if (cls == TOKEN_OPERATOR) len += OperatorExtent(text, classes, i);
    else
      while (i + len < n && cl[i + len] == cls) len++;
    if (cls == TOKEN_CODE) {
      // A keyword that does not count in C++ mode stays code and is not tried as a preprocessor
      // word.
      const KeywordEntry *k = KeywordIn(tables, t + i, len);
      if (k && (k->cpp || !cpp)) type = TOKEN_KEYWORD;
      else if (!k && preprocessor && PreprocWordIn(tables, t + i, len)) type = TOKEN_PREPROC;
      // The classes follow the token's new type, so that lookups by character agree with the token
      // list.
      if (type != cls)
        for (Int k2 = 0; k2 < len; k2++) cl[i + k2] = type;
    }
    if (out == end) out = MorePlaces(heap, places, end);
    *out++ = {i, len, type};
    i += len - 1;
  }
  const Int count = Int(out - places);
  // Leaves before element 0 of an empty list is addressed.
  if (!count) return;
  tokens.resize(count);
  Token *tk = &tokens[0];
  for (const TokenPlace *p = places; p < out; p++, tk++) {
    tk->col = p->col;
    tk->line = line;
    tk->type = p->type;
    // The span points into the line's text, so tokens are valid only while that text keeps its
    // buffer; after a change the line has to be tokenized again.
    tk->text.data = t + p->col; // a new token's span owns nothing: it just points
    tk->text.length = p->length;
  }
}

// --- CodeLine ---
Int CodeLine::cellOf(Int col) const {
  // Searches from the end, so the last cell wins if several carry the same column.
  for (Int i = cells.count - 1; i >= 0; i--)
    if (cells[i].col == col) return i;
  return -1;
}
// Joins the cells as they stand, including characters put in by insertText() that have no source
// column.
Str CodeLine::text() const {
  Str s;
  for (Int i = 0; i < cells.count; i++) s += cells[i].c;
  return s;
}
void CodeLine::insertText(Int index, const Str &text, Int type) {
  index = std::clamp(index, 0, cells.count);
  for (Int i = 0; i < text.length(); i++) {
    CodeCell &cell = cells.insertAt(index + i);
    cell.c = text.charAt(i);
    // Marks a cell without a source column: cellOf() does not find it for a real column, and the
    // cells pushed right keep their own columns.
    cell.col = -1;
    cell.type = type;
  }
}
// True when the word stands at index as a whole keyword, compared by character and by type.
Bool CodeLine::keywordAt(Int index, CChar8 *word) const {
  if (!word || index < 0) return false;
  Int n = Int(std::strlen(word));
  if (!n) return false;
  for (Int i = 0; i < n; i++) {
    if (index + i >= cells.count) return false;
    const CodeCell &c = cells[index + i];
    if (c.c != Char(Byte(word[i])) || c.type != TOKEN_KEYWORD) return false;
  }
  // A keyword cell on either side means a longer word: "int" is not matched at the start of
  // "int8_t", whose next cell is a keyword too.
  return typeAt(index - 1) != TOKEN_KEYWORD && typeAt(index + n) != TOKEN_KEYWORD;
}

// --- helpers ---
Int WordStart(const Str &text, Int pos) {
  // The position after the last character is allowed.
  pos = std::clamp(pos, 0, text.length());
  const Int kind = CharKind(text.charAt(pos));
  while (pos > 0) {
    Char before = text.charAt(pos - 1);
    // Stops at a change of kind, and also at a separator of the same kind. In "foo bar", position
    // 5 leads back to 4.
    if (CharKind(before) != kind || IsSeparatorChar(before)) break;
    pos--;
  }
  return pos;
}

// Moves left off spaces and hidden characters, or from beyond the end, to the nearest classed
// character, then to the start of its word. For "foo" followed by two spaces, position 4 goes to 2
// and then to 0. Position 0 is taken as it is, without a test.
Int TokenStart(const Str &text, const LineMode &mode, Int pos) {
  while (pos >= 1) {
    Int t = mode.typeAt(pos);
    if (pos < mode.classes.count && t != TOKEN_NONE && t != TOKEN_HIDDEN) break;
    pos--;
  }
  return WordStart(text, pos);
}

} // namespace Edit
} // namespace KV
