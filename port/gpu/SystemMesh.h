// A mesh in system memory for the tools that reorder render meshes: vertexes of one declaration,
// triangles of 32-bit indexes, an attribute per face and the attribute table, face adjacency and
// in-place reordering for the vertex cache. Plain CPU work: no device, no lock; one thread uses a
// mesh at a time.
// Sections: the mesh, the vertex-cache optimiser.
#pragma once
#include "port/gpu/Device.h"

#include <vector>

namespace KV {
namespace GPU {

// --- the mesh ---

// Faces faceStart .. faceStart + faceCount - 1 have the attribute and use only vertexes
// vertexStart .. vertexStart + vertexCount - 1.
struct AttributeRange {
  UInt attribute = 0;
  UInt faceStart = 0, faceCount = 0;
  UInt vertexStart = 0, vertexCount = 0;
};

constexpr UInt NO_FACE = 0xFFFFFFFFu; // adjacency entry of a border edge

class SystemMesh {
 public:
  // Room for the faces and vertexes of the declaration (stream 0 only; the stride is the end of
  // its last element). False, and an empty mesh, without elements or for negative counts.
  Bool create(Int faces, Int vertexes, const VertexElement *elements, Int elementCount);
  void del();

  Int faceCount() const { return Int(attributes_.size()); }
  Int vertexCount() const { return vertexCount_; }
  Int stride() const { return stride_; }
  const std::vector<VertexElement> &declaration() const { return elements_; }

  Byte *vertexes() { return vertexes_.data(); }
  const Byte *vertexes() const { return vertexes_.data(); }
  // Writable faces make the attribute table be computed again.
  UInt *indexes() {
    tableValid_ = false;
    return indexes_.data();
  } // 3 per face
  const UInt *indexes() const { return indexes_.data(); }
  UInt *attributes() {
    tableValid_ = false;
    return attributes_.data();
  } // 1 per face
  const UInt *attributes() const { return attributes_.data(); }

  // Three entries per face: the face across edge (i0, i1), (i1, i2), (i2, i0), or NO_FACE. Edges
  // join where their end positions (POSITION 0) are equal within epsilon on every axis and run in
  // opposite directions; an edge shared by more than two faces joins the first two. False without
  // a FLOAT3 position.
  Bool generateAdjacency(Flt epsilon, std::vector<UInt> &adjacency) const;

  // Reorders the faces for the vertex cache, then the vertexes by first use (unused ones last, in
  // their old order). With sortAttributes the faces are grouped by attribute first (ascending,
  // stable) and each group is optimised on its own; vertexes are never duplicated, so a vertex
  // used by two attributes stays shared. The triangles stay the same set. Then the attribute
  // table is rebuilt. False for indexes outside the vertexes (the mesh unchanged).
  Bool optimizeInPlace(Bool sortAttributes);

  // The ranges of equal attributes of consecutive faces, as the last optimisation left them
  // (before any: computed from the faces).
  const std::vector<AttributeRange> &attributeTable() const;

 private:
  std::vector<VertexElement> elements_;
  Int stride_ = 0, vertexCount_ = 0;
  std::vector<Byte> vertexes_;
  std::vector<UInt> indexes_, attributes_;
  mutable std::vector<AttributeRange> table_; // a cache of the faces' attributes
  mutable Bool tableValid_ = false;

  void buildTable() const;
};

// --- the vertex-cache optimiser ---

// Reorders the triangles of indexes (3 per triangle, every index below vertexCount) in place for a
// small vertex cache: greedy, by scores of cache position and of the triangles a vertex still has.
void OptimizeVertexCache(UInt *indexes, Int triangleCount, Int vertexCount);
// Misses of a FIFO cache of cacheSize entries over the index list.
Int CountCacheMisses(const UInt *indexes, Int indexCount, Int vertexCount, Int cacheSize);

} // namespace GPU
} // namespace KV
