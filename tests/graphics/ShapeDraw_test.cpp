// Drawing of the math types over the recording device: what each shape sends to the batch (kind,
// primitive, vertex count) and where its vertices lie.
#include "graphics/Camera.h"
#include "graphics/View.h"
#include "graphics/Display.h"
#include "math/Shape.h"
#include "math/Triangle.h"

#include "BatchFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace KV;
using GPU::RecordingDevice;

namespace {

// Runs one drawing callable at a time through the shared DrawBatch into a recording device and
// rebuilds from the recorded calls what was sent. The helper draw() clears the log, runs the
// callable, then derives kind, primitive, vertex count and positions from the last draw call and
// the stream bound for it. SetUp enlarges the batch first, because a shape split over several
// draws would leave only its tail in the result. The tests compare these results with expected
// counts, or check the positions geometrically against the shape. Some of them also change the
// global view, scale and active camera, which TearDown puts back before the base fixture closes.
class ShapeDraw : public RecordedBatch {
 protected:
  void SetUp() override {
    RecordedBatch::SetUp();
    // One draw per shape: room for every vertex of the largest.
    DrawBatch.releaseBuffers();
    // A full default ball is the largest shape in the table below: 24 * 23 * 6 = 3312 vertices of
    // 12 bytes, about 40 KB, well inside this 1 MB. The size is set between release and create so
    // that the new buffers are made with it.
    DrawBatch.bufferBytes = 1 << 20;
    DrawBatch.createBuffers();
    device.clearCalls();
  }
  void TearDown() override {
    DisplayView = View();
    ViewScreenScale = Vec2(0, 0);
    Camera().makeActive();
    RecordedBatch::TearDown();
  }

  struct Drawn {
    // The zeros are also the result for a callable that draws nothing. Only draws counts over the
    // whole callable; the other three describe its last draw.
    Int kind = 0, primitive = 0, count = 0, draws = 0;
    std::vector<Vec> points; // of the last draw; 2D kinds with z = 0
  };
  // Draws and collects the vertices of the last draw call.
  Drawn draw(const std::function<void()> &f) {
    // Without this, calls left from an earlier draw in the same test would be counted as this
    // one's.
    device.clearCalls();
    f();
    Drawn d;
    std::vector<RecordingDevice::Call> calls = draws();
    d.draws = Int(calls.size());
    // A shape has to end its own batch: a kind still set here means vertices may be waiting that
    // no draw call has sent.
    EXPECT_EQ(DrawBatch.kind, VTX_NONE) << "the batch is left open";
    // Must come before calls.back(), which is undefined on an empty vector.
    if (calls.empty()) return d;
    const RecordingDevice::Call &c = calls.back();
    d.primitive = c.a;
    std::vector<RecordingDevice::Call> streams = device.callsOf(RecordingDevice::CALL_STREAM);
    Int stride = Int(streams.back().c);
    // The kind is inferred from the vertex size: two floats (8 bytes) are flat 2D, three (12
    // bytes) flat 3D. Another stride gives 0, which matches no expected kind.
    d.kind = stride == 8 ? VTX_2D_FLAT : stride == 12 ? VTX_3D_FLAT : 0;
    Int prims = Int(c.c);
    // The device records primitives, not vertices, so the count is worked back. Lists use 2 or 3
    // vertices per primitive; a line strip has one more vertex than lines and a triangle strip two
    // more than triangles. A rectangle's outline of 4 lines gives 5, its filled form of 2
    // triangles gives 4.
    d.count = c.a == GPU::PRIM_LINELIST ? prims * 2 : c.a == GPU::PRIM_TRIANGLELIST ? prims * 3 : prims + (c.a == GPU::PRIM_LINESTRIP ? 1 : 2);
    // Reading starts at the first byte of the buffer, so the positions are right only for a draw
    // whose vertices begin there.
    const Byte *bytes = RecordingDevice::bufferBytes(DrawBatch.vertexBuffer.buffer)->data();
    for (Int i = 0; i < d.count; i++) {
      const Flt *f = reinterpret_cast<const Flt *>(bytes + i * stride);
      d.points.push_back(stride == 8 ? Vec(f[0], f[1], 0) : Vec(f[0], f[1], f[2]));
    }
    return d;
  }
};

const Color Red(255, 0, 0, 255);

// --- what each shape sends ---

struct CountCase {
  const char *name;
  std::function<void()> draw;
  Int kind, primitive, count;
};

TEST_F(ShapeDraw, EveryShapeSendsItsKindPrimitiveAndVertexCount) {
  const Vec up(0, 1, 0), o(0, 0, 0);
  Quadrangle q;
  q.set(Vec(0, 0, 0), Vec(1, 0, 0), Vec(1, 0, 1), Vec(0, 0, 1));
  // Filled meshes count 6 vertices per cell, two triangles each. A ball of 24 rings has 23 bands,
  // hence 24 * 23 * 6; its wire form has 24 * 23 meridian pieces and 24 * 22 ring pieces, as the
  // two poles have no ring, with 2 vertices each. A circle or cone asked for fewer than 3 steps
  // still gets 3.
  const CountCase cases[] = {
      {"point 2D", [] { Vec2(0, 0).drawPoint(Red, 0.1f); }, VTX_2D_FLAT, GPU::PRIM_TRIANGLESTRIP, 4},
      {"edge", [] { Edge(Vec(0, 0, 0), Vec(1, 2, 3)).draw(Red); }, VTX_3D_FLAT, GPU::PRIM_LINELIST, 2},
      {"rect filled", [] { Rectangle(0, 0, 1, 1).draw(Red, true); }, VTX_2D_FLAT, GPU::PRIM_TRIANGLESTRIP, 4},
      {"rect outline", [] { Rectangle(0, 0, 1, 1).draw(Red, false); }, VTX_2D_FLAT, GPU::PRIM_LINESTRIP, 5},
      {"quadrangle filled", [&] { q.draw(Red, true); }, VTX_3D_FLAT, GPU::PRIM_TRIANGLESTRIP, 4},
      {"quadrangle outline", [&] { q.draw(Red, false); }, VTX_3D_FLAT, GPU::PRIM_LINESTRIP, 5},
      {"box filled", [] { Box(Vec(0, 0, 0), Vec(1, 1, 1)).draw(Red, true); }, VTX_3D_FLAT, GPU::PRIM_TRIANGLELIST, 36},
      {"box wire", [] { Box(Vec(0, 0, 0), Vec(1, 1, 1)).draw(Red, false); }, VTX_3D_FLAT, GPU::PRIM_LINELIST, 24},
      {"ball filled", [] { Ball(1, Vec(0, 0, 0)).draw(Red, true); }, VTX_3D_FLAT, GPU::PRIM_TRIANGLELIST, 24 * 23 * 6},
      {"ball wire", [] { Ball(1, Vec(0, 0, 0)).draw(Red, false); }, VTX_3D_FLAT, GPU::PRIM_LINELIST, (24 * 23 + 24 * 22) * 2},
      // (-1, 2): 24 meridian steps and 3 rings.
      {"ball (-1, 2)", [] { Ball(1, Vec(0, 0, 0)).draw(Red, true, VecI2(-1, 2)); }, VTX_3D_FLAT, GPU::PRIM_TRIANGLELIST, 24 * 2 * 6},
      {"circle filled", [] { Circle(1, Vec2(0, 0)).draw(Red, true); }, VTX_2D_FLAT, GPU::PRIM_TRIANGLELIST, 96 * 3},
      {"circle wire 5", [] { Circle(1, Vec2(0, 0)).draw(Red, false, 5); }, VTX_2D_FLAT, GPU::PRIM_LINELIST, 10},
      {"circle detail 1", [] { Circle(1, Vec2(0, 0)).draw(Red, false, 1); }, VTX_2D_FLAT, GPU::PRIM_LINELIST, 6},
      {"tube filled", [&] { Tube(1, 2, o, up).draw(Red, true); }, VTX_3D_FLAT, GPU::PRIM_TRIANGLELIST, 24 * 6},
      {"tube wire", [&] { Tube(1, 2, o, up).draw(Red, false, 8); }, VTX_3D_FLAT, GPU::PRIM_LINELIST, 8 * 6},
      {"cone filled", [&] { Cone(1, 0.5f, 2, o, up).draw(Red, true); }, VTX_3D_FLAT, GPU::PRIM_TRIANGLELIST, 24 * 6},
      {"cone wire", [&] { Cone(1, 0.5f, 2, o, up).draw(Red, false, 2); }, VTX_3D_FLAT, GPU::PRIM_LINELIST, 3 * 6},
      // (-1, -1): a 12 x 12 mesh.
      {"torus filled", [&] { Torus(2, 0.5f, o, up).draw(Red, true); }, VTX_3D_FLAT, GPU::PRIM_TRIANGLELIST, 144 * 6},
      {"torus wire", [&] { Torus(2, 0.5f, o, up).draw(Red, false); }, VTX_3D_FLAT, GPU::PRIM_LINELIST, 144 * 4},
      {"pyramid filled", [] { Pyramid(OrientationPos(Vec(0, 0, 1), Vec(0, 1, 0), Vec(0, 0, 0)), 1, 1).draw(Red, true); }, VTX_3D_FLAT, GPU::PRIM_TRIANGLELIST, 18},
      {"pyramid wire", [] { Pyramid(OrientationPos(Vec(0, 0, 1), Vec(0, 1, 0), Vec(0, 0, 0)), 1, 1).draw(Red, false); }, VTX_3D_FLAT, GPU::PRIM_LINELIST, 16},
      {"plane filled", [&] { Plane(o, up).draw(Red, 1, true); }, VTX_3D_FLAT, GPU::PRIM_TRIANGLESTRIP, 4},
      // Resolution -1 is a 16 by 16 grid, 1 a 2 by 2 grid: n + 1 lines each way.
      {"plane grid -1", [&] { Plane(o, up).draw(Red, 1, false); }, VTX_3D_FLAT, GPU::PRIM_LINELIST, 17 * 2 * 2},
      {"plane grid 1", [&] { Plane(o, up).draw(Red, 1, false, 1); }, VTX_3D_FLAT, GPU::PRIM_LINELIST, 3 * 2 * 2},
      {"plane infinite", [&] { Plane(o, up).drawInfinite(Red); }, VTX_3D_FLAT, GPU::PRIM_LINELIST, 33 * 2 * 2},
  };
  for (const CountCase &c : cases) {
    Drawn d = draw(c.draw);
    EXPECT_EQ(d.draws, 1) << c.name;
    EXPECT_EQ(d.kind, c.kind) << c.name;
    EXPECT_EQ(d.primitive, c.primitive) << c.name;
    EXPECT_EQ(d.count, c.count) << c.name;
    // The colour's 255 is read back as 1, and the first vertex stands for the whole shape.
    EXPECT_EQ(colorAt(0).x, 1) << c.name;
  }
}

TEST_F(ShapeDraw, ShapeUnionDrawsEachKindWithItsDefaults) {
  const Vec up(0, 1, 0), o(0, 0, 0);
  struct UnionCase {
    Shape shape;
    Int draws, count; // of the last draw
  };
  const UnionCase cases[] = {
      {Shape(Edge(o, up)), 1, 2},
      {Shape(Rectangle(0, 0, 1, 1)), 1, 4},
      {Shape(Box(o, Vec(1, 1, 1))), 1, 36},
      {Shape(Circle(1, Vec2(0, 0))), 1, 96 * 3},
      {Shape(Ball(1, o)), 1, 24 * 23 * 6},
      {Shape(Tube(1, 2, o, up)), 1, 24 * 6},
      {Shape(Torus(2, 0.5f, o, up)), 1, 144 * 6},
      // The tube and two caps of (24, 8): 24 steps by 7 bands each.
      {Shape(Capsule(0.5f, 3, o, up)), 3, 24 * 7 * 6},
      {Shape(Plane(o, up)), 1, 4},
      {Shape(), 0, 0},
  };
  for (const UnionCase &c : cases) {
    Drawn d = draw([&] { c.shape.draw(Red, true); });
    EXPECT_EQ(d.draws, c.draws) << c.shape.type;
    EXPECT_EQ(d.count, c.count) << c.shape.type;
  }
  Drawn d = draw([&] { Shape(Plane(o, up)).draw(Red, false); });
  EXPECT_EQ(d.count, 17 * 2 * 2); // a grid of side 2 * 10 at the default resolution
  for (const Vec &p : d.points) EXPECT_LE(std::fabs(p.x), 10.0001f);
}

// --- where the vertices lie ---

TEST_F(ShapeDraw, PointIsASquareOfHalfSizeR) {
  Drawn d = draw([] { Vec2(0.5f, -0.25f).drawPoint(Red, 0.1f); });
  // Fatal on purpose: the loop below indexes four points.
  ASSERT_EQ(d.count, 4);
  // Strip order: upper left, upper right, lower left, lower right, with y pointing up. The first
  // is (0.5 - 0.1, -0.25 + 0.1).
  const Vec expected[4] = {Vec(0.4f, -0.15f, 0), Vec(0.6f, -0.15f, 0), Vec(0.4f, -0.35f, 0), Vec(0.6f, -0.35f, 0)};
  for (Int i = 0; i < 4; i++) EXPECT_LT(Distance(d.points[i], expected[i]), 1e-6f) << i;
}

TEST_F(ShapeDraw, PointIn3DIsProjectedOrSkippedBehindTheViewer) {
  DisplayView.screenRect = Rectangle(-1, -1, 1, 1);
  DisplayView.centre = Vec2(0, 0);
  DisplayView.mode = 0;
  DisplayView.from = 0.05f;
  ViewScreenScale = Vec2(1, 1); // tan of half the field over half the extent
  Camera c;
  c.matrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
  c.makeActive();
  // With a scale of 1 the projection is x / z and y / z: (1 / 2, 0.5 / 2) = (0.5, 0.25). The
  // radius is applied after it, so depth does not shrink the square, and points[0] is its upper
  // left corner.
  Drawn d = draw([] { Vec(1, 0.5f, 2).drawPoint(Red, 0.1f); });
  ASSERT_EQ(d.count, 4);
  EXPECT_NEAR(d.points[0].x, 0.5f - 0.1f, 1e-5f);
  EXPECT_NEAR(d.points[0].y, 0.25f + 0.1f, 1e-5f);
  EXPECT_EQ(draw([] { Vec(0, 0, -1).drawPoint(Red, 0.1f); }).draws, 0);
  EXPECT_EQ(draw([] { Vec(0, 0, 0.01f).drawPoint(Red, 0.1f); }).draws, 0); // nearer than the near distance
}

TEST_F(ShapeDraw, BoxFacesPointOutwards) {
  const Box box(Vec(-1, 0, 2), Vec(1, 3, 2.5f));
  Drawn d = draw([&] { box.draw(Red, true); });
  ASSERT_EQ(d.count, 36);
  for (Int t = 0; t < 12; t++) {
    const Vec &a = d.points[t * 3], &b = d.points[t * 3 + 1], &c = d.points[t * 3 + 2];
    // Taken from the box's centre, not the origin, since this box lies off the origin.
    Vec outward = (a + b + c) / 3 - box.center();
    // The cross product of two successive edges is the normal given by the winding order. A
    // positive dot product means it points away from the centre; a swapped pair of vertices would
    // turn the sign.
    EXPECT_GT(Dot(Cross(b - a, c - b), outward), 0) << t;
  }
  // Oriented: the same faces under a rotation.
  Matrix m;
  m.setRotateY(0.7f);
  m.pos = Vec(5, 0, 0);
  OrientedBox ob(box, m);
  d = draw([&] { ob.draw(Red, true); });
  for (Int t = 0; t < 12; t++) {
    const Vec &a = d.points[t * 3], &b = d.points[t * 3 + 1], &c = d.points[t * 3 + 2];
    EXPECT_GT(Dot(Cross(b - a, c - b), (a + b + c) / 3 - ob.center()), 0) << t;
  }
}

TEST_F(ShapeDraw, RoundShapesLieOnTheirSurfaces) {
  // The axis is oblique, so a shape that ignored it or assumed a coordinate axis would miss its
  // surface.
  const Vec centre(1, 2, 3), up = Normalize(Vec(1, 1, 0));
  Drawn ball = draw([&] { Ball(2, centre).draw(Red, false, VecI2(8, 5)); });
  // Keeps the loop below from passing on an empty list.
  ASSERT_GT(ball.count, 0);
  for (const Vec &p : ball.points) EXPECT_NEAR(Distance(p, centre), 2, 1e-5f);

  Drawn cap = draw([&] { Ball(2, centre).drawSegment(Red, 0, PI_2, up, true, VecI2(8, 4)); });
  // 4 rings make 3 bands: 8 * 3 cells of 6 vertices, 144.
  ASSERT_EQ(cap.count, 8 * 3 * 6);
  for (const Vec &p : cap.points) {
    EXPECT_NEAR(Distance(p, centre), 2, 1e-5f);
    EXPECT_GE(Dot(p - centre, up), -1e-5f); // the upper half only
  }

  const Tube tube(0.5f, 4, centre, up);
  Drawn t = draw([&] { tube.draw(Red, true, 6); });
  for (const Vec &p : t.points) {
    EXPECT_NEAR(DistPointLine(p, centre, up), 0.5f, 1e-5f);
    // The height of 4 is centred, so both end rings lie 2 from the middle plane, and a side wall
    // has vertices only on those rings.
    EXPECT_NEAR(std::fabs(DistPointPlane(p, centre, up)), 2, 1e-5f);
  }

  const Torus torus(3, 0.5f, centre, up);
  Drawn r = draw([&] { torus.draw(Red, false, 10, 7); });
  for (const Vec &p : r.points) {
    Vec inPlane = ProjectOnPlane(p - centre, up);
    // The nearest point of the ring's centre line: drop the part along the axis, then stretch the
    // rest to the ring radius 3. The vertex must lie one tube radius from it. The in-plane part is
    // at least 3 - 0.5 long, so normalizing it is well defined.
    Vec ring = Normalize(inPlane) * 3 + centre;
    EXPECT_NEAR(Distance(p, ring), 0.5f, 1e-4f);
  }

  Drawn c = draw([] { Circle(0.5f, Vec2(1, 1)).draw(Red, false, 7); });
  for (const Vec &p : c.points) EXPECT_NEAR(Distance(Vec2(p.x, p.y), Vec2(1, 1)), 0.5f, 1e-5f);
  // The outline closes on its first point exactly.
  EXPECT_EQ(c.points.front().x, c.points.back().x);
  EXPECT_EQ(c.points.front().y, c.points.back().y);
}

TEST_F(ShapeDraw, PlaneGridStaysFixedWhileTheCameraMovesWithinACell) {
  Display.settings.viewFar = 32; // cells of 2 at resolution 32
  const Plane plane(Vec(0, 1, 0), Vec(0, 1, 0));
  auto gridAt = [&](const Vec &eye) {
    Camera c;
    c.matrix.pos = eye;
    c.makeActive();
    return draw([&] { plane.drawInfinite(Red); }).points;
  };
  // The grid snaps to the nearest multiple of 2. Eyes at x 0.3 and 0.8 both round to 0, as do z
  // 0.2 and -0.7, while x 1.2 is past the half cell at 1 and rounds to 2. The differing heights 5
  // and 9 must not matter.
  std::vector<Vec> a = gridAt(Vec(0.3f, 5, 0.2f)), b = gridAt(Vec(0.8f, 9, -0.7f)), c = gridAt(Vec(1.2f, 5, 0));
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); i++) EXPECT_LT(Distance(a[i], b[i]), 1e-5f) << i;
  Bool moved = false;
  // Vertices are compared by index, so a shift of one cell shows as a distance of 2; 1.9 leaves
  // room for rounding.
  for (size_t i = 0; i < a.size(); i++) moved |= Distance(a[i], c[i]) > 1.9f;
  EXPECT_TRUE(moved) << "past half a cell the grid moves by a whole cell";
  // The height comes from the plane at y = 1, not from the eye.
  for (const Vec &p : a) EXPECT_NEAR(p.y, 1, 1e-5f);
}

} // namespace
