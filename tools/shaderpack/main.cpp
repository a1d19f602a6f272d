// shaderpack: builds one shader family's "SHDR" file from its description and GLSL.
//   shaderpack <description> <shader file> [--validator PROGRAM]
// PROGRAM is glslangValidator (the default, found on PATH). Exit code 0 on success, 1 on a failure
// (a GLSL or description error, with its messages on standard error), 2 for a wrong command line.
#include "tools/shaderpack/ShaderPack.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace KV;

int main(int argc, char **argv) {
  std::vector<std::string> operands;
  std::string validator = "glslangValidator";
  bool badOption = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--validator" && i + 1 < argc)
      validator = argv[++i];
    else if (a.size() > 1 && a[0] == '-')
      badOption = true;
    else
      operands.push_back(a);
  }
  if (badOption || operands.size() != 2) {
    std::fprintf(stderr, "usage: shaderpack <description> <shader file> [--validator PROGRAM]\n");
    return 2;
  }
  ShaderPack::Description desc;
  ShaderPack::Family family;
  std::string error;
  if (!ShaderPack::ParseDescription(operands[0], desc, error) || !ShaderPack::BuildFamily(desc, validator, family, error) ||
      !ShaderPack::WriteShaderFile(family, operands[1], error)) {
    std::fprintf(stderr, "shaderpack: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
