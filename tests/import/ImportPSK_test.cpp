// PSK and PSA import from chunk files written in the test: parts per material, weights, the
// exporter's log, the axis swap, "Nub" bones, animation times and keys, bad indexes and cuts.
#include "import/Import.h"

#include "ImportPskFixture.h"
#include "ImportTestUtil.h"

#include <gtest/gtest.h>

namespace KV {
namespace {

using namespace Test;

Bool Near(const Vec &a, const Vec &b, Flt e = 1e-4f) { return (a - b).length() < e; }

// Two faces of materials 0 and 2 (material 1 unused); Root, Arm along +z, and a childless HandNub.
PskModel Model() {
  PskModel m;
  m.points = {Vec(1, 2, 3), Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 1, 0)};
  m.wedges = {{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 0, 1, 0}, {3, 1, 1, 0}};
  m.faces = {{{0, 1, 2}, 0}, {{1, 2, 3}, 2}};
  m.materials = {"Skin", "Unused", "Metal"};
  m.bones = {{"Root", 0, {0, 0, 0, 1}, {0, 0, 0}},
             {"Arm", 0, {0, 0, 0, 1}, {0, 0, 1}},
             {"HandNub", 1, {0, 0, 0, 1}, {0, 0, 1}}};
  m.weights = {{1, 0, 1}, {1, 1, 2}, {1, 2, 0}, {0.5f, 3, 0}, {0.5f, 3, 1}};
  return m;
}

struct Imported {
  Mesh mesh;
  Skeleton skel;
  Memc<ImportMaterialDesc> mats;
  Memc<Int> parts;
  Bool ok = false;
  Bool cleared() const { return Cleared(mesh, mats, parts) && !skel.bones.count; }
};

void ImportBytes(TempDir &dir, const std::string &bytes, Imported &r) {
  WriteFile(dir / "m.psk", bytes);
  r.ok = ImportPSK(S(dir / "m.psk"), &r.mesh, &r.skel, &r.mats, &r.parts);
}

TEST(ImportPSK, PartsWeightsLogAndAxes) {
  TempDir dir;
  WriteFile(dir / "skin.png", "x");
  WriteFile(dir / "metal.png", "x");
  WriteFile(dir / "X_ModelInfo_m.LOG", "Original Bitmap: early.png\n"
                                       "= Materials =\n"
                                       "  Original Bitmap: before.png\n"
                                       " * Index: 0\n"
                                       "   Original Bitmap:  skin.png   Path: C:\\art\n"
                                       " * Index: 1\n"
                                       " * Index: 2\n"
                                       "   Original Bitmap: metal.png\n");
  Imported r;
  ImportBytes(dir, PskBytes(Model()), r);
  ASSERT_TRUE(r.ok);
  // The faces' materials 0 and 2 give three parts, part k of material k.
  ASSERT_EQ(r.mesh.parts.count, 3);
  ASSERT_EQ(r.parts.count, 3);
  for (Int i = 0; i < 3; i++) EXPECT_EQ(r.parts[i], i);
  EXPECT_EQ(r.mesh.parts[0].geometry.tri.count, 1);
  EXPECT_EQ(r.mesh.parts[1].geometry.tri.count, 0);
  EXPECT_EQ(r.mesh.parts[2].geometry.tri.count, 1);
  ASSERT_EQ(r.mats.count, 3);
  EXPECT_EQ(U(r.mats[0].name), u"Skin");
  EXPECT_EQ(U(r.mats[0].colorMap), U(S(dir / "skin.png")));
  EXPECT_EQ(r.mats[1].colorMap.length(), 0);
  EXPECT_EQ(U(r.mats[2].colorMap), U(S(dir / "metal.png")));

  // The point (1, 2, 3) through the engine's axis swap (x, y, z) -> (-x, z, -y), bound to Arm.
  const MeshGeometry &g = r.mesh.parts[0].geometry;
  ASSERT_TRUE(g.vtx.matrix && g.vtx.blend && g.vtx.nrm && g.vtx.tex0);
  Int found = -1;
  for (Int v = 0; v < g.vtx.count; v++)
    if (Near(g.vtx.pos[v], Vec(-1, 3, -2))) found = v;
  ASSERT_GE(found, 0);
  ASSERT_EQ(r.skel.bones.count, 2); // HandNub gone
  EXPECT_STREQ(r.skel.bones[0].name, "Root");
  EXPECT_STREQ(r.skel.bones[1].name, "Arm");
  EXPECT_EQ(g.vtx.matrix[found].c[0], 2);
  // The point weighted to HandNub went to its parent Arm.
  for (Int v = 0; v < g.vtx.count; v++)
    if (Near(g.vtx.pos[v], Vec(0, 0, 0))) {
      EXPECT_EQ(g.vtx.matrix[v].c[0], 2);
    }
  // Arm one unit along the file's z: up after the swap.
  EXPECT_TRUE(Near(r.skel.bones[1].pos, Vec(0, 1, 0)));
  EXPECT_EQ(r.skel.bones[1].parent, 0);
  EXPECT_TRUE(Near(r.mesh.box.max, Vec(0, 3, 0)));
}

TEST(ImportPSK, WithoutWeightsNoBoneComponents) {
  TempDir dir;
  PskModel m = Model();
  m.weights.clear();
  Imported r;
  ImportBytes(dir, PskBytes(m), r);
  ASSERT_TRUE(r.ok);
  for (Int i = 0; i < r.mesh.parts.count; i++) {
    EXPECT_FALSE(r.mesh.parts[i].geometry.vtx.matrix) << i;
    EXPECT_FALSE(r.mesh.parts[i].geometry.vtx.blend) << i;
  }
  EXPECT_EQ(r.mats[0].colorMap.length(), 0); // no log
}

TEST(ImportPSK, BadIndexesAndCutsFail) {
  struct Case {
    const char *what;
    void (*spoil)(PskModel &);
  };
  const Case cases[] = {
      {"a face's wedge", [](PskModel &m) { m.faces[1].wedge[2] = 4; }},
      {"a wedge's point", [](PskModel &m) { m.wedges[3].point = 4; }},
      {"a weight's point", [](PskModel &m) { m.weights[0].point = 4; }},
      {"a weight's bone", [](PskModel &m) { m.weights[0].bone = 3; }},
      {"a negative weight bone", [](PskModel &m) { m.weights[0].bone = -1; }},
      {"a parent after its child", [](PskModel &m) { m.bones[1].parent = 2; }},
      {"a record size", [](PskModel &m) { m.pointSize = 16; }},
  };
  for (const Case &c : cases) {
    TempDir dir;
    PskModel m = Model();
    c.spoil(m);
    Imported r;
    ImportBytes(dir, PskBytes(m), r);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_TRUE(r.cleared()) << c.what;
  }
  TempDir dir;
  const std::string whole = PskBytes(Model());
  for (size_t cut = 0; cut < whole.size(); cut++) {
    Imported r;
    ImportBytes(dir, whole.substr(0, cut), r);
    EXPECT_FALSE(r.ok) << cut;
    EXPECT_TRUE(r.cleared()) << cut;
  }
}

// --- PSA ---

const Flt QUARTER = 0.70710678f;

std::vector<PskBoneRecord> PsaBones() {
  return {{"Root", 0, {0, 0, 0, 1}, {0, 0, 0}}, {"Child", 0, {0, 0, 0, 1}, {0, 0, 1}}, {"ToeNub", 1, {0, 0, 0, 1}, {0, 0, 2}}};
}

// Two animations of 10 frames, every key one unit of time on; the second moves Root up the file's
// z by 5 and turns Child a quarter about the file's z in its last frame.
std::string PsaFile(Int secondFirstFrame = 10) {
  std::vector<PsaKey> keys;
  for (Int f = 0; f < 20; f++)
    for (const PskBoneRecord &b : PsaBones()) {
      PsaKey k{Vec(b.pos[0], b.pos[1], b.pos[2]), {0, 0, 0, 1}, 1};
      if (f == 19 && b.name == "Root") k.pos.z += 5;
      if (f == 19 && b.name == "Child") k.q[2] = QUARTER, k.q[3] = QUARTER;
      keys.push_back(k);
    }
  return PsaBytes(PsaBones(), {{"Walk/../x", 3, 0, 10, 30}, {"Run", 3, secondFirstFrame, 10, 30}}, keys);
}

TEST(ImportPSA, TimesLengthsNamesAndKeys) {
  TempDir dir;
  WriteFile(dir / "a.psa", PsaFile());
  Skeleton skel;
  Memc<ImportAnimation> anims;
  ASSERT_TRUE(ImportPSA(S(dir / "a.psa"), &skel, &anims));
  ASSERT_EQ(skel.bones.count, 2); // ToeNub gone, with its tracks
  ASSERT_EQ(anims.count, 2);
  EXPECT_EQ(U(anims[0].name), u"Walk..x"); // made a safe file name
  EXPECT_EQ(U(anims[1].name), u"Run");
  for (Int a = 0; a < 2; a++) {
    const Animation &anim = anims[a].anim;
    EXPECT_NEAR(anim.length, 10.0f / 30, 1e-5) << a;
    ASSERT_EQ(anim.tracks.count, 2) << a;
    EXPECT_LT(anim.trackIndex("ToeNub"), 0);
    const AnimationKeys &k = anim.tracks[anim.trackIndex("Root")].keys;
    ASSERT_EQ(k.poss.count, 10);
    ASSERT_EQ(k.orns.count, 10);
    for (Int f = 0; f < 10; f++) EXPECT_NEAR(k.orns[f].time, f / 30.0f, 1e-5) << f;
  }
  // At rest a root key is the bone's own orientation, a child key its orientation in the parent's.
  const Animation &run = anims[1].anim;
  const AnimationKeys &root = run.tracks[run.trackIndex("Root")].keys, &child = run.tracks[run.trackIndex("Child")].keys;
  const SkeletonBone &r = skel.bones[0], &c = skel.bones[1];
  EXPECT_TRUE(Near(root.orns[0].orn.dir, r.dir) && Near(root.orns[0].orn.perp, r.perp));
  Orientation rest = child.orns[0].orn;
  rest.mul(Matrix3x3::fromOrientation(r));
  EXPECT_TRUE(Near(rest.dir, c.dir) && Near(rest.perp, c.perp));
  EXPECT_TRUE(Near(root.poss[0].pos, Vec(0, 0, 0)));
  EXPECT_TRUE(Near(root.poss[9].pos, Vec(0, 5, 0))); // the file's z is up
  // The turned key: the file's turn of the bone's axes, then the same axis swap as the skeleton's.
  Matrix3x3 turn = Matrix3x3::fromQuaternion(Quaternion(0, 0, QUARTER, QUARTER));
  Vec turnedDir = turn.x, turnedPerp = turn.y;
  ConvertAxesYZ(turnedDir);
  ConvertAxesYZ(turnedPerp);
  Orientation keyed = child.orns[9].orn;
  keyed.mul(Matrix3x3::fromOrientation(r));
  EXPECT_TRUE(Near(keyed.dir, turnedDir)) << keyed.dir.x << " " << keyed.dir.y << " " << keyed.dir.z;
  EXPECT_TRUE(Near(keyed.perp, turnedPerp));
}

TEST(ImportPSA, KeysOutsideTheListAndCutsFail) {
  TempDir dir;
  Skeleton skel;
  Memc<ImportAnimation> anims;
  WriteFile(dir / "a.psa", PsaFile(11)); // frames 11..20 of 20
  EXPECT_FALSE(ImportPSA(S(dir / "a.psa"), &skel, &anims));
  EXPECT_EQ(skel.bones.count, 0);
  EXPECT_EQ(anims.count, 0);
  const std::string whole = PsaFile();
  for (size_t cut = 0; cut < whole.size(); cut++) {
    WriteFile(dir / "a.psa", whole.substr(0, cut));
    EXPECT_FALSE(ImportPSA(S(dir / "a.psa"), &skel, &anims)) << cut;
    EXPECT_EQ(skel.bones.count, 0) << cut;
    EXPECT_EQ(anims.count, 0) << cut;
  }
  // Through the dispatcher: the skeleton and the animations.
  WriteFile(dir / "a.PSA", PsaFile());
  ASSERT_TRUE(ImportDispatch(S(dir / "a.PSA"), nullptr, &skel, &anims, nullptr, nullptr));
  EXPECT_EQ(anims.count, 2);
}

} // namespace
} // namespace KV
