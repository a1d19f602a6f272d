// Geometry read back from a render mesh's buffers, in the layout the render mesh writes.
#include "mesh/MeshGeometry.h"
#include "mesh/MeshRender.h"

#include <cstring>

namespace KV {

Bool MeshGeometry::createFromRender(const MeshRender &src, UInt c) {
  del();
  MeshRender &render = const_cast<MeshRender &>(src); // locked for reading only
  const Int vertexes = render.vtx.vtxNum;
  const Bool packed = render.compressed(), signedBytes = (render.state & RENDER_SIGNED_NRM) != 0;
  const UInt have = render.components & c & VTX_ALL;
  const Int tris = render.idx.idxNum / 3;
  const Byte *v = vertexes ? render.vtx.lock(LOCK_READ) : nullptr;
  if (vertexes && !v) return false;
  create(vertexes, 0, tris, 0, (vertexes ? have : 0) | TRI_IND);
  if (v) {
    auto at = [&](UInt comp) { return (have & comp) ? render.vertexOffset(comp) : -1; };
    const Int pos = at(VTX_POS), nrm = at(VTX_NRM), tan = at(VTX_TAN), bin = at(VTX_BIN), hlp = at(VTX_HLP),
              tex0 = at(VTX_TEX0), tex1 = at(VTX_TEX1), tex2 = at(VTX_TEX2), mtx = at(VTX_MATRIX),
              blend = at(VTX_BLEND), size = at(VTX_SIZE), mat = at(VTX_MATERIAL), col = at(VTX_COLOR);
    // The packed tangent slot also carries a binormal the geometry wants without the tangent.
    const Int slot = packed && (render.components & (VTX_TAN | VTX_BIN)) ? render.vertexOffset(VTX_TAN | VTX_BIN) : -1;
    for (Int i = 0; i < vertexes; i++) {
      const Byte *p = v + size_t(i) * size_t(render.vtx.vtxSize);
      auto get = [&](Int o, void *dst, size_t bytes) { std::memcpy(dst, p + o, bytes); };
      if (pos >= 0) get(pos, &vtx.pos[i], sizeof(Vec));
      if (hlp >= 0) get(hlp, &vtx.hlp[i], sizeof(Vec));
      if (packed) {
        auto decode = [&](Int o) {
          NormalU8 n;
          get(o, &n, 4);
          if (signedBytes) n = {Byte(n.x + 128), Byte(n.y + 128), Byte(n.z + 128), Byte(n.w + 128)};
          return n;
        };
        Vec normal(0, 0, 1);
        if (render.components & VTX_NRM) normal = DecodeNormalU8(decode(render.vertexOffset(VTX_NRM)));
        if (nrm >= 0) vtx.nrm[i] = normal;
        if (slot >= 0 && (tan >= 0 || bin >= 0)) {
          Vec t, b;
          DecodeNormalTangentU8(decode(slot), t, &b, &normal);
          if (tan >= 0) vtx.tan[i] = t;
          if (bin >= 0) vtx.bin[i] = b;
        }
      } else {
        if (nrm >= 0) get(nrm, &vtx.nrm[i], sizeof(Vec));
        if (tan >= 0) get(tan, &vtx.tan[i], sizeof(Vec));
        if (bin >= 0) get(bin, &vtx.bin[i], sizeof(Vec));
      }
      if (tex0 >= 0) get(tex0, &vtx.tex0[i], sizeof(Vec2));
      if (tex1 >= 0) get(tex1, &vtx.tex1[i], sizeof(Vec2));
      if (tex2 >= 0) get(tex2, &vtx.tex2[i], sizeof(Vec2));
      if (mtx >= 0) get(mtx, &vtx.matrix[i], 4);
      if (blend >= 0) get(blend, &vtx.blend[i], 4);
      if (size >= 0) get(size, &vtx.size[i], 4);
      if (mat >= 0) get(mat, &vtx.material[i], 4);
      if (col >= 0) get(col, &vtx.color[i], 4);
    }
    render.vtx.unlock();
    // Local bone bytes of the pieces back to the global ones.
    if (vtx.matrix && (render.state & RENDER_LOCAL_BONES) && render.splitCount > 0) {
      Int vertex = 0;
      for (Int s = 0; s < render.splitCount; s++) {
        const MeshRenderSplit &piece = render.splits[s];
        for (Int n = 0; n < piece.vertexCount && vertex < vtx.count; n++, vertex++)
          for (Int k = 0; k < 2; k++) vtx.matrix[vertex].c[k] = piece.bones[vtx.matrix[vertex].c[k]];
      }
    }
  }
  if (tris) {
    const Byte *in = render.idx.lock(LOCK_READ);
    if (!in) {
      dropComponents(TRI_ALL);
      return false;
    }
    for (Int t = 0; t < tris * 3; t++) {
      Int value;
      if (render.idx.bit16) {
        UShort s;
        std::memcpy(&s, in + size_t(t) * 2, 2);
        value = s;
      } else {
        UInt u;
        std::memcpy(&u, in + size_t(t) * 4, 4);
        value = Int(u);
      }
      (&tri.ind[t / 3].x)[t % 3] = value;
    }
    render.idx.unlock();
  }
  return true;
}

} // namespace KV
