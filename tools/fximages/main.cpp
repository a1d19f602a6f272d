// fximages: writes the effects' images that engine.pak carries under a folder: the fur shells' 48
// layers ("gfx/fx/fur/0.gfx" … "47.gfx") and the anti-aliasing area map ("gfx/fx/MLAA Area Map.gfx").
//   fximages <folder>
// Exit code 0 on success, 1 on failure, 2 for a wrong command line.
#include "tools/databuild/fur/FurLayers.h"
#include "tools/databuild/mlaa/MlaaAreaMap.h"

#include <cstdio>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fximages <folder>\n");
    return 2;
  }
  if (!KV::BuildFurLayers(argv[1])) {
    std::fprintf(stderr, "fximages: can't write the fur layers under %s\n", argv[1]);
    return 1;
  }
  if (!KV::BuildMlaaAreaMap(argv[1])) {
    std::fprintf(stderr, "fximages: can't write the area map under %s\n", argv[1]);
    return 1;
  }
  return 0;
}
