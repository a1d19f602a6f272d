// Simplification: the one-pass vertex remover with its attribute tests, and the clean-up steps
// (unused vertexes, kept triangles and quads).
// Sections: attribute tests, simplify, clean-up.
#include "math/Color.h"
#include "math/Quadrangle.h"
#include "math/Triangle.h"
#include "mesh/MeshGeometry.h"

#include <cstring>
#include <vector>

namespace KV {

namespace {

// Attributes that the remaining faces must reproduce by blending. Normals are left out, as they
// have cosine limits of their own.
constexpr UInt BlendAttributes = VTX_TEX0 | VTX_TEX1 | VTX_TEX2 | VTX_MATERIAL | VTX_COLOR;

inline Color ToColor(const VecB4 &v) { return Color(v.c[0], v.c[1], v.c[2], v.c[3]); }
// Channels are widened to Int before subtracting so that a negative difference survives. The limit
// itself still passes: with 5, a gap of 5 is equal and 6 differs.
inline Bool BytesDiffer(const Color &a, const Color &b, Int limit) {
  return Abs(Int(a.r) - Int(b.r)) > limit || Abs(Int(a.g) - Int(b.g)) > limit || Abs(Int(a.b) - Int(b.b)) > limit ||
         Abs(Int(a.a) - Int(b.a)) > limit;
}

// --- attribute tests ---

// Whether v's attributes are not the blend of the triangle's corners at v's place.
Bool TriangleBlendDiffers(Int v, const MeshGeometry &g, const VecI &c) {
  const auto &x = g.vtx;
  Triangle tri(x.pos[c.x], x.pos[c.y], x.pos[c.z]);
  Vec w;
  // The weights come from v's position, also when v lies outside the triangle, where the blend
  // extrapolates.
  Barycentric(w, x.pos[v], tri);
  if (x.material &&
      BytesDiffer(ColorMix3(ToColor(x.material[c.x]), ToColor(x.material[c.y]), ToColor(x.material[c.z]), w),
                  ToColor(x.material[v]), 5))
    return true;
  if (x.color && BytesDiffer(ColorMix3(x.color[c.x], x.color[c.y], x.color[c.z], w), x.color[v], 3)) return true;
  for (const Vec2 *t : {x.tex0, x.tex1, x.tex2}) {
    if (!t) continue;
    Vec2 m = t[c.x] * w.x + t[c.y] * w.y + t[c.z] * w.z;
    // The limit is a squared distance, 0.02 in texture units. The negated comparison makes a NaN,
    // as a degenerate triangle may give, count as different.
    if (!((m - t[v]).length2() < 0.0004f)) return true;
  }
  return false;
}

// Whether v's attributes are not the blend of a and b at v's place on the way from a to b.
Bool EdgeBlendDiffers(const MeshGeometry &g, Int v, Int a, Int b) {
  const auto &x = g.vtx;
  Flt len = (x.pos[b] - x.pos[a]).length();
  // A very short edge gives no usable ratio, so it is reported as not differing before the
  // division.
  if (len <= 0.000035f) return false;
  // s is a ratio of lengths and says nothing about v being off the line, so reduceFaces tests the
  // distance to the segment first.
  Flt s = (x.pos[v] - x.pos[a]).length() / len;
  if (x.material && BytesDiffer(ColorLerp(ToColor(x.material[a]), ToColor(x.material[b]), s), ToColor(x.material[v]), 5))
    return true;
  if (x.color && BytesDiffer(ColorLerp(x.color[a], x.color[b], s), x.color[v], 3)) return true;
  for (const Vec2 *t : {x.tex0, x.tex1, x.tex2}) {
    if (!t) continue;
    Vec2 m = t[a] + (t[b] - t[a]) * s;
    // The squared limit is 0.01 in texture units, tighter than for triangles, and NaN again counts
    // as different.
    if (!((m - t[v]).length2() < 0.0001f)) return true;
  }
  return false;
}

// A list of indexes that keeps its first N in place: a vertex's faces and merged vertexes rarely
// pass a few, and a heap block per list per vertex cost more than the simplification itself.
template <Int N> class IndexList {
 public:
  IndexList() = default;
  // data_ may point into the object itself, so a copied pointer would refer to another object's
  // storage, or a heap block would be deleted twice.
  IndexList(const IndexList &) = delete;
  IndexList &operator=(const IndexList &) = delete;
  ~IndexList() {
    if (data_ != local_) delete[] data_;
  }
  size_t size() const { return size_t(size_); }
  void clear() { size_ = 0; }
  Bool empty() const { return size_ == 0; }
  Int operator[](size_t i) const { return data_[i]; }
  const Int *begin() const { return data_; }
  const Int *end() const { return data_ + size_; }
  void push_back(Int v) {
    if (size_ == capacity_) grow();
    data_[size_++] = v;
  }
  // The first element equal to v goes, the others keep their order.
  void removeFirst(Int v) {
    for (Int i = 0; i < size_; i++)
      if (data_[i] == v) {
        // The size drops first so that the shift stops at the old last element. Removing 7 from 4,
        // 7, 9 leaves 4, 9.
        for (size_--; i < size_; i++) data_[i] = data_[i + 1]; // a few elements: no call
        return;
      }
  }

 private:
  // The old elements are copied before their block is released, and local_ is never passed to
  // delete.
  void grow() {
    Int *bigger = new Int[size_t(capacity_) * 2];
    std::memcpy(bigger, data_, size_t(size_) * sizeof(Int));
    if (data_ != local_) delete[] data_;
    data_ = bigger;
    capacity_ *= 2;
  }
  Int local_[N];
  Int *data_ = local_;
  Int size_ = 0, capacity_ = N;
};

// Working state of one vertex. border forbids removing it, though others may still collapse into
// it. bounds and normalSum gather everything collapsed here, merged names those original vertexes
// starting with itself, and faces holds indexes into the record list T.
struct SimplifyVertex {
  Bool border = false, alive = true;
  Int newIndex = -1;
  Flt area = 0;
  Vec normalSum = Vec(0, 0, 0);
  Box bounds;
  IndexList<8> faces;
  IndexList<2> merged;
};

// InsideTriangle for many points of one triangle: its edge planes made once, tested in the same
// order with the same arithmetic.
struct InsideTest {
  Vec corner[3], normal[3];
  explicit InsideTest(const Triangle &tri) {
    // The three corners are read as an array from p0, so they must lie next to each other in
    // Triangle.
    const Vec *c = &tri.p0;
    for (Int i = 0; i < 3; i++) {
      corner[i] = c[i];
      // The normal of each edge plane points out of the triangle: it is the face normal crossed
      // with the edge taken backwards.
      normal[i] = Cross(tri.normal, c[i] - c[i == 2 ? 0 : i + 1]);
    }
  }
  Bool inside(const Vec &p) const {
    // Only a positive distance is outside, so a point exactly on an edge counts as inside.
    for (Int i = 0; i < 3; i++)
      if (DistPointPlane(p, corner[i], normal[i]) > 0) return false;
    return true;
  }
};

// A record is never erased, only marked dead. Its position in the list is the face's number, which
// the vertex lists keep using.
struct SimplifyTriangle {
  Bool alive;
  VecI ind;
  Vec normal;
};

// The next corner in winding order, wrapping from the third to the first, or -1 if v is not a
// corner.
Int CornerAfter(const VecI &t, Int v) {
  Int k = t.indexOf(v);
  return k < 0 ? -1 : (&t.x)[(k + 1) % 3];
}

} // namespace

// --- simplify ---

MeshGeometry &MeshGeometry::simplify(Flt normalCos, Flt posDistance, Flt normalDistance, MeshGeometry *dest) {
  // Without dest the result replaces this geometry. With one, this geometry is still changed by
  // the preparation below: normals, split quads, dropped duplicates and adjacency.
  if (!dest) dest = this;
  if (!vtx.pos || !vtx.count) {
    if (dest != this) dest->del();
    return *dest;
  }
  const Bool attributes = (components() & BlendAttributes) != 0;
  if (!vtx.nrm) computeNormals(true);
  splitQuads(2);
  // Face normals that already exist are used as they are; only missing ones are computed.
  if ((tri.count && !tri.nrm) || (quad.count && !quad.nrm)) computeFaceNormals();

  const Int nv = vtx.count;
  // The vector gets its full size at once, because SimplifyVertex cannot be copied and the list
  // could not grow later.
  std::vector<SimplifyVertex> V(static_cast<size_t>(nv));
  std::vector<SimplifyTriangle> T;
  // Collapses add faces as they go: a flat grid ends with 2.5 records per triangle, a ball with
  // 4; an address range reserved but never touched costs nothing.
  T.reserve(size_t(tri.count) * 4);
  for (Int i = 0; i < tri.count && tri.ind; i++) T.push_back(SimplifyTriangle{true, tri.ind[i], tri.nrm[i]});
  // Faces are entered from the last to the first, so each list begins with its highest face
  // number. The order decides where a ring starts and which of two equally near neighbours wins.
  for (Int i = tri.ind ? tri.count - 1 : -1; i >= 0; i--) {
    const VecI &t = tri.ind[i];
    Flt a = Triangle(vtx.pos[t.x], vtx.pos[t.y], vtx.pos[t.z]).area();
    for (Int c : {t.z, t.y, t.x}) {
      V[size_t(c)].faces.push_back(i);
      V[size_t(c)].area += a;
    }
  }
  // Quads that survived the split keep their corners: the ring and the collapse are for triangles.
  for (Int i = quad.ind ? quad.count - 1 : -1; i >= 0; i--)
    for (Int c : {quad.ind[i].w, quad.ind[i].z, quad.ind[i].y, quad.ind[i].x}) V[size_t(c)].border = true;
  // Each vertex starts as the only one merged into itself. Its normal is weighted by the area of
  // its faces, so after collapses large faces count for more.
  for (Int v = 0; v < nv; v++) {
    SimplifyVertex &s = V[size_t(v)];
    s.normalSum = vtx.nrm[v] * s.area;
    s.bounds = Box(vtx.pos[v], vtx.pos[v]);
    s.merged.push_back(v);
  }
  dropComponents(VTX_DUP);
  computeAdjacency();
  // Edge k runs from corner k to the next corner. Where no face lies across it, both ends become
  // border and the outline keeps its vertexes.
  for (Int i = 0; i < tri.count && tri.ind; i++)
    for (Int k = 0; k < 3; k++)
      if ((&tri.adjFace[i].x)[k] == -1) V[size_t((&tri.ind[i].x)[k])].border = V[size_t((&tri.ind[i].x)[(k + 1) % 3])].border = true;

  // A negative limit means that the normal test runs for each candidate. Otherwise the limit is
  // squared, and an active normalDistance is raised to at least posDistance: 0.1 and 0.05 become a
  // limit of 0.01 and a distance of 0.1.
  Flt sizeLimit = -1;
  if (posDistance > 0) {
    if (normalDistance > 0 && normalDistance < posDistance) normalDistance = posDistance;
    sizeLimit = posDistance * posDistance;
  }
  // These pointers are taken after the preparation, and the loop below must not reallocate the
  // vertex arrays.
  const Vec *pos = vtx.pos, *nrm = vtx.nrm;
  std::vector<SimplifyTriangle> made;
  std::vector<UInt> mark(static_cast<size_t>(nv), 0); // stamps for merging the merged lists
  UInt stamp = 0;
  std::vector<Int> ring;
  std::vector<VecI> faceInd;
  std::vector<Vec> faceNrm;
  std::vector<Byte> used;
  // One pass from the last vertex to the first: a vertex that is refused is not tried again, even
  // if its neighbourhood changes later.
  for (Int w = nv - 1; w >= 0; w--) {
    SimplifyVertex &sw = V[size_t(w)];
    if (sw.border || !sw.alive || sw.faces.empty()) continue;
    // The faces' records, gathered once: the tests below walk them many times.
    faceInd.clear();
    faceNrm.clear();
    for (Int f : sw.faces) {
      faceInd.push_back(T[size_t(f)].ind);
      faceNrm.push_back(T[size_t(f)].normal);
    }
    // Size: small neighbourhoods skip the normal test.
    Bool normalTest = sizeLimit < 0;
    // Boxes hold everything already collapsed into a vertex, so a chain of small steps cannot grow
    // past the limit unnoticed. One neighbour whose joint box has a longer diagonal is enough to
    // require the normal test.
    for (size_t f = 0; f < sw.faces.size() && !normalTest; f++)
      for (Int u : {faceInd[f].x, faceInd[f].y, faceInd[f].z}) {
        if (u == w) continue;
        Box b = sw.bounds;
        b.include(V[size_t(u)].bounds);
        if ((b.max - b.min).length2() > sizeLimit) normalTest = true;
      }
    if (normalTest) {
      // Each original vertex gathered in w must agree with each face now around w. Testing w alone
      // would let the surface drift a little with every collapse.
      Bool flat = true;
      for (size_t f = 0; f < sw.faces.size() && flat; f++)
        for (Int m : sw.merged)
          if (!(Dot(nrm[m], faceNrm[f]) >= normalCos)) {
            flat = false;
            break;
          }
      if (!flat) continue;
    }
    // J is the nearest neighbour, which will take over w's place. A tie keeps the corner found
    // first.
    Int J = -1;
    Flt best = 0;
    for (Int f = Int(sw.faces.size()) - 1; f >= 0; f--) {
      const VecI &t = faceInd[size_t(f)];
      for (Int c : {t.z, t.y, t.x}) {
        if (c == w) continue;
        Flt d = (pos[c] - pos[w]).length2();
        if (J < 0 || d < best) {
          J = c;
          best = d;
        }
      }
    }
    if (J < 0) continue;
    // J must lie near the plane through each vertex merged into w, taken with that vertex's
    // original normal. A limit of 0 or less turns the test off.
    if (normalDistance > 0) {
      Bool near = true;
      for (Int m : sw.merged) near &= Abs(DistPointPlane(pos[J], pos[m], nrm[m])) <= normalDistance;
      if (!near) continue;
    }
    // The ring of the hole around w.
    ring.clear();
    used.assign(sw.faces.size(), 0);
    {
      // In each face the edge opposite w belongs to the hole's outline. The walk starts with the
      // first face's edge and goes on through faces that share the last corner: (w,1,2), (w,2,3),
      // (w,3,1) give 1, 2, 3, 1.
      const VecI &t = faceInd[0];
      Int a = CornerAfter(t, w);
      ring.push_back(a);
      ring.push_back(CornerAfter(t, a));
      used[0] = 1;
    }
    for (;;) {
      Int r = ring.back(), found = -1;
      for (size_t f = 0; f < sw.faces.size(); f++)
        if (!used[f] && faceInd[f].indexOf(r) >= 0) {
          found = Int(f);
          break;
        }
      if (found < 0) break;
      Int next = CornerAfter(faceInd[size_t(found)], r);
      used[size_t(found)] = 1;
      // Coming back to w means this face does not continue the outline in the same direction, so
      // the walk stops.
      if (next == w || next == r) break;
      ring.push_back(next);
    }
    // A closed outline ends on its first vertex, which must be listed once only for the cutting
    // below.
    if (ring.size() > 1 && ring.back() == ring.front()) ring.pop_back();
    Bool leftOver = false;
    // A face the walk did not reach means that w's faces do not form one simple fan, so there is
    // no single hole to fill.
    for (Byte u : used) leftOver |= !u;
    made.clear();
    if (leftOver) {
      // Here each face keeps its shape and just has w replaced by J. Faces that already hold J
      // would get it twice, so they vanish. t is a copy because its corner is overwritten.
      for (VecI t : faceInd) {
        if (t.indexOf(J) >= 0) continue;
        (&t.x)[t.indexOf(w)] = J;
        made.push_back(SimplifyTriangle{true, t, TriangleNormal(pos[t.x], pos[t.y], pos[t.z])});
      }
    } else {
      // The sum of the old faces' normals tells which way the new triangles must face.
      Vec n(0, 0, 0);
      for (const VecI &t : faceInd) n += TriangleNormalRaw(pos[t.x], pos[t.y], pos[t.z]);
      // The ring is turned until J is last. An ear's tip is never the first or last entry, so J
      // stays to the end, and the count stops the turning after one full round.
      for (size_t k = 0; k < ring.size() && ring.back() != J; k++) {
        ring.push_back(ring.front());
        ring.erase(ring.begin());
      }
      while (ring.size() > 2) {
        Bool cut = false;
        // Ears are tried from the end, so the triple that ends at J comes first and the fill tends
        // to fan out from J. For ring a, b, c, J the first try is b, c, J, which would remove c.
        for (Int t = Int(ring.size()) - 3; t >= 0 && !cut; t--) {
          const Int a = ring[size_t(t)], b = ring[size_t(t + 1)], c = ring[size_t(t + 2)];
          Vec raw = TriangleNormalRaw(pos[a], pos[b], pos[c]);
          // Rejects ears that face backwards, and those without area, whose normal could not be
          // normalized.
          if (!(Dot(raw, n) > 0)) continue;
          const InsideTest tr(Triangle(pos[a], pos[b], pos[c]));
          Bool empty = true;
          // Another ring vertex inside or on the ear would be covered by it, so such an ear is
          // skipped.
          for (Int q : ring)
            if (q != a && q != b && q != c && tr.inside(pos[q])) {
              empty = false;
              break;
            }
          if (!empty) continue;
          made.push_back(SimplifyTriangle{true, VecI(a, b, c), Normalize(raw)});
          ring.erase(ring.begin() + t + 1);
          cut = true;
        }
        // No ear fits, so the rest is joined to J as a fan without these tests. The checks below
        // can still refuse the whole collapse.
        if (!cut) {
          for (Int k = Int(ring.size()) - 3; k >= 0; k--) {
            VecI t(ring[size_t(k)], ring[size_t(k + 1)], J);
            made.push_back(SimplifyTriangle{true, t, TriangleNormal(pos[t.x], pos[t.y], pos[t.z])});
          }
          break;
        }
      }
    }
    Bool ok = true;
    // w must match the blend in each new triangle, including those it does not lie in, so one
    // mismatch refuses the collapse.
    if (attributes)
      for (const SimplifyTriangle &t : made)
        if (TriangleBlendDiffers(w, *this, t.ind)) {
          ok = false;
          break;
        }
    // Any two new faces may differ by about 52 degrees at most, which stops folds. A NaN normal
    // fails the comparison and refuses too.
    for (size_t i = 0; i < made.size() && ok; i++)
      for (size_t j = i + 1; j < made.size() && ok; j++) ok = Dot(made[i].normal, made[j].normal) >= 0.62f;
    if (!ok) continue;
    // Accept.
    sw.alive = false;
    SimplifyVertex &sj = V[size_t(J)];
    sj.bounds.include(sw.bounds);
    sj.normalSum += sw.normalSum;
    // A fresh stamp marks what J already holds, so the union gets no duplicates and the marks need
    // no clearing. Stamps start at 1, which keeps the initial 0 from matching.
    stamp++;
    for (Int x : sj.merged) mark[size_t(x)] = stamp;
    for (Int m : sw.merged)
      if (mark[size_t(m)] != stamp) sj.merged.push_back(m);
    // w's own list is all of them: emptied at once rather than face by face.
    for (Int f : sw.faces) {
      T[size_t(f)].alive = false;
      const VecI &t = T[size_t(f)].ind;
      for (Int c : {t.x, t.y, t.z})
        if (c != w) V[size_t(c)].faces.removeFirst(f);
    }
    sw.faces.clear();
    for (const SimplifyTriangle &t : made) {
      // New records go to the end of T, so existing face numbers stay valid.
      Int f = Int(T.size());
      T.push_back(t);
      for (Int c : {t.ind.x, t.ind.y, t.ind.z}) V[size_t(c)].faces.push_back(f);
    }
  }

  // The result: living vertexes in order, living faces from the last record to the first.
  std::vector<Byte> keep(static_cast<size_t>(nv));
  Int kept = 0;
  // Survivors are numbered without gaps in their old order; removed ones keep -1.
  for (Int v = 0; v < nv; v++) {
    keep[size_t(v)] = V[size_t(v)].alive;
    if (keep[size_t(v)]) V[size_t(v)].newIndex = kept++;
  }
  Int tris = 0;
  for (const SimplifyTriangle &t : T) tris += t.alive;
  MeshGeometry out;
  // Duplicate links are not carried over, since they would name vertexes by their old numbers.
  out.create(kept, 0, tris, quad.ind ? quad.count : 0, components() & VTX_ALL & ~UInt(VTX_DUP));
  CopyVertexes(out, *this, keep.data());
  for (Int v = 0; v < nv; v++) {
    const SimplifyVertex &s = V[size_t(v)];
    // Border vertexes keep the normal that was copied; the other survivors get the area-weighted
    // sum of all vertexes collapsed into them.
    if (s.alive && !s.border && out.vtx.nrm) out.vtx.nrm[s.newIndex] = Normalize(s.normalSum);
  }
  Int at = 0;
  for (Int i = Int(T.size()) - 1; i >= 0; i--)
    if (T[size_t(i)].alive) {
      const VecI &t = T[size_t(i)].ind;
      out.tri.ind[at++] = VecI(V[size_t(t.x)].newIndex, V[size_t(t.y)].newIndex, V[size_t(t.z)].newIndex);
    }
  // Quads are written in reverse like the triangles. Their corners were marked border at the
  // start, so each has a valid new number.
  for (Int i = 0; i < out.quad.count; i++) {
    Int q = out.quad.count - 1 - i;
    const VecI4 &c = quad.ind[q];
    out.quad.ind[i] = VecI4(V[size_t(c.x)].newIndex, V[size_t(c.y)].newIndex, V[size_t(c.z)].newIndex, V[size_t(c.w)].newIndex);
  }
  // The result is complete before the swap, so dest may be this geometry, whose arrays were read
  // until now.
  dest->swap(out);
  return *dest;
}

// --- merging flat neighbours ---

MeshGeometry &MeshGeometry::reduceFaces(Flt cosFace, Flt cosNormal, Bool bordersOnly) {
  if (!vtx.pos || (!tri.ind && !quad.ind)) return *this;
  computeAdjacency();
  computeFaceNormals();
  // Only the face-to-face links are kept up to date during merging, so the tables that name edges
  // are dropped.
  dropComponents(EDGE_ADJ_FACE | TRI_ADJ_EDGE | QUAD_ADJ_EDGE);
  const Bool attributes = (components() & BlendAttributes) != 0;
  std::vector<Byte> alive(static_cast<size_t>(tri.count), 1);
  auto adj = [&](Int t) { return &tri.adjFace[t].x; };
  if (!tri.ind) alive.clear();
  // The double modulo also accepts negative positions: -1 gives corner 2.
  auto corner = [&](Int t, Int k) { return (&tri.ind[t].x)[((k % 3) + 3) % 3]; };
  // The sign test comes first, as it rejects -1 and quad references before either could index
  // alive.
  auto isTriangle = [&](Int f) { return f >= 0 && !(UInt(f) & FACE_QUAD) && alive[size_t(f)]; };
  for (Int T = 0; T < tri.count && tri.ind; T++) {
    if (!alive[size_t(T)]) continue;
    for (Int k = 2; k >= 0; k--) {
      const Int N = adj(T)[k];
      if (!isTriangle(N) || N == T || !(Dot(tri.nrm[N], tri.nrm[T]) >= cosFace)) continue;
      Int i = -1;
      // Finds N's edge that leads back to T. It must name the same two corners in reverse order,
      // so neighbours with opposite winding are not merged.
      for (Int s = 0; s < 3; s++)
        if (adj(N)[s] == T && corner(N, s + 1) == corner(T, k) && corner(N, s) == corner(T, k + 1)) i = s;
      if (i < 0) continue;
      // v is the shared corner that would vanish, while p and q are the corners opposite the
      // shared edge. T = (0,1,2) and N = (1,0,3) with k = 0 give v = 1, p = 2, q = 3 and the
      // merged triangle (0,3,2).
      const Int v = corner(T, k + 1), p = corner(T, k + 2), q = corner(N, i + 2);
      // A cosNormal of -1 or less turns the test of vertex normals off.
      if (cosNormal > -1 && vtx.nrm && !(Dot(vtx.nrm[p], vtx.nrm[q]) >= cosNormal)) continue;
      // Both edges that meet at v along the line from p to q must be open, so no other face lies
      // across them.
      if (bordersOnly && (adj(T)[(k + 1) % 3] != -1 || adj(N)[(i + 2) % 3] != -1)) continue;
      // Two triangles form one only if v lies on the straight line between p and q; otherwise
      // their outline has four corners.
      if (!(DistancePointEdge(vtx.pos[v], vtx.pos[p], vtx.pos[q]) <= 0.000035f)) continue;
      if (attributes && EdgeBlendDiffers(*this, v, p, q)) continue;
      (&tri.ind[T].x)[(k + 1) % 3] = q;
      // Edge k now runs from the kept shared corner to q, which was N's next edge, so its
      // neighbour is taken from there.
      adj(T)[k] = adj(N)[(i + 1) % 3];
      alive[size_t(N)] = 0;
      // The faces that named N name T.
      for (Int s = 0; s < 3; s++) {
        Int f = adj(N)[s];
        if (f == -1 || f == T) continue;
        Int *slots = (UInt(f) & FACE_QUAD) ? &quad.adjFace[UInt(f) & ~FACE_QUAD].x : adj(f);
        for (Int z = 0; z < ((UInt(f) & FACE_QUAD) ? 4 : 3); z++)
          if (slots[z] == N) slots[z] = T;
      }
      // The loop's decrement turns this into 2. Each restart uses up one triangle, so the
      // repetition ends.
      k = 3; // the grown triangle again from its edge 2
    }
  }
  // Quads, with a triangle or a quad across an edge.
  std::vector<Byte> quadAlive(static_cast<size_t>(quad.count), 1);
  // Accepts both kinds of face reference and picks the matching table by the top bit.
  auto faceAlive = [&](Int f) {
    if (f == -1) return false; // quad references have the top bit set: only -1 is none
    return (UInt(f) & FACE_QUAD) ? quadAlive[UInt(f) & ~FACE_QUAD] != 0 : alive[size_t(f)] != 0;
  };
  auto slotsOf = [&](Int f) { return (UInt(f) & FACE_QUAD) ? &quad.adjFace[UInt(f) & ~FACE_QUAD].x : adj(f); };
  auto cornersOf = [&](Int f) { return (UInt(f) & FACE_QUAD) ? &quad.ind[UInt(f) & ~FACE_QUAD].x : &tri.ind[f].x; };
  auto normalOf = [&](Int f) { return (UInt(f) & FACE_QUAD) ? quad.nrm[UInt(f) & ~FACE_QUAD] : tri.nrm[f]; };
  const Vec *pos = vtx.pos;
  auto onSegment = [&](Int v, Int a, Int b) { return DistancePointEdge(pos[v], pos[a], pos[b]) <= 0.000035f; };
  // Runs after the triangles, so a quad can absorb the enlarged ones.
  for (Int qi = 0; qi < quad.count && quad.ind; qi++) {
    if (!quadAlive[size_t(qi)]) continue;
    // The quad's own number in the form that the adjacency tables use, needed to recognise links
    // back to it.
    const Int Qf = Int(UInt(qi) | FACE_QUAD);
    Int *Q = &quad.ind[qi].x, *QA = &quad.adjFace[qi].x;
    auto q = [&](Int k) { return Q[((k % 4) + 4) % 4]; };
    for (Int k = 3; k >= 0; k--) {
      const Int N = QA[k];
      if (!faceAlive(N) || N == Qf || !(Dot(normalOf(N), quad.nrm[qi]) >= cosFace)) continue;
      const Bool nQuad = (UInt(N) & FACE_QUAD) != 0;
      const Int ns = nQuad ? 4 : 3;
      const Int *NC = cornersOf(N), *NA = slotsOf(N);
      auto n = [&](Int k2) { return NC[((k2 % ns) + ns) % ns]; };
      auto na = [&](Int k2) { return NA[((k2 % ns) + ns) % ns]; };
      Int i = -1;
      // The same match as for triangles: N must hold the shared edge in reverse.
      for (Int s2 = 0; s2 < ns; s2++)
        if (NA[s2] == Qf && n(s2 + 1) == q(k) && n(s2) == q(k + 1)) i = s2;
      if (i < 0) continue;
      // c follows q(k) in N and d comes before q(k + 1). A triangle has only one corner off the
      // shared edge, so d is not used there.
      const Int c = n(i + 2), d = nQuad ? n(i - 1) : -1;
      if (cosNormal > -1 && vtx.nrm) {
        Bool ok = Dot(vtx.nrm[q(k + 2)], vtx.nrm[c]) >= cosNormal && Dot(vtx.nrm[q(k + 3)], vtx.nrm[c]) >= cosNormal;
        if (nQuad) ok = ok && Dot(vtx.nrm[q(k + 2)], vtx.nrm[d]) >= cosNormal && Dot(vtx.nrm[q(k + 3)], vtx.nrm[d]) >= cosNormal;
        if (!ok) continue;
      }
      // The sides next to the shared edge must be open. For a triangle only one of its two sides
      // ends up along the merged line, so that one is tested with the case below.
      if (bordersOnly) {
        if (QA[(k + 1) % 4] != -1 || QA[(k + 3) % 4] != -1) continue;
        if (nQuad && (na(i + 1) != -1 || na(i - 1) != -1)) continue;
      }
      Bool merged = false;
      if (!nQuad) {
        const Vec &qn = quad.nrm[qi];
        // First case: q(k) lies between q(k - 1) and c, so c replaces it. The plane test keeps c
        // on the inner side of the line through q(k + 1) and q(k + 2), so the quad does not turn
        // inwards at q(k + 1).
        if (onSegment(q(k), q(k - 1), c) &&
            DistPointPlane(pos[c], pos[q(k + 1)], CrossNormalized(qn, pos[q(k + 1)] - pos[q(k + 2)])) <= 0.000035f &&
            (!bordersOnly || na(i + 1) == -1)) {
          Q[k] = c;
          QA[k] = na(i + 2);
          merged = true;
        } else if (onSegment(q(k + 1), q(k + 2), c) &&
                   DistPointPlane(pos[c], pos[q(k)], CrossNormalized(qn, pos[q(k + 3)] - pos[q(k)])) <= 0.000035f &&
                   (!bordersOnly || na(i + 2) == -1)) {
          // The mirrored case: c replaces q(k + 1), and the new edge from q(k) to c was N's edge i
          // + 1.
          Q[(k + 1) % 4] = c;
          QA[k] = na(i + 1);
          merged = true;
        }
      } else if (onSegment(q(k), q(k - 1), c) && onSegment(q(k + 1), q(k + 2), d) &&
                 (!attributes || (!EdgeBlendDiffers(*this, q(k), q(k - 1), c) &&
                                  !EdgeBlendDiffers(*this, q(k + 1), q(k + 2), d)))) {
        // Both side lines run straight on, so the far edge of N becomes edge k. Two unit squares
        // side by side become one rectangle of 2 by 1.
        Q[k] = c;
        Q[(k + 1) % 4] = d;
        QA[k] = na(i + 2);
        merged = true;
      }
      if (!merged) continue;
      if (nQuad)
        quadAlive[UInt(N) & ~FACE_QUAD] = 0;
      else
        alive[size_t(N)] = 0;
      // Neighbours of the absorbed face must name this quad now, or later steps would follow links
      // to a dead face.
      for (Int s2 = 0; s2 < ns; s2++) {
        Int f = NA[s2];
        if (f == -1 || f == Qf) continue;
        Int *slots = slotsOf(f);
        for (Int z = 0; z < ((UInt(f) & FACE_QUAD) ? 4 : 3); z++)
          if (slots[z] == N) slots[z] = Qf;
      }
      // The decrement turns this into 3. As with triangles, each restart removes a face.
      k = 4; // the grown quad again from its edge 3
    }
  }
  // Adjacency names faces by number, and the removal below renumbers them.
  dropComponents(GEOM_ADJACENCY | EDGE_ALL);
  removeTriangles(alive.data());
  removeQuads(quadAlive.data());
  // Vertexes that still belong to some face stay, including those on a line that was merged on one
  // side only.
  return removeUnusedVertexes(false);
}

// --- clean-up ---

MeshGeometry &MeshGeometry::removeUnusedVertexes(Bool keepEdges) {
  const Int n = vtx.count;
  std::vector<Byte> used(static_cast<size_t>(n), 0);
  auto mark = [&](Int v) {
    // The unsigned comparison rejects negative and too large indexes in one test.
    if (UInt(v) < UInt(n)) used[size_t(v)] = 1;
  };
  for (Int i = 0; i < tri.count && tri.ind; i++) mark(tri.ind[i].x), mark(tri.ind[i].y), mark(tri.ind[i].z);
  for (Int i = 0; i < quad.count && quad.ind; i++)
    mark(quad.ind[i].x), mark(quad.ind[i].y), mark(quad.ind[i].z), mark(quad.ind[i].w);
  if (keepEdges)
    for (Int i = 0; i < edge.count && edge.ind; i++) mark(edge.ind[i].x), mark(edge.ind[i].y);
  // If each vertex is in use nothing changes at all, and edges stay even without keepEdges.
  if (CountMask(used.data(), n) == n) return *this;
  // Edges were not counted as users, so they could name vertexes that are about to go.
  if (!keepEdges) dropComponents(EDGE_ALL);
  std::vector<Int> remap(static_cast<size_t>(n), -1);
  // Maps old numbers to new ones. With vertexes 0 and 2 of three in use, these become 0 and 1.
  MaskToRemap(remap.data(), used.data(), n);
  MeshGeometry v;
  v.create(CountMask(used.data(), n), 0, 0, 0, components() & VTX_ALL & ~UInt(VTX_DUP));
  CopyVertexes(v, *this, used.data());
  // The old arrays are released before the new ones are taken over, and v is then reset so that
  // both objects do not own the same arrays.
  dropComponents(VTX_ALL);
  vtx = v.vtx; // the arrays change owner
  v.vtx = MeshGeometry::Vertexes{};
  // Index records are treated as one flat run of Int: two per edge, three per triangle, four per
  // quad.
  if (edge.ind) RemapIndexes(remap.data(), &edge.ind[0].x, edge.count * 2);
  if (tri.ind) RemapIndexes(remap.data(), &tri.ind[0].x, tri.count * 3);
  if (quad.ind) RemapIndexes(remap.data(), &quad.ind[0].x, quad.count * 4);
  return *this;
}

MeshGeometry &MeshGeometry::removeTriangles(const Byte *keep) {
  // A null mask or one that keeps everything leaves the geometry as it is, adjacency included.
  if (!keep || CountMask(keep, tri.count) == tri.count) return *this;
  dropComponents(GEOM_ADJACENCY);
  MeshGeometry t;
  // The count is set before addComponents, which is given no size of its own. With no triangle
  // left, no arrays are added.
  t.tri.count = CountMask(keep, tri.count);
  if (t.tri.count) t.addComponents(components() & TRI_ALL);
  CopyTriangles(t, *this, keep);
  dropComponents(TRI_ALL);
  // The arrays change owner here, so t must be emptied before its destructor runs.
  tri = t.tri;
  t.tri = MeshGeometry::Triangles{};
  return *this;
}

MeshGeometry &MeshGeometry::removeQuads(const Byte *keep) {
  // Works like removeTriangles, with one keep byte per quad. Vertexes are not touched, so
  // reduceFaces clears the unused ones afterwards.
  if (!keep || CountMask(keep, quad.count) == quad.count) return *this;
  dropComponents(GEOM_ADJACENCY);
  MeshGeometry t;
  t.quad.count = CountMask(keep, quad.count);
  if (t.quad.count) t.addComponents(components() & QUAD_ALL);
  CopyQuads(t, *this, keep);
  dropComponents(QUAD_ALL);
  quad = t.quad;
  t.quad = MeshGeometry::Quads{};
  return *this;
}

} // namespace KV
