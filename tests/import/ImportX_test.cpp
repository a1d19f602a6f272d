// X import from small text files written in the test: frames with matrices, material subsets
// into parts, a skinned mesh with two bones and its bind pose, animation sets sampled into keys,
// a mesh without frames, damaged files and the check that keeps them from assimp's reader.
#include "import/Import.h"

#include "ImportTestUtil.h"

#include <gtest/gtest.h>

// assimp 5.2's X parser drops the frames and meshes it has made when it gives up on a damaged
// file (about 1.5 KB a time, inside the library): LeakSanitizer is told to leave blocks that
// libassimp allocated to it. Blocks of ours never have its frames in their stack.
extern "C" const char *__lsan_default_suppressions();
extern "C" const char *__lsan_default_suppressions() { return "leak:libassimp.so\n"; }

namespace KV {
namespace {

using namespace Test;

Bool Near(const Vec &a, const Vec &b, Flt e = 1e-4f) { return (a - b).length() < e; }

const char *HEADER = "xof 0303txt 0032\n";

std::string Matrix(const char *pos) {
  return std::string(" FrameTransformMatrix {\n  1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,") + pos + ",1.0;;\n }\n";
}

// Three faces of three materials; the second material names a texture.
const std::string SUBSETS = std::string(HEADER) + "Frame Box {\n" + Matrix("10.0,0.0,0.0") + R"( Mesh Faces {
  5;
  0.0;0.0;0.0;,
  1.0;0.0;0.0;,
  0.0;1.0;0.0;,
  1.0;1.0;0.0;,
  0.0;2.0;0.0;;
  3;
  3;0,2,1;,
  3;1,2,3;,
  3;2,4,3;;
  MeshMaterialList {
   3;
   3;
   0,
   1,
   2;;
   Material {
    1.0;0.5;0.25;1.0;;
    10.0;
    0.0;0.0;0.0;;
    0.0;0.0;0.0;;
   }
   Material {
    0.0;1.0;0.0;1.0;;
    10.0;
    0.0;0.0;0.0;;
    0.0;0.0;0.0;;
    TextureFilename {
     "C:\\art\\tex.png";
    }
   }
   Material {
    0.0;0.0;1.0;0.5;;
    10.0;
    0.0;0.0;0.0;;
    0.0;0.0;0.0;;
   }
  }
 }
}
)";

// Hip at (0, 1, 0) and Knee above it at (0, 3, 0), each with two of the four vertexes; "Bend"
// turns Knee a quarter about z and moves Hip 5 along z by tick 10, "Rest" keys Hip at rest.
const std::string SKINNED = std::string(HEADER) + "Frame Body {\n" + Matrix("0.0,0.0,0.0") + " Frame Hip {\n" +
                            Matrix("0.0,1.0,0.0") + "  Frame Knee {\n" + Matrix("0.0,2.0,0.0") + R"(  }
 }
 Mesh Leg {
  4;
  0.0;0.0;0.0;,
  1.0;0.0;0.0;,
  0.0;3.0;0.0;,
  1.0;3.0;0.0;;
  2;
  3;0,2,1;,
  3;1,2,3;;
  XSkinMeshHeader {
   1;
   3;
   2;
  }
  SkinWeights {
   "Hip";
   2;
   0,1;
   1.0,1.0;
   1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,-1.0,0.0,1.0;;
  }
  SkinWeights {
   "Knee";
   2;
   2,3;
   1.0,1.0;
   1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,-3.0,0.0,1.0;;
  }
 }
}
AnimationSet Bend {
 Animation {
  {Knee}
  AnimationKey {
   0;
   2;
   0;4;1.0,0.0,0.0,0.0;;,
   10;4;0.7071068,0.0,0.0,0.7071068;;;
  }
 }
 Animation {
  {Hip}
  AnimationKey {
   2;
   2;
   0;3;0.0,1.0,0.0;;,
   10;3;0.0,1.0,5.0;;;
  }
 }
}
AnimationSet Rest {
 Animation {
  {Hip}
  AnimationKey {
   0;
   1;
   0;4;1.0,0.0,0.0,0.0;;;
  }
 }
}
)";

struct Imported {
  Mesh mesh;
  Skeleton skel;
  Memc<ImportAnimation> anims;
  Memc<ImportMaterialDesc> mats;
  Memc<Int> parts;
  Bool ok = false;
};

void Import(TempDir &dir, const std::string &text, Imported &r) {
  WriteFile(dir / "m.x", text);
  r.ok = ImportDispatch(S(dir / "m.x"), &r.mesh, &r.skel, &r.anims, &r.mats, &r.parts);
}

TEST(ImportX, MaterialSubsetsIntoPartsPlacedByTheirFrame) {
  TempDir dir;
  WriteFile(dir / "tex.png", "x");
  Imported r;
  Import(dir, SUBSETS, r);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.mesh.parts.count, 3);
  ASSERT_EQ(r.parts.count, 3);
  ASSERT_EQ(r.mats.count, 3);
  for (Int i = 0; i < 3; i++) {
    EXPECT_EQ(r.parts[i], i);
    EXPECT_EQ(r.mesh.parts[i].geometry.tri.count, 1) << i;
  }
  EXPECT_EQ(r.mats[0].color.y, 0.5f);
  EXPECT_EQ(r.mats[2].color.w, 0.5f);
  EXPECT_EQ(U(r.mats[1].colorMap), U(S(dir / "tex.png"))); // the drive dropped, found beside the file
  // Without a texture and a name: named by their place in the list.
  EXPECT_EQ(U(r.mats[0].name), u"0");
  EXPECT_EQ(r.mats[1].name.length(), 0);
  EXPECT_EQ(U(r.mats[2].name), u"2");
  EXPECT_TRUE(Near(r.mesh.box.min, Vec(10, 0, 0)));
  EXPECT_TRUE(Near(r.mesh.box.max, Vec(11, 2, 0)));
  // The file's corners in the file's order: the format's axes are the engine's.
  const MeshGeometry &g = r.mesh.parts[0].geometry;
  EXPECT_TRUE(Near(g.vtx.pos[g.tri.ind[0].x], Vec(10, 0, 0)));
  EXPECT_TRUE(Near(g.vtx.pos[g.tri.ind[0].y], Vec(10, 1, 0)));
  EXPECT_TRUE(Near(g.vtx.pos[g.tri.ind[0].z], Vec(11, 0, 0)));
}

TEST(ImportX, SkinnedMeshBindPoseAndSampledSets) {
  TempDir dir;
  Imported r;
  Import(dir, SKINNED, r);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.skel.bones.count, 2);
  const SkeletonBone &hip = r.skel.bones[0], &knee = r.skel.bones[1];
  EXPECT_STREQ(hip.name, "Hip");
  EXPECT_EQ(hip.parent, BONE_NONE); // Body is no bone
  EXPECT_EQ(knee.parent, 0);
  // The bind pose is the frames': the inverse offsets sit where the frames put the joints.
  EXPECT_TRUE(Near(hip.pos, Vec(0, 1, 0)));
  EXPECT_TRUE(Near(knee.pos, Vec(0, 3, 0)));
  ASSERT_EQ(r.mesh.parts.count, 1);
  const MeshGeometry &g = r.mesh.parts[0].geometry;
  ASSERT_TRUE(g.vtx.matrix);
  for (Int v = 0; v < g.vtx.count; v++) EXPECT_EQ(g.vtx.matrix[v].c[0], g.vtx.pos[v].y > 1 ? 2 : 1) << v;

  // Two sets, the last first; ticks count 4800 a second without an AnimTicksPerSecond record.
  ASSERT_EQ(r.anims.count, 2);
  EXPECT_EQ(U(r.anims[0].name), u"Rest");
  EXPECT_EQ(U(r.anims[1].name), u"Bend");
  const Animation &bend = r.anims[1].anim;
  EXPECT_NEAR(bend.length, 10.0f / 4800, 1e-7);
  const AnimationKeys &k = bend.tracks[bend.trackIndex("Knee")].keys;
  ASSERT_EQ(k.orns.count, 2);
  EXPECT_EQ(k.poss.count, 0); // a bone with a parent bone keeps no positions
  EXPECT_NEAR(k.orns[1].time, 10.0f / 4800, 1e-7);
  // A child's key in its parent's rest frame gives its sampled turn. The format writes a key's
  // quaternion as the conjugate of its frame matrix's turn (as exporters do, so that a rest key
  // matches the frame): (0.7071, 0, 0, 0.7071) takes x onto -y and y onto x.
  for (Int i = 0; i < 2; i++) {
    Orientation o = k.orns[i].orn;
    o.mul(Matrix3x3::fromOrientation(hip));
    EXPECT_TRUE(Near(o.dir, i ? Vec(0, -1, 0) : knee.dir)) << i << ": " << o.dir.x << " " << o.dir.y << " " << o.dir.z;
    EXPECT_TRUE(Near(o.perp, i ? Vec(1, 0, 0) : knee.perp)) << i;
  }
  const AnimationKeys &h = bend.tracks[bend.trackIndex("Hip")].keys;
  ASSERT_EQ(h.poss.count, 2);
  EXPECT_TRUE(Near(h.poss[0].pos, Vec(0, 0, 0)));
  EXPECT_TRUE(Near(h.poss[1].pos, Vec(0, 0, 5)));
  const AnimationKeys &rest = r.anims[0].anim.tracks[0].keys;
  ASSERT_EQ(rest.orns.count, 1);
  EXPECT_TRUE(Near(rest.orns[0].orn.dir, hip.dir) && Near(rest.orns[0].orn.perp, hip.perp));
}

TEST(ImportX, PlainMeshAndDamagedFiles) {
  TempDir dir;
  Imported r;
  Import(dir, std::string(HEADER) + "Mesh Lone {\n 3;\n 0.0;0.0;0.0;,\n 1.0;0.0;0.0;,\n 0.0;1.0;0.0;;\n 1;\n 3;0,1,2;;\n}\n", r);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.mesh.parts.count, 1);
  EXPECT_EQ(r.mesh.parts[0].geometry.tri.count, 1);
  EXPECT_TRUE(r.mesh.parts[0].geometry.vtx.nrm); // computed
  EXPECT_EQ(r.skel.bones.count, 0);
  EXPECT_EQ(r.anims.count, 0);
  for (const std::string &bad : {std::string("not an x file"), SKINNED.substr(0, SKINNED.size() / 2), std::string()}) {
    Imported b;
    Import(dir, bad, b);
    EXPECT_FALSE(b.ok) << bad.size();
    EXPECT_TRUE(Cleared(b.mesh, b.mats, b.parts)) << bad.size();
    EXPECT_EQ(b.skel.bones.count, 0);
    EXPECT_EQ(b.anims.count, 0);
  }
}

// Files that crashed the import inside assimp before it checked them: material lists its X reader
// reads through a null pointer on (the fuzzer's find, where one face index is stated and a stray
// number after it hides the damaged material; lists that name no material at all, or lose it to
// a control byte), counts past the file, indexes past its arrays, nesting past the reader's
// stack, and a face its post-processing aborts on.
TEST(ImportX, FilesThatCrashedTheReaderFailCleanly) {
  const std::string faces = std::string(HEADER) +
                            "Mesh Faces {\n 4;\n 0.0;0.0;0.0;,\n 1.0;0.0;0.0;,\n 0.0;1.0;0.0;,\n 1.0;1.0;0.0;;\n 2;\n"
                            " 3;0,2,1;,\n 3;1,2,3;;\n";
  const char *MATERIAL = "  Material {\n   1.0;0.5;0.25;1.0;;\n   10.0;\n   0.0;0.0;0.0;;\n   0.0;0.0;0.0;;\n  }\n";
  std::string deep = HEADER;
  for (Int i = 0; i < 100000; i++) deep += "Frame F {\n";
  for (Int i = 0; i < 100000; i++) deep += "}\n";
  const struct {
    const char *what;
    std::string text;
  } cases[] = {
      {"a stray index hides a damaged material", faces + R"( MeshMaterialList {
  2;
  1;
  0,
  1;;
  Material {
 1.0;;
   10.0;
   0.0;0.0;0.0;;
   0.0;0.0;0.0;;
   TextureFilename {
    "tex.png";
   }
  }
 }
}
)"},
      // The reader ends its text at a 0 byte, and a control byte is no space to it: the material
      // is lost either way.
      {"a 0 byte before the material", faces + " MeshMaterialList {\n  1;\n  1;\n  0;;\n" + std::string(1, '\0') + MATERIAL + " }\n}\n"},
      {"a control byte after the material's type", faces + " MeshMaterialList {\n  1;\n  1;\n  0;;\n  Material\x01" + (MATERIAL + 10) + " }\n}\n"},
      // The reader passes over the rest of the header's line: the check took "template" there
      // for a template whose body hid the mesh.
      {"a template after the header", std::string("xof 0303txt 0032;template\n") + faces.substr(17) +
                                          " MeshMaterialList {\n  1;\n  1;\n  0;;\n }\n}\n"},
      {"a comment inside a word after the header", std::string("xof 0303txt 0032,1#,template\n") + faces.substr(17) +
                                                       " MeshMaterialList {\n  1;\n  1;\n  0;;\n }\n}\n"},
      {"no material", faces + " MeshMaterialList {\n  1;\n  2;\n  0,\n  0;;\n }\n}\n"},
      {"no material, none counted", faces + " MeshMaterialList {\n  0;\n  1;\n  0;;\n }\n}\n"},
      // The reader takes a material for another object, or loses it behind a stray comma or
      // an unknown object whose brace in a text it counts.
      {"a material's type in small letters", faces + " MeshMaterialList {\n  1;\n  1;\n  0;;\n  material" + (MATERIAL + 10) + " }\n}\n"},
      {"a comma after the indexes' semicolon", faces + " MeshMaterialList {\n  1;\n  2;\n  0,\n  0;,\n" + MATERIAL + " }\n}\n"},
      {"an unknown object with a brace in a text", faces + " MeshMaterialList {\n  1;\n  1;\n  0;;\n  Foo {\n \"}\";\n }\n" + MATERIAL + " }\n}\n"},
      // Counts the reader sizes its arrays by before it reads them: the process ran out of memory.
      {"a vertex count past the file", std::string(HEADER) + "Mesh Faces {\n 2555555555555555555;\n 0.0;0.0;0.0;,\n 1.0;0.0;0.0;,\n"
                                                           " 0.0;1.0;0.0;;\n 1;\n 3;0,2,1;;\n}\n"},
      {"a negative face count", std::string(HEADER) + "Mesh Faces {\n 3;\n 0.0;0.0;0.0;,\n 1.0;0.0;0.0;,\n 0.0;1.0;0.0;;\n -1;\n"
                                                    " 3;0,2,1;;\n}\n"},
      // Indexes the reader reads and writes its arrays by, unchecked (found with valgrind; the
      // heap it overwrote failed the fuzzer later, elsewhere).
      {"a face corner past the vertexes", std::string(HEADER) + "Mesh Faces {\n 3;\n 0.0;0.0;0.0;,\n 1.0;0.0;0.0;,\n 0.0;1.0;0.0;;\n"
                                                              " 1;\n 3;0,3,1;;\n}\n"},
      {"a skin weight's vertex past the mesh's", std::string(HEADER) + "Mesh Faces {\n 3;\n 0.0;0.0;0.0;,\n 1.0;0.0;0.0;,\n"
                                                                     " 0.0;1.0;0.0;;\n 1;\n 3;0,2,1;;\n SkinWeights {\n  \"Hip\";\n  2;\n  5,1;\n"
                                                                     "  1.0,0.5;\n  1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;\n }\n}\n"},
      {"nesting past the reader's stack", deep},
      // The reader gives a face of no corners, on which its triangulation aborts the program.
      {"a face of no corners", std::string(HEADER) + "Mesh Faces {\n 3;\n 0.0;0.0;0.0;,\n 1.0;0.0;0.0;,\n 0.0;1.0;0.0;;\n"
                                                     " 2;\n 3;0,2,1;,\n 0;;\n}\n"},
      // Refused by the check as well, though the reader copes: it fails on the first, the
      // third and the last, and reads the second as if the stray brace were not there.
      {"fewer indexes than counted", faces + " MeshMaterialList {\n  1;\n  3;\n  0,\n  0;;\n }\n}\n"},
      {"an unbalanced brace", faces + "}\n}\n"},
      {"normals for fewer faces than the mesh's", std::string(HEADER) + "Mesh Faces {\n 3;\n 0.0;0.0;0.0;,\n 1.0;0.0;0.0;,\n"
                                                                      " 0.0;1.0;0.0;;\n 1;\n 3;0,2,1;;\n MeshNormals {\n  1;\n  0.0;0.0;1.0;;\n  0;;\n }\n}\n"},
      {"an unknown form", std::string("xof 0303abc 0032\n") + faces.substr(17) + "}\n"},
  };
  TempDir dir;
  for (const auto &c : cases) {
    Imported r;
    Import(dir, c.text, r);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_TRUE(Cleared(r.mesh, r.mats, r.parts)) << c.what;
    EXPECT_EQ(r.skel.bones.count, 0) << c.what;
    EXPECT_EQ(r.anims.count, 0) << c.what;
  }
}

// What the file check lets through: the format's own template declarations (which describe a
// material list without being one), a material by reference, and a stated single index for all
// faces.
TEST(ImportX, TemplatesAndMaterialReferencesPassTheCheck) {
  const std::string text = std::string(HEADER) + R"(template MeshMaterialList {
 <F6F23F42-7686-11cf-8F52-0040333594A3>
 DWORD nMaterials;
 DWORD nFaceIndexes;
 array DWORD faceIndexes[nFaceIndexes];
 [Material <3D82AB4D-62DA-11CF-AB39-0020AF71E433>]
}
# a comment { with a brace
Material Red {
 1.0;0.0;0.0;1.0;;
 10.0;
 0.0;0.0;0.0;;
 0.0;0.0;0.0;;
}
Mesh Faces {
 4;
 0.0;0.0;0.0;,
 1.0;0.0;0.0;,
 0.0;1.0;0.0;,
 1.0;1.0;0.0;;
 2;
 3;0,2,1;,
 3;1,2,3;;
 MeshMaterialList {
  1;
  1;
  0;;
  {Red}
 }
}
)";
  TempDir dir;
  Imported r;
  Import(dir, text, r);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.mesh.parts.count, 1);
  EXPECT_EQ(r.mesh.parts[0].geometry.tri.count, 2);
  ASSERT_EQ(r.mats.count, 1);
  EXPECT_EQ(r.mats[0].color.x, 1.0f);
  EXPECT_EQ(r.mats[0].color.y, 0.0f);
}

} // namespace
} // namespace KV
