// The math types' constructions from meshes, kept with the meshes so that the foundation does not
// link them: boxes and rectangles from geometry, the ball around a posed box, points on a mesh.
#include "math/Ball.h"
#include "math/Random.h"
#include "math/Triangle.h"
#include "mesh/AnimatedSkeleton.h"
#include "mesh/Mesh.h"

namespace KV {

Box &Box::fromMesh(const MeshGeometry &geo) {
  if (!geo.computeBox(*this)) *this = Box(Vec(0, 0, 0), Vec(0, 0, 0));
  return *this;
}

Rectangle &Rectangle::fromGeometryXY(const MeshGeometry &geo) {
  geo.boundsXY(*this);
  return *this;
}

Ball &Ball::fromBoxMatrix(const Box &box, const Matrix &root) {
  pos = box.center() * root;
  radius = 0.75f * (box.max - box.min).length() * root.x.length();
  return *this;
}

Ball &Ball::fromBoxMatrix(const Box &box, const SkelInstance &skel) { return fromBoxMatrix(box, skel.root.matrix); }

// Bone matrix i is stride bytes after bone matrix i - 1: the instance form reads its bone states
// in place instead of copying their matrices on every call.
static Vec PointOnMesh(RandomGenerator &r, const MeshLevel &level, const Matrix *bones, Int boneCount,
                       const Matrix *root, size_t stride = sizeof(Matrix)) {
  const Int n = level.parts.count;
  if (!n) return Vec(0, 0, 0);
  const MeshGeometry &g = level.parts[Int(r.next() % UInt(n))].geometry;
  const Int faces = g.tri.count + g.quad.count;
  // Parts that hold only a render mesh are sampled once render meshes can be read back.
  if (!faces || !g.vtx.pos) return Vec(0, 0, 0);
  const Int face = Int(r.next() % UInt(faces));
  const Bool skinned = root && g.vtx.matrix && g.vtx.blend;
  auto corner = [&](Int v) {
    if (UInt(v) >= UInt(g.vtx.count)) return Vec(0, 0, 0);
    Vec p = g.vtx.pos[v];
    if (skinned) {
      const Byte b = g.vtx.blend[v] >= 0.5f ? g.vtx.matrix[v].c[0] : g.vtx.matrix[v].c[1];
      const Int bone = Byte(b - 1); // byte 0 wraps to 255: the root
      p = p * (bone < boneCount ? *reinterpret_cast<const Matrix *>(reinterpret_cast<const Byte *>(bones) + bone * stride)
                                : *root);
    }
    return p;
  };
  if (face < g.tri.count) {
    if (!g.tri.ind) return Vec(0, 0, 0);
    const VecI &t = g.tri.ind[face];
    return r.pointOnTriangle(Triangle(corner(t.x), corner(t.y), corner(t.z)), true);
  }
  if (!g.quad.ind) return Vec(0, 0, 0);
  const VecI4 &q = g.quad.ind[face - g.tri.count];
  Quadrangle quad;
  quad.set(corner(q.x), corner(q.y), corner(q.z), corner(q.w));
  return r.pointOnQuadrangle(quad, true);
}

Vec RandomGenerator::pointOnMesh(const MeshLevel &level) { return PointOnMesh(*this, level, nullptr, 0, nullptr); }
Vec RandomGenerator::pointOnMesh(const MeshLevel &level, const Matrix *bones, Int boneCount, const Matrix &root) {
  return PointOnMesh(*this, level, bones, bones ? boneCount : 0, &root);
}
Vec RandomGenerator::pointOnMesh(const MeshLevel &level, const SkelInstance *skel) {
  if (!skel) return pointOnMesh(level);
  const Int n = skel->bones.count;
  return PointOnMesh(*this, level, n ? &skel->bones[0].matrix : nullptr, n, &skel->root.matrix, sizeof(BoneState));
}

} // namespace KV
