// shaderpack: builds one shader family's "SHDR" file from its description and GLSL.
//   shaderpack <description> <shader file> [--validator PROGRAM]
// PROGRAM is glslangValidator (the default, found on PATH). Exit code 0 on success, 1 on a failure
// (a GLSL or description error, with its messages on standard error), 2 for a wrong command line.
#include "tools/ToolArgs.h"
#include "tools/shaderpack/ShaderPack.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace KV;

int main(int argc, char **argv) {
  ToolArgs args;
  if (int code = ParseToolArgs(argc, argv, "usage: shaderpack <description> <shader file> [--validator PROGRAM]",
                               {{"--validator", true}}, 2, 2, args);
      code >= 0)
    return code;
  const std::vector<std::string> &operands = args.operands;
  const std::string validator = args.value("--validator", "glslangValidator");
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
