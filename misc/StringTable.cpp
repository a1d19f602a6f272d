// StringTable: loading and reading strings by index.
#include "misc/StringTable.h"
#include "misc/File.h"
#include "misc/Memory.h"

#include <cstring>

namespace KV {

static constexpr UInt WIDE_OFFSET = 0x80000000u;

StringTable &StringTable::del() {
  FreeBytes(offsets);
  FreeBytes(chars);
  flag = 0;
  count = size = 0;
  return *this;
}

Bool StringTable::load(File &f) {
  del();
  UInt version;
  if (!f.getVarUInt(version) || version != 0) return false;
  Byte fl = 0;
  Int n = 0, bytes = 0;
  f.get(fl);
  f.get(n);
  f.get(bytes);
  // The blocks are taken as announced only when the file holds them.
  if (n < 0 || bytes < 0 || Long(n) * 4 > 0x7FFFFFFF || Long(n) * 4 + bytes > f.left()) return false;
  flag = fl;
  count = n;
  size = bytes;
  offsets = static_cast<UInt *>(AllocBytes(n * 4));
  chars = static_cast<Byte *>(AllocBytes(bytes));
  f.get(offsets, n * 4);
  f.get(chars, bytes);
  return true;
}

// The table's string at offset; false when it does not lie terminated inside the block.
template <typename C> static Bool TableString(const Byte *chars, Int size, UInt at, Str &out) {
  if (at >= UInt(size)) return false;
  const Byte *p = chars + at;
  Int n = 0;
  for (;; n++) {
    if (Long(at) + Long(n + 1) * Long(sizeof(C)) > size) return false;
    C c;
    std::memcpy(&c, p + n * sizeof(C), sizeof(C)); // 16-bit strings may sit at odd offsets
    if (!c) break;
  }
  if constexpr (sizeof(C) == 1) out.assign(reinterpret_cast<CChar8 *>(p), n);
  else {
    out.clear();
    Char piece[256];
    for (Int i = 0; i < n;) {
      Int k = n - i < Int(Elms(piece)) ? n - i : Int(Elms(piece));
      std::memcpy(piece, p + i * 2, size_t(k) * 2);
      out.append(static_cast<CChar *>(piece), k);
      i += k;
    }
  }
  return true;
}

Bool StringTable::read(File &f, Str &out) const {
  UInt index;
  return read(f, out, index);
}

Bool StringTable::read(File &f, Str &out, UInt &index) const {
  out.clear();
  return readIndex(f, index) && readString(f, index, out);
}

Bool StringTable::readIndex(File &f, UInt &index) const {
  Byte b[4] = {0, 0, 0, 0};
  if (!f.get(b, indexWidth())) {
    index = 0;
    return false;
  }
  index = UInt(b[0]) | UInt(b[1]) << 8 | UInt(b[2]) << 16 | UInt(b[3]) << 24;
  return true;
}

Bool StringTable::readString(File &f, UInt index, Str &out) const {
  if (index >= UInt(count)) return f.getStr(out);
  UInt at = offsets[index];
  Bool ok = at & WIDE_OFFSET ? TableString<Char>(chars, size, at - WIDE_OFFSET, out)
                             : TableString<Char8>(chars, size, at, out);
  if (!ok) out.clear();
  return ok;
}

void StringTableWriter::write(File &f, const Str &s) {
  std::u16string key(s.text(), size_t(s.length()));
  if (collecting) {
    if (index_.emplace(key, Int(strings_.size())).second) strings_.push_back(key);
    return;
  }
  auto it = index_.find(key);
  UInt index = it == index_.end() ? UInt(strings_.size()) : UInt(it->second);
  Byte b[4] = {Byte(index), Byte(index >> 8), Byte(index >> 16), Byte(index >> 24)};
  f.put(b, IndexWidth(count()));
  if (it == index_.end()) f.putStr(s);
}

void StringTableWriter::save(File &f) const {
  std::vector<UInt> offsets;
  std::vector<Byte> chars;
  for (const std::u16string &s : strings_) {
    Bool ascii = true;
    for (char16_t c : s) ascii = ascii && c < 128 && c;
    if (ascii) {
      offsets.push_back(UInt(chars.size()));
      for (char16_t c : s) chars.push_back(Byte(c));
      chars.push_back(0);
    } else {
      offsets.push_back(UInt(chars.size()) | WIDE_OFFSET);
      for (char16_t c : s) {
        chars.push_back(Byte(c));
        chars.push_back(Byte(c >> 8));
      }
      chars.push_back(0);
      chars.push_back(0);
    }
  }
  f.putVarUInt(0);
  f.putByte(0);
  f.putUInt(UInt(offsets.size()));
  f.putUInt(UInt(chars.size()));
  if (!offsets.empty()) f.put(offsets.data(), Int(offsets.size() * 4));
  if (!chars.empty()) f.put(chars.data(), Int(chars.size()));
}

} // namespace KV
