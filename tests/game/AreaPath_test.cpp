// Area path grids: grouping by hand-worked grids, the record (both versions, refused forms), and
// the graph across area borders.
#include "game/AreaPath.h"
#include "misc/File.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

using namespace KV;

namespace {

// A res x res grid from rows of '.' (open) and '#' (blocked); missing rows and cells blocked.
void Grid(AreaPath &p, Int res, const std::vector<const char *> &rows) {
  p.del();
  p.cells.createSoft(res, res, 1, I8);
  for (Int y = 0; y < res; y++)
    for (Int x = 0; x < res; x++) {
      const char *r = y < Int(rows.size()) ? rows[size_t(y)] : "";
      p.setCell(x, y, x < Int(std::strlen(r)) && r[x] == '.' ? 0 : AREA_PATH_BLOCKED);
    }
  p.buildGroups();
}

void AllOpen(AreaPath &p, Int res) { p.create(res); }

// Groups reachable from group 0 over the edges.
std::set<Int> Reach(const AreaPath &p) {
  std::set<Int> seen{0};
  for (Bool grew = true; grew;) {
    grew = false;
    for (Int e = 0; e < p.edges.count; e++) {
      const AreaPathEdge &d = p.edges[e];
      if (seen.count(d.a) != seen.count(d.b)) {
        seen.insert(d.a);
        seen.insert(d.b);
        grew = true;
      }
    }
  }
  return seen;
}

TEST(AreaPath, GroupsOfHandWorkedGrids) {
  struct Case {
    const char *what;
    Int res;
    std::vector<const char *> rows;
    std::vector<Byte> row0; // expected bytes of row 0
    Int groups;
    std::vector<AreaPathEdge> edges;
  } cases[] = {
      // Two sweeps: pairs, then pairs of pairs; numbering starts at the last cell.
      {"row of 8", 8, {"........"}, {1, 1, 1, 1, 0, 0, 0, 0}, 2, {{0, 1, 5}}},
      {"square of 2", 2, {"..", ".."}, {0, 0}, 1, {}},
      {"corner only", 4, {".#", "#."}, {1, 255, 255, 255}, 2, {}},
      {"corner with a side", 4, {"..#", "#.."}, {0, 0, 255, 255}, 1, {}},
      {"blocked", 3, {}, {255, 255, 255}, 0, {}},
  };
  for (auto &c : cases) {
    AreaPath p;
    Grid(p, c.res, c.rows);
    EXPECT_EQ(p.groupCount, c.groups) << c.what;
    for (Int x = 0; x < Int(c.row0.size()); x++) EXPECT_EQ(p.cell(x, 0), c.row0[size_t(x)]) << c.what << " " << x;
    ASSERT_EQ(p.edges.count, Int(c.edges.size())) << c.what;
    for (Int e = 0; e < p.edges.count; e++) {
      EXPECT_EQ(p.edges[e].a, c.edges[size_t(e)].a) << c.what;
      EXPECT_EQ(p.edges[e].b, c.edges[size_t(e)].b) << c.what;
      EXPECT_EQ(p.edges[e].cost, c.edges[size_t(e)].cost) << c.what;
    }
    EXPECT_FALSE(p.dirty);
  }
}

TEST(AreaPath, OpenGridsAndWalls) {
  AreaPath p;
  AllOpen(p, 32);
  EXPECT_GT(p.groupCount, 1);
  for (Int e = 0; e < p.edges.count; e++) {
    EXPECT_LT(p.edges[e].a, p.edges[e].b);
    EXPECT_TRUE(p.edges[e].cost == 5 || p.edges[e].cost == 7);
  }
  EXPECT_EQ(Int(Reach(p).size()), Int(p.groupCount));
  // A blocked column: groups on each side, no edge across.
  for (Int y = 0; y < 32; y++)
    for (Int x = 0; x < 32; x++) p.setCell(x, y, x == 16 ? AREA_PATH_BLOCKED : 0);
  p.buildGroups();
  std::set<Int> left, right;
  for (Int y = 0; y < 32; y++)
    for (Int x = 0; x < 32; x++)
      if (x != 16) (x < 16 ? left : right).insert(p.cell(x, y));
  for (Int g : left) EXPECT_EQ(right.count(g), 0u);
  for (Int e = 0; e < p.edges.count; e++)
    EXPECT_EQ(left.count(p.edges[e].a), left.count(p.edges[e].b)) << "edge across the wall";
  // 64 x 64 checkerboard: 2048 single cells, of which 255 keep a group.
  AreaPath c;
  c.cells.createSoft(64, 64, 1, I8);
  for (Int y = 0; y < 64; y++)
    for (Int x = 0; x < 64; x++) c.setCell(x, y, (x + y) % 2 ? AREA_PATH_BLOCKED : 0);
  c.buildGroups();
  EXPECT_EQ(c.groupCount, 255);
  Int open = 0;
  for (Int y = 0; y < 64; y++)
    for (Int x = 0; x < 64; x++) open += c.cell(x, y) != AREA_PATH_BLOCKED;
  EXPECT_EQ(open, 255);
  EXPECT_EQ(c.edges.count, 0);
}

TEST(AreaPath, RecordRoundTripAndVersionZero) {
  AreaPath p;
  AllOpen(p, 16);
  p.setCell(3, 3, AREA_PATH_BLOCKED);
  p.buildGroups();
  File f;
  f.writeMemory();
  p.save(f);
  f.pos(0);
  AreaPath q;
  ASSERT_TRUE(q.load(f));
  EXPECT_TRUE(f.end());
  File g;
  g.writeMemory();
  q.save(g);
  ASSERT_EQ(g.size(), f.size());
  std::vector<Byte> a(size_t(f.size())), b(size_t(g.size()));
  f.pos(0);
  g.pos(0);
  f.get(a.data(), Int(a.size()));
  g.get(b.data(), Int(b.size()));
  EXPECT_EQ(a, b);

  // Version 0 by hand: 1024 cell bytes (row y holds y % 2), 2 groups, one edge.
  std::vector<Byte> v0{0};
  for (Int y = 0; y < 32; y++)
    for (Int x = 0; x < 32; x++) v0.push_back(Byte(y % 2));
  v0.push_back(2);
  for (Byte b4 : {1, 0, 0, 0, 0, 1, 5}) v0.push_back(b4);
  File h(v0.data(), Long(v0.size()));
  ASSERT_TRUE(q.load(h));
  EXPECT_EQ(q.res(), 32);
  EXPECT_EQ(q.groupCount, 2);
  EXPECT_EQ(q.cell(5, 0), 0);
  EXPECT_EQ(q.cell(31, 31), 1);
  ASSERT_EQ(q.edges.count, 1);
  EXPECT_EQ(q.edges[0].cost, 5);

  // Refused: another version, cut short, a group past the count, an edge past it.
  std::vector<std::vector<Byte>> bad;
  bad.push_back({2});
  bad.push_back(std::vector<Byte>(v0.begin(), v0.end() - 3));
  std::vector<Byte> hi = v0;
  hi[1] = 7;
  bad.push_back(hi);
  std::vector<Byte> edge = v0;
  edge[edge.size() - 2] = 9;
  bad.push_back(edge);
  for (auto &d : bad) {
    File k(d.data(), Long(d.size()));
    EXPECT_FALSE(q.load(k));
    EXPECT_FALSE(q.cells.is());
    EXPECT_EQ(q.edges.count, 0);
  }
  // A grid over 64 x 64 or not square.
  for (VecI2 size : {VecI2(65, 65), VecI2(8, 4)}) {
    AreaPath big;
    big.cells.createSoft(size.x, size.y, 1, I8);
    File k;
    k.writeMemory();
    big.save(k);
    k.pos(0);
    EXPECT_FALSE(q.load(k)) << size.x;
  }
}

// Areas on a row of cells; all active unless listed inactive.
struct Graph {
  std::vector<AreaPath> grids;
  std::vector<Int> first;
  Memc<AreaPathGraphArea> areas;
  Memc<AreaPathNode> nodes;
  Memc<AreaPathLink> links;

  static Int Find(VecI2 cell, Ptr user) {
    const Graph &g = *static_cast<Graph *>(user);
    for (Int i = 0; i < g.areas.count; i++)
      if (g.areas[i].cell == cell) return i;
    return -1;
  }
  void build(const std::vector<VecI2> &cells, Int res, Int pathRes) {
    grids = std::vector<AreaPath>(cells.size());
    first.assign(cells.size(), 0);
    areas.clear();
    for (size_t i = 0; i < cells.size(); i++) {
      grids[i].create(res);
      areas.add(AreaPathGraphArea{cells[i], &grids[i], &first[i]});
    }
    BuildAreaPathGraph(nodes, links, pathRes, areas, Find, this);
  }
  // Links from the leaves of area i to leaves of area j.
  Int across(Int i, Int j) const {
    Int n = 0;
    for (Int k = 0; k < nodes.count; k++) {
      const AreaPathNode &a = nodes[k];
      if (!a.leaf || VecI2(a.areaX, a.areaY) != areas[i].cell) continue;
      for (Int l = 0; l < a.linkCount; l++) {
        const AreaPathNode &b = nodes[links[a.firstLink + l].node];
        n += b.leaf && VecI2(b.areaX, b.areaY) == areas[j].cell;
      }
    }
    return n;
  }
};

TEST(AreaPathGraph, LinksAcrossActiveBordersAndOneTopCluster) {
  Graph g;
  g.build({VecI2(0, 0), VecI2(1, 0)}, 8, 8);
  EXPECT_EQ(g.first[1], 0); // taken from the last
  EXPECT_EQ(g.first[0], g.grids[1].groupCount);
  EXPECT_GT(g.across(0, 1), 0);
  EXPECT_GT(g.across(1, 0), 0);
  for (Int k = 0; k < g.links.count; k++) EXPECT_TRUE(g.links[k].cost == 5 || g.links[k].cost == 7);
  Int tops = 0;
  for (Int k = 0; k < g.nodes.count; k++) {
    const AreaPathNode &n = g.nodes[k];
    EXPECT_EQ(n.id, k);
    if (n.parent < 0) {
      tops++;
      EXPECT_FALSE(n.leaf);
      EXPECT_EQ(n.linkCount, 0);
    }
  }
  EXPECT_EQ(tops, 1);
  // Every leaf reaches the top through its parents; each cluster's children form one ring.
  for (Int k = 0; k < g.nodes.count; k++) {
    const AreaPathNode &n = g.nodes[k];
    if (n.leaf) continue;
    Int ring = 0, c = n.firstChild;
    do {
      EXPECT_EQ(g.nodes[c].parent, k);
      c = g.nodes[c].next;
      ASSERT_LT(++ring, g.nodes.count);
    } while (c != n.firstChild);
  }

  // Areas touching only at a corner link only through an area beside both.
  g.build({VecI2(0, 0), VecI2(1, 1)}, 4, 4);
  EXPECT_EQ(g.across(0, 1), 0);
  g.build({VecI2(0, 0), VecI2(1, 1), VecI2(1, 0)}, 4, 4);
  EXPECT_EQ(g.across(0, 1), 1);

  // A grid of another resolution stays out; no links across to it.
  Graph h;
  h.grids = std::vector<AreaPath>(2);
  h.first.assign(2, 0);
  h.grids[0].create(8);
  h.grids[1].create(4);
  h.areas.add(AreaPathGraphArea{VecI2(0, 0), &h.grids[0], &h.first[0]});
  h.areas.add(AreaPathGraphArea{VecI2(1, 0), &h.grids[1], &h.first[1]});
  BuildAreaPathGraph(h.nodes, h.links, 8, h.areas, Graph::Find, &h);
  EXPECT_EQ(h.first[1], -1);
  EXPECT_EQ(h.first[0], 0);
  for (Int k = 0; k < h.nodes.count; k++)
    if (h.nodes[k].leaf) { EXPECT_EQ(h.nodes[k].areaX, 0); }
}

TEST(AreaPathGraph, InactiveNeighbourGetsNoLinks) {
  Graph g;
  g.grids = std::vector<AreaPath>(2);
  g.first.assign(2, 0);
  g.grids[0].create(8);
  g.grids[1].create(8);
  g.areas.add(AreaPathGraphArea{VecI2(0, 0), &g.grids[0], &g.first[0]});
  // The neighbour at (1, 0) is loaded but inactive: not among the graph's areas.
  BuildAreaPathGraph(g.nodes, g.links, 8, g.areas, Graph::Find, &g);
  for (Int k = 0; k < g.nodes.count; k++)
    for (Int l = 0; l < g.nodes[k].linkCount; l++)
      EXPECT_LT(g.links[g.nodes[k].firstLink + l].node, g.nodes.count);
  for (Int k = 0; k < g.nodes.count; k++)
    if (g.nodes[k].leaf) { EXPECT_EQ(g.nodes[k].areaX, 0); }
}

} // namespace
