// Shader matrix uploads: the row layout of a product, bone matrices and velocities into their
// constants, the uploads of the bone store, and the level-of-detail measure.
#include "graphics/ShaderMatrices.h"

#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/Renderer.h"
#include "graphics/Shader.h"

#include "BatchFixture.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace KV;

namespace {

// Drives the matrix setters and upload functions, then reads the results back from the registers
// of "MatrixOC" and "MatrixVel". SetUp looks up the parameters and zeroes both the registers and
// the bone store, so a nonzero float found later was written by the call under test. TearDown puts
// back the camera and display settings that tests change. The helpers ocAt and velAt turn an
// element index into a place in the registers.
class ShaderMatrices : public testing::Test {
 protected:
  ShaderParam *oc = nullptr, *vel = nullptr, *vel0 = nullptr;
  Int elements = 0; // of "MatrixOC"

  void SetUp() override {
    DefineMainConstants();
    oc = FindShaderParam("MatrixOC");
    vel = FindShaderParam("MatrixVel");
    vel0 = FindShaderParam("MatrixVel[0]");
    ASSERT_TRUE(oc && vel && vel0);
    // One element is three rows of four floats, 48 bytes, so 60 elements need at least 2880 bytes
    // of registers.
    elements = oc->registerSize / 48;
    ASSERT_GE(elements, 60);
    // A velocity takes one 16-byte register per element. Without this check velAt(elements - 1)
    // could read past the end of the velocity data.
    ASSERT_GE(vel->registerSize, elements * 16);
    // Constants outlive a single test, so values from an earlier one would still be here. The
    // upload test counts nonzero elements and depends on this clearing.
    std::memset(oc->data, 0, size_t(oc->registerSize));
    std::memset(vel->data, 0, size_t(vel->registerSize));
    std::memset(BoneMatrices, 0, sizeof(BoneMatrices));
    std::memset(BoneVelocities, 0, sizeof(BoneVelocities));
    BoneMatrixCount = 0;
    Renderer.drawPass = 0;
    Camera().makeActive();
  }
  void TearDown() override {
    Camera().makeActive();
    Display.settings = DisplaySettings();
    Display.lodFactor = 0;
  }

  const Flt *ocAt(Int i) const { return reinterpret_cast<const Flt *>(oc->data + i * 48); }
  // Copies the x, y and z floats of the 16-byte register; the fourth float is not looked at.
  Vec velAt(Int i) const {
    Vec v;
    std::memcpy(&v, vel->data + i * 16, 12);
    return v;
  }
};

Matrix Rotation(Flt y, const Vec &pos) {
  Matrix m;
  m.setRotateY(y);
  m.pos = pos;
  return m;
}

void ExpectNear(const Vec &a, const Vec &b, Flt tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// --- the row layout ---

TEST_F(ShaderMatrices, MulTransposed3x4IsTheRowsOfTheProduct) {
  Matrix a = Rotation(0.4f, Vec(1, 2, 3));
  // Scale, rotation and position are all present and b turns about a slanted axis, so swapped
  // operands or a transposed result would give other numbers.
  a.scale(1.5f);
  Matrix b;
  b.setRotate(Normalize(Vec(1, 1, 0)), 1.1f);
  b.pos = Vec(-4, 0.5f, 7);
  Flt rows[12];
  MulTransposed3x4(rows, a, b);
  Matrix ab = a * b;
  const Vec *axes[4] = {&ab.x, &ab.y, &ab.z, &ab.pos};
  // Row j collects component j of the three axes and the position. For j = 1 and i = 3 this
  // compares rows[7] with ab.pos.y.
  for (Int j = 0; j < 3; j++)
    for (Int i = 0; i < 4; i++) EXPECT_NEAR(rows[4 * j + i], (&axes[i]->x)[j], 1e-5f) << j << " " << i;
  // A point transformed by the rows is the point times the product.
  Vec p(0.3f, -2, 5), q = p * ab;
  // The fourth float of a row is added unmultiplied, which makes it the translation. The tolerance
  // is wider than above because each result sums several rounded products.
  for (Int j = 0; j < 3; j++)
    EXPECT_NEAR(rows[4 * j] * p.x + rows[4 * j + 1] * p.y + rows[4 * j + 2] * p.z + rows[4 * j + 3], (&q.x)[j], 1e-4f);
}

// --- bone matrices and velocities ---

TEST_F(ShaderMatrices, BoneMatrixGoesIntoViewSpaceAndItsElement) {
  Camera c;
  // With the camera at z = -5 the world origin lies 5 in front of it, hence the 5 that ends the
  // third expected row. The 1 that ends the first row is the bone's own x position.
  c.matrix.pos = Vec(0, 0, -5);
  c.makeActive();
  Matrix m = Rotation(0, Vec(1, 0, 0));
  SetDrawBoneMatrix(3, m);
  const Flt expected[12] = {1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 5};
  for (Int i = 0; i < 12; i++) {
    EXPECT_FLOAT_EQ(BoneMatrices[3].v[i], expected[i]) << i;
    EXPECT_FLOAT_EQ(ocAt(3)[i], expected[i]) << i;
  }
  // Element 2 fills bytes 96 to 143, right before element 3, so a wrong offset or a write starting
  // too early shows here.
  for (Int i = 0; i < 12; i++) EXPECT_EQ(ocAt(2)[i], 0) << "neighbours untouched";
}

TEST_F(ShaderMatrices, LocalVelocityIsInTheBonesAxesFreeOfScale) {
  Matrix m = Rotation(PI_2, Vec(3, 0, 0));
  m.orn().scale(2);
  const Vec v(1, 2, 3);
  SetDrawBoneMatrixLocalVel(5, m, v);
  // Normalizing a copy of the axes removes the scale of 2. Left in, it would double each dot
  // product, and the expected velocity would depend on the bone's size.
  Matrix3x3 unit = m.orn();
  unit.normalize();
  Vec expected(Dot(v, unit.x), Dot(v, unit.y), Dot(v, unit.z));
  ExpectNear(BoneVelocities[5], expected);
  ExpectNear(velAt(5), expected);
}

TEST_F(ShaderMatrices, BentVelocityIsLimitedBeforeTheConversion) {
  Display.settings.bendScale = -0.75f;
  Display.settings.bendLift = -1.0f;
  const Matrix identity = Rotation(0, Vec(0, 0, 0));
  // The scale and lift turn this velocity into (-30, -1, 22.5), about 37.5 long, so the result is
  // cut to the limit of 0.92.
  SetDrawBoneMatrixBend(0, identity, Vec(40, 0, -30));
  EXPECT_NEAR(BoneVelocities[0].length(), 0.92f, 1e-5f);
  SetDrawBoneMatrixBend(1, identity, Vec(0.2f, 1.2f, 0)); // (-0.15, -0.9 - 1, 0): limited
  // The limit shortens the vector and keeps its direction: its length of about 1.91 becomes 0.92.
  ExpectNear(BoneVelocities[1], Normalize(Vec(-0.15f, -1.9f, 0)) * 0.92f);
  SetDrawBoneMatrixBend(3, identity, Vec(0, -1.2f, 0)); // (0, 0.9 - 1, 0): kept
  ExpectNear(BoneVelocities[3], Vec(0, -0.1f, 0));
}

TEST_F(ShaderMatrices, SkinningSwitchAndAngularVelocityMarkOnlyChanges) {
  ShaderParam *skin = FindShaderParam("VtxSkinning"), *ang = FindShaderParam("MatrixAngVel");
  ASSERT_TRUE(skin && ang);
  auto flt = [](ShaderParam *p, Int i) {
    Flt v;
    std::memcpy(&v, p->data + 4 * i, 4);
    return v;
  };
  // Starting from count 0 puts the switch at 0, so the first case, count 1, has nothing to change.
  SetDrawMatrixCount(0);
  *skin->changed = false;
  struct Case {
    Byte count;
    Flt skinning;
    Bool marked;
  };
  // The switch is 1 from two matrices up. The flag is expected only where the switch flips, so the
  // order of the cases matters: 60 after 2 leaves it at 1, and 0 after 1 leaves it at 0.
  const Case cases[] = {{1, 0, false}, {2, 1, true}, {60, 1, false}, {1, 0, true}, {0, 0, false}};
  for (const Case &c : cases) {
    SetDrawMatrixCount(c.count);
    EXPECT_EQ(DrawMatrixCount, c.count);
    EXPECT_EQ(flt(skin, 0), c.skinning) << Int(c.count);
    EXPECT_EQ(*skin->changed, c.marked) << Int(c.count);
    *skin->changed = false;
  }
  SetDrawVelocity(Vec(1, 2, 3));
  *ang->changed = false;
  SetDrawVelocity(Vec(1, 2, 3));
  EXPECT_FALSE(*ang->changed);
  // Turns skinning on so that SetDrawMatrixStill has something to undo: it must bring the count
  // back to 1, the switch to 0 and the angular velocity to zero.
  SetDrawMatrixCount(3);
  Matrix m = Rotation(0.5f, Vec(1, 2, 3));
  SetDrawMatrixStill(m);
  EXPECT_EQ(CurrentDrawMatrix.pos.y, 2);
  EXPECT_EQ(DrawMatrixCount, 1);
  EXPECT_EQ(flt(skin, 0), 0);
  EXPECT_EQ(flt(ang, 0) + flt(ang, 1) + flt(ang, 2), 0);
  Flt rows[12];
  MulTransposed3x4(rows, m, CameraMatrixInv);
  // A bitwise compare works because the expected rows come from the same function with the same
  // inputs, so there is no rounding difference to allow for.
  EXPECT_EQ(std::memcmp(ocAt(0), rows, sizeof(rows)), 0);
}

TEST_F(ShaderMatrices, ViewVelocityIsRelativeToTheCamera) {
  Camera c;
  c.matrix = Rotation(PI_2, Vec(0, 0, 0)); // looks along +x: world x is view z
  c.vel = Vec(1, 0, 0);
  c.makeActive();
  SetDrawBoneMatrixViewVel(7, Rotation(0, Vec(0, 0, 0)), Vec(3, 0, 0));
  // The velocity of 3 less the camera's 1 leaves 2 along world x, which is z in this view.
  ExpectNear(BoneVelocities[7], Vec(0, 0, 2));
  ExpectNear(velAt(7), Vec(0, 0, 2));
}

TEST_F(ShaderMatrices, DrawVelocityIsMarkedOnlyWhenItChanges) {
  SetDrawMatrixVel(Vec(1, 2, 3));
  ExpectNear(velAt(0), Vec(1, 2, 3));
  *vel0->changed = false;
  SetDrawMatrixVel(Vec(1, 2, 3));
  EXPECT_FALSE(*vel0->changed);
  // A change in a single component is enough to mark the constant again.
  SetDrawMatrixVel(Vec(1, 2, 4));
  EXPECT_TRUE(*vel0->changed);
}

// --- uploads ---

TEST_F(ShaderMatrices, UploadSendsAtMostSixtyAndVelocitiesOnlyInSolidAndBlendPasses) {
  for (Int i = 0; i < BONE_MATRICES; i++) {
    // Entry i stores i + 1, never zero, so an uploaded element can be told from a cleared one.
    BoneMatrices[i].v[0] = Flt(i + 1);
    BoneVelocities[i] = Vec(Flt(i + 1), 0, 0);
  }
  struct Case {
    Int count, pass, matrices, velocities;
  };
  // A count of 100 is cut to 60, passes 2 and 9 send velocities, pass 0 sends matrices alone, and
  // a count of 0 sends nothing.
  const Case cases[] = {{100, 2, 60, 60}, {10, 9, 10, 10}, {10, 0, 10, 0}, {0, 2, 0, 0}};
  for (const Case &c : cases) {
    std::memset(oc->data, 0, size_t(oc->registerSize));
    std::memset(vel->data, 0, size_t(vel->registerSize));
    BoneMatrixCount = Byte(c.count);
    Renderer.drawPass = c.pass;
    UploadDrawMatrices();
    Int matrices = 0, velocities = 0;
    // Runs over the whole array rather than the expected count, so that writes beyond it are
    // counted too.
    for (Int i = 0; i < elements; i++) {
      matrices += ocAt(i)[0] != 0;
      velocities += velAt(i).x != 0;
    }
    EXPECT_EQ(matrices, c.matrices) << c.count << " " << c.pass;
    EXPECT_EQ(velocities, c.velocities) << c.count << " " << c.pass;
    // The last element sent must hold its own number, for example 60, which shows that entries
    // keep their places. With no matrices the index would be -1, hence the condition.
    if (c.matrices) {
      EXPECT_EQ(ocAt(c.matrices - 1)[0], Flt(c.matrices));
    }
  }
}

TEST_F(ShaderMatrices, MappedUploadLimitsIndexesToTheLastBone) {
  for (Int i = 0; i < BONE_MATRICES; i++) {
    BoneMatrices[i].v[3] = Flt(i);
    BoneVelocities[i] = Vec(0, Flt(i), 0);
  }
  // Element i receives entry indexes[i]. With five bones the last entry is 4, so index 9 is
  // limited to 4.
  const Byte indexes[4] = {2, 0, 9, 4};
  BoneMatrixCount = 5;
  Renderer.drawPass = 9;
  UploadDrawMatricesMapped(indexes, 4);
  const Flt expected[4] = {2, 0, 4, 4};
  for (Int i = 0; i < 4; i++) {
    EXPECT_EQ(ocAt(i)[3], expected[i]) << i;
    EXPECT_EQ(velAt(i).y, expected[i]) << i;
  }
  BoneMatrixCount = 0;
  Renderer.drawPass = 3;
  // Clears the velocities of the first upload, since none are sent in pass 3. The matrices are
  // left as they were: the old 2 and 4 must be overwritten with entry 0.
  std::memset(vel->data, 0, size_t(vel->registerSize));
  UploadDrawMatricesMapped(indexes, 4);
  for (Int i = 0; i < 4; i++) EXPECT_EQ(ocAt(i)[3], 0) << "every element takes entry 0";
  for (Int i = 0; i < 4; i++) EXPECT_EQ(velAt(i).y, 0) << "no velocities outside passes 2 and 9";
}

// --- level of detail ---

TEST_F(ShaderMatrices, LodDistanceFollowsDistanceAndScale) {
  Display.lodFactor = 0.5f;
  Camera c;
  c.matrix.pos = Vec(0, 0, 0);
  c.makeActive();
  Matrix m = Rotation(0, Vec(0, 0, 0));
  Display.settings.fovMode = 0;
  EXPECT_EQ(LodDistance(Vec(0, 0, 0), m), 0);
  // The measure grows with the squared distance: 3 * 3 + 4 * 4 = 25, times the factor 0.5, gives
  // 12.5.
  EXPECT_FLOAT_EQ(LodDistance(Vec(3, 4, 0), m), 0.5f * 25);
  Matrix scaled = m;
  scaled.orn().scale(2); // twice as large behaves as if twice as near
  scaled.pos = Vec(0, 0, 0);
  // The scale of 2 moves the point to (3, 4, 0), again 25 in squared distance, and the result is
  // divided by the squared scale: 3.125.
  EXPECT_FLOAT_EQ(LodDistance(Vec(1.5f, 2, 0), scaled), 0.5f / 4 * 25);
  Display.settings.fovMode = 3;
  // At distance 0 the result is still 0.125, the factor over the squared scale, so in this mode
  // the distance does not bring it down to zero.
  EXPECT_FLOAT_EQ(LodDistance(Vec(0, 0, 0), scaled), 0.5f / 4);
}

} // namespace
