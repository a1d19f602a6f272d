// The base geometry stream: version, component word, counts, the arrays in their fixed order, the
// index arrays packed.
#include "mesh/MeshGeometry.h"

#include "misc/File.h"

#include <utility>

namespace KV {

namespace {

struct Plain {
  UInt bit;
  Int group; // 0 vertexes, 1 edges, 2 triangles, 3 quads
  Int size;
};

// Fields 4 to 10 of the stream, in their order.
const Plain PlainArrays[] = {
    {VTX_POS, 0, 12},   {VTX_NRM, 0, 12},   {VTX_TAN, 0, 12},    {VTX_BIN, 0, 12},    {VTX_HLP, 0, 12},
    {VTX_TEX0, 0, 8},   {VTX_TEX1, 0, 8},   {VTX_TEX2, 0, 8},    {VTX_MATRIX, 0, 4},  {VTX_BLEND, 0, 4},
    {VTX_SIZE, 0, 4},   {VTX_MATERIAL, 0, 4}, {VTX_COLOR, 0, 4}, {VTX_FLAG, 0, 1},    {EDGE_NRM, 1, 12},
    {TRI_NRM, 2, 12},   {QUAD_NRM, 3, 12},  {EDGE_FLAG, 1, 1},   {TRI_FLAG, 2, 1},    {QUAD_FLAG, 3, 1},
    {EDGE_ID, 1, 8},    {TRI_ID, 2, 8},     {QUAD_ID, 3, 8},
};

struct Packed {
  UInt bit;
  Int group, per; // values per element
  Bool vertexIndexes;
};

// Fields 11 and 12.
const Packed PackedArrays[] = {
    {EDGE_IND, 1, 2, true},       {TRI_IND, 2, 3, true},        {QUAD_IND, 3, 4, true},
    {EDGE_ADJ_FACE, 1, 2, false}, {TRI_ADJ_FACE, 2, 3, false},  {QUAD_ADJ_FACE, 3, 4, false},
    {TRI_ADJ_EDGE, 2, 3, false},  {QUAD_ADJ_EDGE, 3, 4, false},
};

Ptr Array(MeshGeometry &g, UInt bit) {
  switch (bit) {
    case VTX_POS: return g.vtx.pos;
    case VTX_NRM: return g.vtx.nrm;
    case VTX_TAN: return g.vtx.tan;
    case VTX_BIN: return g.vtx.bin;
    case VTX_HLP: return g.vtx.hlp;
    case VTX_TEX0: return g.vtx.tex0;
    case VTX_TEX1: return g.vtx.tex1;
    case VTX_TEX2: return g.vtx.tex2;
    case VTX_MATRIX: return g.vtx.matrix;
    case VTX_BLEND: return g.vtx.blend;
    case VTX_SIZE: return g.vtx.size;
    case VTX_MATERIAL: return g.vtx.material;
    case VTX_COLOR: return g.vtx.color;
    case VTX_FLAG: return g.vtx.flag;
    case EDGE_NRM: return g.edge.nrm;
    case TRI_NRM: return g.tri.nrm;
    case QUAD_NRM: return g.quad.nrm;
    case EDGE_FLAG: return g.edge.flag;
    case TRI_FLAG: return g.tri.flag;
    case QUAD_FLAG: return g.quad.flag;
    case EDGE_ID: return g.edge.id;
    case TRI_ID: return g.tri.id;
    case QUAD_ID: return g.quad.id;
    case EDGE_IND: return g.edge.ind;
    case TRI_IND: return g.tri.ind;
    case QUAD_IND: return g.quad.ind;
    case EDGE_ADJ_FACE: return g.edge.adjFace;
    case TRI_ADJ_FACE: return g.tri.adjFace;
    case QUAD_ADJ_FACE: return g.quad.adjFace;
    case TRI_ADJ_EDGE: return g.tri.adjEdge;
    case QUAD_ADJ_EDGE: return g.quad.adjEdge;
    default: return nullptr;
  }
}

Int Count(const MeshGeometry &g, Int group) {
  switch (group) {
    case 0: return g.vtx.count;
    case 1: return g.edge.count;
    case 2: return g.tri.count;
    default: return g.quad.count;
  }
}

} // namespace

Bool MeshGeometry::save(File &f) const {
  MeshGeometry &g = const_cast<MeshGeometry &>(*this); // only read: Array gives one pointer type
  const UInt c = components() & ~VTX_DUP;
  f.putVarUInt(1);
  f.putUInt(c);
  f.putUInt(UInt(vtx.count));
  f.putUInt(UInt(edge.count));
  f.putUInt(UInt(tri.count));
  f.putUInt(UInt(quad.count));
  for (const Plain &a : PlainArrays) {
    const Int n = Count(*this, a.group) * a.size;
    if ((c & a.bit) && n && !f.put(Array(g, a.bit), n)) return false;
  }
  for (const Packed &a : PackedArrays)
    if ((c & a.bit) && !SaveIndexes(f, static_cast<const Int *>(Array(g, a.bit)), Count(*this, a.group) * a.per,
                                    a.vertexIndexes ? vtx.count : 0))
      return false;
  return f.is();
}

Bool MeshGeometry::load(File &f) {
  del();
  UInt version, c, counts[4];
  if (!f.getVarUInt(version) || version > 1) return false;
  if (version == 0 && !f.skip(1)) return false;
  if (!f.get(&c, 4) || !f.get(counts, 16)) return false;
  c &= ~VTX_DUP;
  // Damaged counts could ask for huge blocks: every stored array takes bytes of the file.
  Long need = 0;
  for (UInt n : counts)
    if (n > 0x7FFFFFFFu) return false;
  auto groupCount = [&](Int group) { return Long(counts[group]); };
  for (const Plain &a : PlainArrays)
    if (c & a.bit) need += groupCount(a.group) * a.size;
  for (const Packed &a : PackedArrays)
    if (c & a.bit) need += 1 + groupCount(a.group) * a.per;
  if (need > f.left()) return false;
  // A group with elements always carries its positions or indexes (they are made with it): without
  // them the counts would size arrays the stream never fills.
  const UInt required[4] = {VTX_POS, EDGE_IND, TRI_IND, QUAD_IND};
  for (Int group = 0; group < 4; group++)
    if (counts[group] && !(c & required[group])) return false;
  create(Int(counts[0]), Int(counts[1]), Int(counts[2]), Int(counts[3]), c);
  for (const Plain &a : PlainArrays) {
    const Int n = Count(*this, a.group) * a.size;
    if ((c & a.bit) && n && !f.get(Array(*this, a.bit), n)) {
      del();
      return false;
    }
  }
  for (const Packed &a : PackedArrays) {
    if (!(c & a.bit)) continue;
    Int *data = static_cast<Int *>(Array(*this, a.bit));
    const Int n = Count(*this, a.group) * a.per;
    if (!LoadIndexes(f, data, n)) {
      del();
      return false;
    }
    // The tools index the vertex arrays with these: a stray value would read past them.
    if (a.vertexIndexes) {
      // Eight running maxima: not one chain of dependent compares.
      UInt top[8] = {}, m = 0;
      Int i = 0;
      for (; i + 8 <= n; i += 8)
        for (Int k = 0; k < 8; k++) top[k] = UInt(data[i + k]) > top[k] ? UInt(data[i + k]) : top[k];
      for (; i < n; i++) top[0] = UInt(data[i]) > top[0] ? UInt(data[i]) : top[0];
      for (UInt t : top) m = t > m ? t : m;
      if (n && m >= UInt(vtx.count)) {
        del();
        return false;
      }
    }
  }
  if (version == 0 && vtx.color)
    for (Int i = 0; i < vtx.count; i++) std::swap(vtx.color[i].r, vtx.color[i].b);
  return true;
}

} // namespace KV
