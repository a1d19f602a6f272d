// Text files in the code page, UTF-8 and UTF-16 (the input's mark decides): read through every
// reader (characters, lines, words, tokens, quoted texts, numbers, blocks), each pass to the end;
// the characters must be the same read from the disk, and written back in UTF-16 must read back
// the same. Seeds: files that TextFile
// writes in each encoding.
#include "tools/fuzz/Fuzz.h"
#include "misc/TextFile.h"
#include "misc/Text.h"

using namespace KVFuzz;

void WriteSeeds(const std::string &folder) {
  Int n = 0;
  for (Int encoding : {TEXT_ANSI, TEXT_UTF8, TEXT_UTF16}) {
    std::string path = folder + "/text" + std::to_string(n++) + ".txt";
    TextFile f;
    if (!f.openWrite(Str(path.c_str()), encoding)) std::exit(1);
    f.writeLine(u"Width = 1280");
    f.writeLineQuoted(u"Name = ", u"caf\u00e9 \"q\"");
    f.writeLineFlt(u"Scale = ", 0.25f);
    f.writeLine(u"block {");
    f.indent++;
    f.writeLine2(u"inner", u"{ deeper }");
    f.writeLineInt(u"count ", -7);
    f.indent--;
    f.writeLine(u"}");
    f.writeText(u"\t1 2 3 4\u0416\U0001F600 tail");
    if (!f.flush()) std::exit(1);
  }
}

// A reader pass may read at most one item per character and a few more at the end.
struct Pass {
  TextFile f;
  Long left;
  Bool open(size_t size, const Str &name = INPUT_NAME) {
    left = Long(size) + 8;
    return f.openRead(name);
  }
  Bool more() {
    if (f.atEnd()) return false;
    if (--left < 0) Finding("a text reader makes no progress");
    return true;
  }
};

FUZZ_TARGET(data, size) {
  Serve(data, size);
  Pass p;
  if (!p.open(size)) return 0;
  Str chars;
  while (p.more()) chars += p.f.readChar();
  // The same bytes from the disk, through the disk file's own buffer, give the same characters.
  static const std::string disk = ScratchPath("-in.txt");
  WriteBytes(disk, data, size);
  Str fromDisk;
  if (!p.open(size, disk.c_str())) Finding("the scratch file does not open");
  while (p.more()) fromDisk += p.f.readChar();
  if (!EqualText(fromDisk.text(), chars.text(), true)) Finding("a text file reads differently from the disk and from memory");

  p.open(size);
  while (p.more()) p.f.readLine();
  p.open(size);
  for (Int i = 0; p.more(); i++) switch (i % 8) {
      case 0: p.f.readWord(); break;
      case 1: p.f.readToken(); break;
      case 2: p.f.readQuoted(); break;
      case 3: p.f.readInt(); break;
      case 4: p.f.readVec4(); break;
      case 5: p.f.readBool(); break;
      case 6: p.f.skipLine(); break;
      default: p.f.readFlt(); break;
    }
  p.open(size);
  while (p.more())
    if (p.f.enterBlock())
      while (p.f.nextItemInBlock() && p.more()) {}

  {
    static const std::string scratch = ScratchPath(".txt");
    Str path = scratch.c_str();
    TextFile out;
    if (!out.openWrite(path, TEXT_UTF16)) Finding("no scratch file");
    for (Int i = 0; i < chars.length(); i++) out.writeChar(chars.text()[i]);
    out.close();
    TextFile in;
    Str back;
    if (in.openRead(path))
      while (!in.atEnd()) back += in.readChar();
    if (!EqualText(back.text(), chars.text(), true)) Finding("characters do not read back the same from UTF-16");
  }
  return 0;
}
