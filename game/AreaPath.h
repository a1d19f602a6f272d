// An area's coarse 2D path grid: one byte per cell (255 blocked, else its group), open cells
// merged into small groups with step-cost edges between neighbouring groups; and the world's
// hierarchical graph of the groups of all active areas, linked across area borders and clustered
// level by level.
//
// Limits: a grid is square, at most 64 x 64, I8; past 255 groups the remaining cells are blocked;
// a group gathers at most 256 link candidates and a node keeps at most 255 links.
// Threads: a grid belongs to whoever holds its area data; the graph to the world's driving thread.
#pragma once
#include "graphics/Image.h"
#include "misc/Memc.h"

namespace KV {

class File;

constexpr Int AREA_PATH_MAX_RES = 64;
constexpr Byte AREA_PATH_BLOCKED = 255;

struct AreaPathEdge {
  Byte a, b; // groups, a < b
  Byte cost; // 5 side step, 7 diagonal
};
static_assert(sizeof(AreaPathEdge) == 3, "edges are stored raw");

struct AreaPath {
  Bool dirty = false;   // groups to rebuild before use
  Byte groupCount = 0;
  Image cells;          // software I8, res x res
  Memc<AreaPathEdge> edges;

  void create(Int res); // all cells open, then grouped
  void resize(Int res); // resampled, then grouped
  void buildGroups();
  void save(File &f) const;
  // Versions 1 and 0 (32 x 32 raw cells). Another version, a grid over the limits, a group or edge
  // beyond groupCount, or bytes cut short: false with the grid emptied.
  Bool load(File &f);
  void del();

  Int res() const { return cells.w; }
  Byte cell(Int x, Int y) const { return cells.data[y * Int(cells.pitch) + x]; } // in range
  void setCell(Int x, Int y, Byte v) { cells.data[y * Int(cells.pitch) + x] = v; }
};

AreaPath *NewAreaPath();
void DeleteAreaPath(AreaPath *&path);

struct AreaPathNode {
  Int id;         // its index
  Bool leaf;      // a group; else a cluster
  Byte linkCount;
  Int firstLink;  // into the graph's links
  Int parent;     // cluster, -1 none
  Int next;       // circular list of one parent's children; alone: itself
  Int areaX, areaY, group; // leaf
  Int firstChild;          // cluster: any child
};

struct AreaPathLink {
  Int node;
  Byte cost;
};

// One active area that takes part in the graph: its cell, its grid (null without one) and where
// its first node's id is written (-1 without a grid).
struct AreaPathGraphArea {
  VecI2 cell;
  AreaPath *grid;
  Int *firstPathNode;
};

// Rebuilds nodes and links from the areas (taken from the last); find gives the index in areas of
// the active area at a cell, or -1. Grids not of pathRes stay out.
void BuildAreaPathGraph(Memc<AreaPathNode> &nodes, Memc<AreaPathLink> &links, Int pathRes,
                        const Memc<AreaPathGraphArea> &areas, Int (*find)(VecI2 cell, Ptr user), Ptr user);

} // namespace KV
