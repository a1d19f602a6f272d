// The math types' constructions from meshes, kept with the meshes so that the foundation does not
// link them: boxes and rectangles from geometry, the ball around a posed box, points on a mesh.
#include "math/Ball.h"
#include "math/Random.h"
#include "math/Triangle.h"
#include "mesh/AnimatedSkeleton.h"
#include "mesh/Mesh.h"
#include "misc/EngineLocks.h"

#include <cstring>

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

namespace {

// The bone matrix a skinned corner follows: its first bone byte when that one weighs at least a
// half, else its second; byte 0 wraps to 255, the root. Bone matrix i lies stride bytes after
// matrix i - 1, so an instance's bone states are read in place, not copied on every call.
struct Skinning {
  const Matrix *bones;
  Int boneCount;
  const Matrix *root;
  size_t stride = sizeof(Matrix);

  Vec apply(const Vec &p, const VecB4 &matrix, Flt blend, const Byte *remap) const {
    Byte b = blend >= 0.5f ? matrix.c[0] : matrix.c[1];
    if (remap) b = remap[b];
    const Int bone = Byte(b - 1);
    if (bone >= boneCount) return p * *root;
    return p * *reinterpret_cast<const Matrix *>(reinterpret_cast<const Byte *>(bones) + size_t(bone) * stride);
  }
};

Vec PointOnGeometry(RandomGenerator &r, const MeshGeometry &g, const Skinning *skin) {
  const Int faces = g.tri.count + g.quad.count;
  if (!g.vtx.pos) return Vec(0, 0, 0);
  const Int face = Int(r.next() % UInt(faces));
  const Bool skinned = skin && g.vtx.matrix && g.vtx.blend;
  auto corner = [&](Int v) {
    if (UInt(v) >= UInt(g.vtx.count)) return Vec(0, 0, 0);
    return skinned ? skin->apply(g.vtx.pos[v], g.vtx.matrix[v], g.vtx.blend[v], nullptr) : g.vtx.pos[v];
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

// Read from the buffers' CPU side; the render is only locked for reading.
Vec PointOnRender(RandomGenerator &r, const MeshRender &src, const Skinning *skin) {
  MeshRender &render = const_cast<MeshRender &>(src);
  DisplayLockScope displayLock; // the buffers' lock state is shared with other readers
  const Int tris = render.idx.idxNum / 3, pos = render.vertexOffset(VTX_POS);
  if (!tris || pos < 0) return Vec(0, 0, 0);
  const Byte *v = render.vtx.lock(LOCK_READ);
  const Byte *in = v ? render.idx.lock(LOCK_READ) : nullptr;
  Vec result(0, 0, 0);
  if (v && in) {
    const Int tri = Int(r.next() % UInt(tris));
    const Int mtx = render.vertexOffset(VTX_MATRIX), blend = render.vertexOffset(VTX_BLEND);
    const Bool skinned = skin && mtx >= 0 && blend >= 0;
    // The bone bytes of a split piece index its own bone list.
    const Byte *remap = nullptr;
    if (skinned && (render.state & RENDER_LOCAL_BONES))
      for (Int s = 0, first = 0; s < render.splitCount; first += render.splits[s++].triCount)
        if (tri < first + render.splits[s].triCount) {
          remap = render.splits[s].bones;
          break;
        }
    Vec p[3];
    for (Int k = 0; k < 3; k++) {
      const Int at = tri * 3 + k;
      UInt index;
      if (render.idx.bit16) {
        UShort s;
        std::memcpy(&s, in + size_t(at) * 2, 2);
        index = s;
      } else {
        std::memcpy(&index, in + size_t(at) * 4, 4);
      }
      p[k] = Vec(0, 0, 0);
      if (index >= UInt(render.vtx.vtxNum)) continue;
      const Byte *vertex = v + size_t(index) * size_t(render.vtx.vtxSize);
      std::memcpy(&p[k], vertex + pos, sizeof(Vec));
      if (skinned) {
        VecB4 matrix;
        Flt weight;
        std::memcpy(&matrix, vertex + mtx, 4);
        std::memcpy(&weight, vertex + blend, 4);
        p[k] = skin->apply(p[k], matrix, weight, remap);
      }
    }
    result = r.pointOnTriangle(Triangle(p[0], p[1], p[2]), true);
  }
  if (v) render.vtx.unlock();
  if (in) render.idx.unlock();
  return result;
}

Vec PointOnMesh(RandomGenerator &r, const MeshLevel &level, const Skinning *skin) {
  const Int n = level.parts.count;
  if (!n) return Vec(0, 0, 0);
  const MeshPart &part = level.parts[Int(r.next() % UInt(n))];
  if (part.geometry.tri.count + part.geometry.quad.count) return PointOnGeometry(r, part.geometry, skin);
  return PointOnRender(r, part.render, skin);
}

} // namespace

Vec RandomGenerator::pointOnMesh(const MeshLevel &level) { return PointOnMesh(*this, level, nullptr); }
Vec RandomGenerator::pointOnMesh(const MeshLevel &level, const Matrix *bones, Int boneCount, const Matrix &root) {
  const Skinning skin{bones, bones ? boneCount : 0, &root};
  return PointOnMesh(*this, level, &skin);
}
Vec RandomGenerator::pointOnMesh(const MeshLevel &level, const SkelInstance *skel) {
  if (!skel) return pointOnMesh(level);
  const Int n = skel->bones.count;
  const Skinning skin{n ? &skel->bones[0].matrix : nullptr, n, &skel->root.matrix, sizeof(BoneState)};
  return PointOnMesh(*this, level, &skin);
}

} // namespace KV
