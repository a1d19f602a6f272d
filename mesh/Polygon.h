// Polygon operations the geometry tools share: plane clipping and splitting of polygons, the
// outline record used to fill closed edge outlines, and the 2D convex hull. Geometry built from
// polygon lists is MeshGeometry::createFromPolygons / createFromVertexPolygons.
// Sections: polygons, clipping, edge outlines, 2D hull.
//
// Nothing here takes a lock: callers own what they pass in.
#pragma once
#include "math/Plane.h"
#include "mesh/MeshGeometry.h"
#include "misc/LinkedList.h"

#include <memory>
#include <utility>
#include <vector>

namespace KV {

// --- polygons ---

// Points in order around the polygon.
typedef Memc<Vec> VecPolygon;
typedef Memc<MeshVertex> VertexPolygon;
typedef Memc<VecPolygon> VecPolygons;
typedef Memc<VertexPolygon> VertexPolygons;

// MeshGeometry::createFromVertexPolygons over count polygons laid one after another.
MeshGeometry &CreateFromVertexPolygons(MeshGeometry &out, const VertexPolygon *polys, Int count, UInt c,
                                       Flt weldEps, Bool convex);
// The same with convex polygons whose records lie one after another in one block: polygon i
// holds the next sizes[i] records.
MeshGeometry &CreateFromVertexFans(MeshGeometry &out, const MeshVertex *records, const Int *sizes, Int count, UInt c,
                                   Flt weldEps);

// --- clipping ---

// out = the part of poly with negative distance from the plane; a point on the plane is outside.
void ClipPolygon(const VecPolygon &poly, const Plane &plane, VecPolygon &out);
void ClipPolygonVertexes(const VertexPolygon &poly, const Plane &plane, VertexPolygon &out);
// The same with crossing vertexes of the position and the fields of components c only, the
// other fields zero: for a result that keeps no other array.
void ClipPolygonVertexes(const VertexPolygon &poly, const Plane &plane, VertexPolygon &out, UInt c);
// front = the part with positive distance, back = the part with negative distance.
void SplitPolygonVertexes(const VertexPolygon &poly, const Plane &plane, VertexPolygon &front, VertexPolygon &back);

// --- edge outlines ---

struct EdgeOutlineNode {
  Int vertex, edge;
  Flt angle; // interior angle in x/y, in [0, 2 pi)
};

// A closed outline walked along edges; the node list is circular.
struct EdgeOutline {
  Bool anglesValid;
  Int id;
  const Vec *positions; // the geometry's, not owned
  LinkedListOf<EdgeOutlineNode> nodes;
  Int holeState; // 0 undecided, 1 not a hole, 2 a hole

  EdgeOutline() { clear(); }
  EdgeOutline(const EdgeOutline &) = delete;
  EdgeOutline &operator=(const EdgeOutline &) = delete;

  EdgeOutline &clear();
  EdgeOutline &create(const Vec *positions, Int id);
  EdgeOutlineNode &add(Int vertex, Int edge); // at the end; angle 0, the angles left as they were

  void computeAngles();
  void removeNode(LinkedListNode *node);
  // Splices hole in through a bridge from node (of this outline) to holeNode (of hole); both
  // bridge ends then appear twice. hole is left unchanged.
  void joinHole(const EdgeOutline &hole, LinkedListNode *node, LinkedListNode *holeNode);
  Bool isHole();

 private:
  void computeAngle(LinkedListNode *node);
};

// The working state of MeshGeometry::triangulateEdges: the outlines, a grid of the vertexes (a
// vertex leaves it when its last outline node goes), and per vertex the outline of each node on it.
struct OutlineTriangulator {
  struct Tri {
    VecI ind;
    VecI2 id;
  };
  std::vector<std::unique_ptr<EdgeOutline>> outlines;
  const Vec *positions = nullptr;
  Int vertexCount = 0;
  // The grid over the x/y rectangle of the positions, about a cell per vertex.
  Vec2 gridMin = Vec2(0, 0), cellSize = Vec2(1, 1);
  Int gridX = 0, gridY = 0;
  std::vector<std::vector<Int>> cellVertexes;
  std::vector<Byte> inGrid;
  std::vector<std::vector<EdgeOutline *>> vertexOutlines;
  std::vector<Tri> triangles;
  EdgeOutline *current = nullptr;

  // 0: no ear at node; 1: a triangle was cut or a hole joined; 2: the outline is done and removed.
  Int clipEar(LinkedListNode *node, Bool strict);
  void removeNode(LinkedListNode *node);

  void buildGrid();
  Int outlineIndex(const EdgeOutline *o) const;
};

// --- 2D hull ---

struct HullPoint {
  Flt x, y, slope, negY;
};

// The convex hull of the points in x and y, clockwise (y up) from the point of smallest x (then
// smallest y); collinear points are left out and every z is 0.
void ConvexHull2D(Memc<Vec> &hull, const Vec *points, Int count);

} // namespace KV
