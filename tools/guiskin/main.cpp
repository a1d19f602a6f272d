// guiskin: writes the Gui's skin images ("Gui/button.gfx" … "Gui/shape_arrow_up.gfx") under a folder.
//   guiskin <folder>
// Exit code 0 on success, 1 on failure, 2 for a wrong command line.
#include "tools/databuild/gui/GuiSkin.h"

#include "tools/ToolArgs.h"

#include <cstdio>

int main(int argc, char **argv) {
  KV::ToolArgs args;
  if (int code = KV::ParseToolArgs(argc, argv, "usage: guiskin <folder>", {}, 1, 1, args); code >= 0) return code;
  if (!KV::BuildGuiSkin(args.operands[0].c_str())) {
    std::fprintf(stderr, "guiskin: can't write the skin under %s\n", args.operands[0].c_str());
    return 1;
  }
  return 0;
}
