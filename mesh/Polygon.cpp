// Polygon operations: geometry from polygon lists (fans and ear clipping), plane clipping and
// splitting, edge outlines, the 2D convex hull.
#include "mesh/Polygon.h"

#include "math/Triangle.h"
#include "misc/Memory.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace KV {

// --- polygons ---

namespace {

// Ear clipping of one polygon whose points are p[0..n-1]; corner indexes are offset by first.
// The first and the last point are never tried as tips, so a polygon whose only ears are there
// stays short of triangles.
// The polygon's facing is its area normal (cross products of consecutive points, taken about the
// first point for precision): summing the normals of consecutive corner triples instead can point
// backward on a simple polygon with many reflex corners, and then every ear is cut outside it.
void EarClip(const Vec *p, Int n, Int first, std::vector<VecI> &tris) {
  Vec normal(0, 0, 0);
  for (Int j = 1; j + 1 < n; j++) normal += Cross(p[j] - p[0], p[j + 1] - p[0]);
  std::vector<Int> L(static_cast<size_t>(n));
  for (Int j = 0; j < n; j++) L[size_t(j)] = j;
  Bool cut = true;
  while (cut && L.size() > 2) {
    cut = false;
    for (Int j = Int(L.size()) - 2; j >= 1; j--) {
      const Vec &p0 = p[L[size_t(j - 1)]], &p1 = p[L[size_t(j)]], &p2 = p[L[size_t(j + 1)]];
      Vec t = TriangleNormal(p0, p1, p2);
      if (!(Dot(t, normal) > 0)) continue;
      Vec n0 = Cross(t, p0 - p1), n1 = Cross(t, p1 - p2), n2 = Cross(t, p2 - p0);
      Bool blocked = false;
      for (Int k = 0; k < Int(L.size()) && !blocked; k++) {
        if (k >= j - 1 && k <= j + 1) continue;
        const Vec &q = p[L[size_t(k)]];
        blocked = DistPointPlane(q, p0, n0) <= 0 && DistPointPlane(q, p1, n1) <= 0 && DistPointPlane(q, p2, n2) <= 0;
      }
      if (blocked) continue;
      tris.push_back(VecI(first + L[size_t(j - 1)], first + L[size_t(j)], first + L[size_t(j + 1)]));
      L.erase(L.begin() + j);
      cut = true;
    }
  }
}

void Triangulate(const Vec *p, Int n, Int first, Bool convex, std::vector<VecI> &tris) {
  if (n == 3) {
    tris.push_back(VecI(first, first + 1, first + 2));
  } else if (convex) {
    for (Int k = n - 2; k >= 1; k--) tris.push_back(VecI(first + k - 1, first + k, first + n - 1));
  } else {
    EarClip(p, n, first, tris);
  }
}

void SetTriangles(MeshGeometry &g, const std::vector<VecI> &tris) {
  for (size_t i = 0; i < tris.size(); i++) g.tri.ind[i] = tris[i];
}

// MeshVertex::set of n records into the vertexes from f on (all inside the count): the arrays
// the geometry has are listed once, each with its field's place in the record, so that a record
// walks only those.
void SetRecords(MeshGeometry &g, Int f, const MeshVertex *r, Int n) {
  struct Field {
    Byte *data;
    Int offset, size;
  } field[13];
  Int fields = 0;
  const auto &v = g.vtx;
  auto add = [&](void *data, size_t offset, Int size) {
    if (data) field[fields++] = Field{static_cast<Byte *>(data), Int(offset), size};
  };
  add(v.pos, offsetof(MeshVertex, pos), 12), add(v.nrm, offsetof(MeshVertex, nrm), 12);
  add(v.tan, offsetof(MeshVertex, tan), 12), add(v.bin, offsetof(MeshVertex, bin), 12);
  add(v.hlp, offsetof(MeshVertex, hlp), 12), add(v.tex0, offsetof(MeshVertex, tex0), 8);
  add(v.tex1, offsetof(MeshVertex, tex1), 8), add(v.tex2, offsetof(MeshVertex, tex2), 8);
  add(v.color, offsetof(MeshVertex, color), 4), add(v.material, offsetof(MeshVertex, material), 4);
  add(v.matrix, offsetof(MeshVertex, matrix), 4), add(v.blend, offsetof(MeshVertex, blend), 4);
  add(v.size, offsetof(MeshVertex, size), 4);
  // A block of records at a time, field by field: the block stays in the nearest cache while
  // each field's loop runs without a choice per record.
  constexpr Int BLOCK = 256;
  for (Int k0 = 0; k0 < n; k0 += BLOCK) {
    const Int k1 = Min(n, k0 + BLOCK);
    for (Int i = 0; i < fields; i++) {
      const Field &d = field[i];
      const Byte *x = reinterpret_cast<const Byte *>(r + k0) + d.offset;
      switch (d.size) {
        case 12:
          for (Int k = k0; k < k1; k++, x += sizeof(MeshVertex)) std::memcpy(d.data + size_t(f + k) * 12, x, 12);
          break;
        case 8:
          for (Int k = k0; k < k1; k++, x += sizeof(MeshVertex)) std::memcpy(d.data + size_t(f + k) * 8, x, 8);
          break;
        default:
          for (Int k = k0; k < k1; k++, x += sizeof(MeshVertex)) std::memcpy(d.data + size_t(f + k) * 4, x, 4);
          break;
      }
    }
  }
  if (v.dup)
    for (Int k = 0; k < n; k++) v.dup[f + k] = f + k;
}

// The geometry's arrays for the records' components: no duplicate map, and an asked flag array
// starting at 0 (the record carries no flag; left as the heap held it, the weld would compare it).
void CreateForRecords(MeshGeometry &out, Int vertexes, Int tris, UInt c) {
  out.create(vertexes, 0, tris, 0, (c & VTX_ALL & ~UInt(VTX_DUP)) | VTX_POS);
  if (out.vtx.flag) FillZero(out.vtx.flag, vertexes);
}

// A fan around the polygon's last point at f, written from the end.
VecI *Fan(VecI *t, Int f, Int n) {
  if (n == 3) {
    *t++ = VecI(f, f + 1, f + 2);
  } else {
    for (Int k = n - 2; k >= 1; k--) *t++ = VecI(f + k - 1, f + k, f + n - 1);
  }
  return t;
}

} // namespace

MeshGeometry &MeshGeometry::createFromPolygons(const Memc<Memc<Vec>> &polys, Flt weldEps, Bool convex) {
  Int vertexes = 0;
  for (Int i = 0; i < polys.count; i++)
    if (polys[i].count >= 3) vertexes += polys[i].count;
  std::vector<Vec> pos;
  pos.reserve(size_t(vertexes));
  std::vector<VecI> tris;
  for (Int i = 0; i < polys.count; i++) {
    const Memc<Vec> &poly = polys[i];
    if (poly.count < 3) continue;
    Int first = Int(pos.size());
    for (Int k = 0; k < poly.count; k++) pos.push_back(poly[k]);
    Triangulate(pos.data() + first, poly.count, first, convex, tris);
  }
  // The triangle arrays are sized by what was written, not by the count before ear clipping.
  create(vertexes, 0, Int(tris.size()), 0, VTX_POS);
  for (Int i = 0; i < vertexes; i++) vtx.pos[i] = pos[size_t(i)];
  SetTriangles(*this, tris);
  return mergeVertexes(VTX_ALL, weldEps, true);
}

MeshGeometry &MeshGeometry::createFromVertexPolygons(const Memc<Memc<MeshVertex>> &polys, UInt c, Flt weldEps,
                                                     Bool convex) {
  return CreateFromVertexPolygons(*this, static_cast<const VertexPolygon *>(polys.data), polys.count, c, weldEps, convex);
}

MeshGeometry &CreateFromVertexPolygons(MeshGeometry &out, const VertexPolygon *polys, Int count, UInt c,
                                       Flt weldEps, Bool convex) {
  Int vertexes = 0, fanned = 0;
  for (Int i = 0; i < count; i++)
    if (polys[i].count >= 3) vertexes += polys[i].count, fanned += polys[i].count - 2;
  // A fan needs no positions: its triangles are written straight into the geometry.
  std::vector<VecI> tris;
  if (!convex) {
    std::vector<Vec> pos;
    pos.reserve(size_t(vertexes));
    for (Int i = 0; i < count; i++) {
      const VertexPolygon &poly = polys[i];
      if (poly.count < 3) continue;
      Int first = Int(pos.size());
      for (Int k = 0; k < poly.count; k++) pos.push_back(poly[k].pos);
      Triangulate(pos.data() + first, poly.count, first, convex, tris);
    }
  }
  CreateForRecords(out, vertexes, convex ? fanned : Int(tris.size()), c);
  Int f = 0;
  VecI *t = out.tri.ind;
  for (Int i = 0; i < count; i++) {
    const VertexPolygon &poly = polys[i];
    const Int n = poly.count;
    if (n < 3) continue;
    if (convex) t = Fan(t, f, n);
    SetRecords(out, f, static_cast<const MeshVertex *>(poly.data), n);
    f += n;
  }
  if (!convex) SetTriangles(out, tris);
  return out.mergeVertexes(VTX_ALL, weldEps, true);
}

MeshGeometry &CreateFromVertexFans(MeshGeometry &out, const MeshVertex *records, const Int *sizes, Int count, UInt c,
                                   Flt weldEps) {
  Int vertexes = 0, fanned = 0;
  for (Int i = 0; i < count; i++)
    if (sizes[i] >= 3) vertexes += sizes[i], fanned += sizes[i] - 2;
  CreateForRecords(out, vertexes, fanned, c);
  Int f = 0;
  VecI *t = out.tri.ind;
  // The records of consecutive polygons that are kept go in one run.
  const MeshVertex *run = records;
  Int runFirst = 0;
  for (Int i = 0; i < count; records += sizes[i], i++) {
    const Int n = sizes[i];
    if (n < 3) {
      SetRecords(out, runFirst, run, f - runFirst);
      run = records + n, runFirst = f;
      continue;
    }
    t = Fan(t, f, n);
    f += n;
  }
  SetRecords(out, runFirst, run, f - runFirst);
  return out.mergeVertexes(VTX_ALL, weldEps, true);
}

// --- clipping ---

namespace {

inline const Vec &PosOf(const Vec &v) { return v; }
inline const Vec &PosOf(const MeshVertex &v) { return v.pos; }
inline Vec Cross(const Vec &p, const Vec &q, Flt s) { return p + (q - p) * s; }
inline MeshVertex Cross(const MeshVertex &p, const MeshVertex &q, Flt s) {
  MeshVertex x;
  x.lerp(p, q, s);
  return x;
}

template <typename T, typename Crossing>
void Clip(const Memc<T> &poly, const Plane &plane, Memc<T> &out, Crossing cross) {
  out.clear();
  if (poly.count == 0) return;
  if (poly.count == 1) {
    if (DistPointPlaneOf(PosOf(poly[0]), plane) < 0) out.add(poly[0]);
    return;
  }
  Int prev = poly.count - 1;
  Flt c = DistPointPlaneOf(PosOf(poly[prev]), plane);
  for (Int i = 0; i < poly.count; prev = i, i++) {
    Flt d = DistPointPlaneOf(PosOf(poly[i]), plane);
    if (c < 0) out.add(poly[prev]);
    if ((c < 0) != (d < 0)) out.add(cross(poly[prev], poly[i], c / (c - d)));
    c = d;
  }
}

} // namespace

void ClipPolygon(const VecPolygon &poly, const Plane &plane, VecPolygon &out) {
  Clip(poly, plane, out, [](const Vec &p, const Vec &q, Flt s) { return Cross(p, q, s); });
}
void ClipPolygonVertexes(const VertexPolygon &poly, const Plane &plane, VertexPolygon &out) {
  Clip(poly, plane, out, [](const MeshVertex &p, const MeshVertex &q, Flt s) { return Cross(p, q, s); });
}
void ClipPolygonVertexes(const VertexPolygon &poly, const Plane &plane, VertexPolygon &out, UInt c) {
  Clip(poly, plane, out, [c](const MeshVertex &p, const MeshVertex &q, Flt s) {
    MeshVertex x;
    x.lerp(p, q, s, c);
    return x;
  });
}

void SplitPolygonVertexes(const VertexPolygon &poly, const Plane &plane, VertexPolygon &front, VertexPolygon &back) {
  front.clear();
  back.clear();
  if (poly.count == 0) return;
  if (poly.count == 1) {
    (DistPointPlaneOf(poly[0].pos, plane) < 0 ? back : front).add(poly[0]);
    return;
  }
  Int prev = poly.count - 1;
  Flt b = DistPointPlaneOf(poly[prev].pos, plane);
  for (Int i = 0; i < poly.count; prev = i, i++) {
    Flt c = DistPointPlaneOf(poly[i].pos, plane);
    const Bool crossBack = (b < 0) != (c < 0), crossFront = (b > 0) != (c > 0);
    MeshVertex x;
    if (crossBack || crossFront) x.lerp(poly[prev], poly[i], b / (b - c));
    if (b < 0) back.add(poly[prev]);
    if (crossBack) back.add(x);
    if (b > 0) front.add(poly[prev]);
    if (crossFront) front.add(x);
    b = c;
  }
}

// --- edge outlines ---

namespace {

inline LinkedListNode *Prev(const LinkedList &list, LinkedListNode *n) { return n->prev ? n->prev : list.last; }
inline LinkedListNode *Next(const LinkedList &list, LinkedListNode *n) { return n->next ? n->next : list.first; }
inline Vec2 XY(const Vec &v) { return Vec2(v.x, v.y); }

} // namespace

EdgeOutline &EdgeOutline::clear() {
  anglesValid = false;
  id = 0;
  positions = nullptr;
  holeState = 0;
  nodes.del();
  return *this;
}

EdgeOutline &EdgeOutline::create(const Vec *pos, Int outlineId) {
  clear();
  positions = pos;
  id = outlineId;
  return *this;
}

EdgeOutlineNode &EdgeOutline::add(Int vertex, Int edge) {
  EdgeOutlineNode &n = nodes.add();
  n.vertex = vertex;
  n.edge = edge;
  n.angle = 0;
  return n;
}

void EdgeOutline::computeAngle(LinkedListNode *node) {
  EdgeOutlineNode &n = nodes.elm(node);
  const Vec &p = positions[n.vertex];
  const Vec &a = positions[nodes.elm(Prev(nodes, node)).vertex];
  const Vec &b = positions[nodes.elm(Next(nodes, node)).vertex];
  Flt angle = AngleBetweenSigned(XY(a - p), XY(b - p));
  angle -= PI2 * std::floor(angle / PI2);
  if (angle >= PI2) angle = 0; // rounding of a tiny negative angle
  n.angle = angle;
}

void EdgeOutline::computeAngles() {
  for (LinkedListNode *n = nodes.first; n; n = n->next) computeAngle(n);
  anglesValid = true;
}

void EdgeOutline::removeNode(LinkedListNode *node) {
  if (!node) return;
  LinkedListNode *prev = Prev(nodes, node), *next = Next(nodes, node);
  nodes.remove(node);
  if (!nodes.count) {
    holeState = 0;
    anglesValid = false;
    return;
  }
  if (anglesValid) {
    computeAngle(prev);
    if (next != prev) computeAngle(next);
  }
}

void EdgeOutline::joinHole(const EdgeOutline &hole, LinkedListNode *node, LinkedListNode *holeNode) {
  std::vector<EdgeOutlineNode> list;
  list.reserve(size_t(nodes.count + hole.nodes.count + 2));
  LinkedListNode *n = nodes.first;
  for (; n; n = n->next) {
    list.push_back(nodes.elm(n));
    if (n == node) break;
  }
  for (LinkedListNode *h = holeNode; h; h = h->next) list.push_back(hole.nodes.elm(h));
  for (LinkedListNode *h = hole.nodes.first; h; h = h->next) {
    list.push_back(hole.nodes.elm(h));
    if (h == holeNode) break;
  }
  for (; n; n = n->next) list.push_back(nodes.elm(n));
  Bool angles = anglesValid || hole.anglesValid;
  nodes.del();
  for (const EdgeOutlineNode &e : list) nodes.add() = e;
  holeState = 0;
  anglesValid = false;
  if (angles) computeAngles();
}

Bool EdgeOutline::isHole() {
  if (!nodes.count) return false;
  if (holeState == 0) {
    if (!anglesValid) computeAngles();
    const Flt lo = 0.000035f, hi = Flt(6.283150307178651);
    Dbl sum = 0;
    Int counted = 0;
    for (LinkedListNode *n = nodes.first; n; n = n->next) {
      Flt a = nodes.elm(n).angle;
      if (a > lo && a < hi) {
        sum += a;
        counted++;
      }
    }
    holeState = sum > Dbl(PI) * counted ? 2 : 1;
  }
  return holeState == 2;
}

// --- 2D hull ---

void ConvexHull2D(Memc<Vec> &hull, const Vec *points, Int count) {
  hull.clear();
  if (count <= 0 || !points) return;
  if (count == 1) {
    hull.add(Vec(points[0].x, points[0].y, 0));
    return;
  }
  Int pivot = 0;
  for (Int i = 1; i < count; i++) {
    const Vec &p = points[i], &b = points[pivot];
    if (p.x < b.x || (p.x == b.x && p.y <= b.y)) pivot = i;
  }
  const Flt px = points[pivot].x, py = points[pivot].y;
  const Flt big = 3.4028235e38f;
  std::vector<HullPoint> sorted(static_cast<size_t>(count));
  for (Int i = 0; i < count; i++) {
    HullPoint &h = sorted[size_t(i)];
    Flt dx = points[i].x - px, dy = points[i].y - py;
    h.x = points[i].x;
    h.y = points[i].y;
    h.slope = dx != 0 ? dy / dx : (dy >= 0 ? big : -big);
    h.negY = -dy;
  }
  std::sort(sorted.begin(), sorted.end(), [](const HullPoint &a, const HullPoint &b) {
    if (a.slope != b.slope) return a.slope > b.slope;
    return a.negY > b.negY; // ascending offset in y
  });
  auto turn = [](const Vec &a, const Vec &b, Flt x, Flt y) { return (b.x - x) * (a.y - y) - (b.y - y) * (a.x - x); };
  hull.add(Vec(sorted[0].x, sorted[0].y, 0));
  hull.add(Vec(sorted[1].x, sorted[1].y, 0));
  for (size_t i = 2; i < sorted.size(); i++) {
    const HullPoint &p = sorted[i];
    while (hull.count >= 2 && turn(hull[hull.count - 2], hull[hull.count - 1], p.x, p.y) <= 0) hull.popLast();
    hull.add(Vec(p.x, p.y, 0));
  }
  // Points on the closing edge back to the pivot share its slope and may arrive farthest first.
  while (hull.count >= 3 && turn(hull[hull.count - 2], hull[hull.count - 1], hull[0].x, hull[0].y) <= 0) hull.popLast();
}

} // namespace KV
