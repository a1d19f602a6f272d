// Render meshes: the layout, creation and filling, splitting by bones, the system-memory copy and
// its optimisation, the edits of the buffers, drawing.
// Sections: layout, creation, splitting, optimisation, edits, drawing.
#include "mesh/MeshRender.h"

#include "graphics/Display.h"
#include "graphics/MainShader.h"
#include "graphics/RenderState.h"
#include "graphics/ShaderMatrices.h"
#include "graphics/ShaderParam.h"
#include "misc/App.h"
#include "port/gpu/SystemMesh.h"

#include <cstring>
#include <vector>

namespace KV {

// --- layout ---

namespace {

// The row order of Slots is the byte order of a vertex, so moving a row shifts the components
// after it and makes stored offsets wrong. With VTX_POS, VTX_NRM and VTX_TEX0 present, the texture
// coordinates start at 12 + 12 = 24 plain and at 12 + 4 = 16 packed.
struct Slot {
  UInt flag;
  Int plain, packed; // bytes; packed 0: no slot of its own (the binormal shares the tangent's)
};
const Slot Slots[] = {
    {VTX_POS, 12, 12},     {VTX_NRM, 12, 4},    {VTX_TAN, 12, 4},   {VTX_BIN, 12, 0},  {VTX_HLP, 12, 12},
    {VTX_TEX0, 8, 8},      {VTX_TEX1, 8, 8},    {VTX_TEX2, 8, 8},   {VTX_MATRIX, 4, 4}, {VTX_BLEND, 4, 4},
    {VTX_SIZE, 4, 4},      {VTX_MATERIAL, 4, 4}, {VTX_COLOR, 4, 4},
};

// The offset of every component of a layout, -1 for absent ones.
struct Offsets {
  Int pos = -1, nrm = -1, tan = -1, bin = -1, hlp = -1, tex[3] = {-1, -1, -1}, matrix = -1, blend = -1, size = -1,
      material = -1, color = -1;
};

// The offset of the first wanted component present in the layout, -1 for none.
Int SlotOffset(UInt c, Bool packed, UInt wanted) {
  // Sums the sizes of the present slots until a wanted one turns up. When several components are
  // wanted, table order decides which one is found.
  Int offset = 0;
  for (const Slot &s : Slots) {
    if (packed && s.flag == VTX_BIN) continue; // in the tangent slot
    // Packed, either of the two flags makes the shared slot exist. With VTX_POS, VTX_NRM and
    // VTX_BIN but no VTX_TAN, the binormal is found at 12 + 4 = 16.
    UInt flags = packed && s.flag == VTX_TAN ? UInt(VTX_TAN | VTX_BIN) : s.flag;
    if (!(c & flags)) continue;
    // Masking with c keeps an absent component at -1 even when its partner occupies the shared
    // slot: asking for VTX_TAN in a packed layout that has just VTX_BIN finds nothing.
    if (wanted & c & flags) return offset;
    offset += packed ? s.packed : s.plain;
  }
  return -1;
}

// Resolves the layout once per fill, so the loop over the vertexes needs no table search, just the
// test for -1 inside Put.
Offsets LayoutOffsets(UInt c, Bool packed) {
  Offsets o;
  o.pos = SlotOffset(c, packed, VTX_POS);
  o.nrm = SlotOffset(c, packed, VTX_NRM);
  o.tan = SlotOffset(c, packed, VTX_TAN);
  o.bin = SlotOffset(c, packed, VTX_BIN);
  o.hlp = SlotOffset(c, packed, VTX_HLP);
  o.tex[0] = SlotOffset(c, packed, VTX_TEX0);
  o.tex[1] = SlotOffset(c, packed, VTX_TEX1);
  o.tex[2] = SlotOffset(c, packed, VTX_TEX2);
  o.matrix = SlotOffset(c, packed, VTX_MATRIX);
  o.blend = SlotOffset(c, packed, VTX_BLEND);
  o.size = SlotOffset(c, packed, VTX_SIZE);
  o.material = SlotOffset(c, packed, VTX_MATERIAL);
  o.color = SlotOffset(c, packed, VTX_COLOR);
  return o;
}

// A negative offset makes this a no-op, which lets fill offer whatever arrays the geometry has
// without checking them against the layout. T has to be exactly as large as its slot, or the copy
// would run into the next component.
template <typename T> void Put(Byte *v, Int offset, const T &value) {
  if (offset >= 0) std::memcpy(v + offset, &value, sizeof(T));
}

// The components a render keeps of a geometry: every vertex array but the duplicate map and flags.
constexpr UInt RENDER_COMPONENTS = 0xB80001FF;

} // namespace

// Depends on both components and the compressed bit of state, so it is meaningful once create,
// copy or a load has set them. An emptied render has no components and gives -1.
Int MeshRender::vertexOffset(UInt component) const { return SlotOffset(components, compressed(), component); }

// --- creation ---

void MeshRender::del() {
  vtx.del();
  idx.del();
  // The split records belong to this render and are freed here, while decl is merely forgotten
  // because VertexDecls shares it. Resetting the fields lets del run again, as it does at the
  // start of create and in the destructor.
  delete[] splits;
  splits = nullptr;
  state = 0;
  tris = 0;
  splitCount = 0;
  components = 0;
  decl = nullptr;
}

// The old content goes first, and the describing fields are set after both buffers exist, so a
// failure leaves an empty render rather than a half-described one.
Bool MeshRender::create(Int vertexCount, Int triCount, UInt comps, Bool compress) {
  del();
  if (vertexCount < 0 || triCount < 0) return false;
  VertexDecl *d = VertexDecls.get(comps, compress);
  if (!d || !d->is()) return false;
  // The limit is 65536 and not 65535 because indexes start at 0: with 65536 vertexes the highest
  // index is 65535, which still fits 16 bits.
  if (!vtx.create(VertexBuffer::vertexSize(comps, compress), vertexCount, false) ||
      !idx.create(triCount * 3, vertexCount <= 65536, false)) {
    del();
    return false;
  }
  decl = d;
  tris = UInt(triCount);
  components = comps;
  // The local-bones bit is set from the start because createSplit writes bone bytes that are
  // already local. It keeps upgradeLoaded from translating them a second time.
  state = Byte(RENDER_LOCAL_BONES | (compress ? RENDER_COMPRESSED : 0));
  return true;
}

// The geometry's vertexes and faces into the buffers; false when a buffer with room cannot be
// locked (the caller then empties the render rather than keep undefined bytes).
Bool MeshRender::fill(const MeshGeometry &geo) {
  // Expects create to have run: components and the compressed bit decide where each value goes,
  // and the buffers' own counts bound the loops.
  const Bool packed = compressed();
  const Offsets o = LayoutOffsets(components, packed);
  const auto &V = geo.vtx;
  if (vtx.is()) {
    Byte *dst = vtx.lock(LOCK_WRITE);
    if (!dst) return false;
    const Int size = vtx.vtxSize;
    // Components that the layout has but the geometry does not supply are left as zeros instead of
    // whatever the locked memory held.
    std::memset(dst, 0, size_t(vtx.bytes()));
    for (Int i = 0; i < vtx.vtxNum; i++) {
      Byte *v = dst + size_t(i) * size_t(size);
      if (V.pos) Put(v, o.pos, V.pos[i]);
      if (packed) {
        if (V.nrm) Put(v, o.nrm, EncodeNormalU8(V.nrm[i]));
        // Tangent and binormal go into one four-byte value. Each input is passed as null unless it
        // was both requested and supplied, so an array outside the layout cannot influence the
        // encoding.
        if (o.tan >= 0 || o.bin >= 0) {
          const Vec *t = (components & VTX_TAN) && V.tan ? &V.tan[i] : nullptr;
          const Vec *b = (components & VTX_BIN) && V.bin ? &V.bin[i] : nullptr;
          const Vec *n = (components & VTX_NRM) && V.nrm ? &V.nrm[i] : nullptr;
          // With a binormal but no tangent in the layout, o.tan is -1 although the shared slot
          // exists, so its offset is taken from o.bin.
          Put(v, o.tan >= 0 ? o.tan : o.bin, EncodeNormalTangentU8(t, b, n));
        }
      } else {
        if (V.nrm) Put(v, o.nrm, V.nrm[i]);
        if (V.tan) Put(v, o.tan, V.tan[i]);
        if (V.bin) Put(v, o.bin, V.bin[i]);
      }
      if (V.hlp) Put(v, o.hlp, V.hlp[i]);
      if (V.tex0) Put(v, o.tex[0], V.tex0[i]);
      if (V.tex1) Put(v, o.tex[1], V.tex1[i]);
      if (V.tex2) Put(v, o.tex[2], V.tex2[i]);
      if (V.matrix) Put(v, o.matrix, V.matrix[i]);
      if (V.blend) Put(v, o.blend, V.blend[i]);
      if (V.size) Put(v, o.size, V.size[i]);
      if (V.material) Put(v, o.material, V.material[i]);
      if (V.color) Put(v, o.color, V.color[i]);
    }
    vtx.unlock();
  }
  if (idx.is()) {
    Byte *dst = idx.lock(LOCK_WRITE);
    if (!dst) return false;
    Int n = 0;
    auto add = [&](Int i) {
      if (n >= idx.idxNum) return; // never past the buffer, whatever the geometry claims
      // The narrowing loses nothing for valid indexes, since create picks 16 bits just when the
      // vertex count is at most 65536.
      if (idx.bit16) {
        UShort s = UShort(i);
        std::memcpy(dst + size_t(n) * 2, &s, 2);
      } else {
        UInt u = UInt(i);
        std::memcpy(dst + size_t(n) * 4, &u, 4);
      }
      n++;
    };
    for (Int t = 0; t < geo.tri.count; t++) {
      add(geo.tri.ind[t].x);
      add(geo.tri.ind[t].y);
      add(geo.tri.ind[t].z);
    }
    for (Int q = 0; q < geo.quad.count; q++) {
      const VecI4 &f = geo.quad.ind[q];
      // Both triangles keep the quad's winding and share the edge from y to w: the quad (0, 1, 2,
      // 3) becomes (0, 1, 3) and (3, 1, 2).
      add(f.x), add(f.y), add(f.w);
      add(f.w), add(f.y), add(f.z);
    }
    idx.unlock();
  }
  return true;
}

Bool MeshRender::create(const MeshGeometry &geo, UInt comps, Bool optimizeIt, Bool compress) {
  del();
  // Looks for one vertex whose first or second bone byte is beyond the limit. Byte 59 is still
  // fine, as bytes 0 to 59 need 60 matrices; a single byte of 60 splits the mesh, however few
  // bones it uses in total.
  Bool split = false;
  if ((comps & VTX_MATRIX) && geo.vtx.matrix)
    for (Int i = 0; i < geo.vtx.count && !split; i++)
      split = geo.vtx.matrix[i].c[0] > SPLIT_BONE_BYTE || geo.vtx.matrix[i].c[1] > SPLIT_BONE_BYTE;
  if (split) {
    if (!createSplit(geo, comps, compress)) return false;
    // createSplit also succeeds for geometry without faces, leaving the render empty; there is
    // then nothing to optimise.
    if (!is()) return true;
  } else {
    // A quad is drawn as two triangles: 2 triangles and 3 quads give 2 + 2 * 3 = 8, hence 24
    // indexes.
    Int triangles = (geo.tri.ind ? geo.tri.count : 0) + 2 * (geo.quad.ind ? geo.quad.count : 0);
    // A component is kept when the caller wants it, the geometry has it and a render can store it.
    if (!create(geo.vtx.count, triangles, comps & geo.components() & RENDER_COMPONENTS, compress)) return false;
    if (!fill(geo)) {
      del();
      return false;
    }
  }
  if (optimizeIt) optimize();
  return true;
}

Bool MeshRender::copy(const MeshRender &src) {
  // Has to come before del, which would otherwise empty the source as well.
  if (&src == this) return true;
  del();
  MeshRender &from = const_cast<MeshRender &>(src); // locking for reading changes no content
  if (!vtx.copy(from.vtx, false) || !idx.copy(from.idx, false)) {
    del();
    return false;
  }
  // The flags travel with the bytes they describe: without them the copy would read packed normals
  // as plain ones, or local bone bytes as global ones.
  state = src.state;
  tris = src.tris;
  components = src.components;
  decl = src.decl;
  // The records get an array of their own, since each render deletes its splits in del.
  if (src.splitCount > 0 && src.splits) {
    splits = new MeshRenderSplit[size_t(src.splitCount)];
    std::memcpy(splits, src.splits, sizeof(MeshRenderSplit) * size_t(src.splitCount));
    splitCount = src.splitCount;
  }
  return true;
}

// --- splitting ---

Bool SplitPart::addTemp(const Int *vertexBones, Int count) {
  // Writes to temp alone, never to member or boneCount, so a piece that refuses a face is
  // unchanged and the next call starts afresh.
  tempCount = 0;
  for (Int v = count - 1; v >= 0; v--)
    for (Int k = 0; k < 2; k++) {
      // Takes byte k of the word, counted from the lowest. Two bytes for each of at most four
      // vertexes mean that a face from createSplit brings at most 8 new bones, well below the 16
      // places.
      Byte b = Byte(UInt(vertexBones[v]) >> (8 * k));
      if (member[b]) continue;
      Bool listed = false;
      for (UInt i = 0; i < tempCount && !listed; i++) listed = temp[i] == b;
      if (listed) continue;
      if (tempCount == 16) ExitWithError("SplitPart::addTemp");
      temp[tempCount++] = b;
    }
  // True up to and including 60 bones: 57 members and 3 new ones fit, 58 and 3 do not.
  return boneCount + Int(tempCount) < SPLIT_BONES + 1;
}

// Commits what the last addTemp on this piece found. As temp holds neither duplicates nor existing
// members, boneCount stays equal to the number of set entries in member.
void SplitPart::takeTemp() {
  for (UInt i = 0; i < tempCount; i++) member[temp[i]] = 1;
  boneCount += Int(tempCount);
  tempCount = 0;
}

Bool MeshRender::createSplit(const MeshGeometry &geo, UInt comps, Bool compress) {
  const Int triCount = geo.tri.ind ? geo.tri.count : 0, quadCount = geo.quad.ind ? geo.quad.count : 0;
  // The unsigned comparison rejects negative and too large vertex numbers in one test; such a
  // corner counts as bone word 0. The caller has already checked that the matrix array exists.
  auto word = [&](Int v) {
    Int w = 0;
    if (UInt(v) < UInt(geo.vtx.count)) std::memcpy(&w, geo.vtx.matrix[v].c, 4);
    return w;
  };
  // Faces in order, triangles first, each to the first piece that can take its bones.
  std::vector<SplitPart> pieces;
  std::vector<Int> triPiece(static_cast<size_t>(triCount)), quadPiece(static_cast<size_t>(quadCount));
  for (Int f = 0; f < triCount + quadCount; f++) {
    Int bones[4], n;
    if (f < triCount) {
      const VecI &t = geo.tri.ind[f];
      bones[0] = word(t.x), bones[1] = word(t.y), bones[2] = word(t.z), n = 3;
    } else {
      const VecI4 &q = geo.quad.ind[f - triCount];
      bones[0] = word(q.x), bones[1] = word(q.y), bones[2] = word(q.z), bones[3] = word(q.w), n = 4;
    }
    // First fit: earlier pieces are tried again for each face, so a face can still join an old
    // piece after later ones were opened.
    Int p = 0;
    for (; p < Int(pieces.size()); p++)
      if (pieces[size_t(p)].addTemp(bones, n)) break;
    // A new piece has room for any single face, at most 8 bones against 60, so the result of
    // addTemp needs no test here. The call is still needed to fill temp for takeTemp.
    if (p == Int(pieces.size())) {
      pieces.emplace_back();
      pieces.back().addTemp(bones, n);
    }
    pieces[size_t(p)].takeTemp();
    (f < triCount ? triPiece[size_t(f)] : quadPiece[size_t(f - triCount)]) = p;
  }
  // Each piece's faces as a geometry of triangles with local bone bytes.
  const Int count = Int(pieces.size());
  if (!count) return true; // no faces: the empty render
  MeshGeometries parts;
  parts.setNum(count);
  std::vector<MeshRenderSplit> records(static_cast<size_t>(count));
  std::vector<Byte> triMask(static_cast<size_t>(triCount)), quadMask(static_cast<size_t>(quadCount));
  for (Int p = 0; p < count; p++) {
    for (Int i = 0; i < triCount; i++) triMask[size_t(i)] = triPiece[size_t(i)] == p;
    for (Int i = 0; i < quadCount; i++) quadMask[size_t(i)] = quadPiece[size_t(i)] == p;
    MeshGeometry &g = parts[p];
    // Vertex components only: without face normals every quad splits.
    geo.createFromFaces(g, nullptr, triMask.data(), quadMask.data(), comps & RENDER_COMPONENTS);
    // Has to precede the counting below: the record's triCount must include the triangles that
    // came from quads.
    g.splitQuads(2);
    MeshRenderSplit &r = records[size_t(p)];
    std::memset(&r, 0, sizeof(r));
    // The inverse of r.bones, built in increasing bone order. Members 3, 70 and 200 give bones {3,
    // 70, 200} and local[70] = 1, so a vertex byte of 70 becomes 1.
    Byte local[256] = {};
    for (Int b = 0; b < 256; b++)
      if (pieces[size_t(p)].member[b]) {
        local[b] = Byte(r.boneCount);
        r.bones[r.boneCount++] = Byte(b);
      }
    r.vertexCount = g.vtx.count;
    r.triCount = g.tri.count;
    // Each part has vertexes of its own, so a vertex used by two pieces can carry a different
    // local byte in each.
    if (g.vtx.matrix)
      for (Int v = 0; v < g.vtx.count; v++) {
        g.vtx.matrix[v].c[0] = local[g.vtx.matrix[v].c[0]];
        g.vtx.matrix[v].c[1] = local[g.vtx.matrix[v].c[1]];
      }
  }
  MeshGeometry joined;
  // The parts are merged in the order of the records, because drawAll and upgradeLoaded find a
  // piece by adding up the counts of those before it.
  joined.createMerged(parts.data, count, ~0u, false);
  if (!create(joined.vtx.count, joined.tri.count, comps & joined.components() & RENDER_COMPONENTS, compress))
    return false;
  if (!fill(joined)) {
    del();
    return false;
  }
  // Attached after create, whose del would have thrown the records away.
  splits = new MeshRenderSplit[size_t(count)];
  std::memcpy(splits, records.data(), sizeof(MeshRenderSplit) * size_t(count));
  splitCount = count;
  return true;
}

// --- optimisation ---

Bool MeshRender::toSystemMesh(GPU::SystemMesh &mesh) {
  mesh.del();
  GPU::VertexElement elements[VERTEX_DECL_MAX];
  Int elementCount = 0;
  if (!GetDeclElements(decl, elements, elementCount)) return false;
  // The stride has to agree because the vertexes are copied as one block, and the index buffer
  // must hold all the triangles because the loop below reads tris * 3 entries.
  if (!mesh.create(Int(tris), vtx.vtxNum, elements, elementCount) || mesh.stride() != vtx.vtxSize ||
      UInt(idx.idxNum) < tris * 3) {
    mesh.del();
    return false;
  }
  const Byte *v = vtx.lock(LOCK_READ), *i = v ? idx.lock(LOCK_READ) : nullptr;
  if (!v || !i) {
    vtx.unlock();
    idx.unlock();
    mesh.del();
    return false;
  }
  std::memcpy(mesh.vertexes(), v, size_t(vtx.bytes()));
  UInt *out = mesh.indexes();
  // Widens 16-bit indexes, so the system mesh works with one index size whatever the buffer uses.
  for (UInt k = 0; k < tris * 3; k++) {
    if (idx.bit16) {
      UShort s;
      std::memcpy(&s, i + size_t(k) * 2, 2);
      out[k] = s;
    } else {
      std::memcpy(&out[k], i + size_t(k) * 4, 4);
    }
  }
  vtx.unlock();
  idx.unlock();
  // Pieces own consecutive runs of faces: triangle counts of 2 and 3 give the attributes 0, 0, 1,
  // 1, 1. This is what lets optimize keep them apart.
  UInt *attr = mesh.attributes();
  for (Int p = 0, face = 0; p < splitCount; p++)
    for (Int t = 0; t < splits[p].triCount && face < Int(tris); t++) attr[face++] = UInt(p);
  return true;
}

Bool MeshRender::optimize() {
  GPU::SystemMesh mesh;
  if (!toSystemMesh(mesh)) return false;
  std::vector<UInt> adjacency;
  mesh.generateAdjacency(EPS, adjacency);
  if (!mesh.optimizeInPlace(splitCount > 0)) return false;
  // The system mesh never splits vertexes or drops faces: sizes and counts stay.
  if (mesh.stride() != vtx.vtxSize) ExitWithError("MeshRender::optimize");
  // Each piece must still have its own range. The counts are taken over from the reordered mesh
  // because drawing steps through the buffers by them.
  if (splitCount > 0) {
    const std::vector<GPU::AttributeRange> &table = mesh.attributeTable();
    if (Int(table.size()) != splitCount) ExitWithError("MeshRender::optimize");
    for (Int p = 0; p < splitCount; p++) {
      splits[p].vertexCount = Int(table[size_t(p)].vertexCount);
      splits[p].triCount = Int(table[size_t(p)].faceCount);
    }
  }
  Byte *v = vtx.lock(LOCK_WRITE);
  if (!v) return false;
  std::memcpy(v, mesh.vertexes(), size_t(vtx.bytes()));
  vtx.unlock();
  Byte *i = idx.lock(LOCK_WRITE);
  if (!i) return false;
  const UInt *in = mesh.indexes();
  for (UInt k = 0; k < tris * 3; k++) {
    if (idx.bit16) {
      // Fits again, as the vertex count that chose the index size has not changed.
      UShort s = UShort(in[k]);
      std::memcpy(i + size_t(k) * 2, &s, 2);
    } else {
      std::memcpy(i + size_t(k) * 4, &in[k], 4);
    }
  }
  idx.unlock();
  return true;
}

// --- edits ---

Bool MeshRender::box(Box &out) {
  // Without positions or vertexes the result is false and out is left untouched. The first vertex
  // starts the box, so the origin is not drawn into it by accident.
  Int o = vertexOffset(VTX_POS);
  if (o < 0 || !vtx.vtxNum) return false;
  const Byte *v = vtx.lock(LOCK_READ);
  if (!v) return false;
  for (Int i = 0; i < vtx.vtxNum; i++) {
    Vec p;
    std::memcpy(&p, v + size_t(i) * size_t(vtx.vtxSize) + size_t(o), sizeof(Vec));
    if (i == 0)
      out = Box(p, p);
    else
      out.include(p);
  }
  vtx.unlock();
  return true;
}

void MeshRender::scaleTexCoords(const Vec2 &scale, Byte channel) {
  // Works in place on the stored values, so repeated calls multiply: scaling by 2 twice gives 4. A
  // channel above 2 or one missing from the layout changes nothing.
  static const UInt channels[3] = {VTX_TEX0, VTX_TEX1, VTX_TEX2};
  if (channel > 2) return;
  Int o = vertexOffset(channels[channel]);
  if (o < 0 || !(components & channels[channel])) return;
  Byte *v = vtx.lock(LOCK_READ_WRITE);
  if (!v) return;
  for (Int i = 0; i < vtx.vtxNum; i++) {
    Byte *at = v + size_t(i) * size_t(vtx.vtxSize) + size_t(o);
    Vec2 t;
    std::memcpy(&t, at, sizeof(Vec2));
    t.x *= scale.x;
    t.y *= scale.y;
    std::memcpy(at, &t, sizeof(Vec2));
  }
  vtx.unlock();
}

void MeshRender::scaleMove(const Vec &scale, const Vec &move) {
  // VTX_HLP vectors are treated as points like the positions, scaled first and then moved: 3 with
  // scale 2 and move 1 becomes 7. Either component may be absent.
  Int offsets[2] = {(components & VTX_POS) ? vertexOffset(VTX_POS) : -1, (components & VTX_HLP) ? vertexOffset(VTX_HLP) : -1};
  if (offsets[0] < 0 && offsets[1] < 0) return;
  Byte *v = vtx.lock(LOCK_READ_WRITE);
  if (!v) return;
  for (Int i = 0; i < vtx.vtxNum; i++)
    for (Int o : offsets) {
      if (o < 0) continue;
      Byte *at = v + size_t(i) * size_t(vtx.vtxSize) + size_t(o);
      Vec p;
      std::memcpy(&p, at, sizeof(Vec));
      p = Vec(p.x * scale.x + move.x, p.y * scale.y + move.y, p.z * scale.z + move.z);
      std::memcpy(at, &p, sizeof(Vec));
    }
  vtx.unlock();
}

void MeshRender::upgradeLoaded() {
  if (compressed() && (state & RENDER_SIGNED_NRM)) {
    Int slots[2] = {(components & VTX_NRM) ? vertexOffset(VTX_NRM) : -1,
                    (components & (VTX_TAN | VTX_BIN)) ? vertexOffset(VTX_TAN | VTX_BIN) : -1};
    // Subtracting 128 in a byte wraps around and turns the signed range into the unsigned one: 0
    // becomes 128, 127 becomes 255, and -128, stored as 0x80, becomes 0.
    if (Byte *v = vtx.lock(LOCK_READ_WRITE)) {
      for (Int i = 0; i < vtx.vtxNum; i++)
        for (Int o : slots)
          if (o >= 0)
            for (Int k = 0; k < 4; k++) v[size_t(i) * size_t(vtx.vtxSize) + size_t(o + k)] -= 128;
      vtx.unlock();
    }
    // The conversion is not repeatable, so the flag is cleared to keep a second call from shifting
    // the bytes back.
    state &= Byte(~RENDER_SIGNED_NRM);
  }
  if (splitCount > 0 && !(state & RENDER_LOCAL_BONES) && (components & VTX_MATRIX)) {
    Int o = vertexOffset(VTX_MATRIX);
    if (Byte *v = vtx.lock(LOCK_READ_WRITE)) {
      // Runs on across the pieces, as each one's vertexes directly follow those of the piece
      // before.
      Int vertex = 0;
      for (Int p = 0; p < splitCount; p++) {
        const MeshRenderSplit &s = splits[p];
        for (Int n = 0; n < s.vertexCount && vertex < vtx.vtxNum; n++, vertex++) {
          Byte *m = v + size_t(vertex) * size_t(vtx.vtxSize) + size_t(o);
          for (Int k = 0; k < 2; k++) {
            // Searches the piece's list for the global bone: with bones {3, 70, 200} the byte 200
            // becomes 2. A bone that is not listed ends up as local 0.
            Byte local = 0;
            for (Int b = 0; b < s.boneCount && b < 256; b++)
              if (s.bones[b] == m[k]) {
                local = Byte(b);
                break;
              }
            m[k] = local;
          }
        }
      }
      vtx.unlock();
    }
    state |= RENDER_LOCAL_BONES;
  }
}

// --- drawing ---

void MeshRender::setBuffers() const {
  // Has to be called before drawAll, which binds no buffers or declaration itself.
  if (!D3DDevice) return;
  D3DDevice->setStreamSource(0, vtx.buffer, 0, vtx.vtxSize);
  D3DDevice->setIndices(idx.buffer);
  SetVertexDecl(decl ? decl->decl : nullptr);
}

void MeshRender::drawAll() const {
  if (!D3DDevice || !tris) return;
  if (splitCount <= 0) {
    D3DDevice->drawIndexedPrimitive(GPU::PRIM_TRIANGLELIST, 0, 0, vtx.vtxNum, 0, Int(tris));
    return;
  }
  // The indexes count from the start of the whole vertex buffer, so the base vertex stays 0 and
  // vertexStart just names the range in use. After a piece of 100 vertexes and 50 triangles the
  // next one starts at vertex 100 and index 150.
  Int vertexStart = 0, indexStart = 0;
  for (Int p = 0; p < splitCount; p++) {
    const MeshRenderSplit &s = splits[p];
    // The order matters: the piece's matrices are set first, then sent on with the shader
    // constants, then drawn. Otherwise the piece would be drawn with the bones of the one before.
    UploadDrawMatricesMapped(s.bones, s.boneCount);
    if (CurrentShaderTech) CurrentShaderTech->uploadConstants();
    if (s.triCount > 0)
      D3DDevice->drawIndexedPrimitive(GPU::PRIM_TRIANGLELIST, 0, vertexStart, s.vertexCount, indexStart, s.triCount);
    vertexStart += s.vertexCount;
    indexStart += s.triCount * 3;
  }
  // The next draw expects the whole bone store in place again.
  UploadDrawMatrices();
  if (CurrentShaderTech) CurrentShaderTech->uploadConstants();
}

} // namespace KV
