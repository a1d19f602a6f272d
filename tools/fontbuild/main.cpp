// fontbuild: renders a TrueType font with FreeType into the engine's ".font" (version 2).
//   fontbuild <font.ttf> <out.font> [--height N] [--padding N] [--ranges A-B,C-D,...]
// Ranges are hexadecimal character codes (tools/databuild/fonts/FontBuild.h says what is made).
// Exit code 0 on success, 1 on a failure, 2 for a wrong command line.
#include "tools/databuild/fonts/FontBuild.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace KV;

int main(int argc, char **argv) {
  std::vector<std::string> operands;
  Int height = 32, padding = 2;
  std::string ranges = DefaultFontRanges;
  Bool bad = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--height" && i + 1 < argc) height = std::atoi(argv[++i]);
    else if (a == "--padding" && i + 1 < argc) padding = std::atoi(argv[++i]);
    else if (a == "--ranges" && i + 1 < argc) ranges = argv[++i];
    else if (a.size() > 1 && a[0] == '-') bad = true;
    else operands.push_back(a);
  }
  std::vector<std::pair<UInt, UInt>> chars;
  if (bad || operands.size() != 2 || height < 1 || height > 255 || padding < 0 || padding > 32 || !ParseFontRanges(ranges, chars)) {
    std::fprintf(stderr, "usage: fontbuild <font.ttf> <out.font> [--height N] [--padding N] [--ranges A-B,C-D,...]\n");
    return 2;
  }
  std::string error;
  Int characters = 0, pages = 0;
  if (!BuildFont(operands[0], operands[1], height, padding, chars, error, characters, pages)) {
    std::fprintf(stderr, "fontbuild: %s\n", error.c_str());
    return 1;
  }
  std::printf("fontbuild: %d characters on %d page(s)\n", characters, pages);
  return 0;
}
