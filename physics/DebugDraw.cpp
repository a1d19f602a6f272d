// Debug drawing of the scene and of physical bodies as wire geometry, through the drawing batch.
// Scene shapes are drawn carried into world space (the same lines as under a draw matrix of their
// pose) and skipped when the view frustum does not see their bounds.
#include "physics/DebugDraw.h"
#include "physics/PhysBody.h"
#include "physics/Physics.h"
#include "graphics/DrawBatch.h"
#include "graphics/Frustum.h"
#include "graphics/ShaderMatrices.h"
#include "math/Shape.h"
#include "misc/EngineLocks.h"
#include "port/physics/Sdk.h"

#include <vector>

namespace KV {

// Turns physics shapes into lines or filled faces for DrawBatch. PhysicsClass::drawDebug walks the
// scene's actors under PhysicsLock and passes their shapes to DrawShape, which culls them and
// applies their pose; PhysBody::draw and PhysMesh::draw work from stored parts, with neither pose
// nor culling. Triangles read out of cooked meshes end up here, where count is in triangles: 2
// need 6 valid indices and give 6 lines, a shared edge being drawn twice.
void DrawPhysTriangles(const Color &color, const Vec *points, const UInt *triangles, Int count, Bool fill,
                       const Matrix *matrix) {
  if (!points || !triangles || count <= 0) return;
  DrawBatch.color(color);
  DrawBatch.begin(VTX_3D_FLAT, fill ? 0 : BATCH_LINES);
  for (Int i = 0; i < count; i++) {
    Vec p[3];
    for (Int j = 0; j < 3; j++) p[j] = matrix ? points[triangles[i * 3 + j]] * *matrix : points[triangles[i * 3 + j]];
    if (fill) {
      DrawBatch.triangle(p[0], p[1], p[2]);
    } else {
      DrawBatch.line(p[0], p[1]);
      DrawBatch.line(p[1], p[2]);
      DrawBatch.line(p[2], p[0]);
    }
  }
  DrawBatch.end();
}

// Either list may be absent as long as the other has faces. As edges, a quad gives its four sides
// and no diagonal, unlike two triangles.
void DrawPhysFaces(const Color &color, const Vec *p, const VecI *tris, Int triCount, const VecI4 *quads, Int quadCount,
                   Bool fill) {
  if (!p || ((!tris || triCount <= 0) && (!quads || quadCount <= 0))) return;
  DrawBatch.color(color);
  DrawBatch.begin(VTX_3D_FLAT, fill ? 0 : BATCH_LINES);
  for (Int i = 0; tris && i < triCount; i++) {
    const VecI &t = tris[i];
    if (fill) {
      DrawBatch.triangle(p[t.x], p[t.y], p[t.z]);
    } else {
      DrawBatch.line(p[t.x], p[t.y]);
      DrawBatch.line(p[t.y], p[t.z]);
      DrawBatch.line(p[t.z], p[t.x]);
    }
  }
  for (Int i = 0; quads && i < quadCount; i++) {
    const VecI4 &q = quads[i];
    if (fill) {
      DrawBatch.quad(p[q.x], p[q.y], p[q.z], p[q.w]);
    } else {
      DrawBatch.line(p[q.x], p[q.y]);
      DrawBatch.line(p[q.y], p[q.z]);
      DrawBatch.line(p[q.z], p[q.w]);
      DrawBatch.line(p[q.w], p[q.x]);
    }
  }
  DrawBatch.end();
}

namespace {
void DrawMeshData(const PhysMesh &m, const Color &color, const Matrix *matrix) {
  std::vector<Vec> points;
  std::vector<UInt> tris;
  // The indices are flat, three a triangle, so 36 of them make 12 triangles.
  if (m.meshData(points, tris)) DrawPhysTriangles(color, points.data(), tris.data(), Int(tris.size() / 3), false, matrix);
}

// The shape's bounds in its own frame; false for a plane, which has none.
Bool LocalBounds(const Phys::Actor *a, Int i, Box &box) {
  switch (a->shapeKind(i)) {
    case Phys::GEOM_SPHERE: {
      Flt r = a->shapeRadius(i);
      box = Box(Vec(-r, -r, -r), Vec(r, r, r));
    } return true;
    case Phys::GEOM_BOX: box = Box(-a->shapeHalfExtents(i), a->shapeHalfExtents(i)); return true;
    case Phys::GEOM_CAPSULE: {
      // shapeHeight leaves out the caps, so the half extent adds a radius: height 1 and radius
      // 0.25 reach 0.75 from the centre.
      Flt r = a->shapeRadius(i), h = a->shapeHeight(i) / 2 + r;
      box = Box(Vec(-r, -h, -r), Vec(r, h, r));
    } return true;
    case Phys::GEOM_CONVEX:
    case Phys::GEOM_MESH: {
      std::vector<Vec> points;
      std::vector<UInt> tris;
      if (a->shapeKind(i) == Phys::GEOM_CONVEX) Phys::MeshData(a->shapeConvex(i), points, tris);
      else Phys::MeshData(a->shapeMesh(i), points, tris);
      // A false result here makes DrawShape skip the view test, not the shape.
      return box.fromPoints(points.data(), Int(points.size()));
    }
    default: return false;
  }
}

void DrawShape(const Phys::Actor *a, Int i, const Color &color, Bool fill) {
  const Matrix pose = a->shapeGlobalPose(i);
  Box bounds;
  // A shape without bounds goes on to be drawn untested, as a plane has to.
  if (LocalBounds(a, i, bounds) && !ViewFrustum.testBoxMatrix(bounds, pose)) return;
  switch (a->shapeKind(i)) {
    case Phys::GEOM_PLANE: {
      // The normal times its distance is a point on the plane: (0, 1, 0) at 2 gives (0, 2, 0).
      Plane p(a->shapeNormal(i) * a->shapeD(i), a->shapeNormal(i));
      Shape(p).transform(pose).plane.drawInfinite(color);
    } break;
    case Phys::GEOM_SPHERE: Ball(a->shapeRadius(i), pose.pos).draw(color, fill); break;
    case Phys::GEOM_BOX: {
      Vec h = a->shapeHalfExtents(i);
      OrientedBox(Box(-h, h), pose).draw(color, fill);
    } break;
    case Phys::GEOM_CAPSULE: {
      Flt r = a->shapeRadius(i);
      // Capsule wants the full height, so both caps are added: 1 with radius 0.25 becomes 1.5. Its
      // axis is the pose's y.
      Capsule(r, a->shapeHeight(i) + 2 * r, pose.pos, pose.y).draw(color, fill);
    } break;
    case Phys::GEOM_CONVEX:
    case Phys::GEOM_MESH: {
      std::vector<Vec> points;
      std::vector<UInt> tris;
      if (a->shapeKind(i) == Phys::GEOM_CONVEX) Phys::MeshData(a->shapeConvex(i), points, tris);
      else Phys::MeshData(a->shapeMesh(i), points, tris);
      // The points are in the shape's own frame, so the pose goes along to carry them into world
      // space.
      DrawPhysTriangles(color, points.data(), tris.data(), Int(tris.size() / 3), fill, &pose);
    } break;
    default: break;
  }
}
} // namespace

void PhysicsClass::drawDebug() {
  if (Phys::Scene *s = PhysicsScene()) {
    // Held for the whole walk, since the actor pointers and shape data are read straight from the
    // scene.
    PhysicsLock.enter();
    const Color white(255, 255, 255, 255);
    for (Int a = 0; a < s->actors(); a++) {
      const Phys::Actor *actor = s->actor(a);
      for (Int i = actor->shapes() - 1; i >= 0; i--) DrawShape(actor, i, white, false);
    }
    PhysicsLock.leave();
  }
  // Runs without a scene too, so the caller is left with an identity draw matrix either way.
  SetDrawMatrixStill(Matrix().identity());
}

void PhysMesh::draw(const Color &color) const {
  if (kind != PHYS_CONVEX && kind != PHYS_MESH) return;
  // The mesh's own geometry is used when there is one; otherwise the triangles are read back
  // through meshData.
  if (universal) DrawMeshGeometry(*universal, color, false);
  else DrawMeshData(*this, color, nullptr);
}

void PhysBody::draw(const Color &color) const {
  for (Int i = parts.count - 1; i >= 0; i--) {
    const PhysPart &p = parts[i];
    // A part that is not a shape is drawn through its mesh, and skipped when that is null.
    if (p.type == PHYS_SHAPE) p.shape.draw(color, false);
    else if (p.mesh) p.mesh->draw(color);
  }
}

} // namespace KV
