// furlayers: writes the fur shells' 48 layer images ("gfx/fx/fur/0.gfx" … "47.gfx") under a folder.
//   furlayers <folder>
// Exit code 0 on success, 1 on failure, 2 for a wrong command line.
#include "tools/databuild/fur/FurLayers.h"

#include <cstdio>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: furlayers <folder>\n");
    return 2;
  }
  if (!KV::BuildFurLayers(argv[1])) {
    std::fprintf(stderr, "furlayers: can't write the layers under %s\n", argv[1]);
    return 1;
  }
  return 0;
}
