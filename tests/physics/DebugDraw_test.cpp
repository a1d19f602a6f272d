// Debug drawing over the recording device: what the scene and a body send to the batch.
#include "PhysFixtures.h"
#include "physics/DebugDraw.h"
#include "physics/Physics.h"
#include "physics/Actor.h"

#include "graphics/BatchFixture.h"
#include "graphics/Camera.h"
#include "graphics/Frustum.h"
#include "graphics/ShaderMatrices.h"

namespace KV {
namespace Test {

class PhysicsDraw : public RecordedBatch {
 protected:
  void SetUp() override {
    RecordedBatch::SetUp();
    DrawBatch.releaseBuffers();
    DrawBatch.bufferBytes = 1 << 20;
    DrawBatch.createBuffers();
    device.clearCalls();
  }
  std::vector<Vec> lastPoints() {
    std::vector<Vec> out;
    std::vector<GPU::RecordingDevice::Call> calls = draws();
    if (calls.empty()) return out;
    const Vtx3DFlat *v = vertices<Vtx3DFlat>();
    const GPU::RecordingDevice::Call &c = calls.back();
    const Int prims = Int(c.c);
    const Int count = c.a == GPU::PRIM_LINELIST       ? prims * 2
                      : c.a == GPU::PRIM_TRIANGLELIST ? prims * 3
                                                      : prims + (c.a == GPU::PRIM_LINESTRIP ? 1 : 2);
    for (Int i = 0; i < count; i++) out.push_back(v[i].pos);
    return out;
  }
};

TEST_F(PhysicsDraw, NothingWithoutPhysics) {
  Physics.drawDebug();
  EXPECT_TRUE(draws().empty());
  DrawPhysTriangles(Color(255, 0, 0), nullptr, nullptr, 0, false);
  EXPECT_TRUE(draws().empty());
}

TEST_F(PhysicsDraw, BoxEdgesInWorldSpace) {
  ASSERT_TRUE(Physics.createTry(1, false, Str(u"Bin")));
  {
    Actor box;
    ASSERT_TRUE(box.createTry(Box(Vec(0.5f, 1.5f, 2.5f), Vec(1.5f, 2.5f, 3.5f)), 0));
    const Frustum saved = ViewFrustum;
    ViewFrustum.setFromBox(Box(Vec(-10, -10, -10), Vec(10, 10, 10)));
    Physics.drawDebug();
    ViewFrustum = saved;
    std::vector<Vec> p = lastPoints();
    ASSERT_GE(p.size(), 8u);
    for (const Vec &v : p) {
      // On an edge: two coordinates on the box's faces.
      Int onFaces = 0;
      for (Int a = 0; a < 3; a++) {
        Flt c = (&v.x)[a], centre = Flt(a) + 1;
        onFaces += std::fabs(std::fabs(c - centre) - 0.5f) < 1e-4f;
        EXPECT_LE(std::fabs(c - centre), 0.5f + 1e-4f);
      }
      EXPECT_GE(onFaces, 2) << v.x << " " << v.y << " " << v.z;
    }
    Vec4 white = colorAt(0);
    EXPECT_FLOAT_EQ(white.x, 1);
    EXPECT_FLOAT_EQ(white.w, 1);
  }
  Physics.del();
}

TEST_F(PhysicsDraw, BodyMeshAsLines) {
  ASSERT_TRUE(Physics.createTry(1, false, Str(u"Bin")));
  {
    PhysBody b;
    ByteWriter w;
    MeshPartV3(w, PHYS_MESH, 0, CookedQuad(1));
    File f(w.b.data(), Long(w.b.size()));
    ASSERT_TRUE(b.newPart().load(f));
    device.clearCalls();
    b.draw(Color(0, 255, 0));
    EXPECT_EQ(lastPoints().size(), 12u); // two triangles, three edges each
  }
  Physics.del();
}

TEST_F(PhysicsDraw, ShapesOutsideTheViewAreSkipped) {
  ASSERT_TRUE(Physics.createTry(1, false, Str(u"Bin")));
  {
    Actor box;
    ASSERT_TRUE(box.createTry(Box(Vec(-0.5f, -0.5f, -0.5f), Vec(0.5f, 0.5f, 0.5f)), 0));
    // A view that sees only the box around (100, 0, 0).
    const Frustum saved = ViewFrustum;
    ViewFrustum.setFromBox(Box(Vec(99, -1, -1), Vec(101, 1, 1)));
    device.clearCalls();
    Physics.drawDebug();
    EXPECT_TRUE(draws().empty());
    box.setPosition(Vec(100, 0, 0));
    Physics.drawDebug();
    EXPECT_FALSE(draws().empty());
    ViewFrustum = saved;
    EXPECT_EQ(CurrentDrawMatrix.pos, Vec(0, 0, 0)); // reset at the end
  }
  Physics.del();
}

} // namespace Test
} // namespace KV
