// Convex hull: the incremental builder, and MeshGeometry::createConvex with its start from the
// extremes, the greedy limited form and, without a limit, the same growth driven by conflict lists
// so that each point is tested against the faces near it instead of all of them.
#include "mesh/ConvexHull.h"

#include "math/Plane.h"
#include "math/Triangle.h"
#include "mesh/MeshGeometry.h"

#include <vector>

namespace KV {

namespace {
constexpr Flt HullEps = 0.000035f;
}

// --- the builder ---

void ConvexHull::del() {
  vertexes.del();
  faces.del();
}

void ConvexHull::addFace(Int a, Int b, Int c) {
  ConvexHullFace &f = faces.New();
  f.a = a;
  f.b = b;
  f.c = c;
  f.pos = vertexes[a];
  f.normal = TriangleNormal(vertexes[a], vertexes[b], vertexes[c]);
}

Bool ConvexHull::inside(const Vec &p) const {
  if (!faces.count) return false;
  for (Int i = 0; i < faces.count; i++)
    if (DistPointPlane(p, faces[i].pos, faces[i].normal) > HullEps) return false;
  return true;
}

Flt ConvexHull::distance(const Vec &p) const {
  Flt d = 0;
  for (Int i = 0; i < faces.count; i++) d = Max(d, DistPointPlane(p, faces[i].pos, faces[i].normal));
  return d;
}

void ConvexHull::addPoint(const Vec &p) {
  Int v = -1;
  std::vector<VecI2> edges; // the horizon, in the direction the removed faces ran
  auto collect = [&](Int a, Int b) {
    for (size_t i = 0; i < edges.size(); i++)
      if (edges[i].x == b && edges[i].y == a) {
        edges.erase(edges.begin() + Int(i));
        return;
      }
    edges.push_back(VecI2(a, b));
  };
  for (Int i = faces.count - 1; i >= 0; i--) {
    const ConvexHullFace f = faces[i];
    if (!(DistPointPlane(p, f.pos, f.normal) > HullEps)) continue;
    if (v < 0) {
      v = vertexes.count;
      vertexes.add(p);
    }
    faces.removeAt(i);
    collect(f.a, f.b);
    collect(f.b, f.c);
    collect(f.c, f.a);
  }
  for (Int i = Int(edges.size()) - 1; i >= 0; i--) addFace(v, edges[size_t(i)].x, edges[size_t(i)].y);
}

// --- growth by conflict lists ---

namespace {

// Faces keep their neighbours across each edge (edge k runs from corner k to corner k + 1) and
// the list of outside points assigned to them; every outside point is on exactly one face's list.
struct ConflictHull {
  struct Face {
    Int v[3], adj[3];
    Vec pos, normal;
    Int head; // first assigned point, -1 for none
    Bool alive;
  };
  const Vec *points;
  std::vector<Vec> verts;
  std::vector<Face> faces;
  std::vector<Int> next, owner;           // per input point: the next on its face's list, its face
  std::vector<UInt> visible, checked;     // per face: stamps of the current addition
  std::vector<UInt> startStamp, endStamp; // per vertex: stamps of the horizon links
  std::vector<Int> startAt, endAt;
  UInt stamp = 0;

  Flt dist(const Vec &p, const Face &f) const { return DistPointPlane(p, f.pos, f.normal); }

  Int addFace(Int a, Int b, Int c) {
    Face f;
    f.v[0] = a;
    f.v[1] = b;
    f.v[2] = c;
    f.adj[0] = f.adj[1] = f.adj[2] = -1;
    f.pos = verts[size_t(a)];
    f.normal = TriangleNormal(verts[size_t(a)], verts[size_t(b)], verts[size_t(c)]);
    f.head = -1;
    f.alive = true;
    faces.push_back(f);
    visible.push_back(0);
    checked.push_back(0);
    return Int(faces.size()) - 1;
  }

  // The assigned face: the new face (from first on) that q is farthest above, else the kept
  // face across the horizon it is farthest above (within the tolerance a point can see one of
  // those and no new face), or none.
  void assign(Int q, Int first) {
    Int best = -1;
    Flt bd = HullEps;
    for (Int f = first; f < Int(faces.size()); f++) {
      Flt d = dist(points[q], faces[size_t(f)]);
      if (d > bd) {
        bd = d;
        best = f;
      }
    }
    for (Int f = first; best < 0 && f < Int(faces.size()); f++) {
      Int n = faces[size_t(f)].adj[1];
      if (n < first && n >= 0 && dist(points[q], faces[size_t(n)]) > bd) best = n;
    }
    owner[size_t(q)] = best;
    if (best >= 0) {
      next[size_t(q)] = faces[size_t(best)].head;
      faces[size_t(best)].head = q;
    }
  }

  void add(Int pi) {
    const Vec p = points[pi];
    const Int f0 = owner[size_t(pi)];
    const Int v = Int(verts.size());
    verts.push_back(p);
    stamp++;
    std::vector<Int> &stack = stackBuf, &vis = visBuf;
    std::vector<VecI2> &horizon = horizonBuf; // (face, edge)
    stack.clear();
    vis.clear();
    horizon.clear();
    stack.push_back(f0);
    visible[size_t(f0)] = stamp;
    while (!stack.empty()) {
      Int f = stack.back();
      stack.pop_back();
      vis.push_back(f);
      for (Int k = 0; k < 3; k++) {
        Int n = faces[size_t(f)].adj[k];
        if (n < 0 || visible[size_t(n)] == stamp) continue;
        if (checked[size_t(n)] != stamp) {
          checked[size_t(n)] = stamp;
          if (dist(p, faces[size_t(n)]) > 0) { // beyond any face: the region stays connected
            visible[size_t(n)] = stamp;
            stack.push_back(n);
            continue;
          }
        }
        horizon.push_back(VecI2(f, k));
      }
    }
    const Int first = Int(faces.size());
    for (const VecI2 &h : horizon) {
      const Face old = faces[size_t(h.x)]; // a copy: adding faces moves them
      Int a = old.v[h.y], b = old.v[(h.y + 1) % 3], n = old.adj[h.y];
      Int nf = addFace(v, a, b);
      faces[size_t(nf)].adj[1] = n;
      for (Int k = 0; k < 3 && n >= 0; k++)
        if (faces[size_t(n)].adj[k] == h.x) faces[size_t(n)].adj[k] = nf;
      startAt[size_t(a)] = nf;
      startStamp[size_t(a)] = stamp;
      endAt[size_t(b)] = nf;
      endStamp[size_t(b)] = stamp;
    }
    for (Int nf = first; nf < Int(faces.size()); nf++) {
      Face &f = faces[size_t(nf)];
      Int a = f.v[1], b = f.v[2];
      f.adj[0] = endStamp[size_t(a)] == stamp ? endAt[size_t(a)] : -1;
      f.adj[2] = startStamp[size_t(b)] == stamp ? startAt[size_t(b)] : -1;
    }
    for (Int f : vis) faces[size_t(f)].alive = false;
    for (Int f : vis) {
      for (Int q = faces[size_t(f)].head; q >= 0;) {
        Int nq = next[size_t(q)];
        if (q != pi) assign(q, first);
        q = nq;
      }
      faces[size_t(f)].head = -1;
    }
    owner[size_t(pi)] = -1;
  }

  std::vector<Int> stackBuf, visBuf;
  std::vector<VecI2> horizonBuf;
};

// Distance of p from the line through a and b (the distance from a when they coincide).
Flt DistPointLineThrough(const Vec &p, const Vec &a, const Vec &b) {
  Vec d = b - a;
  Flt l = d.length();
  if (!(l > 0)) return (p - a).length();
  return DistPointLine(p, a, d / l);
}

} // namespace

// --- createConvex ---

MeshGeometry &MeshGeometry::createConvex(const Vec *points, Int count, Int maxVertexes) {
  del();
  if (count <= 3 || !points) return *this;
  Dbl cx = 0, cy = 0, cz = 0;
  for (Int i = 0; i < count; i++) {
    cx += points[i].x;
    cy += points[i].y;
    cz += points[i].z;
  }
  const Vec centre(Flt(cx / count), Flt(cy / count), Flt(cz / count));

  std::vector<Int> ext;
  for (Int dirIndex = 0; dirIndex < 8; dirIndex++) {
    const Vec dir(dirIndex & 4 ? -1.f : 1.f, dirIndex & 2 ? -1.f : 1.f, dirIndex & 1 ? -1.f : 1.f);
    Int best = -1;
    Flt bd = 0;
    for (Int i = count - 1; i >= 0; i--) {
      Flt d = Dot(points[i] - centre, dir);
      if (best < 0 || d > bd) {
        best = i;
        bd = d;
      }
    }
    Bool seen = false;
    for (Int e : ext) seen |= points[e].x == points[best].x && points[e].y == points[best].y && points[e].z == points[best].z;
    if (!seen) ext.push_back(best);
  }
  if (ext.size() <= 3) return *this;

  // The first three extremes may lie on a line while the others do not.
  {
    size_t far = 2;
    Flt fd = DistPointLineThrough(points[ext[2]], points[ext[0]], points[ext[1]]);
    for (size_t i = 3; i < ext.size(); i++) {
      Flt d = DistPointLineThrough(points[ext[i]], points[ext[0]], points[ext[1]]);
      if (d > fd) {
        fd = d;
        far = i;
      }
    }
    if (!(fd > HullEps)) return *this; // all extremes on a line: so is the cloud
    std::swap(ext[2], ext[far]);
  }
  Triangle plane(points[ext[0]], points[ext[1]], points[ext[2]]);
  size_t far = 3;
  Flt fd = DistPointPlane(points[ext[3]], plane.p0, plane.normal);
  for (size_t i = 4; i < ext.size(); i++) {
    Flt d = DistPointPlane(points[ext[i]], plane.p0, plane.normal);
    if (Abs(d) > Abs(fd)) {
      fd = d;
      far = i;
    }
  }
  std::swap(ext[3], ext[far]);
  // Flat extremes make a flat, two-sided tetrahedron: a point off their plane is looked for
  // among all the points, and a cloud without one has no hull.
  if (!(Abs(fd) > HullEps)) {
    Int off = -1;
    for (Int i = count - 1; i >= 0; i--) {
      Flt d = DistPointPlane(points[i], plane.p0, plane.normal);
      if (Abs(d) > Abs(fd)) {
        fd = d;
        off = i;
      }
    }
    if (!(Abs(fd) > HullEps)) return *this;
    ext.insert(ext.begin() + 3, off);
  }
  if (fd > 0) std::swap(ext[0], ext[2]);

  const Int limit = maxVertexes <= 0 ? 0 : Max(maxVertexes, 4);
  std::vector<Byte> isExtreme(size_t(count), 0);
  for (Int e : ext) isExtreme[size_t(e)] = 1;
  std::vector<Int> rest(ext.begin() + 4, ext.end());
  for (Int i = count - 1; i >= 0; i--)
    if (!isExtreme[size_t(i)]) rest.push_back(i);

  ConflictHull h;
  h.points = points;
  h.next.assign(size_t(count), -1);
  h.owner.assign(size_t(count), -1);
  h.startStamp.assign(size_t(count), 0);
  h.endStamp.assign(size_t(count), 0);
  h.startAt.assign(size_t(count), -1);
  h.endAt.assign(size_t(count), -1);
  for (Int k = 0; k < 4; k++) h.verts.push_back(points[ext[size_t(k)]]);
  const Int start[4][3] = {{0, 1, 2}, {1, 0, 3}, {2, 1, 3}, {0, 2, 3}};
  for (const auto &f : start) h.addFace(f[0], f[1], f[2]);
  for (Int f = 0; f < 4; f++)
    for (Int k = 0; k < 4; k++)
      for (Int e = 0; e < 3; e++)
        for (Int g = 0; g < 3; g++)
          if (h.faces[size_t(f)].v[e] == h.faces[size_t(k)].v[(g + 1) % 3] &&
              h.faces[size_t(f)].v[(e + 1) % 3] == h.faces[size_t(k)].v[g])
            h.faces[size_t(f)].adj[e] = k;
  if (limit > 0) {
    // Greedy: the point farthest outside the hull so far, until the limit or none is outside.
    while (!rest.empty() && Int(h.verts.size()) < limit) {
      size_t w = 0;
      Int best = -1, bestFace = -1;
      Flt bd = 0;
      for (size_t i = 0; i < rest.size(); i++) {
        Flt d = HullEps;
        Int face = -1;
        for (size_t f = 0; f < h.faces.size(); f++) {
          if (!h.faces[f].alive) continue;
          Flt e = h.dist(points[rest[i]], h.faces[f]);
          if (e > d) {
            d = e;
            face = Int(f);
          }
        }
        if (face < 0) continue;
        if (best < 0 || d > bd) {
          best = Int(w);
          bestFace = face;
          bd = d;
        }
        rest[w++] = rest[i];
      }
      rest.resize(w);
      if (best < 0) break;
      h.owner[size_t(rest[size_t(best)])] = bestFace;
      h.add(rest[size_t(best)]);
      rest.erase(rest.begin() + best);
    }
  } else {
    for (Int q : rest) h.assign(q, 0);
    for (Int q : rest)
      if (h.owner[size_t(q)] >= 0) h.add(q);
  }
  std::vector<Vec> &verts = h.verts;
  std::vector<VecI> tris;
  for (const auto &f : h.faces)
    if (f.alive) tris.push_back(VecI(f.v[0], f.v[1], f.v[2]));
  create(Int(verts.size()), 0, Int(tris.size()), 0, VTX_POS);
  for (size_t i = 0; i < verts.size(); i++) vtx.pos[i] = verts[i];
  for (size_t i = 0; i < tris.size(); i++) tri.ind[i] = tris[i];
  return *this;
}

} // namespace KV
