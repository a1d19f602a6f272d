// Shader files for tests, written field by field as the "SHDR" layout gives them, and loaded from
// memory or from a folder.
#pragma once
#include "graphics/Shader.h"
#include "misc/File.h"

#include <cstring>
#include <string>
#include <vector>

namespace KV {
namespace Test {

// Describes a shader file as plain structs, turns it into bytes with BuildShaderFile and feeds
// these to the reader with LoadShaderBytes. The defaults make a small valid file: a 16-byte
// constant with one copy, one stage of each kind, and techniques that use stage 0. The values are
// written without checks, so a test can build a broken file by changing one field.
struct ConstantDef {
  std::string name;
  UInt source = 16, reg = 16, elements = 1;
  std::vector<ShaderTranslation> copies = {{0, 0, 16}};
  UShort dstStride = 0, srcStride = 0; // used when elements > 1
  std::vector<Flt> initial = {};      // empty: no initial data
};
// start and count are in registers, offset is in bytes into the constant.
struct RangeDef {
  std::string name;
  UInt start = 0, count = 0, offset = 0;
};
// vs and ps index the file's stage lists; each image entry pairs a sampler number with an image
// name.
struct TechDef {
  std::string name;
  UInt vs = 0, ps = 0;
  std::vector<std::pair<UInt, std::string>> images = {};
  std::vector<RangeDef> vertexRanges = {}, pixelRanges = {};
};
struct FileDef {
  std::vector<ConstantDef> constants;
  std::vector<std::string> images;
  std::vector<std::string> vertexShaders = {"vs"}, pixelShaders = {"ps"};
  std::vector<TechDef> techs; // in name order
};

struct Writer {
  std::vector<Byte> bytes;
  void u8(Byte v) { bytes.push_back(v); }
  void u16(UShort v) { put(&v, 2); }
  void u32(UInt v) { put(&v, 4); }
  void str(const std::string &s) {
    u32(UInt(s.size()));
    put(s.data(), s.size());
  }
  // Numbers are copied as they lie in memory, so the layout is low byte first on a little-endian
  // host.
  void put(const void *p, size_t n) {
    const Byte *b = static_cast<const Byte *>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
};

inline std::vector<Byte> BuildShaderFile(const FileDef &f) {
  Writer w;
  w.put("SHDR", 4);
  w.u32(0);
  w.u8(0); // version 0 as a variable-length number
  w.u32(UInt(f.constants.size()));
  for (const ConstantDef &c : f.constants) {
    w.str(c.name);
    w.u32(c.source);
    w.u32(c.reg);
    w.u32(c.elements);
    // The two forms differ in more than the strides: a single constant has a 32-bit copy count, an
    // array a 16-bit one.
    if (c.elements <= 1) {
      w.u32(UInt(c.copies.size()));
    } else {
      w.u16(c.dstStride);
      w.u16(c.srcStride);
      w.u16(UShort(c.copies.size()));
    }
    for (const ShaderTranslation &t : c.copies) w.put(&t, 12);
    w.u8(!c.initial.empty());
    if (!c.initial.empty()) {
      // Initial data always fills the registers. Three floats for a 48-byte constant become 12
      // bytes of values and 36 of zeros; a longer list is cut.
      std::vector<Byte> reg(c.reg);
      std::memcpy(reg.data(), c.initial.data(), std::min<size_t>(c.reg, c.initial.size() * 4));
      w.put(reg.data(), reg.size());
    }
  }
  w.u32(UInt(f.images.size()));
  for (const std::string &i : f.images) w.str(i);
  // The order is fixed: vertex stages first, then pixel stages.
  for (const auto *list : {&f.vertexShaders, &f.pixelShaders}) {
    w.u32(UInt(list->size()));
    for (const std::string &s : *list) w.str(s); // a u32 size, then the source
  }
  w.u32(UInt(f.techs.size()));
  for (const TechDef &t : f.techs) {
    w.str(t.name);
    w.u32(t.vs);
    w.u32(t.ps);
    w.u32(UInt(t.images.size()));
    for (const auto &b : t.images) {
      w.u32(b.first);
      w.str(b.second);
    }
    for (const auto *ranges : {&t.vertexRanges, &t.pixelRanges}) {
      w.u32(UInt(ranges->size()));
      for (const RangeDef &r : *ranges) {
        w.str(r.name);
        w.u32(r.start);
        w.u32(r.count);
        w.u32(r.offset);
      }
    }
  }
  return w.bytes;
}

inline Bool LoadShaderBytes(Shader &shader, const std::vector<Byte> &bytes, const Str &name = Str()) {
  File f(bytes.data(), Long(bytes.size()));
  return shader.load(f, name);
}

// The index counts floats, not registers: index 12 is the first float of register 3.
inline Flt RegisterFlt(const ShaderParam *p, Int index) {
  Flt v;
  std::memcpy(&v, p->data + index * 4, 4);
  return v;
}

} // namespace Test
} // namespace KV
