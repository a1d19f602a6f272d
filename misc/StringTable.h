// Packed table of strings read from files: count offsets into one block of terminated characters.
// An offset with bit 31 set addresses a 16-bit string at (offset - 0x80000000), otherwise an 8-bit
// one (system code page). Offsets come from the file: one outside the block, or a string without
// its terminator inside the block, reads as an empty text.
#pragma once
#include "misc/Types.h"
#include "misc/Str.h"

namespace KV {

class File;

struct StringTable {
  Byte flag = 0;
  Int count = 0;
  Int size = 0; // bytes of characters
  UInt *offsets = nullptr;
  Byte *chars = nullptr;

  StringTable() = default;
  StringTable(const StringTable &) = delete;
  StringTable &operator=(const StringTable &) = delete;
  ~StringTable() { del(); }

  StringTable &del(); // frees both blocks; count and size 0

  // Version (variable-length, must be 0), flag, count, size, the offsets, the characters. A table
  // that announces more than the file holds fails and stays empty.
  Bool load(File &f);
  // One string index, 1 to 4 bytes as count needs (3 bytes: the two low ones, then the high
  // one); an index below count reads the table's string, any other the string that follows in
  // the file (File::getStr). False for a cut index or string and for a damaged entry.
  Bool read(File &f, Str &out) const;
};

} // namespace KV
