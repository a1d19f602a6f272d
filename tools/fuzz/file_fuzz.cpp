// The file object's number and string readers, in the order the input's own bytes choose: every
// value read whole must write and read back the same. Seeds: values that the File writers put.
#include "tools/fuzz/Fuzz.h"
#include "misc/Text.h"

using namespace KVFuzz;

enum Op : Byte { VAR_UINT, VAR_INT, STR, ANSI_STR, STR_RAW, ANSI_STR_RAW, RAW_COUNT, RAW_INT, OPS };

void WriteSeeds(const std::string &folder) {
  File f;
  f.writeMemory();
  for (UInt v : {0u, 127u, 128u, 16383u, 16384u, 0xFFFFFFFFu}) f.putByte(VAR_UINT).putVarUInt(v);
  for (Int v : {0, 1, -1, 63, -64, 64, 0x7FFFFFFF, Int(0x80000000)}) f.putByte(VAR_INT).putVarInt(v);
  f.putByte(STR).putStr(u"plain");
  f.putByte(STR).putStr(u"wide \u0416\U0001F600");
  f.putByte(ANSI_STR).putStr(AnsiStr("narrow"));
  f.putByte(RAW_COUNT).putInt(3).putInt(1).putInt(2).putInt(3);
  f.putByte(RAW_INT).putInt(-5);
  SaveSeed(folder, "values", FileBytes(f));
  // The older string form: a length, then the characters and their terminator.
  File raw;
  raw.writeMemory();
  raw.putByte(STR_RAW).putInt(2).put(u"ab", 6);
  raw.putByte(ANSI_STR_RAW).putInt(3).put("abc", 4);
  SaveSeed(folder, "raw-strings", FileBytes(raw));
}

template <typename S> static void StrBack(const S &s, Bool (File::*get)(S &)) {
  File f;
  f.writeMemory().putStr(s);
  f.pos(0);
  S back;
  if (!(f.*get)(back) || !EqualText(back.text(), s.text(), true) || !f.end()) Finding("a string does not read back the same");
}

// A number read from in, written and read again.
template <typename T>
static void VarBack(File &in, Bool (File::*get)(T &), File &(File::*put)(T), const char *what) {
  T v, back;
  if (!(in.*get)(v)) return;
  File out;
  out.writeMemory();
  (out.*put)(v).pos(0);
  if (!(out.*get)(back) || back != v || !out.end()) Finding(what);
}

FUZZ_TARGET(data, size) {
  File f(data, Long(size));
  while (!f.end()) {
    Long at = f.pos();
    switch (f.getByte() % OPS) {
      case VAR_UINT:
        VarBack<UInt>(f, &File::getVarUInt, &File::putVarUInt, "a VarUInt does not read back the same");
        break;
      case VAR_INT:
        VarBack<Int>(f, &File::getVarInt, &File::putVarInt, "a VarInt does not read back the same");
        break;
      case STR: {
        Str s;
        if (f.getStr(s)) StrBack<Str>(s, &File::getStr);
        break;
      }
      case ANSI_STR: {
        AnsiStr s;
        if (f.getStr(s)) StrBack<AnsiStr>(s, &File::getStr);
        break;
      }
      case STR_RAW: {
        Str s;
        f.getStrRaw(s);
        break;
      }
      case ANSI_STR_RAW: {
        AnsiStr s;
        f.getStrRaw(s);
        break;
      }
      case RAW_COUNT: {
        Int count;
        if (LoadRawCount(f, 4, count)) f.skip(Long(count) * 4);
        break;
      }
      default: f.getInt(); break;
    }
    if (f.pos() <= at) Finding("a reader did not move");
  }
  return 0;
}
