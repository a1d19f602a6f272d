// Shader files on the recording device: a file that loads has every technique looked up (its
// stages made), applied and its constants uploaded, and every range's constant set; deleting the
// file must release every device stage and program. The constant and image tables are emptied
// after each input, so each input runs as the first file of a process would.
//
// Two fatal exits are the loader's on purpose and count as expected here, not as findings: a
// technique range naming a constant the file does not define ("Shader Technique refers to non
// existing constant"), and the same constant defined twice with different sizes ("Shader Param
// ... Already exists in Shader Constants Map but with different parameters"). Any other exit is a
// finding. Seeds: the engine's Main shader file, built from shaders/ by shaderpack's own code with
// glslangValidator, and a small file of every constant form written by the same writer.
#include "tools/fuzz/Fuzz.h"
#include "graphics/Display.h"
#include "graphics/Shader.h"
#include "misc/App.h"
#include "port/gpu/RecordingDevice.h"
#include "tests/graphics/ShaderUse.h"
#include "tools/shaderpack/ShaderPack.h"

#include <string>

using namespace KVFuzz;
namespace SP = KV::ShaderPack;

void WriteSeeds(const std::string &folder) {
  SP::Description desc;
  SP::Family main;
  std::string error;
  if (!SP::ParseDescription(KV_SHADER_SOURCES "/Main.desc", desc, error) ||
      !SP::BuildFamily(desc, "glslangValidator", main, error) || !SP::WriteShaderFile(main, folder + "/Main", error)) {
    std::fprintf(stderr, "can't build the Main shader seed: %s\n", error.c_str());
    std::exit(1);
  }

  SP::Family small;
  SP::ConstantDesc plain, array, packed;
  plain.name = "Plain";
  plain.registers = 1;
  plain.hasDefault = true;
  plain.defaults = {1, 2, 3, 4};
  array.name = "Array";
  array.registers = 2;
  array.elements = 4;
  array.source = 24;
  array.destStride = 32;
  array.sourceStride = 24;
  array.copies = {{0, 0, 12}, {12, 16, 12}};
  packed.name = "Packed";
  packed.registers = 1;
  packed.source = 4;
  small.desc.constants = {plain, array, packed};
  small.desc.images = {{"Img", 0, "2d"}, {"Cube", 1, "cube"}};
  small.vertexCode = {"void main() {}"};
  small.pixelCode = {"void main() {}", "out vec4 c; void main() { c = vec4(1); }"};
  SP::BuiltTech a, b;
  a.name = "A";
  a.images = {{0, "Img"}, {3, "Cube"}};
  a.vertexRanges = {{"Plain", 0, 1, 0}, {"Array", 1, 8, 0}};
  a.pixelRanges = {{"Packed", 0, 1, 0}};
  b.name = "B";
  b.pixelShader = 1;
  b.pixelRanges = {{"Array", 2, 2, 32}};
  small.techs = {a, b};
  if (!SP::WriteShaderFile(small, folder + "/Small", error)) std::exit(1);
}

namespace {

struct ExpectedExit {};

Bool StartsWith(const std::u16string &text, const std::u16string &start) { return text.compare(0, start.size(), start) == 0; }
Bool EndsWith(const std::u16string &text, const std::u16string &end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The redefinition message may be cut short (the exit text holds 1023 characters), so it is told
// by its start; the other message that starts so (a constant looked up by name) ends differently.
void OnExit(CChar *message) {
  std::u16string m = message;
  if (m == u"Shader Technique refers to non existing constant" ||
      (StartsWith(m, u"Shader Param \"") && !EndsWith(m, u"\" not found.")))
    throw ExpectedExit();
}

GPU::RecordingDevice &Device() {
  static GPU::RecordingDevice *device = [] {
    auto *d = new GPU::RecordingDevice;
    D3DDevice = d;
    App.exitCallback = OnExit;
    return d;
  }();
  return *device;
}

} // namespace

FUZZ_TARGET(data, size) {
  GPU::RecordingDevice &device = Device();
  static const Bytes structure(1 << 16);
  {
    Shader shader;
    File f(data, Long(size));
    try {
      if (shader.load(f, u"fuzz")) Test::UseShader(shader, structure);
    } catch (const ExpectedExit &) {
      App.errorText[0] = 0;
    }
    shader.del();
  }
  if (device.shadersLive || device.programsLive) Finding("deleting a shader file left device stages or programs");
  CurrentShaderTech = nullptr;
  device.clearCalls();
  ShaderConstants.del();
  ShaderImages.del();
  return 0;
}
