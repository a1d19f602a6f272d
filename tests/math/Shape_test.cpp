// The shape union: kinds and names, the file form (a hand-made fixture, round trips, bad input),
// per-kind geometry, the text form, the pair tables (symmetry and agreement with the direct
// functions), and the shapes built around segments.
#include "math/Shape.h"
#include "GeometryCheck.h"
#include "misc/File.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace KV;
using namespace KV::check;

namespace {

std::u16string Text(const Str &s) { return std::u16string(s.text()); }

// Serialises the shape through an in-memory file. The buffer is sized from the file after the
// write, and the position must go back to 0 before the read, because saving leaves it at the end.
std::vector<Byte> Saved(const Shape &s) {
  File f;
  f.writeMemory();
  s.save(f);
  std::vector<Byte> out(size_t(f.size()));
  f.pos(0);
  f.get(out.data(), Int(out.size()));
  return out;
}

// Passing a file as keep lets the caller look at its position after the load, which is how the
// cut-record test sees how much was consumed. Otherwise a local file is used and dropped.
Bool LoadFrom(Shape &s, const std::vector<Byte> &bytes, File *keep = nullptr) {
  File local;
  File &f = keep ? *keep : local;
  f.readMemory(bytes.data(), Long(bytes.size()));
  return s.load(f);
}

// A random shape of a kind (1..13), of moderate size.
Shape RandomShape(RandomGenerator &g, Int kind) {
  // Kinds without a case, such as 0 and 14, reach the default branch, which sets only the type on
  // an empty shape. The pair tests rely on this to feed in kinds outside 1..13.
  switch (kind) {
    case SHAPE_POINT: return Shape(RandomPoint(g));
    case SHAPE_EDGE: return Shape(RandomEdge(g));
    case SHAPE_RECT: return Shape(RandomRectangle(g));
    case SHAPE_BOX: return Shape(RandomBox(g));
    case SHAPE_OBOX: return Shape(RandomOrientedBox(g));
    case SHAPE_CIRCLE: return Shape(RandomCircle(g));
    case SHAPE_BALL: return Shape(RandomBall(g));
    case SHAPE_CAPSULE: {
      // A capsule's height includes both caps, so it must be at least twice the radius. With r =
      // 0.5 the height falls between 1 and 4, and the inner segment never gets a negative length.
      Flt r = g.range(0.05f, 1.5f);
      return Shape(Capsule(r, 2 * r + g.range(0, 3), g.vec(-2, 2), RandomUnit(g)));
    }
    case SHAPE_TUBE: return Shape(Tube(g.range(0.05f, 2), g.range(0.1f, 4), g.vec(-2, 2), RandomUnit(g)));
    case SHAPE_TORUS: return Shape(Torus(g.range(0.5f, 2), g.range(0.05f, 0.5f), g.vec(-2, 2), RandomUnit(g)));
    case SHAPE_CONE: return Shape(Cone(g.range(0, 2), g.range(0, 2), g.range(0.1f, 4), g.vec(-2, 2), RandomUnit(g)));
    case SHAPE_PYRAMID: {
      Matrix m = RandomFrame(g);
      return Shape(Pyramid(OrientationPos(m.z, m.y, m.pos), g.range(0.1f, 2), g.range(0.1f, 4)));
    }
    case SHAPE_PLANE: return Shape(Plane(g.vec(-2, 2), RandomUnit(g)));
    default: {
      Shape s;
      s.type = kind;
      return s;
    }
  }
}

} // namespace

TEST(Shape, KindsAndNames) {
  // The 76 bytes are 4 for the kind plus 72 for the largest member, the oriented box. A bigger
  // member or added padding stops the build here.
  static_assert(sizeof(Shape) == 76, "kind and union");
  const CChar *names[] = {u"Point", u"Edge", u"Rectangle", u"Box", u"OrientedBox", u"Circle", u"Ball",
                          u"Capsule", u"Tube", u"Torus", u"Cone", u"Pyramid", u"Plane"};
  for (Int k = 1; k <= 13; k++) EXPECT_EQ(std::u16string(ShapeTypeName(k)), names[k - 1]) << k;
  EXPECT_EQ(ShapeTypeName(0), nullptr);
  EXPECT_EQ(ShapeTypeName(14), nullptr);
  EXPECT_EQ(ShapeTypeName(-1), nullptr);
  // The round kinds are one contiguous range, circle (6) to cone (11), so renumbering the kinds
  // breaks this check. The loop also covers both neighbours outside the valid range, -1 and 0
  // below and 14 above.
  for (Int k = -1; k <= 14; k++) EXPECT_EQ(ShapeIsRound(k), k >= 6 && k <= 11) << k;
  EXPECT_EQ(Shape().type, SHAPE_NONE);
}

// --- file form ---

TEST(Shape, BallFixture) {
  // version 0, kind 7, radius 1, pos (2, 3, 4): little-endian floats
  const std::vector<Byte> ball = {0x00, 0x07, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00,
                                  0x40, 0x00, 0x00, 0x40, 0x40, 0x00, 0x00, 0x80, 0x40};
  // Fixed bytes catch a format change made to both save and load, which a round trip cannot
  // notice. For example, radius 1 must appear as 00 00 80 3F straight after the two header bytes.
  EXPECT_EQ(Saved(Shape(Ball(1, Vec(2, 3, 4)))), ball);
  Shape s;
  ASSERT_TRUE(LoadFrom(s, ball));
  EXPECT_EQ(s.type, SHAPE_BALL);
  EXPECT_EQ(s.ball.radius, 1);
  EXPECT_EQ(s.ball.pos, Vec(2, 3, 4));
}

TEST(Shape, RoundTripsEveryKind) {
  RandomGenerator g = Seeded(21);
  // Record sizes indexed by kind, with 0 for the empty shape. A saved file is two header bytes
  // plus the record, so an oriented box (24 bytes of box and 48 of matrix) takes 74.
  const Int sizes[] = {0, 12, 24, 16, 24, 72, 12, 16, 32, 32, 32, 36, 44, 24};
  for (Int k = 0; k <= 13; k++) {
    Shape s = RandomShape(g, k);
    std::vector<Byte> bytes = Saved(s);
    ASSERT_EQ(Int(bytes.size()), 2 + sizes[k]) << k;
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], k);
    // Union members share one address, so &s.point is the start of whichever record is active, and
    // sizes[k] may reach well past the point itself. Reordering the fields of a solid therefore
    // changes the file format and fails here.
    EXPECT_EQ(std::memcmp(bytes.data() + 2, &s.point, sizes[k]), 0) << "the record as it lies in memory";
    Shape back;
    // Starts from a different kind so that the load has to overwrite the type, including for kind
    // 0, where no record follows.
    back.type = SHAPE_BALL;
    ASSERT_TRUE(LoadFrom(back, bytes)) << k;
    EXPECT_EQ(back.type, k);
    EXPECT_EQ(std::memcmp(&back.point, &s.point, sizes[k]), 0) << k;
    EXPECT_EQ(Saved(back), bytes) << k;
  }
}

TEST(Shape, BadFilesFail) {
  Shape s(Ball(1, Vec(0, 0, 0)));
  EXPECT_FALSE(LoadFrom(s, {0x01, 0x07})) << "version 1";
  EXPECT_EQ(s.type, SHAPE_NONE);
  // The failed load above emptied the shape, so it is filled again. Without this the next
  // SHAPE_NONE check would pass even if the load left the shape alone.
  s = Shape(Ball(1, Vec(0, 0, 0)));
  EXPECT_FALSE(LoadFrom(s, {0x80, 0x00, 0x07})) << "version 128 as two bytes";
  EXPECT_EQ(s.type, SHAPE_NONE);
  EXPECT_FALSE(LoadFrom(s, {0x00, 0x0E}));
  // The load reports failure but the type stays 14, so later calls can meet a kind they do not
  // know. The next two checks require them to fall back to a zero centre and empty text.
  EXPECT_EQ(s.type, 14) << "an unknown kind is kept";
  EXPECT_EQ(s.center(), Vec(0, 0, 0));
  EXPECT_TRUE(Text(s.asText(true)).empty());
  EXPECT_TRUE(LoadFrom(s, {0x00, 0x00}));
  EXPECT_EQ(s.type, SHAPE_NONE);
  EXPECT_FALSE(LoadFrom(s, {}));
  EXPECT_FALSE(LoadFrom(s, {0x00}));
  EXPECT_FALSE(LoadFrom(s, {0x80})) << "a cut variable-length version";

  // A record cut short fails, leaves the shape empty and reads only what is there.
  std::vector<Byte> ball = Saved(Shape(Ball(1, Vec(2, 3, 4))));
  // Cuts run from 3 to 17 of the ball's 18 bytes, so both header bytes are present and at least
  // one byte of the record is there but never the whole of it.
  for (size_t cut = 3; cut < ball.size(); cut++) {
    std::vector<Byte> part(ball.begin(), ball.begin() + cut);
    File f;
    // The point's ones fill the storage that the ball's radius shares. A radius of 0 after the
    // failed load then proves that the record was cleared too, not just the type.
    s = Shape(Vec(1, 1, 1));
    EXPECT_FALSE(LoadFrom(s, part, &f)) << cut;
    EXPECT_EQ(s.type, SHAPE_NONE) << cut;
    EXPECT_EQ(s.ball.radius, 0) << cut;
    EXPECT_EQ(f.pos(), Long(cut)) << cut;
  }
}

// --- geometry by kind ---

TEST(Shape, MoveScaleExtend) {
  const Vec d(1, 2, 3);
  Shape plane(Plane(Vec(0, 1, 0), Vec(0, 1, 0)));
  plane.move(d);
  EXPECT_EQ(plane.plane.pos, Vec(0, 1, 0)) << "planes do not move";
  Shape pyr(Pyramid(OrientationPos(Vec(0, 0, 1), Vec(0, 1, 0), Vec(1, 1, 1)), 0.5f, 2));
  Shape moved = pyr;
  moved.move(d);
  EXPECT_EQ(moved.pyramid.frame.pos, Vec(2, 3, 4));
  EXPECT_EQ(moved.pyramid.frame.dir, pyr.pyramid.frame.dir);
  EXPECT_EQ(moved.pyramid.height, 2);
  // A rectangle is flat, so only x and y of the offset count: min goes from (0, 0) to (1, 2) and
  // max y from 4 to 6, while the 3 in z is dropped.
  Shape rect(Rectangle(0, 0, 2, 4));
  rect.move(d);
  EXPECT_EQ(rect.rect.min.x, 1);
  EXPECT_EQ(rect.rect.min.y, 2);
  EXPECT_EQ(rect.rect.max.y, 6);
  // Only the matrix takes the offset. The box is in the matrix's local space, and moving it as
  // well would apply the offset twice.
  Shape obox(OrientedBox(Box(Vec(0, 0, 0), Vec(1, 1, 1)), Matrix().identity()));
  obox.move(d);
  EXPECT_EQ(obox.obox.matrix.pos, d);
  EXPECT_EQ(obox.obox.box.min, Vec(0, 0, 0));

  // Scaling is about the world origin, not the shape's centre, so the position doubles along with
  // the radii and height. The axis is a direction and must keep its unit length.
  Shape cone(Cone(1, 2, 3, Vec(1, 1, 1), Vec(0, 1, 0)));
  cone.scale(2);
  EXPECT_EQ(cone.cone.lowerRadius, 2);
  EXPECT_EQ(cone.cone.higherRadius, 4);
  EXPECT_EQ(cone.cone.height, 6);
  EXPECT_EQ(cone.cone.pos, Vec(2, 2, 2));
  EXPECT_EQ(cone.cone.up, Vec(0, 1, 0));
  Shape circle(Circle(1, Vec2(1, -1)));
  Shape bigger = circle.scaled(3);
  EXPECT_EQ(bigger.circle.radius, 3);
  EXPECT_EQ(bigger.circle.pos.y, -3);
  EXPECT_EQ(circle.circle.radius, 1) << "scaled returns a copy";

  // Extending grows the surface outwards by the amount on each side. The radius gains 0.5, but the
  // height gains it at both ends: 4 + 2 * 0.5 = 5.
  Shape capsule(Capsule(1, 4, Vec(0, 0, 0), Vec(0, 1, 0)));
  capsule.extend(0.5f);
  EXPECT_EQ(capsule.capsule.radius, 1.5f);
  EXPECT_EQ(capsule.capsule.height, 5);
  Shape tube(Tube(1, 4, Vec(0, 0, 0), Vec(0, 1, 0)));
  tube.extend(0.5f);
  EXPECT_EQ(tube.tube.height, 5);
  // Only the tube thickens; the main radius places the ring's centre line, which stays where it
  // is.
  Shape torus(Torus(2, 0.5f, Vec(0, 0, 0), Vec(0, 1, 0)));
  torus.extend(0.25f);
  EXPECT_EQ(torus.torus.mainRadius, 2);
  EXPECT_EQ(torus.torus.tubeRadius, 0.75f);
  Shape box(Box(Vec(0, 0, 0), Vec(1, 1, 1)));
  box.extend(1);
  EXPECT_EQ(box.box.min, Vec(-1, -1, -1));
  Shape r2(Rectangle(0, 0, 2, 4));
  r2.extend(1);
  EXPECT_EQ(r2.rect.max.y, 5);
  Shape keep = pyr;
  keep.extend(1);
  // Compares the whole union, including bytes past the pyramid's own 44, so a stray write through
  // another member would show as well.
  EXPECT_EQ(std::memcmp(&keep, &pyr, sizeof(Shape)), 0) << "pyramids do not extend";
}

TEST(Shape, CenterAndMatrix) {
  EXPECT_EQ(Shape(Rectangle(0, 0, 2, 4)).center(), Vec(1, 2, 0));
  EXPECT_EQ(Shape(Circle(1, Vec2(3, 4))).center(), Vec(3, 4, 0));
  EXPECT_EQ(Shape(Edge(Vec(0, 0, 0), Vec(2, 4, 6))).center(), Vec(1, 2, 3));
  // A plane is unbounded and reports the origin as its centre, even though it stores a position of
  // (5, 5, 5). Callers cannot tell this from an empty shape by the centre alone.
  EXPECT_EQ(Shape(Plane(Vec(5, 5, 5), Vec(0, 1, 0))).center(), Vec(0, 0, 0));
  EXPECT_EQ(Shape().center(), Vec(0, 0, 0));
  Matrix frame;
  frame.setRotateY(0.5f);
  frame.pos = Vec(1, 2, 3);
  Shape obox(OrientedBox(Box(Vec(0, 0, 0), Vec(2, 2, 2)), frame));
  ExpectNear(obox.center(), Vec(1, 1, 1) * frame);

  // The matrix sits at the box's centre, not at the stored matrix's position, so the two differ
  // whenever the local box is not centred on its own origin. The axes are carried over unchanged.
  Matrix m = obox.matrix();
  ExpectNear(m.pos, Vec(1, 1, 1) * frame);
  ExpectNear(m.x, frame.x);
  // An edge's matrix starts at p0 rather than at the midpoint that center() returns, and its z
  // axis is the normalised direction: (0, 0, 5) becomes (0, 0, 1).
  Matrix e = Shape(Edge(Vec(1, 0, 0), Vec(1, 0, 5))).matrix();
  ExpectNear(e.pos, Vec(1, 0, 0));
  ExpectNear(e.z, Vec(0, 0, 1));
  // The main direction lands on a different matrix axis by kind: y for a capsule's axis and a
  // plane's normal, z for an edge or a pyramid's direction.
  Matrix c = Shape(Capsule(1, 4, Vec(1, 2, 3), Vec(1, 0, 0))).matrix();
  ExpectNear(c.y, Vec(1, 0, 0));
  ExpectNear(c.pos, Vec(1, 2, 3));
  Matrix p = Shape(Plane(Vec(0, 1, 0), Vec(0, 0, 1))).matrix();
  ExpectNear(p.y, Vec(0, 0, 1));
  Matrix y = Shape(Pyramid(OrientationPos(Vec(1, 0, 0), Vec(0, 1, 0), Vec(4, 5, 6)), 1, 1)).matrix();
  ExpectNear(y.z, Vec(1, 0, 0));
  ExpectNear(y.pos, Vec(4, 5, 6));
  Matrix id = Shape().matrix();
  ExpectNear(id.x, Vec(1, 0, 0));
  ExpectNear(id.pos, Vec(0, 0, 0));
  ExpectNear(Shape(Ball(1, Vec(7, 8, 9))).matrix().pos, Vec(7, 8, 9));
}

// A rigid motion keeps every distance: the transformed shape is as far from the transformed point.
TEST(Shape, TransformFollowsTheShape) {
  RandomGenerator g = Seeded(22);
  // The kinds listed have a distance to a point and turn with the matrix. An axis-aligned box
  // cannot be here, since its transform gives larger bounds and so changes the distance.
  const Int kinds[] = {SHAPE_POINT, SHAPE_EDGE, SHAPE_OBOX, SHAPE_BALL, SHAPE_CAPSULE};
  for (Int i = 0; i < 500; i++) {
    Matrix m = RandomFrame(g);
    Vec p = RandomPoint(g);
    for (Int k : kinds) {
      Shape s = RandomShape(g, k);
      EXPECT_NEAR(Distance(Shape(p * m), s.transformed(m)), Distance(Shape(p), s), 2e-4f) << k << " " << i;
    }
    // Tubes move as capsules do; the point test follows them.
    Shape tube = RandomShape(g, SHAPE_TUBE), moved = tube.transformed(m);
    Vec q = g.pointOnTube(tube.tube, true);
    // Pulls the point 2% towards the tube's centre. A tube is convex, so the point stays inside
    // and rounding in the transform cannot push it over the surface.
    q = tube.tube.pos + (q - tube.tube.pos) * 0.98f;
    EXPECT_TRUE(Cuts(Shape(q * m), moved)) << i;
    ExpectNear(moved.tube.up, Normalize(tube.tube.up * Matrix3x3(m)), 1e-4f);
  }
  // Rectangles, circles and planes stay; boxes become the bounds of their moved corners.
  Matrix shift;
  shift.setPosition(Vec(1, 1, 1));
  Shape rect(Rectangle(0, 0, 1, 1));
  EXPECT_EQ(rect.transformed(shift).rect.min.x, 0);
  Shape box(Box(Vec(0, 0, 0), Vec(1, 1, 1)));
  Matrix turn;
  // At 45 degrees the unit box spans cos 45 + sin 45 = 1.414 in x, so the axis-aligned result is
  // wider than the original. Repeated transforms can keep growing a box.
  turn.setRotateY(PI / 4);
  Shape turned = box.transformed(turn);
  EXPECT_NEAR(turned.box.max.x - turned.box.min.x, std::sqrt(2.0f), 1e-5f);
}

// --- text ---

TEST(Shape, Text) {
  Shape ball(Ball(1, Vec(0, 0, 0)));
  // Expected numbers are formatted by Str itself, so the test pins labels and order without
  // depending on how floats are printed. The same "1" string also serves as the pyramid's scale
  // and height below.
  Str radius = Str() + 1.0f, origin = Str() + Vec(0, 0, 0);
  EXPECT_EQ(Text(ball.asText(true)), Text(Str("Ball(Radius: ") + radius + ", Pos: " + origin + ")"));
  EXPECT_EQ(Text(ball.asText(false)), Text(Str("Radius: ") + radius + ", Pos: " + origin));
  Shape pyr(Pyramid(OrientationPos(Vec(0, 0, 1), Vec(0, 1, 0), Vec(0, 0, 0)), 1, 1));
  EXPECT_EQ(Text(pyr.asText(false)),
            Text(Str("Scale: ") + radius + ", Height: " + radius + ", Pos: " + origin + ", Dir: " + Vec(0, 0, 1)));
  // The text gives only the local min and max and leaves out the matrix, so two differently placed
  // oriented boxes can print the same.
  Shape obox(OrientedBox(Box(Vec(0, 0, 0), Vec(0, 0, 0)), Matrix().identity()));
  EXPECT_EQ(Text(obox.asText(true)), Text(Str("OrientedBox(Min: ") + origin + ", Max: " + origin + ")"));
  EXPECT_TRUE(Text(Shape().asText(true)).empty());
  const std::u16string prefixes[] = {u"", u"Point0: ", u"Min: ", u"Min: ", u"Min: ", u"Radius: ", u"Radius: ",
                                     u"Radius: ", u"Radius: ", u"MainRadius: ", u"LowerRadius: ", u"Scale: ", u"Pos: "};
  RandomGenerator g = Seeded(23);
  // Starts at 2 because a point has no field label to look for; its slot in the prefixes is the
  // empty first one.
  for (Int k = 2; k <= 13; k++) {
    std::u16string t = Text(RandomShape(g, k).asText(true));
    std::u16string head = std::u16string(ShapeTypeName(k)) + u"(" + prefixes[k - 1];
    EXPECT_EQ(t.substr(0, head.size()), head) << k;
    EXPECT_EQ(t.back(), u')') << k;
  }
}

// --- pair tables ---

TEST(Shape, PairsAreSymmetric) {
  RandomGenerator g = Seeded(24);
  for (Int i = 0; i < 60; i++)
    for (Int ka = 0; ka <= 14; ka++)
      for (Int kb = 0; kb <= 14; kb++) {
        Shape a = RandomShape(g, ka), b = RandomShape(g, kb);
        // The comparison is exact, without tolerance, so swapping the arguments must not change
        // even the rounding. For two shapes of the same kind the function itself has to be
        // symmetric.
        EXPECT_EQ(Distance(a, b), Distance(b, a)) << ka << " " << kb;
        EXPECT_EQ(Cuts(a, b), Cuts(b, a)) << ka << " " << kb;
      }
}

// Every entry calls the function of its pair: checked against the direct functions, and each pair
// that has both a distance and a test agrees with itself away from contact.
TEST(Shape, PairsUseTheirFunctions) {
  RandomGenerator g = Seeded(25);
  Shape point(Vec(1, 2, 3)), edge(Edge(Vec(0, 0, 0), Vec(4, 0, 0)));
  EXPECT_EQ(Distance(point, edge), DistancePointEdge(Vec(1, 2, 3), Vec(0, 0, 0), Vec(4, 0, 0)));
  // The nearest point on the edge is (1, 0, 0), which leaves an offset of (0, 2, 3) and a distance
  // of sqrt(4 + 9).
  EXPECT_FLOAT_EQ(Distance(point, edge), std::sqrt(13.0f));
  Shape tube(Tube(1, 2, Vec(0, 0, 0), Vec(0, 1, 0)));
  // A distance of 0 can mean contact or a pair that has no distance function, so callers cannot
  // read it as touching without knowing the pair.
  EXPECT_EQ(Distance(tube, tube), 0) << "tubes have no distances";
  EXPECT_EQ(Distance(tube, point), 0);
  Shape torus(Torus(2, 0.5f, Vec(0, 0, 0), Vec(0, 1, 0)));
  for (Int k = 0; k <= 14; k++) EXPECT_FALSE(Cuts(torus, RandomShape(g, k))) << k;
  Shape plane(Plane(Vec(0, 0, 0), Vec(0, 1, 0)));
  EXPECT_EQ(Distance(Shape(Vec(0, -2, 0)), plane), -2) << "signed";
  // Plane distances go negative below the plane and are measured from the lowest point: the centre
  // at -1 less the radius 0.5 gives -1.5. The capsule's centre at 1 less half its height 2 gives
  // -1.
  EXPECT_EQ(Distance(Shape(Ball(0.5f, Vec(0, -1, 0))), plane), -1.5f);
  EXPECT_EQ(Distance(Shape(Capsule(1, 4, Vec(0, 1, 0), Vec(0, 1, 0))), plane), -1);
  EXPECT_EQ(Distance(plane, plane), 0);
  EXPECT_FALSE(Cuts(plane, Shape(Vec(0, 0, 0))));
  EXPECT_FALSE(Cuts(point, point)) << "no point-point test";
  EXPECT_EQ(Distance(Shape(Rectangle(0, 0, 1, 1)), Shape(Box(Vec(5, 5, 5), Vec(6, 6, 6)))), 0) << "no rectangle-box distance";
  // The rectangle lies in the xy plane; the box is tested on its xy extent.
  EXPECT_TRUE(Cuts(Shape(Rectangle(0, 0, 1, 1)), Shape(Box(Vec(0.5f, 0.5f, 5), Vec(2, 2, 6)))));
  EXPECT_FALSE(Cuts(Shape(Rectangle(0, 0, 1, 1)), Shape(Box(Vec(1.5f, 0.5f, 0), Vec(2, 2, 1)))));
  EXPECT_TRUE(Cuts(Shape(Vec(0.5f, 0.5f, 9)), Shape(Rectangle(0, 0, 1, 1)))) << "2D: z is ignored";

  struct Pair { Int a, b; };
  const Pair both[] = {{SHAPE_POINT, SHAPE_RECT},   {SHAPE_POINT, SHAPE_BOX},     {SHAPE_POINT, SHAPE_OBOX},
                       {SHAPE_POINT, SHAPE_CIRCLE}, {SHAPE_POINT, SHAPE_BALL},    {SHAPE_POINT, SHAPE_CAPSULE},
                       {SHAPE_EDGE, SHAPE_BOX},     {SHAPE_EDGE, SHAPE_OBOX},     {SHAPE_EDGE, SHAPE_BALL},
                       {SHAPE_EDGE, SHAPE_CAPSULE}, {SHAPE_RECT, SHAPE_RECT},     {SHAPE_RECT, SHAPE_CIRCLE},
                       {SHAPE_BOX, SHAPE_BOX},      {SHAPE_BOX, SHAPE_BALL},      {SHAPE_BOX, SHAPE_CAPSULE},
                       {SHAPE_OBOX, SHAPE_BALL},    {SHAPE_OBOX, SHAPE_CAPSULE},  {SHAPE_CIRCLE, SHAPE_CIRCLE},
                       {SHAPE_BALL, SHAPE_BALL},    {SHAPE_BALL, SHAPE_CAPSULE},  {SHAPE_CAPSULE, SHAPE_CAPSULE}};
  for (const Pair &p : both) {
    Int touching = 0, apart = 0;
    for (Int i = 0; i < 400; i++) {
      Shape a = RandomShape(g, p.a), b = RandomShape(g, p.b);
      Flt d = Distance(a, b);
      Bool cuts = Cuts(a, b);
      // The two checks leave a band open: at distances up to 1e-3 the overlap test may answer
      // either way, since the two functions round differently near contact.
      if (d > 1e-3f) {
        EXPECT_FALSE(cuts) << p.a << " " << p.b << " case " << i;
        apart++;
      }
      if (cuts) {
        EXPECT_LT(d, 1e-3f) << p.a << " " << p.b << " case " << i;
        touching++;
      }
    }
    // Both counts must be positive or the loop proves nothing. A pair missing from both tables
    // would give 0 and false each time and pass the checks above, but it would leave both counters
    // at 0.
    EXPECT_GT(touching, 0) << p.a << " " << p.b;
    EXPECT_GT(apart, 0) << p.a << " " << p.b;
  }

  // Pairs without an entry give 0 and false.
  EXPECT_EQ(Distance(Shape(Edge(Vec(0, 0, 0), Vec(1, 0, 0))), Shape(Rectangle(5, 5, 6, 6))), 0);
  // The edge starts at the centre of the cone's base, so false here comes from the absent entry
  // and not from the geometry.
  EXPECT_FALSE(Cuts(Shape(Edge(Vec(0, 0, 0), Vec(1, 0, 0))), Shape(Cone(1, 1, 1, Vec(0, 0, 0), Vec(0, 1, 0)))));
  EXPECT_TRUE(Cuts(Shape(Edge(Vec(0, -5, 0), Vec(0, 5, 0))), tube));
  EXPECT_TRUE(Cuts(Shape(Vec(0, 0.5f, 0)), Shape(Cone(1, 1, 1, Vec(0, 0, 0), Vec(0, 1, 0)))));
}

// --- building shapes ---

TEST(Shape, AroundSegment) {
  const Vec p0(1, 1, 1), p1(1, 5, 1);
  Shape s;
  // The last argument is a radius as a fraction of the segment's length. The length is 4, so 0.5
  // gives radius 2, and a ball at the midpoint already reaches both ends.
  ShapeAroundSegment(s, p0, p1, 0.5f);
  ASSERT_EQ(s.type, SHAPE_BALL);
  EXPECT_EQ(s.ball.radius, 2);
  EXPECT_EQ(s.ball.pos, Vec(1, 3, 1));

  // A fraction of 0 still produces a capsule with a small positive radius, not one of zero
  // thickness.
  ShapeAroundSegment(s, p0, p1, 0);
  ASSERT_EQ(s.type, SHAPE_CAPSULE);
  EXPECT_FLOAT_EQ(s.capsule.radius, 0.01f);

  // Radius 0.25 * 4 = 1 and height 4 + 1 = 5, centred at y = 2.5, so the capsule covers y from 0
  // to 5. The extra length is at the p0 end only, which makes the order of the end points matter.
  ShapeAroundSegment(s, p0, p1, 0.25f);
  ASSERT_EQ(s.type, SHAPE_CAPSULE);
  const Capsule &c = s.capsule;
  EXPECT_EQ(c.radius, 1);
  EXPECT_EQ(c.height, 5);
  ExpectNear(c.up, Vec(0, 1, 0));
  ExpectNear(c.pos + c.up * (c.height / 2), p1);                    // reaches exactly to p1
  ExpectNear(c.pos - c.up * (c.height / 2), p0 - c.up * c.radius); // and one radius past p0
}
