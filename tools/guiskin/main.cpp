// guiskin: writes the Gui's skin images ("Gui/button.gfx" … "Gui/shape_arrow_up.gfx") under a folder.
//   guiskin <folder>
// Exit code 0 on success, 1 on failure, 2 for a wrong command line.
#include "tools/databuild/gui/GuiSkin.h"

#include <cstdio>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: guiskin <folder>\n");
    return 2;
  }
  if (!KV::BuildGuiSkin(argv[1])) {
    std::fprintf(stderr, "guiskin: can't write the skin under %s\n", argv[1]);
    return 1;
  }
  return 0;
}
