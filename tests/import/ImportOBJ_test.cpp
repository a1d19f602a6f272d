// OBJ and MTL import: small inline files for faces, groups, the weld and the axes; material
// libraries; indexes out of range and cut files.
#include "import/Import.h"

#include "ImportTestUtil.h"
#include "math/Triangle.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace KV {
namespace {

using namespace Test;

struct Imported {
  Mesh mesh;
  Memc<ImportMaterialDesc> mats;
  Memc<Int> parts;
  Bool ok = false;
};

void ImportText(TempDir &dir, const std::string &text, Imported &out, const char *file = "m.obj") {
  WriteFile(dir / file, text);
  out.ok = ImportOBJ(S(dir / file), &out.mesh, &out.mats, &out.parts);
}

// The triangle's corner positions in index order, as a list starting at its smallest x.
std::vector<Vec> Corners(const MeshGeometry &g, Int t) {
  std::vector<Vec> c = {g.vtx.pos[g.tri.ind[t].x], g.vtx.pos[g.tri.ind[t].y], g.vtx.pos[g.tri.ind[t].z]};
  std::rotate(c.begin(), std::min_element(c.begin(), c.end(), [](const Vec &a, const Vec &b) { return a.x < b.x; }),
              c.end());
  return c;
}

TEST(ImportOBJ, FacesGroupsAndAxes) {
  const std::string tri = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  struct Case {
    const char *what;
    std::string text;
    Int parts, triangles, quads, vertexes;
    Bool tex, normalsFromFile;
  };
  const Case cases[] = {
      {"bare positions", tri + "f 1 2 3\n", 1, 1, 0, 3, false, false},
      {"position//normal", tri + "vn 0 0 1\nf 1//1 2//1 3//1\n", 1, 1, 0, 3, false, true},
      {"position/texture", tri + "vt 0 0\nvt 1 0\nf 1/1 2/2 3/1\n", 1, 1, 0, 3, true, false},
      {"full corners", tri + "vt 0 0\nvn 0 0 1\nf 1/1/1 2/1/1 3/1/1\n", 1, 1, 0, 3, true, true},
      {"a quad", tri + "v 1 1 0\nf 1 2 4 3\n", 1, 0, 1, 4, false, false},
      {"convex pentagon", "v 0 0 0\nv 2 0 0\nv 3 1 0\nv 1 2 0\nv -1 1 0\nf 1 2 3 4 5\n", 1, 3, 0, 5, false, false},
      {"g after the last face", tri + "g a\nf 1 2 3\ng b\n", 2, 1, 0, 3, false, false},
      {"g before any face", "g a\n" + tri + "f 1 2 3\n", 1, 1, 0, 3, false, false},
      {"two faces fewer than three corners", tri + "f 1 2\nf\n", 1, 0, 0, 0, false, false},
      {"two welded triangles", tri + "v 1 1 0\nf 1 2 3\nf 2 4 3\n", 1, 2, 0, 4, false, false},
      {"unwelded by texture", tri + "v 1 1 0\nvt 0 0\nvt 1 1\nf 1/1 2/1 3/1\nf 2/2 4/2 3/2\n", 1, 2, 0, 6, true, false},
      {"CR LF lines and blanks", "v 0 0 0\r\nv 1 0 0\r\n  v 0 1 0\r\nf 1 2 3\r\n", 1, 1, 0, 3, false, false},
  };
  for (const Case &c : cases) {
    TempDir dir;
    Imported r;
    ImportText(dir, c.text, r);
    ASSERT_TRUE(r.ok) << c.what;
    ASSERT_EQ(r.mesh.parts.count, c.parts) << c.what;
    EXPECT_EQ(r.parts.count, c.parts) << c.what;
    Int tris = 0, quads = 0, vtxs = 0;
    for (Int i = 0; i < r.mesh.parts.count; i++) {
      const MeshGeometry &g = r.mesh.parts[i].geometry;
      tris += g.tri.count;
      quads += g.quad.count;
      vtxs += g.vtx.count;
      if (!g.vtx.count) continue;
      EXPECT_EQ(g.vtx.tex0 != nullptr, c.tex) << c.what;
      EXPECT_TRUE(g.vtx.nrm) << c.what; // read or computed
    }
    EXPECT_EQ(tris, c.triangles) << c.what;
    EXPECT_EQ(quads, c.quads) << c.what;
    EXPECT_EQ(vtxs, c.vertexes) << c.what;
  }
}

TEST(ImportOBJ, MirrorsXReversesFacesFlipsV) {
  TempDir dir;
  Imported r;
  ImportText(dir, "v 1 2 3\nv 4 2 3\nv 1 5 3\nvt 0.25 0.1\nvn 0.6 0 0.8\nf 1/1/1 2/1/1 3/1/1\n", r);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.mesh.parts.count, 1);
  const MeshGeometry &g = r.mesh.parts[0].geometry;
  ASSERT_EQ(g.tri.count, 1);
  // The file's order (1,2,3), (4,2,3), (1,5,3) mirrored and reversed: (-4,2,3), (-1,2,3), (-1,5,3).
  std::vector<Vec> c = Corners(g, 0);
  EXPECT_EQ(c[0], Vec(-4, 2, 3));
  EXPECT_EQ(c[1], Vec(-1, 2, 3));
  EXPECT_EQ(c[2], Vec(-1, 5, 3));
  EXPECT_NEAR(g.vtx.tex0[0].x, 0.25f, 1e-6);
  EXPECT_NEAR(g.vtx.tex0[0].y, 0.9f, 1e-6);
  EXPECT_NEAR(g.vtx.nrm[0].x, -0.6f, 1e-6);
  EXPECT_NEAR(g.vtx.nrm[0].z, 0.8f, 1e-6);
  EXPECT_EQ(r.mesh.box.min, Vec(-4, 2, 3));
  EXPECT_EQ(r.mesh.box.max, Vec(-1, 5, 3));
}

// A U-shaped face whose corner list starts at a top corner of one arm: the first convex corners
// of the sweep have triangles across the notch, which are no ears and would cover it.
TEST(ImportOBJ, ConcaveFaceIsCutIntoEarsOnly) {
  TempDir dir;
  Imported r;
  ImportText(dir,
             "v 4 4 0\nv 3 4 0\nv 3 1 0\nv 1 1 0\nv 1 4 0\nv 0 4 0\nv 0 0 0\nv 4 0 0\n"
             "f 1 2 3 4 5 6 7 8\n",
             r);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.mesh.parts.count, 1);
  const MeshGeometry &g = r.mesh.parts[0].geometry;
  ASSERT_EQ(g.tri.count, 6);
  Flt area = 0;
  for (Int t = 0; t < g.tri.count; t++) {
    const Vec a = g.vtx.pos[g.tri.ind[t].x], b = g.vtx.pos[g.tri.ind[t].y], c = g.vtx.pos[g.tri.ind[t].z];
    area += Triangle(a, b, c).area();
    const Vec mid = (a + b + c) / 3; // mirrored in x: the notch is -3 < x < -1, y > 1
    EXPECT_FALSE(mid.x > -3 && mid.x < -1 && mid.y > 1) << t;
  }
  EXPECT_NEAR(area, 10, 1e-4); // the U's own area: 16 less the 2 x 3 notch
}

TEST(ImportOBJ, MaterialLibrariesAndGroups) {
  TempDir dir;
  WriteFile(dir / "wood.png", "x");
  WriteFile(dir / "specular.png", "x");
  WriteFile(dir / "glow.png", "x");
  WriteFile(dir / "bump.png", "x");
  WriteFile(dir / "lib.mtl",
            "# materials\n"
            "newmtl Wood\n"
            "  Kd 0.5 0.25 1\n"
            "\tKe 0.1 0.2 0.3\n"
            "Ks 1 0.5 0\n"
            "Ns 50\n"
            "map_Kd C:\\textures\\wood.png\n"
            "map_Ks specular.png\n"
            "map_Ke glow.png\n"
            "map_bump -bm 0.5 bump.png\n"
            "map_d nowhere.png\n"
            "newmtl Stone\n"
            "Kd 0.1 0.1 0.1\n"
            "map_Kd missing.png\n");
  Imported r;
  ImportText(dir,
             "mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
             "usemtl wood\nf 1 2 3\n"    // names match without case
             "usemtl Stone\nf 1 2 3\n"
             "usemtl Other\nf 1 2 3\n",  // no such material
             r);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.mats.count, 2);
  const ImportMaterialDesc &w = r.mats[0];
  EXPECT_EQ(U(w.name), u"Wood");
  EXPECT_EQ(w.color.x, 0.5f);
  EXPECT_EQ(w.color.y, 0.25f);
  EXPECT_EQ(w.color.z, 1.0f);
  EXPECT_EQ(w.color.w, 1.0f);
  EXPECT_EQ(w.emissive, Vec(0.1f, 0.2f, 0.3f));
  EXPECT_EQ(w.specular, Vec(1, 0.5f, 0));
  std::string folder = dir.path + "\\";
  EXPECT_EQ(U(w.colorMap), U(S(folder + "wood.png")));
  EXPECT_EQ(U(w.specularMap), U(S(folder + "specular.png")));
  EXPECT_EQ(U(w.lightMap), U(S(folder + "glow.png")));
  EXPECT_EQ(U(w.normalMap), U(S(folder + "bump.png")));
  for (const Str *unset : {&w.alphaMap, &w.bumpMap, &w.glowMap, &w.reflectionMap}) EXPECT_EQ(unset->length(), 0);
  EXPECT_EQ(r.mats[1].colorMap.length(), 0); // found nowhere
  ASSERT_EQ(r.parts.count, 3);
  EXPECT_EQ(r.parts[0], 0);
  EXPECT_EQ(r.parts[1], 1);
  EXPECT_EQ(r.parts[2], -1);

  // Without a materials list the libraries are not read and "usemtl" changes nothing.
  Mesh mesh;
  Memc<Int> parts;
  ASSERT_TRUE(ImportOBJ(S(dir / "m.obj"), &mesh, nullptr, &parts));
  EXPECT_EQ(mesh.parts.count, 1);
  ASSERT_EQ(parts.count, 1);
  EXPECT_EQ(parts[0], -1);

  // A library outside the model's folder tree is not read.
  Imported out;
  ImportText(dir, "mtllib ../lib.mtl\nmtllib /etc/lib.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", out, "o.obj");
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(out.mats.count, 0);
}

TEST(ImportOBJ, IndexOutOfItsListFailsWithTargetsCleared) {
  const std::string base = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\n";
  const char *faces[] = {
      "f 1 2 4",           // position past the list
      "f 0 1 2",           // positions count from 1
      "f -1 -2 -3",        // relative indexes mean nothing
      "f 1/2 2/1 3/1",     // texture coordinate past the list
      "f 1//2 2//1 3//1",  // normal past the list
      "f 1/1/1 2/0/1 3/1/1",
      "f 1 2 3 9 1",       // a polygon
      "f 1 2 3 4",         // a quad
  };
  for (const char *f : faces) {
    TempDir dir;
    Imported r;
    r.mats.New();
    r.parts.add(1);
    ImportText(dir, base + f + "\n", r);
    EXPECT_FALSE(r.ok) << f;
    EXPECT_TRUE(Cleared(r.mesh, r.mats, r.parts)) << f;
  }
  // A texture coordinate index in a file without "vt" lines is past its list too.
  TempDir dir;
  Imported r;
  ImportText(dir, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1 2/1 3/1\n", r);
  EXPECT_FALSE(r.ok);
}

TEST(ImportOBJ, EveryCutOfAFileReadsOrFailsCleanly) {
  const std::string text =
      "mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0 0\nvt 1 1\nvn 0 0 1\n"
      "g a\nusemtl A\nf 1/1/1 2/2/1 3/1/1\nf 2/1 4/2 3/1\ng b\nf 1//1 2//1 4//1 3//1\nf 1 2 4 3 1\n";
  TempDir dir;
  WriteFile(dir / "lib.mtl", "newmtl A\nKd 1 0 0\n");
  for (size_t cut = 0; cut <= text.size(); cut++) {
    Imported r;
    ImportText(dir, text.substr(0, cut), r);
    if (!r.ok) {
      EXPECT_TRUE(Cleared(r.mesh, r.mats, r.parts)) << cut;
      continue;
    }
    EXPECT_EQ(r.parts.count, r.mesh.parts.count) << cut;
    ASSERT_NO_FATAL_FAILURE(IndexesInRange(r.mesh, cut, true));
  }
}

} // namespace
} // namespace KV
