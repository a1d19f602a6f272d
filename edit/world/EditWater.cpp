// Lakes and rivers: their records after the ObjGlobal part, and the water meshes the world build
// and the water bodies are made of.
#include "edit/world/EditWater.h"

#include "edit/world/WorldEditor.h"
#include "math/Triangle.h"
#include "misc/File.h"

#include <cmath>

namespace KV {
namespace Edit {

namespace {

Bool Finite(const Vec &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Coordinates and radii beyond this are damage, not water: the mesh tools' differences and
// grid cells of them would overflow.
constexpr Flt MESH_REACH = 1e12f;
Bool InReach(const Vec &v) { return Abs(v.x) <= MESH_REACH && Abs(v.y) <= MESH_REACH && Abs(v.z) <= MESH_REACH; }

// The edge tools work in x/y with z the height: the world's x/z plane goes there and back by
// swapping y and z. The swap is a mirror, which turns the tools' windings over: their faces come
// back facing up.
void SwapYZ(MeshGeometry &g) {
  for (Int i = 0; i < g.vtx.count; i++) {
    Vec &p = g.vtx.pos[i];
    p = Vec(p.x, p.z, p.y);
  }
}

// Twice the signed area of a polygon in x/z.
Flt AreaXZ(const Memc<Vec> &poly) {
  Dbl a = 0;
  for (Int i = 0, n = poly.count; i < n; i++) {
    const Vec &p = poly[i], &q = poly[(i + 1) % n];
    a += Dbl(p.x) * q.z - Dbl(q.x) * p.z;
  }
  return Flt(a);
}

Bool InsideXZ(const Vec &pt, const Memc<Vec> &poly) {
  Bool in = false;
  for (Int i = 0, j = poly.count - 1; i < poly.count; j = i++) {
    const Vec &a = poly[i], &b = poly[j];
    if ((a.z > pt.z) != (b.z > pt.z) && pt.x < (b.x - a.x) * (pt.z - a.z) / (b.z - a.z) + a.x) in = !in;
  }
  return in;
}

void BoundsOf(ObjGlobal &o, Bool any, const Vec &lo, const Vec &hi) {
  o.rect = any ? Rectangle(lo.x, lo.z, hi.x, hi.z) : Rectangle(0, 0, 0, 0);
  o.cells = WorldEditorObj.areaRect(o.rect);
}

void Include(Bool &any, Vec &lo, Vec &hi, const Vec &p) {
  if (!any) {
    lo = hi = p;
    any = true;
    return;
  }
  lo = Vec(Min(lo.x, p.x), Min(lo.y, p.y), Min(lo.z, p.z));
  hi = Vec(Max(hi.x, p.x), Max(hi.y, p.y), Max(hi.z, p.z));
}

Str MaterialName(const WaterMaterial *material, const Str &kept) {
  if (material)
    if (CChar *n = WaterMaterialStore.fileName(material)) return Str(n);
  return kept;
}

// The material by name; none for an empty name or one the store cannot load (the name is kept).
WaterMaterial *MaterialOf(const Str &name) {
  return name.length() ? WaterMaterialStore.get(name, Str(), false) : nullptr;
}

Bool PutMaterial(File &f, const WaterMaterial *material, const Str &kept) {
  f.putStr(MaterialName(material, kept));
  return true;
}

} // namespace

// --- lake ---

Lake::Lake() {}
Lake::~Lake() { delete body; }

Bool Lake::valid() const { return polys.count > 0; }

void Lake::changed() {
  ObjGlobal::changed();
  if (body) buildBody();
}

void Lake::updateBounds() {
  Bool any = false;
  Vec lo(0, 0, 0), hi(0, 0, 0);
  for (Int i = 0; i < polys.count; i++)
    for (Int j = 0; j < polys[i].count; j++) Include(any, lo, hi, polys[i][j]);
  BoundsOf(*this, any, lo, hi);
}

Bool Lake::save(File &f) const {
  if (!ObjGlobal::save(f)) return false;
  f.putVarUInt(0);
  f.put(depth);
  f.putInt(polys.count);
  Bool ok = true;
  for (Int i = 0; i < polys.count; i++) {
    f.putInt(polys[i].count);
    ok &= f.put(polys[i].data, polys[i].count * Int(sizeof(Vec)));
  }
  return PutMaterial(f, material, materialName) && ok && f.is();
}

Bool Lake::load(File &f, const UID &id, const DateTime &modified) {
  if (!ObjGlobal::load(f, id, modified)) return false;
  UInt version;
  Flt d;
  Int n;
  // Each outline takes at least its 4-byte count, each point 12 bytes: counts past the bytes left
  // are damage and fail before anything is allocated.
  if (!f.getVarUInt(version) || version != 0 || !f.get(&d, 4) || !std::isfinite(d) || !LoadRawCount(f, 4, n))
    return false;
  Memc<Memc<Vec>> p;
  p.resize(n);
  for (Int i = 0; i < n; i++) {
    Int m;
    if (!LoadRawCount(f, UInt(sizeof(Vec)), m)) return false;
    p[i].resize(m);
    if (!f.get(p[i].data, m * Int(sizeof(Vec)))) return false;
    for (Int j = 0; j < m; j++)
      if (!Finite(p[i][j])) return false;
  }
  Str name;
  if (!f.getStr(name)) return false;
  depth = d;
  polys = p;
  materialName = name;
  material = MaterialOf(name);
  return true;
}

Bool Lake::buildMesh(MeshGeometry &out) const {
  out.del();
  Int nv = 0;
  for (Int i = 0; i < polys.count; i++)
    if (polys[i].count > 2) {
      nv += polys[i].count;
      for (Int j = 0; j < polys[i].count; j++)
        if (!InReach(polys[i][j])) return false;
    }
  if (!nv) return false;
  MeshGeometry g;
  g.create(nv, nv, 0, 0, VTX_POS | EDGE_IND | EDGE_FLAG);
  Int v = 0;
  for (Int i = 0; i < polys.count; i++) {
    const Memc<Vec> &poly = polys[i];
    if (poly.count <= 2) continue;
    // The triangulator fills the side of each edge given by its flag: an outline runs one way, an
    // island (inside an odd number of outlines) the other, however the user drew them.
    Int depthIn = 0;
    for (Int k = 0; k < polys.count; k++)
      if (k != i && polys[k].count > 2 && InsideXZ(poly[0], polys[k])) depthIn++;
    Bool reversed = (AreaXZ(poly) > 0) == !(depthIn & 1);
    const Int first = v, n = poly.count;
    for (Int j = 0; j < n; j++) {
      g.vtx.pos[first + j] = poly[reversed ? n - 1 - j : j];
      g.edge.ind[first + j] = VecI2(first + j, first + (j + 1) % n);
      g.edge.flag[first + j] = 0x2;
    }
    v += n;
  }
  SwapYZ(g);
  g.triangulateEdges();
  SwapYZ(g);
  g.keepOnly(VTX_POS | TRI_IND);
  if (!g.tri.count) return false;
  out.swap(g);
  return true;
}

void Lake::buildBody() {
  if (!body) body = new WaterBody;
  MeshGeometry g;
  buildMesh(g);
  body->create(g, true, depth, material);
}

void Lake::Copy(ObjGlobal &dest, const ObjGlobal &src) {
  Lake &d = static_cast<Lake &>(dest);
  const Lake &s = static_cast<const Lake &>(src);
  d.ObjGlobal::operator=(s);
  d.depth = s.depth;
  d.polys = s.polys;
  d.material = s.material;
  d.materialName = s.materialName;
  delete d.body;
  d.body = nullptr;
}

// --- river ---

River::River() {}
River::~River() { delete body; }

Bool River::valid() const { return vtxs.count > 0; }

void River::changed() {
  ObjGlobal::changed();
  if (body) buildBody();
}

void River::updateBounds() {
  Bool any = false;
  Vec lo(0, 0, 0), hi(0, 0, 0);
  for (Int i = 0; i < vtxs.count; i++) Include(any, lo, hi, vtxs[i].pos);
  BoundsOf(*this, any, lo, hi);
}

static_assert(sizeof(RiverVtx) == 16 && sizeof(RiverEdge) == 8, "the file holds these records raw");

Bool River::save(File &f) const {
  if (!ObjGlobal::save(f)) return false;
  f.putVarUInt(0);
  f.put(depth);
  Bool ok = vtxs.saveRaw(f) && edges.saveRaw(f);
  return PutMaterial(f, material, materialName) && ok && f.is();
}

Bool River::load(File &f, const UID &id, const DateTime &modified) {
  if (!ObjGlobal::load(f, id, modified)) return false;
  UInt version;
  Flt d;
  if (!f.getVarUInt(version) || version != 0 || !f.get(&d, 4) || !std::isfinite(d)) return false;
  Memc<RiverVtx> v;
  Memc<RiverEdge> e;
  if (!v.loadRaw(f) || !e.loadRaw(f)) return false;
  for (Int i = 0; i < v.count; i++)
    if (!std::isfinite(v[i].radius) || !Finite(v[i].pos)) return false;
  for (Int i = 0; i < e.count; i++)
    if (UInt(e[i].from) >= UInt(v.count) || UInt(e[i].to) >= UInt(v.count)) return false;
  Str name;
  if (!f.getStr(name)) return false;
  depth = d;
  vtxs = v;
  edges = e;
  materialName = name;
  material = MaterialOf(name);
  return true;
}

Bool River::buildMesh(MeshGeometry &out) const {
  out.del();
  Int ne = 0;
  for (Int i = 0; i < edges.count; i++)
    if (UInt(edges[i].from) < UInt(vtxs.count) && UInt(edges[i].to) < UInt(vtxs.count) && edges[i].from != edges[i].to) ne++;
  if (!ne) return false;
  for (Int i = 0; i < vtxs.count; i++)
    if (!InReach(vtxs[i].pos) || !(Abs(vtxs[i].radius) <= MESH_REACH)) return false;
  MeshGeometry g;
  g.create(vtxs.count, ne, 0, 0, VTX_POS | VTX_SIZE | EDGE_IND);
  for (Int i = 0; i < vtxs.count; i++) {
    g.vtx.pos[i] = vtxs[i].pos;
    g.vtx.size[i] = vtxs[i].radius;
  }
  for (Int i = 0, e = 0; i < edges.count; i++)
    if (UInt(edges[i].from) < UInt(vtxs.count) && UInt(edges[i].to) < UInt(vtxs.count) && edges[i].from != edges[i].to)
      g.edge.ind[e++] = VecI2(edges[i].from, edges[i].to);
  SwapYZ(g);
  g.widenEdges(false, true);
  g.splitQuads(0.9993f);
  SwapYZ(g);
  g.keepOnly(VTX_POS | VTX_TEX0 | TRI_IND | QUAD_IND);
  if (!g.tri.count && !g.quad.count) return false;
  out.swap(g);
  return true;
}

void River::buildBody() {
  if (!body) body = new WaterBody;
  MeshGeometry g;
  buildMesh(g);
  body->create(g, false, depth, material);
}

void River::Copy(ObjGlobal &dest, const ObjGlobal &src) {
  River &d = static_cast<River &>(dest);
  const River &s = static_cast<const River &>(src);
  d.ObjGlobal::operator=(s);
  d.depth = s.depth;
  d.vtxs = s.vtxs;
  d.edges = s.edges;
  d.material = s.material;
  d.materialName = s.materialName;
  delete d.body;
  d.body = nullptr;
}

} // namespace Edit
} // namespace KV
