// Sparse, unbounded 2D grid of cells addressed by integer coordinates, each leaf carrying one data
// pointer. Internally a tree in which every node splits its square into 3 x 3 equal thirds; the
// root grows outwards on demand, so cell addresses stay valid for the grid's life.
// No lock: create, look up and delete on one thread; the parallel walks only read the tree.
#pragma once
#include "misc/Types.h"
#include "math/Vec.h"

namespace KV {

struct RectangleI;
struct _Memc;

// One node of the tree, zero-filled when created. A leaf has x0 = x1 and y0 = y1. An inner node
// of side s = 3^k has the thirds x0..xa, xa+1..xb, xb+1..x1 (likewise in y).
struct _Cell {
  Ptr data;             // the user's pointer; only leaves get one
  Int x0, xa, xb, x1;   // inclusive columns, and the last columns of the first two thirds
  Int y0, ya, yb, y1;
  _Cell *parent;        // null for the root
  _Cell *children[9];   // slot = row third * 3 + column third; null where not created

  Bool leaf() const { return x0 == x1; }
  VecI2 pos() const { return VecI2(x0, y0); } // a leaf's position
  Bool contains(const VecI2 &p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
};

struct CellGrid {
  typedef void (*CreateFunc)(_Cell &cell, VecI2 pos, Ptr user); // sets a new leaf's data
  typedef void (*DataDtor)(_Cell &cell);                        // frees a cell's data
  typedef void (*CellFunc)(_Cell &cell, Ptr user);
  typedef void (*CellDataFunc)(_Cell &cell, Int thread, Ptr threadData, Ptr user);

  Ptr user = nullptr;         // passed to create
  _Cell *root = nullptr;      // null while the grid is empty
  CreateFunc create = nullptr;
  DataDtor dataDtor = nullptr;

  CellGrid() = default;
  CellGrid(CreateFunc create, DataDtor dataDtor, Ptr user = nullptr)
      : user(user), create(create), dataDtor(dataDtor) {}
  CellGrid(const CellGrid &) = delete;
  CellGrid &operator=(const CellGrid &) = delete;
  ~CellGrid() { del(); }

  // The leaf at p, created when missing; null when p is still outside after 12 growths of the root
  // (a later call can grow further).
  _Cell *getCell(VecI2 p);
  _Cell *findCell(VecI2 p) const; // never creates
  // The smallest inclusive rectangle holding every leaf; false with r all zero when there is none.
  Bool bounds(RectangleI &r) const;

  void forEachCell(CellFunc func, Ptr user) const;                          // tree order
  void forEachCellIn(const RectangleI &r, CellFunc func, Ptr user) const;   // existing leaves in r
  // Creates every missing leaf inside r (growing the root as needed), then func for each leaf in r,
  // in creation order.
  void forEachCellCreate(const RectangleI &r, CellFunc func, Ptr user);

  // All leaves (or those in r) in tree order, run on up to threads threads: each cell goes to
  // exactly one thread. func may change cell data but must not create or delete cells.
  void forEachCellParallel(CellFunc func, Ptr user, Int threads) const;
  void forEachCellInParallel(const RectangleI &r, CellFunc func, Ptr user, Int threads) const;
  // threadData: a Memc whose element t belongs to thread t (see RunOnMembThreadsWithData).
  void forEachCellInParallelWithData(const RectangleI &r, CellDataFunc func, Ptr user, Int threads,
                                     _Memc &threadData) const;

  // Deletes every cell; a cell with data but no data destructor ends the program.
  void del();

 private:
  _Cell *newLeafRoot(VecI2 p);
  _Cell *getInside(VecI2 p);
  Bool grow();
};

} // namespace KV
