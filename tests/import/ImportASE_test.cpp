// ASE import from small inline scenes: the material tree flattened, parts per sub-material,
// normals turned by the node matrix, the axes, indexes out of range and cut files.
#include "import/Import.h"

#include "ImportTestUtil.h"

#include <gtest/gtest.h>

namespace KV {
namespace {

using namespace Test;

struct Imported {
  Mesh mesh;
  Memc<ImportMaterialDesc> mats;
  Memc<Int> parts;
  Bool ok = false;
};

void Import(TempDir &dir, const std::string &text, Imported &out) {
  WriteFile(dir / "m.ase", text);
  out.ok = ImportASE(S(dir / "m.ase"), &out.mesh, &out.mats, &out.parts);
}

// The index written is 0 for any material, so a material's place comes from its order in the file.
// The inside text lands before the closing brace, which is what nests sub-materials.
std::string Material(const char *name, const std::string &inside = "") {
  return std::string("*MATERIAL 0 {\n *MATERIAL_NAME \"") + name + "\"\n *MATERIAL_DIFFUSE 0.5 0.25 1\n" + inside + "}\n";
}
std::string SubMaterial(const char *name) {
  return std::string("*SUBMATERIAL 0 {\n *MATERIAL_NAME \"") + name + "\"\n}\n";
}

// One object of faces (corner triples) over four vertexes, with material ids.
std::string Object(const char *name, const std::string &faces, const std::string &extra = "") {
  // The extra text goes after the mesh block but inside the object, where *MATERIAL_REF belongs.
  // Corners 0 to 3 are valid.
  return std::string("*GEOMOBJECT {\n *NODE_NAME \"") + name +
         "\"\n *MESH {\n  *MESH_NUMVERTEX 4\n  *MESH_VERTEX_LIST {\n"
         "   *MESH_VERTEX 0 0 0 0\n   *MESH_VERTEX 1 1 0 0\n   *MESH_VERTEX 2 1 1 0\n   *MESH_VERTEX 3 0 1 1\n  }\n"
         "  *MESH_FACE_LIST {\n" +
         faces + "  }\n }\n" + extra + "}\n";
}
std::string Face(Int i, Int a, Int b, Int c, Int id) {
  return "   *MESH_FACE " + std::to_string(i) + ": A: " + std::to_string(a) + " B: " + std::to_string(b) +
         " C: " + std::to_string(c) + " AB: 1 BC: 1 CA: 0 *MESH_SMOOTHING 1 *MESH_MTLID " + std::to_string(id) + "\n";
}

TEST(ImportASE, SubMaterialsAndFlatIndexes) {
  TempDir dir;
  // The tree flattens parent first: A 0, A1 to A3 1 to 3, B 4. *MATERIAL_REF counts top-level
  // materials only, so reference 1 means B and must come out as 4, not as A1.
  std::string text = "*3DSMAX_ASCIIEXPORT 200\n*MATERIAL_LIST {\n *MATERIAL_COUNT 2\n" +
                     Material("A", SubMaterial("A1") + SubMaterial("A2") + SubMaterial("A3")) + Material("B") + "}\n" +
                     Object("multi", Face(0, 0, 1, 2, 0) + Face(1, 0, 2, 3, 1) + Face(2, 1, 2, 3, 2) + Face(3, 0, 1, 3, 5),
                            " *MATERIAL_REF 0\n") +
                     "*GROUP \"g\" {\n" + Object("single", Face(0, 0, 1, 2, 3), " *MATERIAL_REF 1\n") + "}\n" +
                     Object("none", Face(0, 0, 1, 2, 0)) + Object("badref", Face(0, 0, 1, 2, 0), " *MATERIAL_REF 7\n");
  Imported r;
  Import(dir, text, r);
  ASSERT_TRUE(r.ok);
  const char16_t *names[] = {u"A", u"A1", u"A2", u"A3", u"B"};
  ASSERT_EQ(r.mats.count, 5);
  for (Int i = 0; i < 5; i++) EXPECT_EQ(U(r.mats[i].name), names[i]);
  EXPECT_EQ(r.mats[0].color.y, 0.25f);
  // Ids 0 to 2 take the sub-materials, id 5 the parent; the others one part each.
  const Int expect[] = {1, 2, 3, 0, 4, -1, -1};
  // Four parts come from "multi" and one from each other object. "single" has face id 3, but B has
  // no sub-materials, so B itself is used. "none" has no reference and "badref" names material 7
  // of 2, so both get -1.
  ASSERT_EQ(r.parts.count, 7);
  ASSERT_EQ(r.mesh.parts.count, 7);
  for (Int i = 0; i < 7; i++) EXPECT_EQ(r.parts[i], expect[i]) << i;
  EXPECT_STREQ(r.mesh.parts[0].name, "multi");
  EXPECT_STREQ(r.mesh.parts[4].name, "single");
  for (Int i = 0; i < 4; i++) EXPECT_EQ(r.mesh.parts[i].geometry.tri.count, 1) << i;
}

TEST(ImportASE, NormalsAxesAndTexCoords) {
  TempDir dir;
  // The node turns a quarter about z: the file's normal (1, 0, 0) becomes (0, 1, 0), then y and z
  // exchange.
  std::string tm = " *NODE_TM {\n  *TM_ROW0 0 1 0\n  *TM_ROW1 -1 0 0\n  *TM_ROW2 0 0 1\n  *TM_ROW3 5 5 5\n }\n";
  // Two traps sit among the normals: a fourth *MESH_VERTEXNORMAL for face 0, and a block for face
  // 9 where there is only one face. Both hold (0, 0, 1), which would come out along y, so using
  // either would break the checks below. The node's offset of 5 must not move the vertexes.
  std::string text = "*GEOMOBJECT {\n *NODE_NAME \"n\"\n" + tm +
                     " *MESH {\n  *MESH_VERTEX_LIST {\n   *MESH_VERTEX 0 1 2 3\n   *MESH_VERTEX 1 4 2 3\n   *MESH_VERTEX 2 1 5 3\n  }\n"
                     "  *MESH_FACE_LIST {\n   *MESH_FACE 0: A: 0 B: 1 C: 2\n  }\n"
                     "  *MESH_TVERTLIST {\n   *MESH_TVERT 0 0.5 0.25 0\n   *MESH_TVERT 1 1 1 0\n  }\n"
                     "  *MESH_TFACELIST {\n   *MESH_TFACE 0 0 1 1\n  }\n"
                     "  *MESH_NORMALS {\n   *MESH_FACENORMAL 0 1 0 0\n    *MESH_VERTEXNORMAL 0 1 0 0\n"
                     "    *MESH_VERTEXNORMAL 1 1 0 0\n    *MESH_VERTEXNORMAL 2 1 0 0\n    *MESH_VERTEXNORMAL 2 0 0 1\n"
                     "   *MESH_FACENORMAL 9 1 0 0\n    *MESH_VERTEXNORMAL 0 0 0 1\n  }\n }\n}\n" +
                     Object("computed", Face(0, 0, 1, 2, 0));
  Imported r;
  Import(dir, text, r);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.mesh.parts.count, 2);
  const MeshGeometry &g = r.mesh.parts[0].geometry;
  ASSERT_TRUE(g.vtx.nrm && g.vtx.tex0);
  // The order of the vertexes isn't assumed, so the corner is found by position; without this flag
  // the loop would pass even if no vertex matched.
  Bool found = false;
  for (Int v = 0; v < g.vtx.count; v++) {
    EXPECT_NEAR(g.vtx.nrm[v].x, 0, 1e-6);
    EXPECT_NEAR(g.vtx.nrm[v].y, 0, 1e-6);
    EXPECT_NEAR(g.vtx.nrm[v].z, 1, 1e-6);
    if (g.vtx.pos[v] == Vec(1, 3, 2)) {
      found = true;
      EXPECT_EQ(g.vtx.tex0[v].x, 0.5f);
      EXPECT_EQ(g.vtx.tex0[v].y, -0.25f);
    }
  }
  EXPECT_TRUE(found);
  EXPECT_TRUE(r.mesh.parts[1].geometry.vtx.nrm); // computed
  EXPECT_FALSE(r.mesh.parts[1].geometry.vtx.tex0);
  EXPECT_EQ(r.parts[1], -1);
}

TEST(ImportASE, IndexesOutOfTheirListsFailAndCutFilesStaySafe) {
  // A single texture vertex, so index 1 in the last case is the first one past the list. That
  // case's face repeats the valid vertex 0, leaving the texture index as the only reason to fail.
  const std::string tverts = " *MESH_TVERTLIST {\n  *MESH_TVERT 0 0 0 0\n }\n";
  const std::string cases[] = {
      Object("a", Face(0, 0, 1, 4, 0)),  // a corner past the vertexes
      Object("a", Face(0, -1, 1, 2, 0)),
      "*GEOMOBJECT {\n *MESH {\n  *MESH_VERTEX_LIST {\n   *MESH_VERTEX 0 0 0 0\n  }\n  *MESH_FACE_LIST {\n" + Face(0, 0, 0, 0, 0) +
          "  }\n" + tverts + "  *MESH_TFACELIST {\n   *MESH_TFACE 0 0 0 1\n  }\n }\n}\n", // past the texture vertexes
  };
  TempDir dir;
  for (const std::string &text : cases) {
    Imported r;
    r.parts.add(1);
    Import(dir, text, r);
    EXPECT_FALSE(r.ok) << text;
    EXPECT_TRUE(Cleared(r.mesh, r.mats, r.parts)) << text;
  }
  std::string good = "*MATERIAL_LIST {\n" + Material("A", SubMaterial("A1")) + "}\n" +
                     Object("multi", Face(0, 0, 1, 2, 0) + Face(1, 0, 2, 3, 1), " *MATERIAL_REF 0\n");
  // Unlike a 3DS chunk, the text states no total size, so a cut scene may still read as a shorter
  // one. Both results are accepted: a failure must leave the targets empty, a success must be
  // consistent. The last round takes the whole text.
  for (size_t cut = 0; cut <= good.size(); cut++) {
    Imported r;
    Import(dir, good.substr(0, cut), r);
    if (!r.ok) {
      EXPECT_TRUE(Cleared(r.mesh, r.mats, r.parts)) << cut;
      continue;
    }
    // One material index per part, even when the cut drops faces or materials.
    EXPECT_EQ(r.parts.count, r.mesh.parts.count) << cut;
    // An ASSERT inside a helper returns from the helper only; this macro makes it end the test
    // too.
    ASSERT_NO_FATAL_FAILURE(IndexesInRange(r.mesh, cut, false));
  }
}

} // namespace
} // namespace KV
