// Clipping to planes: the quick box test, faces turned into polygons and cut plane by plane, the
// mesh forms level by level, the split by one plane; the bundle's box and its per-mesh operations.
#include "mesh/MeshClip.h"

#include "mesh/MeshBundle.h"
#include "mesh/Polygon.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <utility>
#include <vector>

namespace KV {

namespace {

// --- the box test ---

enum BoxSide { BOX_OUTSIDE, BOX_INSIDE, BOX_CUT };

// A corner counts as inside a plane at a distance of at most 0, though the polygon clip counts a
// point on the plane as outside.
BoxSide BoxTest(const Box &box, const Matrix *m, const Plane planes[], Int count) {
  Vec c[8];
  for (Int i = 0; i < 8; i++) c[i] = box.corner(i);
  if (m)
    for (Vec &v : c) v = v * *m;
  Bool all = true;
  for (Int p = count - 1; p >= 0; p--) {
    Int inside = 0;
    for (const Vec &v : c) inside += DistPointPlaneOf(v, planes[p]) <= 0;
    if (!inside) return BOX_OUTSIDE;
    if (inside < 8) all = false;
  }
  return all ? BOX_INSIDE : BOX_CUT;
}

Box GeometryBox(const MeshGeometry &g) {
  Box b;
  if (!g.computeBox(b)) b = Box(Vec(0, 0, 0), Vec(0, 0, 0));
  return b;
}

Matrix3x3 Directions(const Matrix *m) {
  Matrix3x3 n;
  if (m) {
    n = *m;
    n.normalize();
  } else {
    n.identity();
  }
  return n;
}

// --- faces to polygons ---

void FacePolygon(const MeshGeometry &g, const Int *corners, Int n, const Matrix *m, const Matrix3x3 &dirs,
                 VertexPolygon &poly) {
  poly.clear();
  for (Int k = 0; k < n; k++) {
    MeshVertex &v = poly.New();
    v.get(g, corners[k]);
    if (m) v.transform(*m, dirs);
  }
}

// From the corner positions alone: a face wholly outside one plane leaves nothing, one wholly
// inside every plane passes unchanged, so neither needs whole vertexes.
BoxSide FaceSide(const MeshGeometry &g, const Int *corners, Int n, const Matrix *m, const Plane planes[], Int count) {
  Vec p[4];
  for (Int k = 0; k < n; k++) {
    p[k] = UInt(corners[k]) < UInt(g.vtx.count) && g.vtx.pos ? g.vtx.pos[corners[k]] : Vec(0, 0, 0);
    if (m) p[k] = p[k] * *m;
  }
  Bool all = true;
  for (Int i = count - 1; i >= 0; i--) {
    Int inside = 0;
    for (Int k = 0; k < n; k++) inside += DistPointPlaneOf(p[k], planes[i]) < 0;
    if (!inside) return BOX_OUTSIDE;
    if (inside < n) all = false;
  }
  return all ? BOX_INSIDE : BOX_CUT;
}

// FaceSide by bits: bit i of a vertex's mask tells that it lies behind plane i, each vertex
// placed and measured once rather than once per face that uses it. A face is outside when some
// plane has none of its corners behind it, inside when every corner is behind every plane.
// The planes are measured four at a time, their coordinates side by side; a group is filled up
// with planes of zero normal, which no point lies behind.
struct FaceSides {
  static constexpr Int KEPT = 1 << 20; // masks a thread keeps between clips
  struct Four {
    alignas(16) Flt px[4], py[4], pz[4], nx[4], ny[4], nz[4];
  };
  const MeshGeometry &g;
  const Matrix *m;
  const Plane *planes;
  Int count;
  Bool bits; // masks fit a word; else FaceSide
  UInt full = 0, origin = 0; // all planes; the mask of a corner index outside the vertexes
  Four four[8];
  Int fours = 0;
  std::vector<UInt> &mask;
  const UInt *maskOfVertex = nullptr; // mask's, read once: the faces' loop would reload it
  UInt vertexes = 0;

  static std::vector<UInt> &Kept() {
    static thread_local std::vector<UInt> kept;
    return kept;
  }
  // DistPointPlaneOf(p, plane) < 0 for each plane, in the same operations.
  UInt maskOf(const Vec &pos) const {
    const Vec p = m ? pos * *m : pos;
    UInt b = 0;
#if defined(__SSE2__)
    const __m128 x = _mm_set1_ps(p.x), y = _mm_set1_ps(p.y), z = _mm_set1_ps(p.z), zero = _mm_setzero_ps();
    for (Int f = 0; f < fours; f++) {
      const Four &q = four[f];
      const __m128 dx = _mm_mul_ps(_mm_sub_ps(x, _mm_load_ps(q.px)), _mm_load_ps(q.nx));
      const __m128 dy = _mm_mul_ps(_mm_sub_ps(y, _mm_load_ps(q.py)), _mm_load_ps(q.ny));
      const __m128 dz = _mm_mul_ps(_mm_sub_ps(z, _mm_load_ps(q.pz)), _mm_load_ps(q.nz));
      b |= UInt(_mm_movemask_ps(_mm_cmplt_ps(_mm_add_ps(_mm_add_ps(dx, dy), dz), zero))) << (4 * f);
    }
#else
    for (Int f = 0; f < fours; f++) {
      const Four &q = four[f];
      for (Int j = 0; j < 4; j++) {
        const Flt d = (p.x - q.px[j]) * q.nx[j] + (p.y - q.py[j]) * q.ny[j] + (p.z - q.pz[j]) * q.nz[j];
        b |= UInt(d < 0) << (4 * f + j);
      }
    }
#endif
    return b;
  }
  FaceSides(const MeshGeometry &g, const Matrix *m, const Plane planes[], Int count)
      : g(g), m(m), planes(planes), count(count), bits(count >= 0 && count <= 32), mask(Kept()) {
    if (!bits) return;
    full = count == 32 ? ~0u : (1u << count) - 1;
    fours = (count + 3) / 4;
    for (Int i = 0; i < fours * 4; i++) {
      Four &q = four[i / 4];
      const Int j = i % 4;
      const Plane zero(Vec(0, 0, 0), Vec(0, 0, 0));
      const Plane &p = i < count ? planes[i] : zero;
      q.px[j] = p.pos.x, q.py[j] = p.pos.y, q.pz[j] = p.pos.z;
      q.nx[j] = p.normal.x, q.ny[j] = p.normal.y, q.nz[j] = p.normal.z;
    }
    origin = maskOf(Vec(0, 0, 0)); // such a corner stands at the origin
    const Int n = g.vtx.pos ? g.vtx.count : 0;
    mask.resize(size_t(n));
    for (Int i = 0; i < n; i++) mask[size_t(i)] = maskOf(g.vtx.pos[i]);
    maskOfVertex = mask.data();
    vertexes = UInt(n);
  }
  ~FaceSides() {
    if (mask.size() > size_t(KEPT)) std::vector<UInt>().swap(mask);
  }
  BoxSide operator()(const Int *corners, Int n) const {
    if (!bits) return FaceSide(g, corners, n, m, planes, count);
    UInt any = 0, all = full;
    for (Int k = 0; k < n; k++) {
      const UInt b = UInt(corners[k]) < vertexes ? maskOfVertex[corners[k]] : origin;
      any |= b;
      all &= b;
    }
    return any != full ? BOX_OUTSIDE : all == full ? BOX_INSIDE : BOX_CUT;
  }
  // With bits: faces first - 1 down to last of N corners that are not outside, each as its
  // index times 2, plus 1 when it is cut, in one tight pass; returns their number. Every face is
  // written and the list advances past those kept, so that no face costs a branch.
  template <Int N> Int survivors(const Int *ind, Int first, Int last, UInt *list) const {
    Int k = 0;
    for (Int i = first - 1; i >= last; i--) {
      const Int *c = ind + size_t(i) * N;
      UInt any = 0, all = full;
      for (Int j = 0; j < N; j++) {
        const UInt b = UInt(c[j]) < vertexes ? maskOfVertex[c[j]] : origin;
        any |= b;
        all &= b;
      }
      list[k] = UInt(i) << 1 | UInt(all != full);
      k += any == full ? 1 : 0;
    }
    return k;
  }
};

// The surviving polygons of one clip, in the order they survive, their records one after another
// in one block. The thread keeps the block and the sizes between clips, so that cutting a mesh
// faults in no fresh memory per polygon; a block grown past KEPT records is given back when its
// clip ends.
struct PolygonList {
  static constexpr size_t KEPT = size_t(1) << 17;
  struct Store {
    std::vector<MeshVertex> records;
    std::vector<Int> sizes;
  };
  Store &store;
  Int used = 0; // records

  explicit PolygonList(Store &store) : store(store) { clear(); }
  PolygonList(const PolygonList &) = delete;
  PolygonList &operator=(const PolygonList &) = delete;
  ~PolygonList() {
    if (store.records.size() > KEPT) Store().records.swap(store.records);
    if (store.sizes.size() > KEPT) Store().sizes.swap(store.sizes);
  }

  Int count() const { return Int(store.sizes.size()); }
  // Room for a polygon of n records, valid until the next add.
  MeshVertex *add(Int n) {
    const size_t need = size_t(used + n);
    if (need > store.records.size()) store.records.resize(std::max(store.records.size() * 2, need + 64));
    MeshVertex *r = store.records.data() + used;
    used += n;
    store.sizes.push_back(n);
    return r;
  }
  void add(const VertexPolygon &src) {
    if (src.count) std::memcpy(add(src.count), src.data, size_t(src.count) * sizeof(MeshVertex));
    else add(0);
  }
  void clear() {
    used = 0;
    store.sizes.clear();
  }
  void build(MeshGeometry &out, UInt components, Flt weldEps) const {
    CreateFromVertexFans(out, store.records.data(), store.sizes.data(), count(), components, weldEps);
  }
};

// One per list that may be filled at the same time on a thread: a clip's, a split's two sides.
PolygonList::Store &KeptPolygons(Int which) {
  static thread_local PolygonList::Store kept[2];
  return kept[which];
}

// MeshVertex::get with the arrays looked up once rather than once per corner, each field written
// once: from its array, or zero.
struct VertexReader {
  const MeshGeometry::Vertexes v;
  explicit VertexReader(const MeshGeometry &g) : v(g.vtx) {}
  void get(MeshVertex &r, Int i) const {
    if (UInt(i) >= UInt(v.count)) {
      std::memset(static_cast<void *>(&r), 0, sizeof(r));
      return;
    }
    const Vec zero(0, 0, 0);
    const Vec2 zero2(0, 0);
    r.pos = v.pos ? v.pos[i] : zero;
    r.nrm = v.nrm ? v.nrm[i] : zero;
    r.tan = v.tan ? v.tan[i] : zero;
    r.bin = v.bin ? v.bin[i] : zero;
    r.hlp = v.hlp ? v.hlp[i] : zero;
    r.tex0 = v.tex0 ? v.tex0[i] : zero2;
    r.tex1 = v.tex1 ? v.tex1[i] : zero2;
    r.tex2 = v.tex2 ? v.tex2[i] : zero2;
    r.color = v.color ? v.color[i] : Color(0, 0, 0, 0);
    r.material = v.material ? v.material[i] : VecB4{{0, 0, 0, 0}};
    r.matrix = v.matrix ? v.matrix[i] : VecB4{{0, 0, 0, 0}};
    r.blend = v.blend ? v.blend[i] : 0;
    r.size = v.size ? v.size[i] : 0;
  }
};

// Triangles from the last to the first, then quads the same way; each through every plane from
// the last to the first. Crossing vertexes carry only the fields of components `fields`, the
// arrays the result will have.
void ClipFaces(const MeshGeometry &g, const Matrix *m, const Matrix3x3 &dirs, const Plane planes[], Int count,
               UInt fields, PolygonList &out) {
  VertexPolygon a, b;
  const FaceSides side(g, m, planes, count);
  const VertexReader reader(g);
  auto clip = [&](const Int *corners, Int n, BoxSide where) {
    switch (where) {
      case BOX_OUTSIDE: return;
      case BOX_INSIDE: {
        // Every pass would keep the polygon whole, starting from its last point.
        MeshVertex *r = out.add(n);
        const Int first = ((-count) % n + n) % n;
        for (Int k = 0, c = first; k < n; k++, c = c + 1 == n ? 0 : c + 1) {
          reader.get(r[k], corners[c]);
          if (m) r[k].transform(*m, dirs);
        }
        return;
      }
      case BOX_CUT: break;
    }
    a.clear();
    for (Int k = 0; k < n; k++) {
      MeshVertex &v = a.New();
      reader.get(v, corners[k]);
      if (m) v.transform(*m, dirs);
    }
    for (Int p = count - 1; p >= 0 && a.count; p--) {
      ClipPolygonVertexes(a, planes[p], b, fields);
      std::swap(a.data, b.data);
      std::swap(a.count, b.count);
      std::swap(a.maxElms, b.maxElms);
    }
    if (a.count) out.add(a);
  };
  auto run = [&](const Int *ind, Int faces, auto corners) {
    constexpr Int N = decltype(corners)::value;
    if (!ind || faces <= 0) return;
    if (!side.bits) {
      for (Int i = faces - 1; i >= 0; i--) clip(ind + size_t(i) * N, N, side(ind + size_t(i) * N, N));
      return;
    }
    // A block of faces at a time, so that the list stays in the nearest cache.
    constexpr Int BLOCK = 1024;
    UInt list[BLOCK];
    for (Int top = faces; top > 0; top -= BLOCK) {
      const Int kept = side.survivors<N>(ind, top, Max(0, top - BLOCK), list);
      for (Int j = 0; j < kept; j++) clip(ind + size_t(list[j] >> 1) * N, N, list[j] & 1 ? BOX_CUT : BOX_INSIDE);
    }
  };
  run(g.tri.ind ? &g.tri.ind[0].x : nullptr, g.tri.count, std::integral_constant<Int, 3>());
  run(g.quad.ind ? &g.quad.ind[0].x : nullptr, g.quad.count, std::integral_constant<Int, 4>());
}

void SplitFaces(const MeshGeometry &g, const Matrix *m, const Matrix3x3 &dirs, const Plane &plane,
                PolygonList &front, PolygonList &back) {
  VertexPolygon poly, f, b;
  auto split = [&](const Int *corners, Int n) {
    FacePolygon(g, corners, n, m, dirs, poly);
    SplitPolygonVertexes(poly, plane, f, b);
    if (f.count) front.add(f);
    if (b.count) back.add(b);
  };
  for (Int i = g.tri.ind ? g.tri.count - 1 : -1; i >= 0; i--) split(&g.tri.ind[i].x, 3);
  for (Int i = g.quad.ind ? g.quad.count - 1 : -1; i >= 0; i--) split(&g.quad.ind[i].x, 4);
}

// --- meshes ---

// The faces of a part that holds only its render are read back from it first.
const MeshGeometry &PartGeometry(const MeshPart &part, MeshGeometry &readBack) {
  if (part.geometry.is() || !part.render.is()) return part.geometry;
  readBack.createFromRender(part.render, ~0u);
  return readBack;
}

// One part of the whole-mesh copy: its properties with the technique slots, the geometry with the
// asked components (read back when the part holds only its render) and the render. Under a
// matrix the render is built again from the moved geometry, as it is when it holds a component
// that was not asked for.
void CopyPart(const MeshPart &src, MeshPart &dest, const Matrix *m, UInt components, Flt s) {
  dest.del();
  src.copyParams(dest, true);
  if (s != 0) dest.tessellation /= s;
  if (src.geometry.is())
    dest.geometry.copy(src.geometry, components);
  else if (src.render.is())
    dest.geometry.createFromRender(src.render, components);
  if (m) dest.geometry.transformBy(*m);
  if (!src.render.is()) return;
  const UInt extra = src.render.components & VTX_ALL & ~(components | VTX_POS);
  if (m || extra || !dest.render.copy(src.render)) dest.buildRender(true);
}

// The whole source with the asked components, transformed when a matrix is given.
void CopyMesh(const Mesh &src, const Matrix *m, Mesh &out, UInt components) {
  const Flt s = m ? m->largestScale() : 1;
  out.del();
  out.levels.setNum(src.levels.count);
  for (Int l = 0; l < src.levelCount(); l++) {
    const MeshLevel &sl = src.level(l);
    MeshLevel &dl = out.level(l);
    dl.distance = sl.distance * s * s;
    dl.parts.setNum(sl.parts.count);
    for (Int i = 0; i < sl.parts.count; i++) CopyPart(sl.parts[i], dl.parts[i], m, components, s);
  }
  src.copyHeader(out);
  out.computeBox();
  out.center = m ? src.center * *m : src.center;
}

// Levels left without parts go; a later level moves into level 0 when that one is empty.
void RemoveEmptyLevels(Mesh &mesh) {
  for (Int l = mesh.levels.count - 1; l >= 0; l--)
    if (!mesh.levels[l].parts.count) mesh.levels.remove(l);
  if (!mesh.parts.count && mesh.levels.count) {
    MeshLevel &next = mesh.levels[0];
    std::swap(mesh.parts.data, next.parts.data);
    std::swap(mesh.parts.count, next.parts.count);
    mesh.distance = next.distance;
    mesh.levels.remove(0);
  }
}

void FinishMesh(const Mesh &src, const Matrix *m, Mesh &out) {
  RemoveEmptyLevels(out);
  out.computeBox();
  out.center = m ? src.center * *m : src.center;
}

// A part made of cut polygons takes the source part's properties but no technique slots: it has
// no render yet.
void AddPart(MeshLevel &level, const MeshPart &src, const MeshGeometry &geometry, const PolygonList &polys,
             UInt components, Flt weldEps, Flt s) {
  MeshPart &p = level.parts.add();
  src.copyParams(p, false);
  if (s != 0) p.tessellation /= s;
  polys.build(p.geometry, components & geometry.components(), weldEps);
}

} // namespace

// --- geometry ---

void ClipGeometryPositions(const MeshGeometry &src, const Matrix *m, MeshGeometry &out, const Plane planes[],
                           Int count, Flt weldEps) {
  switch (BoxTest(GeometryBox(src), m, planes, count)) {
    case BOX_OUTSIDE: out.del(); return;
    case BOX_INSIDE: {
      MeshGeometry t;
      t.copy(src, VTX_POS | EDGE_IND | TRI_IND | QUAD_IND);
      if (m) t.transformBy(*m);
      out.swap(t);
      return;
    }
    case BOX_CUT: break;
  }
  VecPolygons polys;
  VecPolygon a, b;
  auto clip = [&](const Int *corners, Int n) {
    a.clear();
    for (Int k = 0; k < n; k++) {
      Vec p = UInt(corners[k]) < UInt(src.vtx.count) ? src.vtx.pos[corners[k]] : Vec(0, 0, 0);
      a.add(m ? p * *m : p);
    }
    for (Int p = count - 1; p >= 0 && a.count; p--) {
      ClipPolygon(a, planes[p], b);
      std::swap(a.data, b.data);
      std::swap(a.count, b.count);
      std::swap(a.maxElms, b.maxElms);
    }
    if (a.count) polys.add(a);
  };
  for (Int i = src.tri.ind ? src.tri.count - 1 : -1; i >= 0; i--) clip(&src.tri.ind[i].x, 3);
  for (Int i = src.quad.ind ? src.quad.count - 1 : -1; i >= 0; i--) clip(&src.quad.ind[i].x, 4);
  MeshGeometry t;
  t.createFromPolygons(polys, weldEps, true);
  out.swap(t);
}

void ClipGeometry(const MeshGeometry &src, const Matrix *m, MeshGeometry &out, const Plane planes[], Int count,
                  UInt components, Flt weldEps) {
  if (!(components & src.components() & 0xF80003FEu)) return ClipGeometryPositions(src, m, out, planes, count, weldEps);
  switch (BoxTest(GeometryBox(src), m, planes, count)) {
    case BOX_OUTSIDE: out.del(); return;
    case BOX_INSIDE: {
      MeshGeometry t;
      t.copy(src, components);
      if (m) t.transformBy(*m);
      out.swap(t);
      return;
    }
    case BOX_CUT: break;
  }
  PolygonList polys(KeptPolygons(0));
  ClipFaces(src, m, Directions(m), planes, count, components & VTX_ALL, polys);
  MeshGeometry t;
  polys.build(t, components, weldEps);
  out.swap(t);
}

// --- meshes ---

void ClipMesh(const Mesh &src, const Matrix *m, Mesh &out, const Plane planes[], Int count, UInt components,
              Flt weldEps) {
  if (&src == &out) return; // the result is built beside the source
  switch (BoxTest(src.box, m, planes, count)) {
    case BOX_OUTSIDE: out.del(); return;
    case BOX_INSIDE: CopyMesh(src, m, out, components); return;
    case BOX_CUT: break;
  }
  const Flt s = m ? m->largestScale() : 1;
  const Matrix3x3 dirs = Directions(m);
  out.del();
  out.levels.setNum(src.levels.count);
  out.box = src.box;
  out.center = src.center;
  PolygonList polys(KeptPolygons(0));
  for (Int l = src.levelCount() - 1; l >= 0; l--) {
    const MeshLevel &sl = src.level(l);
    MeshLevel &dl = out.level(l);
    for (Int i = 0; i < sl.parts.count; i++) {
      MeshGeometry readBack;
      const MeshGeometry &g = PartGeometry(sl.parts[i], readBack);
      polys.clear();
      ClipFaces(g, m, dirs, planes, count, components & g.components() & VTX_ALL, polys);
      if (polys.count()) AddPart(dl, sl.parts[i], g, polys, components, weldEps, s);
    }
    if (dl.parts.count) dl.distance = sl.distance * s * s;
  }
  FinishMesh(src, m, out);
}

void SplitMesh(const Mesh &src, const Matrix *m, Mesh &front, Mesh &back, const Plane &plane, UInt components,
               Flt weldEps) {
  if (&src == &front || &src == &back || &front == &back) return;
  Vec c[8];
  for (Int i = 0; i < 8; i++) c[i] = src.box.corner(i);
  Int inside = 0;
  for (Vec &v : c) {
    if (m) v = v * *m;
    inside += DistPointPlaneOf(v, plane) <= 0;
  }
  if (inside == 0) {
    CopyMesh(src, m, front, components);
    back.del();
    return;
  }
  if (inside == 8) {
    CopyMesh(src, m, back, components);
    front.del();
    return;
  }
  const Flt s = m ? m->largestScale() : 1;
  const Matrix3x3 dirs = Directions(m);
  for (Mesh *out : {&front, &back}) {
    out->del();
    out->levels.setNum(src.levels.count);
    out->box = src.box;
    out->center = src.center;
  }
  PolygonList f(KeptPolygons(0)), b(KeptPolygons(1));
  for (Int l = 0; l < src.levelCount(); l++) {
    const MeshLevel &sl = src.level(l);
    for (Int i = 0; i < sl.parts.count; i++) {
      MeshGeometry readBack;
      const MeshGeometry &g = PartGeometry(sl.parts[i], readBack);
      f.clear();
      b.clear();
      SplitFaces(g, m, dirs, plane, f, b);
      if (f.count()) AddPart(front.level(l), sl.parts[i], g, f, components, weldEps, s);
      if (b.count()) AddPart(back.level(l), sl.parts[i], g, b, components, weldEps, s);
    }
    for (Mesh *out : {&front, &back})
      if (out->level(l).parts.count) out->level(l).distance = sl.distance * s * s;
  }
  FinishMesh(src, m, front);
  FinishMesh(src, m, back);
}

void SplitLargeMeshes(Mems<Mesh> &meshes, Int maxFaces, Flt minExtent, Int passes, UInt components, Flt weldEps) {
  for (Int pass = 0; pass < passes; pass++) {
    const Int count = meshes.count;
    Bool split = false;
    for (Int i = 0; i < count; i++) {
      Mesh &mesh = meshes[i];
      if (mesh.faceCount() <= maxFaces) continue;
      mesh.computeBox();
      const Vec size = mesh.box.size();
      const Int axis = size.x >= size.y && size.x >= size.z ? 0 : size.y >= size.z ? 1 : 2;
      const Flt extent = axis == 0 ? size.x : axis == 1 ? size.y : size.z;
      if (!(extent >= minExtent)) continue;
      Vec normal(0, 0, 0);
      (axis == 0 ? normal.x : axis == 1 ? normal.y : normal.z) = 1;
      Mesh front, back;
      SplitMesh(mesh, nullptr, front, back, Plane(mesh.box.center(), normal), components, weldEps);
      if (!front.parts.count || !back.parts.count) continue; // nothing on one side: no progress
      meshes.setNum(meshes.count + 1); // moves the elements: mesh is not used below
      Mesh *pair[2] = {&meshes[i], &meshes[meshes.count - 1]};
      Mesh *from[2] = {&front, &back};
      for (Int k = 0; k < 2; k++) {
        // Meshes move as raw bytes; the emptied sources hold nothing to free.
        pair[k]->~Mesh();
        MoveBytes(pair[k], from[k], Int(sizeof(Mesh)));
        new (from[k]) Mesh;
      }
      split = true;
    }
    if (!split) break;
  }
}

// --- bundles ---

namespace {

template <typename F> MeshBundle &EachMesh(MeshBundle &bundle, F f) {
  for (Int i = bundle.meshes.count - 1; i >= 0; i--) f(bundle.meshes[i]);
  return bundle;
}

// Vertexes in a level-0 part's geometry or, for a mesh loaded from a file, in its render.
Bool HasVertexes(const Mesh &mesh) {
  for (Int p = 0; p < mesh.parts.count; p++)
    if (mesh.parts[p].geometry.vtx.count > 0 || mesh.parts[p].render.vtx.vtxNum > 0) return true;
  return false;
}

} // namespace

MeshBundle &MeshBundle::delGeometry() {
  return EachMesh(*this, [](Mesh &m) { m.delGeometry(); });
}
MeshBundle &MeshBundle::joinParts(Bool byMaterial, Bool byName) {
  return EachMesh(*this, [&](Mesh &m) { m.joinParts(byMaterial, byName); });
}
MeshBundle &MeshBundle::buildRender() {
  return EachMesh(*this, [](Mesh &m) { m.buildRender(true); });
}
MeshBundle &MeshBundle::pickTechniques() {
  return EachMesh(*this, [](Mesh &m) { m.pickTechniques(); });
}
MeshBundle &MeshBundle::sortByMaterial() {
  return EachMesh(*this, [](Mesh &m) { m.sortByMaterial(); });
}

Bool MeshBundle::computeBox(Bool recompute) {
  if (recompute)
    for (Int i = meshes.count - 1; i >= 0; i--) meshes[i].computeBox();
  Bool any = false;
  for (Int i = 0; i < meshes.count; i++) {
    const Mesh &mesh = meshes[i];
    if (!HasVertexes(mesh)) continue;
    if (any)
      box.include(mesh.box);
    else
      box = mesh.box;
    any = true;
  }
  if (!any) box = Box(Vec(0, 0, 0), Vec(0, 0, 0));
  return any;
}

} // namespace KV
