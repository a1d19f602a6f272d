// Mesh files: the render, part, level, mesh and bundle streams with every older version the readers
// take, loading by magic, MeshStore, skeleton binding and joining meshes, and ray hits on renders.
//
// Readers never trust a count: each is checked against the bytes left before anything is
// allocated, and every index that later code uses to address an array is checked against it.
#include "graphics/Display.h"
#include "mesh/Animation.h"
#include "mesh/DestructibleMesh.h"
#include "mesh/Mesh.h"
#include "mesh/MeshBundle.h"
#include "mesh/Skeleton.h"

#include "math/Triangle.h"
#include "misc/Text.h"
#include "misc/File.h"
#include "misc/FileSystem.h"
#include "misc/System.h"

#include <cstring>
#include <utility>

namespace KV {

namespace {

// RENDER, PART, LEVEL and MESH are the versions the writers put out and the highest the readers
// take. A change to one of these layouts needs a new number and a reader branch for the old one,
// or files already saved would be read out of step.
constexpr UInt RENDER_VERSION = 4, PART_VERSION = 3, LEVEL_VERSION = 0, MESH_VERSION = 4, GEOM_FILE_VERSION = 1;
// Pieces are stored as raw structs, so a change to the fields or padding of MeshRenderSplit is a
// change of the file format as well.
constexpr Int PIECE_BYTES = Int(sizeof(MeshRenderSplit));
// The least bytes a stored part or level can take, to bound counts before allocating.
constexpr Long MIN_PART_BYTES = 24, MIN_LEVEL_BYTES = 4, MIN_MESH_BYTES = 30;

Bool Magic(File &f, Char8 out[4]) { return f.get(out, 4); }
Bool Is(const Char8 m[4], const char *text) { return std::memcmp(m, text, 4) == 0; }

// The write is judged by how far the position moved: at least four bytes plus one per character.
// "abc" must advance it by seven or more, an empty string by four.
Bool PutStrChecked(File &f, const Str &s) {
  const Long before = f.pos();
  f.putStr(s);
  return f.pos() - before >= 4 + Long(s.length());
}

// A stored 8-bit name of n bytes, forced to end in NUL inside the field.
Bool GetName(File &f, Char8 *dest, Int n) {
  // The whole field is cleared, not just n bytes, so a 16-byte name from an old file leaves no
  // earlier text behind it. dest must hold MESH_PART_NAME bytes and n must be from 1 to 80, the
  // size of buf.
  std::memset(dest, 0, MESH_PART_NAME);
  Char8 buf[80];
  if (!f.get(buf, n)) return false;
  buf[n - 1] = 0;
  std::memcpy(dest, buf, strnlen(buf, MESH_PART_NAME - 1));
  return true;
}

// An unset material and one without a file name both give an empty string, which LoadMaterial
// takes as nothing to load.
Str NameOf(const MaterialRef &m, CChar *folder) {
  if (!m) return Str();
  CChar *name = MaterialStore.fileName(m.resource(), folder);
  return name ? Str(name) : Str();
}

void LoadMaterial(MaterialRef &dest, const Str &name, CChar *folder) {
  if (name.length()) dest.load(name.text(), folder);
}

// --- the render's checks ---

// The largest of n values of type T at p: eight running maxima, so the loop is not one chain of
// dependent compares.
template <typename T> UInt LargestIndex(const Byte *p, Int n) {
  // With n = 10 the first loop spreads items 0 to 7 over the eight maxima, the second folds items
  // 8 and 9 into top[0], and the last loop joins them. With n = 0 the result is 0. Values go
  // through memcpy, so p needs no alignment.
  UInt top[8] = {};
  Int i = 0;
  for (; i + 8 <= n; i += 8)
    for (Int k = 0; k < 8; k++) {
      T v;
      std::memcpy(&v, p + size_t(i + k) * sizeof(T), sizeof(T));
      top[k] = UInt(v) > top[k] ? UInt(v) : top[k];
    }
  for (; i < n; i++) {
    T v;
    std::memcpy(&v, p + size_t(i) * sizeof(T), sizeof(T));
    top[0] = UInt(v) > top[0] ? UInt(v) : top[0];
  }
  UInt m = 0;
  for (UInt t : top) m = t > m ? t : m;
  return m;
}

// The buffers' indexes below the vertex count.
Bool IndexesInside(MeshRender &r) {
  // Without indexes there is nothing to check. With indexes but no vertexes the final compare is
  // against 0 and fails, so such a render is refused.
  if (!r.idx.idxNum) return true;
  const Byte *p = r.idx.lock(LOCK_READ);
  if (!p) return false;
  const UInt top = r.idx.bit16 ? LargestIndex<UShort>(p, r.idx.idxNum) : LargestIndex<UInt>(p, r.idx.idxNum);
  r.idx.unlock();
  return top < UInt(r.vtx.vtxNum);
}

// The pieces must add up to exactly the whole render: pieces of 100 and 60 vertexes need vtxNum to
// be 160, and the triangles likewise. The sums are Long, so large stored counts can't wrap into a
// match. A render without pieces passes. r.tris must be set before the call.
Bool PiecesCover(const MeshRender &r) {
  Long vertexes = 0, tris = 0;
  for (Int i = 0; i < r.splitCount; i++) {
    const MeshRenderSplit &s = r.splits[i];
    if (s.vertexCount < 0 || s.triCount < 0 || s.boneCount < 0 || s.boneCount > SPLIT_BONES) return false;
    vertexes += s.vertexCount;
    tris += s.triCount;
  }
  return r.splitCount == 0 || (vertexes == r.vtx.vtxNum && tris == Long(r.tris));
}

// The count is compared by division, so no product can overflow before the check. The array
// belongs to the render from the moment it is made: after a short read it stays there for the
// del() in MeshRender::load to release.
Bool ReadPieces(File &f, MeshRender &r, UInt count) {
  if (Long(count) > f.left() / PIECE_BYTES) return false;
  r.splitCount = Int(count);
  if (count) {
    r.splits = new MeshRenderSplit[count];
    if (!f.get(r.splits, Int(count) * PIECE_BYTES)) return false;
  }
  return true;
}

// Exchanges the first and third bytes of each vertex's color, so 10 20 30 40 becomes 30 20 10 40.
// A second call would undo the first, so it must run once per load.
void SwapColors(MeshRender &r) {
  if (!(r.components & VTX_COLOR) || !r.vtx.vtxNum) return;
  const Int o = r.vertexOffset(VTX_COLOR);
  Byte *v = r.vtx.lock(LOCK_READ_WRITE);
  if (!v) return;
  for (Int i = 0; i < r.vtx.vtxNum; i++) std::swap(v[size_t(i) * size_t(r.vtx.vtxSize) + size_t(o)],
                                                   v[size_t(i) * size_t(r.vtx.vtxSize) + size_t(o) + 2]);
  r.vtx.unlock();
}

// Versions 0 and 1: raw buffers of the uncompressed layout.
Bool LoadRawRender(File &f, MeshRender &r, UInt version) {
  UInt vertexes, tris;
  if (version == 0 && !f.skip(1)) return false;
  if (!f.get(&vertexes, 4) || !f.get(&tris, 4)) return false;
  r.state = version == 0 ? 0 : RENDER_LOCAL_BONES;
  // A render with no vertexes or no triangles ends here in the stream: the fields below are not
  // stored for it, and the render stays empty yet counts as loaded.
  if (!vertexes || !tris) return true;
  Byte small;
  UInt vtxSize, triBytes, pieces = 0, comps;
  if (!f.get(&small, 1) || !f.get(&vtxSize, 4) || !f.get(&triBytes, 4)) return false;
  if (version == 1 && !f.get(&pieces, 4)) return false;
  if (!f.get(&comps, 4)) return false;
  // The stored byte is zero for 16-bit indexes. Three of them make a triangle of 6 bytes, three
  // 32-bit ones make 12, and triBytes must agree. The limit on tris keeps tris * 3 inside an Int.
  const Bool bit16 = small == 0;
  if (triBytes != (bit16 ? 6u : 12u) || vertexes > 0x7FFFFFFFu || tris > 0x7FFFFFFFu / 3) return false;
  // The size is worked out again from the components and must match, since later code finds fields
  // by offsets that come from the components and steps by the stored size.
  if (Int(vtxSize) != VertexBuffer::vertexSize(comps, false) || vtxSize == 0) return false;
  if (version == 1 && !ReadPieces(f, r, pieces)) return false;
  const Long vb = Long(vtxSize) * vertexes, ib = Long(triBytes) * tris;
  // Both sizes are Long products and are held to the Int range separately, because each buffer is
  // read by one get() whose length is cast to Int.
  if (vb + ib > f.left() || vb > 0x7FFFFFFF || ib > 0x7FFFFFFF) return false;
  if (!r.vtx.create(Int(vtxSize), Int(vertexes), false) || !r.idx.create(Int(tris) * 3, bit16, false)) return false;
  r.components = comps;
  r.tris = tris;
  for (GpuBuffer *b : {static_cast<GpuBuffer *>(&r.vtx), static_cast<GpuBuffer *>(&r.idx)}) {
    Byte *to = b->lock(LOCK_WRITE);
    const Long n = b == &r.vtx ? vb : ib;
    const Bool ok = to && f.get(to, Int(n));
    b->unlock();
    if (!ok) return false;
  }
  return true;
}

} // namespace

// --- the render stream ---

Bool MeshRender::save(File &f) {
  f.putVarUInt(RENDER_VERSION);
  if (!vtx.save(f) || !idx.save(f)) return false;
  // An empty render ends after its two buffers. MeshRender::load makes the same test before it
  // reads the state, components and pieces, so the two conditions must stay alike.
  if (vtx.vtxNum || idx.idxNum) {
    f.putByte(state);
    f.putUInt(components);
    f.putUInt(UInt(splitCount));
    if (splitCount && !f.put(splits, splitCount * PIECE_BYTES)) return false;
  }
  return f.is();
}

Bool MeshRender::load(File &f) {
  // The old content goes first, so that each failure below can simply return or call del() and
  // leave an empty render.
  del();
  UInt version;
  if (!f.getVarUInt(version) || version > RENDER_VERSION) return false;
  Bool ok;
  if (version <= 1) {
    ok = LoadRawRender(f, *this, version);
  } else {
    ok = vtx.load(f) && idx.load(f);
    if (ok && (vtx.vtxNum || idx.idxNum)) {
      Byte b[2] = {0, 0};
      UInt pieces = 0;
      // Version 3 stores two bytes here, versions 2 and 4 one. The reads are chained with &&, so
      // the first one that falls short stops the rest.
      ok = f.get(b, version == 3 ? 2 : 1) && f.get(&components, 4) && f.get(&pieces, 4) && ReadPieces(f, *this, pieces);
      if (ok) {
        // The older flag bytes are turned into state bits. In version 2 a byte of 1 gives
        // RENDER_LOCAL_BONES with RENDER_COMPRESSED. In version 3 the bytes 0, 1 give
        // RENDER_SIGNED_NRM alone and 1, 0 give local bones with compression. From version 4 the
        // byte is the state itself.
        if (version == 2) state = Byte(RENDER_LOCAL_BONES | (b[0] ? RENDER_COMPRESSED : 0));
        else if (version == 3) state = Byte((b[1] ? RENDER_SIGNED_NRM : RENDER_LOCAL_BONES) | (b[0] ? RENDER_COMPRESSED : 0));
        else state = b[0];
      }
    }
    if (ok) {
      // The triangle count isn't stored but derived: 36 indexes give 12 triangles, while 37 fail
      // the load. It has to be set before PiecesCover compares the pieces with it.
      ok = idx.idxNum % 3 == 0;
      tris = UInt(idx.idxNum / 3);
      // The layout tells every field's offset: a stream whose vertexes are another size would be
      // read out of step.
      if (vtx.vtxNum && vtx.vtxSize != VertexBuffer::vertexSize(components, compressed())) ok = false;
    }
  }
  // Both stream forms meet here, so raw and newer renders pass the same checks before anything
  // uses their indexes or pieces.
  ok = ok && PiecesCover(*this) && IndexesInside(*this);
  if (ok && (vtx.vtxNum || idx.idxNum)) {
    decl = VertexDecls.get(components, compressed());
    ok = decl && decl->is();
  }
  if (!ok) {
    del();
    return false;
  }
  // Streams up to version 3 hold the color bytes in the other order. The swap comes before the
  // rebuild below, which takes its vertexes from these buffers and would otherwise carry the old
  // order into the new render.
  if (version <= 3) SwapColors(*this);
  if (version <= 1) {
    if (vtx.vtxNum) {
      // The raw buffers serve just as a source: they become a geometry, and the render is created
      // again from it. A failure at either step empties the render.
      MeshGeometry g;
      if (!g.createFromRender(*this, ~0u) || !create(g, ~0u, false, true)) {
        del();
        return false;
      }
    }
  } else {
    upgradeLoaded();
  }
  return true;
}

Bool MeshRender::saveFile(File &f) { return f.put("MSHR", 4) && save(f); }

// The file form is the four-byte magic followed by the plain stream. A wrong magic empties the
// render too, so old content never survives a failed load.
Bool MeshRender::loadFile(File &f) {
  Char8 m[4];
  if (!Magic(f, m) || !Is(m, "MSHR")) {
    del();
    return false;
  }
  return load(f);
}

// --- the base mesh file ---

Bool MeshGeometry::saveFile(File &f) const { return f.put("MSHB", 4) && save(f); }

// Takes a geometry file, or a whole mesh file whose parts are joined into this one geometry. The
// mesh is read without a folder. A mesh that fails to load falls through to the del() below, like
// an unknown magic.
Bool MeshGeometry::loadFile(File &f) {
  Char8 m[4];
  if (Magic(f, m)) {
    if (Is(m, "MSHB")) return load(f);
    if (Is(m, "MESH")) {
      Mesh mesh;
      if (mesh.loadBody(f, nullptr)) {
        createFromParts(mesh, ~0u, false);
        return true;
      }
    }
  }
  del();
  return false;
}

// --- parts ---

Bool MeshPart::save(File &f, CChar *folder) const {
  // LoadPart reads these fields back in this order. The zero byte after the name has no field of
  // its own, but the reader skips one there, so it must stay.
  f.putVarUInt(PART_VERSION);
  Char8 field[MESH_PART_NAME] = {};
  std::memcpy(field, name, strnlen(name, MESH_PART_NAME - 1));
  f.put(field, MESH_PART_NAME);
  f.putByte(0);
  f.putByte(flag);
  f.put(tessellation);
  for (const MaterialRef &m : materials)
    if (!PutStrChecked(f, NameOf(m, folder))) return false;
  return geometry.save(f) && const_cast<MeshRender &>(render).save(f) && f.is();
}

namespace {

// The older part records inside old mesh versions: form A (four raw names) or B (one 80-byte name,
// no folder).
Bool LoadOldPart(MeshPart &p, File &f, CChar *folder, Bool formB) {
  // Both forms differ just in their material names and then share the rest of the path. Form B
  // fills the first name alone, so the other three materials stay unset.
  p.del();
  if (!GetName(f, p.name, 16) || !f.skip(1) || !f.get(&p.flag, 1)) return false;
  Str names[4];
  if (formB) {
    // One byte more than is read, so a name that fills all 80 bytes still ends in NUL.
    Char8 buf[81] = {};
    if (!f.get(buf, 80)) return false;
    names[0] = Str(buf);
    folder = nullptr;
  } else {
    for (Str &n : names) {
      AnsiStr a;
      if (!f.getStrRaw(a)) return false;
      n = Str(a.text());
    }
  }
  for (Int i = 0; i < 4; i++) LoadMaterial(p.materials[i], names[i], folder);
  if (!p.geometry.load(f) || !p.render.load(f)) return false;
  // The multi-material depends on the four materials and the techniques on the finished part, so
  // both calls come after everything is read. Level 0 is assumed here; Mesh::pickTechniques
  // chooses again when the mesh has further levels.
  p.updateMultiMaterial();
  p.pickTechniques(0);
  return true;
}

} // namespace

namespace {

// Version 0 has 16-byte names and raw 8-bit material strings. Version 2 brings the tessellation,
// with one extra byte before it, and versions up to 2 carry 20 more bytes that are passed over.
// The skips stand in stored order, so moving one shifts every later field.
Bool LoadPart(MeshPart &p, File &f, CChar *folder) {
  UInt version;
  if (!f.getVarUInt(version) || version > PART_VERSION) return false;
  if (!GetName(f, p.name, version == 0 ? 16 : MESH_PART_NAME) || !f.skip(1) || !f.get(&p.flag, 1)) return false;
  if (version == 2 && !f.skip(1)) return false;
  if (version >= 2 && !f.get(&p.tessellation, 4)) return false;
  if (version <= 2 && !f.skip(20)) return false;
  Str names[4];
  for (Str &n : names) {
    if (version == 0) {
      AnsiStr a;
      if (!f.getStrRaw(a)) return false;
      n = Str(a.text());
    } else if (!f.getStr(n)) {
      return false;
    }
  }
  for (Int i = 0; i < 4; i++) LoadMaterial(p.materials[i], names[i], folder);
  if (!p.geometry.load(f) || !p.render.load(f)) return false;
  p.updateMultiMaterial();
  p.pickTechniques(0);
  return true;
}

} // namespace

// LoadPart may stop halfway with some materials or geometry already read. This wrapper clears the
// part then, so a caller gets a whole part or an empty one.
Bool MeshPart::load(File &f, CChar *folder) {
  del();
  if (LoadPart(*this, f, folder)) return true;
  del();
  return false;
}

// --- levels ---

Bool MeshLevel::save(File &f, CChar *folder) const {
  // The count comes before the distance, as LoadLevel expects. That reader needs the count early,
  // to compare it with the bytes left before it makes the parts.
  f.putVarUInt(LEVEL_VERSION);
  f.putUInt(UInt(parts.count));
  f.put(distance);
  for (Int i = 0; i < parts.count; i++)
    if (!parts[i].save(f, folder)) return false;
  return f.is();
}

namespace {

// A part count, then the parts of the given form (-1: part streams, 0: form A, 1: form B).
Bool LoadParts(MeshLevel &l, File &f, CChar *folder, Int form) {
  UInt n;
  if (!f.get(&n, 4) || Long(n) > f.left() / MIN_PART_BYTES) return false;
  l.parts.setNum(Int(n));
  for (Int i = 0; i < l.parts.count; i++) {
    MeshPart &p = l.parts[i];
    if (!(form < 0 ? p.load(f, folder) : LoadOldPart(p, f, folder, form == 1))) return false;
  }
  return true;
}

Bool LoadLevel(MeshLevel &l, File &f, CChar *folder) {
  UInt version;
  if (!f.getVarUInt(version) || version != LEVEL_VERSION) return false;
  UInt n;
  Flt distance;
  // A part takes at least MIN_PART_BYTES, so with 240 bytes left a count above 10 is refused
  // before setNum allocates anything.
  if (!f.get(&n, 4) || !f.get(&distance, 4) || Long(n) > f.left() / MIN_PART_BYTES) return false;
  l.parts.setNum(Int(n));
  l.distance = distance;
  for (Int i = 0; i < l.parts.count; i++)
    if (!l.parts[i].load(f, folder)) return false;
  return true;
}

} // namespace

Bool MeshLevel::load(File &f, CChar *folder) {
  del();
  if (LoadLevel(*this, f, folder)) return true;
  del();
  return false;
}

// --- the mesh: levels, skeleton, joining ---

void Mesh::setLevelCount(Int n) { levels.setNum(n - 1 < 0 ? 0 : n - 1); }

// The level number goes to each part, as techniques are chosen per level. Parts pick for level 0
// when they are read, so a mesh with more levels needs this call after loading.
void Mesh::pickTechniques() {
  for (Int l = levelCount() - 1; l >= 0; l--) {
    MeshLevel &lev = level(l);
    for (Int i = 0; i < lev.parts.count; i++) lev.parts[i].pickTechniques(l);
  }
}

// map is indexed by the old bone number and gives the new one. The bone map block is not touched,
// so the caller has to bring it into line afterwards.
void Mesh::remapBones(const Memc<Byte> &map) {
  for (Int l = levelCount() - 1; l >= 0; l--) {
    MeshLevel &lev = level(l);
    for (Int i = 0; i < lev.parts.count; i++) lev.parts[i].remapBones(map);
  }
}

// The block is a single allocation: boneMapCount entries first, then the text of the names,
// NUL-ended. Each nameOffset counts from the start of the text, not of the block.
static const MeshBoneMapEntry *BoneMapEntries(const Byte *block) {
  return reinterpret_cast<const MeshBoneMapEntry *>(block);
}

CChar8 *Mesh::boneMapName(Int i) const {
  if (i < 0 || i >= boneMapCount) return nullptr;
  return reinterpret_cast<CChar8 *>(boneMap + size_t(boneMapCount) * sizeof(MeshBoneMapEntry) +
                                    BoneMapEntries(boneMap)[i].nameOffset);
}

Byte Mesh::boneMapParent(Int i) const { return i >= 0 && i < boneMapCount ? BoneMapEntries(boneMap)[i].parent : BONE_NONE; }

// The size of the text isn't kept, so it is found as the furthest end of a name. Names "a" and
// "bc" at offsets 0 and 2 end at 2 and 5, which makes 5 bytes of text after the entries.
Int Mesh::boneMapBytes() const {
  if (!boneMapCount) return 0;
  UInt text = 0;
  for (Int i = 0; i < boneMapCount; i++) {
    const UInt end = BoneMapEntries(boneMap)[i].nameOffset + UInt(std::strlen(boneMapName(i))) + 1;
    if (end > text) text = end;
  }
  return boneMapCount * Int(sizeof(MeshBoneMapEntry)) + Int(text);
}

// Points the mesh at the skeleton and, where the bones differ from the stored map, renumbers the
// bone bytes of the parts by name. A null skeleton, or one with neither bones nor points, leaves
// the map as it was, so a later bind can still match by name.
void Mesh::bindSkeleton(const Skeleton *skel) {
  skeleton = skel;
  if (!skel || (!skel->bones.count && !skel->points.count)) return;
  const Int bones = skel->bones.count;
  // The same names in the same order mean the bone bytes already fit, and neither the parts nor
  // the block need any work.
  if (boneMapCount == bones) {
    Int i = bones - 1;
    while (i >= 0 && EqualText(boneMapName(i), skel->bones[i].name, false)) i--;
    if (i < 0) return;
  }
  if (boneMapCount) {
    Memc<Byte> map;
    for (Int i = 0; i < boneMapCount; i++) {
      Int to = skel->boneIndex(boneMapName(i));
      if (to < 0) {
        // A bone the skeleton lacks hands its vertexes to the nearest mapped ancestor. If bone 2
        // has parent 1 and is missing, it takes map[1], itself perhaps inherited from bone 0. This
        // relies on parents standing before their children; a parent that doesn't gives BONE_NONE.
        const Byte parent = boneMapParent(i);
        to = parent < i ? map[parent] : BONE_NONE;
      }
      map.add(Byte(to));
    }
    // The parts are renumbered while the old block still exists, because its names are what the
    // map was built from. After this the block is replaced with the skeleton's own names and
    // parents.
    remapBones(map);
  }
  FreeBytes(boneMap);
  boneMapCount = bones;
  Int text = 0;
  for (Int i = 0; i < bones; i++) text += Int(std::strlen(skel->bones[i].name)) + 1;
  const Int entries = bones * Int(sizeof(MeshBoneMapEntry));
  boneMap = bones ? static_cast<Byte *>(AllocBytes(entries + text)) : nullptr;
  UInt at = 0;
  for (Int i = 0; i < bones; i++) {
    MeshBoneMapEntry e{skel->bones[i].parent, {0, 0, 0}, at};
    std::memcpy(boneMap + size_t(i) * sizeof(e), &e, sizeof(e));
    const size_t len = std::strlen(skel->bones[i].name) + 1;
    std::memcpy(boneMap + entries + at, skel->bones[i].name, len);
    at += UInt(len);
  }
}

// Renames one bone in the map without touching the parts, as the bone numbers stay the same. A
// null newName is stored as an empty name, and an unknown oldName returns false with nothing
// changed.
Bool Mesh::renameBone(CChar8 *oldName, CChar8 *newName) {
  Int hit = boneMapCount - 1;
  while (hit >= 0 && !EqualText(boneMapName(hit), oldName, false)) hit--;
  if (hit < 0) return false;
  // Names differ in length: the block is made again.
  Int text = 0;
  for (Int i = 0; i < boneMapCount; i++) text += Int(std::strlen(i == hit ? (newName ? newName : "") : boneMapName(i))) + 1;
  const Int entries = boneMapCount * Int(sizeof(MeshBoneMapEntry));
  Byte *made = static_cast<Byte *>(AllocBytes(entries + text));
  UInt at = 0;
  // Names and parents are still read from the old block here, so it is freed after the loop.
  for (Int i = 0; i < boneMapCount; i++) {
    CChar8 *name = i == hit ? (newName ? newName : "") : boneMapName(i);
    MeshBoneMapEntry e{boneMapParent(i), {0, 0, 0}, at};
    std::memcpy(made + size_t(i) * sizeof(e), &e, sizeof(e));
    const size_t len = std::strlen(name) + 1;
    std::memcpy(made + entries + at, name, len);
    at += UInt(len);
  }
  FreeBytes(boneMap);
  boneMap = made;
  return true;
}

// Copies what a mesh has besides its parts and levels. dest gets its own copy of the bone map, so
// either mesh can be deleted or bound again without touching the other.
void Mesh::copyHeader(Mesh &dest) const {
  if (&dest == this) return;
  dest.box = box;
  dest.center = center;
  dest.skeleton = skeleton;
  FreeBytes(dest.boneMap);
  dest.boneMapCount = boneMapCount;
  const Int bytes = boneMapBytes();
  dest.boneMap = bytes ? static_cast<Byte *>(AllocBytes(bytes)) : nullptr;
  if (bytes) std::memcpy(dest.boneMap, boneMap, size_t(bytes));
}

// Joins the parts of the sources' base levels; their further levels are not taken. Skeleton and
// bone map come from the first source, the box grows over all of them, and with two or more
// sources the center is that of the joined box.
Mesh &Mesh::createFromMeshes(const Mesh *src, Int n, UInt c) {
  if (!src || n <= 0) return del();
  Mesh made;
  Int total = 0;
  for (Int i = 0; i < n; i++) total += src[i].parts.count;
  made.parts.setNum(total);
  src[0].copyHeader(made);
  for (Int i = 1; i < n; i++) made.box.include(src[i].box);
  Int at = 0;
  for (Int i = 0; i < n; i++)
    for (Int p = 0; p < src[i].parts.count; p++) made.parts[at++].create(src[i].parts[p], c);
  made.center = n >= 2 ? made.box.center() : src[0].center;
  // The new mesh replaces this one, which may be among the sources.
  del();
  // The bytes carry ownership of the arrays over to this mesh. made is then zeroed and constructed
  // afresh, so its destructor finds an empty mesh instead of freeing what this one now holds.
  MoveBytes(this, &made, Int(sizeof(Mesh)));
  FillZero(&made, Int(sizeof(Mesh)));
  new (&made) Mesh;
  return *this;
}

// --- the mesh stream ---

Bool Mesh::saveBody(File &f, CChar *folder) const {
  f.putVarUInt(MESH_VERSION);
  f.put(box.min);
  f.put(box.max);
  f.put(center);
  if (levels.count > 255) return false; // the count is one byte
  f.putByte(Byte(levels.count));
  // levelCount() is one more than the stored byte, as levels holds just the further ones. The
  // reader adds that one back.
  for (Int l = 0; l < levelCount(); l++)
    if (!level(l).save(f, folder)) return false;
  f.putUInt(UInt(boneMapCount));
  if (boneMapCount) {
    // The text length is the block's size less its entries. Entries are written field by field,
    // five bytes each without padding, while the text goes out in one piece, so the stored offsets
    // stay valid.
    const Int text = boneMapBytes() - boneMapCount * Int(sizeof(MeshBoneMapEntry));
    f.putUInt(UInt(text));
    for (Int i = 0; i < boneMapCount; i++) {
      f.putByte(BoneMapEntries(boneMap)[i].parent);
      f.putUInt(BoneMapEntries(boneMap)[i].nameOffset);
    }
    f.put(boneMap + size_t(boneMapCount) * sizeof(MeshBoneMapEntry), text);
  }
  Str skel;
  if (skeleton)
    if (CChar *name = SkeletonStore.fileName(skeleton, folder)) skel = Str(name);
  return PutStrChecked(f, skel) && f.is();
}

namespace {

// The stored bone map into the in-memory block: names inside the text and NUL-ended.
Bool LoadBoneMap(Mesh &m, File &f) {
  UInt n;
  if (!f.get(&n, 4)) return false;
  if (!n) return true;
  UInt text;
  // A stored entry takes five bytes, so 3 bones with 20 bytes of text need 35 bytes left in the
  // file. The limit of SKEL_MAX_BONES keeps the size of the entries small.
  if (n > UInt(SKEL_MAX_BONES) || !f.get(&text, 4) || Long(n) * 5 + Long(text) > f.left()) return false;
  const Int entries = Int(n) * Int(sizeof(MeshBoneMapEntry));
  Byte *block = static_cast<Byte *>(AllocBytes(entries + Int(text)));
  FillZero(block, entries);
  Bool ok = true;
  for (UInt i = 0; i < n && ok; i++) {
    MeshBoneMapEntry e{0, {0, 0, 0}, 0};
    ok = f.get(&e.parent, 1) && f.get(&e.nameOffset, 4) && e.nameOffset < text;
    std::memcpy(block + size_t(i) * sizeof(e), &e, sizeof(e));
  }
  ok = ok && f.get(block + entries, Int(text));
  // Each name must have a NUL between its offset and the end of the text. boneMapName and the
  // strlen in boneMapBytes rely on it to stay inside the block.
  for (UInt i = 0; i < n && ok; i++) {
    const UInt o = BoneMapEntries(block)[i].nameOffset;
    ok = std::memchr(block + entries + o, 0, text - o) != nullptr;
  }
  if (!ok) {
    FreeBytes(block);
    return false;
  }
  // The block now belongs to the mesh. The mesh must not hold one already, which the del() at the
  // start of Mesh::loadBody sees to.
  m.boneMap = block;
  m.boneMapCount = Int(n);
  return true;
}

// Version 0: one skipped byte, the part count, the box, form B parts.
Bool LoadMeshV0(Mesh &m, File &f) {
  UInt n;
  if (!f.skip(1) || !f.get(&n, 4) || !f.get(&m.box.min, 12) || !f.get(&m.box.max, 12)) return false;
  m.center = m.box.center();
  if (Long(n) > f.left() / MIN_PART_BYTES) return false;
  m.parts.setNum(Int(n));
  for (Int i = 0; i < m.parts.count; i++)
    if (!LoadOldPart(m.parts[i], f, nullptr, true)) return false;
  return true;
}

// Reads the versions side by side. Versions 1 and 2 have an extra byte and no stored center,
// version 1 keeps its parts in the old form A, and version 4 adds the bone map and the skeleton's
// name. On false the mesh may be half filled, and loadBody clears it.
Bool LoadMeshBody(Mesh &m, File &f, CChar *folder) {
  UInt version;
  if (!f.getVarUInt(version) || version > MESH_VERSION) return false;
  if (version == 0) return LoadMeshV0(m, f);
  if (version <= 2 && !f.skip(1)) return false;
  if (!f.get(&m.box.min, 12) || !f.get(&m.box.max, 12)) return false;
  if (version >= 3) {
    if (!f.get(&m.center, 12)) return false;
  } else {
    m.center = m.box.center();
  }
  Byte further;
  if (!f.get(&further, 1) || Long(further) > f.left() / MIN_LEVEL_BYTES) return false;
  m.setLevelCount(1 + further);
  for (Int l = 0; l < m.levelCount(); l++) {
    MeshLevel &lev = m.level(l);
    if (version == 1) {
      if (!LoadParts(lev, f, folder, 0)) return false;
    } else if (!LoadLevel(lev, f, folder)) {
      return false;
    }
  }
  if (version == 4) {
    if (!LoadBoneMap(m, f)) return false;
    Str skel;
    if (!f.getStr(skel)) return false;
    // Binding waits until the levels and the stored bone map are in. It compares that map with the
    // skeleton as it is now and renumbers the parts just read if the bones have changed since the
    // save.
    if (skel.length()) m.bindSkeleton(static_cast<const Skeleton *>(SkeletonStore.getOrExit(skel.text(), folder)));
  }
  // Parts have already picked for level 0 on loading, so a mesh of one level needs no second pass.
  if (m.levelCount() > 1) m.pickTechniques();
  return true;
}

} // namespace

Bool Mesh::loadBody(File &f, CChar *folder) {
  del();
  const Bool ok = LoadMeshBody(*this, f, folder);
  if (!ok) del();
  return ok;
}

Bool Mesh::save(const Str &name) const {
  File f;
  // The stream is built in memory first, so a save that fails halfway returns before FileReplace
  // and the named file stays untouched.
  f.writeMemory();
  const Str folder = PathFolder(name);
  if (!f.put("MESH", 4) || !saveBody(f, folder.text())) return false;
  return FileReplace(f, name, nullptr, Str());
}

// Turns any of five file kinds into a mesh, told apart by the magic: a mesh, one geometry, a
// bundle joined into a single mesh, one level, or one render. The kinds without a stored box have
// it computed from what was read. Each failure leaves the mesh empty.
Bool Mesh::loadAny(File &f, CChar *folder) {
  Char8 m[4];
  if (!Magic(f, m)) {
    del();
    return false;
  }
  if (Is(m, "MESH")) return loadBody(f, folder);
  if (Is(m, "MSHB")) {
    createParts(1);
    // A geometry the reader rejects fails the load: the mesh would claim a part it never read.
    const Bool ok = parts[0].geometry.load(f);
    computeBox();
    if (!ok) del();
    return ok;
  }
  if (Is(m, "MSHG")) {
    MeshBundle bundle;
    if (bundle.loadBody(f, folder)) {
      createFromBundle(bundle, ~0u);
      return true;
    }
    del();
    return false;
  }
  if (Is(m, "MSHL")) {
    del();
    // The qualified call reads into the base level of this mesh. It clears just that level, hence
    // the del() before it for the rest.
    if (!MeshLevel::load(f, folder)) {
      del();
      return false;
    }
    computeBox();
    return true;
  }
  if (Is(m, "MSHR")) {
    createParts(1);
    if (!parts[0].render.load(f)) {
      del();
      return false;
    }
    computeBox();
    return true;
  }
  del();
  return false;
}

Bool Mesh::load(const Str &name) {
  File f;
  if (!f.read(name)) {
    del();
    return false;
  }
  // The folder of the mesh's own name goes down to the readers of materials and skeletons, as
  // save() passes it to the writers, so names are stored and found relative to the same place.
  const Str folder = PathFolder(name);
  return loadAny(f, folder.text());
}

// --- bundles ---

void MeshBundle::del() {
  meshes.del();
  box = Box(Vec(0, 0, 0), Vec(0, 0, 0));
}

Bool MeshBundle::saveBody(File &f, CChar *folder) const {
  f.put(UShort(0));
  f.putUInt(UInt(meshes.count));
  f.put(box.min);
  f.put(box.max);
  for (Int i = 0; i < meshes.count; i++)
    if (!meshes[i].saveBody(f, folder)) return false;
  return f.is();
}

// The chain stops at the first failure, so n is compared with the bytes left before setNum uses
// it. One mesh that fails empties the whole bundle.
Bool MeshBundle::loadBody(File &f, CChar *folder) {
  del();
  UShort version;
  UInt n;
  Bool ok = f.get(&version, 2) && version == 0 && f.get(&n, 4) && Long(n) <= f.left() / MIN_MESH_BYTES &&
            f.get(&box.min, 12) && f.get(&box.max, 12);
  if (ok) {
    meshes.setNum(Int(n));
    for (Int i = 0; i < meshes.count && ok; i++) ok = meshes[i].loadBody(f, folder);
  }
  if (!ok) del();
  return ok;
}

Bool MeshBundle::save(const Str &name) const {
  File f;
  f.writeMemory();
  const Str folder = PathFolder(name);
  if (!f.put("MSHG", 4) || !saveBody(f, folder.text())) return false;
  return FileReplace(f, name, nullptr, Str());
}

namespace {

// A single mesh file is taken as a bundle of one, with that mesh's box. In other cases b ends up
// empty.
Bool LoadIntoEmpty(MeshBundle &b, File &f, CChar *folder) {
  b.del();
  Char8 m[4];
  if (!Magic(f, m)) return false;
  if (Is(m, "MSHG")) return b.loadBody(f, folder);
  if (Is(m, "MESH")) {
    b.meshes.setNum(1);
    if (b.meshes[0].loadBody(f, folder)) {
      b.box = b.meshes[0].box;
      return true;
    }
  }
  b.del();
  return false;
}

} // namespace

// On a bundle that already has meshes this adds to them. The new ones are read into a separate
// bundle first, so a failed load leaves the present meshes and box as they were.
Bool MeshBundle::load(File &f, CChar *folder) {
  if (!meshes.count) return LoadIntoEmpty(*this, f, folder);
  MeshBundle more;
  if (!LoadIntoEmpty(more, f, folder)) return false;
  if (more.meshes.count) {
    box.include(more.box);
    const Int at = meshes.count;
    meshes.setNum(at + more.meshes.count);
    // Meshes move as raw bytes: the fresh empty ones hold nothing to free.
    MoveBytes(meshes.data + at, more.meshes.data, more.meshes.count * Int(sizeof(Mesh)));
    FillZero(more.meshes.data, more.meshes.count * Int(sizeof(Mesh)));
    for (Int i = 0; i < more.meshes.count; i++) new (more.meshes.data + i) Mesh;
  }
  return true;
}

// --- import clean-up ---

void RemoveNubBones(Mesh *mesh, Skeleton &skel, Animation *const *anims, Int animCount) {
  const Bool bound = mesh && mesh->boneMapCount;
  Bool removed = false;
  // Walking from the last bone down means a removal shifts only bones already visited. It also
  // lets a chain go in one pass where children stand after their parents: once the last nub is
  // gone, its parent may be a leaf as well.
  for (Int i = skel.bones.count - 1; i >= 0; i--) {
    CChar8 *name = skel.bones[i].name;
    const size_t len = std::strlen(name);
    if (len < 3 || !EqualText(name + len - 3, "Nub", false)) continue;
    Bool parent = false;
    // A bone that is still the parent of another is kept, whatever its name, so no child loses its
    // parent.
    for (Int k = 0; k < skel.bones.count && !parent; k++) parent = skel.bones[k].parent == i;
    if (parent) continue;
    // The tracks go before the bone does, as name points into the skeleton's bone that removeBone
    // takes out. They are walked backwards because removeTrack shortens the list.
    for (Int a = 0; a < animCount; a++)
      if (Animation *anim = anims[a])
        for (Int t = anim->tracks.count - 1; t >= 0; t--)
          if (EqualText(anim->tracks[t].name, name, false)) anim->removeTrack(t);
    // removeBone fills the map from old to new numbers, and the mesh follows at once. The next
    // round needs bone bytes that match the skeleton as it then stands.
    Memc<Byte> map;
    skel.removeBone(i, &map);
    if (mesh) mesh->remapBones(map);
    removed = true;
  }
  // The bytes already follow the new bones: binding again by the old names would move them twice.
  if (bound && removed) {
    FreeBytes(mesh->boneMap);
    mesh->boneMapCount = 0;
    mesh->bindSkeleton(&skel);
  }
}

ResourceStoreOf<Mesh> MeshStore(64, [](Mesh &m, ResourceElm &elm) { return m.load(elm.name); });

namespace {
// New shading settings choose new techniques for every loaded mesh and destructible piece (the
// display's filter, when set, limits it to the parts of one material).
void ResetMeshShaders(const Material *) {
  // Each store stays locked while its elements are walked by index, and the first is released
  // before the second is taken.
  MeshStore.lock();
  for (Int i = 0; i < MeshStore.elms(); i++) MeshStore.data(i).pickTechniques();
  MeshStore.unlock();
  DestructibleMeshStore.lock();
  for (Int i = 0; i < DestructibleMeshStore.elms(); i++) {
    DestructibleMesh &d = DestructibleMeshStore.data(i);
    for (Int p = 0; p < d.pieces.count; p++) d.pieces[p].mesh.pickTechniques();
  }
  DestructibleMeshStore.unlock();
}
// The comma expression sets the hook while the file's globals are initialized, so no start
// function has to be called for it.
[[maybe_unused]] const Bool MeshShadersHookSet = (ResetShadersHooks.meshes = ResetMeshShaders, true);
} // namespace

// --- ray hits on renders ---

Bool RayHitRender(const Vec &start, const Vec &move, const MeshRender &src, const Matrix *matrix, Flt *frac, Vec *pos,
                  Int *face) {
  MeshRender &r = const_cast<MeshRender &>(src); // locked for reading only
  if (!(r.components & VTX_POS) || !r.vtx.vtxNum) return false;
  if (!r.idx.idxNum) return false;
  const Byte *v = r.vtx.lock(LOCK_READ);
  if (!v) return false;
  const Byte *ind = r.idx.lock(LOCK_READ);
  if (!ind) {
    r.vtx.unlock();
    return false;
  }
  Vec s = start, m = move;
  // The ray is taken into the render's own space instead of moving every vertex out of it. The
  // start is a point and gets the full inverse, the move is a direction and goes without the
  // translation.
  if (matrix) {
    s.div(*matrix, false);
    m.div3x3(*matrix, false);
  }
  const Int o = r.vertexOffset(VTX_POS), stride = r.vtx.vtxSize;
  auto index = [&](Int i) -> UInt {
    if (r.idx.bit16) {
      UShort x;
      std::memcpy(&x, ind + size_t(i) * 2, 2);
      return x;
    }
    UInt x;
    std::memcpy(&x, ind + size_t(i) * 4, 4);
    return x;
  };
  auto at = [&](UInt i) {
    Vec p;
    std::memcpy(&p, v + size_t(i) * size_t(stride) + size_t(o), sizeof(Vec));
    return p;
  };
  // bestFace decides whether there was a hit; best just has to start above the first fraction
  // found. The compare is strict and the walk goes from the last triangle to the first, so of two
  // equal hits the higher face number stays.
  Flt best = 2;
  Int bestFace = -1;
  Vec bestPos(0, 0, 0);
  const UInt limit = UInt(r.vtx.vtxNum);
  for (Int t = r.idx.idxNum / 3 - 1; t >= 0; t--) {
    const UInt a = index(t * 3), b = index(t * 3 + 1), c = index(t * 3 + 2);
    // A triangle with an index past the vertexes is passed over, as reading its corners would
    // leave the locked buffer.
    if (a >= limit || b >= limit || c >= limit) continue;
    Triangle tri;
    tri.set(at(a), at(b), at(c));
    Flt f;
    Vec hit;
    if (RayHitsTriangle(s, m, tri, &f, &hit) && f < best) best = f, bestFace = t, bestPos = hit;
  }
  r.idx.unlock();
  r.vtx.unlock();
  if (bestFace < 0) return false;
  if (frac) *frac = best;
  // The fraction along the ray is the same in both spaces, so with a matrix the point is worked
  // out from the caller's own start and move: start 0, move 10 and a fraction of 0.25 give 2.5.
  // bestPos would still be in the render's space. On a miss none of the outputs are written.
  if (pos) *pos = matrix ? start + move * best : bestPos;
  if (face) *face = bestFace;
  return true;
}

} // namespace KV
