// Mesh geometry: the duplicate-vertex search, vertex-to-face lists, face adjacency, joining
// triangles into quads and splitting quads.
// Edge k of a face runs from corner k to corner k + 1; face references carry FACE_QUAD for quads.
#include "mesh/MeshGeometry.h"

#include "math/ScalarVec.h"
#include "math/Triangle.h"
#include "misc/Memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace KV {

// --- duplicate vertexes ---

namespace {

// The comparison of everything but the position, for the asked components that exist: the
// compared arrays listed once, so that a candidate walks only those.
struct VertexCompare {
  struct Field {
    const Byte *data;
    Int size;   // bytes per vertex
    Int floats; // within EPS per float; 0: equal bytes
  };
  Field field[13];
  Int fields = 0;

  VertexCompare(const MeshGeometry &g, UInt c) {
    const auto &v = g.vtx;
    auto add = [&](UInt bit, const void *data, Int size, Int floats) {
      if (c & bit) field[fields++] = Field{static_cast<const Byte *>(data), size, floats};
    };
    add(VTX_NRM, v.nrm, 12, 3), add(VTX_TAN, v.tan, 12, 3), add(VTX_BIN, v.bin, 12, 3), add(VTX_HLP, v.hlp, 12, 3);
    add(VTX_TEX0, v.tex0, 8, 2), add(VTX_TEX1, v.tex1, 8, 2), add(VTX_TEX2, v.tex2, 8, 2);
    add(VTX_BLEND, v.blend, 4, 1), add(VTX_SIZE, v.size, 4, 1);
    add(VTX_MATRIX, v.matrix, 4, 0), add(VTX_MATERIAL, v.material, 4, 0), add(VTX_COLOR, v.color, 4, 0);
    add(VTX_FLAG, v.flag, 1, 0);
  }

  Bool operator()(Int a, Int b) const {
    for (Int k = 0; k < fields; k++) {
      const Field &f = field[k];
      const Byte *x = f.data + size_t(a) * size_t(f.size), *y = f.data + size_t(b) * size_t(f.size);
      if (!f.floats) {
        if (f.size == 4 ? std::memcmp(x, y, 4) != 0 : *x != *y) return false;
        continue;
      }
      for (Int i = 0; i < f.floats; i++) {
        Flt p, q;
        std::memcpy(&p, x + 4 * i, 4);
        std::memcpy(&q, y + 4 * i, 4);
        if (!(std::fabs(p - q) <= EPS)) return false;
      }
    }
    return true;
  }
};

// The duplicate search's working arrays; a thread keeps its own between welds.
struct DuplicateSearch {
  static constexpr Int KEPT_VERTEXES = 1 << 18; // about 13 MB of arrays at most
  std::vector<Int> key, start, filled, order, reps, repIndex;
  std::vector<Vec> lo, hi, repPos;
};

} // namespace

MeshGeometry &MeshGeometry::findDuplicateVertexes(UInt c, Flt epsilon) {
  addComponents(VTX_DUP);
  const Int n = vtx.count;
  Int *dup = vtx.dup;
  for (Int i = 0; i < n; i++) dup[i] = i;
  if (!n || !vtx.pos) return *this;
  const Vec *P = vtx.pos;
  const UInt compared = c & components() & (VTX_ALL & ~UInt(VTX_POS | VTX_DUP));
  if (epsilon == 0 && !compared) return findExactDuplicates(), *this;
  const VertexCompare same(*this, compared);

  Box box(Vec(0, 0, 0), Vec(0, 0, 0));
  computeBox(box);
  BoxGrid grid;
  grid.create(box, n);
  // Cells narrower than epsilon would hide matches two cells apart: such axes get fewer cells.
  VecI cellsWanted = grid.cells;
  for (Int a = 0; a < 3; a++) {
    Flt size = (&box.max.x)[a] - (&box.min.x)[a];
    Int &cells = (&cellsWanted.x)[a];
    if (epsilon > 0 && size / cells < epsilon) cells = Max(1, Int(size / epsilon));
  }
  if (cellsWanted != grid.cells) grid.set(box, cellsWanted);
  const Int nx = grid.cells.x, ny = grid.cells.y, nz = grid.cells.z, nxy = nx * ny, cellCount = nxy * nz;

  // Working arrays kept by the thread between welds, so that a weld faults in no fresh memory;
  // a very large weld uses its own, given back at its end.
  static thread_local DuplicateSearch kept;
  DuplicateSearch own;
  DuplicateSearch &w = n <= DuplicateSearch::KEPT_VERTEXES ? kept : own;
  // Each cell's vertexes in ascending index order (a bucket layout: counted, then laid out).
  w.key.resize(size_t(n));
  w.start.assign(size_t(cellCount) + 1, 0);
  // BoxGrid::cell, inline: clamped cell coordinates.
  auto axisCell = [](Flt p, Flt min, Flt size, Int cells) { return Clamp(TruncToInt((p - min) / size), 0, cells - 1); };
  for (Int i = 0; i < n; i++) {
    const Vec &p = P[i];
    const Int key = axisCell(p.x, grid.box.min.x, grid.cellSize.x, nx) +
                    axisCell(p.y, grid.box.min.y, grid.cellSize.y, ny) * nx +
                    axisCell(p.z, grid.box.min.z, grid.cellSize.z, nz) * nxy;
    w.key[size_t(i)] = key;
    w.start[size_t(key) + 1]++;
  }
  for (Int c = 0; c < cellCount; c++) w.start[size_t(c) + 1] += w.start[size_t(c)];
  w.order.resize(size_t(n));
  w.filled.assign(w.start.begin(), w.start.end() - 1);
  for (Int i = 0; i < n; i++) w.order[size_t(w.filled[size_t(w.key[size_t(i)])]++)] = i;
  // Each cell's bounds of the positions it holds, so that a neighbour cell farther than epsilon
  // from a vertex is passed over whole. Rounded differences are monotonic: a difference to the
  // bound above epsilon puts every position of the cell above it too. NaN coordinates leave the
  // bounds alone and never match. A cell's bounds are taken when it is visited: only visited
  // cells are asked for theirs.
  w.lo.resize(size_t(cellCount));
  w.hi.resize(size_t(cellCount));
  auto bound = [&](Int cell, Int first, Int end) {
    Vec l(INFINITY, INFINITY, INFINITY), h(-INFINITY, -INFINITY, -INFINITY);
    for (Int j = first; j < end; j++) {
      const Vec &p = P[w.order[size_t(j)]];
      if (p.x < l.x) l.x = p.x;
      if (p.y < l.y) l.y = p.y;
      if (p.z < l.z) l.z = p.z;
      if (p.x > h.x) h.x = p.x;
      if (p.y > h.y) h.y = p.y;
      if (p.z > h.z) h.z = p.z;
    }
    w.lo[size_t(cell)] = l;
    w.hi[size_t(cell)] = h;
  };
  auto beyond = [&](const Vec &p, Int cell) {
    const Vec &l = w.lo[size_t(cell)], &h = w.hi[size_t(cell)];
    return l.x - p.x > epsilon || l.y - p.y > epsilon || l.z - p.z > epsilon || p.x - h.x > epsilon ||
           p.y - h.y > epsilon || p.z - h.z > epsilon;
  };
  auto apart = [&](Int a, Int b) {
    const Vec &la = w.lo[size_t(a)], &ha = w.hi[size_t(a)], &lb = w.lo[size_t(b)], &hb = w.hi[size_t(b)];
    return lb.x - ha.x > epsilon || lb.y - ha.y > epsilon || lb.z - ha.z > epsilon || la.x - hb.x > epsilon ||
           la.y - hb.y > epsilon || la.z - hb.z > epsilon;
  };
  // Only representatives are candidates, and a vertex's standing is settled once it is visited:
  // each cell keeps its representatives so far, in visiting order, packed beside their positions
  // in the cell's slice. Searching them from the last to the first meets the same first match as
  // searching all the cell's earlier vertexes and passing over the others.
  w.repPos.resize(size_t(n));
  w.repIndex.resize(size_t(n));
  w.reps.assign(size_t(cellCount), 0);
  const Vec *repPos = w.repPos.data();
  const Int *repIndex = w.repIndex.data();
  auto search = [&, epsilon](const Vec &a, Int v, Int cell) {
    const Int first = w.start[size_t(cell)];
    for (Int e = first + w.reps[size_t(cell)] - 1; e >= first; e--) {
      const Vec &b = repPos[e];
      // The axes' tests combined without short cuts, which would branch on each.
      const Bool near = (std::fabs(a.x - b.x) <= epsilon) & (std::fabs(a.y - b.y) <= epsilon) &
                        (std::fabs(a.z - b.z) <= epsilon);
      if (near && (!compared || same(v, repIndex[e]))) return repIndex[e];
    }
    return -1;
  };

  // The already visited neighbours, in the order listed; searched from the last to the first.
  static const Int Near[13][3] = {{-1, 0, 0},  {1, -1, 0}, {0, -1, 0},  {-1, -1, 0}, {1, 1, -1},
                                  {0, 1, -1},  {-1, 1, -1}, {1, 0, -1},  {0, 0, -1},  {-1, 0, -1},
                                  {1, -1, -1}, {0, -1, -1}, {-1, -1, -1}};
  for (Int z = 0; z < nz; z++)
    for (Int y = 0; y < ny; y++)
      for (Int x = 0; x < nx; x++) {
        const Int cell = x + y * nx + z * nxy;
        const Int first = w.start[size_t(cell)], end = w.start[size_t(cell) + 1];
        // Most cells of a surface's box are empty.
        if (first == end) continue;
        bound(cell, first, end);
        // Neighbours holding representatives, in search order (last listed first).
        Int around[13];
        Int arounds = 0;
        for (Int k = 12; k >= 0; k--) {
          Int cx = x + Near[k][0], cy = y + Near[k][1], cz = z + Near[k][2];
          if (cx < 0 || cy < 0 || cz < 0 || cx >= nx || cy >= ny) continue;
          const Int c = cx + cy * nx + cz * nxy;
          // A neighbour farther than epsilon from this cell's bounds is beyond each of its vertexes.
          if (w.reps[size_t(c)] && !apart(cell, c)) around[arounds++] = c;
        }
        for (Int j = first; j < end; j++) {
          const Int v = w.order[size_t(j)];
          const Vec &p = P[v];
          Int found = -1;
          for (Int a = 0; a < arounds && found < 0; a++)
            if (!beyond(p, around[a])) found = search(p, v, around[a]);
          if (found < 0) found = search(p, v, cell);
          if (found >= 0) {
            dup[v] = found;
          } else {
            const Int at = first + w.reps[size_t(cell)]++;
            w.repPos[size_t(at)] = p;
            w.repIndex[size_t(at)] = v;
          }
        }
      }
  return *this;
}

// Positions compared exactly and nothing else: a representative is the only earlier vertex of its
// position (a second one would have matched it), and the grid's search order reaches the lowest
// index of a position first. A hash table of positions gives the same map without the grid.
void MeshGeometry::findExactDuplicates() {
  const Int n = vtx.count;
  const Vec *P = vtx.pos;
  Int *dup = vtx.dup;
  UInt size = 16;
  while (size < UInt(n) * 2) size <<= 1;
  std::vector<Int> table(size, -1);
  const UInt mask = size - 1;
  auto bits = [](Flt f) {
    UInt u;
    std::memcpy(&u, &f, 4);
    return f == 0 ? 0u : u; // -0 equals +0
  };
  for (Int i = 0; i < n; i++) {
    const Vec &p = P[i];
    if (p.x != p.x || p.y != p.y || p.z != p.z) continue; // NaN equals nothing
    const UInt x = bits(p.x), y = bits(p.y), z = bits(p.z);
    UInt h = (x * 0x9E3779B1u) ^ (y * 0x85EBCA77u) ^ (z * 0xC2B2AE3Du);
    h ^= h >> 15;
    for (UInt slot = h & mask;; slot = (slot + 1) & mask) {
      const Int v = table[slot];
      if (v < 0) {
        table[slot] = i;
        break;
      }
      const Vec &q = P[v];
      if (q.x == p.x && q.y == p.y && q.z == p.z) {
        dup[i] = v;
        break;
      }
    }
  }
}

// --- vertex faces ---

void MeshGeometry::linkVertexFaces(BucketIndex &out) const {
  const Int nv = vtx.count;
  const Int *dup = vtx.dup;
  auto rep = [dup, nv](Int v) { return UInt(v) < UInt(nv) ? (dup ? dup[v] : v) : -1; };
  out.createLists(nv);
  auto count = [&](Int v) {
    if ((v = rep(v)) >= 0) out.list[v].count++;
  };
  for (Int i = 0; i < tri.count && tri.ind; i++) count(tri.ind[i].x), count(tri.ind[i].y), count(tri.ind[i].z);
  for (Int i = 0; i < quad.count && quad.ind; i++)
    count(quad.ind[i].x), count(quad.ind[i].y), count(quad.ind[i].z), count(quad.ind[i].w);
  out.layout();
  auto file = [&](Int v, Int face) {
    if ((v = rep(v)) >= 0) out.list[v].elms[out.list[v].count++] = face;
  };
  for (Int i = 0; i < tri.count && tri.ind; i++) file(tri.ind[i].x, i), file(tri.ind[i].y, i), file(tri.ind[i].z, i);
  for (Int i = 0; i < quad.count && quad.ind; i++) {
    Int f = Int(UInt(i) | FACE_QUAD);
    file(quad.ind[i].x, f), file(quad.ind[i].y, f), file(quad.ind[i].z, f), file(quad.ind[i].w, f);
  }
}

// --- adjacency ---

namespace {

struct AdjacencyBuilder {
  MeshGeometry &g;
  const Int nv;
  const Int *dup;
  BucketIndex faces;
  std::vector<VecI2> edgeInd, edgeFace;

  explicit AdjacencyBuilder(MeshGeometry &g) : g(g), nv(g.vtx.count), dup(g.vtx.dup) { g.linkVertexFaces(faces); }

  Int rep(Int v) const { return UInt(v) < UInt(nv) ? (dup ? dup[v] : v) : -1; }
  // Corner k of a face (through the duplicate map) and its corner count.
  Int corners(Int face) const { return face < 0 ? 4 : 3; }
  Int corner(Int face, Int k) const {
    if (face < 0) return rep((&g.quad.ind[face & 0x7FFFFFFF].x)[k]);
    return rep((&g.tri.ind[face].x)[k]);
  }
  Int *adjFace(Int face) const {
    return face < 0 ? &g.quad.adjFace[face & 0x7FFFFFFF].x : &g.tri.adjFace[face].x;
  }
  Int *adjEdge(Int face) const {
    return face < 0 ? &g.quad.adjEdge[face & 0x7FFFFFFF].x : &g.tri.adjEdge[face].x;
  }

  // Edge k of face: the face across it, paired when the rule accepts it.
  void pairEdge(Int face, Int k, Bool fromQuad) {
    const Int n = corners(face);
    const Int t = corner(face, k), u = corner(face, (k + 1) % n);
    if (t < 0 || u < 0 || adjFace(face)[k] != -1) return; // a quad side already paired with a triangle
    const BucketIndex::List &l = faces.list[t];
    Int chosen = -1, chosenEdge = -1, candidates = 0;
    Flt best = 0, ref = 0;
    Matrix3x3 frame;
    Bool framed = false;
    for (Int e = l.count - 1; e >= 0; e--) {
      const Int f = l.elms[e];
      if (f == face) continue;
      const Int m = corners(f);
      Int j = -1;
      for (Int i = 0; i < m; i++)
        if (corner(f, i) == u && corner(f, (i + 1) % m) == t) {
          j = i;
          break;
        }
      if (j < 0) continue;
      if (++candidates == 1) {
        chosen = f;
        chosenEdge = j;
        continue;
      }
      // Several faces on this edge: the one turning furthest from this face's own third vertex.
      const Vec *P = g.vtx.pos;
      if (!framed) {
        frame.setFromDir(Normalize(P[u] - P[t]));
        ref = AngleOnAxes(P[corner(face, (k + 2) % n)] - P[t], frame.x, frame.y, true);
        best = AngleOnAxes(P[corner(chosen, (chosenEdge + 2) % corners(chosen))] - P[t], frame.x, frame.y, true);
        if (best < ref) best += PI2;
        framed = true;
      }
      Flt a = AngleOnAxes(P[corner(f, (j + 2) % m)] - P[t], frame.x, frame.y, true);
      if (a < ref) a += PI2;
      if (a > best) best = a, chosen = f, chosenEdge = j;
    }
    if (!candidates) return;
    // Triangles pair with quads and later triangles; quads only with later quads.
    const Bool accept = fromQuad ? (chosen < 0 && (chosen & 0x7FFFFFFF) > (face & 0x7FFFFFFF))
                                 : (chosen < 0 || chosen > face);
    if (!accept) return;
    // A face already paired on that side keeps its pair, so both sides always agree.
    if (adjFace(chosen)[chosenEdge] != -1) return;
    const Int edgeIndex = Int(edgeInd.size());
    edgeInd.push_back(VecI2(t, u));
    edgeFace.push_back(VecI2(face, chosen));
    adjFace(face)[k] = chosen;
    adjFace(chosen)[chosenEdge] = face;
    adjEdge(face)[k] = edgeIndex;
    adjEdge(chosen)[chosenEdge] = edgeIndex;
  }
};

} // namespace

MeshGeometry &MeshGeometry::computeAdjacency() {
  addComponents(TRI_ADJ_FACE | TRI_ADJ_EDGE | QUAD_ADJ_FACE | QUAD_ADJ_EDGE);
  if (tri.count) FillBytes(tri.adjFace, 0xFF, tri.count * 12), FillBytes(tri.adjEdge, 0xFF, tri.count * 12);
  if (quad.count) FillBytes(quad.adjFace, 0xFF, quad.count * 16), FillBytes(quad.adjEdge, 0xFF, quad.count * 16);
  AdjacencyBuilder b(*this);
  b.edgeInd.reserve(size_t(tri.count) * 3 / 2 + size_t(quad.count) * 2 + 16);
  b.edgeFace.reserve(b.edgeInd.capacity());
  // Faces without corner arrays (only their other arrays left) have no sides.
  const Int tris = tri.ind ? tri.count : 0, quads = quad.ind ? quad.count : 0;
  if (vtx.pos) {
    for (Int i = tris - 1; i >= 0; i--)
      for (Int k = 2; k >= 0; k--) b.pairEdge(i, k, false);
    for (Int i = quads - 1; i >= 0; i--)
      for (Int k = 3; k >= 0; k--) b.pairEdge(Int(UInt(i) | FACE_QUAD), k, true);
  }
  for (Int i = 0; i < tris; i++)
    for (Int k = 2; k >= 0; k--)
      if ((&tri.adjEdge[i].x)[k] < 0) {
        (&tri.adjEdge[i].x)[k] = Int(b.edgeInd.size());
        b.edgeInd.push_back(VecI2(b.corner(i, k), b.corner(i, (k + 1) % 3)));
        b.edgeFace.push_back(VecI2(i, -1));
      }
  for (Int i = 0; i < quads; i++)
    for (Int k = 3; k >= 0; k--)
      if ((&quad.adjEdge[i].x)[k] < 0) {
        Int f = Int(UInt(i) | FACE_QUAD);
        (&quad.adjEdge[i].x)[k] = Int(b.edgeInd.size());
        b.edgeInd.push_back(VecI2(b.corner(f, k), b.corner(f, (k + 1) % 4)));
        b.edgeFace.push_back(VecI2(f, -1));
      }
  dropComponents(EDGE_ALL);
  edge.count = Int(b.edgeInd.size());
  addComponents(EDGE_IND | EDGE_ADJ_FACE);
  if (edge.count) {
    MoveBytes(edge.ind, b.edgeInd.data(), edge.count * 8);
    MoveBytes(edge.adjFace, b.edgeFace.data(), edge.count * 8);
  }
  return *this;
}

// --- joining triangles into quads ---

MeshGeometry &MeshGeometry::joinTrianglesToQuads(Flt cosine) {
  if (!tri.count || !tri.ind) return *this;
  computeAdjacency();
  computeFaceNormals();
  struct Candidate {
    Int low, k; // the lower triangle and its shared edge
    Int high;
    Flt weight;
  };
  std::vector<Candidate> cands;
  const Vec *P = vtx.pos;
  const Int nv = vtx.count;
  for (Int t = 0; t < tri.count && P; t++) {
    const Int *T = &tri.ind[t].x;
    for (Int k = 2; k >= 0; k--) {
      Int o = (&tri.adjFace[t].x)[k];
      if (o < 0 || o <= t || Dot(tri.nrm[t], tri.nrm[o]) < cosine) continue;
      const Int *O = &tri.ind[o].x;
      const Int a = T[k], b = T[(k + 1) % 3], c = T[(k + 2) % 3];
      Int j = -1;
      for (Int i = 0; i < 3; i++)
        if (O[i] == b && O[(i + 1) % 3] == a) j = i;
      if (j < 0) continue; // across a seam: duplicates of different indexes are never joined
      const Int d = O[(j + 2) % 3];
      if (UInt(a) >= UInt(nv) || UInt(b) >= UInt(nv) || UInt(c) >= UInt(nv) || UInt(d) >= UInt(nv)) continue;
      Vec J = Cross(tri.nrm[t], P[d] - P[c]);
      if (Dot(P[b] - P[c], J) > EPS && Dot(P[a] - P[c], J) < -EPS) cands.push_back({t, k, o, Distance2(P[a], P[b])});
    }
  }
  if (cands.empty()) return *this;
  dropComponents(GEOM_ADJACENCY);
  std::stable_sort(cands.begin(), cands.end(), [](const Candidate &x, const Candidate &y) { return x.weight > y.weight; });
  std::vector<Int> partner(size_t(tri.count), -1);
  std::vector<Int> pairEdge(size_t(tri.count), -1);
  for (const Candidate &c : cands)
    if (partner[size_t(c.low)] < 0 && partner[size_t(c.high)] < 0) {
      partner[size_t(c.low)] = c.high;
      partner[size_t(c.high)] = c.low;
      pairEdge[size_t(c.low)] = c.k;
    }
  std::vector<VecI> tris;
  std::vector<VecI4> quads;
  if (quad.ind) quads.assign(quad.ind, quad.ind + quad.count);
  for (Int t = 0; t < tri.count; t++) {
    const VecI &L = tri.ind[t];
    Int h = partner[size_t(t)];
    if (h < 0) {
      tris.push_back(L);
      continue;
    }
    if (h < t) continue; // made with its lower partner
    const Int *l = &L.x, *H = &tri.ind[h].x, k = pairEdge[size_t(t)];
    Int third = -1;
    for (Int i = 0; i < 3; i++)
      if (H[i] != l[k] && H[i] != l[(k + 1) % 3]) third = H[i];
    quads.push_back(VecI4(third, l[(k + 1) % 3], l[(k + 2) % 3], l[k]));
  }
  dropComponents(TRI_ALL | QUAD_ALL);
  tri.count = Int(tris.size());
  quad.count = Int(quads.size());
  addComponents(TRI_IND | QUAD_IND);
  if (tri.count) MoveBytes(tri.ind, tris.data(), tri.count * 12);
  if (quad.count) MoveBytes(quad.ind, quads.data(), quad.count * 16);
  return *this;
}

// --- splitting quads ---

MeshGeometry &MeshGeometry::splitQuads(Flt cosine) {
  if (!quad.count || !quad.ind) return *this;
  if (tri.count && (!tri.ind != !quad.ind || !tri.nrm != !quad.nrm)) return *this;
  dropComponents(GEOM_ADJACENCY);
  const Vec *P = vtx.pos;
  const Int nv = vtx.count;
  auto at = [&](Int v) { return (P && UInt(v) < UInt(nv)) ? P[v] : Vec(0, 0, 0); };
  std::vector<Byte> split(size_t(quad.count), 1);
  Int splits = quad.count;
  if (cosine <= 1)
    for (Int i = 0; i < quad.count; i++) {
      const VecI4 &q = quad.ind[i];
      if (Dot(TriangleNormal(at(q.y), at(q.z), at(q.w)), TriangleNormal(at(q.x), at(q.y), at(q.w))) >= cosine)
        split[size_t(i)] = 0, splits--;
    }
  if (!splits) return *this;
  UInt have = components();
  UInt want = have;
  if (have & QUAD_NRM) want |= TRI_NRM;
  if (have & QUAD_FLAG) want |= TRI_FLAG;
  if (have & QUAD_ID) want |= TRI_ID;
  std::vector<Byte> keep(static_cast<size_t>(quad.count));
  for (Int i = 0; i < quad.count; i++) keep[size_t(i)] = Byte(!split[size_t(i)]);
  MeshGeometry out;
  out.create(vtx.count, edge.count, tri.count + 2 * splits, quad.count - splits, want);
  CopyVertexes(out, *this);
  CopyEdges(out, *this);
  CopyTriangles(out, *this);
  CopyQuads(out, *this, keep.data());
  const Int old = tri.count;
  if (out.tri.nrm && !tri.nrm) ZeroVecs(out.tri.nrm, old);
  if (out.tri.flag && !tri.flag) FillZero(out.tri.flag, old);
  if (out.tri.id && !tri.id) FillZero(out.tri.id, old * 8);
  Int t = old;
  for (Int i = 0; i < quad.count; i++) {
    if (!split[size_t(i)]) continue;
    const VecI4 &q = quad.ind[i];
    out.tri.ind[t] = VecI(q.x, q.y, q.w);
    out.tri.ind[t + 1] = VecI(q.w, q.y, q.z);
    for (Int s = t; s < t + 2; s++) {
      if (out.tri.nrm) out.tri.nrm[s] = quad.nrm[i];
      if (out.tri.flag) out.tri.flag[s] = quad.flag[i];
      if (out.tri.id) out.tri.id[s] = quad.id[i];
    }
    t += 2;
  }
  swap(out);
  return *this;
}

} // namespace KV
