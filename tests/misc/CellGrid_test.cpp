// Cell grid: leaves on demand, growth of the root, the reach limit, bounds, walk orders, deletion
// and the parallel walks (run this program under ThreadSanitizer too).
#include "misc/CellGrid.h"
#include "math/Rectangle.h"
#include "misc/Memc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <utility>
#include <vector>

using namespace KV;

namespace {

typedef std::pair<Int, Int> XY;

// Records every create callback; cell data is the 1-based creation number.
struct Log {
  std::vector<XY> created;
};

void Create(_Cell &cell, VecI2 pos, Ptr user) {
  Log &log = *static_cast<Log *>(user);
  log.created.push_back(XY(pos.x, pos.y));
  cell.data = reinterpret_cast<Ptr>(IntPtr(log.created.size()));
}

std::vector<XY> *DeletedLog = nullptr;
void DeleteData(_Cell &cell) {
  if (DeletedLog) DeletedLog->push_back(XY(cell.x0, cell.y0));
  cell.data = nullptr;
}

struct Grid : CellGrid {
  Log log;
  Grid() : CellGrid(Create, DeleteData, nullptr) { user = &log; }
};

void Collect(_Cell &cell, Ptr user) { static_cast<std::vector<XY> *>(user)->push_back(XY(cell.x0, cell.y0)); }

std::vector<XY> AllCells(const CellGrid &g) {
  std::vector<XY> out;
  g.forEachCell(Collect, &out);
  return out;
}

// Every inner node is a square of side 3^k whose children cover exactly their thirds and point back
// at it; returns the number of leaves.
Int CheckNode(const _Cell &n) {
  Long side = Long(n.x1) - n.x0 + 1;
  EXPECT_EQ(side, Long(n.y1) - n.y0 + 1);
  if (side == 1) {
    for (const _Cell *c : n.children) EXPECT_EQ(c, nullptr);
    return 1;
  }
  Long s = side;
  while (s % 3 == 0) s /= 3;
  EXPECT_EQ(s, 1) << "side " << side;
  EXPECT_EQ((Long(n.x0) + n.x1) % side, 0) << "centre on a multiple of the side";
  Long third = side / 3;
  Int leaves = 0;
  for (Int slot = 0; slot < 9; slot++) {
    const _Cell *c = n.children[slot];
    if (!c) continue;
    EXPECT_EQ(c->parent, &n);
    EXPECT_EQ(Long(c->x0), n.x0 + third * (slot % 3));
    EXPECT_EQ(Long(c->y0), n.y0 + third * (slot / 3));
    EXPECT_EQ(Long(c->x1) - c->x0 + 1, third);
    leaves += CheckNode(*c);
  }
  EXPECT_GT(leaves, 0) << "every node leads to a leaf";
  return leaves;
}

} // namespace

TEST(CellGrid, FirstCellIsASingleLeafRoot) {
  Grid g;
  _Cell *c = g.getCell(VecI2(5, -7));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(g.root, c);
  EXPECT_EQ(c->parent, nullptr);
  EXPECT_EQ(c->x0, 5);
  EXPECT_EQ(c->x1, 5);
  EXPECT_EQ(c->y0, -7);
  EXPECT_EQ(g.findCell(VecI2(5, -7)), c);
  EXPECT_EQ(g.findCell(VecI2(5, -6)), nullptr);
  EXPECT_EQ(g.getCell(VecI2(5, -7)), c);
  EXPECT_EQ(g.log.created, std::vector<XY>({{5, -7}}));
}

TEST(CellGrid, RootGrowsByThirdsAroundItself) {
  Grid g;
  _Cell *a = g.getCell(VecI2(0, 0));
  _Cell *b = g.getCell(VecI2(1, 0));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(g.root->x0, -1);
  EXPECT_EQ(g.root->x1, 1);
  EXPECT_EQ(g.root->y0, -1);
  EXPECT_EQ(g.root->y1, 1);
  EXPECT_EQ(g.root->children[4], a);
  EXPECT_EQ(g.root->children[5], b);
  EXPECT_EQ(g.root->data, nullptr);
  EXPECT_EQ(g.log.created.size(), 2u) << "only leaves get the create callback";

  Grid h;
  _Cell *origin = h.getCell(VecI2(0, 0));
  h.getCell(VecI2(2, 0));
  EXPECT_EQ(h.root->x0, -4); // two growths: -1..1, then -4..4
  EXPECT_EQ(h.root->x1, 4);
  EXPECT_EQ(h.findCell(VecI2(0, 0)), origin) << "growth keeps existing cells in place";
  CheckNode(*h.root);
}

TEST(CellGrid, PositionsBeyondTwelveGrowthsGiveNull) {
  Grid g;
  _Cell *origin = g.getCell(VecI2(0, 0));
  EXPECT_EQ(g.getCell(VecI2(400000, 0)), nullptr);
  EXPECT_EQ(g.root->x0, -265720); // side 3^12 = 531441
  EXPECT_EQ(g.root->x1, 265720);
  EXPECT_EQ(g.findCell(VecI2(0, 0)), origin);
  // A later call grows further.
  _Cell *far = g.getCell(VecI2(400000, 0));
  ASSERT_NE(far, nullptr);
  EXPECT_EQ(far->x0, 400000);
  EXPECT_EQ(g.log.created.size(), 2u);
  CheckNode(*g.root);
}

// Roots near the Int limits stop growing instead of wrapping their coordinates.
TEST(CellGrid, GrowthStaysInsideTheIntRange) {
  Grid g;
  _Cell *top = g.getCell(VecI2(2147483647, 2147483647));
  ASSERT_NE(top, nullptr);
  _Cell *near = g.getCell(VecI2(2147483646, 2147483646));
  ASSERT_NE(near, nullptr) << "a grown root of side 3 still fits";
  EXPECT_EQ(g.getCell(VecI2(2147483640, 2147483647)), nullptr);
  EXPECT_EQ(g.findCell(VecI2(2147483647, 2147483647)), top);
  RectangleI r;
  EXPECT_TRUE(g.bounds(r));
  EXPECT_EQ(r.min, VecI2(2147483646, 2147483646));
  EXPECT_EQ(r.max, VecI2(2147483647, 2147483647));
  CheckNode(*g.root);

  Grid low;
  low.getCell(VecI2(-2147483647 - 1, 0));
  EXPECT_TRUE(low.bounds(r));
  EXPECT_EQ(r.min.x, -2147483647 - 1);
  EXPECT_EQ(r.max.x, -2147483647 - 1) << "the lowest column is found as a maximum too";
}

// Random cells in a wide area: every one is found where it was made, made once, and the tree stays
// well formed whatever order the root grew in.
TEST(CellGrid, RandomCellsMatchAMap) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<Int> coord(-3000, 3000);
  Grid g;
  std::map<XY, _Cell *> made;
  for (Int i = 0; i < 3000; i++) {
    VecI2 p(coord(rng), coord(rng));
    _Cell *c = g.getCell(p);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->x0, p.x);
    EXPECT_EQ(c->y0, p.y);
    auto it = made.find(XY(p.x, p.y));
    if (it != made.end()) {
      EXPECT_EQ(it->second, c);
    }
    made[XY(p.x, p.y)] = c;
  }
  EXPECT_EQ(g.log.created.size(), made.size());
  for (const auto &m : made) EXPECT_EQ(g.findCell(VecI2(m.first.first, m.first.second)), m.second);
  EXPECT_EQ(CheckNode(*g.root), Int(made.size()));

  RectangleI r;
  ASSERT_TRUE(g.bounds(r));
  Int minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
  for (const auto &m : made) {
    minX = std::min(minX, m.first.first), maxX = std::max(maxX, m.first.first);
    minY = std::min(minY, m.first.second), maxY = std::max(maxY, m.first.second);
  }
  EXPECT_EQ(r.min, VecI2(minX, minY));
  EXPECT_EQ(r.max, VecI2(maxX, maxY));
}

TEST(CellGrid, Bounds) {
  Grid g;
  RectangleI r(1, 2, 3, 4);
  EXPECT_FALSE(g.bounds(r));
  EXPECT_EQ(r.min, VecI2(0, 0));
  EXPECT_EQ(r.max, VecI2(0, 0));
  g.getCell(VecI2(2, 3));
  g.getCell(VecI2(-1, 7));
  EXPECT_TRUE(g.bounds(r));
  EXPECT_EQ(r.min, VecI2(-1, 3));
  EXPECT_EQ(r.max, VecI2(2, 7));
}

TEST(CellGrid, WalkOrders) {
  Grid g;
  std::vector<XY> visited;
  g.forEachCellCreate(RectangleI(-1, -1, 1, 1), Collect, &visited);
  // Creation order: columns from low x, within each the rows from low y.
  const std::vector<XY> byColumns = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 0},
                                     {0, 1},   {1, -1}, {1, 0},  {1, 1}};
  EXPECT_EQ(visited, byColumns);
  // The two corners come first (they grow the root), then the walk creates the rest.
  EXPECT_EQ(g.log.created, (std::vector<XY>{{-1, -1}, {1, 1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 0}, {0, 1}, {1, -1}, {1, 0}}));
  // Tree order: rows from low y, within each the columns from low x.
  const std::vector<XY> byRows = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0},
                                  {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
  EXPECT_EQ(AllCells(g), byRows);

  std::vector<XY> in;
  g.forEachCellIn(RectangleI(0, 0, 5, 5), Collect, &in);
  EXPECT_EQ(in, (std::vector<XY>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
}

TEST(CellGrid, WalkInCallsOnlyExistingCellsAndCreateFillsTheRectangle) {
  Grid g;
  g.getCell(VecI2(0, 0));
  const RectangleI far(10, 20, 12, 21);
  std::vector<XY> in;
  g.forEachCellIn(far, Collect, &in);
  EXPECT_TRUE(in.empty());
  EXPECT_EQ(g.log.created.size(), 1u);

  std::vector<XY> made;
  g.forEachCellCreate(far, Collect, &made);
  std::sort(made.begin(), made.end());
  EXPECT_EQ(made, (std::vector<XY>{{10, 20}, {10, 21}, {11, 20}, {11, 21}, {12, 20}, {12, 21}}));
  EXPECT_EQ(g.log.created.size(), 7u);
  g.forEachCellIn(far, Collect, &in);
  EXPECT_EQ(in.size(), 6u);
  // A second pass creates nothing new and visits the same cells.
  made.clear();
  g.forEachCellCreate(far, Collect, &made);
  EXPECT_EQ(made.size(), 6u);
  EXPECT_EQ(g.log.created.size(), 7u);
  CheckNode(*g.root);
}

TEST(CellGrid, DeleteCallsTheDataDestructorPerCell) {
  std::vector<XY> deleted;
  DeletedLog = &deleted;
  {
    Grid g;
    g.del(); // empty: nothing
    EXPECT_TRUE(deleted.empty());
    g.forEachCellCreate(RectangleI(-1, -1, 1, 0), Collect, &deleted);
    deleted.clear();
    g.del();
    EXPECT_EQ(g.root, nullptr);
    // Slot 8 down to slot 0.
    EXPECT_EQ(deleted, (std::vector<XY>{{1, 0}, {0, 0}, {-1, 0}, {1, -1}, {0, -1}, {-1, -1}}));
    deleted.clear();
    g.getCell(VecI2(3, 3));
  } // the destructor deletes too
  EXPECT_EQ(deleted, std::vector<XY>({{3, 3}}));
  DeletedLog = nullptr;
}

TEST(CellGrid, DataWithoutDestructorEndsTheProgram) {
  EXPECT_EXIT(
      {
        Log log;
        CellGrid g(Create, nullptr, &log);
        g.getCell(VecI2(1, 1));
        g.del();
      },
      testing::ExitedWithCode(255), "Cell has data but no data destructor");
  CellGrid plain; // cells without data need no destructor
  plain.getCell(VecI2(1, 1));
  plain.getCell(VecI2(4, 1));
  plain.del();
  EXPECT_EQ(plain.root, nullptr);
}

// --- parallel walks ---

namespace {

struct Visits {
  std::vector<Int> perCell; // indexed by creation number - 1; each cell to one thread only
  std::atomic<Int> total{0};
};

void Visit(_Cell &cell, Ptr user) {
  Visits &v = *static_cast<Visits *>(user);
  v.perCell[IntPtr(cell.data) - 1]++;
  v.total++;
}

void VisitWithData(_Cell &cell, Int thread, Ptr threadData, Ptr user) {
  Visits &v = *static_cast<Visits *>(user);
  v.perCell[IntPtr(cell.data) - 1]++;
  (*static_cast<Int *>(threadData))++;
}

} // namespace

TEST(CellGrid, ParallelWalksVisitEveryCellOnce) {
  Grid g;
  std::vector<XY> ignore;
  g.forEachCellCreate(RectangleI(-20, -30, 39, 29), Collect, &ignore); // 60 x 60 cells
  const Int cells = 3600;
  ASSERT_EQ(Int(g.log.created.size()), cells);

  for (Int threads : {1, 3, 8}) {
    Visits v;
    v.perCell.assign(cells, 0);
    g.forEachCellParallel(Visit, &v, threads);
    EXPECT_EQ(v.total.load(), cells) << threads;
    EXPECT_EQ(std::count(v.perCell.begin(), v.perCell.end(), 1), cells) << threads;
  }

  Visits in;
  in.perCell.assign(cells, 0);
  const RectangleI part(0, 0, 9, 4);
  g.forEachCellInParallel(part, Visit, &in, 6);
  EXPECT_EQ(in.total.load(), 50);
  for (Int i = 0; i < cells; i++) {
    XY p = g.log.created[i];
    Bool inside = p.first >= 0 && p.first <= 9 && p.second >= 0 && p.second <= 4;
    EXPECT_EQ(in.perCell[i], inside ? 1 : 0);
  }

  Visits data;
  data.perCell.assign(cells, 0);
  Memc<Int> perThread;
  perThread.resize(4); // the walk keeps a list of the right size; its counters start at 0
  for (Int t = 0; t < 4; t++) perThread[t] = 0;
  g.forEachCellInParallelWithData(RectangleI(-100, -100, 100, 100), VisitWithData, &data, 4, perThread);
  ASSERT_EQ(perThread.count, 4);
  Int sum = 0;
  for (Int t = 0; t < perThread.count; t++) sum += perThread[t];
  EXPECT_EQ(sum, cells);
  EXPECT_EQ(std::count(data.perCell.begin(), data.perCell.end(), 1), cells);

  Grid empty;
  Visits none;
  empty.forEachCellParallel(Visit, &none, 4);
  EXPECT_EQ(none.total.load(), 0);
}
