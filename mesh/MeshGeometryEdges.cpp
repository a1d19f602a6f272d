// Edge networks: per-vertex edge and neighbour lists, filled outlines cut into triangles by ear
// clipping in x/y (holes bridged in when they block an ear), and bands widened along edges.
// Sections: vertex lists, outlines, ear clipping, strips.
#include "math/Triangle.h"
#include "mesh/MeshGeometry.h"
#include "mesh/Polygon.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <unordered_map>

namespace KV {

namespace {
// Shared tolerance for lengths in x/y and for angles in radians: triangle corners nearer than this
// to their opposite line count as flat, angles this near 0 or PI are not cut, and strip corners
// this close are welded.
constexpr Flt EdgeEps = 0.000035f;

inline Vec2 XY(const Vec &v) { return Vec2(v.x, v.y); }
// An outline is a closed ring kept in an open list, so stepping off either end wraps to the other.
// The list must not be empty.
inline LinkedListNode *PrevNode(const LinkedList &l, LinkedListNode *n) { return n->prev ? n->prev : l.last; }
inline LinkedListNode *NextNode(const LinkedList &l, LinkedListNode *n) { return n->next ? n->next : l.first; }

// Orders each vertex's list by the direction in x/y from that vertex, which lets callers step
// round a vertex by stepping through its list. The lists hold edge indexes, or vertex indexes when
// neighbours is set. The sort is stable, so entries in the same direction keep their filing order.
void SortByAngle(const MeshGeometry &g, BucketIndex &out, Bool neighbours) {
  for (Int v = 0; v < out.lists; v++) {
    BucketIndex::List &l = out.list[v];
    const Vec2 at = XY(g.vtx.pos[v]);
    auto angle = [&](Int e) {
      Int other = e;
      if (!neighbours) {
        const VecI2 &ind = g.edge.ind[e];
        other = ind.x == v ? ind.y : ind.x;
      }
      return Angle(XY(g.vtx.pos[other]) - at, true);
    };
    std::stable_sort(l.elms, l.elms + l.count, [&](Int a, Int b) { return angle(a) < angle(b); });
  }
}
} // namespace

// --- vertex lists ---

void MeshGeometry::linkVertexEdges(BucketIndex &out, Bool sort) const {
  // Two passes over the edges: the first counts, layout() turns the counts into slices and resets
  // them, and the second files. Both passes must apply the same tests, or a list would run past
  // its slice. An edge whose two ends are one vertex is filed once there.
  out.createLists(vtx.count);
  auto valid = [&](Int v) { return UInt(v) < UInt(vtx.count); };
  for (Int e = 0; e < edge.count && edge.ind; e++) {
    const VecI2 &i = edge.ind[e];
    if (valid(i.x)) out.list[i.x].count++;
    if (valid(i.y) && i.y != i.x) out.list[i.y].count++;
  }
  out.layout();
  for (Int e = 0; e < edge.count && edge.ind; e++) {
    const VecI2 &i = edge.ind[e];
    if (valid(i.x)) out.list[i.x].elms[out.list[i.x].count++] = e;
    if (valid(i.y) && i.y != i.x) out.list[i.y].elms[out.list[i.y].count++] = e;
  }
  if (sort && vtx.pos) SortByAngle(*this, out, false);
}

// Unlike the edge lists, this takes an edge only when both ends are in range and differ. Two edges
// between the same pair list the neighbour twice, so a count here is of edges rather than of
// distinct vertexes.
void MeshGeometry::linkVertexNeighbours(BucketIndex &out, Bool sort) const {
  out.createLists(vtx.count);
  auto valid = [&](const VecI2 &i) { return UInt(i.x) < UInt(vtx.count) && UInt(i.y) < UInt(vtx.count) && i.x != i.y; };
  for (Int e = 0; e < edge.count && edge.ind; e++)
    if (valid(edge.ind[e])) {
      out.list[edge.ind[e].x].count++;
      out.list[edge.ind[e].y].count++;
    }
  out.layout();
  for (Int e = 0; e < edge.count && edge.ind; e++) {
    const VecI2 &i = edge.ind[e];
    if (!valid(i)) continue;
    out.list[i.x].elms[out.list[i.x].count++] = i.y;
    out.list[i.y].elms[out.list[i.y].count++] = i.x;
  }
  if (sort && vtx.pos) SortByAngle(*this, out, true);
}

// --- outlines ---

void MeshGeometry::buildOutlines(OutlineTriangulator &t) const {
  // The triangulator borrows the position array, so the vertexes must stay in place while it is
  // used. Without positions, indexes or flags it is left with no outlines.
  t.outlines.clear();
  t.positions = vtx.pos;
  t.vertexCount = vtx.count;
  if (!vtx.pos || !edge.ind || !edge.flag) return;
  BucketIndex around;
  linkVertexEdges(around, true);
  // The walk uses up bits in a copy, as the geometry is const. A bit is cleared when its side of
  // the edge is taken, so that side lands in at most one outline.
  std::vector<Byte> flags(edge.flag, edge.flag + edge.count);
  auto valid = [&](Int v) { return UInt(v) < UInt(vtx.count); };
  for (Int e = edge.count - 1; e >= 0; e--) {
    for (Byte bit : {Byte(0x2), Byte(0x1)}) {
      if (!(flags[size_t(e)] & bit)) continue;
      const VecI2 &ind = edge.ind[e];
      flags[size_t(e)] &= Byte(~bit);
      if (!valid(ind.x) || !valid(ind.y) || ind.x == ind.y) continue;
      std::unique_ptr<EdgeOutline> o(new EdgeOutline);
      o->create(vtx.pos, edge.id ? (bit == 0x2 ? edge.id[e].x : edge.id[e].y) : -1);
      Int from = bit == 0x2 ? ind.x : ind.y, to = bit == 0x2 ? ind.y : ind.x, cur = e;
      // Follows the boundary until no unused side leaves the vertex reached. Edges (0,1), (1,2),
      // (2,0) with flag 0x2 start at the last one: nodes 2, 0, 1 are added, then vertex 2 offers
      // nothing since the first bit is already cleared. Two bits per edge bound the number of
      // steps.
      for (Int guard = 0; guard <= 2 * edge.count; guard++) {
        o->add(from, cur);
        const BucketIndex::List &l = around.list[to];
        Int at = 0;
        while (at < l.count && l.elms[at] != cur) at++;
        Int taken = -1;
        Byte takenBit = 0;
        Bool skipping = false;
        // Turns round the vertex from the edge just walked. The last step comes back to that edge
        // itself, so a dead end with both sides filled is walked back along its other side.
        for (Int step = 1; step <= l.count; step++) {
          Int f = l.elms[(at + step) % l.count];
          const VecI2 &fi = edge.ind[f];
          // h is the bit for walking away from this vertex along f, lo the one for arriving at it;
          // which is which depends on the end of f that lies here.
          Byte h = fi.x == to ? 0x2 : 0x1, lo = Byte(h ^ 0x3);
          Byte fl = flags[size_t(f)];
          if (skipping) {
            if ((fl & h) && !(fl & lo)) skipping = false;
            continue;
          }
          if (fl & h) {
            taken = f;
            takenBit = h;
            break;
          }
          // A side that only arrives belongs to another boundary through this vertex. Edges are
          // passed over up to and including the one that only leaves, so that two regions touching
          // at one point are not joined into one outline.
          if (fl & lo) skipping = true;
        }
        if (taken < 0) break;
        flags[size_t(taken)] &= Byte(~takenBit);
        const VecI2 &ti = edge.ind[taken];
        from = to;
        to = ti.x == from ? ti.y : ti.x;
        cur = taken;
      }
      // One or two nodes enclose no area, so such walks are dropped, though their bits stay used.
      if (o->nodes.count > 2) t.outlines.push_back(std::move(o));
    }
  }
}

// --- ear clipping ---

namespace {

// Inside or on the edges of a clockwise (y up) triangle, or within margin outside them.
Bool InsideClockwise(const Vec2 &p, const Vec2 tri[3], Flt margin) {
  for (Int i = 0; i < 3; i++) {
    const Vec2 &a = tri[i], &b = tri[i == 2 ? 0 : i + 1];
    Vec2 n = Perp(a - b);
    // Only a positive margin needs a unit normal, to be a true distance; at margin 0 the sign
    // alone decides. A side of no length keeps a zero normal and excludes nothing.
    if (margin > 0) {
      Flt l = n.length();
      if (l > 0) n /= l;
    }
    if (DistPointPlane2D(p, a, n) > margin) return false;
  }
  return true;
}

// Every corner farther than the tolerance from the line through the other two.
Bool ValidTriangle2D(const Vec2 &a, const Vec2 &b, const Vec2 &c) {
  const Vec2 p[3] = {a, b, c};
  for (Int i = 0; i < 3; i++) {
    const Vec2 &q = p[i], &r = p[(i + 1) % 3], &s = p[(i + 2) % 3];
    Vec2 d = s - r;
    Flt l = d.length();
    // The negated comparisons make NaN fail too, so a triangle with a non-finite corner is
    // refused.
    if (!(l > 0)) return false;
    if (!(DistPointLine2D(q, r, d / l) > EdgeEps)) return false;
  }
  return true;
}

} // namespace

// A grid cell index in 0..n-1 from a cell coordinate; NaN (a non-finite position) gives 0.
static Int GridCell(Dbl q, Int n) { return q >= n - 1 ? n - 1 : q > 0 ? Int(q) : 0; }

// Must run after the outlines are built and before ears are cut. It records for each vertex the
// outlines passing through it, one entry per node, and files the vertexes in a grid so that an ear
// tests only those near it.
void OutlineTriangulator::buildGrid() {
  vertexOutlines.assign(size_t(vertexCount), {});
  inGrid.assign(size_t(vertexCount), 0);
  for (const auto &o : outlines)
    for (LinkedListNode *n = o->nodes.first; n; n = n->next) vertexOutlines[size_t(o->nodes.elm(n).vertex)].push_back(o.get());
  // Every vertex goes in, those on no outline too: they block the ears around them for good.
  Vec2 lo(0, 0), hi(0, 0);
  Bool any = false;
  for (Int v = 0; v < vertexCount; v++) {
    Vec2 p = XY(positions[v]);
    if (!any) lo = hi = p;
    lo = Vec2(Min(lo.x, p.x), Min(lo.y, p.y));
    hi = Vec2(Max(hi.x, p.x), Max(hi.y, p.y));
    any = true;
  }
  // About one cell per vertex: 10 vertexes give a side of 4, so 16 cells. The lower limit on the
  // cell size below keeps a cloud with no extent along an axis from dividing by zero.
  Int side = Max(1, Int(std::ceil(std::sqrt(Dbl(vertexCount)))));
  gridX = gridY = side;
  gridMin = lo;
  // In double: the extent of far-apart floats overflows a float.
  const Dbl cellX = Max((Dbl(hi.x) - lo.x) / side, 1e-6), cellY = Max((Dbl(hi.y) - lo.y) / side, 1e-6);
  cellSize = Vec2(Flt(cellX), Flt(cellY));
  cellVertexes.assign(size_t(gridX * gridY), {});
  for (Int v = 0; v < vertexCount; v++) {
    Vec2 p = XY(positions[v]);
    Int cx = GridCell((Dbl(p.x) - gridMin.x) / cellX, gridX);
    Int cy = GridCell((Dbl(p.y) - gridMin.y) / cellY, gridY);
    cellVertexes[size_t(cy * gridX + cx)].push_back(v);
    inGrid[size_t(v)] = 1;
  }
}

Int OutlineTriangulator::outlineIndex(const EdgeOutline *o) const {
  for (size_t i = 0; i < outlines.size(); i++)
    if (outlines[i].get() == o) return Int(i);
  return -1;
}

// Nodes of the current outline must be removed through here, so that the vertex's outline entries
// stay in step. One entry goes per call, because a vertex at a bridge end has two nodes and must
// go on blocking until both are gone.
void OutlineTriangulator::removeNode(LinkedListNode *node) {
  Int v = current->nodes.elm(node).vertex;
  auto &list = vertexOutlines[size_t(v)];
  for (size_t i = 0; i < list.size(); i++)
    if (list[i] == current) {
      list[i] = list.back();
      list.pop_back();
      break;
    }
  if (list.empty()) inGrid[size_t(v)] = 0; // no longer on an outline: it can block no ear
  current->removeNode(node);
}

// Tries to cut the corner at node. Returns 0 when nothing changed, 1 when an ear was cut or a hole
// was joined, and 2 when the outline was finished and destroyed. Strict refuses near-flat
// triangles and lets vertexes just outside the ear block it; otherwise neither applies.
Int OutlineTriangulator::clipEar(LinkedListNode *node, Bool strict) {
  EdgeOutline &o = *current;
  LinkedListNode *na = PrevNode(o.nodes, node), *nc = NextNode(o.nodes, node);
  const Int a = o.nodes.elm(na).vertex, b = o.nodes.elm(node).vertex, c = o.nodes.elm(nc).vertex;
  const Vec &pa = positions[a], &pb = positions[b], &pc = positions[c];
  const Vec2 tri[3] = {XY(pa), XY(pb), XY(pc)};
  if (strict && !ValidTriangle2D(tri[0], tri[1], tri[2])) return 0;
  const Vec n = TriangleNormal(pa, pb, pc);
  // The box is widened by the strict margin, so a vertex just outside the triangle but in the next
  // cell is still found.
  Vec2 lo(Min(tri[0].x, Min(tri[1].x, tri[2].x)) - EdgeEps, Min(tri[0].y, Min(tri[1].y, tri[2].y)) - EdgeEps);
  Vec2 hi(Max(tri[0].x, Max(tri[1].x, tri[2].x)) + EdgeEps, Max(tri[0].y, Max(tri[1].y, tri[2].y)) + EdgeEps);
  Int x0 = GridCell(std::floor((Dbl(lo.x) - gridMin.x) / cellSize.x), gridX), x1 = GridCell((Dbl(hi.x) - gridMin.x) / cellSize.x, gridX);
  Int y0 = GridCell(std::floor((Dbl(lo.y) - gridMin.y) / cellSize.y), gridY), y1 = GridCell((Dbl(hi.y) - gridMin.y) / cellSize.y, gridY);
  Int blocker = -1;
  Flt best = 0;
  for (Int y = y0; y <= y1; y++)
    for (Int x = x0; x <= x1; x++) {
      const auto &cell = cellVertexes[size_t(y * gridX + x)];
      for (Int i = Int(cell.size()) - 1; i >= 0; i--) {
        Int v = cell[size_t(i)];
        if (v == a || v == b || v == c || !inGrid[size_t(v)]) continue;
        const Vec2 p = XY(positions[v]);
        if (!InsideClockwise(p, tri, strict ? EdgeEps : 0)) continue;
        // Vertexes more than 0.09 off the ear's plane do not block it, so a layer above or below
        // in the same x/y place does not interfere.
        if (!(Abs(DistPointPlane(positions[v], pa, n)) <= 0.09f)) continue;
        // Nearness is measured to the two sides meeting at the ear's tip, not to the new cut from
        // c to a. The nearest blocker is the one a bridge from the tip may go to.
        Flt d = Min(DistancePointEdge2D(p, tri[0], tri[1]), DistancePointEdge2D(p, tri[1], tri[2]));
        if (blocker < 0 || d < best) {
          blocker = v;
          best = d;
        }
      }
    }
  if (blocker >= 0) {
    auto &on = vertexOutlines[size_t(blocker)];
    // A blocker on this same outline cannot be bridged; the caller goes on to another corner.
    for (EdgeOutline *e : on)
      if (e == current) return 0;
    // Joining changes the list being looped over, which is why the loop must be left right after
    // it.
    for (EdgeOutline *hole : on) {
      if (!hole->isHole()) continue;
      LinkedListNode *h = nullptr;
      for (LinkedListNode *k = hole->nodes.first; k; k = k->next)
        if (hole->nodes.elm(k).vertex == blocker) h = k;
      // Every entry naming the hole is redirected while its nodes can still be listed, because
      // erasing the hole below destroys it.
      for (LinkedListNode *k = hole->nodes.first; k; k = k->next)
        for (EdgeOutline *&e : vertexOutlines[size_t(hole->nodes.elm(k).vertex)])
          if (e == hole) e = current;
      // The bridge ends appear twice from now on.
      vertexOutlines[size_t(b)].push_back(current);
      vertexOutlines[size_t(blocker)].push_back(current);
      current->joinHole(*hole, node, h);
      outlines.erase(outlines.begin() + outlineIndex(hole));
      return 1;
    }
    return 0;
  }
  triangles.push_back(Tri{VecI(a, b, c), VecI2(o.id, -1)});
  removeNode(node);
  // An outline of n nodes gives n - 2 triangles: 5 nodes shrink to 4, 3, then 2. The last two are
  // removed one by one so their vertexes stop blocking, then the outline is destroyed and o must
  // not be touched again.
  if (o.nodes.count > 2) return 1;
  while (o.nodes.count) removeNode(o.nodes.first);
  outlines.erase(outlines.begin() + outlineIndex(current));
  current = nullptr;
  return 2;
}

MeshGeometry &MeshGeometry::triangulateEdges(Bool ids) {
  if (!vtx.count || !vtx.pos || !edge.count || !edge.ind || !edge.flag) return *this;
  OutlineTriangulator t;
  buildOutlines(t);
  t.buildGrid();
  for (const auto &o : t.outlines) o->computeAngles();
  // The strict pass cuts well-shaped ears first; the second takes what is left with the tolerances
  // off. Cutting near-flat ears at once could use up corners that better triangles need.
  for (Bool strict : {true, false}) {
    // Outlines come and go while others are cut (finished ones and joined holes leave the list):
    // each pass works on the first one it has not finished with yet.
    std::vector<const EdgeOutline *> seen;
    for (;;) {
      EdgeOutline *o = nullptr;
      for (const auto &u : t.outlines)
        if (std::find(seen.begin(), seen.end(), u.get()) == seen.end()) {
          o = u.get();
          break;
        }
      if (!o) break;
      seen.push_back(o);
      // Holes are not cut by themselves; they vanish when an ear of a surrounding outline is
      // blocked by them and bridges to them.
      if (o->isHole()) continue;
      t.current = o;
      // The nodes by angle, ties in outline order: a set keyed by (angle, place in the outline),
      // rebuilt when a hole joins and otherwise mended where an ear changed two angles.
      std::set<std::tuple<Flt, Int, LinkedListNode *>> order;
      std::unordered_map<LinkedListNode *, Int> place;
      auto rebuild = [&] {
        order.clear();
        place.clear();
        Int k = 0;
        for (LinkedListNode *n = o->nodes.first; n; n = n->next, k++) {
          place[n] = k;
          order.insert({o->nodes.elm(n).angle, k, n});
        }
      };
      rebuild();
      // After each success the search starts again from the smallest angle, as the set has changed
      // under its iterator.
      for (Int r = 1; r == 1;) {
        r = 0;
        for (auto it = order.begin(); it != order.end(); ++it) {
          const Flt angle = std::get<0>(*it);
          if (angle >= PI - EdgeEps) break; // straight or reflex from here on
          if (angle <= EdgeEps) continue;   // a spike
          LinkedListNode *n = std::get<2>(*it);
          LinkedListNode *na = PrevNode(o->nodes, n), *nc = NextNode(o->nodes, n);
          // The keys are copied before the cut, since cutting changes the angles and the set can
          // be searched only by the old ones.
          const std::tuple<Flt, Int, LinkedListNode *> ka{o->nodes.elm(na).angle, place[na], na},
              kc{o->nodes.elm(nc).angle, place[nc], nc}, kb = *it;
          const Int before = o->nodes.count;
          r = t.clipEar(n, strict);
          // The result is tested first because o no longer exists after a 2. A cut leaves one node
          // fewer, while a joined hole adds nodes and needs fresh places. Places keep their gaps
          // after a cut, which does not alter the order of ties.
          if (r == 1 && o->nodes.count == before - 1) { // an ear: b went, a and c turned
            order.erase(kb);
            order.erase(ka);
            order.erase(kc);
            place.erase(n);
            order.insert({o->nodes.elm(na).angle, std::get<1>(ka), na});
            order.insert({o->nodes.elm(nc).angle, std::get<1>(kc), nc});
          } else if (r == 1) {
            rebuild();
          }
          if (r) break;
        }
      }
    }
  }
  // Old faces go, and with them the edges' references to those faces; the edges themselves stay.
  // The count must be set before the arrays are added, as it gives their size.
  dropComponents(TRI_ALL | QUAD_ALL | EDGE_ADJ_FACE);
  tri.count = Int(t.triangles.size());
  addComponents(TRI_IND | (ids ? UInt(TRI_ID) : 0u));
  for (Int i = 0; i < tri.count; i++) {
    tri.ind[i] = t.triangles[size_t(i)].ind;
    if (ids) tri.id[i] = t.triangles[size_t(i)].id;
  }
  return *this;
}

// --- strips ---

namespace {

// One corner of a band before welding: tex.x is the signed sideways offset, tex.y the length along
// the network.
struct Corner {
  Vec pos;
  Vec2 tex;
};

} // namespace

// Builds the bands in a separate geometry and swaps it in at the end, so the input can be read
// throughout. Corners are offset by the width to each side, so a straight band of size 1 measures
// 2 across.
MeshGeometry &MeshGeometry::widenEdges(Bool outline, Bool textured) {
  if (!vtx.pos || !edge.ind) return *this;
  const Int nv = vtx.count;
  auto valid = [&](const VecI2 &i) { return UInt(i.x) < UInt(nv) && UInt(i.y) < UInt(nv) && i.x != i.y; };
  BucketIndex neighbours;
  linkVertexNeighbours(neighbours, true);
  // Length from a start vertex of each connected piece, found by a depth-first walk. Going along
  // an edge's direction adds and going against it subtracts, so the coordinate grows from ind.x to
  // ind.y on the edges walked. On a closed loop the last edge just spans two values already given.
  std::vector<Flt> path(size_t(nv), 0);
  if (textured) {
    BucketIndex edgesOf;
    linkVertexEdges(edgesOf, false);
    std::vector<Byte> visited(size_t(nv), 0);
    std::vector<Int> stack;
    for (Int s = 0; s < nv; s++) {
      if (visited[size_t(s)]) continue;
      visited[size_t(s)] = 1;
      path[size_t(s)] = 0;
      stack.push_back(s);
      while (!stack.empty()) {
        Int b = stack.back();
        stack.pop_back();
        const BucketIndex::List &l = edgesOf.list[b];
        for (Int k = l.count - 1; k >= 0; k--) {
          const VecI2 &e = edge.ind[l.elms[k]];
          if (!valid(e)) continue;
          Int p;
          Flt sign;
          if (!visited[size_t(e.y)]) {
            p = e.y;
            sign = 1;
          } else if (!visited[size_t(e.x)]) {
            p = e.x;
            sign = -1;
          } else {
            continue;
          }
          Flt L = (vtx.pos[p] - vtx.pos[b]).length();
          if (L != 0) {
            // A level step counts in full and a vertical one for 0.2. For a length of 5 rising 3,
            // s2 is 0.4, the factor 0.8 * 0.16 + 0.2 = 0.328, and the step counts as 1.64.
            Flt s2 = 1 - Abs(vtx.pos[b].z - vtx.pos[p].z) / L;
            L *= 0.8f * s2 * s2 + 0.2f; // a steep step counts down to a fifth of its length
          }
          visited[size_t(p)] = 1;
          path[size_t(p)] = path[size_t(b)] + sign * L;
          stack.push_back(p);
        }
      }
    }
  }
  auto width = [&](Int v) { return vtx.size ? vtx.size[v] : 1.f; };
  // The neighbour before or after other in v's circular list; -1 with a single neighbour.
  auto around = [&](Int v, Int other, Int step) {
    const BucketIndex::List &l = neighbours.list[v];
    if (l.count < 2) return -1;
    Int at = 0;
    while (at < l.count && l.elms[at] != other) at++;
    // The remainder is taken twice because step -1 from the first entry gives a negative one: with
    // 3 neighbours, (-1 + 3) % 3 = 2, the last entry.
    return l.elms[((at + step) % l.count + l.count) % l.count];
  };
  // Places a band corner at vertex v on side s, mitred against the edge to neighbour k, or square
  // at an open end when k is negative. The flag towards picks the direction in which that edge is
  // read, so that a straight continuation gives n equal to s.
  auto corner = [&](Int v, const Vec2 &s, Int k, Bool towards, Flt w, Bool left) {
    const Vec &p = vtx.pos[v];
    Vec2 move;
    Flt dist = w;
    if (k < 0) {
      move = s * w;
    } else {
      Vec2 n = towards ? PerpNormalized(XY(vtx.pos[k]) - XY(p)) : PerpNormalized(XY(p) - XY(vtx.pos[k]));
      Flt theta = PI - AngleBetweenSigned(s, n);
      theta -= PI2 * std::floor(theta / PI2);
      // A straight run has theta PI and distance w; a right-angle turn has sine 0.7071 and
      // distance 1.414 w, the exact mitre. Sharper turns are held at that length, so their corners
      // do not shoot far out.
      dist = w / Max(std::sin(theta / 2), 0.70710677f);
      move = Normalize(s + n) * dist;
    }
    return Corner{Vec(p.x + move.x, p.y + move.y, p.z), Vec2(left ? -dist : dist, path[size_t(v)])};
  };
  std::vector<Corner> triCorners, quadCorners, lines;
  for (Int e = edge.count - 1; e >= 0; e--) {
    const VecI2 &ind = edge.ind[e];
    if (!valid(ind)) continue;
    const Int A = ind.x, B = ind.y;
    const Vec2 D = PerpNormalized(XY(vtx.pos[B]) - XY(vtx.pos[A]));
    const Flt wA = width(A), wB = width(B);
    const Int aAfter = around(A, B, 1), aBefore = around(A, B, -1);
    const Int bBefore = around(B, A, -1), bAfter = around(B, A, 1);
    const Corner al = corner(A, -D, aAfter, true, wA, true), ar = corner(A, D, aBefore, false, wA, false);
    const Corner bl = corner(B, -D, bBefore, false, wB, true), br = corner(B, D, bAfter, true, wB, false);
    if (!outline) {
      // Differing neighbours on the two sides mean at least three edges meet here. The mitred ends
      // then stop short of the vertex, and a triangle from each band fills the middle. With two
      // edges the ends meet directly.
      if (aAfter >= 0 && aBefore >= 0 && aAfter != aBefore) {
        Vec mid = (al.pos + ar.pos) * 0.5f;
        triCorners.push_back(al);
        triCorners.push_back(ar);
        triCorners.push_back(Corner{vtx.pos[A], Vec2(0.5f, path[size_t(A)] - (mid - vtx.pos[A]).length())});
      }
      if (bAfter >= 0 && bBefore >= 0 && bAfter != bBefore) {
        Vec mid = (br.pos + bl.pos) * 0.5f;
        triCorners.push_back(br);
        triCorners.push_back(bl);
        triCorners.push_back(Corner{vtx.pos[B], Vec2(0.5f, path[size_t(B)] + (mid - vtx.pos[B]).length())});
      }
      // The order al, bl, br, ar runs the shared end sides against the triangles above, giving
      // both the same winding.
      quadCorners.push_back(al);
      quadCorners.push_back(bl);
      quadCorners.push_back(br);
      quadCorners.push_back(ar);
    } else {
      // Pairs of line ends, al to bl and br to ar, walked with the band on the right to match flag
      // 0x2 below. Open ends get a closing line in the same sense.
      lines.push_back(al);
      lines.push_back(bl);
      lines.push_back(br);
      lines.push_back(ar);
      if (neighbours.list[A].count < 2) {
        lines.push_back(ar);
        lines.push_back(al);
      }
      if (neighbours.list[B].count < 2) {
        lines.push_back(bl);
        lines.push_back(br);
      }
    }
  }
  const UInt tex = textured ? UInt(VTX_TEX0) : 0u;
  MeshGeometry g;
  if (!outline) {
    const Int tris = Int(triCorners.size() / 3), quads = Int(quadCorners.size() / 4);
    g.create(tris * 3 + quads * 4, 0, tris, quads, VTX_POS | tex);
    Int v = 0;
    for (const Corner &c : triCorners) {
      g.vtx.pos[v] = c.pos;
      if (tex) g.vtx.tex0[v] = c.tex;
      v++;
    }
    for (const Corner &c : quadCorners) {
      g.vtx.pos[v] = c.pos;
      if (tex) g.vtx.tex0[v] = c.tex;
      v++;
    }
    for (Int i = 0; i < tris; i++) g.tri.ind[i] = VecI(3 * i, 3 * i + 1, 3 * i + 2);
    for (Int i = 0; i < quads; i++) {
      // Quad corners follow the triangle corners: with 2 triangles the first quad is 6, 7, 8, 9.
      Int f = tris * 3 + 4 * i;
      g.quad.ind[i] = VecI4(f, f + 1, f + 2, f + 3);
    }
  } else {
    const Int n = Int(lines.size() / 2);
    g.create(n * 2, n, 0, 0, VTX_POS | EDGE_FLAG | tex);
    for (Int i = 0; i < 2 * n; i++) {
      g.vtx.pos[i] = lines[size_t(i)].pos;
      if (tex) g.vtx.tex0[i] = lines[size_t(i)].tex;
    }
    for (Int i = 0; i < n; i++) {
      g.edge.ind[i] = VecI2(2 * i, 2 * i + 1);
      g.edge.flag[i] = 0x2;
    }
  }
  // Each edge brought its own corners, so bands that meet are connected only by this weld.
  g.mergeVertexes(VTX_TEX0 | VTX_TEX1 | VTX_TEX2, EdgeEps, true);
  swap(g);
  return *this;
}

} // namespace KV
