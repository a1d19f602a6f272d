// "DSTR" files from hand-made bytes: empty files, versions, failing pieces, truncations and
// damaged bytes, and loads replacing what was held.
#include "mesh/DestructibleMesh.h"
#include "misc/File.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace KV {
namespace {

typedef std::vector<Byte> Bytes;

// Piece meshes are base mesh files; the test's physical part is a byte that must be 0x50.
Int PhysAlive = 0;
Ptr TestPhysNew() {
  PhysAlive++;
  return new Byte(0);
}
void TestPhysDelete(Ptr p) {
  PhysAlive--;
  delete static_cast<Byte *>(p);
}
Bool TestPhysLoad(Ptr p, File &f) { return f.get(p, 1) && *static_cast<Byte *>(p) == 0x50; }

struct Readers {
  DestructiblePieceReaders saved = DestructibleReaders;
  explicit Readers(Bool install) {
    if (install) {
      DestructibleReaders.physNew = TestPhysNew;
      DestructibleReaders.physDelete = TestPhysDelete;
      DestructibleReaders.physLoad = TestPhysLoad;
    }
  }
  ~Readers() { DestructibleReaders = saved; }
};

Bool Load(DestructibleMesh &d, const Bytes &b) {
  File f(b.data(), Long(b.size()));
  return d.load(f);
}

const Bytes kEmpty = {'D', 'S', 'T', 'R', 0x00, 0, 0, 0, 0, 0, 0, 0, 0};
// Two pieces (an empty geometry, then one of a single vertex at (1, 2, 3)), then two links.
Bytes TwoPieces() {
  Bytes b = {'D', 'S', 'T', 'R', 0x00, 2, 0, 0, 0};
  const Bytes empty = {'M', 'S', 'H', 'B', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x50};
  b.insert(b.end(), empty.begin(), empty.end());
  const Bytes one = {'M', 'S', 'H', 'B', 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                     0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40, 0x50};
  b.insert(b.end(), one.begin(), one.end());
  const Bytes links = {2, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  b.insert(b.end(), links.begin(), links.end());
  return b;
}
const Bytes kTwoPieces = TwoPieces();
constexpr size_t kSecondPhys = 9 + 26 + 37; // the second piece's physical byte

TEST(DestructibleMesh, EmptyFileAndVersions) {
  DestructibleMesh d;
  EXPECT_TRUE(Load(d, kEmpty));
  EXPECT_EQ(d.pieces.count, 0);
  EXPECT_EQ(d.links.count, 0);
  Bytes v1 = kEmpty;
  v1[4] = 1;
  EXPECT_FALSE(Load(d, v1));
  EXPECT_EQ(d.pieces.count, 0);
  Bytes magic = kEmpty;
  magic[0] = 'X';
  EXPECT_FALSE(Load(d, magic));
  // Links only, kept as stored.
  const Bytes links = {'D', 'S', 'T', 'R', 0, 0, 0, 0, 0, 1, 0, 0, 0, 9, 8, 7, 6, 5, 4, 3, 2};
  ASSERT_TRUE(Load(d, links));
  ASSERT_EQ(d.links.count, 1);
  EXPECT_EQ(d.links[0].data[0], 9);
  EXPECT_EQ(d.links[0].data[7], 2);
}

TEST(DestructibleMesh, PiecesFailWithoutReaders) {
  Readers none(false);
  DestructibleReaders = DestructiblePieceReaders();
  DestructibleMesh d;
  EXPECT_FALSE(Load(d, kTwoPieces));
}

TEST(DestructibleMesh, PiecesThroughReaders) {
  Readers installed(true);
  {
    DestructibleMesh d;
    ASSERT_TRUE(Load(d, kTwoPieces));
    ASSERT_EQ(d.pieces.count, 2);
    ASSERT_EQ(d.pieces[0].mesh.parts.count, 1);
    EXPECT_EQ(d.pieces[0].mesh.parts[0].geometry.vtx.count, 0);
    ASSERT_EQ(d.pieces[1].mesh.parts.count, 1);
    ASSERT_EQ(d.pieces[1].mesh.parts[0].geometry.vtx.count, 1);
    EXPECT_EQ(d.pieces[1].mesh.parts[0].geometry.vtx.pos[0].z, 3);
    EXPECT_EQ(d.pieces[1].mesh.box.max.y, 2);
    ASSERT_EQ(d.links.count, 2);
    EXPECT_EQ(d.links[1].data[7], 16);
    EXPECT_EQ(PhysAlive, 2);
    // A failing second piece: the first is kept.
    Bytes bad = kTwoPieces;
    ASSERT_EQ(bad[kSecondPhys], 0x50);
    bad[kSecondPhys] = 0x51;
    EXPECT_FALSE(Load(d, bad));
    ASSERT_EQ(d.pieces.count, 2);
    EXPECT_EQ(d.pieces[0].mesh.parts.count, 1);
    EXPECT_EQ(d.links.count, 0);
    // Loading replaces what was held.
    EXPECT_TRUE(Load(d, kEmpty));
    EXPECT_EQ(d.pieces.count, 0);
    EXPECT_EQ(PhysAlive, 0);
  }
  EXPECT_EQ(PhysAlive, 0);
}

TEST(DestructibleMesh, TruncationsAndDamageFailCleanly) {
  Readers installed(true);
  DestructibleMesh d;
  for (size_t n = 0; n < kTwoPieces.size(); n++) {
    Bytes cut(kTwoPieces.begin(), kTwoPieces.begin() + Int(n));
    EXPECT_FALSE(Load(d, cut)) << n;
  }
  // Counts beyond the bytes left fail before anything is made for them.
  Bytes huge = kEmpty;
  huge[5] = huge[6] = huge[7] = huge[8] = 0xFF;
  EXPECT_FALSE(Load(d, huge));
  EXPECT_EQ(d.pieces.count, 0);
  Bytes manyLinks = kEmpty;
  manyLinks[9] = 0xFF;
  manyLinks[12] = 0x7F;
  EXPECT_FALSE(Load(d, manyLinks));
  EXPECT_EQ(d.links.count, 0);
  for (size_t i = 0; i < kTwoPieces.size(); i++)
    for (Byte v : {Byte(0), Byte(0xFF), Byte(kTwoPieces[i] ^ 0x01)}) {
      Bytes b = kTwoPieces;
      b[i] = v;
      Load(d, b); // any answer; no crash, no read past the bytes (ASan)
    }
  d.del();
  EXPECT_EQ(PhysAlive, 0); // every physical part made on the way was released
}

} // namespace
} // namespace KV
