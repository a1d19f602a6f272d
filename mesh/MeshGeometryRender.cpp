// Geometry read back from a render mesh's buffers, in the layout the render mesh writes, and from
// a system-memory mesh by its declaration.
#include "mesh/MeshGeometry.h"
#include "mesh/MeshRender.h"
#include "misc/EngineLocks.h"
#include "port/gpu/SystemMesh.h"

#include <cstring>

namespace KV {

// Copies the requested components that the render really has, and always the triangle indexes;
// edges and quads stay empty. It returns false if a buffer can't be locked.
Bool MeshGeometry::createFromRender(const MeshRender &src, UInt c) {
  del();
  // A render's buffers and their lock state are shared by every thread that reads the mesh (the
  // world build cuts one mesh in several areas at once): the whole read is one DisplayLock hold, so
  // one reader's unlock never ends another's lock.
  DisplayLockScope displayLock;
  MeshRender &render = const_cast<MeshRender &>(src); // locked for reading only
  const Int vertexes = render.vtx.vtxNum;
  const Bool packed = render.compressed(), signedBytes = (render.state & RENDER_SIGNED_NRM) != 0;
  const UInt have = render.components & c & VTX_ALL;
  // The division drops an incomplete last triangle: 8 indexes give 2 triangles.
  const Int tris = render.idx.idxNum / 3;
  // Locked before create, so a failed lock leaves the geometry empty instead of sized but
  // unfilled.
  const Byte *v = vertexes ? render.vtx.lock(LOCK_READ) : nullptr;
  if (vertexes && !v) return false;
  create(vertexes, 0, tris, 0, (vertexes ? have : 0) | TRI_IND);
  if (v) {
    // An offset of -1 stands for a component that is absent or not asked for; the loop below tests
    // it before each copy.
    auto at = [&](UInt comp) { return (have & comp) ? render.vertexOffset(comp) : -1; };
    const Int pos = at(VTX_POS), nrm = at(VTX_NRM), tan = at(VTX_TAN), bin = at(VTX_BIN), hlp = at(VTX_HLP),
              tex0 = at(VTX_TEX0), tex1 = at(VTX_TEX1), tex2 = at(VTX_TEX2), mtx = at(VTX_MATRIX),
              blend = at(VTX_BLEND), size = at(VTX_SIZE), mat = at(VTX_MATERIAL), col = at(VTX_COLOR);
    // The packed tangent slot also carries a binormal the geometry wants without the tangent.
    const Int slot = packed && (render.components & (VTX_TAN | VTX_BIN)) ? render.vertexOffset(VTX_TAN | VTX_BIN) : -1;
    for (Int i = 0; i < vertexes; i++) {
      const Byte *p = v + size_t(i) * size_t(render.vtx.vtxSize);
      // Copied as bytes because a field's offset in the vertex need not suit the alignment of its
      // type.
      auto get = [&](Int o, void *dst, size_t bytes) { std::memcpy(dst, p + o, bytes); };
      if (pos >= 0) get(pos, &vtx.pos[i], sizeof(Vec));
      if (hlp >= 0) get(hlp, &vtx.hlp[i], sizeof(Vec));
      if (packed) {
        auto decode = [&](Int o) {
          NormalU8 n;
          get(o, &n, 4);
          // Moves signed bytes to the unsigned range, so one decoder serves both forms: -127
          // becomes 1, 0 becomes 128 and 127 becomes 255. The cast to Byte wraps the sum.
          if (signedBytes) n = {Byte(n.x + 128), Byte(n.y + 128), Byte(n.z + 128), Byte(n.w + 128)};
          return n;
        };
        // The packed tangent is decoded against the normal, so the normal is read even when the
        // caller didn't ask for it. A render without normals uses +Z.
        Vec normal(0, 0, 1);
        if (render.components & VTX_NRM) normal = DecodeNormalU8(decode(render.vertexOffset(VTX_NRM)));
        if (nrm >= 0) vtx.nrm[i] = normal;
        if (slot >= 0 && (tan >= 0 || bin >= 0)) {
          Vec t, b;
          // One decode yields both vectors; each is stored only if its array was created.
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
    // The bone step below works on the copied bytes, so the buffer can be released first.
    render.vtx.unlock();
    // Local bone bytes of the pieces back to the global ones.
    if (vtx.matrix && (render.state & RENDER_LOCAL_BONES) && render.splitCount > 0) {
      // The pieces cover the vertexes one after another, so this counter runs on across them:
      // after a piece of 100 vertexes the next starts at 100. The check against vtx.count stops
      // piece counts that add up to more.
      Int vertex = 0;
      for (Int s = 0; s < render.splitCount; s++) {
        const MeshRenderSplit &piece = render.splits[s];
        // Each of the two bone bytes is an index into the piece's own table and is replaced in
        // place: with bones[2] = 17, a byte of 2 becomes 17. Doing this twice would map global
        // numbers again.
        for (Int n = 0; n < piece.vertexCount && vertex < vtx.count; n++, vertex++)
          for (Int k = 0; k < 2; k++) vtx.matrix[vertex].c[k] = piece.bones[vtx.matrix[vertex].c[k]];
      }
    }
  }
  if (tris) {
    const Byte *in = render.idx.lock(LOCK_READ);
    if (!in) {
      // The triangle array was sized by create but never filled, so it is dropped. The vertexes
      // already read stay, although the result is false.
      dropComponents(TRI_ALL);
      return false;
    }
    // Walks the flat index list and writes member t % 3 of triangle t / 3: index 7 goes to y of
    // triangle 2. The 16-bit values are widened without sign, so 65535 stays 65535.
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

// Works in two passes: the declaration is turned into offsets and a component mask, then create
// sizes the arrays and the vertexes are copied field by field. A null mesh gives an empty geometry
// and counts as success.
Bool MeshGeometry::createFromSystemMesh(const GPU::SystemMesh *mesh) {
  del();
  if (!mesh) return true;
  struct Field {
    Int offset = -1;
    GPU::DeclType type = GPU::DECL_FLOAT3;
  } pos, hlp, nrm, tan, bin, blend, mtx, size, tex[3], mat, col;
  UInt c = 0;
  for (const GPU::VertexElement &e : mesh->declaration()) {
    // Only one vertex block is read below, and the offsets of other streams would not apply to it.
    if (e.stream != 0) continue;
    Field f;
    f.offset = e.offset;
    f.type = e.type;
    // The two forms that vec can read. A normal or tangent of another type is left out of the
    // mask, so it gets no array.
    const Bool vector = e.type == GPU::DECL_FLOAT3 || e.type == GPU::DECL_UBYTE4N;
    switch (e.usage) {
      case GPU::USAGE_POSITION:
        if (e.usageIndex == 0) pos = f, c |= VTX_POS;
        if (e.usageIndex == 1) hlp = f, c |= VTX_HLP;
        break;
      case GPU::USAGE_BLENDWEIGHT: blend = f, c |= VTX_BLEND; break;
      case GPU::USAGE_BLENDINDICES: mtx = f, c |= VTX_MATRIX; break;
      case GPU::USAGE_NORMAL:
        if (vector) nrm = f, c |= VTX_NRM;
        break;
      case GPU::USAGE_PSIZE: size = f, c |= VTX_SIZE; break;
      case GPU::USAGE_TEXCOORD:
        if (e.usageIndex >= 0 && e.usageIndex <= 2) {
          tex[e.usageIndex] = f;
          c |= e.usageIndex == 0 ? VTX_TEX0 : e.usageIndex == 1 ? VTX_TEX1 : VTX_TEX2;
        }
        break;
      case GPU::USAGE_TANGENT:
        if (vector) tan = f, c |= VTX_TAN;
        break;
      case GPU::USAGE_BINORMAL:
        if (e.type == GPU::DECL_FLOAT3) bin = f, c |= VTX_BIN;
        break;
      case GPU::USAGE_COLOR:
        if (e.usageIndex == 0) mat = f, c |= VTX_MATERIAL;
        if (e.usageIndex == 1) col = f, c |= VTX_COLOR;
        break;
    }
  }
  // A packed tangent without a binormal element carries the binormal's side in its fourth byte.
  const Bool derivedBin = tan.offset >= 0 && tan.type == GPU::DECL_UBYTE4N && bin.offset < 0 && nrm.offset >= 0;
  // Added before create, so that the array exists when the loop computes the binormals.
  if (derivedBin) c |= VTX_BIN;
  const Int vertexes = mesh->vertexCount(), faces = mesh->faceCount(), stride = mesh->stride();
  create(vertexes, 0, faces, 0, c | TRI_IND);
  const Byte *v = mesh->vertexes();
  auto vec = [&](const Byte *p, const Field &f) {
    if (f.type == GPU::DECL_UBYTE4N) {
      const Byte *b = p + f.offset;
      // Maps 0..255 to -1..1, so 0 gives -1 and 255 gives 1. The steps are coarse enough to change
      // the length, hence the normalizing.
      return Normalize(Vec(b[0] * (2.f / 255) - 1, b[1] * (2.f / 255) - 1, b[2] * (2.f / 255) - 1));
    }
    Vec out;
    std::memcpy(&out, p + f.offset, sizeof(Vec));
    return out;
  };
  for (Int i = 0; i < vertexes; i++) {
    const Byte *p = v + size_t(i) * size_t(stride);
    if (pos.offset >= 0) std::memcpy(&vtx.pos[i], p + pos.offset, sizeof(Vec));
    if (hlp.offset >= 0) std::memcpy(&vtx.hlp[i], p + hlp.offset, sizeof(Vec));
    if (nrm.offset >= 0) vtx.nrm[i] = vec(p, nrm);
    if (tan.offset >= 0) vtx.tan[i] = vec(p, tan);
    if (bin.offset >= 0) vtx.bin[i] = vec(p, bin);
    // Needs this vertex's normal and tangent, so it has to come after both. The top bit of the
    // fourth byte picks the side: 255 keeps the cross product, 0 flips it.
    if (derivedBin) vtx.bin[i] = Cross(vtx.nrm[i], vtx.tan[i]) * ((p[tan.offset + 3] & 0x80) ? 1.f : -1.f);
    if (blend.offset >= 0) std::memcpy(&vtx.blend[i], p + blend.offset, 4);
    if (mtx.offset >= 0) std::memcpy(&vtx.matrix[i], p + mtx.offset, 4);
    if (size.offset >= 0) std::memcpy(&vtx.size[i], p + size.offset, 4);
    if (tex[0].offset >= 0) std::memcpy(&vtx.tex0[i], p + tex[0].offset, sizeof(Vec2));
    if (tex[1].offset >= 0) std::memcpy(&vtx.tex1[i], p + tex[1].offset, sizeof(Vec2));
    if (tex[2].offset >= 0) std::memcpy(&vtx.tex2[i], p + tex[2].offset, sizeof(Vec2));
    if (mat.offset >= 0) std::memcpy(&vtx.material[i], p + mat.offset, 4);
    // Four plain bytes are copied in their stored order, DECL_COLOR has its first and third byte
    // exchanged, and any other type gives zeros.
    if (col.offset >= 0) {
      if (col.type == GPU::DECL_UBYTE4N) {
        std::memcpy(&vtx.color[i], p + col.offset, 4);
      } else if (col.type == GPU::DECL_COLOR) { // bytes b, g, r, a
        const Byte *b = p + col.offset;
        vtx.color[i] = Color(b[2], b[1], b[0], b[3]);
      } else {
        vtx.color[i] = Color(0, 0, 0, 0);
      }
    }
  }
  // Bone indexes without weights take the first bone whole.
  if (vtx.matrix && !vtx.blend) {
    // The mask had no weights, so create made no array for them; it is added here before the fill.
    addComponents(VTX_BLEND);
    for (Int i = 0; i < vertexes; i++) vtx.blend[i] = 1;
  }
  const UInt *ind = mesh->indexes();
  for (Int f = 0; f < faces; f++) tri.ind[f] = VecI(Int(ind[f * 3]), Int(ind[f * 3 + 1]), Int(ind[f * 3 + 2]));
  const std::vector<GPU::AttributeRange> &table = mesh->attributeTable();
  // A single range with attribute 0 says nothing that needs storing, so no ids are made for it.
  if (table.size() > 1 || (table.size() == 1 && table[0].attribute != 0)) {
    addComponents(TRI_ID);
    // Both ids of a face get the range's attribute: a start of 10 and a count of 5 mark faces 10
    // to 14. Ranges are cut at the last face, and only the first 256 are used.
    for (size_t r = 0; r < table.size() && r < 256; r++)
      for (UInt f = table[r].faceStart; f < table[r].faceStart + table[r].faceCount && Int(f) < faces; f++)
        tri.id[f] = VecI2(Int(table[r].attribute), Int(table[r].attribute));
  }
  return true;
}

} // namespace KV
