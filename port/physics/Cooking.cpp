// Cooking: convex hulls and triangle meshes into our cooked bytes and back into meshes, and the
// serialised Bullet tree of a triangle mesh.
#include "port/physics/Bullet.h"

#include <LinearMath/btConvexHullComputer.h>

#include <cmath>
#include <cstring>

namespace KV {
namespace Phys {

namespace {

// The two kinds share one layout: tag, version, point count, triangle count, points, triangles.
// The tag is what stops a convex mesh from loading as a triangle mesh or the reverse.
const Byte CONVEX_TAG[4] = {'C', 'V', 'X', 'M'}, MESH_TAG[4] = {'T', 'R', 'I', 'M'};
constexpr UInt COOKED_VERSION = 1;
constexpr UInt CHUNK = 4096; // elements read at a time, so a damaged count can't ask for a huge block first

// Expects triangleCount * 3 readable indices and a positive count.
Bool IndicesValid(const UInt *triangles, Int triangleCount, Int count) {
  for (Int i = 0; i < triangleCount * 3; i++)
    if (triangles[i] >= UInt(count)) return false;
  return true;
}

void Write(Stream &out, const Byte tag[4], const std::vector<Vec> &points, const std::vector<UInt> &triangles) {
  out.storeBuffer(tag, 4);
  out.storeDword(COOKED_VERSION);
  out.storeDword(UInt(points.size()));
  out.storeDword(UInt(triangles.size() / 3));
  if (!points.empty()) out.storeBuffer(points.data(), UInt(points.size() * sizeof(Vec)));
  if (!triangles.empty()) out.storeBuffer(triangles.data(), UInt(triangles.size() * sizeof(UInt)));
}

// Adds up the signed volumes of the tetrahedra between the origin and each triangle; parts outside
// the hull cancel, provided the triangles all wind the same way. For corners at the origin and at
// 1 on each axis, three faces contain the origin and give 0, the fourth gives 1, and the volume is
// 1/6. The absolute value makes inward and outward winding equal.
Flt HullVolume(const std::vector<Vec> &p, const std::vector<UInt> &t) {
  Dbl v = 0;
  for (size_t i = 0; i + 2 < t.size(); i += 3) v += Dot(p[t[i]], Cross(p[t[i + 1]], p[t[i + 2]]));
  return Flt(std::fabs(v) / 6);
}

template <typename T> Bool ReadArray(Stream &in, std::vector<T> &out, UInt count) {
  out.clear();
  while (out.size() < count) {
    // A count of 10000 is read as 4096, 4096 and 1808 elements. A stream that ends early fails at
    // the first short block, before the rest is allocated.
    size_t at = out.size(), n = std::min<size_t>(CHUNK, count - at);
    out.resize(at + n);
    in.readBuffer(&out[at], UInt(n * sizeof(T)));
    if (in.readFailed()) return false;
  }
  return true;
}

// The header and arrays; false for another tag or version, a cut stream or bad indices.
Bool Read(Stream &in, const Byte tag[4], std::vector<Vec> &points, std::vector<UInt> &triangles) {
  Byte got[4];
  in.readBuffer(got, 4);
  // The reads follow the order in which Write stored the fields.
  UInt version = in.readDword(), count = in.readDword(), triangleCount = in.readDword();
  if (in.readFailed() || std::memcmp(got, tag, 4) != 0 || version != COOKED_VERSION) return false;
  // The limits keep triangleCount * 3 and the casts to Int below from overflowing. A triangle
  // count of 0 passes here; the two create functions turn it away.
  if (count == 0 || count > 0x7FFFFFFF / sizeof(Vec) || triangleCount > 0x7FFFFFFF / 12) return false;
  if (!ReadArray(in, points, count) || !ReadArray(in, triangles, triangleCount * 3)) return false;
  for (const Vec &p : points)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
  return IndicesValid(triangles.data(), Int(triangleCount), Int(count));
}

} // namespace

// --- cooking ---

namespace {
// Points that aren't finite (or are beyond any world) make the hull builder loop and the tree
// meaningless: such input cooks nothing.
Bool PointsSound(const Vec *points, Int count) {
  for (Int i = 0; i < count; i++) {
    const Vec &v = points[i];
    // Written as a negated "within range" because comparisons with NaN are false, so NaN is
    // refused as well.
    if (!(std::fabs(v.x) <= 1e18f && std::fabs(v.y) <= 1e18f && std::fabs(v.z) <= 1e18f)) return false;
  }
  return true;
}
} // namespace

// Makes a hull from the points when asked to, or when no triangles are given; otherwise the
// caller's points and triangles are stored as they are. The result is not checked for convexity in
// the second case.
Bool CookConvexMesh(const Vec *points, Int count, const UInt *triangles, Int triangleCount, Bool computeHull, Stream &out) {
  if (!points || count <= 0 || !PointsSound(points, count)) return false;
  std::vector<Vec> p;
  std::vector<UInt> t;
  if (computeHull || !triangles || triangleCount <= 0) {
    btConvexHullComputer hull;
    // Bullet walks the points by stride from the first x, so each Vec must begin with x, y and z
    // in a row. The two zeros mean the hull is not shrunk.
    hull.compute(&points[0].x, sizeof(Vec), count, 0, 0);
    for (Int i = 0; i < hull.vertices.size(); i++) p.push_back(FromBt(hull.vertices[i]));
    for (Int f = 0; f < hull.faces.size(); f++) {
      // A face is known by one of its edges, and the rest are reached by following it round.
      const btConvexHullComputer::Edge *first = &hull.edges[hull.faces[f]];
      const btConvexHullComputer::Edge *e = first->getNextEdgeOfFace();
      Int a = first->getSourceVertex();
      // Cuts the face into a fan around its first corner. For a quad v0 to v3, the walk starts at
      // the second edge and gives v0, v1, v2 and then v0, v2, v3; it stops before the last edge,
      // which leads back to v0. A face of n corners gives n - 2 triangles.
      for (; e->getNextEdgeOfFace() != first; e = e->getNextEdgeOfFace()) {
        t.push_back(UInt(a));
        t.push_back(UInt(e->getSourceVertex()));
        t.push_back(UInt(e->getTargetVertex()));
      }
    }
  } else {
    if (!IndicesValid(triangles, triangleCount, count)) return false;
    p.assign(points, points + count);
    t.assign(triangles, triangles + triangleCount * 3);
  }
  // Flat or collinear input has no volume and is refused before anything is written.
  if (t.empty() || !(HullVolume(p, t) > 0)) return false;
  Write(out, CONVEX_TAG, p, t);
  return true;
}

// Unlike the convex case there is no volume test, so open and flat surfaces are accepted.
Bool CookTriangleMesh(const Vec *points, Int count, const UInt *triangles, Int triangleCount, Stream &out) {
  if (!points || count <= 0 || !triangles || triangleCount <= 0 || !IndicesValid(triangles, triangleCount, count) ||
      !PointsSound(points, count))
    return false;
  Write(out, MESH_TAG, std::vector<Vec>(points, points + count), std::vector<UInt>(triangles, triangles + triangleCount * 3));
  return true;
}

// --- meshes ---

ConvexMesh *CreateConvexMesh(Stream &in) {
  auto *m = new ConvexMesh;
  if (!Read(in, CONVEX_TAG, m->points, m->triangles) || m->triangles.empty()) {
    delete m;
    return nullptr;
  }
  // The volume is not in the cooked bytes; it is worked out again on each load.
  m->volume = HullVolume(m->points, m->triangles);
  return m;
}

TriangleMesh *CreateTriangleMesh(Stream &in) {
  auto *m = new TriangleMesh;
  if (!Read(in, MESH_TAG, m->points, m->triangles) || m->triangles.empty()) {
    delete m;
    return nullptr;
  }
  // Bullet's array keeps pointers into m->points and m->triangles instead of copying them, so
  // neither vector may be resized or reallocated while the shape is in use.
  m->array.reset(new btTriangleIndexVertexArray(Int(m->triangles.size() / 3), reinterpret_cast<int *>(m->triangles.data()),
                                                3 * sizeof(UInt), Int(m->points.size()), &m->points[0].x, sizeof(Vec)));
  // The tree is built here, on load, with quantised boxes.
  m->shape.reset(new btBvhTriangleMeshShape(m->array.get(), true, true));
  m->shape->setMargin(0.005f);
  return m;
}

void ReleaseConvexMesh(ConvexMesh *mesh) { delete mesh; }
void ReleaseTriangleMesh(TriangleMesh *mesh) { delete mesh; }

// Copies both arrays out, replacing what the vectors held. The mesh must not be null.
void MeshData(const ConvexMesh *mesh, std::vector<Vec> &points, std::vector<UInt> &triangles) {
  points = mesh->points;
  triangles = mesh->triangles;
}
void MeshData(const TriangleMesh *mesh, std::vector<Vec> &points, std::vector<UInt> &triangles) {
  points = mesh->points;
  triangles = mesh->triangles;
}

// --- Bullet's serialised tree ---

Bool SerializeTriangleTree(const Vec *points, Int count, const UInt *triangles, Int triangleCount, std::vector<Byte> &out,
                           Int &offset) {
  out.clear();
  offset = 0;
  if (!points || count <= 0 || !triangles || triangleCount <= 0 || !IndicesValid(triangles, triangleCount, count)) return false;
  btTriangleIndexVertexArray array(triangleCount, reinterpret_cast<int *>(const_cast<UInt *>(triangles)), 3 * sizeof(UInt),
                                   count, const_cast<btScalar *>(&points[0].x), sizeof(Vec));
  btBvhTriangleMeshShape shape(&array, true, true);
  btOptimizedBvh *bvh = shape.getOptimizedBvh();
  if (!bvh) return false;
  UInt size = bvh->calculateSerializeBufferSize();
  // The 16 extra bytes leave room to move the start up to an aligned address.
  out.resize(size + 16);
  // An address ending in 4 gives an offset of 12; one already aligned gives 0, thanks to the final
  // mask. The offset fits this buffer's address, so a copy of the bytes elsewhere may need
  // another.
  offset = Int((16 - (reinterpret_cast<UIntPtr>(out.data()) & 15)) & 15);
  if (!bvh->serializeInPlace(out.data() + offset, size, false)) {
    out.clear();
    offset = 0;
    return false;
  }
  // Shrinking a vector does not move its storage, so the alignment found above still holds.
  out.resize(offset + size);
  return true;
}

Bool RayOnSerializedTree(const Vec *points, Int count, const UInt *triangles, Int triangleCount, Byte *tree, Int size,
                         const Vec &from, const Vec &to, Int &triangle) {
  // The tree is opened inside the caller's buffer, not copied, so the buffer must be writable and
  // aligned and must stay in place until the ray is done. The points and triangles have to be the
  // ones the tree was made from, because its leaves hold just triangle indices.
  btOptimizedBvh *bvh = btOptimizedBvh::deSerializeInPlace(tree, UInt(size), false);
  if (!bvh) return false;
  btTriangleIndexVertexArray array(triangleCount, reinterpret_cast<int *>(const_cast<UInt *>(triangles)), 3 * sizeof(UInt),
                                   count, const_cast<btScalar *>(&points[0].x), sizeof(Vec));
  // The last argument keeps the shape from building a tree of its own; the one from the buffer is
  // attached next and remains the caller's.
  btBvhTriangleMeshShape shape(&array, true, false);
  shape.setOptimizedBvh(bvh);
  btCollisionObject object;
  object.setCollisionShape(&shape);
  struct Closest : btCollisionWorld::ClosestRayResultCallback {
    Int tri = -1;
    using ClosestRayResultCallback::ClosestRayResultCallback;
    btScalar addSingleResult(btCollisionWorld::LocalRayResult &r, bool world) override {
      // Bullet reports a triangle when it is nearer than the last one, so the index left at the
      // end belongs to the closest hit.
      if (r.m_localShapeInfo) tri = r.m_localShapeInfo->m_triangleIndex;
      return ClosestRayResultCallback::addSingleResult(r, world);
    }
  } closest(ToBt(from), ToBt(to));
  btCollisionWorld::rayTestSingle(btTransform(btMatrix3x3::getIdentity(), ToBt(from)), btTransform(btMatrix3x3::getIdentity(), ToBt(to)),
                                  &object, &shape, btTransform::getIdentity(), closest);
  // Stays -1 when the ray misses.
  triangle = closest.tri;
  return closest.hasHit();
}

} // namespace Phys
} // namespace KV
