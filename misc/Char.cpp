// Character tables: the code page, case pairs, sort keys and class bits, built together once.
#include "misc/Char.h"

namespace KV {

Bool CharTablesReady;
Char CharFromAnsiTable[256];
Char8 AnsiFromCharTable[65536];
Char LowerCaseTable[65536];
Char UpperCaseTable[65536];
UShort CharOrderTable[65536];
UShort CharOrderTable8[256];
Byte CharFlagsTable[65536];

// The 8-bit code page behind Char8 is Windows-1252: Latin-1 with these characters in 0x80..0x9F.
// Its five unassigned bytes (81, 8D, 8F, 90, 9D) convert to the C1 control of the same code, as the
// system's multi-byte conversion does, so every byte has a Char and back.
static const Char Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

static Char Cp1252ToChar(Byte b) { return (b >= 0x80 && b < 0xA0) ? Cp1252High[b - 0x80] : Char(b); }

static void SetCasePair(UInt upper, UInt lower) {
  LowerCaseTable[upper] = Char(lower);
  UpperCaseTable[lower] = Char(upper);
}

static void SetCaseRange(UInt upperFirst, UInt upperLast, UInt lowerFirst) {
  for (UInt c = upperFirst; c <= upperLast; c++) SetCasePair(c, lowerFirst + (c - upperFirst));
}

static void BuildCaseTables() {
  // The run time's default locale changes only the ASCII letters.
  for (UInt c = 0; c < 65536; c++) {
    LowerCaseTable[c] = Char((c >= 'A' && c <= 'Z') ? c + 32 : c);
    UpperCaseTable[c] = Char((c >= 'a' && c <= 'z') ? c - 32 : c);
  }
  // Polish
  static const UShort polish[][2] = {{0x0104, 0x0105}, {0x0106, 0x0107}, {0x0118, 0x0119}, {0x0141, 0x0142},
                                     {0x0143, 0x0144}, {0x015A, 0x015B}, {0x017B, 0x017C}, {0x0179, 0x017A}};
  for (const auto &p : polish) SetCasePair(p[0], p[1]);
  // Latin-1 (without the multiplication and division signs, thorn and y with diaeresis)
  SetCaseRange(0x00C0, 0x00C7, 0x00E0);
  SetCaseRange(0x00C8, 0x00CF, 0x00E8);
  SetCaseRange(0x00D0, 0x00D6, 0x00F0);
  SetCasePair(0x00D8, 0x00F8);
  SetCaseRange(0x00D9, 0x00DD, 0x00F9);
  SetCasePair(0x0154, 0x0155);
  // Sharp s: only these two directions; lower of 00DF and upper of 1E9E stay themselves.
  UpperCaseTable[0x00DF] = 0x1E9E;
  LowerCaseTable[0x1E9E] = 0x00DF;
  // Cyrillic and Greek (the final sigma 03C2 has no partner)
  SetCaseRange(0x0410, 0x042F, 0x0430);
  SetCaseRange(0x0391, 0x03A1, 0x03B1);
  SetCaseRange(0x03A3, 0x03A9, 0x03C3);
}

// Characters with explicit sort keys, in key order from 1. Key 82 belongs to no letter.
static void BuildOrderTable() {
  static const char16_t first[] = u"\r\n.,!@#$%^&*()[]{}<>~-+=;:'\"/\\|? _0123456789";
  // Letters from key 45; both cases of each share its key.
  static const char16_t letters[] = u"a\u0105\u00E0\u00E1\u00E2\u00E3\u00E4\u00E5\u00E6bc\u0107\u00E7"
                                    u"de\u0119\u00E8\u00E9\u00EA\u00EBfghi\u00EC\u00ED\u00EE\u00EFjkl\u0142"
                                    u"mn\u0144\u00F1o\1\u00F2\u00F3\u00F4\u00F5\u00F6\u00F8pqr\u0155s\u015B"
                                    u"\u00DFtu\u00F9\u00FA\u00FB\u00FCvwxy\u00FDz\u017C\u017A";
  static Bool assigned[65536];
  for (Bool &a : assigned) a = false;
  CharOrderTable[0] = 0;
  assigned[0] = true;
  UInt key = 1;
  for (Int i = 0; first[i]; i++, key++) {
    CharOrderTable[first[i]] = UShort(key);
    assigned[first[i]] = true;
  }
  for (Int i = 0; letters[i]; i++, key++) {
    Char c = letters[i];
    if (c == 1) continue; // the unused key
    Char upper = UpperCaseTable[c];
    CharOrderTable[c] = CharOrderTable[upper] = UShort(key);
    assigned[c] = assigned[upper] = true;
  }
  // key is 110 here; the rest follow in code order.
  for (UInt c = 1; c < 65536; c++)
    if (!assigned[c]) CharOrderTable[c] = UShort(key++);
}

static void BuildFlagsTable() {
  for (Byte &f : CharFlagsTable) f = 0;
  for (Char c = '0'; c <= '9'; c++) CharFlagsTable[c] |= CHARF_DIGIT | CHARF_HEX;
  CharFlagsTable[u'0'] |= CHARF_BIN;
  CharFlagsTable[u'1'] |= CHARF_BIN;
  for (Char c = 'a'; c <= 'f'; c++) {
    CharFlagsTable[c] |= CHARF_HEX;
    CharFlagsTable[c - 32] |= CHARF_HEX;
  }
  for (CChar *s = u"`~!@#$%^&-+*=()[]{}<>;:'\",./|\\?"; *s; s++) CharFlagsTable[*s] |= CHARF_SYMBOL;
  CharFlagsTable[u' '] |= CHARF_SPACE;
  CharFlagsTable[u'_'] |= CHARF_WORD;
  for (UInt c = 0; c < 65536; c++) {
    if (LowerCaseTable[c] != c) CharFlagsTable[c] |= CHARF_UPPER | CHARF_WORD;
    else if (UpperCaseTable[c] != c || c >= 128) CharFlagsTable[c] |= CHARF_WORD;
  }
}

void BuildCharTables() {
  CharTablesReady = true;
  for (Char8 &c : AnsiFromCharTable) c = '?';
  // From the top byte down, so that where two bytes give one Char the lower byte wins.
  for (Int b = 255; b >= 0; b--) {
    Char c = Cp1252ToChar(Byte(b));
    CharFromAnsiTable[b] = c;
    AnsiFromCharTable[c] = Char8(b);
  }
  BuildCaseTables();
  BuildOrderTable();
  for (Int b = 0; b < 256; b++) CharOrderTable8[b] = CharOrderTable[CharFromAnsiTable[b]];
  BuildFlagsTable();
}

// Built before main, so no thread ever sees the tables half-made.
static const Bool CharTablesBuiltAtStart = (NeedCharTables(), true);

CChar *CharDisplayName(Char c) {
  static Char single[2];
  if (c == u' ') return u"Space";
  if (c == u'`') return u"Tilde";
  single[0] = c;
  single[1] = 0;
  return single;
}

} // namespace KV
