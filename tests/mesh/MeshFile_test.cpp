// Mesh files over the recording device: a hand-made base mesh file, ".mesh" round trips that save
// the same bytes, the stored widths, level count and bone map, the older render and part
// versions, loading by magic, bundles, skeleton binding, ray hits on renders, and truncated or
// damaged files failing cleanly.
#include "math/Ball.h"
#include "mesh/Animation.h"
#include "mesh/Mesh.h"
#include "mesh/MeshBundle.h"
#include "mesh/Skeleton.h"
#include "misc/File.h"

#include "graphics/DisplayFixture.h"

#include "SkelTestUtil.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace KV {
namespace {

typedef std::vector<Byte> Bytes;
using KV::Test::S;

ShaderTech Techs[PART_TECHS];
ShaderTech *FakeTech(Int pass, const MaterialSet *, UInt, Int, Bool) { return &Techs[pass]; }
ForwardTechSet *NoForward(const MaterialSet *, UInt, Int, Bool) { return nullptr; }
BlendLightTechSet *NoBlendLight(const MaterialSet *, UInt) { return nullptr; }

void U32(Bytes &b, UInt v) {
  for (Int i = 0; i < 4; i++) b.push_back(Byte(v >> (8 * i)));
}
void F32(Bytes &b, Flt v) {
  UInt u;
  std::memcpy(&u, &v, 4);
  U32(b, u);
}

// A render stream of version 4 with empty buffers.
const Bytes kEmptyRender = {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};

Bytes Written(File &f) {
  Bytes out(size_t(f.size()));
  f.pos(0);
  f.get(out.data(), Int(out.size()));
  return out;
}

Bytes ReadAll(const std::string &path) {
  File f;
  Bytes out;
  if (!f.readDisk(S(path))) return out;
  out.resize(size_t(f.size()));
  f.get(out.data(), Int(out.size()));
  return out;
}

class MeshFileTest : public RecordedDisplay {
 protected:
  KV::Test::TempDir dir{"kv_meshfile"};

  void SetUp() override {
    RecordedDisplay::SetUp();
    Display.setTechHook(FakeTech);
    Display.setTechHook2(NoForward);
    Display.setTechHook3(NoBlendLight);
  }
  void TearDown() override {
    MeshStore.del();
    SkeletonStore.del();
    MaterialStore.del();
    RecordedDisplay::TearDown();
    EXPECT_EQ(device.buffersLive, 0);
  }

  MaterialRef material(const char *name, const Vec4 &color) {
    Material m;
    m.reset();
    m.color = color;
    m.refreshDerived();
    EXPECT_TRUE(m.save(S(dir / name)));
    MaterialRef r;
    r.load(S(dir / name));
    return r;
  }

  const Skeleton *skeleton(const char *name, Int bones) {
    Skeleton s;
    KV::Test::MakeChain(s, bones, 1);
    EXPECT_TRUE(s.save(S(dir / name)));
    return static_cast<const Skeleton *>(SkeletonStore.get(S(dir / name)));
  }

  // Two levels of a box and a ball part, skinned to a three-bone chain, with renders.
  void makeMesh(Mesh &m) {
    m.createParts(2);
    m.parts[0].geometry.createBox(Box(Vec(-1, -1, -1), Vec(1, 1, 1)));
    m.parts[1].geometry.createBall(Ball(0.5f, Vec(0, 2, 0)), 0, 12, 6);
    for (Int p = 0; p < 2; p++) {
      MeshGeometry &g = m.parts[p].geometry;
      g.computeNormals().computeTangents().addComponents(VTX_MATRIX | VTX_BLEND | VTX_TEX0);
      for (Int i = 0; i < g.vtx.count; i++) {
        g.vtx.matrix[i] = {{Byte(1 + i % 3), Byte(1 + (i + 1) % 3), 0, 0}};
        g.vtx.blend[i] = 0.25f;
        g.vtx.tex0[i] = Vec2(g.vtx.pos[i].x, g.vtx.pos[i].y);
      }
    }
    m.parts[0].setName("box");
    m.parts[1].setName("ball");
    m.parts[1].tessellation = 0.5f;
    m.parts[1].flag = PART_FLOOR;
    m.parts[0].setMaterial(material("white.mtrl", Vec4(1, 1, 1, 1)), 0);
    m.parts[1].setMaterials(material("red.mtrl", Vec4(1, 0, 0, 1)), material("blue.mtrl", Vec4(0, 0, 1, 1)),
                            MaterialRef(), MaterialRef(), 0);
    for (Int p = 0; p < 2; p++) m.parts[p].buildRender(false);
    m.setLevelCount(2);
    m.levels[0].distance = 25;
    m.levels[0].parts.setNum(1);
    m.levels[0].parts[0].create(m.parts[0], ~0u);
    m.levels[0].parts[0].pickTechniques(1);
    m.computeBox();
    m.bindSkeleton(skeleton("chain.skel", 3));
  }
};

// Magic, version 1, VTX_POS | TRI_IND, three vertexes and one triangle at width 8: 65 bytes.
Bytes OneTriangle() {
  Bytes b = {'M', 'S', 'H', 'B', 1};
  U32(b, VTX_POS | TRI_IND);
  U32(b, 3);
  U32(b, 0);
  U32(b, 1);
  U32(b, 0);
  const Flt p[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  for (Flt v : p) F32(b, v);
  b.insert(b.end(), {8, 0, 1, 2});
  return b;
}

TEST_F(MeshFileTest, HandMadeBaseMeshFileLoads) {
  const Bytes b = OneTriangle();
  ASSERT_EQ(b.size(), 65u);
  Mesh m;
  File f(b.data(), Long(b.size()));
  ASSERT_TRUE(m.loadAny(f, nullptr));
  ASSERT_EQ(m.parts.count, 1);
  const MeshGeometry &g = m.parts[0].geometry;
  ASSERT_EQ(g.vtx.count, 3);
  ASSERT_EQ(g.tri.count, 1);
  EXPECT_EQ(g.tri.ind[0], VecI(0, 1, 2));
  EXPECT_EQ(g.vtx.pos[1], Vec(1, 0, 0));
  EXPECT_EQ(m.box.max, Vec(1, 1, 0));
  EXPECT_FALSE(m.parts[0].render.is());
  // The geometry reader's own form of the file, and a geometry that fails: false, empty.
  MeshGeometry geo;
  File g2(b.data(), Long(b.size()));
  EXPECT_TRUE(geo.loadFile(g2));
  EXPECT_EQ(geo.tri.count, 1);
  for (Byte bad : {Byte(2), Byte(0x7F)}) {
    Bytes v = b;
    v[4] = bad;
    File f3(v.data(), Long(v.size()));
    EXPECT_FALSE(m.loadAny(f3, nullptr)) << Int(bad);
    EXPECT_EQ(m.parts.count, 0);
  }
  Bytes idx = b;
  idx.back() = 3; // a vertex index at the limit
  File f4(idx.data(), Long(idx.size()));
  EXPECT_FALSE(m.loadAny(f4, nullptr));
  // Another magic: false and empty.
  Bytes other = b;
  other[0] = 'X';
  File f5(other.data(), Long(other.size()));
  EXPECT_FALSE(m.loadAny(f5, nullptr));
  EXPECT_EQ(m.parts.count, 0);
  File f6(other.data(), Long(other.size()));
  EXPECT_FALSE(geo.loadFile(f6));
  EXPECT_FALSE(geo.is());
}

TEST_F(MeshFileTest, MeshWriteReadWriteIsByteIdentical) {
  Mesh m;
  makeMesh(m);
  ASSERT_TRUE(m.save(S(dir / "m.mesh")));
  const Bytes first = ReadAll(dir / "m.mesh");
  Mesh back;
  ASSERT_TRUE(back.load(S(dir / "m.mesh")));
  ASSERT_EQ(back.levelCount(), 2);
  ASSERT_EQ(back.parts.count, 2);
  EXPECT_EQ(back.levels[0].distance, 25);
  EXPECT_STREQ(back.parts[1].name, "ball");
  EXPECT_EQ(back.parts[1].tessellation, 0.5f);
  EXPECT_EQ(back.parts[1].flag, PART_FLOOR);
  EXPECT_EQ(back.parts[1].materials[0].resource(), m.parts[1].materials[0].resource());
  EXPECT_EQ(back.parts[1].materials[1].resource(), m.parts[1].materials[1].resource());
  EXPECT_NE(back.parts[1].multiEntry, nullptr);
  EXPECT_EQ(back.skeleton, m.skeleton);
  ASSERT_EQ(back.boneMapCount, 3);
  EXPECT_STREQ(back.boneMapName(2), "b2");
  EXPECT_EQ(back.boneMapParent(2), 1);
  EXPECT_EQ(back.parts[0].render.vertexCount(), m.parts[0].render.vertexCount());
  EXPECT_EQ(back.parts[0].techs[0], &Techs[0]);
  ASSERT_TRUE(back.save(S(dir / "m2.mesh")));
  EXPECT_EQ(ReadAll(dir / "m2.mesh"), first);
  // Names are relative to the file's folder.
  const char white[] = "white.mtrl";
  EXPECT_NE(std::search(first.begin(), first.end(), white, white + 10), first.end());
  EXPECT_EQ(std::search(first.begin(), first.end(), dir.path.begin(), dir.path.end()), first.end());

  // Through the store by name; a bundle and "MSHG" as a mesh.
  const Mesh *stored = static_cast<const Mesh *>(MeshStore.get(S(dir / "m.mesh")));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->levelCount(), 2);
}

TEST_F(MeshFileTest, StoredWidthsLevelCountAndBoneMap) {
  for (Int v : {200, 300}) {
    MeshGeometry g;
    g.create(v, 0, 1, 0, 0);
    for (Int i = 0; i < v; i++) g.vtx.pos[i] = Vec(Flt(i), 0, 0);
    g.tri.ind[0] = VecI(0, 1, v - 1);
    File f;
    f.writeMemory();
    ASSERT_TRUE(g.save(f));
    const Bytes b = Written(f);
    EXPECT_EQ(b[size_t(21 + 12 * v)], v == 200 ? 8 : 16) << v;
    f.pos(0);
    MeshGeometry back;
    ASSERT_TRUE(back.load(f));
    EXPECT_EQ(back.tri.ind[0].z, v - 1);
  }
  // Adjacency carries width 32 whatever the vertexes.
  MeshGeometry quad;
  quad.makeGrid(1, 1).computeAdjacency();
  ASSERT_TRUE(quad.quad.adjFace);
  File q;
  q.writeMemory();
  ASSERT_TRUE(quad.save(q));
  const Bytes qb = Written(q);
  EXPECT_EQ(qb[qb.size() - 17], 32); // the quad's adjacent edges, the last array
  EXPECT_EQ(qb[qb.size() - 34], 32); // its adjacent faces

  // Two further levels: the byte 2 before three level streams; no bone map: 0 then the name.
  Mesh m;
  m.createParts(1);
  m.parts[0].geometry.createBox(Box(Vec(0, 0, 0), Vec(1, 1, 1)));
  m.setLevelCount(3);
  File f;
  f.writeMemory();
  ASSERT_TRUE(m.saveBody(f, nullptr));
  const Bytes b = Written(f);
  EXPECT_EQ(b[0], 4);
  EXPECT_EQ(b[1 + 24 + 12], 2);
  EXPECT_EQ(Bytes(b.end() - 8, b.end()), Bytes(8, 0));
  f.pos(0);
  Mesh back;
  ASSERT_TRUE(back.loadBody(f, nullptr));
  EXPECT_EQ(back.levelCount(), 3);
  // More than 255 further levels do not fit the count byte.
  m.setLevelCount(257);
  File big;
  big.writeMemory();
  EXPECT_FALSE(m.saveBody(big, nullptr));
}

// A version 0 render of one triangle with colours, uncompressed.
Bytes RenderV0() {
  const UInt comps = VTX_POS | VTX_COLOR;
  const Int size = VertexBuffer::vertexSize(comps, false);
  Bytes b = {0, 0};
  U32(b, 3);
  U32(b, 1);
  b.push_back(0);
  U32(b, UInt(size));
  U32(b, 6);
  U32(b, comps);
  const Flt p[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  for (Int v = 0; v < 3; v++) {
    for (Int k = 0; k < 3; k++) F32(b, p[v * 3 + k]);
    b.insert(b.end(), {10, 20, 30, 40}); // as stored: b, g, r, a
  }
  b.insert(b.end(), {0, 0, 1, 0, 2, 0});
  return b;
}

TEST_F(MeshFileTest, OlderRenderAndPartVersions) {
  const Bytes v0 = RenderV0();
  File f(v0.data(), Long(v0.size()));
  MeshRender r;
  ASSERT_TRUE(r.load(f));
  EXPECT_TRUE(r.compressed());
  EXPECT_EQ(r.tris, 1u);
  MeshGeometry g;
  ASSERT_TRUE(g.createFromRender(r, ~0u));
  ASSERT_EQ(g.vtx.count, 3);
  ASSERT_TRUE(g.vtx.color);
  EXPECT_EQ(g.vtx.color[0].r, 30);
  EXPECT_EQ(g.vtx.color[0].b, 10);
  EXPECT_EQ(g.vtx.pos[1], Vec(1, 0, 0));
  // A wrong vertex size or bytes per triangle fails, render empty.
  for (size_t at : {size_t(11), size_t(15)}) {
    Bytes bad = v0;
    bad[at]++;
    File fb(bad.data(), Long(bad.size()));
    EXPECT_FALSE(r.load(fb)) << at;
    EXPECT_FALSE(r.is());
  }

  // Parts of version 1 and 2: the tessellation is kept by 2 only.
  for (UInt version : {1u, 2u}) {
    Bytes b = {Byte(version)};
    Bytes name(32, 0);
    name[0] = 'p';
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(0);
    b.push_back(PART_HIDDEN);
    if (version == 2) {
      b.push_back(0);
      F32(b, 1.5f);
    }
    b.insert(b.end(), 20, 0);
    for (Int i = 0; i < 4; i++) U32(b, 0); // no materials
    const Bytes tri = OneTriangle(), geo(tri.begin() + 4, tri.end());
    b.insert(b.end(), geo.begin(), geo.end());
    b.insert(b.end(), kEmptyRender.begin(), kEmptyRender.end());
    File fp(b.data(), Long(b.size()));
    MeshPart p;
    ASSERT_TRUE(p.load(fp, nullptr)) << version;
    EXPECT_STREQ(p.name, "p");
    EXPECT_EQ(p.flag, PART_HIDDEN);
    EXPECT_EQ(p.tessellation, version == 2 ? 1.5f : 0.f);
    EXPECT_EQ(p.geometry.tri.count, 1);
  }
}

TEST_F(MeshFileTest, NamesAreForcedToEndInsideTheirFields) {
  Bytes b = {3};
  b.insert(b.end(), 32, 'a'); // no NUL in the field
  b.insert(b.end(), {0, 0});
  F32(b, 0);
  for (Int i = 0; i < 4; i++) U32(b, 0);
  const Bytes tri = OneTriangle(), geo(tri.begin() + 4, tri.end());
  b.insert(b.end(), geo.begin(), geo.end());
  b.insert(b.end(), kEmptyRender.begin(), kEmptyRender.end());
  File f(b.data(), Long(b.size()));
  MeshPart p;
  ASSERT_TRUE(p.load(f, nullptr));
  EXPECT_EQ(std::strlen(p.name), 31u);
}

TEST_F(MeshFileTest, BundlesAndMeshFromBundle) {
  Mesh a, b;
  a.createParts(2);
  a.parts[0].geometry.createBox(Box(Vec(0, 0, 0), Vec(1, 1, 1)));
  a.parts[1].geometry.createBox(Box(Vec(2, 0, 0), Vec(3, 1, 1)));
  a.computeBox();
  b.createParts(1);
  b.parts[0].geometry.createBox(Box(Vec(0, 5, 0), Vec(1, 6, 1)));
  b.computeBox();
  MeshBundle bundle;
  bundle.meshes.setNum(2);
  bundle.meshes[0].createFromMeshes(&a, 1, ~0u);
  bundle.meshes[1].createFromMeshes(&b, 1, ~0u);
  bundle.computeBox(false);
  ASSERT_TRUE(bundle.save(S(dir / "g.mshg")));

  Mesh joined;
  ASSERT_TRUE(joined.load(S(dir / "g.mshg")));
  EXPECT_EQ(joined.levelCount(), 1);
  ASSERT_EQ(joined.parts.count, 3);
  EXPECT_EQ(joined.parts[2].geometry.vtx.pos[0].y >= 5, true);
  EXPECT_EQ(joined.box.max, Vec(3, 6, 1));

  // Appended to a bundle of two: four meshes, the box extended.
  MeshBundle more;
  more.meshes.setNum(2);
  more.meshes[0].createFromMeshes(&b, 1, ~0u);
  more.meshes[1].createFromMeshes(&b, 1, ~0u);
  more.box = b.box;
  File g;
  ASSERT_TRUE(g.readDisk(S(dir / "g.mshg")));
  ASSERT_TRUE(more.load(g, nullptr));
  ASSERT_EQ(more.meshes.count, 4);
  EXPECT_EQ(more.meshes[3].parts.count, 1);
  EXPECT_EQ(more.meshes[2].parts.count, 2);
  EXPECT_EQ(more.box.min, Vec(0, 0, 0));
  EXPECT_EQ(more.box.max, Vec(3, 6, 1));
  EXPECT_EQ(more.meshes[0].box.min, Vec(0, 5, 0));
  // A ".mesh" into an empty bundle gives one mesh and its box; another magic empties it.
  Mesh one;
  one.createFromMeshes(&a, 1, ~0u);
  ASSERT_TRUE(one.save(S(dir / "a.mesh")));
  File h;
  ASSERT_TRUE(h.readDisk(S(dir / "a.mesh")));
  MeshBundle single;
  ASSERT_TRUE(single.load(h, nullptr));
  ASSERT_EQ(single.meshes.count, 1);
  EXPECT_EQ(single.box.max, Vec(3, 1, 1));
  const Bytes bad = {'X', 'Y', 'Z', 'W', 0, 0};
  File x(bad.data(), Long(bad.size()));
  EXPECT_FALSE(single.load(x, nullptr));
  EXPECT_EQ(single.meshes.count, 1); // a failed append keeps what was held
}

TEST_F(MeshFileTest, BindingCarriesBonesByName) {
  Mesh m;
  m.createParts(1);
  MeshGeometry &g = m.parts[0].geometry;
  g.create(3, 0, 1, 0, VTX_MATRIX);
  for (Int i = 0; i < 3; i++) g.vtx.pos[i] = Vec(Flt(i), 0, 0), g.vtx.matrix[i] = {{Byte(i + 1), 0, 0, 0}};
  g.tri.ind[0] = VecI(0, 1, 2);
  Skeleton chain;
  KV::Test::MakeChain(chain, 3, 1);
  m.bindSkeleton(&chain);
  EXPECT_EQ(g.vtx.matrix[2].c[0], 3); // the first binding takes the bytes as they are
  m.bindSkeleton(&chain);
  EXPECT_EQ(g.vtx.matrix[2].c[0], 3);
  // Without its last bone: that bone's vertexes go to its parent; bones move with their names.
  Skeleton other;
  KV::Test::MakeChain(other, 2, 1);
  std::swap(other.bones[0].name, other.bones[1].name); // "b1" first
  m.bindSkeleton(&other);
  EXPECT_EQ(g.vtx.matrix[0].c[0], 2); // b0 is now bone 1
  EXPECT_EQ(g.vtx.matrix[1].c[0], 1); // b1 is now bone 0
  EXPECT_EQ(g.vtx.matrix[2].c[0], 1); // b2 went to its parent b1
  EXPECT_EQ(m.boneMapCount, 2);
  EXPECT_STREQ(m.boneMapName(0), "b1");
}

TEST_F(MeshFileTest, RemoveNubBonesTakesChildlessNubsOnly) {
  Skeleton s;
  s.setBoneCount(4);
  const char *names[4] = {"Hand", "HandNub", "FootNUB", "Toe"};
  const Byte parents[4] = {BONE_NONE, 0, BONE_NONE, 2};
  for (Int i = 0; i < 4; i++) std::strcpy(s.bones[i].name, names[i]), s.bones[i].parent = parents[i];
  Animation a, b;
  a.getTrack("handnub");
  a.getTrack("Hand");
  b.getTrack("HandNub");
  Mesh m;
  m.createParts(1);
  MeshGeometry &g = m.parts[0].geometry;
  g.create(4, 0, 0, 0, VTX_MATRIX);
  for (Int i = 0; i < 4; i++) g.vtx.pos[i] = Vec(0, 0, 0), g.vtx.matrix[i] = {{Byte(i + 1), 0, 0, 0}};
  m.bindSkeleton(&s);
  Animation *anims[2] = {&a, &b};
  RemoveNubBones(&m, s, anims, 2);
  ASSERT_EQ(s.bones.count, 3);
  EXPECT_EQ(s.boneIndex("HandNub"), -1);
  EXPECT_EQ(s.boneIndex("FootNUB"), 1); // it has a child
  EXPECT_EQ(a.tracks.count, 1);
  EXPECT_EQ(b.tracks.count, 0);
  const Byte expected[4] = {1, 1, 2, 3}; // the nub's vertex went to the hand
  for (Int i = 0; i < 4; i++) EXPECT_EQ(g.vtx.matrix[i].c[0], expected[i]) << i;
  ASSERT_EQ(m.boneMapCount, 3);
  EXPECT_STREQ(m.boneMapName(2), "Toe");
  m.bindSkeleton(&s); // the map matches: nothing moves
  EXPECT_EQ(g.vtx.matrix[3].c[0], 3);
}

TEST_F(MeshFileTest, RenderRayHitsAsTheGeometry) {
  MeshGeometry g;
  g.createBox(Box(Vec(-1, -1, -1), Vec(1, 1, 1)));
  MeshRender r;
  ASSERT_TRUE(r.create(g, ~0u, false, true));
  Matrix m;
  m.setScalePosition(2, Vec(0, 0, 10));
  const Vec start(0.3f, 0.2f, 20), move(0, 0, -20);
  for (const Matrix *mat : {static_cast<const Matrix *>(nullptr), static_cast<const Matrix *>(&m)}) {
    Flt fg = 0, fr = 0;
    Vec pg, pr;
    ASSERT_TRUE(RayHitGeometry(start, move, g, mat, &fg, &pg));
    ASSERT_TRUE(RayHitRender(start, move, r, mat, &fr, &pr));
    EXPECT_NEAR(fr, fg, 1e-6f);
    KV::Test::ExpectNear(pr, pg);
  }
  EXPECT_FALSE(RayHitRender(Vec(5, 5, 20), move, r));
  MeshRender empty;
  EXPECT_FALSE(RayHitRender(start, move, empty));
}

TEST_F(MeshFileTest, TruncationsAndDamageFailCleanly) {
  Mesh m;
  makeMesh(m);
  // Small: one level of the box part only.
  m.setLevelCount(1);
  m.parts.setNum(1);
  m.parts[0].geometry.create(3, 0, 1, 0, VTX_NRM | VTX_MATRIX);
  for (Int i = 0; i < 3; i++)
    m.parts[0].geometry.vtx.pos[i] = Vec(Flt(i), Flt(i & 1), 0), m.parts[0].geometry.vtx.nrm[i] = Vec(0, 0, 1),
    m.parts[0].geometry.vtx.matrix[i] = {{1, 2, 0, 0}};
  m.parts[0].geometry.tri.ind[0] = VecI(0, 1, 2);
  m.parts[0].buildRender(false);
  ASSERT_TRUE(m.save(S(dir / "s.mesh")));
  MeshBundle bundle;
  bundle.meshes.setNum(1);
  bundle.meshes[0].createFromMeshes(&m, 1, ~0u);
  ASSERT_TRUE(bundle.save(S(dir / "s.mshg")));
  // Damaged names load nothing: no missing material or skeleton ends the program.
  SkeletonStore.mode = RESOURCE_NULL;
  MaterialStore.mode = RESOURCE_NULL;
  for (const char *file : {"s.mesh", "s.mshg"}) {
    const Bytes b = ReadAll(dir / file);
    ASSERT_GT(b.size(), 100u);
    Mesh back;
    for (size_t n = 0; n < b.size(); n++) {
      File f(b.data(), Long(n));
      EXPECT_FALSE(back.loadAny(f, S(dir.path).text())) << file << " cut at " << n;
      EXPECT_EQ(back.parts.count, 0);
    }
    for (size_t i = 0; i < b.size(); i++)
      for (Byte v : {Byte(0), Byte(0xFF), Byte(b[i] ^ 0x10)}) {
        Bytes d = b;
        d[i] = v;
        File f(d.data(), Long(d.size()));
        back.loadAny(f, S(dir.path).text()); // any answer; no crash, no read past the bytes (ASan)
      }
  }
  SkeletonStore.mode = RESOURCE_EXIT;
  MaterialStore.mode = RESOURCE_EXIT;
}

} // namespace
} // namespace KV
