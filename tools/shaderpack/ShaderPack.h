// Shader family packing: a family's description (constants, images, techniques with their switch
// defines) and its GLSL source become one "SHDR" shader file. Every technique's vertex and pixel
// stage is preprocessed, compiled and linked by glslangValidator, so a GLSL error fails the build.
//
// Description, one statement a line, '#' starts a comment:
//   glsl FILE                      the family's GLSL, relative to the description's folder
//   include FILE                   the statements of another description (no glsl), relative
//                                  to this one
//   constant NAME registers=R [elements=N] [source=B] [stride=DST,SRC] [copy=SRC,DST,SIZE]...
//            [default=F,F,...]     R float4 registers per element; B source bytes per element
//                                  (default R * 16); strides and copies describe element 0
//                                  (default: strides R * 16 and B, one copy 0,0,B)
//   image NAME sampler=S [type=2d|3d|cube]   S 0..15; where two images a technique samples share S,
//                                  the later one takes the lowest sampler none of them asks for;
//                                  a vertex stage's images take the vertex samplers 16..19 instead
//   tech NAME [SWITCH | SWITCH=VALUE]...
//   family NAME                    a material family: its techniques are every name the material
//                                  technique choice can ask of it (graphics/MaterialTechName.h)
//   generate PREFIX SWITCH...      the family's names PREFIX + one digit per switch, each built
//                                  with SWITCH=digit; every name must meet one such line
// The GLSL starts with "#version 330 core"; a line '#include "FILE"' takes in that file (relative
// to the including one) before anything else is done. Each stage is built with VERTEX or PIXEL defined and
// the technique's switches; it reads register i of a constant as NAME(i) (a vec4) and samples an
// image by its NAME. A stage gets only the constants it names, packed from register 0; when every
// use of a constant has a literal index, only the registers up to the highest one are sent. The
// last vertex register is left to the device's clip plane, which a vertex stage reads as CLIP_PLANE.
// Sections: description, building, writing.
#pragma once
#include "misc/Types.h"

#include <string>
#include <vector>

namespace KV {
namespace ShaderPack {

// --- description ---
struct CopyEntry {
  UInt source = 0, dest = 0, size = 0;
};

struct ConstantDesc {
  std::string name;
  Int registers = 0;  // float4 registers per element
  Int elements = 1;
  Int source = -1;    // bytes per element; -1: registers * 16
  Int destStride = -1, sourceStride = -1;
  std::vector<CopyEntry> copies; // of element 0; empty: one entry 0, 0, source
  Bool hasDefault = false;
  std::vector<Flt> defaults; // the first floats of the register image, the rest zero
  Int line = 0;

  Int sourceBytes() const { return source >= 0 ? source : registers * 16; } // per element
  Int registerCount() const { return registers * elements; }
};

struct ImageDesc {
  std::string name;
  Int sampler = 0;
  std::string type = "2d";
};

struct TechDesc {
  std::string name;
  std::vector<std::string> switches; // "NAME" or "NAME=VALUE"
  Int line = 0;
};

struct GenerateDesc {
  std::string prefix;
  std::vector<std::string> switches;
  Int line = 0;
};

struct Description {
  std::string path;     // of the description
  std::string family;   // the material family, empty for none
  std::vector<GenerateDesc> generated;
  std::string glslPath; // resolved against the description's folder
  std::vector<ConstantDesc> constants;
  std::vector<ImageDesc> images;
  std::vector<TechDesc> techs;
};

// Reads and checks a description, the family's generated techniques added; false with a message
// naming the file and line.
Bool ParseDescription(const std::string &path, Description &out, std::string &error);
// The techniques of desc's family, by its generate lines.
Bool GenerateTechs(Description &desc, std::string &error);

// --- building ---
struct Range {
  std::string constant;
  UInt start = 0, count = 0, offset = 0; // registers; byte offset into the register image
};

struct Binding {
  UInt sampler = 0;
  std::string image;
};

struct BuiltTech {
  std::string name;
  UInt vertexShader = 0, pixelShader = 0;
  std::vector<Binding> images;
  std::vector<Range> vertexRanges, pixelRanges;
};

struct Family {
  Description desc;
  std::vector<std::string> vertexCode, pixelCode; // preprocessed GLSL, equal stages shared
  std::vector<BuiltTech> techs;                    // in ascending byte order of their names
};

// Builds every technique with the validator program (found on PATH when not a path); false with
// the validator's messages in error.
Bool BuildFamily(const Description &desc, const std::string &validator, Family &out, std::string &error);

// --- writing ---
// Writes the shader file; the file appears only when it is complete.
Bool WriteShaderFile(const Family &family, const std::string &path, std::string &error);

} // namespace ShaderPack
} // namespace KV
