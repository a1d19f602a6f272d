// Everything a loaded shader file made, used once: each technique looked up (its stages made),
// applied and its constants uploaded, and every constant its ranges name set in each form. For
// tests and the fuzz target, which need a damaged file's every part reached.
#pragma once
#include "graphics/Shader.h"

#include <vector>

namespace KV {
namespace Test {

// structure: the data setStruct copies from; a constant larger than it is not set that way.
inline void UseShader(Shader &shader, const std::vector<Byte> &structure) {
  for (Int i = 0; i < shader.techs.count; i++) {
    ShaderTech &t = shader.techs[i];
    if (shader.lookupTech(t.name)) {
      t.apply();
      t.uploadConstants();
    }
    for (const Mems<ShaderTechRange> *list : {&t.vertexRanges, &t.pixelRanges})
      for (Int r = 0; r < list->count; r++) {
        ShaderParam *p = (*list)[r].param;
        if (p->sourceSize <= Int(structure.size())) p->setStruct(structure.data());
        p->setVec4(Vec4(1, 2, 3, 4));
        p->setMatrix4(Matrix4x4());
        p->setMatrixAt(Matrix(), 1);
      }
  }
}

} // namespace Test
} // namespace KV
