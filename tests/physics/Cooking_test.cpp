// Cooking streams and cooked meshes: growth, byte order, reads past the end, damaged bytes,
// Bullet's serialised tree.
#include "PhysFixtures.h"
#include "PhysicsFixture.h"
#include "port/physics/Sdk.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace KV {
namespace Test {

TEST(MemoryWriteBuffer, GrowsByTheNeedPlus8192) {
  MemoryWriteBuffer w;
  w.storeBuffer(nullptr, 0);
  EXPECT_EQ(w.data, nullptr);
  EXPECT_EQ(w.maxSize, 0u);
  Byte ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  w.storeBuffer(ten, 10);
  EXPECT_EQ(w.maxSize, 8202u);
  const Byte *first = w.data;
  Bytes more(8190, 7);
  w.storeBuffer(more.data(), UInt(more.size()));
  EXPECT_EQ(w.currentSize, 8200u);
  EXPECT_EQ(w.data, first);
  EXPECT_EQ(w.maxSize, 8202u);
  w.storeBuffer(ten, 3);
  EXPECT_EQ(w.maxSize, 16395u);
  EXPECT_EQ(w.data[0], 1);
  EXPECT_EQ(w.data[8202], 3);
  EXPECT_EQ(w.readDword(), 0u);
}

TEST(MemoryWriteBuffer, ValuesInLittleEndianOrder) {
  MemoryWriteBuffer w;
  w.storeFloat(1.0f).storeWord(0x0201).storeByte(9).storeDword(0x06050403).storeDouble(1.0);
  ASSERT_EQ(w.currentSize, 19u);
  EXPECT_EQ(Bytes(w.data, w.data + 11), (Bytes{0x00, 0x00, 0x80, 0x3F, 0x01, 0x02, 9, 0x03, 0x04, 0x05, 0x06}));
  EXPECT_EQ(w.data[18], 0x3F);
}

TEST(MemoryReadBuffer, ReadsInOrderAndFailsPastTheEnd) {
  const Byte six[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  MemoryReadBuffer r(six, 6);
  EXPECT_EQ(r.readWord(), 0x0201);
  EXPECT_EQ(r.readDword(), 0x06050403u);
  EXPECT_FALSE(r.readFailed());
  EXPECT_EQ(r.readByte(), 0);
  EXPECT_TRUE(r.readFailed());
  MemoryReadBuffer partial(six, 6);
  partial.readByte();
  EXPECT_EQ(partial.readDouble(), 0); // 5 left: nothing read
  EXPECT_TRUE(partial.readFailed());
}

TEST(Cooking, ConvexHullOfPointsAndItsBytes) {
  // The cube's corners and its centre: the hull keeps the corners only.
  std::vector<Vec> p = CubePoints(0.5f);
  p.push_back(Vec(0, 0, 0));
  MemoryWriteBuffer w;
  ASSERT_TRUE(Phys::CookConvexMesh(p.data(), Int(p.size()), nullptr, 0, true, w));
  EXPECT_EQ(Bytes(w.data, w.data + 8), (Bytes{'C', 'V', 'X', 'M', 1, 0, 0, 0}));
  MemoryReadBuffer r(w.data, w.currentSize);
  Phys::ConvexMesh *m = Phys::CreateConvexMesh(r);
  ASSERT_NE(m, nullptr);
  std::vector<Vec> points;
  std::vector<UInt> tris;
  Phys::MeshData(m, points, tris);
  EXPECT_EQ(points.size(), 8u);
  EXPECT_EQ(tris.size(), 12u * 3);
  Phys::ReleaseConvexMesh(m);
  // Points in a plane span no volume.
  const Vec flat[3] = {Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 0, 1)};
  MemoryWriteBuffer none;
  EXPECT_FALSE(Phys::CookConvexMesh(flat, 3, nullptr, 0, true, none));
  EXPECT_EQ(none.currentSize, 0u);
}

TEST(Cooking, DamagedBytesMakeNoMesh) {
  const Bytes good = CookedQuad(1);
  ASSERT_FALSE(good.empty());
  {
    MemoryReadBuffer r(good.data(), UInt(good.size()));
    Phys::TriangleMesh *m = Phys::CreateTriangleMesh(r);
    ASSERT_NE(m, nullptr);
    Phys::ReleaseTriangleMesh(m);
  }
  // The wrong kind, every cut, an index out of range, a huge count.
  MemoryReadBuffer wrongKind(good.data(), UInt(good.size()));
  EXPECT_EQ(Phys::CreateConvexMesh(wrongKind), nullptr);
  for (size_t n = 0; n < good.size(); n++) {
    MemoryReadBuffer cut(good.data(), UInt(n));
    EXPECT_EQ(Phys::CreateTriangleMesh(cut), nullptr) << n;
  }
  Bytes badIndex = good;
  badIndex[badIndex.size() - 4] = 9;
  MemoryReadBuffer r1(badIndex.data(), UInt(badIndex.size()));
  EXPECT_EQ(Phys::CreateTriangleMesh(r1), nullptr);
  Bytes huge = good;
  huge[8] = huge[9] = huge[10] = 0xFF;
  MemoryReadBuffer r2(huge.data(), UInt(huge.size()));
  EXPECT_EQ(Phys::CreateTriangleMesh(r2), nullptr);
}

TEST(Cooking, BulletTreeBytesHitTheSameTriangle) {
  const Vec p[4] = {Vec(-1, 0, -1), Vec(1, 0, -1), Vec(1, 0, 1), Vec(-1, 0, 1)};
  const UInt t[6] = {0, 2, 1, 0, 3, 2};
  std::vector<Byte> bytes;
  Int offset;
  ASSERT_TRUE(Phys::SerializeTriangleTree(p, 4, t, 2, bytes, offset));
  EXPECT_EQ((reinterpret_cast<UIntPtr>(bytes.data()) + offset) & 15, 0u);
  // Copied to another 16-byte boundary, as a loaded file would hold it.
  PhysMesh m;
  m.setBullet(bytes.data() + offset, Int(bytes.size()) - offset);
  Bytes copy(m.bullet(), m.bullet() + m.bulletSize);
  struct Ray {
    Vec from;
    Int triangle;
  } rays[] = {{Vec(0.5f, 1, -0.5f), 0}, {Vec(-0.5f, 1, 0.5f), 1}};
  for (const Ray &r : rays) {
    Int tri = -1;
    PhysMesh holder;
    holder.setBullet(copy.data(), Int(copy.size()));
    ASSERT_TRUE(Phys::RayOnSerializedTree(p, 4, t, 2, holder.bulletData.data + holder.bulletOffset, holder.bulletSize, r.from,
                                          r.from - Vec(0, 2, 0), tri));
    EXPECT_EQ(tri, r.triangle);
  }
}

} // namespace Test
} // namespace KV

namespace KV {
namespace Test {

// The loader thread cooks and makes meshes while the main thread steps a scene.
TEST_F(PhysicsTest, CookingWhileStepping) {
  Physics.setStepMode(1);
  Actor ground, box;
  Ground(ground);
  ASSERT_TRUE(box.createTry(Box(Vec(-0.5f, 0, -0.5f), Vec(0.5f, 1, 0.5f)), 1));
  std::atomic<Int> made{0};
  std::thread loader([&] {
    for (Int i = 0; i < 50; i++) {
      Bytes cooked = CookedCube(0.5f + Flt(i) * 0.01f);
      MemoryReadBuffer in(cooked.data(), UInt(cooked.size()));
      if (Phys::ConvexMesh *m = Phys::CreateConvexMesh(in)) {
        made++;
        Phys::ReleaseConvexMesh(m);
      }
    }
  });
  Run(100);
  loader.join();
  EXPECT_EQ(made.load(), 50);
  EXPECT_NEAR(box.getPosition().y, 0.5f, 0.02f);
}

TEST(Cooking, PointsThatArentFiniteCookNothing) {
  const Flt nan = std::nanf(""), inf = 1e30f * 1e30f;
  for (Flt bad : {nan, inf, 1e20f}) {
    std::vector<Vec> p = CubePoints(0.5f);
    p[3].y = bad;
    const UInt t[3] = {0, 1, 2};
    MemoryWriteBuffer convex, mesh, cloth;
    EXPECT_FALSE(Phys::CookConvexMesh(p.data(), Int(p.size()), nullptr, 0, true, convex)) << bad;
    EXPECT_FALSE(Phys::CookTriangleMesh(p.data(), Int(p.size()), t, 1, mesh)) << bad;
    if (bad != 1e20f) {
      EXPECT_FALSE(Phys::CookClothMesh(p.data(), Int(p.size()), t, 1, 2e-4f, cloth)) << bad;
    }
  }
}

} // namespace Test
} // namespace KV
