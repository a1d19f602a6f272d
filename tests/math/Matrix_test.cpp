/*
 * Checks the matrix, quaternion and orientation types against one set of conventions: vectors are
 * rows, p * m is x * p.x + y * p.y + z * p.z + pos, and in a product the left matrix acts first.
 * An orientation holds the z axis as dir and the y axis as perp, and x follows as their cross
 * product. SameBytes is used where a result must be an exact copy, left untouched or independent
 * of aliasing; ExpectNear is used where rounding is expected. Random cases use fixed seeds, so a
 * failing index can be reproduced.
 */
#include "math/Matrix.h"
#include "math/Random.h"
#include "math/ScalarVec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace KV;

namespace {

void ExpectNear(const Vec &v, const Vec &want, Flt eps) {
  EXPECT_NEAR(v.x, want.x, eps);
  EXPECT_NEAR(v.y, want.y, eps);
  EXPECT_NEAR(v.z, want.z, eps);
}

void ExpectNear(const Matrix3x3 &m, const Matrix3x3 &want, Flt eps) {
  ExpectNear(m.x, want.x, eps);
  ExpectNear(m.y, want.y, eps);
  ExpectNear(m.z, want.z, eps);
}

// The orientation and the position are checked separately, both with the same absolute tolerance.
void ExpectNear(const Matrix &m, const Matrix &want, Flt eps) {
  ExpectNear(m.orn(), want.orn(), eps);
  ExpectNear(m.pos, want.pos, eps);
}

// Stricter than ==, since 0 and -0 compare equal as floats but differ in bytes. It suits only
// types without padding, whose bytes would be unspecified.
template <typename T> Bool SameBytes(const T &a, const T &b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }

Matrix3x3 Identity3() { return Matrix3x3().identity(); }
Matrix IdentityMatrix() { return Matrix().identity(); }

// A random unit axis and an angle in 0.05..pi - 0.05.
struct RandomRotation {
  Vec axis;
  Flt angle;
};
// Points outside the unit ball are redrawn so that the cube's corners are not favoured, and points
// closer than 0.1 to the centre so that normalising stays accurate. The angle keeps away from 0,
// where the axis is undefined, and from pi, where the axis and its negative describe the same
// turn.
RandomRotation NextRotation(RandomGenerator &g) {
  Vec axis;
  do axis = g.vec(-1, 1);
  while (axis.length2() < 0.01f || axis.length2() > 1);
  axis.normalize();
  return {axis, g.range(0.05f, PI - 0.05f)};
}

// A general matrix: axes of different lengths, not perpendicular, and a position.
Matrix SkewMatrix() { return Matrix(Vec(2, 0.5f, 0), Vec(-0.3f, 1.5f, 0.2f), Vec(0.1f, -0.4f, 3), Vec(4, -5, 6)); }

} // namespace

// --- layout and conventions ---

TEST(MatrixLayout, FieldsAreStoredInOrder) {
  // The numbers 1 to 12 make a swapped or padded field show up at its index. Code that copies
  // these types as plain floats depends on this order: the three axes, then the position.
  Matrix m(Vec(1, 2, 3), Vec(4, 5, 6), Vec(7, 8, 9), Vec(10, 11, 12));
  Flt f[12];
  std::memcpy(f, &m, sizeof(f));
  for (Int i = 0; i < 12; i++) EXPECT_EQ(f[i], i + 1);
  OrientationPos o(Vec(1, 2, 3), Vec(4, 5, 6), Vec(7, 8, 9));
  Flt g[9];
  std::memcpy(g, &o, sizeof(g));
  for (Int i = 0; i < 9; i++) EXPECT_EQ(g[i], i + 1);
}

TEST(MatrixConventions, ProductsApplyTheLeftMatrixFirst) {
  Matrix a, b;
  a.setRotateY(0.4f).pos = Vec(1, 2, 3);
  // The position is assigned last on purpose: setRotateX clears it and scale would multiply it as
  // well.
  b.setRotateX(-1.1f).scale(2).pos = Vec(-3, 0, 5);
  const Vec p(0.5f, -2, 1);
  ExpectNear((p * a) * b, p * (a * b), 1e-5f);
  ExpectNear(p * a, a.x * p.x + a.y * p.y + a.z * p.z + a.pos, 1e-6f);
}

TEST(MatrixConventions, ElementaryRotationsFollowTheRightHand) {
  Matrix3x3 m;
  ExpectNear(Vec(1, 0, 0) * m.setRotateZ(PI_2), Vec(0, 1, 0), 1e-6f);
  ExpectNear(Vec(0, 1, 0) * m.setRotateX(PI_2), Vec(0, 0, 1), 1e-6f);
  ExpectNear(Vec(0, 0, 1) * m.setRotateY(PI_2), Vec(1, 0, 0), 1e-6f);
  // The axis form equals them for the coordinate axes.
  Matrix3x3 r;
  for (Flt a : {0.3f, -2.0f}) {
    // Two separate matrices are needed, because the setters return references and both arguments
    // are alive during the comparison.
    ExpectNear(r.setRotate(Vec(1, 0, 0), a), m.setRotateX(a), 1e-6f);
    ExpectNear(r.setRotate(Vec(0, 1, 0), a), m.setRotateY(a), 1e-6f);
    ExpectNear(r.setRotate(Vec(0, 0, 1), a), m.setRotateZ(a), 1e-6f);
  }
  Matrix3x3 rx, ry, xy;
  rx.setRotateX(0.7f);
  ry.setRotateY(-0.4f);
  // Fixes the order inside setRotateXY: the turn about x comes first, then the one about y.
  rx.mul(ry, xy);
  ExpectNear(m.setRotateXY(0.7f, -0.4f), xy, 1e-6f);
}

TEST(MatrixConventions, IdentityOrientationLooksAlongZWithYUp) {
  Orientation o;
  o.identity();
  // The orientation stores no x axis; it is rebuilt as perp cross dir, here (0, 1, 0) x (0, 0, 1)
  // = (1, 0, 0).
  Matrix3x3 m = Matrix3x3::fromOrientation(o);
  EXPECT_TRUE(SameBytes(m, Identity3()));
  EXPECT_TRUE(m.rightHanded());
  Matrix3x3 mirrored = m;
  mirrored.x = Vec(-1, 0, 0);
  EXPECT_FALSE(mirrored.rightHanded());
}

// --- construction ---

TEST(MatrixConstruct, ScalesPositionsAndAxes) {
  Matrix m;
  m.setScalePosition(Vec(1, 2, 3), Vec(4, 5, 6));
  EXPECT_TRUE(SameBytes(m, Matrix(Vec(1, 0, 0), Vec(0, 2, 0), Vec(0, 0, 3), Vec(4, 5, 6))));
  m.setScalePosition(2, Vec(1, 1, 1));
  EXPECT_TRUE(SameBytes(m, Matrix(Vec(2, 0, 0), Vec(0, 2, 0), Vec(0, 0, 2), Vec(1, 1, 1))));
  m.setPosition(Vec(7, 8, 9));
  EXPECT_TRUE(SameBytes(m.orn(), Identity3()));
  m.setRotateX(1); // the setters without a position clear it
  EXPECT_TRUE(SameBytes(m.pos, Vec(0, 0, 0)));
  // The arguments are the position and then z, y and x, the reverse of the order in which the axes
  // are stored.
  m.setAxes(Vec(1, 2, 3), Vec(0, 0, 5), Vec(0, 4, 0), Vec(3, 0, 0));
  EXPECT_TRUE(SameBytes(m, Matrix(Vec(3, 0, 0), Vec(0, 4, 0), Vec(0, 0, 5), Vec(1, 2, 3))));
}

TEST(MatrixConstruct, FromDirAndUpAreOrthonormalFrames) {
  // The coordinate axes and a direction close to y are included because a frame built from a
  // single fixed helper vector breaks down when the direction is parallel to it.
  const Vec dirs[] = {Normalize(Vec(1, 2, 3)), Vec(1, 0, 0), Vec(0, 0, -1), Normalize(Vec(-1, 5, 0.1f))};
  for (const Vec &d : dirs) {
    Matrix3x3 a, b;
    a.setFromDir(d);
    b.setFromUp(d);
    // The given direction has to be stored as it is; normalising it again could change its last
    // bits.
    EXPECT_TRUE(SameBytes(a.z, d));
    EXPECT_TRUE(SameBytes(b.y, d));
    for (const Matrix3x3 &m : {a, b}) {
      EXPECT_TRUE(m.rightHanded());
      EXPECT_NEAR(Dot(m.x, m.y), 0, 1e-6f);
      EXPECT_NEAR(Dot(m.y, m.z), 0, 1e-6f);
      EXPECT_NEAR(m.x.length(), 1, 1e-6f);
    }
  }
  Matrix m;
  // x is the cross product of the two inputs, (0, 3, 0) x (0, 0, 2) = (6, 0, 0), so its length is
  // the product of theirs when they are perpendicular.
  m.setPositionDirs(Vec(1, 2, 3), Vec(0, 0, 2), Vec(0, 3, 0)); // nothing normalised
  EXPECT_TRUE(SameBytes(m, Matrix(Vec(6, 0, 0), Vec(0, 3, 0), Vec(0, 0, 2), Vec(1, 2, 3))));
}

TEST(MatrixConstruct, CubeFacesLookAlongTheirAxis) {
  const Vec look[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  Matrix3x3 m;
  for (Int face = 0; face < 6; face++) {
    m.setCubeFace(face);
    EXPECT_TRUE(SameBytes(m.z, look[face])) << face;
    EXPECT_TRUE(m.rightHanded()) << face;
  }
  // Indices outside 0..5 fall back to the identity.
  EXPECT_TRUE(SameBytes(m.setCubeFace(7), Identity3()));
  EXPECT_TRUE(SameBytes(m.setCubeFace(-1), Identity3()));
  Matrix c;
  c.setCubeFace(2, Vec(1, 2, 3));
  // Face 2 looks along +y, so y cannot serve as its up direction; -z takes that place.
  EXPECT_TRUE(SameBytes(c.y, Vec(0, 0, -1)));
  EXPECT_TRUE(SameBytes(c.pos, Vec(1, 2, 3)));
}

TEST(MatrixConstruct, RotateTowardsTurnsAFractionOfTheWay) {
  const Vec from(0, 0, 1), to(1, 0, 0);
  Matrix3x3 m;
  ExpectNear(from * m.setRotateTowards(from, to, 1, 0), to, 1e-6f);
  ExpectNear(from * m.setRotateTowards(from, to, 0.5f, 0), Normalize(Vec(1, 0, 1)), 1e-6f);
  // Equal directions span no plane to turn in, so there is no axis to normalise and the identity
  // must come out exactly.
  EXPECT_TRUE(SameBytes(m.setRotateTowards(from, from, 1, 0), Identity3()));
  // The roll turns about from first, then the swing carries from onto to.
  m.setRotateTowards(from, to, 1, PI_2);
  ExpectNear(from * m, to, 1e-6f);
  // Tells the two orders apart. Rolling first takes x to y, which the swing about y leaves alone;
  // swinging first would take x to -z, which the roll about z leaves alone.
  ExpectNear(Vec(1, 0, 0) * m, Vec(0, 1, 0), 1e-6f);
}

// --- arithmetic ---

TEST(MatrixArithmetic, ScalesAndSums) {
  Matrix m(Vec(1, 2, 3), Vec(4, 5, 6), Vec(7, 8, 9), Vec(1, 1, 1));
  Matrix a = m;
  a.scale(2);
  EXPECT_TRUE(SameBytes(a, Matrix(Vec(2, 4, 6), Vec(8, 10, 12), Vec(14, 16, 18), Vec(2, 2, 2))));
  a = m;
  // The factors apply to the components of each axis, not to whole axes: (1, 2, 3) becomes (1, 0,
  // -3). The position stays, whereas scale(Vec) below multiplies it too.
  a.scaleOrientation(Vec(1, 0, -1));
  EXPECT_TRUE(SameBytes(a, Matrix(Vec(1, 0, -3), Vec(4, 0, -6), Vec(7, 0, -9), Vec(1, 1, 1))));
  a = m;
  a.scale(Vec(1, 0, -1));
  EXPECT_TRUE(SameBytes(a.pos, Vec(1, 0, -1)));
  a = m;
  a += m;
  EXPECT_TRUE(SameBytes(a.pos, Vec(2, 2, 2)));
  Matrix3x3 d(Vec(2, 0, 0), Vec(0, 4, 0), Vec(0, 0, 8));
  d.divScalar(2);
  EXPECT_TRUE(SameBytes(d, Matrix3x3(Vec(1, 0, 0), Vec(0, 2, 0), Vec(0, 0, 4))));

  Matrix3x3 s = Identity3();
  // Only the part along the given unit direction is tripled, so (1, 1, 0) grows to (3, 3, 0) and
  // the perpendicular (1, -1, 0) is unchanged.
  s.scaleAlong(Normalize(Vec(1, 1, 0)), 3);
  ExpectNear(Vec(1, 1, 0) * s, Vec(3, 3, 0), 1e-5f);
  ExpectNear(Vec(1, -1, 0) * s, Vec(1, -1, 0), 1e-5f);
}

TEST(MatrixArithmetic, MeasuresOfScale) {
  Matrix3x3 m(Vec(1, 0, 0), Vec(0, -2, 0), Vec(0, 0, 3));
  // The axis lengths are 1, 2 and 3, so the plain mean is 2; the sign of the y axis does not
  // count.
  EXPECT_NEAR(m.meanScale(), 2, 1e-6f);
  EXPECT_EQ(m.largestScale(), 3);
}

// --- products and divisions ---

// Products and divisions into one of their operands give the same bytes as into a separate one.
TEST(MatrixProducts, DestinationMayBeAnOperand) {
  const Matrix a = SkewMatrix();
  Matrix b;
  b.setRotate(Normalize(Vec(1, -2, 0.5f)), 0.9f).scale(1.5f).pos = Vec(-1, 2, 0.5f);

  Matrix sep, alias;
  a.mul(b, sep);
  alias = a;
  // The destination is the left operand here and the right one in the next case. Writing result
  // rows straight into it would overwrite entries that later rows still read.
  alias.mul(b, alias);
  EXPECT_TRUE(SameBytes(alias, sep));
  alias = b;
  a.mul(alias, alias);
  EXPECT_TRUE(SameBytes(alias, sep));

  a.mul3x3(b, sep);
  alias = a;
  alias.mul3x3(b, alias);
  // sep still held the position of the full product when it was reused, so the whole-matrix
  // comparison passes only if mul3x3 sets the position itself.
  EXPECT_TRUE(SameBytes(alias, sep));

  // Both settings of the flag are run, so that division is checked for aliasing with and without
  // the assumption of unit axes.
  for (Bool normalized : {false, true}) {
    a.div(b, sep, normalized);
    alias = a;
    alias.div(b, alias, normalized);
    EXPECT_TRUE(SameBytes(alias, sep)) << normalized;
    alias = b;
    a.div(alias, alias, normalized);
    EXPECT_TRUE(SameBytes(alias, sep)) << normalized;

    Matrix3x3 sep3, alias3;
    a.orn().div(b, sep3, normalized);
    alias3 = a;
    alias3.div(b, alias3, normalized);
    EXPECT_TRUE(SameBytes(alias3, sep3)) << normalized;
    alias3 = b;
    a.orn().div(alias3, alias3, normalized);
    EXPECT_TRUE(SameBytes(alias3, sep3)) << normalized;
  }

  Matrix3x3 s3, a3 = a;
  a.orn().mul(b, s3);
  a3.mul(b, a3);
  EXPECT_TRUE(SameBytes(a3, s3));
  a3 = b;
  a.orn().mul(a3, a3);
  EXPECT_TRUE(SameBytes(a3, s3));

  Matrix4x4 fa = Matrix4x4::fromMatrix(a), fb = Matrix4x4::fromMatrix(b), s4, a4;
  fa.mul(fb, s4);
  a4 = fa;
  a4.mul(fb, a4);
  EXPECT_TRUE(SameBytes(a4, s4));
  a4 = fb;
  fa.mul(a4, a4);
  EXPECT_TRUE(SameBytes(a4, s4));

  Matrix inv;
  // Only the agreement of the two results matters here; whether an inverse is correct is tested
  // further down.
  a.inverse(inv);
  alias = a;
  alias.inverse(alias);
  EXPECT_TRUE(SameBytes(alias, inv));
  a.inverseFull(inv);
  alias = a;
  alias.inverseFull(alias);
  EXPECT_TRUE(SameBytes(alias, inv));
}

TEST(MatrixProducts, DivisionIsTheProductWithTheInverse) {
  Matrix a = SkewMatrix(), b;
  b.setRotate(Normalize(Vec(0, 1, 1)), -0.6f).pos = Vec(3, 2, 1);
  Matrix q;
  a.div(b, q, true); // b is orthonormal: the transpose is its inverse
  // Division is defined by undoing the product: q = a / b has to satisfy q * b = a.
  ExpectNear(q * b, a, 1e-5f);
  a.div(b, q, false);
  ExpectNear(q * b, a, 1e-5f);
  Matrix3x3 q3;
  a.orn().div(b, q3, true);
  Matrix3x3 back;
  q3.mul(b, back);
  ExpectNear(back, a.orn(), 1e-5f);
}

TEST(MatrixProducts, FourByFourAgreesWithTheAffineProduct) {
  Matrix a = SkewMatrix(), b;
  b.setRotateZ(0.3f).pos = Vec(1, 2, 3);
  Matrix4x4 p4;
  a.mul4x4(Matrix4x4::fromMatrix(b), p4);
  Matrix back = Matrix::fromMatrix4x4(p4);
  ExpectNear(back, a * b, 1e-5f);
  // The fourth column of an affine product stays (0, 0, 0, 1). It is made of products with 0 and 1
  // only, so it can be compared exactly.
  EXPECT_EQ(p4.x.w, 0);
  EXPECT_EQ(p4.pos.w, 1);
  ExpectNear(Matrix3x3::fromMatrix4x4(p4), (a * b).orn(), 1e-5f);
  EXPECT_TRUE(SameBytes(Matrix3x3::fromMatrix(a), Matrix3x3(a.x, a.y, a.z)));
}

TEST(MatrixProducts, GetTransformCarriesFromOntoTo) {
  Matrix from, to, t;
  from.setRotateY(0.5f).scale(2).pos = Vec(1, 0, 0);
  to.setRotateX(-0.2f).pos = Vec(0, 4, 0);
  // The result is the inverse of from times to. Since from is scaled by 2, t has to carry a scale
  // of one half, which a mere transpose would not give.
  GetTransform(t, from, to);
  ExpectNear(from * t, to, 1e-5f);
  Matrix3x3 t3;
  GetTransform(t3, from, to);
  Matrix3x3 r;
  from.orn().mul(t3, r);
  ExpectNear(r, to.orn(), 1e-5f);
}

// --- inverses ---

TEST(MatrixInverse, RotationWithTranslationTimesItsInverseIsTheIdentity) {
  RandomGenerator g;
  g.seed(11, 22, 33);
  for (Int i = 0; i < 100; i++) {
    RandomRotation r = NextRotation(g);
    Matrix m;
    m.setRotate(r.axis, r.angle).pos = g.vec(-10, 10);
    for (Bool normalized : {true, false}) {
      Matrix inv;
      m.inverse(inv, normalized);
      // Both orders are checked, because a wrongly transformed position need not show up in the
      // same way on each side.
      ExpectNear(inv * m, IdentityMatrix(), EPS);
      ExpectNear(m * inv, IdentityMatrix(), EPS);
    }
  }
  // Unnormalised inverse of a uniform scale.
  Matrix3x3 two, inv;
  two.setScale(2);
  // A plain transpose would return the scale 2 again. Dividing by the squared axis length gives 2
  // / 4 = 0.5, exact in floats.
  two.inverse(inv, false);
  EXPECT_TRUE(SameBytes(inv, Matrix3x3().setScale(0.5f)));
  Matrix scaled;
  // Each axis has length 3, so the transposed rotation must be divided by 9 to end up with axes of
  // length 1/3.
  scaled.setRotateX(1).scale(3).pos = Vec(1, 2, 3);
  Matrix sinv;
  scaled.inverse(sinv, false);
  ExpectNear(sinv * scaled, IdentityMatrix(), 1e-5f);
}

TEST(MatrixInverse, FullInverseOfAGeneralMatrix) {
  Matrix m = SkewMatrix(), inv;
  EXPECT_TRUE(m.inverseFull(inv));
  ExpectNear(inv * m, IdentityMatrix(), 1e-5f);
  ExpectNear(m * inv, IdentityMatrix(), 1e-5f);
}

TEST(MatrixInverse, SingularFullInverseLeavesTheDestination) {
  // The second row is twice the first, so the determinant is 0.
  const Matrix3x3 singular(Vec(1, 2, 3), Vec(2, 4, 6), Vec(1, 0, 1));
  const Matrix3x3 before(Vec(9, 8, 7), Vec(6, 5, 4), Vec(3, 2, 1));
  Matrix3x3 dest = before;
  EXPECT_FALSE(singular.inverseFull(dest));
  EXPECT_TRUE(SameBytes(dest, before));

  // The position is still made, from whatever orientation dest held.
  Matrix s(singular, Vec(1, 0, 0)), d(before, Vec(5, 5, 5));
  EXPECT_FALSE(s.inverseFull(d));
  EXPECT_TRUE(SameBytes(d.orn(), before));
  // The position is -(1, 0, 0) taken through the kept orientation, which is minus its x axis (9,
  // 8, 7). A caller that ignores the false result therefore holds a changed matrix.
  EXPECT_TRUE(SameBytes(d.pos, Vec(-9, -8, -7)));
}

TEST(MatrixInverse, FourByFourInverseAndDeterminant) {
  Matrix4x4 m(Vec4(2, 0, 0, 0), Vec4(0, 3, 0, 0), Vec4(0, 0, 4, 0), Vec4(0, 0, 0, 5));
  EXPECT_EQ(m.determinant(), 120);
  Matrix4x4 p(Vec4(1, 2, 0, 1), Vec4(0, 1, 3, 0), Vec4(2, 0, 1, 1), Vec4(1, 1, 1, 2));
  Matrix4x4 inv = p;
  // The inverse is made in place, so p keeps the original for the product. The assertion is fatal
  // because that product means nothing if the inversion failed.
  ASSERT_TRUE(inv.inverse());
  Matrix4x4 id;
  p.mul(inv, id);
  const Vec4 *rows[] = {&id.x, &id.y, &id.z, &id.pos};
  for (Int i = 0; i < 4; i++) {
    // Indexing from x relies on the four floats of a row lying next to each other.
    const Flt *r = &rows[i]->x;
    for (Int j = 0; j < 4; j++) EXPECT_NEAR(r[j], i == j ? 1 : 0, 1e-5f) << i << "," << j;
  }
  // The zero row makes the determinant 0. As the inversion works in place, a failure has to be
  // found before anything is written.
  Matrix4x4 singular(Vec4(1, 2, 3, 4), Vec4(0, 0, 0, 0), Vec4(5, 6, 7, 8), Vec4(1, 1, 1, 1));
  Matrix4x4 s = singular;
  EXPECT_FALSE(s.inverse());
  EXPECT_TRUE(SameBytes(s, singular));
}

// --- normalisation ---

TEST(MatrixNormalize, ZeroAxisGivesTheIdentity) {
  Matrix3x3 m(Vec(2, 0, 0), Vec(0, 0, 0), Vec(0, 0, 3));
  Matrix3x3 n = m;
  // One axis without a direction replaces the whole matrix; the usable x and z axes are not kept.
  EXPECT_TRUE(SameBytes(n.normalize(), Identity3()));
  n = m;
  EXPECT_TRUE(SameBytes(n.setAxesLength(2), Matrix3x3().setScale(2)));
  Matrix3x3 k(Vec(3, 0, 4), Vec(0, 2, 0), Vec(0, 0, -1));
  k.normalize();
  ExpectNear(k.x, Vec(0.6f, 0, 0.8f), 1e-6f);
  k.setAxesLength(5);
  EXPECT_NEAR(k.y.length(), 5, 1e-6f);
}

TEST(MatrixNormalize, OrientationFixes) {
  // A zero dir cannot be normalised: the call reports false and leaves perp as it was.
  Orientation o(Vec(0, 0, 0), Vec(0, 1, 0));
  EXPECT_FALSE(o.orthonormalize());
  EXPECT_TRUE(SameBytes(o.perp, Vec(0, 1, 0)));

  Orientation p(Vec(0, 0, 3), Vec(0.5f, 2, 1));
  EXPECT_TRUE(p.orthonormalize());
  ExpectNear(p.dir, Vec(0, 0, 1), 1e-6f);
  // perp loses its part along dir before it is normalised, so (0.5, 2, 1) becomes (0.5, 2, 0).
  ExpectNear(p.perp, Normalize(Vec(0.5f, 2, 0)), 1e-6f);

  Orientation q(Vec(0, 1, 0), Vec(0, -3, 0)); // perp parallel to dir
  q.orthogonalizePerp();
  // Removing the part along dir leaves nothing of a parallel perp, so a perpendicular made from
  // dir alone takes its place.
  ExpectNear(q.perp, PerpNormalized(q.dir), 1e-6f);
}

// --- incremental rotations ---

TEST(MatrixRotate, ZeroAnglesChangeNothing) {
  const Matrix m = SkewMatrix();
  Matrix a = m;
  // -0 has to count as zero as well. The bytes must not change at all, so repeated calls without a
  // turn cannot cause drift.
  a.rotateY(-0.0f);
  a.rotateX(0);
  a.rotateZ(0);
  a.rotate(Vec(0, 1, 0), 0);
  a.rotateXY(0, 0);
  EXPECT_TRUE(SameBytes(a, m));
  // A single zero angle must not skip the other one; the result equals a turn about y alone.
  a.rotateXY(0, 0.1f);
  EXPECT_FALSE(SameBytes(a, m));
  Matrix b = m;
  b.rotateY(0.1f);
  ExpectNear(a, b, 1e-6f);
}

TEST(MatrixRotate, AppliedAfterTheTransformPositionIncluded) {
  Matrix m;
  m.setPosition(Vec(1, 0, 0));
  m.rotateZ(PI_2);
  // The turn is about the origin of the outer space and not about the matrix's own position, so
  // the position moves from x to y.
  ExpectNear(m.pos, Vec(0, 1, 0), 1e-6f);
  ExpectNear(m.x, Vec(0, 1, 0), 1e-6f);
  Matrix3x3 a, b;
  a.setRotateX(0.3f);
  b.setRotateX(0.3f).rotateY(0.5f);
  Matrix3x3 ry, ab;
  ry.setRotateY(0.5f);
  a.mul(ry, ab);
  ExpectNear(b, ab, 1e-6f);
  Matrix3x3 c = a;
  c.rotate(Vec(0, 1, 0), 0.5f);
  ExpectNear(c, ab, 1e-6f);
}

// --- decompositions ---

TEST(MatrixDecompose, AxisAngleOfIdentityHalfTurnsAndRotations) {
  Vec axis;
  // A zero turn has no axis; the x axis is returned by convention, so the caller still gets a unit
  // vector.
  EXPECT_EQ(Identity3().axisAngle(axis), 0);
  EXPECT_TRUE(SameBytes(axis, Vec(1, 0, 0)));

  // The matrix of a half turn is symmetric, so the differences of opposite entries, which
  // otherwise give the axis, are all 0. The axis has to come from the other entries.
  Matrix3x3 half(Vec(-1, 0, 0), Vec(0, 1, 0), Vec(0, 0, -1));
  EXPECT_EQ(half.axisAngle(axis), PI);
  ExpectNear(axis, Vec(0, 1, 0), 1e-6f);

  // Exact half turns (2·n·nT - 1) about other axes, the x axis among them (its m[0][0] is 1 as
  // for the identity).
  struct HalfTurn { Matrix3x3 m; Vec axis; };
  const HalfTurn turns[] = {
      {{Vec(1, 0, 0), Vec(0, -1, 0), Vec(0, 0, -1)}, Vec(1, 0, 0)},
      {{Vec(-1, 0, 0), Vec(0, -1, 0), Vec(0, 0, 1)}, Vec(0, 0, 1)},
      {{Vec(0, 1, 0), Vec(1, 0, 0), Vec(0, 0, -1)}, Normalize(Vec(1, 1, 0))},
      {{Vec(-1, 0, 0), Vec(0, 0, 1), Vec(0, 1, 0)}, Normalize(Vec(0, 1, 1))},
      {{Vec(0, -1, 0), Vec(-1, 0, 0), Vec(0, 0, -1)}, Normalize(Vec(1, -1, 0))},
  };
  for (const HalfTurn &t : turns) {
    EXPECT_EQ(t.m.axisAngle(axis), PI);
    // A half turn about n equals one about -n, so either sign is accepted.
    EXPECT_NEAR(Abs(Dot(axis, t.axis)), 1, 1e-6f) << t.axis.x << " " << t.axis.y << " " << t.axis.z;
  }
  Matrix3x3 m;

  const Vec unit = Normalize(Vec(2, -1, 0.5f));
  m.setRotate(unit, 0.5f);
  EXPECT_NEAR(m.axisAngle(axis), 0.5f, 1e-5f);
  ExpectNear(axis, unit, 1e-5f);
  m.scale(3); // normalised on a copy first
  EXPECT_NEAR(m.axisAngle(axis), 0.5f, 1e-5f);
  ExpectNear(axis, unit, 1e-5f);
}

TEST(MatrixDecompose, MatrixDeltaGivesVelocities) {
  Matrix from, to;
  from.setPosition(Vec(1, 2, 3));
  to.setRotateY(0.3f).pos = Vec(2, 2, 5);
  Vec vel, ang;
  // Differences are divided by the time: the move (1, 0, 2) over 0.5 gives (2, 0, 4), and the turn
  // 0.3 gives 0.6.
  MatrixDelta(vel, ang, from, to, 0.5f);
  ExpectNear(vel, Vec(2, 0, 4), 1e-5f);
  ExpectNear(ang, Vec(0, 0.6f, 0), 1e-5f);
  MatrixDelta(vel, ang, from, to, 0); // the plain differences
  ExpectNear(vel, Vec(1, 0, 2), 1e-6f);
  ExpectNear(ang, Vec(0, 0.3f, 0), 1e-5f);
  // A roll about z comes from the y axes.
  to.setRotateZ(-0.25f);
  MatrixDelta(vel, ang, from, to, 0);
  ExpectNear(ang, Vec(0, 0, -0.25f), 1e-4f);
}

// --- quaternions and orientations ---

// The quaternion of a turn by a about n is (n·sin(a/2), cos(a/2)); as rows it carries a row vector
// by -a, which axisAngle reports as the axis -n and the angle a. Back from that, the quaternion
// matches the original up to its sign.
TEST(MatrixQuaternion, RoundTripsOverRandomRotations) {
  RandomGenerator g;
  g.seed(0x1234, 0x5678, 0x9ABC);
  Flt worst = 0;
  for (Int i = 0; i < 10000; i++) {
    RandomRotation r = NextRotation(g);
    Flt s = std::sin(r.angle / 2), c = std::cos(r.angle / 2);
    Quaternion q(r.axis.x * s, r.axis.y * s, r.axis.z * s, c);
    Matrix3x3 m = Matrix3x3::fromQuaternion(q), want;
    want.setRotate(r.axis, -r.angle);
    Vec d = m.x - want.x, e = m.y - want.y, f = m.z - want.z;
    // The longest difference between matching axes is kept over the whole run and checked once
    // after the loop.
    worst = Max(worst, Max(d.length(), Max(e.length(), f.length())));

    Vec axis;
    Flt angle = m.axisAngle(axis, true);
    Flt hs = std::sin(angle / 2), hc = std::cos(angle / 2);
    Quaternion back(-axis.x * hs, -axis.y * hs, -axis.z * hs, hc);
    // q and -q are the same rotation, so the sign of their four-component dot product decides
    // whether to flip before comparing.
    Flt sign = back.w * q.w + back.x * q.x + back.y * q.y + back.z * q.z < 0 ? -1.0f : 1.0f;
    ASSERT_NEAR(back.x * sign, q.x, 1e-3f) << i;
    ASSERT_NEAR(back.y * sign, q.y, 1e-3f) << i;
    ASSERT_NEAR(back.z * sign, q.z, 1e-3f) << i;
    ASSERT_NEAR(back.w * sign, q.w, 1e-3f) << i;
  }
  EXPECT_LT(worst, 1e-5f);
  EXPECT_TRUE(SameBytes(Matrix3x3::fromQuaternion(Quaternion(0, 0, 0, 1)), Identity3()));
}

TEST(MatrixOrientation, FromMatrixAndBack) {
  RandomGenerator g;
  g.seed(5, 6, 7);
  for (Int i = 0; i < 100; i++) {
    RandomRotation r = NextRotation(g);
    Matrix3x3 m;
    m.setRotate(r.axis, r.angle);
    Orientation o = Orientation::fromMatrix3x3(m);
    EXPECT_TRUE(SameBytes(o.dir, m.z));
    EXPECT_TRUE(SameBytes(o.perp, m.y));
    ExpectNear(Matrix3x3::fromOrientation(o), m, 1e-6f);
    Matrix3x3 inv, transposed;
    o.inverse(inv);
    Matrix3x3::fromOrientation(o).inverse(transposed, true);
    // The direct inverse has to match the transpose of the rebuilt matrix bit for bit, the x axis
    // included.
    EXPECT_TRUE(SameBytes(inv, transposed));
  }
  OrientationPos op(Vec(0, 0, 1), Vec(0, 1, 0), Vec(1, 2, 3));
  Matrix m = Matrix::fromOrientation(op);
  EXPECT_TRUE(SameBytes(m, Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(1, 2, 3))));
}

TEST(MatrixOrientation, TransformsAndBlends) {
  Matrix3x3 r;
  r.setRotateY(PI_2);
  Orientation o;
  o.identity();
  Orientation t = o * r;
  ExpectNear(t.dir, Vec(1, 0, 0), 1e-6f);
  ExpectNear(t.perp, Vec(0, 1, 0), 1e-6f);
  Matrix3x3 scaled = r;
  scaled.scale(4);
  Orientation u = o;
  u.mul(scaled); // renormalised
  ExpectNear(u.dir, Vec(1, 0, 0), 1e-6f);
  // The divisor is scaled by 4 too, yet unit vectors must come back.
  u.div3x3(scaled);
  ExpectNear(u.dir, o.dir, 1e-6f);
  ExpectNear(u.perp, o.perp, 1e-6f);
  Orientation v = o;
  v.mul(scaled, true); // taken as normalised: not renormalised
  // The flag is a promise by the caller. With axes of length 4 the promise is broken, and the
  // length shows that nothing corrects it.
  EXPECT_NEAR(v.dir.length(), 4, 1e-5f);

  Matrix mp;
  mp.setRotateY(PI_2).pos = Vec(0, 5, 0);
  OrientationPos op(Vec(0, 0, 1), Vec(0, 1, 0), Vec(1, 0, 0));
  OrientationPos moved = op * mp;
  // The turn takes (1, 0, 0) to (0, 0, -1), and the translation then adds (0, 5, 0).
  ExpectNear(moved.pos, Vec(0, 5, -1), 1e-6f);

  Orientation sum = o * 0.5f;
  sum += o * 0.5f;
  sum *= 2;
  // Sums and scalings do not normalise, so dir ends with length 2; a blend needs orthonormalize
  // before it is used as a frame.
  EXPECT_TRUE(SameBytes(sum.dir, Vec(0, 0, 2)));
  EXPECT_TRUE(SameBytes(Orientation(o).zero().perp, Vec(0, 0, 0)));

  Orientation mir(Normalize(Vec(1, 0, 1)), Vec(-0.5f, 1, 0));
  MirrorX(mir);
  EXPECT_LT(mir.dir.x, 0);
  EXPECT_GT(mir.perp.x, 0);
}

TEST(MatrixOrientation, RelativeAndTransformedOrientationsUndoTheBase) {
  Matrix3x3 b3;
  b3.setRotate(Normalize(Vec(1, 2, -1)), 0.8f);
  const Orientation base = Orientation::fromMatrix3x3(b3);
  Matrix3x3 o3;
  o3.setRotate(Normalize(Vec(-2, 0, 1)), 1.3f);
  const Orientation o = Orientation::fromMatrix3x3(o3);

  Orientation rel;
  // rel is o with the base divided out, so multiplying by the base has to return o.
  OrientationRelative(rel, o, &base);
  Orientation back = rel * Matrix3x3::fromOrientation(base);
  ExpectNear(back.dir, o.dir, 1e-5f);
  ExpectNear(back.perp, o.perp, 1e-5f);
  Orientation same;
  // Without a base the orientation is copied unchanged.
  OrientationRelative(same, o, nullptr);
  EXPECT_TRUE(SameBytes(same, o));
  Orientation self = base; // out may be the base
  OrientationRelative(self, base, &self);
  ExpectNear(self.dir, Vec(0, 0, 1), 1e-5f);

  Matrix3x3 m;
  m.setRotateX(0.4f);
  Orientation t;
  TransformOrientation(t, o, m, nullptr, nullptr);
  Orientation want = o * m;
  EXPECT_TRUE(SameBytes(t, want));
  // With the base moved by the same matrix, the result is o relative to base.
  TransformOrientation(t, o, m, &base, &m);
  ExpectNear(t.dir, rel.dir, 1e-5f);
  ExpectNear(t.perp, rel.perp, 1e-5f);
}

TEST(MatrixOrientation, ScalingAPoseKeepsItOrthonormal) {
  OrientationPos p(Normalize(Vec(1, 1, 0)), Normalize(Vec(-1, 1, 0)), Vec(1, 1, 1));
  // Scaling turns the axes into multiples of (2, 1, 0) and (-2, 1, 0), whose dot product is -3, so
  // perp has to be made perpendicular again as well as normalised. dir keeps its scaled direction.
  p.scale(Vec(2, 1, 3));
  ExpectNear(p.pos, Vec(2, 1, 3), 1e-6f);
  EXPECT_NEAR(p.dir.length(), 1, 1e-6f);
  EXPECT_NEAR(p.perp.length(), 1, 1e-6f);
  EXPECT_NEAR(Dot(p.dir, p.perp), 0, 1e-6f);
  ExpectNear(p.dir, Normalize(Vec(2, 1, 0)), 1e-6f);
}

// The swing carries from.dir onto to.dir; rolling the swung perp about the new dir by the roll
// reaches to.perp.
TEST(MatrixOrientation, DeltaBetweenOrientations) {
  RandomGenerator g;
  g.seed(99, 98, 97);
  for (Int i = 0; i < 200; i++) {
    RandomRotation a = NextRotation(g), b = NextRotation(g);
    Matrix3x3 ma, mb;
    ma.setRotate(a.axis, a.angle);
    mb.setRotate(b.axis, b.angle);
    Orientation from = Orientation::fromMatrix3x3(ma), to = Orientation::fromMatrix3x3(mb);
    OrientationDelta d;
    d.set(from, to);
    // rotation packs the swing into one vector: its direction is the axis and its length the
    // angle, which is how it is taken apart below.
    EXPECT_NEAR(d.rotation.length(), AngleBetween(from.dir, to.dir), 1e-5f);
    Matrix3x3 swing;
    swing.setRotate(Normalize(d.rotation), d.rotation.length());
    Orientation s = from * swing;
    ExpectNear(s.dir, to.dir, 2e-4f);
    Matrix3x3 roll;
    Vec perp = s.perp * roll.setRotate(s.dir, d.roll);
    ExpectNear(perp, to.perp, 2e-4f);
    EXPECT_LE(Abs(d.roll), PI);
  }
  Orientation o;
  o.identity();
  OrientationDelta none;
  none.set(o, o);
  // Equal directions give an exact zero vector, which has no axis; normalising it as in the loop
  // above needs a check first.
  EXPECT_TRUE(SameBytes(none.rotation, Vec(0, 0, 0)));
  EXPECT_NEAR(none.roll, 0, 1e-6f);
}
