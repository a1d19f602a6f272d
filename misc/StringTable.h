// Packed table of strings read from files: count offsets into one block of terminated characters.
// An offset with bit 31 set addresses a 16-bit string at (offset - 0x80000000), otherwise an 8-bit
// one (system code page). Offsets come from the file: one outside the block, or a string without
// its terminator inside the block, reads as an empty text.
#pragma once
#include "misc/Types.h"
#include "misc/Str.h"

#include <string>
#include <unordered_map>
#include <vector>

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
  // The same, telling the index read: below count a table string, which a caller may cache.
  Bool read(File &f, Str &out, UInt &index) const;
  // The two halves of read, for callers that cache by index: the index alone, then the string it
  // names (the table's below count, else the one that follows in the file).
  Bool readIndex(File &f, UInt &index) const;
  Bool readString(File &f, UInt index, Str &out) const;
  Int indexWidth() const { return count <= 0xFF ? 1 : count <= 0xFFFF ? 2 : count <= 0xFFFFFF ? 3 : 4; }
};

// Builds a table for a writer that runs twice over the same records: the first run (collecting)
// only gathers the strings, the second writes indexes whose width follows the final count.
struct StringTableWriter {
  Bool collecting = true;

  Int count() const { return Int(strings_.size()); }
  // Collecting: the string joins the table. Writing: its index, or an index past the table
  // followed by the string when it was not collected.
  void write(File &f, const Str &s);
  void finish() { collecting = false; }
  // The table as StringTable::load reads it: ASCII strings 8-bit, others 16-bit.
  void save(File &f) const;
  static Int IndexWidth(Int count) { return count <= 0xFF ? 1 : count <= 0xFFFF ? 2 : count <= 0xFFFFFF ? 3 : 4; }

 private:
  std::vector<std::u16string> strings_;
  std::unordered_map<std::u16string, Int> index_;
};

} // namespace KV
