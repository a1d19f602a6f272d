// The code editor's data file ("Code Editor.dat") read from any bytes: sources with their lines and
// tokens, stored symbols and types, project elements and macros. Seeds: files the data builder
// writes from small headers, and the empty file.
#include "tools/fuzz/Fuzz.h"
#include "edit/code/CodeData.h"
#include "misc/File.h"

#include <cstdio>
#include <fstream>

using namespace KVFuzz;

void WriteSeeds(const std::string &folder) {
  const std::vector<std::string> headers = {
      "#define TWICE(x) ((x) * 2)\nnamespace Q { struct Box { int w; void grow(int by); }; }\n",
      "template<class T> struct Arr { T *data; int n; T &operator[](int i); };\ntypedef Arr<int> Ints;\n"
      "enum Kind : int { A, B = 3 };\nclass Base {};\nclass D : public Base { static int count; };\n",
      "/* comment\n   over lines */\n#if 0\nint hidden;\n#endif\nint (*table[4])(int);\nconst char *s = \"x\";\n",
  };
  for (size_t i = 0; i < headers.size(); i++) {
    const std::string path = folder + "/header" + std::to_string(i) + ".h";
    std::ofstream(path) << headers[i];
    File f;
    f.writeMemory();
    if (!Edit::BuildCodeData(Str(path.c_str()), Str(folder.c_str()), f)) continue;
    std::vector<Byte> bytes(size_t(f.size()));
    f.pos(0);
    f.get(bytes.data(), Int(bytes.size()));
    SaveSeed(folder, "data" + std::to_string(i), bytes.data(), bytes.size());
    std::remove(path.c_str());
  }
  const Byte empty[31] = {'C', 'D', 'K', 'X'};
  SaveSeed(folder, "empty", empty, sizeof(empty));
}

FUZZ_TARGET(data, size) {
  static Memc<SymbolPtr> keywords;
  if (!keywords.count) MakeKeywordSymbols(keywords);
  File f(data, Long(size));
  Edit::CodeData d;
  if (!Edit::ReadCodeData(f, d)) return 0;
  // What was read is usable: every token of every source and every symbol's texts.
  for (Int i = 0; i < d.sources.count; i++) {
    Edit::Source &s = *d.sources[i];
    for (Int t = 0; t < s.tokens.count; t++) (void)s.tokens[t]->text.asStr();
    for (Int k = 0; k < s.defined.count; k++)
      if (Symbol *y = s.defined[k].get()) {
        (void)y->definition();
        (void)y->dottedName();
      }
  }
  return 0;
}
