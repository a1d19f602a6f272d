// B3D import from chunk files written in the test: textures and brushes into materials, nodes
// into placed parts, bones, keys and frame rates into the skeleton and animation; bad chunks,
// bad indexes and cuts at every byte.
#include "import/Import.h"

#include "ImportBytesUtil.h"
#include "ImportTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace KV {
namespace {

using namespace Test;

Bool Near(const Vec &a, const Vec &b, Flt e = 1e-4f) { return (a - b).length() < e; }
Bool SameColor(const Vec4 &a, const Vec4 &b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

ByteWriter Chunk(const char *tag, const ByteWriter &content) {
  ByteWriter b;
  b.raw(std::string(tag, 4)).i32(Int(content.size())).add(content);
  return b;
}

ByteWriter Node(const std::string &name, Vec pos, Vec scale, const Flt q[4], const ByteWriter &inner) {
  ByteWriter n;
  n.text(name).vec(pos.x, pos.y, pos.z).vec(scale.x, scale.y, scale.z).f32(q[0]).f32(q[1]).f32(q[2]).f32(q[3]).add(inner);
  return Chunk("NODE", n);
}

const Flt IDENTITY[4] = {1, 0, 0, 0}; // w, x, y, z

struct Spoil {
  Int corner = 2;      // of the first triangle
  Int animFps = 0;     // of the root's ANIM chunk
  Int slack = 0;       // bytes the mesh chunk claims past its node's end
};

// Three textures, two brushes, a root node with a mesh of four vertexes (normals, three texture
// coordinate sets) in two triangle lists, and two bones below it; the first bone has rotation keys
// at frames 0 and 10. The top-level chunk ends are noted: a file may end there.
std::string File(const Spoil &s, std::set<size_t> *ends = nullptr) {
  ByteWriter texs;
  texs.text("wall.png").i32(0).i32(0).f32(0).f32(0).f32(1).f32(1).f32(0);
  texs.text("wall_lm.png").i32(2).i32(0).f32(0).f32(0).f32(1).f32(1).f32(0);
  texs.text("lightmap.png").i32(0).i32(0).f32(0).f32(0).f32(1).f32(1).f32(0);
  ByteWriter brus;
  brus.i32(2);
  brus.text("Wall").f32(1).f32(0.5f).f32(0.25f).f32(1).f32(0.5f).i32(1).i32(16).i32(0).i32(1);
  brus.text("Lit").f32(1).f32(1).f32(1).f32(1).f32(0).i32(1).i32(1).i32(2).i32(0);
  ByteWriter vrts;
  vrts.i32(1).i32(3).i32(2);
  const Flt pos[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  for (Int v = 0; v < 4; v++) {
    vrts.vec(pos[v][0], pos[v][1], pos[v][2]).vec(0, 0, -1);
    vrts.f32(0.1f * v).f32(0.2f).f32(0.3f).f32(0.4f).f32(9).f32(9); // three sets, the third dropped
  }
  ByteWriter tris0, tris1;
  tris0.i32(0).i32(0).i32(1).i32(s.corner);
  tris1.i32(-1).i32(1).i32(3).i32(2);
  ByteWriter mesh;
  mesh.i32(0).add(Chunk("VRTS", vrts)).add(Chunk("TRIS", tris0)).add(Chunk("TRIS", tris1));
  ByteWriter meshChunk = Chunk("MESH", mesh);
  ByteWriter bone1, keys, bone2;
  bone1.i32(0).f32(1).i32(99).f32(1); // vertex 99 is past the mesh: dropped
  keys.i32(4);
  keys.i32(0).f32(1).f32(0).f32(0).f32(0);
  keys.i32(10).f32(0.70710678f).f32(0).f32(0).f32(0.70710678f); // a quarter turn about z
  bone2.i32(3).f32(1);
  ByteWriter anim;
  anim.i32(0).i32(20).f32(Flt(s.animFps));
  ByteWriter child2 = Node("bone2", Vec(0, 2, 0), Vec(1, 1, 1), IDENTITY, Chunk("BONE", bone2));
  ByteWriter child1 = Node("bone1", Vec(0, 1, 0), Vec(1, 1, 1), IDENTITY,
                      ByteWriter().add(Chunk("BONE", bone1)).add(Chunk("KEYS", keys)).add(child2));
  ByteWriter rest;
  rest.add(Chunk("ANIM", anim)).add(Chunk("XTRA", ByteWriter().i32(7))).add(child1);
  if (s.slack) meshChunk.b.replace(4, 4, ByteWriter().i32(Int(mesh.size() + rest.size()) + s.slack).b);
  ByteWriter root = Node("root", Vec(5, 0, 0), Vec(1, 1, 1), IDENTITY, ByteWriter().add(meshChunk).add(rest));
  ByteWriter file;
  file.raw("BB3D").i32(0).i32(1);
  if (ends) ends->insert(file.size());
  for (const ByteWriter &c : {Chunk("TEXS", texs), Chunk("BRUS", brus), root}) {
    file.add(c);
    if (ends) ends->insert(file.size());
  }
  return file.b;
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
  WriteFile(dir / "m.b3d", bytes);
  r.ok = ImportB3D(S(dir / "m.b3d"), &r.mesh, &r.skel, &r.anim, &r.mats, &r.parts);
}

TEST(ImportB3D, BrushesNodesBonesAndKeys) {
  TempDir dir;
  for (const char *f : {"wall.png", "wall_lm.png", "lightmap.png"}) WriteFile(dir / f, "x");
  Imported r;
  Import(dir, File(Spoil()), r);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.mats.count, 2);
  EXPECT_EQ(U(r.mats[0].name), u"Wall");
  EXPECT_FALSE(r.mats[0].cull); // fx 16
  EXPECT_TRUE(SameColor(r.mats[0].color, Vec4(1, 0.5f, 0.25f, 1)));
  EXPECT_EQ(r.mats[0].specular, Vec(0.5f, 0.5f, 0.5f));
  EXPECT_EQ(U(r.mats[0].colorMap), U(S(dir / "wall.png"))); // wall.png, wall_lm.png: scores 0, 1
  EXPECT_EQ(U(r.mats[0].lightMap), U(S(dir / "wall_lm.png")));
  EXPECT_EQ(r.mats[1].emissive, Vec(1, 1, 1)); // full-bright
  EXPECT_EQ(U(r.mats[1].colorMap), U(S(dir / "wall.png"))); // lightmap.png moved second
  EXPECT_EQ(U(r.mats[1].lightMap), U(S(dir / "lightmap.png")));
  EXPECT_EQ(r.mats[0].technique, MTECH_DEFAULT);

  // Two triangle lists of the root's mesh, placed by the root node; brush -1 kept as it is.
  ASSERT_EQ(r.mesh.parts.count, 2);
  ASSERT_EQ(r.parts.count, 2);
  EXPECT_EQ(r.parts[0], 0);
  EXPECT_EQ(r.parts[1], -1);
  EXPECT_STREQ(r.mesh.parts[0].name, "root");
  const MeshGeometry &g = r.mesh.parts[0].geometry;
  EXPECT_EQ(g.vtx.count, 3); // the unused fourth vertex removed
  ASSERT_TRUE(g.vtx.tex0 && g.vtx.tex1 && g.vtx.nrm && g.vtx.matrix);
  EXPECT_TRUE(Near(g.vtx.pos[1], Vec(6, 0, 0)));
  EXPECT_NEAR(g.vtx.tex0[1].x, 0.1f, 1e-6);
  EXPECT_NEAR(g.vtx.tex1[1].x, 0.3f, 1e-6);
  EXPECT_EQ(g.vtx.matrix[0].c[0], 1); // bone1
  EXPECT_TRUE(Near(r.mesh.box.min, Vec(5, 0, 0)));

  // Bones: world positions, direction along the node's y.
  ASSERT_EQ(r.skel.bones.count, 2);
  EXPECT_STREQ(r.skel.bones[0].name, "bone1");
  EXPECT_EQ(r.skel.bones[0].parent, BONE_NONE);
  EXPECT_EQ(r.skel.bones[1].parent, 0);
  EXPECT_TRUE(Near(r.skel.bones[1].pos, Vec(5, 3, 0)));
  EXPECT_TRUE(Near(r.skel.bones[0].dir, Vec(0, 1, 0)));
  EXPECT_TRUE(Near(r.skel.bones[0].perp, Vec(0, 0, -1)));
  // Keys at frames 0 and 10; fps 0 counts 60 frames a second; the root's 20 frames set the length.
  EXPECT_NEAR(r.anim.length, 20.0f / 60, 1e-6);
  ASSERT_EQ(r.anim.tracks.count, 1);
  const AnimationKeys &k = r.anim.tracks[0].keys;
  ASSERT_EQ(k.orns.count, 2);
  EXPECT_NEAR(k.orns[1].time, 10.0f / 60, 1e-6);
  EXPECT_TRUE(Near(k.orns[0].orn.dir, Vec(0, 1, 0)));
  // The key's quaternion as the engine turns axes by it (the node rotations too): y onto x.
  EXPECT_TRUE(Near(k.orns[1].orn.dir, Vec(1, 0, 0))) << k.orns[1].orn.dir.x << " " << k.orns[1].orn.dir.y;
  EXPECT_TRUE(Near(k.orns[1].orn.perp, Vec(0, 0, -1)));
}

TEST(ImportB3D, NodeScaleActsOnTheParentsAxes) {
  // Scale (2, 1, 1) and a quarter turn about y: the node's z turns onto the parent's x and doubles.
  TempDir dir;
  const Flt q[4] = {0.70710678f, 0, 0.70710678f, 0};
  ByteWriter vrts;
  vrts.i32(0).i32(0).i32(0).vec(0, 0, 1).vec(1, 0, 0).vec(0, 1, 0);
  ByteWriter mesh;
  mesh.i32(-1).add(Chunk("VRTS", vrts)).add(Chunk("TRIS", ByteWriter().i32(-1).i32(0).i32(1).i32(2)));
  ByteWriter file;
  file.raw("BB3D").i32(0).i32(1).add(Node("n", Vec(0, 0, 0), Vec(2, 1, 1), q, Chunk("MESH", mesh)));
  Imported r;
  Import(dir, file.b, r);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.mesh.parts.count, 1);
  const MeshGeometry &g = r.mesh.parts[0].geometry;
  ASSERT_EQ(g.vtx.count, 3);
  EXPECT_NEAR(std::fabs(g.vtx.pos[0].x), 2, 1e-5); // the node's z, doubled
  EXPECT_NEAR(std::fabs(g.vtx.pos[1].z), 1, 1e-5); // the node's x, kept
  EXPECT_TRUE(g.vtx.nrm); // computed
  EXPECT_FALSE(g.vtx.matrix);
  EXPECT_EQ(r.skel.bones.count, 0);
  EXPECT_EQ(r.anim.tracks.count, 0);
}

TEST(ImportB3D, BadChunksIndexesAndCuts) {
  Spoil corner, slack;
  corner.corner = 4;
  slack.slack = 4;
  const std::pair<const char *, std::string> bad[] = {
      {"a corner past the vertexes", File(corner)},
      {"a chunk past its parent", File(slack)},
      {"another tag", "BB3E" + File(Spoil()).substr(4)},
  };
  for (const auto &c : bad) {
    TempDir dir;
    Imported r;
    Import(dir, c.second, r);
    EXPECT_FALSE(r.ok) << c.first;
    EXPECT_TRUE(r.cleared()) << c.first;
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
  // Through the dispatcher, with an animation entry only because the file has motion.
  WriteFile(dir / "m.B3D", whole);
  Memc<ImportAnimation> anims;
  Mesh mesh;
  ASSERT_TRUE(ImportDispatch(S(dir / "m.B3D"), &mesh, nullptr, &anims, nullptr, nullptr));
  EXPECT_EQ(anims.count, 1);
}

} // namespace
} // namespace KV
