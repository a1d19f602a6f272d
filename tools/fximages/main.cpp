// fximages: writes the effects' images that engine.pak carries under a folder: the fur shells' 48
// layers ("gfx/fx/fur/0.gfx" … "47.gfx") and the anti-aliasing area map ("gfx/fx/MLAA Area Map.gfx").
//   fximages <folder>
// Exit code 0 on success, 1 on failure, 2 for a wrong command line.
#include "tools/databuild/fur/FurLayers.h"
#include "tools/databuild/mlaa/MlaaAreaMap.h"

#include "tools/ToolArgs.h"

#include <cstdio>

int main(int argc, char **argv) {
  KV::ToolArgs args;
  if (int code = KV::ParseToolArgs(argc, argv, "usage: fximages <folder>", {}, 1, 1, args); code >= 0) return code;
  if (!KV::BuildFurLayers(args.operands[0].c_str())) {
    std::fprintf(stderr, "fximages: can't write the fur layers under %s\n", args.operands[0].c_str());
    return 1;
  }
  if (!KV::BuildMlaaAreaMap(args.operands[0].c_str())) {
    std::fprintf(stderr, "fximages: can't write the area map under %s\n", args.operands[0].c_str());
    return 1;
  }
  return 0;
}
