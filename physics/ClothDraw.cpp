// The cloth's draw from memory: the device draws vertex arrays, so the indexed list is laid out
// flat in the caller's buffer, kept between draws.
#include "physics/ClothDraw.h"
#include "graphics/Display.h"

#include <cstring>
#include <vector>

namespace KV {

void DrawIndexedFromMemory(const void *vertices, Int vertexCount, Int stride, const UInt *indexes, Int indexCount,
                           std::vector<Byte> &flat) {
  if (!D3DDevice || !vertices || !indexes || indexCount < 3 || vertexCount <= 0) return;
  const Int triangles = indexCount / 3;
  flat.resize(size_t(triangles) * 3 * size_t(stride));
  const Byte *from = static_cast<const Byte *>(vertices);
  for (Int i = 0; i < triangles * 3; i++) {
    const UInt v = indexes[i] < UInt(vertexCount) ? indexes[i] : 0;
    std::memcpy(&flat[size_t(i) * stride], from + size_t(v) * stride, size_t(stride));
  }
  D3DDevice->drawPrimitiveUP(GPU::PRIM_TRIANGLELIST, triangles, flat.data(), stride);
}

} // namespace KV
