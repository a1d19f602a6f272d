// VRML import from small inline files: composed transforms, triangles and quads from one index
// list, normals read or computed, what lies outside transforms, indexes out of range.
#include "import/Import.h"

#include "ImportTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace KV {
namespace {

using namespace Test;

// A -1 ends each face, so the list gives a triangle and then a quad over the same four points.
const char *SQUARE_SHAPE =
    "Shape { appearance Appearance { material Material { diffuseColor 1 0 0 } }\n"
    "  geometry DEF face IndexedFaceSet {\n"
    "    coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] }\n"
    "    coordIndex [ 0, 1, 2, -1, 0, 2, 3, 1, -1 ]\n"
    "  }\n"
    "}\n";

TEST(ImportWRL, TransformsShapesAndIndexLists) {
  TempDir dir;
  // The brace in the comment has no partner: a reader that counted it would get the nesting of all
  // that follows wrong.
  std::string text = std::string("#VRML V2.0 utf8\n# a comment with { braces\n") +
                     "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 9 9 9, 8 8 8, 7 7 7 ] } coordIndex [ 0 1 2 -1 ] } }\n" +
                     "DEF outer Transform {\n  translation 1 0 0\n  children [\n"
                     "    Transform { translation 0 2 0 children [ " + SQUARE_SHAPE + " ] }\n"
                     "    Group { children [ Transform { scale 2 2 2 rotation 0 0 1 1.5707963 children [\n"
                     "      Shape { geometry IndexedFaceSet {\n"
                     "        coord Coordinate { point [ 1 0 0, 0 1 0, 0 0 1 ] }\n"
                     "        normal Normal { vector [ 1 0 0 ] }\n"
                     "        texCoord TextureCoordinate { point [ 0.5 0.25 ] }\n"
                     "        coordIndex [ 0 1 2 -1 ] normalIndex [ 0 0 0 -1 ] texCoordIndex [ 0 0 0 -1 ]\n"
                     "      } }\n"
                     "    ] } ] }\n"
                     "  ]\n}\n";
  WriteFile(dir / "m.wrl", text);
  Mesh mesh;
  ASSERT_TRUE(ImportWRL(S(dir / "m.wrl"), &mesh));
  ASSERT_EQ(mesh.parts.count, 2); // the top-level shape is not imported
  const MeshGeometry &a = mesh.parts[0].geometry;
  EXPECT_EQ(a.tri.count, 1);
  EXPECT_EQ(a.quad.count, 1);
  // The 3 + 4 corners of the two faces share four points and must come out as four vertexes, not
  // seven.
  EXPECT_EQ(a.vtx.count, 4); // welded
  EXPECT_TRUE(a.vtx.nrm);    // computed
  EXPECT_FALSE(a.vtx.tex0);
  Box box;
  ASSERT_TRUE(a.computeBox(box));
  // The square spans 0 to 1 in x and y, so (1, 0, 0) and (0, 2, 0) together put its low corner at
  // (1, 2, 0). These small whole numbers are exact in floats, hence the plain equality.
  EXPECT_EQ(box.min, Vec(1, 2, 0)); // moved by both translations
  EXPECT_EQ(box.max, Vec(2, 3, 0));
  // Scaled by 2, turned a quarter about z, moved by the outer translation; the normal turned only.
  const MeshGeometry &b = mesh.parts[1].geometry;
  ASSERT_EQ(b.vtx.count, 3);
  ASSERT_TRUE(b.vtx.nrm && b.vtx.tex0);
  // Point (1, 0, 0) is scaled to (2, 0, 0), turned onto the y axis at distance 2, then moved to x
  // = 1. Moving it before the turn would leave x at 0.
  EXPECT_NEAR(b.vtx.pos[0].x, 1, 1e-5);
  EXPECT_NEAR(std::fabs(b.vtx.pos[0].y), 2, 1e-5); // the turn's sense is the engine's
  EXPECT_NEAR(b.vtx.pos[2].z, 2, 1e-5);
  EXPECT_NEAR(std::fabs(b.vtx.nrm[0].y), 1, 1e-5);
  // The scale of 2 must not reach the normal's length.
  EXPECT_NEAR(b.vtx.nrm[0].length(), 1, 1e-5);
  // The three corners share the one coordinate, so vertex 1 has it too; a flipped v would read
  // 0.75.
  EXPECT_EQ(b.vtx.tex0[1].y, 0.25f); // v unchanged
}

TEST(ImportWRL, IndexesOutOfTheirListsFail) {
  // In order: a triangle's corner past the three points, a quad's corner past them, a negative
  // index other than the -1 that ends a face, a normal index past the single normal, and texture
  // indexes with no coordinates to point into.
  const char *sets[] = {
      "coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0 ] } coordIndex [ 0 1 3 -1 ]",
      "coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0 ] } coordIndex [ 0 1 2 5 -1 ]",
      "coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0 ] } coordIndex [ 0 -2 1 -1 ]",
      "coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0 ] } coordIndex [ 0 1 2 -1 ] normal Normal { vector [ 0 0 1 ] } normalIndex [ 0 0 1 -1 ]",
      "coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0 ] } coordIndex [ 0 1 2 -1 ] texCoordIndex [ 0 0 0 -1 ]",
  };
  TempDir dir;
  for (const char *set : sets) {
    WriteFile(dir / "m.wrl", std::string("Transform { children [ Shape { geometry IndexedFaceSet { ") + set + " } } ] }\n");
    Mesh mesh;
    // The mesh starts with three parts, so finding none afterwards shows that the failed import
    // emptied it, not merely that it added nothing.
    mesh.createParts(3);
    EXPECT_FALSE(ImportWRL(S(dir / "m.wrl"), &mesh)) << set;
    EXPECT_EQ(mesh.parts.count, 0) << set;
  }
  std::string good = std::string("Transform { translation 1 2 3 children [ ") + SQUARE_SHAPE + " ] }\n";
  // The last pass writes the whole text. A shortened text may still import, so neither result is
  // demanded: a failure must leave no parts, and a success must leave indexes that fit their own
  // part's vertexes.
  for (size_t cut = 0; cut <= good.size(); cut++) {
    WriteFile(dir / "m.wrl", good.substr(0, cut));
    Mesh mesh;
    if (!ImportWRL(S(dir / "m.wrl"), &mesh)) {
      EXPECT_EQ(mesh.parts.count, 0) << cut;
      continue;
    }
    for (Int i = 0; i < mesh.parts.count; i++) {
      const MeshGeometry &g = mesh.parts[i].geometry;
      // The cast to UInt turns a negative index into a huge one, so a single comparison checks
      // both ends of the range.
      for (Int t = 0; t < g.tri.count; t++)
        for (Int k = 0; k < 3; k++) ASSERT_LT(UInt((&g.tri.ind[t].x)[k]), UInt(g.vtx.count)) << cut;
      for (Int q = 0; q < g.quad.count; q++)
        for (Int k = 0; k < 4; k++) ASSERT_LT(UInt((&g.quad.ind[q].x)[k]), UInt(g.vtx.count)) << cut;
    }
  }
  EXPECT_FALSE(ImportWRL(S(dir / "missing.wrl"), nullptr));
}

} // namespace
} // namespace KV
