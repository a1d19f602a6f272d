// Mesh geometry data model: the component table, allocation, copies and merges, face extraction,
// the weld, bone maps and weights, the vertex record and the index utilities.
#include "mesh/MeshGeometry.h"
#include "mesh/Skeleton.h"

#include "misc/File.h"
#include "math/Triangle.h"
#include "misc/Memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace KV {

// --- component table ---

namespace {

// One row per component bit: the bit, the group whose count sizes the array, and the bytes of one
// element. Allocation, freeing, copies and merges loop over these rows instead of naming arrays,
// so a component needs both a row here and a case in Slot.
struct Comp {
  UInt bit;
  Int group; // 0 vertexes, 1 edges, 2 triangles, 3 quads
  // Bytes per element. Arrays are allocated and moved as raw blocks of count * size bytes, so this
  // must equal the size of the element type the record points to.
  Int size;
};

// Every bit, grouped; the order inside a group is the order of the record's arrays.
const Comp Comps[] = {
    {VTX_POS, 0, 12},       {VTX_NRM, 0, 12},      {VTX_TAN, 0, 12},      {VTX_BIN, 0, 12},
    {VTX_HLP, 0, 12},       {VTX_TEX0, 0, 8},      {VTX_TEX1, 0, 8},      {VTX_TEX2, 0, 8},
    {VTX_COLOR, 0, 4},      {VTX_MATERIAL, 0, 4},  {VTX_MATRIX, 0, 4},    {VTX_BLEND, 0, 4},
    {VTX_SIZE, 0, 4},       {VTX_FLAG, 0, 1},      {VTX_DUP, 0, 4},       {EDGE_IND, 1, 8},
    {EDGE_ADJ_FACE, 1, 8},  {EDGE_NRM, 1, 12},     {EDGE_FLAG, 1, 1},     {EDGE_ID, 1, 8},
    {TRI_IND, 2, 12},       {TRI_ADJ_FACE, 2, 12}, {TRI_ADJ_EDGE, 2, 12}, {TRI_NRM, 2, 12},
    {TRI_FLAG, 2, 1},       {TRI_ID, 2, 8},        {QUAD_IND, 3, 16},     {QUAD_ADJ_FACE, 3, 16},
    {QUAD_ADJ_EDGE, 3, 16}, {QUAD_NRM, 3, 12},     {QUAD_FLAG, 3, 1},     {QUAD_ID, 3, 8},
};
static_assert(sizeof(Comps) / sizeof(Comps[0]) == 32, "every bit has an array");

// Indexed by Comp::group, so the order has to follow the group numbers.
const UInt GroupMask[4] = {VTX_ALL, EDGE_ALL, TRI_ALL, QUAD_ALL};

} // namespace

// The array pointer of a component bit; a block of bytes regardless of the element type.
static Ptr *Slot(MeshGeometry &g, UInt bit) {
  // Takes the pointer by reference, so the result is the address of the record's own field and a
  // write through it changes the geometry.
  auto p = [](auto *&ptr) { return reinterpret_cast<Ptr *>(&ptr); };
  switch (bit) {
    case VTX_POS: return p(g.vtx.pos);
    case VTX_NRM: return p(g.vtx.nrm);
    case VTX_TAN: return p(g.vtx.tan);
    case VTX_BIN: return p(g.vtx.bin);
    case VTX_HLP: return p(g.vtx.hlp);
    case VTX_TEX0: return p(g.vtx.tex0);
    case VTX_TEX1: return p(g.vtx.tex1);
    case VTX_TEX2: return p(g.vtx.tex2);
    case VTX_COLOR: return p(g.vtx.color);
    case VTX_MATERIAL: return p(g.vtx.material);
    case VTX_MATRIX: return p(g.vtx.matrix);
    case VTX_BLEND: return p(g.vtx.blend);
    case VTX_SIZE: return p(g.vtx.size);
    case VTX_FLAG: return p(g.vtx.flag);
    case VTX_DUP: return p(g.vtx.dup);
    case EDGE_IND: return p(g.edge.ind);
    case EDGE_ADJ_FACE: return p(g.edge.adjFace);
    case EDGE_NRM: return p(g.edge.nrm);
    case EDGE_FLAG: return p(g.edge.flag);
    case EDGE_ID: return p(g.edge.id);
    case TRI_IND: return p(g.tri.ind);
    case TRI_ADJ_FACE: return p(g.tri.adjFace);
    case TRI_ADJ_EDGE: return p(g.tri.adjEdge);
    case TRI_NRM: return p(g.tri.nrm);
    case TRI_FLAG: return p(g.tri.flag);
    case TRI_ID: return p(g.tri.id);
    case QUAD_IND: return p(g.quad.ind);
    case QUAD_ADJ_FACE: return p(g.quad.adjFace);
    case QUAD_ADJ_EDGE: return p(g.quad.adjEdge);
    case QUAD_NRM: return p(g.quad.nrm);
    case QUAD_FLAG: return p(g.quad.flag);
    case QUAD_ID: return p(g.quad.id);
  }
  // Reached for zero or for several bits at once. Callers dereference the result without a test,
  // so they must pass a single bit, as the rows of Comps do.
  return nullptr;
}
// The const_cast only lets Slot be reused; the field is read and not written.
static CPtr SlotValue(const MeshGeometry &g, UInt bit) { return *Slot(const_cast<MeshGeometry &>(g), bit); }

static Int &GroupCount(MeshGeometry &g, Int group) {
  // The count comes back by reference because dropComponents resets it through this call.
  switch (group) {
    case 0: return g.vtx.count;
    case 1: return g.edge.count;
    case 2: return g.tri.count;
    default: return g.quad.count;
  }
}
static Int GroupCount(const MeshGeometry &g, Int group) { return GroupCount(const_cast<MeshGeometry &>(g), group); }

// --- the record ---

void MeshGeometry::zero() { FillZero(this, Int(sizeof(*this))); }
MeshGeometry::MeshGeometry() { zero(); }
MeshGeometry::MeshGeometry(MeshGeometry &&src) noexcept {
  // The swap hands this object's bytes to src, so they must already be the empty state; otherwise
  // src would be left holding indeterminate pointers.
  zero();
  swap(src);
}
MeshGeometry &MeshGeometry::operator=(MeshGeometry &&src) noexcept {
  if (this != &src) {
    // Emptied before the swap, so src ends up with an empty geometry and not with this one's old
    // arrays.
    del();
    swap(src);
  }
  return *this;
}
// Exchanges the two objects byte by byte, so arrays change owner without being copied. This holds
// only while no member points into its own object.
void MeshGeometry::swap(MeshGeometry &other) { SwapBytes(this, &other, Int(sizeof(*this))); }

UInt MeshGeometry::components() const {
  // A component is present exactly when its pointer is set; there is no separate mask to keep in
  // step.
  UInt c = 0;
  for (const Comp &k : Comps)
    if (SlotValue(*this, k.bit)) c |= k.bit;
  return c;
}

MeshGeometry &MeshGeometry::addComponents(UInt c) {
  // Arrays that already exist keep their contents. New ones are sized by the current group counts,
  // so the counts have to be set before this call, as create and copy do.
  for (const Comp &k : Comps)
    if ((c & k.bit) && !*Slot(*this, k.bit)) *Slot(*this, k.bit) = AllocBytes(GroupCount(*this, k.group) * k.size);
  return *this;
}

MeshGeometry &MeshGeometry::dropComponents(UInt c) {
  for (const Comp &k : Comps)
    if (c & k.bit) FreeBytes(*Slot(*this, k.bit));
  // A group's count goes to zero only when its last array is gone: dropping the triangle normals
  // leaves tri.count alone as long as tri.ind remains.
  UInt have = components();
  for (Int g = 0; g < 4; g++)
    if (!(have & GroupMask[g])) GroupCount(*this, g) = 0;
  return *this;
}

MeshGeometry &MeshGeometry::del() {
  for (const Comp &k : Comps) FreeBytes(*Slot(*this, k.bit));
  vtx.count = edge.count = tri.count = quad.count = 0;
  return *this;
}

MeshGeometry &MeshGeometry::create(Int vtxs, Int edges, Int tris, Int quads, UInt c) {
  del();
  // Negative counts become 0. All four are set before addComponents, which sizes the arrays by
  // them.
  vtx.count = Max(vtxs, 0);
  edge.count = Max(edges, 0);
  tri.count = Max(tris, 0);
  quad.count = Max(quads, 0);
  return addComponents(c | GEOM_REQUIRED);
}
MeshGeometry &MeshGeometry::createZeroed(Int vtxs, Int edges, Int tris, Int quads, UInt c) {
  // Overwrites the fields without freeing anything, so that the del in create meets null pointers
  // even if the memory was never initialised. A geometry that owns arrays must use create instead,
  // or those arrays are lost.
  zero();
  return create(vtxs, edges, tris, quads, c);
}

MeshGeometry &MeshGeometry::copy(const MeshGeometry &src, UInt c) {
  // The del below would free the source when both are the same object, so a self-copy only trims
  // the components.
  if (&src == this) return keepOnly(c);
  del();
  vtx.count = src.vtx.count;
  edge.count = src.edge.count;
  tri.count = src.tri.count;
  quad.count = src.quad.count;
  addComponents((c & src.components()) | GEOM_REQUIRED);
  for (const Comp &k : Comps) {
    Ptr d = *Slot(*this, k.bit);
    CPtr s = SlotValue(src, k.bit);
    if (d && s) MoveBytes(d, s, GroupCount(*this, k.group) * k.size);
  }
  return *this;
}

void MeshGeometries::setNum(Int n) {
  n = Max(n, 0);
  if (n == count) return;
  MeshGeometry *d = n ? new MeshGeometry[n] : nullptr;
  // Contents move by swap, so no array is copied; elements past the new count are destroyed with
  // the old block. Pointers to elements do not survive a change of size.
  for (Int i = 0; i < Min(n, count); i++) d[i].swap(data[i]);
  delete[] data;
  data = d;
  count = n;
}
void MeshGeometries::del() {
  delete[] data;
  data = nullptr;
  count = 0;
}

// --- merging ---

MeshGeometry &MeshGeometry::createMerged(const MeshGeometry *src, Int n, UInt c, Bool ids) {
  // First pass: total the counts of each group and collect the components found in at least one
  // source, so the result is allocated once at its final size.
  Int counts[4] = {0, 0, 0, 0};
  UInt all = 0;
  for (Int s = 0; s < n; s++) {
    for (Int g = 0; g < 4; g++) counts[g] += GroupCount(src[s], g);
    all |= src[s].components();
  }
  // Derived components are left out of the result. Face ids are added on request even if no source
  // has them.
  UInt want = (c & all & ~UInt(GEOM_DERIVED)) | GEOM_REQUIRED;
  if (ids) want |= EDGE_ID | TRI_ID | QUAD_ID;
  // Built aside and swapped in at the end, so this geometry may itself be one of the sources.
  MeshGeometry out;
  out.create(counts[0], counts[1], counts[2], counts[3], want);

  // The next free element of each group in the result; it advances by the source's counts even for
  // arrays that source lacks, which keeps all arrays of a group aligned.
  Int at[4] = {0, 0, 0, 0};
  Int vtxBase = 0;
  for (Int s = 0; s < n; s++) {
    const MeshGeometry &g = src[s];
    for (const Comp &k : Comps) {
      Byte *d = static_cast<Byte *>(*Slot(out, k.bit));
      if (!d) continue;
      Int cnt = GroupCount(g, k.group);
      d += Long(at[k.group]) * k.size;
      const Byte *sv = static_cast<const Byte *>(SlotValue(g, k.bit));
      Bool isId = k.bit == EDGE_ID || k.bit == TRI_ID || k.bit == QUAD_ID;
      // Requested ids replace those the sources carry: with several sources each face gets its
      // source number on both sides, so faces of the third get (2, 2), and a lone source gets
      // zeroes.
      if (isId && ids) {
        if (n == 1) {
          FillZero(d, cnt * k.size);
        } else {
          VecI2 *id = reinterpret_cast<VecI2 *>(d);
          for (Int i = 0; i < cnt; i++) id[i] = VecI2(s, s);
        }
        continue;
      }
      // An array that only other sources have is zeroed over this source's range, so no element
      // stays unset.
      if (sv)
        MoveBytes(d, sv, cnt * k.size);
      else
        FillZero(d, cnt * k.size);
      // Indexes count from their own source's first vertex and must be shifted past the vertexes
      // already placed. With 8 vertexes in the first source, index 3 of the second becomes 11. The
      // first source needs no shift, and zero-filled indexes get none.
      if (n > 1 && sv && vtxBase && (k.bit == EDGE_IND || k.bit == TRI_IND || k.bit == QUAD_IND)) {
        Int *ind = reinterpret_cast<Int *>(d);
        Int per = k.size / 4;
        for (Int i = 0; i < cnt * per; i++) ind[i] += vtxBase;
      }
    }
    for (Int grp = 0; grp < 4; grp++) at[grp] += GroupCount(g, grp);
    vtxBase += g.vtx.count;
  }
  swap(out);
  return *this;
}

// --- masked copies ---

// The marked elements of one array, packed, gathered through the list of their indexes.
template <Int Size> void CopyListed(Byte *d, const Byte *s, const Int *list, Int count) {
  // The size is a template constant so that memcpy has a fixed length and can become a plain load
  // and store. The destination must have room for count elements.
  for (Int j = 0; j < count; j++) std::memcpy(d + Long(j) * Size, s + Long(list[j]) * Size, Size);
}

// The listed elements of every array of the group that both sides have, in the list's order;
// without a list, all of them.
static void CopyGroupListed(MeshGeometry &dest, const MeshGeometry &src, const Int *list, Int listed, Int group) {
  const Int n = GroupCount(src, group);
  for (const Comp &k : Comps) {
    if (k.group != group) continue;
    Byte *d = static_cast<Byte *>(*Slot(dest, k.bit));
    const Byte *s = static_cast<const Byte *>(SlotValue(src, k.bit));
    // Arrays missing on either side are passed over; a destination array the source lacks is left
    // for the caller to fill.
    if (!d || !s) continue;
    if (!list) {
      MoveBytes(d, s, n * k.size);
      continue;
    }
    switch (k.size) {
      case 1: CopyListed<1>(d, s, list, listed); break;
      case 4: CopyListed<4>(d, s, list, listed); break;
      case 8: CopyListed<8>(d, s, list, listed); break;
      case 12: CopyListed<12>(d, s, list, listed); break;
      case 16: CopyListed<16>(d, s, list, listed); break;
      default:
        for (Int j = 0; j < listed; j++) std::memcpy(d + Long(j) * k.size, s + Long(list[j]) * k.size, size_t(k.size));
    }
  }
}

static void CopyGroup(MeshGeometry &dest, const MeshGeometry &src, const Byte *mask, Int group) {
  const Int n = GroupCount(src, group);
  // Every element marked is a plain copy.
  const Int marked = mask ? CountMask(mask, n) : n;
  if (marked == n) return CopyGroupListed(dest, src, nullptr, n, group);
  // The marked indexes, listed once for every array of the group: each index is written and the
  // list advances past the marked ones, so that scattered marks cost no branch per element.
  std::vector<Int> list(static_cast<size_t>(marked));
  // Stopping at k == marked keeps the unconditional write inside the list. Marks 0,1,0,1 write 0,
  // then 1 over it, then 2, then 3 over that, leaving 1,3.
  for (Int i = 0, k = 0; i < n && k < marked; i++) {
    list[size_t(k)] = i;
    k += mask[i] ? 1 : 0;
  }
  CopyGroupListed(dest, src, list.data(), marked, group);
}
void CopyVertexes(MeshGeometry &dest, const MeshGeometry &src, const Byte *mask) { CopyGroup(dest, src, mask, 0); }
void CopyEdges(MeshGeometry &dest, const MeshGeometry &src, const Byte *mask) { CopyGroup(dest, src, mask, 1); }
void CopyTriangles(MeshGeometry &dest, const MeshGeometry &src, const Byte *mask) { CopyGroup(dest, src, mask, 2); }
void CopyQuads(MeshGeometry &dest, const MeshGeometry &src, const Byte *mask) { CopyGroup(dest, src, mask, 3); }

// --- face extraction ---

void MeshGeometry::createFromFaces(MeshGeometry &dest, const Byte *edgeMask, const Byte *triMask, const Byte *quadMask,
                                   UInt c) const {
  std::vector<Byte> used(size_t(vtx.count), 0);
  auto mark = [&](Int v) {
    // The unsigned comparison rejects negative indexes along with those past the end.
    if (UInt(v) < UInt(vtx.count)) used[size_t(v)] = 1;
  };
  if (edgeMask && edge.ind)
    for (Int i = 0; i < edge.count; i++)
      if (edgeMask[i]) mark(edge.ind[i].x), mark(edge.ind[i].y);
  if (triMask && tri.ind)
    for (Int i = 0; i < tri.count; i++)
      if (triMask[i]) mark(tri.ind[i].x), mark(tri.ind[i].y), mark(tri.ind[i].z);
  if (quadMask && quad.ind)
    for (Int i = 0; i < quad.count; i++)
      if (quadMask[i]) mark(quad.ind[i].x), mark(quad.ind[i].y), mark(quad.ind[i].z), mark(quad.ind[i].w);

  const Byte *vm = used.empty() ? nullptr : used.data();
  // dest is touched only at the end, so it may be this very geometry.
  MeshGeometry out;
  out.create(CountMask(vm, vtx.count), edgeMask ? CountMask(edgeMask, edge.count) : 0,
             triMask ? CountMask(triMask, tri.count) : 0, quadMask ? CountMask(quadMask, quad.count) : 0,
             (c & components() & ~UInt(GEOM_DERIVED)) | GEOM_REQUIRED);
  // An empty group must be skipped here: a null mask means "copy everything" to the copy
  // functions, whereas a null face mask in this function means "take none", and out has no room
  // for the elements.
  if (out.vtx.count) CopyVertexes(out, *this, vm);
  if (out.edge.count) CopyEdges(out, *this, edgeMask);
  if (out.tri.count) CopyTriangles(out, *this, triMask);
  if (out.quad.count) CopyQuads(out, *this, quadMask);
  // The copied faces still hold old vertex numbers. If vertexes 2, 5 and 6 were marked, remap
  // turns them into 0, 1 and 2; an index outside the source becomes -1.
  std::vector<Int> remap(size_t(vtx.count), 0);
  if (vtx.count) MaskToRemap(remap.data(), vm, vtx.count);
  auto map = [&](Int *ind, Int n) {
    for (Int i = 0; i < n; i++) ind[i] = UInt(ind[i]) < UInt(vtx.count) ? remap[size_t(ind[i])] : -1;
  };
  if (out.edge.ind) map(&out.edge.ind->x, out.edge.count * 2);
  if (out.tri.ind) map(&out.tri.ind->x, out.tri.count * 3);
  if (out.quad.ind) map(&out.quad.ind->x, out.quad.count * 4);
  dest.swap(out); // out now holds dest's old content and deletes it
}

void MeshGeometry::extractFaceId(MeshGeometry &dest, Int id, UInt c) const {
  auto marks = [id](const VecI2 *ids, Int n) {
    // Without an id array nothing is marked, so that kind of face is left out of the result.
    std::vector<Byte> m(size_t(n), 0);
    if (ids)
      for (Int i = 0; i < n; i++) m[size_t(i)] = Byte(ids[i].x == id || ids[i].y == id);
    return m;
  };
  std::vector<Byte> e = marks(edge.id, edge.count), t = marks(tri.id, tri.count), q = marks(quad.id, quad.count);
  createFromFaces(dest, e.data(), t.data(), q.data(), c);
  if (dest.edge.flag && dest.edge.id)
    for (Int i = 0; i < dest.edge.count; i++) {
      // The two low flag bits are rebuilt to say which side carries the id: 2 for x, 1 for y, both
      // if both do. An edge with ids (7, 3) and flag 0x13, extracted for id 7, ends with 0x12; the
      // higher bits pass through.
      Byte f = Byte(dest.edge.flag[i] & ~3);
      if (dest.edge.id[i].x == id) f |= 2;
      if (dest.edge.id[i].y == id) f |= 1;
      dest.edge.flag[i] = f;
    }
}

// --- the weld ---

MeshGeometry &MeshGeometry::mergeVertexes(UInt c, Flt epsilon, Bool removeDegenerate) {
  if (epsilon < 0) return *this;
  findDuplicateVertexes(c, epsilon);
  const Int n = vtx.count;
  // The kept vertexes' marks and new indexes in one pass (MaskToRemap's numbering), then the
  // others' from the vertexes they duplicate.
  // The list of the kept ones is written for every vertex and advances past the kept.
  std::vector<Byte> mask(static_cast<size_t>(n));
  std::vector<Int> remap(static_cast<size_t>(n)), kept(static_cast<size_t>(n) + 1);
  Int keep = 0;
  // With dup = 0,1,0,3 this gives mask 1,1,0,1, remap 0,1,2,2 and kept 0,1,3. The 2 given to
  // vertex 2 is provisional.
  for (Int i = 0; i < n; i++) {
    const Byte stays = Byte(vtx.dup[i] == i);
    mask[size_t(i)] = stays;
    remap[size_t(i)] = keep;
    kept[size_t(keep)] = i;
    keep += stays;
  }
  if (keep == n) return dropComponents(GEOM_DERIVED);
  // Runs after the first pass because it needs the kept vertexes' final numbers. In the example
  // above vertex 2 takes remap[0], which is 0.
  for (Int i = 0; i < n; i++)
    if (!mask[size_t(i)]) remap[size_t(i)] = remap[size_t(vtx.dup[i])];
  dropComponents(GEOM_DERIVED);
  // Read after the drop, so the welded geometry is not allocated with derived arrays.
  const UInt have = components();

  // Faces after the remap: quads of four distinct corners stay, of three become triangles.
  auto R = [&](Int v) { return UInt(v) < UInt(n) ? remap[size_t(v)] : v; };
  std::vector<Byte> quadKeep(size_t(quad.count), 0);
  struct FromQuad {
    Int quad;
    VecI ind;
  };
  std::vector<FromQuad> made;
  for (Int i = 0; i < quad.count && quad.ind; i++) {
    Int q[4] = {R(quad.ind[i].x), R(quad.ind[i].y), R(quad.ind[i].z), R(quad.ind[i].w)};
    // Collects the distinct corners in their original order, which keeps the winding. Corners
    // 4,7,7,9 give the triangle 4,7,9; a quad with two or fewer distinct corners disappears.
    Int d[4], nd = 0;
    for (Int k = 0; k < 4; k++) {
      Bool seen = false;
      for (Int j = 0; j < nd; j++) seen |= d[j] == q[k];
      if (!seen) d[nd++] = q[k];
    }
    if (nd == 4)
      quadKeep[size_t(i)] = 1;
    else if (nd == 3)
      made.push_back({i, VecI(d[0], d[1], d[2])});
  }
  // The kept triangles' remapped corners, in order, as they are found.
  std::vector<Byte> triKeep(size_t(tri.count), 0);
  std::vector<VecI> keptTri(size_t(tri.count) + 1);
  Int keptTris = 0;
  for (Int i = 0; i < tri.count && tri.ind; i++) {
    Int a = R(tri.ind[i].x), b = R(tri.ind[i].y), cc = R(tri.ind[i].z);
    // A triangle with two equal corners has collapsed and is dropped. Its slot in keptTri is
    // overwritten by the next one, since the count does not advance.
    const Byte stays = Byte(a != b && b != cc && a != cc);
    triKeep[size_t(i)] = stays;
    keptTri[size_t(keptTris)] = VecI(a, b, cc);
    keptTris += stays;
  }
  std::vector<Byte> edgeKeep(size_t(edge.count), 0);
  for (Int i = 0; i < edge.count && edge.ind; i++) edgeKeep[size_t(i)] = Byte(R(edge.ind[i].x) != R(edge.ind[i].y));

  UInt want = have;
  // Triangles made from quads should keep the quad's normal, flag and id, so the triangle group
  // gains those arrays if only the quads had them.
  if (!made.empty()) {
    if (have & QUAD_NRM) want |= TRI_NRM;
    if (have & QUAD_FLAG) want |= TRI_FLAG;
    if (have & QUAD_ID) want |= TRI_ID;
  }
  MeshGeometry out;
  out.create(keep, CountMask(edgeKeep.data(), edge.count), keptTris + Int(made.size()),
             CountMask(quadKeep.data(), quad.count), want);
  // Uses the list built above, which saves counting and listing the vertex marks again.
  CopyGroupListed(out, *this, kept.data(), keep, 0);
  CopyEdges(out, *this, edgeKeep.data());
  CopyQuads(out, *this, quadKeep.data());
  // The kept triangles first (zeroes where the source lacks an array), then those from quads.
  if (keptTris) {
    CopyTriangles(out, *this, triKeep.data());
    if (out.tri.nrm && !tri.nrm) ZeroVecs(out.tri.nrm, keptTris);
    if (out.tri.flag && !tri.flag) FillZero(out.tri.flag, keptTris);
    if (out.tri.id && !tri.id) FillZero(out.tri.id, keptTris * 8);
  }
  for (size_t m = 0; m < made.size(); m++) {
    // Triangles from quads sit after the kept ones. Where the quads lack an array the triangles
    // have, a neutral value is stored so the element is not left unset.
    Int t = keptTris + Int(m), q = made[m].quad;
    out.tri.ind[t] = made[m].ind;
    if (out.tri.nrm) out.tri.nrm[t] = quad.nrm ? quad.nrm[q] : Vec(0, 0, 0);
    if (out.tri.flag) out.tri.flag[t] = quad.flag ? quad.flag[q] : 0;
    if (out.tri.id) out.tri.id[t] = quad.id ? quad.id[q] : VecI2(-1, -1);
  }
  auto map = [&](Int *ind, Int cnt) {
    for (Int i = 0; i < cnt; i++) ind[i] = R(ind[i]);
  };
  // Edges and quads were copied with their old vertex numbers and are renumbered here.
  if (out.edge.ind) map(&out.edge.ind->x, out.edge.count * 2);
  // Only the first keptTris entries are written, with corners already remapped. The ones from
  // quads were stored in new numbers, and mapping them again would point them at wrong vertexes.
  if (out.tri.ind)
    for (Int i = 0; i < keptTris; i++) out.tri.ind[i] = keptTri[size_t(i)];
  if (out.quad.ind) map(&out.quad.ind->x, out.quad.count * 4);
  swap(out);
  if (removeDegenerate) removeDegenerateFaces();
  return *this;
}

namespace {

// Triangle::valid settled in double where the float test cannot come out otherwise: 1 valid, 0
// not, -1 too near the limit to tell. Every corner's distance from the line through the other two
// is twice the area over the opposite side, so the nearest corner is the one across the longest
// side. The float test's distance is within 30 units in the last place of the longest side of that
// value (the side's direction rounds to a few units, its product with the corner's offset and the
// difference to a few more); the margin is 256 of them. Sides too short or too long for that
// bound, and anything not finite, are left to the float test.
Int TriangleValidity(const Vec &p0, const Vec &p1, const Vec &p2) {
  const Dbl ax = Dbl(p0.x) - p1.x, ay = Dbl(p0.y) - p1.y, az = Dbl(p0.z) - p1.z; // p0 - p1
  const Dbl bx = Dbl(p2.x) - p1.x, by = Dbl(p2.y) - p1.y, bz = Dbl(p2.z) - p1.z; // p2 - p1
  // The third side comes from the other two: (p2 - p1) - (p0 - p1) = p2 - p0.
  const Dbl cx = bx - ax, cy = by - ay, cz = bz - az;                             // p2 - p0
  const Dbl a2 = ax * ax + ay * ay + az * az, b2 = bx * bx + by * by + bz * bz, c2 = cx * cx + cy * cy + cz * cz;
  const Dbl longest = std::max(a2, std::max(b2, c2)), shortest = std::min(a2, std::min(b2, c2));
  // Squared lengths, so this admits sides between 1e-15 and 1e15. The condition is written as a
  // negation because comparisons with NaN are false, which sends NaN to the -1 answer too.
  if (!(shortest > 1e-30 && longest < 1e30)) return -1;
  // The cross product's length is twice the area. For a 3-4-5 right triangle area2 is 144 and
  // longest 25; 144 / 25 = 5.76 is the square of 2.4, the distance of the nearest corner from its
  // opposite side.
  const Dbl nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
  const Dbl area2 = nx * nx + ny * ny + nz * nz; // (twice the area) squared
  // With m = 256 units of the longest side L, the tests are area2 > (EPS + m)^2 L^2 and
  // area2 < (EPS - m)^2 L^2 (when EPS > m), on bounds of the squares that need no root:
  // 2 EPS m lies within EPS^2 / 1024 + 1024 m^2.
  const Dbl eps2 = Dbl(EPS) * Dbl(EPS), m2 = longest * (256.0 / 16777216.0) * (256.0 / 16777216.0) + 1e-60;
  if (area2 > (eps2 * (1 + 1.0 / 1024) + 1025 * m2) * longest) return 1;
  // The guard on m2 limits this answer to triangles whose margin is smaller than EPS; beyond that
  // the lower limit means nothing and the float test decides.
  if (m2 < eps2 && area2 < (eps2 * (1 - 1.0 / 1024) - 1023 * m2) * longest) return 0;
  return -1;
}

} // namespace

MeshGeometry &MeshGeometry::removeDegenerateFaces() {
  if (!vtx.pos) return *this;
  auto in = [&](Int v) { return UInt(v) < UInt(vtx.count); };
  auto triValid = [&](Int a, Int b, Int c) {
    // Range and equality are checked first, because the positions may only be read for valid
    // indexes.
    if (!in(a) || !in(b) || !in(c) || a == b || b == c || a == c) return false;
    const Int sure = TriangleValidity(vtx.pos[a], vtx.pos[b], vtx.pos[c]);
    // The float test below runs only for the few triangles too close to the limit.
    if (sure >= 0) return sure == 1;
    Triangle t;
    t.p0 = vtx.pos[a], t.p1 = vtx.pos[b], t.p2 = vtx.pos[c];
    return t.valid();
  };
  auto quadValid = [&](const VecI4 &f) {
    if (!in(f.x) || !in(f.y) || !in(f.z) || !in(f.w)) return false;
    Quadrangle q;
    q.p0 = vtx.pos[f.x], q.p1 = vtx.pos[f.y], q.p2 = vtx.pos[f.z], q.p3 = vtx.pos[f.w];
    return q.valid();
  };
  // With no index array all triangles start as unmarked, while quads start as kept and are cleared
  // one by one.
  std::vector<Byte> t(size_t(tri.count), Byte(tri.ind != nullptr)), q(size_t(quad.count), 1);
  for (Int i = 0; i < tri.count && tri.ind; i++) t[size_t(i)] = Byte(triValid(tri.ind[i].x, tri.ind[i].y, tri.ind[i].z));
  // An invalid quad gives the first valid of its triangles, or nothing; in descending quad order.
  struct FromQuad {
    Int quad;
    VecI ind;
  };
  std::vector<FromQuad> made;
  for (Int i = quad.count - 1; i >= 0 && quad.ind; i--) {
    const VecI4 &f = quad.ind[i];
    if (quadValid(f)) continue;
    q[size_t(i)] = 0;
    // The four triangles that either diagonal cuts from the quad. If x and w are the same vertex,
    // the first candidate fails on equal corners and y,z,w is tried next. At most one is taken per
    // quad.
    for (const VecI &c : {VecI(f.x, f.y, f.w), VecI(f.y, f.z, f.w), VecI(f.x, f.y, f.z), VecI(f.z, f.w, f.x)})
      if (triValid(c.x, c.y, c.z)) {
        made.push_back({i, c});
        break;
      }
  }
  const Int tKeep = CountMask(t.data(), tri.count), qKeep = CountMask(q.data(), quad.count);
  // With nothing to remove the geometry stays untouched, adjacency included.
  if (tKeep == tri.count && qKeep == quad.count) return *this;
  // Removing faces shifts the numbers of those behind them, so adjacency arrays would refer to
  // wrong faces and are not carried over.
  const UInt have = components() & ~UInt(GEOM_ADJACENCY);
  UInt want = have;
  if (!made.empty()) {
    if (have & QUAD_NRM) want |= TRI_NRM;
    if (have & QUAD_FLAG) want |= TRI_FLAG;
    if (have & QUAD_ID) want |= TRI_ID;
  }
  MeshGeometry out;
  out.create(vtx.count, edge.count, tKeep + Int(made.size()), qKeep, want);
  // Vertexes and edges are all kept, so vertex numbers do not change and the copied face indexes
  // need no remap.
  CopyVertexes(out, *this);
  CopyEdges(out, *this);
  CopyQuads(out, *this, q.data());
  if (tKeep) CopyTriangles(out, *this, t.data());
  auto normal = [&](const VecI &c) { return TriangleNormal(vtx.pos[c.x], vtx.pos[c.y], vtx.pos[c.z]); };
  for (Int i = 0; i < tKeep; i++) { // arrays the triangles gain from their quads
    // Where the triangles had no normals but the quads did, the kept triangles get theirs computed
    // from the positions.
    if (out.tri.nrm && !tri.nrm) out.tri.nrm[i] = normal(out.tri.ind[i]);
    if (out.tri.flag && !tri.flag) out.tri.flag[i] = 0;
    if (out.tri.id && !tri.id) out.tri.id[i] = VecI2(0, 0);
  }
  for (size_t m = 0; m < made.size(); m++) {
    const Int i = tKeep + Int(m), from = made[m].quad;
    out.tri.ind[i] = made[m].ind;
    if (out.tri.nrm) out.tri.nrm[i] = quad.nrm ? quad.nrm[from] : normal(made[m].ind);
    if (out.tri.flag) out.tri.flag[i] = quad.flag ? quad.flag[from] : 0;
    if (out.tri.id) out.tri.id[i] = quad.id ? quad.id[from] : VecI2(0, 0);
  }
  swap(out);
  return *this;
}

// --- bones ---

MeshGeometry &MeshGeometry::remapBones(const Memc<Byte> &map) {
  if (!vtx.matrix) return *this;
  for (Int i = 0; i < vtx.count; i++)
    for (Byte &b : vtx.matrix[i].c) {
      // Stored bones are one-based with 0 for none, while map is indexed and valued from zero. A
      // byte of 3 reads map[2]; if that is 5, the byte becomes 6. An entry of 255, or a bone past
      // the end of the map, becomes none.
      if (!b) continue;
      Int k = b - 1;
      b = k < map.count ? (map[k] == 255 ? 0 : Byte(map[k] + 1)) : 0;
    }
  return *this;
}

void ReduceBoneWeights(Memc<BoneWeight> &pairs, Byte matrix[4], Flt &blend, BoneDistanceFunc distance,
                       const void *user) {
  // Heaviest first. The sort is stable, so bones of equal weight keep their order and the result
  // does not depend on the sort's internals.
  auto sort = [&] {
    std::stable_sort(static_cast<BoneWeight *>(pairs.data), static_cast<BoneWeight *>(pairs.data) + pairs.count,
                     [](const BoneWeight &a, const BoneWeight &b) { return a.weight > b.weight; });
  };
  sort();
  matrix[0] = matrix[1] = matrix[2] = matrix[3] = 0;
  blend = 0;
  if (pairs.count == 0) return;
  if (pairs.count == 1) {
    // Both slots name the one bone, so the blend of 0 still selects it.
    matrix[0] = matrix[1] = Byte(pairs[0].bone);
    return;
  }
  // Drops the lightest bone until two remain, giving its weight to the nearest heavier ones.
  // Without a distance function the two heaviest are used and the rest ignored.
  if (distance)
    while (pairs.count >= 3) {
      Int last = pairs.count - 1;
      const BoneWeight gone = pairs[last];
      // Candidates: from the first up to two places before the removed one.
      Int best = 0x7FFFFFFF;
      std::vector<Int> nearest;
      // There are at least three pairs here, so one candidate is always examined, and it enters
      // even at the largest Int through the equality test. nearest is therefore never empty and
      // the division below is defined.
      for (Int i = 0; i <= last - 2; i++) {
        Int d = distance(user, pairs[i].bone - 1, gone.bone - 1);
        if (d < best) best = d, nearest.clear();
        if (d == best) nearest.push_back(i);
      }
      // Ties share equally. With weights 0.5, 0.3, 0.15, 0.05 and the first two equally near, each
      // gains 0.025, leaving 0.525, 0.325, 0.15.
      Flt share = gone.weight / Flt(nearest.size());
      for (Int i : nearest) pairs[i].weight += share;
      pairs.removeAt(last, true);
      // The added shares can change the order, and the next round must again find the lightest
      // pair last.
      sort();
    }
  Flt w0 = pairs[0].weight, w1 = pairs[1].weight;
  // Avoids dividing by zero; the matrix bytes and blend stay 0.
  if (w0 + w1 == 0) return;
  matrix[0] = Byte(pairs[0].bone);
  matrix[1] = Byte(pairs[1].bone);
  // The first bone's part of the two weights left: 0.6 and 0.2 give 0.75. The second bone has the
  // remainder.
  blend = w0 / (w0 + w1);
}

void ReduceBoneWeights(Memc<BoneWeight> &pairs, Byte matrix[4], Flt &blend, const Skeleton *skel) {
  // Captures nothing, so it converts to a plain function pointer; the skeleton travels through the
  // user argument.
  auto distance = [](const void *user, Int a, Int b) {
    Int d, steps;
    static_cast<const Skeleton *>(user)->boneDistance(a, b, d, steps);
    return d;
  };
  ReduceBoneWeights(pairs, matrix, blend, skel ? BoneDistanceFunc(distance) : nullptr, skel);
}

// --- the vertex record ---

MeshVertex &MeshVertex::get(const MeshGeometry &g, Int i) {
  // Cleared first, so components the geometry lacks, and every field for an index out of range,
  // read as zero.
  FillZero(this, Int(sizeof(*this)));
  if (UInt(i) >= UInt(g.vtx.count)) return *this;
  const auto &v = g.vtx;
  if (v.pos) pos = v.pos[i];
  if (v.nrm) nrm = v.nrm[i];
  if (v.tan) tan = v.tan[i];
  if (v.bin) bin = v.bin[i];
  if (v.hlp) hlp = v.hlp[i];
  if (v.tex0) tex0 = v.tex0[i];
  if (v.tex1) tex1 = v.tex1[i];
  if (v.tex2) tex2 = v.tex2[i];
  if (v.color) color = v.color[i];
  if (v.material) material = v.material[i];
  if (v.matrix) matrix = v.matrix[i];
  if (v.blend) blend = v.blend[i];
  if (v.size) size = v.size[i];
  return *this;
}

void MeshVertex::set(MeshGeometry &g, Int i) const {
  if (UInt(i) >= UInt(g.vtx.count)) return;
  auto &v = g.vtx;
  if (v.pos) v.pos[i] = pos;
  if (v.nrm) v.nrm[i] = nrm;
  if (v.tan) v.tan[i] = tan;
  if (v.bin) v.bin[i] = bin;
  if (v.hlp) v.hlp[i] = hlp;
  if (v.tex0) v.tex0[i] = tex0;
  if (v.tex1) v.tex1[i] = tex1;
  if (v.tex2) v.tex2[i] = tex2;
  if (v.color) v.color[i] = color;
  if (v.material) v.material[i] = material;
  if (v.matrix) v.matrix[i] = matrix;
  if (v.blend) v.blend[i] = blend;
  if (v.size) v.size[i] = size;
  // The slot now holds new data, so an earlier duplicate link no longer applies and the vertex
  // stands for itself.
  if (v.dup) v.dup[i] = i;
}

static Byte LerpByte(Byte a, Byte b, Flt s) {
  // Rounds to nearest: 10 to 20 at 0.25 gives 12.5, hence 13. The clamp matters when s lies
  // outside 0 to 1: 200 to 250 at 2 gives 300, stored as 255.
  Flt v = std::round(a + (Flt(b) - Flt(a)) * s);
  return Byte(v < 0 ? 0 : (v > 255 ? 255 : v));
}

MeshVertex &MeshVertex::lerp(const MeshVertex &a, const MeshVertex &b, Flt s) { return lerp(a, b, s, ~0u); }

MeshVertex &MeshVertex::lerp(const MeshVertex &a, const MeshVertex &b, Flt s, UInt c) {
  auto L = [s](const auto &x, const auto &y) { return x + (y - x) * s; };
  const Vec zero(0, 0, 0);
  const Vec2 zero2(0, 0);
  // The position is interpolated whatever the mask says; fields whose bit is missing from c become
  // zero.
  pos = L(a.pos, b.pos);
  // Interpolating two unit vectors shortens them, so directions are brought back to unit length.
  nrm = c & VTX_NRM ? Normalize(L(a.nrm, b.nrm)) : zero;
  tan = c & VTX_TAN ? Normalize(L(a.tan, b.tan)) : zero;
  bin = c & VTX_BIN ? Normalize(L(a.bin, b.bin)) : zero;
  hlp = c & VTX_HLP ? L(a.hlp, b.hlp) : zero;
  tex0 = c & VTX_TEX0 ? L(a.tex0, b.tex0) : zero2;
  tex1 = c & VTX_TEX1 ? L(a.tex1, b.tex1) : zero2;
  tex2 = c & VTX_TEX2 ? L(a.tex2, b.tex2) : zero2;
  color = c & VTX_COLOR ? Color(LerpByte(a.color.r, b.color.r, s), LerpByte(a.color.g, b.color.g, s),
                                LerpByte(a.color.b, b.color.b, s), LerpByte(a.color.a, b.color.a, s))
                        : Color(0, 0, 0, 0);
  for (Int k = 0; k < 4; k++) {
    material.c[k] = c & VTX_MATERIAL ? LerpByte(a.material.c[k], b.material.c[k], s) : 0;
    // Bone numbers cannot be interpolated, so the larger of the two is taken in each slot.
    matrix.c[k] = c & VTX_MATRIX ? Byte(Max(Int(a.matrix.c[k]), Int(b.matrix.c[k]))) : 0;
  }
  blend = c & VTX_BLEND ? L(a.blend, b.blend) : 0;
  size = c & VTX_SIZE ? L(a.size, b.size) : 0;
  return *this;
}

MeshVertex &MeshVertex::transform(const Matrix &m, const Matrix3x3 &n) {
  // Points go through m and directions through n. The directions are not normalised afterwards, so
  // a scaling n changes their length.
  pos = pos * m;
  hlp = hlp * m;
  nrm = nrm * n;
  tan = tan * n;
  bin = bin * n;
  return *this;
}

// --- index utilities ---

Int CountMask(const Byte *mask, Int n) {
  // Returns a sum of bytes, which equals the number of marks only for masks of 0 and 1. A null
  // mask counts as nothing marked.
  if (!mask) return 0;
  Int s = 0;
  for (Int i = 0; i < n; i++) s += mask[i];
  return s;
}

void MaskToRemap(Int *remap, const Byte *mask, Int n) {
  // Marked elements are numbered in order and the others' entries are left as they were. Mask
  // 0,1,1 sets remap[1] = 0 and remap[2] = 1.
  Int k = 0;
  for (Int i = 0; i < n; i++)
    if (mask[i]) remap[i] = k++;
}

void RemapIndexes(const Int *remap, Int *indexes, Int n) {
  // Indexes are not checked; each must lie within remap.
  for (Int i = 0; i < n; i++) indexes[i] = remap[indexes[i]];
}

void ZeroVecs(Vec *data, Int n) { FillZero(data, n * Int(sizeof(Vec))); }

static Int IndexWidth(Int limit) {
  // limit is one past the largest index, so 256 still fits 8 bits while 257 needs 16. A limit of
  // zero or less gives the full width.
  if (limit <= 0) return 32;
  if (limit <= 256) return 8;
  if (limit <= 65536) return 16;
  if (limit <= 16777216) return 24;
  return 32;
}

Bool SaveIndexes(File &f, const Int *data, Int count, Int limit) {
  const Int width = IndexWidth(limit), bytes = width / 8;
  // The width is stored ahead of the values, so LoadIndexes needs only the count.
  const Byte w = Byte(width);
  if (!f.put(&w, 1)) return false;
  std::vector<Byte> out(size_t(Max(count, 0)) * size_t(bytes));
  for (Int i = 0; i < count; i++) {
    UInt v = UInt(data[i]);
    // Low byte first. Bytes above the width are cut off, so values must lie from 0 to below limit
    // when a narrow width is chosen.
    for (Int b = 0; b < bytes; b++) out[size_t(i) * bytes + b] = Byte(v >> (8 * b));
  }
  return out.empty() || f.put(out.data(), Int(out.size()));
}

Bool LoadIndexes(File &f, Int *data, Int count) {
  Byte width;
  if (!f.get(&width, 1)) return false;
  if (width != 8 && width != 16 && width != 24 && width != 32) return false;
  const Int bytes = width / 8;
  // The remaining length is checked before reading, in Long so the product cannot overflow; a file
  // that is too short fails with data unwritten.
  if (count < 0 || f.left() < Long(count) * bytes) return false;
  if (!count) return true;
  // Read in place, then widened from the last value back: value i's bytes lie at or before the
  // four bytes it becomes, so no value is overwritten before it is read.
  Byte *in = reinterpret_cast<Byte *>(data);
  if (!f.get(in, count * bytes)) return false;
  switch (bytes) {
    case 1:
      for (Int i = count - 1; i >= 0; i--) data[i] = in[i];
      break;
    case 2:
      for (Int i = count - 1; i >= 0; i--) {
        UShort v;
        std::memcpy(&v, in + size_t(i) * 2, 2);
        data[i] = v;
      }
      break;
    case 3:
      for (Int i = count - 1; i >= 0; i--) {
        const Byte *p = in + size_t(i) * 3;
        data[i] = Int(UInt(p[0]) | UInt(p[1]) << 8 | UInt(p[2]) << 16);
      }
      break;
    default: break; // 32-bit values are read as they are
  }
  return true;
}

void ReplacePointer(Memc<Ptr> &list, Ptr from, Ptr to) {
  for (Int i = 0; i < list.count; i++)
    if (list[i] == from) list[i] = to;
}

Int RemoveSwapLast(Memc<Int> &list, Int value) {
  Int i = 0;
  for (; i < list.count; i++)
    if (list[i] == value) {
      // Fills the gap with the last entry, so nothing is shifted but the order of the list
      // changes. Only the first match is removed.
      list[i] = list[list.count - 1];
      list.removeAt(list.count - 1);
      break;
    }
  // The position where the value was, or the count if it was absent. Compare with the count from
  // before the call: removing the last entry also returns the new count.
  return i;
}

// --- bucket index ---

void BucketIndex::create(Int lists_, Int elements_) {
  del();
  lists = Max(lists_, 0);
  elements = Max(elements_, 0);
  // The zeroed lists let the caller tally each list's count directly. Filling key as well allows a
  // later build without an argument.
  list = static_cast<List *>(AllocBytesZeroed(lists * Int(sizeof(List))));
  AllocBytesInto(storage, elements * 4);
  AllocBytesInto(key, elements * 4);
}

void BucketIndex::build(const Int *keys) {
  // Before this call each list's count must equal the number of elements with that key. Laying out
  // turns the counts into slices and resets them, and they then serve as write positions.
  layOut(false);
  if (!keys) keys = key;
  if (!keys) return;
  // Counts 2,0,1 with keys 0,2,0 give slices starting at 0, 2 and 2, then list 0 holds 0,2 and
  // list 2 holds 1. Elements stay in ascending order within a list.
  for (Int i = 0; i < filed; i++) {
    List &l = list[keys[i]];
    l.elms[l.count++] = i;
  }
}

// The lists as slices of one block by their counts, which are reset; the block is made again when
// fresh or missing.
void BucketIndex::layOut(Bool fresh) {
  Int total = 0;
  // Summed before the loop below resets the counts.
  for (Int k = 0; k < lists; k++) total += list[k].count;
  if (fresh) FreeBytes(storage);
  if (!storage) AllocBytesInto(storage, total * 4);
  Int at = 0;
  largest = 0;
  for (Int k = 0; k < lists; k++) {
    list[k].elms = storage + at;
    at += list[k].count;
    largest = Max(largest, list[k].count);
    list[k].count = 0;
  }
  filed = total;
}

void BucketIndex::createLists(Int lists_) {
  // Leaves storage and key unallocated; layout makes the block at its exact size once the caller
  // has set the counts.
  del();
  lists = Max(lists_, 0);
  list = static_cast<List *>(AllocBytesZeroed(lists * Int(sizeof(List))));
}

// Leaves every count at 0 with its slice ready, for the caller to fill.
void BucketIndex::layout() { layOut(true); }

void BucketIndex::del() {
  FreeBytes(list);
  FreeBytes(storage);
  FreeBytes(key);
  lists = elements = filed = largest = 0;
}

} // namespace KV
