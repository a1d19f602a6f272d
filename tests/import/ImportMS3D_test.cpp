// MS3D import from files written in the test: groups into parts, materials, joints into bones and
// tracks, vertex weights, "Nub" joints, the x mirror, bad indexes and cuts at every byte.
#include "import/Import.h"

#include "ImportBytesUtil.h"
#include "ImportTestUtil.h"

#include <gtest/gtest.h>

#include <set>

namespace KV {
namespace {

using namespace Test;

Bool Near(const Vec &a, const Vec &b, Flt e = 1e-4f) { return (a - b).length() < e; }
Bool SameColor(const Vec4 &a, const Vec4 &b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

struct Spoil {
  Int version = 4, triangleVertex = 2, groupTriangle = 1, groupMaterial = 0;
  Bool joints = true;
};

// Four vertexes (bound to root, arm, hand, and handNub), two triangles in one group and one in a
// second, one material, and joints root > arm > hand > handNub with one key each on arm. The
// cut points where the optional sections start are noted: a file may end there.
std::string File(const Spoil &s, std::set<size_t> *ends = nullptr) {
  ByteWriter b;
  b.raw("MS3D000000").i32(s.version);
  const Flt pos[4][3] = {{1, 2, 3}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  b.u16(4);
  for (Int v = 0; v < 4; v++) b.u8(0).vec(pos[v][0], pos[v][1], pos[v][2]).u8(s.joints ? v : 255).u8(1);
  const Int tris[3][3] = {{0, 1, s.triangleVertex}, {1, 2, 3}, {0, 2, 3}};
  b.u16(3);
  for (const auto &t : tris) {
    b.u16(0).u16(t[0]).u16(t[1]).u16(t[2]);
    for (Int k = 0; k < 3; k++) b.vec(0, 0, 1);
    b.f32(0).f32(1).f32(0).f32(0.25f).f32(0.5f).f32(0.75f).u8(1).u8(0);
  }
  b.u16(2);
  b.u8(0).field("body", 32).u16(2).u16(0).u16(s.groupTriangle).u8(s.groupMaterial);
  b.u8(0).field("spare", 32).u16(1).u16(2).u8(5);
  b.u16(1).field("skin", 32);
  const Flt colors[4][4] = {{0.1f, 0.1f, 0.1f, 1}, {0.5f, 0.25f, 1, 1}, {0.2f, 0.3f, 0.4f, 1}, {0.7f, 0.8f, 0.9f, 1}};
  for (const auto &c : colors) b.f32(c[0]).f32(c[1]).f32(c[2]).f32(c[3]);
  b.f32(10).f32(0.5f).u8(0).field("skin.png", 128).field("", 128);
  b.f32(30).f32(0).i32(10); // fps, current time, frames
  if (s.joints) {
    b.u16(4);
    const char *names[4][2] = {{"root", ""}, {"arm", "root"}, {"hand", "arm"}, {"handNub", "hand"}};
    for (Int j = 0; j < 4; j++) {
      b.u8(0).field(names[j][0], 32).field(names[j][1], 32).vec(0, 0, 0).vec(j ? 1.0f : 0, 0, 0);
      const Int keys = j == 1 ? 1 : 0;
      b.u16(keys).u16(keys);
      if (keys) {
        b.f32(0.5f).vec(0, 0, 1.5707963f); // a quarter turn about z at 0.5 seconds
        b.f32(0.5f).vec(0, 2, 0);
      }
    }
  } else {
    b.u16(0);
  }
  if (ends) ends->insert(b.size());
  b.i32(1).i32(1).i32(0).i32(4).raw("grip").i32(0).i32(0).i32(1).i32(5).raw("model"); // comments
  if (ends) ends->insert(b.size());
  b.i32(2);
  for (Int v = 0; v < 4; v++) b.u8(255).u8(255).u8(255).u8(0).u8(0).u8(0).i32(0); // no extra weights
  if (ends) ends->insert(b.size());
  b.i32(1);
  for (Int j = 0; j < (s.joints ? 4 : 0); j++) b.vec(1, 0, 0);
  if (ends) ends->insert(b.size());
  b.i32(1).f32(1).i32(0).f32(0.5f);
  return b.b;
}

struct Imported {
  Mesh mesh;
  Skeleton skel;
  Animation anim;
  Memc<ImportMaterialDesc> mats;
  Memc<Int> parts;
  Bool ok = false;
  Bool cleared() const { return Cleared(mesh, mats, parts) && !skel.bones.count && !anim.tracks.count; }
};

void Import(TempDir &dir, const std::string &bytes, Imported &r) {
  WriteFile(dir / "m.ms3d", bytes);
  r.ok = ImportMS3D(S(dir / "m.ms3d"), &r.mesh, &r.skel, &r.anim, &r.mats, &r.parts);
}

TEST(ImportMS3D, GroupsMaterialsBonesAndMotion) {
  TempDir dir;
  WriteFile(dir / "skin.png", "x");
  Imported r;
  Import(dir, File(Spoil()), r);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.mesh.parts.count, 2);
  EXPECT_STREQ(r.mesh.parts[0].name, "body");
  ASSERT_EQ(r.parts.count, 2);
  EXPECT_EQ(r.parts[0], 0);
  EXPECT_EQ(r.parts[1], -1); // material 5 of 1
  ASSERT_EQ(r.mats.count, 1);
  EXPECT_EQ(U(r.mats[0].name), u"skin");
  EXPECT_TRUE(SameColor(r.mats[0].color, Vec4(0.5f, 0.25f, 1, 0.5f)));
  EXPECT_EQ(r.mats[0].emissive, Vec(0.7f, 0.8f, 0.9f));
  EXPECT_EQ(U(r.mats[0].colorMap), U(S(dir / "skin.png")));

  // Three vertexes per triangle, none welded; x mirrored.
  const MeshGeometry &g = r.mesh.parts[0].geometry;
  ASSERT_EQ(g.vtx.count, 6);
  ASSERT_EQ(g.tri.count, 2);
  ASSERT_TRUE(g.vtx.matrix && g.vtx.nrm && g.vtx.tex0);
  Int first = -1;
  for (Int v = 0; v < 6; v++)
    if (Near(g.vtx.pos[v], Vec(-1, 2, 3))) first = v;
  ASSERT_GE(first, 0);
  EXPECT_EQ(g.vtx.matrix[first].c[0], 1); // root
  // The vertex of joint 2 (hand), without extra weights, is wholly hand's: bone byte 3. The
  // handNub vertex goes to hand with the childless "Nub" joint.
  for (Int v = 0; v < 6; v++) {
    if (Near(g.vtx.pos[v], Vec(-1, 0, 0))) {
      EXPECT_EQ(g.vtx.matrix[v].c[0], 3);
      EXPECT_EQ(g.vtx.matrix[v].c[1], 3);
    }
    if (Near(g.vtx.pos[v], Vec(0, 1, 0))) {
      EXPECT_EQ(g.vtx.matrix[v].c[0], 3);
    }
  }
  ASSERT_EQ(r.skel.bones.count, 3);
  EXPECT_STREQ(r.skel.bones[2].name, "hand");
  EXPECT_EQ(r.skel.bones[2].parent, 1);
  EXPECT_TRUE(Near(r.skel.bones[2].pos, Vec(-2, 0, 0)));

  // arm's keys at 0.5 seconds stay there (15 frames at 30 per second while converted).
  EXPECT_NEAR(r.anim.length, 10.0f / 30, 1e-6);
  ASSERT_EQ(r.anim.tracks.count, 1);
  EXPECT_STREQ(r.anim.tracks[0].name, "arm");
  const AnimationKeys &k = r.anim.tracks[0].keys;
  ASSERT_EQ(k.orns.count, 1);
  ASSERT_EQ(k.poss.count, 1);
  EXPECT_NEAR(k.orns[0].time, 0.5f, 1e-6);
  // A quarter turn about z: arm's direction (x) becomes y; mirrored, it stays y.
  Orientation o = k.orns[0].orn;
  o.mul(Matrix3x3::fromOrientation(r.skel.bones[0]));
  EXPECT_TRUE(Near(o.dir, Vec(0, 1, 0))) << o.dir.x << " " << o.dir.y << " " << o.dir.z;
  EXPECT_TRUE(Near(k.poss[0].pos * Matrix3x3::fromOrientation(r.skel.bones[0]), Vec(0, 2, 0)));
}

TEST(ImportMS3D, WithoutJointsNoBonesNorTracks) {
  TempDir dir;
  Spoil s;
  s.joints = false;
  Imported r;
  Import(dir, File(s), r);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.skel.bones.count, 0);
  EXPECT_EQ(r.anim.tracks.count, 0);
  EXPECT_FALSE(r.mesh.parts[0].geometry.vtx.matrix);
}

TEST(ImportMS3D, BadFilesAndCutsFail) {
  struct Case {
    const char *what;
    Spoil spoil;
  };
  Spoil version, vertex, triangle;
  version.version = 3;
  vertex.triangleVertex = 4;
  triangle.groupTriangle = 3;
  const Case cases[] = {{"version 3", version}, {"a triangle's vertex", vertex}, {"a group's triangle", triangle}};
  for (const Case &c : cases) {
    TempDir dir;
    Imported r;
    Import(dir, File(c.spoil), r);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_TRUE(r.cleared()) << c.what;
  }
  std::set<size_t> ends;
  const std::string whole = File(Spoil(), &ends);
  TempDir dir;
  for (size_t cut = 0; cut < whole.size(); cut++) {
    Imported r;
    Import(dir, whole.substr(0, cut), r);
    EXPECT_EQ(r.ok, ends.count(cut) == 1) << cut;
    if (!r.ok) {
      EXPECT_TRUE(r.cleared()) << cut;
    }
  }
}

} // namespace
} // namespace KV
