// Cell grid: node creation, lookup and growth, bounds, walks, parallel walks, deletion.
#include "misc/CellGrid.h"

#include "math/Rectangle.h"
#include "misc/Memb.h"
#include "misc/Memc.h"
#include "misc/Thread.h"
#include "misc/App.h"

#include <climits>

namespace KV {

namespace {

constexpr Int MAX_GROWTHS = 12; // per getCell call

// Creation order: column thirds from low to high x, within each the row thirds from low to high y.
constexpr Int CREATION_ORDER[9] = {0, 3, 6, 1, 4, 7, 2, 5, 8};

// --- nodes ---

// A zeroed node over the inclusive ranges; inner nodes get their thirds. Ranges are in Long while
// computed, the caller guarantees that they fit an Int.
_Cell *NewCell(Long x0, Long x1, Long y0, Long y1, _Cell *parent) {
  _Cell *c = new _Cell();
  c->x0 = Int(x0);
  c->x1 = Int(x1);
  c->y0 = Int(y0);
  c->y1 = Int(y1);
  c->parent = parent;
  Long side = x1 - x0 + 1;
  if (side >= 3) {
    Long f = side - 3;
    c->xa = Int(x0 + f / 3);
    c->xb = Int(x0 + 1 + 2 * f / 3);
    c->ya = Int(y0 + f / 3);
    c->yb = Int(y0 + 1 + 2 * f / 3);
  }
  return c;
}

Int Third(Int v, Int a, Int b) { return v <= a ? 0 : (v <= b ? 1 : 2); }
Int SlotOf(const _Cell &n, const VecI2 &p) { return Third(p.y, n.ya, n.yb) * 3 + Third(p.x, n.xa, n.xb); }

// The inclusive range of third t (0..2) of a node's range r0..r1 split at a and b.
void ThirdRange(Int t, Int r0, Int a, Int b, Int r1, Int &lo, Int &hi) {
  lo = t == 0 ? r0 : (t == 1 ? a + 1 : b + 1);
  hi = t == 0 ? a : (t == 1 ? b : r1);
}

_Cell *NewChild(_Cell &n, Int slot) {
  Int x0, x1, y0, y1;
  ThirdRange(slot % 3, n.x0, n.xa, n.xb, n.x1, x0, x1);
  ThirdRange(slot / 3, n.y0, n.ya, n.yb, n.y1, y0, y1);
  return n.children[slot] = NewCell(x0, x1, y0, y1, &n);
}

Bool Meets(const _Cell &n, const RectangleI &r) {
  return n.x1 >= r.min.x && n.x0 <= r.max.x && n.y1 >= r.min.y && n.y0 <= r.max.y;
}
Bool ThirdMeets(const _Cell &n, Int slot, const RectangleI &r) {
  Int x0, x1, y0, y1;
  ThirdRange(slot % 3, n.x0, n.xa, n.xb, n.x1, x0, x1);
  ThirdRange(slot / 3, n.y0, n.ya, n.yb, n.y1, y0, y1);
  return x1 >= r.min.x && x0 <= r.max.x && y1 >= r.min.y && y0 <= r.max.y;
}

// The centre of the grown root: the multiple of c nearest to v, halves away from zero.
Long GrownCentre(Long v, Long c, Long d) { return v > 0 ? c * ((v + d) / c) : c * ((v - d) / c); }

// --- bounds ---

// Each search visits the thirds nearest to its side first and skips those that cannot beat the
// best so far. The found flag (instead of a sentinel) keeps leaves at the Int limits exact.
struct Extreme {
  Int best = 0;
  Bool found = false;
  void offer(Int v, Bool lower) {
    if (!found || (lower ? v < best : v > best)) best = v, found = true;
  }
  Bool canBeat(Int v, Bool lower) const { return !found || (lower ? v < best : v > best); }
};

void SearchX(const _Cell &n, Extreme &e, Bool lower) {
  if (n.leaf()) return e.offer(n.x0, lower);
  for (Int i = 0; i < 3; i++) {
    Int col = lower ? i : 2 - i;
    for (Int row = 0; row < 3; row++)
      if (const _Cell *c = n.children[row * 3 + col])
        if (e.canBeat(lower ? c->x0 : c->x1, lower)) SearchX(*c, e, lower);
  }
}

void SearchY(const _Cell &n, Extreme &e, Bool lower) {
  if (n.leaf()) return e.offer(n.y0, lower);
  for (Int i = 0; i < 3; i++) {
    Int row = lower ? i : 2 - i;
    for (Int col = 0; col < 3; col++)
      if (const _Cell *c = n.children[row * 3 + col])
        if (e.canBeat(lower ? c->y0 : c->y1, lower)) SearchY(*c, e, lower);
  }
}

// --- walks ---

void WalkAll(_Cell &n, CellGrid::CellFunc func, Ptr user) {
  if (n.leaf()) return func(n, user);
  for (_Cell *c : n.children)
    if (c) WalkAll(*c, func, user);
}

void WalkIn(_Cell &n, const RectangleI &r, CellGrid::CellFunc func, Ptr user) {
  if (!Meets(n, r)) return;
  if (n.leaf()) return func(n, user);
  for (_Cell *c : n.children)
    if (c) WalkIn(*c, r, func, user);
}

void WalkCreate(CellGrid &grid, _Cell &n, const RectangleI &r, CellGrid::CellFunc func, Ptr user) {
  if (!Meets(n, r)) return;
  if (n.leaf()) return func(n, user);
  for (Int slot : CREATION_ORDER) {
    _Cell *c = n.children[slot];
    if (!c) {
      if (!ThirdMeets(n, slot, r)) continue;
      c = NewChild(n, slot);
      if (c->leaf() && grid.create) grid.create(*c, c->pos(), grid.user);
    }
    WalkCreate(grid, *c, r, func, user);
  }
}

void CollectAll(_Cell &n, _Memb &list) {
  if (n.leaf()) {
    *static_cast<_Cell **>(list.New()) = &n;
    return;
  }
  for (_Cell *c : n.children)
    if (c) CollectAll(*c, list);
}

void CollectIn(_Cell &n, const RectangleI &r, _Memb &list) {
  if (!Meets(n, r)) return;
  if (n.leaf()) {
    *static_cast<_Cell **>(list.New()) = &n;
    return;
  }
  for (_Cell *c : n.children)
    if (c) CollectIn(*c, r, list);
}

struct ParallelCall {
  CellGrid::CellFunc func;
  CellGrid::CellDataFunc dataFunc;
  Ptr user;
};

void RunCollected(_Memb &list, CellGrid::CellFunc func, Ptr user, Int threads) {
  ParallelCall call{func, nullptr, user};
  RunOnMembThreads(
      list, [](Ptr item, Ptr u) {
        ParallelCall &c = *static_cast<ParallelCall *>(u);
        c.func(*static_cast<_Cell *>(item), c.user);
      },
      &call, threads);
}

// --- deletion ---

void DelCell(_Cell *n, Int slotInParent, CellGrid::DataDtor dtor) {
  for (Int i = 8; i >= 0; i--)
    if (n->children[i]) DelCell(n->children[i], i, dtor);
  if (n->data) {
    if (!dtor) ExitWithError("_Cell::del\nCell has data but no data destructor");
    dtor(*n);
  }
  if (n->parent) {
    n->parent->children[slotInParent] = nullptr;
    delete n;
  }
}

} // namespace

// --- lookup and growth ---

_Cell *CellGrid::newLeafRoot(VecI2 p) {
  root = NewCell(p.x, p.x, p.y, p.y, nullptr);
  if (create) create(*root, p, user);
  return root;
}

_Cell *CellGrid::getInside(VecI2 p) {
  _Cell *n = root;
  while (n->contains(p)) {
    if (n->leaf()) return n;
    Int slot = SlotOf(*n, p);
    _Cell *c = n->children[slot];
    if (!c) {
      c = NewChild(*n, slot);
      if (c->leaf() && create) create(*c, p, user);
    }
    n = c;
  }
  return nullptr;
}

// The root becomes the centre-aligned third of a root three times its side. A root that would
// leave the Int range of coordinates is not grown (false): its cells could not be addressed.
Bool CellGrid::grow() {
  Long s = Long(root->x1) - root->x0 + 1;
  Long c = 3 * s, d = c / 2;
  Long cx = GrownCentre(root->x0, c, d), cy = GrownCentre(root->y0, c, d);
  if (cx - d < INT_MIN || cx + d > INT_MAX || cy - d < INT_MIN || cy + d > INT_MAX) return false;
  _Cell *old = root;
  root = NewCell(cx - d, cx + d, cy - d, cy + d, nullptr);
  Int slot = SlotOf(*root, old->pos());
  root->children[slot] = old;
  old->parent = root;
  return true;
}

_Cell *CellGrid::getCell(VecI2 p) {
  if (!root) return newLeafRoot(p);
  for (Int growths = 0;; growths++) {
    if (_Cell *c = getInside(p)) return c;
    if (growths == MAX_GROWTHS || !grow()) return nullptr;
  }
}

_Cell *CellGrid::findCell(VecI2 p) const {
  _Cell *n = root;
  while (n && n->contains(p)) {
    if (n->leaf()) return n;
    n = n->children[SlotOf(*n, p)];
  }
  return nullptr;
}

Bool CellGrid::bounds(RectangleI &r) const {
  if (root) {
    Extreme minX, minY, maxX, maxY;
    SearchX(*root, minX, true);
    SearchY(*root, minY, true);
    SearchX(*root, maxX, false);
    SearchY(*root, maxY, false);
    if (minX.found && minY.found && maxX.found && maxY.found) {
      r.min = VecI2(minX.best, minY.best);
      r.max = VecI2(maxX.best, maxY.best);
      return true;
    }
  }
  r.min = r.max = VecI2(0, 0);
  return false;
}

// --- walks ---

void CellGrid::forEachCell(CellFunc func, Ptr user) const {
  if (root) WalkAll(*root, func, user);
}

void CellGrid::forEachCellIn(const RectangleI &r, CellFunc func, Ptr user) const {
  if (root) WalkIn(*root, r, func, user);
}

void CellGrid::forEachCellCreate(const RectangleI &r, CellFunc func, Ptr user) {
  if (!root || r.min.x < root->x0 || r.min.y < root->y0) getCell(r.min);
  if (r.max.x > root->x1 || r.max.y > root->y1) getCell(r.max);
  WalkCreate(*this, *root, r, func, user);
}

void CellGrid::forEachCellParallel(CellFunc func, Ptr user, Int threads) const {
  if (!root) return;
  _Memb list(UInt(sizeof(_Cell *)), 32);
  CollectAll(*root, list);
  RunCollected(list, func, user, threads);
}

void CellGrid::forEachCellInParallel(const RectangleI &r, CellFunc func, Ptr user, Int threads) const {
  if (!root) return;
  _Memb list(UInt(sizeof(_Cell *)), 32);
  CollectIn(*root, r, list);
  RunCollected(list, func, user, threads);
}

void CellGrid::forEachCellInParallelWithData(const RectangleI &r, CellDataFunc func, Ptr user, Int threads,
                                             _Memc &threadData) const {
  if (!root) return;
  _Memb list(UInt(sizeof(_Cell *)), 32);
  CollectIn(*root, r, list);
  ParallelCall call{nullptr, func, user};
  RunOnMembThreadsWithData(
      list, [](Ptr item, Int thread, Ptr data, Ptr u) {
        ParallelCall &c = *static_cast<ParallelCall *>(u);
        c.dataFunc(*static_cast<_Cell *>(item), thread, data, c.user);
      },
      &call, threads, threadData);
}

// --- deletion ---

void CellGrid::del() {
  if (!root) return;
  DelCell(root, 0, dataDtor);
  delete root;
  root = nullptr;
}

} // namespace KV
