// codedata: writes "Code Editor.dat", the code editor's prepared copy of the engine's headers.
//   codedata <header> <root folder> <dest>
// The header (the engine's public one) is read with everything it includes; paths in the file's
// project tree follow the folders below root. The file is written beside dest and moved over it
// once whole. Exit code 0 on success, 1 on failure, 2 for a wrong command line.
#include "edit/code/CodeData.h"
#include "misc/File.h"
#include "misc/FileSystem.h"
#include "port/os/Utf8.h"
#include "tools/ToolArgs.h"

#include <cstdio>

using namespace KV;

int main(int argc, char **argv) {
  ToolArgs args;
  if (int code = ParseToolArgs(argc, argv, "usage: codedata <header> <root folder> <dest>", {}, 3, 3, args); code >= 0)
    return code;
  auto text = [](const std::string &s) { return Str(OS::TextFromUtf8(s.c_str()).c_str()); };
  const Str dest = text(args.operands[2]);
  File f;
  f.writeMemory();
  if (!Edit::BuildCodeData(text(args.operands[0]), text(args.operands[1]), f)) {
    std::fprintf(stderr, "codedata: the headers could not be written\n");
    return 1;
  }
  f.pos(0);
  // Written beside dest and moved over it whole.
  if (!FileReplace(f, dest, nullptr, u".part")) {
    std::fprintf(stderr, "codedata: \"%s\" could not be written\n", args.operands[2].c_str());
    return 1;
  }
  std::printf("codedata: %lld bytes\n", static_cast<long long>(f.size()));
  return 0;
}
