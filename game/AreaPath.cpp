// Area path grids: grouping, the grid record, and the world's area path graph.
#include "game/AreaPath.h"

#include "misc/File.h"

#include <cstring>

namespace KV {

// --- the grid ---

void AreaPath::del() {
  cells.del();
  edges.del();
  groupCount = 0;
  dirty = false;
}

void AreaPath::create(Int res) {
  // Out-of-range sizes are clamped, not refused: 0 becomes 1 and 100 becomes 64. The fixed work
  // arrays in buildGroups rely on that upper limit.
  res = res < 1 ? 1 : (res > AREA_PATH_MAX_RES ? AREA_PATH_MAX_RES : res);
  cells.createSoft(res, res, 1, I8);
  // Cleared row by row because pitch may be larger than the width. Zero means open here;
  // buildGroups then replaces it with a real group number.
  for (Int y = 0; y < res; y++) std::memset(cells.data + y * Int(cells.pitch), 0, size_t(res));
  buildGroups();
}

void AreaPath::resize(Int res) {
  res = res < 1 ? 1 : (res > AREA_PATH_MAX_RES ? AREA_PATH_MAX_RES : res);
  // Without an image there is nothing to resample, so the result is a fully open grid of the asked
  // size.
  if (!cells.is()) {
    create(res);
    return;
  }
  cells.resize(res, res, 0); // nearest: cell bytes are labels, not levels
  buildGroups();
}

// Rewrites the cells in place. As input a cell counts just as blocked or not, so old group numbers
// may be stale and the call can be repeated after edits. Blocked cells stay blocked, including
// those that an earlier call blocked for want of group numbers.
void AreaPath::buildGroups() {
  const Int w = cells.w, h = cells.h, n = w * h;
  edges.clear();
  groupCount = 0;
  dirty = false;
  if (n <= 0 || !cells.data) return;
  // Fixed work area: a label per cell, each label's parent and lock.
  static thread_local UShort label[AREA_PATH_MAX_RES * AREA_PATH_MAX_RES];
  static thread_local UShort parent[AREA_PATH_MAX_RES * AREA_PATH_MAX_RES];
  static thread_local Bool locked[AREA_PATH_MAX_RES * AREA_PATH_MAX_RES];
  constexpr UShort NONE = 0xFFFF;
  for (Int y = 0; y < h; y++)
    for (Int x = 0; x < w; x++) {
      const Int i = y * w + x;
      // Each open cell starts as its own label, its index. The largest grid gives 4096 labels, so
      // an index cannot collide with NONE.
      label[i] = cell(x, y) != AREA_PATH_BLOCKED ? UShort(i) : NONE;
      parent[i] = UShort(i);
    }
  // Each sweep can about double the side of a group. An open 32 x 32 grid gets two sweeps, giving
  // 4 x 4 cell groups and 64 of them; an open 64 x 64 grid gets three, giving 8 x 8 cell groups
  // and again 64. The third sweep keeps large open grids well under the 255 group limit.
  const Int sweeps = (w > h ? w : h) < 48 ? 2 : 3;
  for (Int s = 0; s < sweeps; s++) {
    std::memset(locked, 0, size_t(n) * sizeof(Bool));
    for (Int y = 0; y < h; y++)
      for (Int x = 0; x < w; x++) {
        const UShort c = label[y * w + x];
        // A label absorbed earlier in this sweep must not absorb others, or parents would form
        // chains.
        if (c == NONE || parent[c] != c) continue;
        const UShort right = x + 1 < w ? label[y * w + x + 1] : NONE;
        const UShort down = y + 1 < h ? label[(y + 1) * w + x] : NONE;
        // The diagonal cell counts when the right or the lower cell is open, so two cells that
        // touch just at a corner are not merged through it.
        const UShort diag = (right != NONE || down != NONE) && x + 1 < w && y + 1 < h ? label[(y + 1) * w + x + 1] : NONE;
        for (UShort d : {right, down, diag})
          if (d != NONE && d != c && parent[d] == d && !locked[d]) {
            parent[d] = c;
            // A label that has absorbed another cannot be absorbed itself until the next sweep.
            // Together with the parent test above this keeps every parent link one step long.
            locked[c] = true;
          }
      }
    // One lookup is enough because parents are one step deep. After this each label in the grid is
    // its own parent again, as the next sweep expects.
    for (Int i = 0; i < n; i++)
      if (label[i] != NONE) label[i] = parent[label[i]];
  }
  // Groups in order of first appearance from the last cell back; past 255 the cells are blocked.
  static thread_local UShort group[AREA_PATH_MAX_RES * AREA_PATH_MAX_RES];
  for (Int i = 0; i < n; i++) group[i] = NONE;
  Int groups = 0;
  for (Int y = h - 1; y >= 0; y--)
    for (Int x = w - 1; x >= 0; x--) {
      const UShort l = label[y * w + x];
      if (l == NONE) {
        setCell(x, y, AREA_PATH_BLOCKED);
        continue;
      }
      // Numbers 0 to 254 are handed out in scan order. A label met after that gets 255, which is
      // the blocked value, so the whole group is written as blocked below.
      if (group[l] == NONE) group[l] = UShort(groups < 255 ? groups++ : 255);
      setCell(x, y, Byte(group[l] < 255 ? group[l] : AREA_PATH_BLOCKED));
    }
  groupCount = Byte(groups);
  // Edges between neighbouring groups.
  auto open = [&](Int x, Int y) { return cell(x, y) != AREA_PATH_BLOCKED; };
  for (Int y = h - 1; y >= 0; y--)
    for (Int x = w - 1; x >= 0; x--) {
      const Byte g = cell(x, y);
      if (g == AREA_PATH_BLOCKED) continue;
      // Half of the eight neighbours is enough, since the other four pairs are met from the other
      // cell. The third value marks a diagonal. No row lies above y, so ny needs no test against
      // 0.
      const Int nb[4][3] = {{x - 1, y, 0}, {x + 1, y + 1, 1}, {x, y + 1, 0}, {x - 1, y + 1, 1}};
      for (auto &p : nb) {
        const Int nx = p[0], ny = p[1];
        if (nx < 0 || nx >= w || ny >= h) continue;
        const Byte o = cell(nx, ny);
        if (o == AREA_PATH_BLOCKED || o == g) continue;
        Byte cost = 5;
        if (p[2]) {
          if (!open(nx, y) && !open(x, ny)) continue; // touching only at a corner
          cost = 7;
        }
        // Ordering the pair lets the search below find it from either side, so two groups share
        // one edge.
        const Byte a = g < o ? g : o, b = g < o ? o : g;
        Int e = edges.count - 1;
        for (; e >= 0; e--)
          if (edges[e].a == a && edges[e].b == b) break;
        if (e >= 0) {
          // The cheapest contact wins: a pair first met at a corner with cost 7 drops to 5 once a
          // shared side is found.
          if (cost < edges[e].cost) edges[e].cost = cost;
        } else {
          edges.add(AreaPathEdge{a, b, cost});
        }
      }
    }
}

// The order of the fields is what load reads back for version 1; a change here needs a new version
// number and a branch there.
void AreaPath::save(File &f) const {
  f.putVarUInt(1);
  f.putByte(groupCount);
  cells.save(f);
  edges.saveRaw(f);
}

// Everything the graph reads stays inside the grid and its groups.
static Bool Consistent(const AreaPath &p) {
  const Image &c = p.cells;
  if (c.type != I8 || c.mode != IMAGE_SOFT || c.w != c.h || c.w < 1 || c.w > AREA_PATH_MAX_RES || c.d != 1 || !c.data)
    return false;
  const Byte groups = p.groupCount;
  Byte bad = 0;
  for (Int y = 0; y < c.h; y++) {
    const Byte *row = c.data + y * Int(c.pitch);
    // Collected without branching and tested once after the loop. The blocked value is above any
    // group number, so it needs its own exception.
    for (Int x = 0; x < c.w; x++) bad |= Byte((row[x] >= groups) & (row[x] != AREA_PATH_BLOCKED));
  }
  if (bad) return false;
  for (Int e = 0; e < p.edges.count; e++) {
    const AreaPathEdge &d = p.edges[e];
    // These numbers later index the gathered link lists in BuildAreaPathGraph, so one out of range
    // would reach beyond them.
    if (d.a >= p.groupCount || d.b >= p.groupCount || d.a == d.b) return false;
  }
  return true;
}

Bool AreaPath::load(File &f) {
  // Emptying first means fields absent from the record, such as dirty, start from their defaults.
  del();
  UInt version;
  Bool ok = false;
  if (f.getVarUInt(version)) {
    if (version == 1) {
      ok = f.get(&groupCount, 1) && cells.load(f) && edges.loadRaw(f);
    } else if (version == 0) {
      Byte raw[32 * 32];
      // Version 0 keeps the cells ahead of the group count and has no image header. They go
      // through a plain buffer because the image's rows may be padded.
      if (f.get(raw, Int(sizeof(raw))) && f.get(&groupCount, 1) && edges.loadRaw(f)) {
        cells.createSoft(32, 32, 1, I8);
        for (Int y = 0; y < 32; y++) std::memcpy(cells.data + y * Int(cells.pitch), raw + y * 32, 32);
        ok = true;
      }
    }
  }
  if (ok && Consistent(*this)) return true;
  del();
  return false;
}

AreaPath *NewAreaPath() { return new AreaPath; }
void DeleteAreaPath(AreaPath *&path) {
  delete path;
  path = nullptr;
}

// --- the graph ---

namespace {

struct Candidate {
  Int node;
  Byte cost;
};

// Gathered links of one node: unique targets, the smaller cost kept, at most 256.
struct Gathered {
  Memc<Candidate> list;
  void add(Int node, Byte cost) {
    for (Int i = 0; i < list.count; i++)
      if (list[i].node == node) {
        if (cost < list[i].cost) list[i].cost = cost;
        return;
      }
    // At the limit new targets are dropped, while a known target can still get a cheaper cost
    // above.
    if (list.count < 256) list.add(Candidate{node, cost});
  }
};

void Append(AreaPathNode &node, const Gathered &g, Memc<AreaPathLink> &links) {
  // A node's links must lie in one unbroken run, so each node is appended once and in full.
  node.firstLink = links.count;
  // linkCount is a byte. With 256 candidates the reversed copy below runs from index 255 down to 1
  // and leaves out the first one gathered.
  const Int n = g.list.count < 255 ? g.list.count : 255;
  node.linkCount = Byte(n);
  for (Int i = 0; i < n; i++) {
    const Candidate &c = g.list[g.list.count - 1 - i]; // last gathered first
    links.add(AreaPathLink{c.node, c.cost});
  }
}

AreaPathNode NewNode(Int id, Bool leaf) {
  AreaPathNode n;
  n.id = id;
  n.leaf = leaf;
  n.linkCount = 0;
  n.firstLink = 0;
  n.parent = -1;
  // A list of one that points to itself, so walking the circular list needs no special case.
  n.next = id;
  n.areaX = n.areaY = n.group = 0;
  n.firstChild = -1;
  return n;
}

} // namespace

void BuildAreaPathGraph(Memc<AreaPathNode> &nodes, Memc<AreaPathLink> &links, Int pathRes,
                        const Memc<AreaPathGraphArea> &areas, Int (*find)(VecI2 cell, Ptr user), Ptr user) {
  nodes.clear();
  links.clear();
  // Grids of another resolution are left out because nodeAt steps into a neighbour by subtracting
  // one common size.
  auto usable = [&](const AreaPathGraphArea &a) { return a.grid && a.grid->cells.is() && a.grid->res() == pathRes; };
  // Leaves.
  for (Int i = areas.count - 1; i >= 0; i--) {
    const AreaPathGraphArea &a = areas[i];
    if (!usable(a)) {
      if (a.firstPathNode) *a.firstPathNode = -1;
      continue;
    }
    // Must precede the node loop, which takes its count from groupCount.
    if (a.grid->dirty) a.grid->buildGroups();
    *a.firstPathNode = nodes.count;
    // An area's nodes are consecutive, so group g is node firstPathNode + g. All leaves are made
    // before any links because a link may lead to an area that comes later in the order.
    for (Int g = 0; g < a.grid->groupCount; g++) {
      AreaPathNode &n = nodes.New();
      n = NewNode(nodes.count - 1, true);
      n.areaX = a.cell.x;
      n.areaY = a.cell.y;
      n.group = g;
    }
  }
  const Int leaves = nodes.count;
  // Links of each area's groups.
  const Int n = pathRes;
  Memc<Gathered> gathered;
  for (Int i = areas.count - 1; i >= 0; i--) {
    const AreaPathGraphArea &a = areas[i];
    if (!usable(a)) continue;
    const AreaPath &own = *a.grid;
    // The eight neighbours are looked up once per area, so the cell tests below need no further
    // call to find.
    const AreaPathGraphArea *around[3][3];
    for (Int dy = -1; dy <= 1; dy++)
      for (Int dx = -1; dx <= 1; dx++) {
        const AreaPathGraphArea *b = nullptr;
        if (dx || dy) {
          const Int k = find(VecI2(a.cell.x + dx, a.cell.y + dy), user);
          if (k >= 0 && k < areas.count && usable(areas[k])) b = &areas[k];
        } else {
          b = &a;
        }
        around[dy + 1][dx + 1] = b;
      }
    // The node of the grid cell (x, y) relative to this area's grid, -1 when blocked or absent.
    auto nodeAt = [&](Int x, Int y) -> Int {
      // Valid from -1 to n. With n = 32, x = -1 picks the left area and its column 31, and x = 32
      // picks the right area and its column 0.
      const Int ax = x < 0 ? -1 : (x >= n ? 1 : 0), ay = y < 0 ? -1 : (y >= n ? 1 : 0);
      const AreaPathGraphArea *b = around[ay + 1][ax + 1];
      if (!b) return -1;
      const Byte v = b->grid->cell(x - ax * n, y - ay * n);
      return v == AREA_PATH_BLOCKED ? -1 : *b->firstPathNode + v;
    };
    gathered.clear();
    gathered.resize(own.groupCount);
    // A border cell against the cells across its area's border.
    auto across = [&](Int x, Int y) {
      const Byte g = own.cell(x, y);
      if (g == AREA_PATH_BLOCKED) return;
      for (Int dy = -1; dy <= 1; dy++)
        for (Int dx = -1; dx <= 1; dx++) {
          const Int tx = x + dx, ty = y + dy;
          // Contacts inside the grid are already covered by the area's own edges.
          if ((!dx && !dy) || (tx >= 0 && tx < n && ty >= 0 && ty < n)) continue;
          const Int t = nodeAt(tx, ty);
          if (t < 0) continue;
          if (dx && dy) {
            // The corner rule of buildGroups, applied across the border: a diagonal step needs one
            // of the two cells beside it open.
            if (nodeAt(tx, y) < 0 && nodeAt(x, ty) < 0) continue;
            gathered[g].add(t, 7);
          } else {
            gathered[g].add(t, 5);
          }
        }
    };
    // Corners are kept out of this loop and visited once each below. For n = 1 the loop is empty
    // and the single cell is visited once.
    for (Int k = 1; k <= n - 2; k++) {
      across(0, k);
      across(n - 1, k);
      across(k, 0);
      across(k, n - 1);
    }
    across(0, 0);
    if (n > 1) {
      across(n - 1, 0);
      across(0, n - 1);
      across(n - 1, n - 1);
    }
    const Int first = *a.firstPathNode;
    for (Int e = own.edges.count - 1; e >= 0; e--) {
      const AreaPathEdge &d = own.edges[e];
      // An edge is stored once for a pair, but the graph needs a link in both directions.
      gathered[d.a].add(first + d.b, d.cost);
      gathered[d.b].add(first + d.a, d.cost);
    }
    for (Int g = own.groupCount - 1; g >= 0; g--) Append(nodes[first + g], gathered[g], links);
  }
  // Clusters, level by level.
  Memc<Int> childCount; // per node: children of a cluster
  // Indexed by node id, so it has to grow along with nodes whenever a cluster is added.
  childCount.resizeZeroed(nodes.count);
  Memc<Int> aside;
  Int levelStart = 0, levelEnd = leaves;
  // Each pass groups the nodes of one level under new clusters, which form the next level. A new
  // cluster takes a node and at least one linked node, so levels shrink and the loop ends.
  for (;;) {
    const Int created = nodes.count;
    aside.clear();
    for (Int i = levelStart; i < levelEnd; i++) {
      // Nodes without links stay without a parent at every level.
      if (!nodes[i].linkCount || nodes[i].parent >= 0) continue;
      Bool free = false;
      for (Int l = 0; l < nodes[i].linkCount; l++)
        if (nodes[links[nodes[i].firstLink + l].node].parent < 0) free = true;
      if (!free) {
        // All its linked nodes are already taken, so a cluster of its own would hold one child. It
        // waits until the pass is over and cluster sizes are known.
        aside.add(i);
        continue;
      }
      const Int c = nodes.count;
      nodes.add(NewNode(c, false));
      childCount.add(0);
      nodes[c].firstChild = i;
      Int last = i;
      nodes[i].parent = c;
      nodes[i].next = i;
      childCount[c] = 1;
      for (Int l = 0; l < nodes[i].linkCount; l++) {
        const Int t = links[nodes[i].firstLink + l].node;
        if (nodes[t].parent >= 0) continue;
        nodes[t].parent = c;
        // Inserts t after the last child, keeping the ring closed. If node 4 takes 7 and then 9,
        // the ring is 4, 7, 9 and back to 4.
        nodes[t].next = nodes[last].next;
        nodes[last].next = t;
        last = t;
        childCount[c]++;
      }
    }
    for (Int k = aside.count - 1; k >= 0; k--) {
      const Int i = aside[k];
      if (nodes[i].parent >= 0 || !nodes[i].linkCount) continue;
      Int best = -1;
      for (Int l = nodes[i].linkCount - 1; l >= 0; l--) {
        const Int t = links[nodes[i].firstLink + l].node;
        if (nodes[t].parent < 0) continue;
        // Of the clusters it is linked to, the node joins the one with the fewest children, which
        // keeps sizes even.
        if (best < 0 || childCount[nodes[t].parent] < childCount[nodes[best].parent]) best = t;
      }
      if (best < 0) continue;
      const Int c = nodes[best].parent;
      nodes[i].parent = c;
      nodes[i].next = nodes[best].next;
      nodes[best].next = i;
      childCount[c]++;
    }
    // No new cluster means nothing is left to join; the nodes of this level remain the roots, with
    // parent -1.
    if (nodes.count == created) break;
    Gathered g;
    // Runs after the nodes set aside have joined, since every child's parent must be final before
    // links are lifted to clusters.
    for (Int c = created; c < nodes.count; c++) {
      g.list.clear();
      Int child = nodes[c].firstChild;
      do {
        const AreaPathNode &ch = nodes[child];
        for (Int l = 0; l < ch.linkCount; l++) {
          const AreaPathLink &k = links[ch.firstLink + l];
          const Int p = nodes[k.node].parent;
          // Links within the cluster vanish, and several links to the same other cluster merge
          // into one with the smallest cost.
          if (p >= 0 && p != c) g.add(p, k.cost);
        }
        child = ch.next;
      } while (child != nodes[c].firstChild);
      Append(nodes[c], g, links);
    }
    levelStart = created;
    levelEnd = nodes.count;
  }
}

} // namespace KV
