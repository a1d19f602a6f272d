// Render meshes over the recording device: layout offsets, packed normals and handedness, index
// widths, the quad split, bone splitting, geometry round trips, optimisation keeping the
// triangles, and creation failing cleanly when a buffer can't be made or filled.
#include "mesh/MeshRender.h"
#include "misc/File.h"
#include "port/gpu/SystemMesh.h"

#include "graphics/DisplayFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <vector>

namespace KV {
namespace {

// Locals of a test body are destroyed before TearDown runs, so a buffer still live at the check
// was leaked by a render. The check has to come before the base class tears the device down.
class MeshRenderTest : public RecordedDisplay {
 protected:
  void TearDown() override {
    VertexDecls.del();
    EXPECT_EQ(device.buffersLive, 0);
    RecordedDisplay::TearDown();
  }
};

// Returns a copy, so a later change to the buffer doesn't reach it. Component c of vertex v starts
// at v * vtxSize + vertexOffset(c).
std::vector<Byte> VertexBytes(const MeshRender &r) { return *GPU::RecordingDevice::bufferBytes(r.vtx.buffer); }

// Widens 16-bit and 32-bit index buffers to one type, so that tests can compare index lists
// whatever width the render chose. The copy through memcpy avoids reading the byte array through a
// pointer of another type.
std::vector<UInt> Indexes(const MeshRender &r) {
  const std::vector<Byte> &b = *GPU::RecordingDevice::bufferBytes(r.idx.buffer);
  std::vector<UInt> out(size_t(r.idx.idxNum));
  for (size_t i = 0; i < out.size(); i++) {
    if (r.idx.bit16) {
      UShort s;
      std::memcpy(&s, &b[i * 2], 2);
      out[i] = s;
    } else {
      std::memcpy(&out[i], &b[i * 4], 4);
    }
  }
  return out;
}

// A strip of quads along x; vertex pair i (bottom, top) is skinned to bone bytes (i + 1, i) so
// that neighbouring quads share bones.
MeshGeometry SkinnedStrip(Int quads) {
  // One more column of vertexes than quads: 58 quads take 118 vertexes, with bone bytes from 0 to
  // 59. The highest byte is quads + 1, which must stay within 255.
  MeshGeometry g;
  g.create(2 * (quads + 1), 0, 0, quads, VTX_NRM | VTX_MATRIX | VTX_BLEND);
  for (Int i = 0; i <= quads; i++)
    for (Int k = 0; k < 2; k++) {
      Int v = 2 * i + k;
      g.vtx.pos[v] = Vec(Flt(i), Flt(k), 0);
      g.vtx.nrm[v] = Vec(0, 0, 1);
      g.vtx.matrix[v] = {{Byte(i + 1), Byte(i), 0, 0}};
      g.vtx.blend[v] = 0.75f;
    }
  // Bottom left, bottom right, top right, top left: counterclockwise seen from +z, the side the
  // normals point to. Quad q touches columns q and q + 1 and so needs bone bytes q, q + 1 and q +
  // 2.
  for (Int q = 0; q < quads; q++) g.quad.ind[q] = VecI4(2 * q, 2 * q + 2, 2 * q + 3, 2 * q + 1);
  return g;
}

// Triangles as sorted triples of positions, so that vertex and face order don't matter.
using Tri = std::array<std::array<Flt, 3>, 3>;
// Reads triangles only, so quads must be split by the caller first. Positions are compared
// exactly, and repeated triangles stay in the list, so a lost or doubled one shows up as a
// difference.
std::vector<Tri> TriangleSet(const MeshGeometry &g) {
  std::vector<Tri> out;
  for (Int t = 0; t < g.tri.count; t++) {
    Tri tri;
    const Int *ind = &g.tri.ind[t].x;
    for (Int k = 0; k < 3; k++) tri[k] = {g.vtx.pos[ind[k]].x, g.vtx.pos[ind[k]].y, g.vtx.pos[ind[k]].z};
    // Rotated to start at the smallest corner: the winding stays.
    Int m = Int(std::min_element(tri.begin(), tri.end()) - tri.begin());
    // Corners (c, a, b) become (a, b, c), while the flipped triangle (a, c, b) stays different, so
    // a reversed face isn't taken for the same one.
    std::rotate(tri.begin(), tri.begin() + m, tri.end());
    out.push_back(tri);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(MeshRenderTest, OffsetsOfTheLayouts) {
  struct Case {
    UInt components;
    Bool compress;
    UInt asked;
    Int offset;
  };
  const UInt frame = VTX_POS | VTX_NRM | VTX_TAN | VTX_BIN | VTX_TEX0;
  // Compressed, the position takes 12 bytes, the normal 4 and the tangent frame 4, so tex0 starts
  // at 20; uncompressed, four vectors of 12 bytes put it at 48. A compressed binormal shares the
  // tangent's slot at 16, and takes that slot even without a tangent. A component the layout lacks
  // gives -1. Asking for two at once gives the first byte after tex0, 20 + 8 = 28.
  const Case cases[] = {
      {frame, true, VTX_TEX0, 20},  {frame, false, VTX_TEX0, 48}, {frame, true, VTX_BIN, 16},
      {frame, true, VTX_TAN, 16},   {frame, false, VTX_BIN, 36},  {VTX_POS | VTX_BIN | VTX_TEX0, true, VTX_TEX0, 16},
      {frame, true, VTX_COLOR, -1}, {frame | VTX_COLOR | VTX_MATRIX, true, VTX_COLOR | VTX_MATRIX, 28},
  };
  for (const Case &c : cases) {
    MeshRender r;
    ASSERT_TRUE(r.create(3, 1, c.components, c.compress));
    EXPECT_EQ(r.vertexOffset(c.asked), c.offset) << std::hex << c.components << " " << c.asked << " " << c.compress;
  }
}

TEST_F(MeshRenderTest, PackedNormalAndHandedness) {
  MeshGeometry g;
  g.create(3, 0, 1, 0, VTX_NRM | VTX_TAN | VTX_BIN);
  for (Int i = 0; i < 3; i++) {
    g.vtx.pos[i] = Vec(Flt(i), Flt(i == 2), 0);
    g.vtx.nrm[i] = Vec(0, 0, 1);
    g.vtx.tan[i] = Vec(1, 0, 0);
    // Cross(binormal, normal) along the tangent for vertex 0 and 1, against it for vertex 2.
    g.vtx.bin[i] = Vec(0, i == 2 ? -1.f : 1.f, 0);
  }
  g.tri.ind[0] = VecI(0, 1, 2);
  MeshRender r;
  // The arguments after the geometry are the mask of components to keep, whether to optimise, and
  // whether to compress.
  ASSERT_TRUE(r.create(g, ~0u, false, true));
  EXPECT_EQ(r.state, RENDER_COMPRESSED | RENDER_LOCAL_BONES);
  std::vector<Byte> bytes = VertexBytes(r);
  const Int size = r.vtx.vtxSize, nrm = r.vertexOffset(VTX_NRM), tan = r.vertexOffset(VTX_TAN);
  ASSERT_EQ(size, 20);
  // A component of 0 is packed as 127 and 1 as 255. The size of 20 is 12 for the position and 4
  // each for the normal and the tangent.
  EXPECT_EQ(std::vector<Byte>(&bytes[size_t(nrm)], &bytes[size_t(nrm + 4)]), (std::vector<Byte>{127, 127, 255, 128}));
  EXPECT_EQ(std::vector<Byte>(&bytes[size_t(tan)], &bytes[size_t(tan + 4)]), (std::vector<Byte>{255, 127, 127, 255}));
  // The tangent's fourth byte holds the side of the binormal: 255 above for vertex 0, and 0 here
  // for vertex 2, whose binormal is flipped. No separate binormal is stored.
  EXPECT_EQ(bytes[size_t(2 * size + tan + 3)], 0);

  // Uncompressed, the vectors stand as they are; the decoding switch knows both.
  MeshRender plain;
  ASSERT_TRUE(plain.create(g, ~0u, false, false));
  EXPECT_EQ(plain.state, RENDER_LOCAL_BONES);
  EXPECT_EQ(plain.vtx.vtxSize, 48);
}

TEST_F(MeshRenderTest, IndexWidthFollowsTheVertexCount) {
  MeshRender r;
  // With 65536 vertexes the largest index is 65535, the last that fits 16 bits; one more vertex
  // needs 32-bit indexes. The second create replaces the first render's buffers.
  ASSERT_TRUE(r.create(65536, 1, VTX_POS, true));
  EXPECT_TRUE(r.idx.bit16);
  ASSERT_TRUE(r.create(65537, 1, VTX_POS, true));
  EXPECT_FALSE(r.idx.bit16);
  EXPECT_EQ(r.idx.idxNum, 3);
}

TEST_F(MeshRenderTest, QuadsBecomeTwoTrianglesAfterTheTriangles) {
  MeshGeometry g;
  g.create(5, 0, 1, 1, 0);
  for (Int i = 0; i < 5; i++) g.vtx.pos[i] = Vec(Flt(i), Flt(i * i), 0);
  g.tri.ind[0] = VecI(4, 0, 1);
  g.quad.ind[0] = VecI4(0, 1, 2, 3);
  MeshRender r;
  ASSERT_TRUE(r.create(g, ~0u, false, true));
  EXPECT_EQ(r.tris, 3u);
  // The triangle comes first as it was. Quad (0, 1, 2, 3) is cut along the diagonal 1-3 into (0,
  // 1, 3) and (3, 1, 2), both keeping its winding.
  EXPECT_EQ(Indexes(r), (std::vector<UInt>{4, 0, 1, 0, 1, 3, 3, 1, 2}));
}

TEST_F(MeshRenderTest, BoneByte59StaysWhole60Splits) {
  // Bytes up to 59: one draw.
  MeshRender whole;
  ASSERT_TRUE(whole.create(SkinnedStrip(58), ~0u, false, true));
  EXPECT_EQ(whole.splitCount, 0);
  MeshRender just;
  ASSERT_TRUE(just.create(SkinnedStrip(59), ~0u, false, true)); // bone byte 60
  EXPECT_EQ(just.splitCount, 2);

  MeshGeometry g = SkinnedStrip(130); // bone bytes 0 .. 131
  MeshRender r;
  ASSERT_TRUE(r.create(g, ~0u, false, true));
  // The strip uses 132 different bone bytes and a piece holds at most 60, so two pieces can't be
  // enough.
  ASSERT_GT(r.splitCount, 2);
  Int vertexes = 0, triangles = 0;
  const std::vector<Byte> bytes = VertexBytes(r);
  const Int mtx = r.vertexOffset(VTX_MATRIX);
  for (Int p = 0; p < r.splitCount; p++) {
    const MeshRenderSplit &s = r.splits[p];
    EXPECT_LE(s.boneCount, 60);
    // The bone list of a piece is strictly ascending, so it holds no bone twice. The vertex bytes
    // checked next are positions in this list, not global bones.
    for (Int b = 1; b < s.boneCount; b++) EXPECT_LT(s.bones[b - 1], s.bones[b]);
    for (Int v = vertexes; v < vertexes + s.vertexCount; v++)
      for (Int k = 0; k < 2; k++) EXPECT_LT(bytes[size_t(v * r.vtx.vtxSize + mtx + k)], s.boneCount);
    // Every triangle of the piece uses only the piece's vertexes.
    std::vector<UInt> ind = Indexes(r);
    // Indexes count from the start of the whole vertex buffer, not from the piece. As pieces own
    // separate vertex ranges, a column on the border between two pieces is stored once in each.
    for (Int i = triangles * 3; i < (triangles + s.triCount) * 3; i++) {
      EXPECT_GE(Int(ind[size_t(i)]), vertexes);
      EXPECT_LT(Int(ind[size_t(i)]), vertexes + s.vertexCount);
    }
    vertexes += s.vertexCount;
    triangles += s.triCount;
  }
  EXPECT_EQ(vertexes, r.vtx.vtxNum);
  EXPECT_EQ(UInt(triangles), r.tris);
  EXPECT_EQ(r.tris, 260u);

  // Read back, every vertex carries its global bones again.
  MeshGeometry back;
  // Reading back replaces each local byte by the bone it stands for in its piece's list.
  ASSERT_TRUE(back.createFromRender(r, ~0u));
  for (Int v = 0; v < back.vtx.count; v++) {
    // The x of a strip vertex is its column number, which tells the expected bones even though
    // splitting has renumbered the vertexes.
    Int column = Int(back.vtx.pos[v].x + 0.5f);
    EXPECT_EQ(back.vtx.matrix[v].c[0], column + 1);
    EXPECT_EQ(back.vtx.matrix[v].c[1], column);
  }
  EXPECT_EQ(TriangleSet(back), TriangleSet(MeshGeometry().copy(g).splitQuads(2)));

  // Face normals on the triangles alone don't keep a piece's quads from splitting.
  MeshGeometry mixed;
  mixed.create(g.vtx.count, 0, 1, g.quad.count, VTX_NRM | VTX_MATRIX | VTX_BLEND | TRI_NRM);
  CopyVertexes(mixed, g);
  CopyQuads(mixed, g);
  mixed.tri.ind[0] = VecI(0, 2, 1);
  mixed.tri.nrm[0] = Vec(0, 0, 1);
  MeshRender m;
  ASSERT_TRUE(m.create(mixed, ~0u, false, true));
  EXPECT_EQ(m.tris, 261u);
  Int pieceTris = 0;
  // 261 is the one triangle plus two for each of the 130 quads. The sum over the pieces must match
  // it, or some faces would belong to no piece.
  for (Int p = 0; p < m.splitCount; p++) pieceTris += m.splits[p].triCount;
  EXPECT_EQ(UInt(pieceTris), m.tris);
}

TEST_F(MeshRenderTest, GeometryRoundTripWithinThePackingError) {
  MeshGeometry g;
  g.makeGrid(9, 7, VTX_NRM | VTX_TEX0);
  g.splitQuads(2);
  g.addComponents(VTX_TAN | VTX_COLOR);
  for (Int i = 0; i < g.vtx.count; i++) {
    g.vtx.nrm[i] = Normalize(Vec(0.3f * Flt(i % 3), -0.2f, 1));
    g.vtx.tan[i] = Normalize(Cross(Vec(0, 1, 0), g.vtx.nrm[i]));
    g.vtx.color[i] = Color(Byte(i), 20, 30, 40);
  }
  for (Bool compress : {true, false}) {
    MeshRender r;
    ASSERT_TRUE(r.create(g, ~0u, false, compress));
    MeshGeometry back;
    ASSERT_TRUE(back.createFromRender(r, ~0u));
    ASSERT_EQ(back.vtx.count, g.vtx.count);
    ASSERT_EQ(back.tri.count, g.tri.count);
    // The geometry had no binormals, so none may appear on reading back, although the packed
    // tangent has a byte for the side.
    EXPECT_EQ(back.components() & VTX_ALL, UInt(VTX_POS | VTX_NRM | VTX_TAN | VTX_TEX0 | VTX_COLOR));
    // Only normals and tangents lose precision, up to about 0.012 here when compressed.
    // Uncompressed they must match exactly, and positions must be bit for bit the same in both
    // forms.
    const Flt eps = compress ? 1.5f / 127 : 0;
    for (Int i = 0; i < g.vtx.count; i++) {
      EXPECT_EQ(std::memcmp(&back.vtx.pos[i], &g.vtx.pos[i], sizeof(Vec)), 0);
      EXPECT_LE(Distance(back.vtx.nrm[i], g.vtx.nrm[i]), eps) << i;
      EXPECT_LE(Distance(back.vtx.tan[i], g.vtx.tan[i]), eps) << i;
      EXPECT_EQ(back.vtx.tex0[i].x, g.vtx.tex0[i].x);
      EXPECT_EQ(back.vtx.color[i].r, g.vtx.color[i].r);
    }
    // Without optimising, vertexes and triangles keep their order, so indexes can be compared one
    // by one.
    for (Int t = 0; t < g.tri.count; t++) EXPECT_EQ(std::memcmp(&back.tri.ind[t], &g.tri.ind[t], sizeof(VecI)), 0);
  }
}

TEST_F(MeshRenderTest, OptimisingKeepsTheTriangles) {
  // A grid whose triangles come shuffled, and a split strip whose pieces must stay apart.
  MeshGeometry grid;
  grid.makeGrid(20, 20, VTX_NRM);
  grid.splitQuads(2);
  // Each triangle swaps with one at or before its own place, since the remainder lies in 0 to t.
  // The fixed multiplier gives the same shuffle on every run.
  for (Int t = grid.tri.count - 1; t > 0; t--) std::swap(grid.tri.ind[t], grid.tri.ind[(t * 7919) % (t + 1)]);
  MeshGeometry strip = SkinnedStrip(130);
  for (const MeshGeometry *g : {&grid, &strip}) {
    MeshRender plain, optimised;
    ASSERT_TRUE(plain.create(*g, ~0u, false, true));
    ASSERT_TRUE(optimised.create(*g, ~0u, true, true));
    // Shows that the optimiser did reorder something; otherwise the comparisons below would hold
    // for a render it never touched.
    EXPECT_NE(Indexes(plain), Indexes(optimised));
    MeshGeometry a, b;
    ASSERT_TRUE(a.createFromRender(plain, ~0u));
    ASSERT_TRUE(b.createFromRender(optimised, ~0u));
    EXPECT_EQ(TriangleSet(a), TriangleSet(b));
    ASSERT_EQ(optimised.splitCount, plain.splitCount);
    // Faces and vertexes may move only within their piece, so the counts of each piece stay. The
    // unsplit grid has no pieces and skips this loop.
    for (Int p = 0; p < plain.splitCount; p++) {
      EXPECT_EQ(optimised.splits[p].triCount, plain.splits[p].triCount);
      EXPECT_EQ(optimised.splits[p].vertexCount, plain.splits[p].vertexCount);
    }
    if (g == &strip) { // the bones travel with their vertexes
      for (Int v = 0; v < b.vtx.count; v++) EXPECT_EQ(b.vtx.matrix[v].c[0], Int(b.vtx.pos[v].x + 0.5f) + 1);
    }
  }
}

TEST_F(MeshRenderTest, CreationFailsEmptyWhenABufferCannotBeMadeOrFilled) {
  MeshGeometry g = SkinnedStrip(3);
  for (Int mode = 0; mode < 2; mode++) {
    device.buffersFail = mode == 0;
    // In this mode buffers can be made but not filled, so create has to release what it already
    // made; the count in TearDown would show a leftover.
    device.locksFail = mode == 1;
    MeshRender r;
    EXPECT_FALSE(r.create(g, ~0u, false, true)) << mode;
    EXPECT_FALSE(r.is());
    EXPECT_EQ(r.tris, 0u);
    EXPECT_EQ(r.components, 0u);
    EXPECT_EQ(r.decl, nullptr);
    // The same object is used again after a failure, now with a mesh that needs splitting, so the
    // piece list must be dropped too.
    EXPECT_FALSE(r.create(SkinnedStrip(130), ~0u, false, true));
    EXPECT_EQ(r.splitCount, 0);
  }
  device.buffersFail = device.locksFail = false;
}

TEST_F(MeshRenderTest, SkinnedGeometryWithoutFacesGivesTheEmptyRender) {
  // "MSHB", version 1, positions and bone bytes, one vertex on bone byte 60, no edges or faces.
  std::vector<Byte> b = {'M', 'S', 'H', 'B', 1};
  // Appends a value lowest byte first: 1 becomes 1, 0, 0, 0.
  auto u32 = [&](UInt v) {
    for (Int i = 0; i < 4; i++) b.push_back(Byte(v >> (8 * i)));
  };
  u32(VTX_POS | VTX_MATRIX);
  u32(1), u32(0), u32(0), u32(0);
  for (Int i = 0; i < 12; i++) b.push_back(0); // the position (0, 0, 0)
  for (Byte m : {60, 61, 0, 0}) b.push_back(m);
  File f(b.data(), Long(b.size()));
  MeshGeometry g;
  ASSERT_TRUE(g.loadFile(f));
  ASSERT_EQ(g.vtx.count, 1);
  ASSERT_EQ(g.vtx.matrix[0].c[0], 60);
  for (Bool optimize : {false, true}) {
    MeshRender r;
    // Success with an empty result: create returns true, unlike a failed buffer, yet the render
    // holds nothing. Bone byte 60 is the value that made the strip of 59 quads split, but with no
    // faces there are no pieces.
    EXPECT_TRUE(r.create(g, ~0u, optimize, true)) << optimize;
    EXPECT_FALSE(r.is());
    EXPECT_EQ(r.splitCount, 0);
    EXPECT_EQ(r.splits, nullptr);
    EXPECT_EQ(r.decl, nullptr);
    EXPECT_EQ(r.tris, 0u);
  }
}

TEST_F(MeshRenderTest, CopyScaleAndBox) {
  MeshGeometry g = SkinnedStrip(130);
  MeshRender r, c;
  ASSERT_TRUE(r.create(g, ~0u, false, true));
  ASSERT_TRUE(c.copy(r));
  EXPECT_EQ(c.splitCount, r.splitCount);
  EXPECT_EQ(VertexBytes(c), VertexBytes(r));
  // Scales first, then moves: the last column at x = 130 goes to 260, and z = 0 goes to 3.
  c.scaleMove(Vec(2, 1, 1), Vec(0, 0, 3));
  Box box;
  ASSERT_TRUE(c.box(box));
  EXPECT_EQ(box.max.x, 260);
  EXPECT_EQ(box.min.z, 3);
  EXPECT_EQ(box.max.y, 1);
}

TEST_F(MeshRenderTest, SystemMeshReadsBackIntoGeometryWithPieceIds) {
  // A packed render with normals and tangents: the binormal comes back from the tangent's side.
  MeshGeometry g = SkinnedStrip(130);
  g.addComponents(VTX_TAN);
  for (Int i = 0; i < g.vtx.count; i++) g.vtx.tan[i] = Vec(1, 0, 0);
  MeshRender r;
  ASSERT_TRUE(r.create(g, ~0u, false, true));
  GPU::SystemMesh sys;
  ASSERT_TRUE(r.toSystemMesh(sys));
  EXPECT_EQ(sys.faceCount(), Int(r.tris));
  MeshGeometry back;
  ASSERT_TRUE(back.createFromSystemMesh(&sys));
  // The system mesh yields binormals that the source geometry never had, rebuilt from the normal,
  // the tangent and the side byte.
  EXPECT_EQ(back.components() & (VTX_ALL | TRI_ID),
            UInt(VTX_POS | VTX_NRM | VTX_TAN | VTX_BIN | VTX_MATRIX | VTX_BLEND | TRI_ID));
  ASSERT_EQ(back.tri.count, Int(r.tris));
  for (Int v = 0; v < back.vtx.count; v++) {
    EXPECT_LE(Distance(back.vtx.nrm[v], Vec(0, 0, 1)), 0.01f);
    EXPECT_LE(Distance(back.vtx.bin[v], Vec(0, 1, 0)), 0.01f); // Cross(normal, tangent), side +
  }
  // Faces carry their piece as the id, in piece order.
  Int face = 0;
  // The face number runs on across the pieces, since their triangles follow one another in the
  // buffer.
  for (Int p = 0; p < r.splitCount; p++)
    for (Int t = 0; t < r.splits[p].triCount; t++, face++) EXPECT_EQ(back.tri.id[face].x, p);
  // One piece of attribute 0 gives no ids; no mesh gives nothing.
  MeshRender whole;
  ASSERT_TRUE(whole.create(SkinnedStrip(10), ~0u, false, true));
  ASSERT_TRUE(whole.toSystemMesh(sys));
  ASSERT_TRUE(back.createFromSystemMesh(&sys));
  EXPECT_EQ(back.components() & TRI_ID, 0u);
  // A null mesh counts as success and empties the geometry, dropping what the previous call had
  // filled in.
  EXPECT_TRUE(back.createFromSystemMesh(nullptr));
  EXPECT_FALSE(back.is());
}

TEST_F(MeshRenderTest, UpgradingLoadedRendersMakesBytesUnsignedAndBonesLocal) {
  MeshRender r;
  ASSERT_TRUE(r.create(SkinnedStrip(130), ~0u, false, true));
  // A reference into the device's buffer, so the edits below change the render itself, while the
  // copy on the next line keeps the expected bytes.
  std::vector<Byte> &bytes = *GPU::RecordingDevice::bufferBytes(r.vtx.buffer);
  const std::vector<Byte> current = bytes;
  const Int size = r.vtx.vtxSize, nrm = r.vertexOffset(VTX_NRM), mtx = r.vertexOffset(VTX_MATRIX);
  // As an older file stores it: signed normal bytes and global bone bytes.
  Int vertex = 0;
  for (Int p = 0; p < r.splitCount; p++)
    for (Int n = 0; n < r.splits[p].vertexCount; n++, vertex++) {
      // Byte arithmetic wraps: 255 becomes 127, and 127 becomes 255, which is -1 as a signed byte.
      for (Int k = 0; k < 4; k++) bytes[size_t(vertex * size + nrm + k)] -= 128;
      for (Int k = 0; k < 2; k++) {
        Byte &b = bytes[size_t(vertex * size + mtx + k)];
        // Turns the local byte back into the global bone through the list of the piece that owns
        // this vertex, which is why the loop goes piece by piece.
        b = r.splits[p].bones[b];
      }
    }
  // The state tells upgradeLoaded what to convert: the signed flag is set and the local bones flag
  // is missing. Afterwards both are the other way round, and the bytes must equal those of a fresh
  // render.
  r.state = RENDER_COMPRESSED | RENDER_SIGNED_NRM;
  r.upgradeLoaded();
  EXPECT_EQ(r.state, RENDER_COMPRESSED | RENDER_LOCAL_BONES);
  EXPECT_EQ(*GPU::RecordingDevice::bufferBytes(r.vtx.buffer), current);
}

} // namespace
} // namespace KV
