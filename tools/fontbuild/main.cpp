// fontbuild: renders a TrueType font with FreeType into the engine's ".font" (version 2).
//   fontbuild <font.ttf> <out.font> [--height N] [--padding N] [--ranges A-B,C-D,...]
// Ranges are hexadecimal character codes (tools/databuild/fonts/FontBuild.h says what is made).
// Exit code 0 on success, 1 on a failure, 2 for a wrong command line.
#include "tools/ToolArgs.h"
#include "tools/databuild/fonts/FontBuild.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace KV;

int main(int argc, char **argv) {
  static const char usage[] = "usage: fontbuild <font.ttf> <out.font> [--height N] [--padding N] [--ranges A-B,C-D,...]";
  ToolArgs args;
  if (int code = ParseToolArgs(argc, argv, usage, {{"--height", true}, {"--padding", true}, {"--ranges", true}}, 2, 2, args);
      code >= 0)
    return code;
  const Int height = std::atoi(args.value("--height", "32").c_str()), padding = std::atoi(args.value("--padding", "2").c_str());
  std::vector<std::pair<UInt, UInt>> chars;
  if (height < 1 || height > 255) return ToolUsageError(usage, "--height takes 1 to 255");
  if (padding < 0 || padding > 32) return ToolUsageError(usage, "--padding takes 0 to 32");
  if (!ParseFontRanges(args.value("--ranges", DefaultFontRanges), chars))
    return ToolUsageError(usage, "--ranges takes hexadecimal ranges A-B,C-D,...");
  std::string error;
  Int characters = 0, pages = 0;
  if (!BuildFont(args.operands[0], args.operands[1], height, padding, chars, error, characters, pages)) {
    std::fprintf(stderr, "fontbuild: %s\n", error.c_str());
    return 1;
  }
  std::printf("fontbuild: %d characters on %d page(s)\n", characters, pages);
  return 0;
}
