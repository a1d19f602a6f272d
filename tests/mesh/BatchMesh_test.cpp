// Batch meshes ("SFBD") over the recording device: hand-made files of no levels and of one level
// with two elements, the technique choice by level, and files that must fail (versions, index
// buffers, counts beyond the bytes).
#include "mesh/BatchMesh.h"

#include "graphics/DisplayFixture.h"
#include "misc/File.h"

#include <gtest/gtest.h>

#include <vector>

namespace KV {
namespace {

using Bytes = std::vector<Byte>;

// Little-endian pieces of the layout.
void U32(Bytes &b, UInt v) {
  for (Int i = 0; i < 4; i++) b.push_back(Byte(v >> (8 * i)));
}
void Fill(Bytes &b, Int n, Byte v) { b.insert(b.end(), size_t(n), v); }

// An element: version, value, one 36-byte record, three 12-byte vertexes, three 16-bit indexes,
// an empty material name.
Bytes Element(Int value, Byte indexVersion = 0) {
  Bytes b = {0};
  U32(b, UInt(value));
  U32(b, 1);
  Fill(b, 36, 0xA5);
  b.push_back(0); // vertex buffer: version, size, count, bytes
  U32(b, 12);
  U32(b, 3);
  Fill(b, 36, 0);
  b.push_back(indexVersion); // index buffer: version, 16-bit flag, count, indexes
  b.push_back(1);
  U32(b, 3);
  b.insert(b.end(), {0, 0, 1, 0, 2, 0});
  U32(b, 0); // material name
  return b;
}

// Header with one 12-byte and one 16-byte table record, then the level count.
Bytes Header(UInt levels, Byte version = 0) {
  Bytes b = {'S', 'F', 'B', 'D', version};
  U32(b, 1);
  U32(b, 1);
  Fill(b, 12, 1);
  Fill(b, 16, 2);
  U32(b, levels);
  return b;
}

Bytes OneLevel(Int levelVersion = 0, Byte indexVersion = 0) {
  Bytes b = Header(1);
  b.push_back(Byte(levelVersion));
  U32(b, 77); // level value
  U32(b, 2);
  for (Int e = 0; e < 2; e++) {
    Bytes el = Element(10 + e, e == 1 ? indexVersion : 0);
    b.insert(b.end(), el.begin(), el.end());
  }
  return b;
}

// A technique per (pass, lod), to tell the choice's arguments by the pointer.
ShaderTech Techs[4][PART_TECHS];
ShaderTech *FakeTech(Int pass, const MaterialSet *, UInt components, Int lod, Bool tessAllowed) {
  if (components != UInt(VTX_POS | VTX_NRM | VTX_TEX0) || !tessAllowed || lod < 0 || lod > 3) return nullptr;
  return &Techs[lod][pass];
}

class BatchMeshTest : public RecordedDisplay {
 protected:
  void SetUp() override {
    RecordedDisplay::SetUp();
    Display.setTechHook(FakeTech);
  }
  void TearDown() override {
    Display.setTechHook(nullptr);
    RecordedDisplay::TearDown();
    EXPECT_EQ(device.buffersLive, 0);
  }
  Bool load(BatchMesh &m, const Bytes &b) {
    File f(b.data(), Long(b.size()));
    return m.load(f, nullptr);
  }
};

TEST_F(BatchMeshTest, NoLevelsLoadsEmpty) {
  BatchMesh m;
  ASSERT_TRUE(load(m, Header(0)));
  EXPECT_EQ(m.levelCount(), 0);
  EXPECT_EQ(m.countA, 1);
  EXPECT_EQ(m.countB, 1);
  EXPECT_EQ(m.tableA[11], 1);
  EXPECT_EQ(m.tableB[0], 2);
  m.pickTechniques(); // nothing to choose
}

TEST_F(BatchMeshTest, OneLevelOfTwoElementsLoadsAndPicks) {
  BatchMesh m;
  ASSERT_TRUE(load(m, OneLevel()));
  ASSERT_EQ(m.levelCount(), 1);
  EXPECT_EQ(m.levels[0].value, 77);
  ASSERT_EQ(m.levels[0].elements.count, 2);
  for (Int e = 0; e < 2; e++) {
    const BatchMeshElement &el = m.levels[0].elements[e];
    EXPECT_EQ(el.value, 10 + e);
    ASSERT_EQ(el.instances.count, 1);
    EXPECT_EQ(el.instances[0].data[35], 0xA5);
    EXPECT_EQ(el.vtx.vtxNum, 3);
    EXPECT_EQ(el.idx.idxNum, 3);
    EXPECT_TRUE(el.idx.bit16);
    for (Int s = 0; s < PART_TECHS; s++) EXPECT_EQ(el.techs[s], &Techs[0][s]);
  }
  // A third level's elements choose with lod 2.
  m.levels.setNum(3);
  m.levels[2].elements.setNum(1);
  m.pickTechniques();
  EXPECT_EQ(m.levels[2].elements[0].techs[PASS_SOLID], &Techs[2][PASS_SOLID]);
}

TEST_F(BatchMeshTest, BadVersionsBuffersAndCountsFail) {
  Bytes badCount = Header(0);
  badCount.resize(badCount.size() - 4);
  U32(badCount, 1000); // levels the bytes left cannot hold
  Bytes bigTable = {'S', 'F', 'B', 'D', 0};
  U32(bigTable, 0x10000000);
  Bytes wrongMagic = Header(0);
  wrongMagic[0] = 'X';
  Bytes truncated = OneLevel();
  truncated.resize(truncated.size() - 3);
  const Bytes cases[] = {Header(0, 1), OneLevel(1), OneLevel(0, 1), badCount, bigTable, wrongMagic, truncated};
  for (const Bytes &b : cases) {
    BatchMesh m;
    EXPECT_FALSE(load(m, b));
    m.del();
    EXPECT_EQ(m.levelCount(), 0);
  }
}

} // namespace
} // namespace KV
