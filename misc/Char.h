// Character tables: code-page conversion, case, character classes and the case-insensitive order.
// Every query is one table lookup. The tables are built once before main (and on first use by an
// earlier static constructor), so threads only ever read them.
#pragma once
#include "misc/Types.h"

namespace KV {

// --- tables ---
enum CharFlag : Byte {
  CHARF_BIN = 0x01,    // "0", "1"
  CHARF_DIGIT = 0x02,  // "0" to "9"
  CHARF_HEX = 0x04,    // "0" to "9", "a" to "f", "A" to "F"
  CHARF_SYMBOL = 0x08, // punctuation that can stand between words
  CHARF_WORD = 0x10,   // "_", letters and every code of 128 or above
  CHARF_UPPER = 0x20,  // has a different lower-case form
  CHARF_SPACE = 0x40,  // the space only
};

extern Bool CharTablesReady;
extern Char CharFromAnsiTable[256];
extern Char8 AnsiFromCharTable[65536];
extern Char LowerCaseTable[65536];
extern Char UpperCaseTable[65536];
extern UShort CharOrderTable[65536];
// Keys of the 8-bit characters. Full 16-bit keys: the code-page characters above U+00FF have keys
// above 255, and a byte-wide key would let them collide with letters.
extern UShort CharOrderTable8[256];
extern Byte CharFlagsTable[65536];

void BuildCharTables();
inline void NeedCharTables() {
  if (!CharTablesReady) BuildCharTables();
}

// --- characters ---
inline Char WidenChar(Char8 c) {
  NeedCharTables();
  return CharFromAnsiTable[Byte(c)];
}
// "?" where the code page lacks the character.
inline Char8 NarrowChar(Char c) {
  NeedCharTables();
  return AnsiFromCharTable[c];
}
inline Bool SameChar(Char8 a, Char b) { return WidenChar(a) == b; }
inline Char ToUpperChar(Char c) {
  NeedCharTables();
  return UpperCaseTable[c];
}
inline Byte CharFlags(Char c) {
  NeedCharTables();
  return CharFlagsTable[c];
}

enum CharKindType : Int {
  CHAR_OTHER = 0,
  CHAR_WORD = 1,   // letters, digits, "_", codes of 128 and above
  CHAR_SPACE = 2,
  CHAR_SYMBOL = 3,
};
inline Int CharKind(Char c) {
  Byte f = CharFlags(c);
  if (f & (CHARF_WORD | CHARF_DIGIT)) return CHAR_WORD;
  if (f & CHARF_SPACE) return CHAR_SPACE;
  if (f & CHARF_SYMBOL) return CHAR_SYMBOL;
  return CHAR_OTHER;
}
inline Int CharKind(Char8 c) { return CharKind(WidenChar(c)); }

// -1, 0 or 1 by the case-insensitive order.
inline Int CompareChar(Char a, Char b) {
  NeedCharTables();
  UShort ka = CharOrderTable[a], kb = CharOrderTable[b];
  return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

// "Space", "Tilde" (for the grave accent), else the character itself in one shared buffer that the
// next call overwrites; for the main thread.
CChar *CharDisplayName(Char c);

inline Int Sign(Int x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }

} // namespace KV
